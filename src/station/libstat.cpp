/*
 * Runs the encyclopaedia screen: a topic list with a scroll bar, the text and picture of the shown
 * entry, and a list of its cross-references. libraryStationInterface builds the screen, polls
 * mouse and keys until a flag in the shared systems state ends the loop, and then tears the screen
 * down. The lists' handlers, topicHandler and previewHandler, lead to libstatShowEntry, which
 * looks the topic up and redraws; a topic also refills the cross-reference list, a preview does
 * not. g_ls holds the devices, the strings behind their rows and the indices of what is shown.
 */
#include "station/libstat.h"

#include <strings.h>

#include <string>
#include <vector>

#include "engine3d/view.h"
#include "krx/core/alloc.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "ship/bridge/dispbuf.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "station/library.h"
#include "station/objint.h"
#include "station/systems.h"
#include "toolkit/mousemgr.h"
#include "toolkit/scroll.h"
#include "toolkit/scrolllist.h"
#include "toolkit/sysimage.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/winregion.h"
#include "toolkit/wintext.h"

namespace {

constexpr const char* kLibrary = "VestraneLib";
constexpr const char* kLibraryBackground = "library.gfx";
constexpr const char* kScienceButton = "GoToScience";
constexpr int kListSpacing = 1;
// Colours of 15 bits, five each for red, green and blue from the top: 0x7C00 is 31 shifted up by
// 10, 0x03E0 is 31 shifted up by 5, and 0x7FFF has every bit set.
constexpr u16 kWhite = 0x7FFF, kRed = 0x7C00, kGreen = 0x03E0;
constexpr int kIntroText = 54, kCaptionText = 53, kLoadingText = 55, kScienceLabel = 663;

// Areas of the 640 x 480 design frame; the screen scales everything.
constexpr ScreenArea kPicture{16, 111, 230, 180};
constexpr ScreenArea kText{262, 115, 218, 252};
constexpr ScreenArea kTitle{495, 114, 125, 10};
constexpr ScreenArea kTopicBox{496, 130, 116, 127};
constexpr ScreenArea kTrack{616, 140, 9, 105};
constexpr int kUpArrowY = 128, kDownArrowY = 248, kArrowSide = 9;
constexpr ScreenArea kCrossRefBox{496, 270, 128, 100};
constexpr ScreenArea kIcon1{18, 301, 19, 22};
constexpr ScreenArea kIcon2{225, 301, 19, 22};
constexpr ScreenArea kAnimation{10, 331, 98, 47};
constexpr ScreenArea kButton{111, 334, 140, 43};
constexpr ScreenArea kCaption{45, 303, 174, 24};
constexpr ScreenArea kLoading{16, 161, 230, 16};
// The cells of "commbtns.gfx" (arrows at (1, 1), (1, 12), (12, 1),
// (12, 12), the thumb at (0, 22)) and of "libbtns.gfx" (the button's up
// image above its down image).
constexpr int kArrowsWidth = 21, kArrowsHeight = 31;
constexpr int kModelPanX = 24, kModelPanY = 6;

struct LibstatModule {
    ScrollDevice* bar = nullptr;
    ListDevice* topics = nullptr;
    ListDevice* crossRefs = nullptr;
    // Owns the text of the topic rows. topicItems points into these strings, so the two are
    // refilled together and must outlive the list that shows them.
    std::vector<std::string> topicTexts;
    std::vector<const char*> topicItems;
    // The same pairing for the cross-references, replaced whenever a topic is shown or a reference
    // followed.
    std::vector<std::string> refTexts;
    std::vector<const char*> refItems;
    DisplayBuffer* picture = nullptr;
    // The ship made by showShip for the picture area, owned by this screen until closeModel
    // deletes it or modelShipFreed forgets it.
    ShipRecord* modelShip = nullptr;
    // Tells libstatShowEntry which list its index belongs to: 1 for the cross-references, 0 for
    // the topics.
    int showingCrossRef = 0;
    // This and shownCrossRef are -1 when nothing of their list is shown. Setting one resets the
    // other, so at most one of them names a row.
    int shownTopic = -1;
    int shownCrossRef = -1;
    int topicUserWord = 0;  // 1: a reference was previewed since the topic was shown
    DisplayBuffer* icons[3] = {};
    StationImage scrollImage;
    StationImage buttonImage;
    bool refPressed = false;  // a press began in the cross-reference list
    // Counts the redraws in libstatShowEntry, not the repeats it skips. It runs on over several
    // visits to the screen until libstatInit.
    int entriesBuilt = 0;
    const char* lastError = nullptr;
};

LibstatModule g_ls;

ScreenArea scaled(const ScreenArea& a) {
    return {systemsScaleX(a.x), systemsScaleY(a.y), systemsScaleX(a.width),
            systemsScaleY(a.height)};
}

// The result is an index into the palette that the inverse map was made for, so it has to be asked
// for after the screen's palette is in place and not kept across a change.
u32 colour(u16 rgb15) { return color_inverse_map[rgb15]; }

void fillBlackScaled(const ScreenArea& a) {
    const ScreenArea s = scaled(a);
    windowFillRect(s.x, s.y, s.width, s.height, 0.0f, 0.0f, 0.0f);
}

void refreshScaled(const ScreenArea& a) {
    const ScreenArea s = scaled(a);
    // The refresh takes the last column and row, not a size, hence the - 1: unscaled, the title
    // bar covers x from 495 to 619.
    windowRefreshRect(s.x, s.y, s.x + s.width - 1, s.y + s.height - 1);
}

void print(const ScreenArea& a, const char* text, u32 flags, int justification) {
    if (!text) return;
    const ScreenArea s = scaled(a);
    windowPrintRect(windowGetCurrentId(), text, s.width, s.height, s.x, s.y, flags, justification);
}

// Combines the colour index and the text flags into the one word that print expects.
u32 currentColour() { return static_cast<u32>(windowGetTextColorIndex()) | windowGetTextFlags(); }

// The title bar: a text centred in white, or in red for the type-ahead.
void drawTitle(const std::string& text, u16 rgb15) {
    fillBlackScaled(kTitle);
    windowSetFont(kStationFont);
    print(kTitle, text.c_str(), colour(rgb15), kJustifyCentre);
    refreshScaled(kTitle);
}

void closeModel() {
    if (!g_ls.modelShip) return;
    // The display lets go of the ship before the ship is deleted, so it does not hold a freed one.
    objintClose(nullptr, 0);
    shipDelete(g_ls.modelShip);
    g_ls.modelShip = nullptr;
}

// A model ship that the game frees meanwhile is forgotten.
void modelShipFreed(ShipRecord* ship) {
    // The ship is already being freed by someone else, so it is not deleted here. Other ships pass
    // through this callback too, hence the comparison.
    if (ship && ship == g_ls.modelShip) {
        objintClose(nullptr, 0);
        g_ls.modelShip = nullptr;
    }
}

// Clears the text area first, so a message replaces text that showText has already drawn. The
// error is kept as a bare pointer, which works because callers pass string literals.
void textError(const char* error) {
    g_ls.lastError = error;
    fillBlackScaled(kText);
    print(kText, error, currentColour(), kJustifyLeft);
}

void showShip(const LibraryEntry& entry, const char* topic) {
    // The title and the loading message go up before shipCreate, so the player sees them while the
    // ship is being made. The message lies inside the picture area that the model then takes over.
    drawTitle(topic, kWhite);
    print(kLoading, stringsGet(kGameStrings, kLoadingText), colour(kGreen), kJustifyCentre);
    refreshScaled(kLoading);
    const char* definition = entry.hasData ? shipGetCatalogueName(entry.data.c_str()) : nullptr;
    ShipRecord* ship = definition ? shipCreate(definition, 0.0f, 0.0f, 0.0f) : nullptr;
    if (!ship) {
        // A null ship has two causes: without a definition the catalogue has no such name, or the
        // entry no data; with one, creating the ship failed. Clearing the picture area also
        // removes the loading message.
        textError(definition ? "Error - Could not load that ship."
                             : "Error - Could not find that ship.");
        fillBlackScaled(kPicture);
        return;
    }
    ship->flags |= kShipLibraryModel;
    // Recorded before the display opens, so closeModel can find the ship from here on.
    g_ls.modelShip = ship;
    const ScreenArea view = scaled(kPicture);
    objintOpen(ship, nullptr, 0, view.x, view.y, view.width, view.height,
               static_cast<u8>(colour(kGreen)), nullptr, nullptr, nullptr);
    objintPan(kModelPanX, kModelPanY);
}

void showText(const LibraryEntry& entry) { print(kText, entry.text.c_str(), colour(kWhite), 0); }

// The entry of a topic by its type into the picture and text areas.
void drawEntry(const LibraryEntry* entry, const char* topic) {
    if (!entry) {
        textError("Error - Loading library entry.");
        return;
    }
    if (!entry->hasText) {
        textError("Error - Invalid library text field.");
        return;
    }
    const ScreenArea picture = scaled(kPicture);
    switch (entry->type) {
        case kLibraryNone:
            showText(*entry);
            windowDrawPictureScaledAt("liblogo.gfx", picture.x, picture.y, picture.width,
                                      picture.height);
            break;
        case kLibraryMovie:
            showText(*entry);
            // The text is already drawn at this point; if the animation cannot be opened, the
            // error message takes its place.
            g_ls.picture = createFlicBuffer(windowGetCurrentId(), entry->data.c_str(), picture.x,
                                            picture.y, picture.width, picture.height);
            if (!g_ls.picture) textError("Error - Loading flic.");
            break;
        // Text alone; the picture area stays black, as libstatShowEntry left it.
        case kLibraryObject:
            showText(*entry);
            break;
        case kLibraryShip:
            showText(*entry);
            showShip(*entry, topic);
            break;
        case kLibraryImage:
            // Here the picture comes first, and the text is drawn only if that worked.
            if (entry->hasData &&
                windowDrawPictureScaledAt(entry->data.c_str(), picture.x, picture.y, picture.width,
                                          picture.height))
                showText(*entry);
            else
                textError("Error - Loading picture.");
            break;
        // Added entries carry whatever type a script gave, unchecked by libraryAddEntry, so this
        // case and the default can be reached.
        case 5:
            textError("Error - Trying to access an embedded library.");
            break;
        default:
            textError("Error - Library has an unrecognizable type.");
            break;
    }
}

// ---- the lists --------------------------------------------------------------------------

void setCrossRefItems(const std::string* refs, int count) {
    // The strings are replaced first and the pointers collected afterwards, since assign may move
    // or free the old ones. A null refs with a count of 0 is a valid empty range. The list gets
    // its new rows in the same call, so it does not go on using the old pointers.
    g_ls.refTexts.assign(refs, refs + count);
    g_ls.refItems.clear();
    for (const std::string& r : g_ls.refTexts) g_ls.refItems.push_back(r.c_str());
    scrollListSetItems(g_ls.crossRefs, g_ls.refItems.empty() ? nullptr : g_ls.refItems.data(),
                       static_cast<int>(g_ls.refItems.size()), kStationFont, kListSpacing,
                       colour(kWhite), colour(kRed));
}

const char* rowText(const ListDevice* list, int index) {
    // The handlers pass on whatever index they are given, and a list may be absent or empty; null
    // then means that there is no such row.
    if (!list || !list->items || index < 0 || index >= list->count) return nullptr;
    return list->items[index];
}

// Both the topic list's row handler and its activation: a row is shown
// when no activation is pending; while one is (the arrow keys moved the
// highlight), only a type-ahead search shows what it matched.
void topicHandler(int index) {
    ListDevice* list = g_ls.topics;
    if (!list) return;
    if (!list->activationPending) {
        // Cleared before the call, because libstatShowEntry reads it to decide which shown index
        // to compare and set.
        g_ls.showingCrossRef = 0;
        libstatShowEntry(list, index);
    } else if (list->searchMatched) {
        const char* text = rowText(list, index);
        if (text) drawTitle(std::string(text).substr(0, list->typedLength + 1), kRed);
    }
    g_ls.topicUserWord = 0;
}

// The cross-reference list's row handler: the reference is previewed.
void previewHandler(int index) {
    g_ls.showingCrossRef = 1;
    // The cross-reference list itself stays as it is, so the player can preview one reference
    // after another of the same topic.
    libstatShowEntry(g_ls.crossRefs, index);
    g_ls.topicUserWord = 1;
}

void barMoved(int position) {
    // The counterpart of listScrolled: the bar moves the list here, and the list moves the bar
    // there, which keeps the two in step whichever the player uses.
    if (g_ls.topics) scrollListSetTop(g_ls.topics, position);
}

void listScrolled(int top) {
    if (g_ls.bar) scrollSetPosition(g_ls.bar, top);
}

// The highlighted reference becomes the shown topic (nothing when no
// topic has its name).
void followReference() {
    // Works only after a preview, as showingCrossRef is set by previewHandler. The entry on the
    // screen is then already the wanted one, so this moves the highlight and loads its references
    // without drawing the entry again.
    if (!g_ls.showingCrossRef || !g_ls.topics || g_ls.topics->count <= 0) return;
    const char* ref = rowText(g_ls.crossRefs, scrollListGetSelected(g_ls.crossRefs));
    if (!ref) return;
    int found = -1;
    // The search ends at the first match. It has to be over before libstatGetEntry below, which
    // replaces the strings that the reference rows point to.
    for (int i = 0; i < g_ls.topics->count && found < 0; ++i)
        if (strcasecmp(g_ls.topics->items[i], ref) == 0) found = i;
    if (found < 0) return;
    scrollListSelect(g_ls.topics, found);
    // Marks the topic as the shown one, since the preview had set this to -1.
    g_ls.shownTopic = found;
    g_ls.shownCrossRef = -1;
    libstatGetEntry(g_ls.topics, found);
    scrollListDrawAt(g_ls.crossRefs, 0);
}

// A press that began in the cross-reference list follows the reference
// when the button comes up over the list.
void pollReferenceClick() {
    const int buttons = mouse_get_buttons();
    const ScreenArea box = scaled(kCrossRefBox);
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    const bool inside = x >= box.x && y >= box.y && x < box.x + box.width && y < box.y + box.height;
    if (buttons & (kMouseLeftPress | kMouseLeftHeld)) {
        // Only a press over the list arms the click; a button pressed elsewhere and dragged in
        // does not. Releasing outside disarms it without following.
        if (!g_ls.refPressed && inside && (buttons & kMouseLeftPress)) g_ls.refPressed = true;
        return;
    }
    if (g_ls.refPressed && inside) followReference();
    g_ls.refPressed = false;
}

void scienceButton(i32 code, int event) {
    // 99 is the code buildScienceButton registers with this callback; acting on the release alone
    // makes one click count once.
    if (code != 99 || event != kButtonStateRelease) return;
    SystemsState& s = systemsState();
    // Ends the loop in libraryStationInterface, which tests this flag at the top of each round.
    s.systemsScreenExitFlag = 1;
    s.systemsLeaveFlag = 0;
    s.systemsLibraryMode = 0;
}

// ---- building and tearing down ----------------------------------------------------------

DisplayBuffer* makeFlic(const char* name, const ScreenArea& a) {
    const ScreenArea s = scaled(a);
    return createFlicBuffer(windowGetCurrentId(), name, s.x, s.y, s.width, s.height);
}

void buildScrollBar() {
    systemsLoadImage("commbtns.gfx", &g_ls.scrollImage);
    const StationImage& image = g_ls.scrollImage;
    // 21 and 31 are the far edges of the cells: the right-hand arrows start at 12 and are 9 wide,
    // the thumb starts at row 22 and is 9 high. With a smaller or missing image each cell is null,
    // so no pixel outside it is addressed.
    const bool cells = image.pixels && image.width >= kArrowsWidth && image.height >= kArrowsHeight;
    auto cell = [&](int x, int y) -> const u8* {
        return cells ? systemsImagePixel(&image, x, y) : nullptr;
    };
    ScrollDevice* bar = scrollCreate();
    if (!bar) return;
    const ScreenArea track = scaled(kTrack);
    scrollSetRect(bar, track.x, track.y, track.width, track.height);
    scrollSetUpButton(bar, cell(1, 1), cell(1, 12), track.x, systemsScaleY(kUpArrowY), kArrowSide,
                      kArrowSide, image.pitch);
    scrollSetDownButton(bar, cell(12, 1), cell(12, 12), track.x, systemsScaleY(kDownArrowY),
                        kArrowSide, kArrowSide, image.pitch);
    scrollSetThumb(bar, cell(0, 22), kArrowSide, kArrowSide, image.pitch);
    scrollSetFlags(bar, kScrollVertical);
    scrollSetCallbacks(bar, barMoved, nullptr, nullptr);
    g_ls.bar = bar;
}

void buildTopicList() {
    int count = 0;
    const char* const* topics = libraryListTopics(kLibrary, &count);
    // The screen's own copies: the library's list lasts only until its
    // next enumeration.
    g_ls.topicTexts.assign(topics, topics + count);
    g_ls.topicItems.clear();
    for (const std::string& t : g_ls.topicTexts) g_ls.topicItems.push_back(t.c_str());
    ListDevice* list = scrollListCreate();
    if (!list) return;
    const ScreenArea box = scaled(kTopicBox);
    scrollListSetRect(list, box.x, box.y, box.width, box.height);
    scrollListSetItems(list, g_ls.topicItems.empty() ? nullptr : g_ls.topicItems.data(), count,
                       kStationFont, kListSpacing, colour(kWhite), colour(kRed));
    // topicHandler is given for both events and tells them apart by the list's activationPending.
    scrollListSetCallbacks(list, topicHandler, nullptr, nullptr);
    scrollListSetActivateCallback(list, topicHandler);
    scrollListSetScrollCallback(list, listScrolled);
    // A click on the shown row reaches the handler, which draws it again
    // only after a preview.
    scrollListSetReselect(list, 1);
    g_ls.topics = list;
}

void buildCrossRefList() {
    ListDevice* list = scrollListCreate();
    if (!list) return;
    const ScreenArea box = scaled(kCrossRefBox);
    scrollListSetRect(list, box.x, box.y, box.width, box.height);
    scrollListSetCallbacks(list, previewHandler, nullptr, nullptr);
    g_ls.crossRefs = list;
    // Gives the list an empty set of rows until a topic is shown.
    setCrossRefItems(nullptr, 0);
}

void buildScienceButton() {
    systemsLoadImage("libbtns.gfx", &g_ls.buttonImage);
    const StationImage& image = g_ls.buttonImage;
    // The image must hold two button pictures one above the other, so 2 * 43 = 86 rows; otherwise
    // the screen goes without this button. The lower half, from row 43, is the down image and is
    // passed first.
    if (!image.pixels || image.width < kButton.width || image.height < 2 * kButton.height) return;
    const ScreenArea b = scaled(kButton);
    windowAddButton(kScienceButton, b.x, b.y, b.width, b.height, kWinButtonShaped);
    windowSetButtonImages(kScienceButton, systemsImagePixel(&image, 0, kButton.height),
                          systemsImagePixel(&image, 0, 0), nullptr, kButton.width, kButton.height,
                          image.pitch);
    windowSetTextColor(0.0f, 0.0f, 0.0f);
    windowSetFont(102);
    windowDrawButtonText(kScienceButton, stringsGet(kGameStrings, kScienceLabel), 48, 12, 48, 12);
    windowSetButtonCallback(kScienceButton, scienceButton, 99);
}

void buildScreen() {
    // The steps below depend on their order: the palette is saved before the picture changes it,
    // and the lists and texts come after it because colour() needs the new inverse map.
    shipGameHooks().setStationView(nullptr);  // the space view closes
    viewSetCurrent(nullptr);
    windowDeleteRegion(nullptr);
    color_push_palette();
    // The inverse map follows the picture's palette, which becomes the
    // game palette set below.
    u8 palette[kPaletteBytes];
    if (windowDisplayRawPicture(kLibraryBackground))
        systemsTakePicturePalette(palette);
    else
        windowFill(0.0f, 0.0f, 0.0f);
    systemsAddLeaveRegion();
    // The screen is drawn under a black palette and the real one is set after windowRefresh, so
    // the player does not see it being put together.
    color_set_black_palette();
    mouse_show();
    mouseLoad("default.mdf");

    g_ls.icons[0] = makeFlic("libicon1.flc", kIcon1);
    g_ls.icons[1] = makeFlic("libicon2.flc", kIcon2);
    g_ls.icons[2] = makeFlic("libanim1.flc", kAnimation);

    buildScrollBar();
    buildTopicList();
    buildCrossRefList();

    windowSetFont(kStationFont);
    print(kText, stringsGet(kGameStrings, kIntroText), currentColour(), kJustifyLeft);
    // Applies to the caption and the button's label; windowResetTextStyle below ends it before the
    // lists are drawn.
    windowSetTextFlags(kTextFlagTransparent);
    windowSetTextColor(0.1764706f, 0.4117647f, 0.85490197f);
    windowSetFont(104);
    const ScreenArea caption = scaled(kCaption);
    windowPrint(stringsGet(kGameStrings, kCaptionText), caption.x, caption.y, caption.width,
                caption.height, kJustifyCentre);

    buildScienceButton();

    windowResetTextStyle();
    windowSetFont(kStationFont);
    windowRefresh();
    color_set_palette(color_table_palette);
    if (g_ls.bar) scrollDrawButtons(g_ls.bar, 0, 0);
    if (g_ls.topics) {
        scrollListDrawAt(g_ls.topics, 0);
        const int rows = scrollListLayout(g_ls.topics);
        // Fewer topics than rows give a range of 0 or less: nothing to scroll.
        if (g_ls.bar) {
            // With 40 topics and 12 rows in view the range is 28, the top row at which the last
            // topic is just visible.
            scrollSetRange(g_ls.bar, g_ls.topics->count - rows, rows);
            scrollSetPosition(g_ls.bar, 0);
        }
    }
    g_ls.showingCrossRef = 0;
    // Nothing is shown yet, so a click on the first topic must not be taken for a repeat; with -1
    // it cannot match.
    g_ls.shownTopic = g_ls.shownCrossRef = -1;
    g_ls.topicUserWord = 0;
    g_ls.refPressed = false;
    // Cleared last, so a value left by the previous screen does not end the loop before its first
    // round.
    systemsState().systemsScreenExitFlag = 0;
}

void tearDownLibrary() {
    windowDeleteRegion("leaveStation");
    win_register_remove_window(windowGetCurrentId());
    // The devices go before the strings and images they were given, which are cleared and freed
    // further down.
    if (g_ls.bar) scrollDestroy(g_ls.bar);
    if (g_ls.topics) scrollListDestroy(g_ls.topics);
    if (g_ls.crossRefs) scrollListDestroy(g_ls.crossRefs);
    g_ls.bar = nullptr;
    g_ls.topics = g_ls.crossRefs = nullptr;
    g_ls.refTexts.clear();
    g_ls.refItems.clear();
    g_ls.topicTexts.clear();
    g_ls.topicItems.clear();
    systemsFreeImage(&g_ls.scrollImage);
    systemsFreeImage(&g_ls.buttonImage);
    destroyDisplayBuffer(&g_ls.picture);
    closeModel();
    windowDeleteButton(kScienceButton);
    // Taken by reference, since destroyDisplayBuffer needs the address of the array's own pointer
    // and not of a copy.
    for (DisplayBuffer*& icon : g_ls.icons) destroyDisplayBuffer(&icon);
    // Undoes the color_push_palette of buildScreen, except when the systems screens are being
    // aborted.
    if (!systemsState().systemsAbortFlag) color_pop_palette();
    systemsState().systemsLibraryMode = 0;
}

}  // namespace

void libstatShowEntry(ListDevice* list, int index) {
    const char* text = rowText(list, index);
    if (!text) return;
    // Skips a row that is already on the screen. Each list has its own index to compare, and a
    // topic is drawn again if a reference was previewed since: after previewing from topic 4, a
    // click on topic 4 brings it back.
    if (g_ls.showingCrossRef) {
        if (index == g_ls.shownCrossRef) return;
    } else if (index == g_ls.shownTopic && g_ls.topicUserWord == 0) {
        return;
    }
    const std::string topic = text;  // the row's text outlives what follows
    ++g_ls.entriesBuilt;
    g_ls.lastError = nullptr;
    // The old animation and model are removed before the areas are painted black, so neither is
    // left to draw over the new entry.
    destroyDisplayBuffer(&g_ls.picture);
    closeModel();
    fillBlackScaled(kPicture);
    fillBlackScaled(kText);
    windowSetFont(kStationFont);
    // The entry may lie in the library's cache and is used only within this call; the
    // libraryGetCrossRefs behind libstatGetEntry looks the topic up again and overwrites it.
    drawEntry(libraryLookup(kLibrary, topic.c_str()), topic.c_str());
    refreshScaled(kPicture);
    refreshScaled(kText);
    // Also replaces what a type-ahead search had left in red.
    drawTitle(topic, kWhite);
    if (g_ls.showingCrossRef) {
        g_ls.shownCrossRef = index;
        g_ls.shownTopic = -1;
    } else {
        g_ls.shownTopic = index;
        g_ls.shownCrossRef = -1;
        // Only a topic brings new references; a preview leaves those of its topic in place.
        libstatGetEntry(list, index);
        scrollListDrawAt(g_ls.crossRefs, 0);
    }
}

void libstatGetEntry(ListDevice* topicList, int index) {
    if (!g_ls.crossRefs) return;
    const char* text = rowText(topicList, index);
    int count = 0;
    // A row that does not exist and a topic without references both end in an empty list, so
    // references of an earlier topic do not remain.
    const std::string* refs = text ? libraryGetCrossRefs(kLibrary, text, &count) : nullptr;
    setCrossRefItems(refs, refs ? count : 0);
}

void libraryStationInterface(ShipRecord* /*ship*/, ShipSystem* /*system*/) {
    SystemsState& s = systemsState();
    buildScreen();
    // Registered before the loop, the only place where a model ship is made, so a ship freed by
    // the game during the loop is noticed.
    shipDeleteCallback(modelShipFreed);
    while (!s.systemsScreenExitFlag) {
        const int key = systemsCheckEscape();
        // Leaves at once, before the devices are polled, but still passes through the clean-up
        // below.
        if (s.systemsAbortFlag) break;
        if (g_ls.modelShip) objintPickResource(nullptr, 0, &s.stationSelection);
        if (g_ls.bar) scrollPollMouse(g_ls.bar);
        scrollListPollMouse(g_ls.topics);
        scrollListPollMouse(g_ls.crossRefs);
        pollReferenceClick();
        // The bar and the list get the same key but watch for different ones: paging, Home and End
        // here, arrows and typing in the list. Enter is handled last and follows the previewed
        // reference.
        if (g_ls.bar) scrollHandleKey(g_ls.bar, key, kScrollPageKeys | kScrollHomeEndKeys);
        scrollListHandleKey(g_ls.topics, key, kListArrowKeys | kListTyping);
        if (key == keycode::kEnter) followReference();
    }
    // Removed before the teardown, so the shipDelete in closeModel does not call back into this
    // screen.
    shipRemoveDeleteCallback(modelShipFreed);
    tearDownLibrary();
}

LibstatView libstatView() {
    // A snapshot with borrowed pointers: the devices are null outside the screen, while the shown
    // indices, the count and the last error keep their values after it closes.
    return {g_ls.bar,        g_ls.topics,        g_ls.crossRefs,       g_ls.modelShip,
            g_ls.shownTopic, g_ls.shownCrossRef, g_ls.showingCrossRef, g_ls.entriesBuilt,
            g_ls.lastError};
}

void libstatInit() {
    shipRemoveDeleteCallback(modelShipFreed);
    // The images are freed first, because the assignment below overwrites the only record of them.
    systemsFreeImage(&g_ls.scrollImage);
    systemsFreeImage(&g_ls.buttonImage);
    g_ls = LibstatModule{};
}

void libstatReset() { libstatInit(); }
