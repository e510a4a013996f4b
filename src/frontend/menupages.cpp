/*
 * Draws the menu's own pages into the current window, answers their keys, and lends one shared
 * scroll list and button look to other screens. A page's init callback draws its texts and creates
 * its animations, its update turns a key into a result code or a next page, and its exit destroys
 * what init created. The credits, movie and options-leaving pages do their work in init, and their
 * first update moves on to the title page. The list, its bar and the animations are held in one
 * static state object, so there is one of each at a time and each must be destroyed before its
 * pointer is filled again.
 */
#include "frontend/menupages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/dialogmedia.h"
#include "frontend/hooks.h"
#include "frontend/mainmenu.h"
#include "frontend/message.h"
#include "frontend/options.h"
#include "krx/core/alloc.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/input/keyboard.h"
#include "krx/ui/button.h"
#include "media/flic.h"
#include "net/netface.h"
#include "script/export.h"
#include "script/intrpret.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "shell/settings.h"
#include "ship/bridge/dispbuf.h"
#include "toolkit/controls.h"
#include "toolkit/scroll.h"
#include "toolkit/scrolllist.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr const char* kVersion = "1.15";

// The shared list's place and look.
constexpr int kListOffsetX = 7, kListOffsetY = 5;
// Keys the shared list and its bar take: the bar's page and home/end
// keys, the list's arrows.
constexpr int kScrollKeys = kScrollPageKeys | kScrollHomeEndKeys;
constexpr int kListKeys = kListArrowKeys;

// The quit pages' button.
constexpr const char* kYesButton = "YesButton";
// The button spans x 143 to 310, which leaves 7 pixels to the side animations of buildQuitPage:
// the left one ends at 46 + 90 = 136 and the right one starts at 317.
constexpr int kYesX = 143, kYesY = 320, kYesWidth = 167, kYesHeight = 32;

// One line of the crew record. The two variable names are looked up among the script exports
// exactly as spelled here, so they must match the exporting side; nobody is the text shown when
// the name variable gives none.
struct CrewRow {
    int y;
    const char* nameVariable;
    int rankEntry;
    const char* nobody;
    const char* scoreVariable;
    float r, g, b;
};
// The row order is also the order of the pairs that menuCrewTexts returns. Rows stand 42 pixels
// apart, from 126 to 336.
const CrewRow kCrew[] = {
    {126, "captain", 668, "No Captain", "captinScore", 0.22f, 1.0f, 0.22f},
    {168, "scienceofficer", 669, "No Science Officer", "scienceofficerScore", 1.0f, 0.22f, 0.22f},
    {210, "engineer", 670, "No Engineer", "engineerScore", 0.66f, 0.22f, 0.22f},
    {252, "weaponsofficer", 671, "No Weap Officer", "weaponsOfficerScore", 0.66f, 1.0f, 0.66f},
    {294, "helmsman", 672, "No Helmsman", "helmsmanScore", 1.0f, 0.22f, 1.0f},
    {336, "commofficer", 673, "No Comm Officer", "commofficerScore", 1.0f, 0.66f, 0.22f},
};

// A null pointer means that the device does not exist. The list pair can also be filled by another
// screen through menuSharedScroll and menuSharedList.
struct PagesState {
    ScrollDevice* scroll = nullptr;
    ListDevice* list = nullptr;
    DisplayBuffer* logo = nullptr;
    DisplayBuffer* left = nullptr;  // the quit pages' side animations
    DisplayBuffer* right = nullptr;
    char numbered[128] = {};
};
PagesState g_pages;

// A text in the current font and colour from (x, y), within the width,
// wrapped down to the window's bottom.
void printIn(const std::string& text, int x, int y, int width, int justification) {
    // The height is what remains below y: in a window 480 high, a footer at 408 gets 72.
    windowPrint(text.c_str(), x, y, width, windowGetHeight() - y, justification);
}

// The footers' look: font 104 in (0.22, 0.22, 1).
void footer(int entry, int x, int width, int justification) {
    // Font and colour stay set after the call, so a caller that needs its own back must restore
    // them, as buildQuitPage does at its end.
    windowSetFont(104);
    windowSetTextColor(0.22f, 0.22f, 1.0f);
    printIn(gameTextString(entry), x, 408, width, justification);
}

// ---- the quit pages ------------------------------------------------------------------------

struct QuitPage {
    int normal[3], highlighted[3];  // RGB15 components of the button
    int result;
    bool green;  // the quit-mission page's two green lines, else one red line
    int footerRight;
    bool footerLeft;  // entry 244 left-justified as well
    const char* leftAnimation;
    const char* rightAnimation;
};
const QuitPage kQuitGame = {{31, 0, 0}, {18, 0, 0}, kMenuResultQuit, false,
                            260,        true,       "linel001.flc",  "liner001.flc"};
const QuitPage kQuitMission = {{0, 31, 0}, {0, 18, 0}, kMenuResultQuitMission, true,
                               264,        false,      "glinl001.flc",         "glinr001.flc"};
// Differs from kQuitGame only in its right footer, entry 267 instead of 260; both end the menu
// with the same result.
const QuitPage kQuitProgram = {{31, 0, 0}, {18, 0, 0}, kMenuResultQuit, false,
                               267,        true,       "linel001.flc",  "liner001.flc"};

// The result is the value bound to the button in buildQuitPage, which lets one callback serve all
// three quit pages. A state other than 1 changes nothing.
void yesButton(i32 result, int state) {
    if (state == 1) menuSetResultCode(result);
}

int buildQuitPage(const QuitPage& q) {
    const int font = windowGetFont();
    // One palette index per pixel: 167 x 32 = 5344 bytes for each image.
    const size_t size = static_cast<size_t>(kYesWidth) * kYesHeight;
    const std::vector<u8> normal(size, colorIndexOfRgb(q.normal[0], q.normal[1], q.normal[2]));
    const std::vector<u8> highlighted(
        size, colorIndexOfRgb(q.highlighted[0], q.highlighted[1], q.highlighted[2]));
    // The button has to exist first, because its images, label and callback are all attached by
    // name.
    windowAddButton(kYesButton, kYesX, kYesY, kYesWidth, kYesHeight, 0);
    windowSetButtonImages(kYesButton, highlighted.data(), normal.data(), nullptr, kYesWidth,
                          kYesHeight, kYesWidth);
    windowSetFont(103);
    windowSetTextColor(0.0f, 0.0f, 0.0f);
    windowSetTextFlags(kMenuTextFlags);
    // The label is drawn into the button's images, so they must be set before it; setting them
    // again would wipe the label.
    windowDrawButtonText(kYesButton, gameTextString(257).c_str(), 0, 0, 0, 0);
    windowSetButtonCallback(kYesButton, yesButton, q.result);

    if (q.green) {
        windowSetFont(102);
        windowSetTextColor(0.0f, 1.0f, 0.0f);
        // The first line's top moves up by one text height, so its foot stays at 200 whatever the
        // font: a height of 12 puts it at 188, with the second line at 202. The height function is
        // a pointer that may be null, and then 0 is used.
        const int line = text_height ? text_height() : 0;
        printIn(gameTextString(269), 48, 200 - line, 362, kJustifyCentre);
        printIn(gameTextString(270), 48, 202, 362, kJustifyCentre);
    } else {
        // Shrinking is off for the red line, then set from the keyboard layout: on for every
        // layout but 0. The earlier setting is not read back.
        windowShrinkFontToFit(0);
        windowSetFont(103);
        windowSetTextColor(1.0f, 0.0f, 0.0f);
        printIn(gameTextString(268), 50, 194, 353, kJustifyCentre);
        windowShrinkFontToFit(kb_get_layout() != 0);
    }
    footer(q.footerRight, 43, 362, kJustifyRight);
    if (q.footerLeft) footer(244, 48, 275, kJustifyLeft);
    const int window = windowGetCurrentId();
    g_pages.left = createFlicBuffer(window, q.leftAnimation, 46, 317, 90, 38);
    g_pages.right = createFlicBuffer(window, q.rightAnimation, 317, 317, 90, 38);
    windowSetFont(font);
    windowResetTextStyle();
    return 1;
}

// Takes the letter c in either case as a confirmation and returns 1; for another key it returns 0
// and sets nothing.
int quitKey(int key, int result) {
    if (key != 'c' && key != 'C') return 0;
    menuSetResultCode(result);
    return 1;
}

// The three quit pages share the button name and both animation pointers, so one must be left
// before the next is built, or the first one's animations would be lost.
int leaveQuitPage() {
    destroyDisplayBuffer(&g_pages.left);
    destroyDisplayBuffer(&g_pages.right);
    windowDeleteButton(kYesButton);
    return 1;
}

// The crew page's score: the low 16 bits of the variable's value.
std::string scoreText(const char* variable) {
    u16 tag = 0;
    u32 value = 0;
    if (!exportGetVariable(variable, &tag, &value)) return "Not Found!";
    u32 whole = value;
    if (tag == kTagFloat) {
        float f;
        // The variable's 32 bits hold the float itself, so they are copied, not converted. The
        // test below is a negated range because a NaN fails every comparison and is thus turned
        // away too; casting such a value to an integer would be undefined.
        std::memcpy(&f, &value, sizeof f);
        // Out of range or not a number: no score to show.
        if (!(f > -2147483648.0f && f < 2147483648.0f)) return "Not Found!";
        // The fraction is cut off, not rounded: 87.9 shows as "87%".
        whole = static_cast<u32>(static_cast<i32>(f));
    } else if (tag != kTagInt) {
        return "Not Found!";
    }
    // The mask applies to both kinds of value: 70000 would show as 70000 - 65536 = 4464.
    return std::to_string(whole & 0xFFFF) + "%";
}

}  // namespace

void menuPauseGame(int on) { frontendGameHooks().pause(on); }

// ---- services ----------------------------------------------------------------------------

void menuButtonImages(int width, int height, std::vector<u8>* normal,
                      std::vector<u8>* highlighted) {
    // A width or height of zero or less gives two empty images.
    const size_t size = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
    normal->assign(size, colorIndexOfRgb(5, 26, 5));
    highlighted->assign(size, colorIndexOfRgb(3, 18, 3));
    // A corner's neighbours lie one pixel inward, so an image only one pixel wide or high has
    // none, and the writes below would leave its row or its buffer. Such an image stays a plain
    // fill.
    if (width < 2 || height < 2) return;
    for (std::vector<u8>* image : {normal, highlighted}) {
        auto at = [&](int x, int y) -> u8& { return (*image)[static_cast<size_t>(y) * width + x]; };
        const int corners[4][2] = {
            {0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}};
        for (const auto& c : corners) {
            const int x = c[0], y = c[1];
            // Steps inward from either side: at width 167 the corner at 0 has its neighbour at 1,
            // the corner at 166 has it at 165.
            const int nx = x == 0 ? 1 : x - 1;
            const int ny = y == 0 ? 1 : y - 1;
            at(x, y) = 0;
            // The table maps a palette index and a shade column to another index, so the neighbour
            // is darkened from its own fill colour and the same code serves both images.
            at(nx, y) = color_intensity_table[at(nx, y)][kMenuDarkenColumn];
            at(x, ny) = color_intensity_table[at(x, ny)][kMenuDarkenColumn];
        }
    }
}

void menuSetLabelInk() {
    windowSetTextColor(0.0f, 0.0f, 0.0f);
    // The test is on the index that black was matched to, so it depends on the palette in force at
    // the call. One thirty-first is the smallest step above black in a five-bit colour channel.
    if (windowGetTextColorIndex() == 0) windowSetTextColor(1.0f / 31, 1.0f / 31, 1.0f / 31);
}

void menuAddButton(const char* buttonName, const char* label, int font, int /*x*/, int /*y*/,
                   int width, int height) {
    // Without an area the button is left as it was, label included.
    if (width <= 0 || height <= 0) return;
    std::vector<u8> normal, highlighted;
    menuButtonImages(width, height, &normal, &highlighted);
    windowSetButtonImages(buttonName, highlighted.data(), normal.data(), nullptr, width, height,
                          width);
    // Font and text flags are put back at the end, but the text colour is not: it stays the label
    // ink, so set a colour before drawing other text.
    const int saved = windowGetFont();
    const u32 flags = windowGetTextFlags();
    windowSetFont(font);
    menuSetLabelInk();
    windowSetTextFlags(kMenuTextFlags);
    windowDrawButtonText(buttonName, label, 0, 0, 0, 0);
    windowSetTextFlags(flags);
    windowSetFont(saved);
}

void menuAddTextButton(const char* buttonName, int font, int x, int y, int width, int height) {
    menuAddButton(buttonName, buttonName, font, x, y, width, height);
}

void menuShowPicture(const char* file, int x, int y) {
    int width = 0, height = 0;
    // The page pictures are drawn for the menu's palette: their own
    // pixels, not remapped through the file's palette.
    u8* pixels = pictureLoad(file, &width, &height);
    // A failed load leaves nothing to free. Past this point the pixels must be released here, even
    // when the size is empty and nothing is drawn.
    if (!pixels) return;
    if (width > 0 && height > 0) windowBlitAt(pixels, width, height, x, y, width, height);
    TRACKED_FREE(pixels);
}

void menuScrollListCreate(int x, int y, const char* const* items, int count,
                          MenuListCallback onScroll, MenuListCallback onSelect,
                          MenuListCallback onTopChanged, MenuListCallback onActivate) {
    // The old pair goes first, since createScrollList writes into the same two pointers and the
    // devices they held would be lost.
    menuScrollListDestroy();
    createScrollList(&g_pages.scroll, &g_pages.list, x + kListOffsetX, y + kListOffsetY,
                     kMenuListWidth, kMenuListHeight, items, count, onScroll, nullptr, onSelect,
                     onActivate, kMenuListFont, 1);
    // Installed only when given.
    if (onTopChanged) scrollListSetScrollCallback(g_pages.list, onTopChanged);
    // The list's activation: the item reached with the arrow keys, once
    // they have rested for the activation delay.
    if (onActivate) scrollListSetActivateCallback(g_pages.list, onActivate);
}

void menuScrollListSetItems(const char* const* items, int count) {
    // The list keeps its first visible item where it can.
    const int top = std::max(scrollListGetTop(g_pages.list), 0);
    setScrollListItems(g_pages.scroll, g_pages.list, items, count, top, kMenuListFont);
    // The bar is set to the same first item as the list, so the two agree after the items change.
    if (g_pages.scroll) scrollSetPosition(g_pages.scroll, top);
}

void menuScrollListSelect(int index) { selectScrollListItem(g_pages.list, index); }

void menuScrollListDestroy() { destroyScrollList(&g_pages.scroll, &g_pages.list); }

// Works as a pair with menuListFollowsScroll: this one serves as onTopChanged, the other as
// onScroll, so moving either device moves the other.
void menuScrollFollowsList(int top) {
    if (g_pages.scroll) scrollSetPosition(g_pages.scroll, top);
}

void menuListFollowsScroll(int position) {
    if (g_pages.list) scrollListDrawAt(g_pages.list, position);
}

// These are references to the stored pointers, so a device put there by another screen is also
// destroyed by menuScrollListDestroy and menuPagesReset.
ScrollDevice*& menuSharedScroll() { return g_pages.scroll; }
ListDevice*& menuSharedList() { return g_pages.list; }

// Both devices are offered the same key, but only the list's answer is returned; without a list
// the result is 0.
int menuScrollListPass(int key) {
    if (g_pages.scroll) scrollPollMouse(g_pages.scroll);
    if (g_pages.list) scrollListPollMouse(g_pages.list);
    if (g_pages.scroll) scrollHandleKey(g_pages.scroll, key, kScrollKeys);
    return g_pages.list ? scrollListHandleKey(g_pages.list, key, kListKeys) : 0;
}

const char* menuFormatNumbered(const char* text, int n) {
    // "Ship" and 3 give "Ship 3"; a null text gives " 3". The result is cut at 127 characters, and
    // the number, being last, is the first to go.
    std::snprintf(g_pages.numbered, sizeof g_pages.numbered, "%s %d", text ? text : "", n);
    return g_pages.numbered;
}

void menuReturnToVideoOptions() {
    menuButtonCode(kPageVideoOptions, 0);
    // Column 0 is the video page's button and column 3 the key page's. A negative id means there
    // is no such button, and it is skipped.
    if (menuColumnButtonId(0) >= 0) button_set_state(menuColumnButtonId(0), 1, 0);
    if (menuColumnButtonId(3) >= 0) button_set_state(menuColumnButtonId(3), 0, 0);
}

void menuControlsCaseStub() {}

DisplayBuffer*& menuLogoAnimation() { return g_pages.logo; }

// ---- the title page ----------------------------------------------------------------------

int mainPageInit() {
    windowSetFont(104);
    windowSetTextFlags(kMenuTextFlags);
    windowSetTextColor(0.36f, 1.0f, 1.0f);
    // The menu's text flags keep the background, so the title's band is cleared to black before
    // the text goes over it.
    windowFillRect(81, 62, 318, 20, 0.0f, 0.0f, 0.0f);
    windowPrint(gameTextString(228).c_str(), 81, 62, 318, 20, kJustifyCentre);

    char version[256];
    // Gives the text of entry 256 followed by " v1.15", with "MMX(tm) " in front when
    // video_use_mmx is set.
    std::snprintf(version, sizeof version, "%s%s v%s", video_use_mmx ? "MMX(tm) " : "",
                  gameTextString(256).c_str(), kVersion);
    windowSetTextColor(1.0f, 0.0f, 0.0f);
    windowSetFont(101);
    printIn(version, 53, 106, 351, kJustifyRight);
    windowSetFont(104);
    printIn(gameTextString(229), 42, 369, 367, kJustifyCentre);
    windowSetTextColor(0.22f, 0.22f, 1.0f);
    printIn(gameTextString(243), 48, 408, 195, kJustifyLeft);
    printIn(gameTextString(261), 43, 408, 362, kJustifyRight);
    g_pages.logo = createFlicBuffer(windowGetCurrentId(), "bigLogo.flc", 118, 167, 218, 174);
    return 1;
}

int mainPageUpdate(int key) {
    if (key == keycode::kEscape) menuSetCurrentPage(menuTitleEscTarget());
    return 0;
}

int mainPageExit() {
    destroyDisplayBuffer(&g_pages.logo);
    return 1;
}

// ---- the new-game, resume and credits pages ------------------------------------------------

int newGamePageInit() { return 0; }
int newGamePageExit() { return 0; }

int resumePageInit() { return 0; }

// Waits for no key: the first update sets the result.
int resumePageUpdate(int) {
    menuSetResultCode(kMenuResultResume);
    return 0;
}

int resumePageExit() { return 0; }

int creditsPageInit() {
    showCredits();
    // The credits resume the game when they end; the menu's pause holds
    // until the menu closes (a ship of the options pages would otherwise
    // fly on behind it).
    if (menuPausedGame()) frontendGameHooks().pause(1);
    return 0;
}

int creditsPageUpdate(int) {
    menuSetCurrentPage(kPageTitle);
    return 0;
}

// ---- the crew page -------------------------------------------------------------------------

std::vector<std::string> menuCrewTexts() {
    std::vector<std::string> texts;
    for (const CrewRow& row : kCrew) {
        // The fixed text stands unless the variable exists, is a string and has a text pointer.
        // The type is compared through the mask here, while scoreText compares the whole tag.
        std::string name = row.nobody;
        u16 tag = 0;
        u32 value = 0;
        const char* text = nullptr;
        // A name variable that holds no text counts as none.
        if (exportGetVariable(row.nameVariable, &tag, &value, &text) &&
            (tag & kTagMask) == kTagString && text)
            name = gameTextString(row.rankEntry) + " " + text;
        // Exactly two texts are added per row, name then score; crewPageInit relies on this when
        // it reads row i at 2 * i and 2 * i + 1.
        texts.push_back(name);
        texts.push_back(scoreText(row.scoreVariable));
    }
    return texts;
}

int crewPageInit() {
    windowSetFont(102);
    const std::vector<std::string> texts = menuCrewTexts();
    for (size_t i = 0; i < std::size(kCrew); ++i) {
        const CrewRow& row = kCrew[i];
        windowSetTextColor(row.r, row.g, row.b);
        // The third row, the engineer, takes texts 4 and 5 and draws them at y 210.
        printIn(texts[2 * i], 51, row.y, 362, kJustifyLeft);
        printIn(texts[2 * i + 1], 291, row.y, 362, kJustifyLeft);
    }
    footer(262, 43, 362, kJustifyRight);
    return 1;
}

int crewPageExit() { return 1; }

// ---- the options -------------------------------------------------------------------------

int optionsPageInit() {
    // The options and their button set are opened before the page switch, because the column
    // button pressed below belongs to that set. optionsLeavePageInit undoes both steps, so the
    // options must be left through that page or the set stays on the stack.
    optionsOpen();
    menuButtonStackPush(kMenuOptionsSet);
    menuSetCurrentPage(kPageVideoOptions);
    menuSwitchPage(-1, kPageVideoOptions);
    if (menuColumnButtonId(0) >= 0) button_set_state(menuColumnButtonId(0), 1, 1);
    windowRefresh();
    return 0;
}

int optionsPageExit() { return 1; }

int optionsLeavePageInit() {
    optionsClosing();
    menuButtonStackPop();
    return 0;
}

int optionsLeavePageUpdate(int) {
    menuSetCurrentPage(kPageTitle);
    return 0;
}

int optionsLeavePageExit() { return 1; }

// ---- the network set-up ------------------------------------------------------------------

int multiplayerPageInit() {
    netfaceMenuInit();
    return 0;
}

int multiplayerPageUpdate(int key) {
    // The list sees the key before the network set-up does, so its callbacks have already run when
    // netfaceMenuUpdate handles the same key. The return value is the list's even when the game
    // starts.
    const int result = menuScrollListPass(key);
    if (netfaceMenuUpdate(key) == kNetworkGameStarts) menuSetResultCode(kMenuResultNetwork);
    return result;
}

int multiplayerPageExit() {
    netfaceMenuExit();
    return 0;
}

// ---- the intro movie -----------------------------------------------------------------------

int moviePageInit() {
    // Pushed here and popped at the end. No path returns in between, which matters because the
    // pause, the disabled scripts and the message modes are also undone only further down.
    color_push_palette();
    menuPauseGame(1);
    flicFirstFrameOnly();
    interpretSetEnabled(0);
    // The movie plays as a message kept out of the history; the mode the
    // page found is put back after it, or every later crew line would play
    // without reaching the history and the info bar.
    const int historyMode = mmGetHistoryMode();
    const int systemEnabled = mmIsEnabled();
    mmSetHistoryMode(0);
    const int remembered = windowGetCurrent();
    // If the window cannot be made, the selection is not tried and the movie is still asked for.
    if (windowCreate("movie window", 0, 0, 640, 480, 0, 20) >= 0 && windowSelect("movie window")) {
        windowRaise();
        windowRefresh();
    }
    dialogSetWindowName("movie window");
    const int wasEnabled = mmIsEnabled();
    if (!wasEnabled) mmSetEnabled(1);
    // Without the disc the movie is skipped, but everything below still runs and restores the
    // state.
    if (requireMovieDisc(kIntroMovie, 0)) mmSayMessage("", "", kIntroMovie, 0);
    if (!wasEnabled) mmSetEnabled(0);
    mmSetHistoryMode(historyMode);
    mmSetEnabled(systemEnabled);
    dialogSetWindowName(nullptr);
    // The screen goes black before the movie window is removed, so the windows change unseen until
    // the palette returns at the end.
    color_set_black_palette();
    windowDelete("movie window");
    // The window found at the start is raised and redrawn only if it can still be selected.
    if (windowSelectIndex(remembered)) {
        windowRaise();
        windowRefresh();
    }
    // Ends the first-frame mode set above only when the animation option is on; with the option
    // off, animations keep showing their first frame.
    if (optionsTestFlag(kOptAnims)) flicAllFrames();
    interpretSetEnabled(1);
    // The menu keeps the game paused: only a pause of the page's own ends.
    if (!menuPausedGame()) menuPauseGame(0);
    // The palette and tables the page found, on the screen again.
    color_pop_palette();
    color_set_palette(color_table_palette);
    return 0;
}

int moviePageUpdate(int) {
    menuSetCurrentPage(kPageTitle);
    return 0;
}

int moviePageExit() { return 0; }

// ---- the quit pages ------------------------------------------------------------------------

int quitPageInit() { return buildQuitPage(kQuitGame); }
int quitPageUpdate(int key) { return quitKey(key, kMenuResultQuit); }
int quitPageExit() { return leaveQuitPage(); }

int quitMissionPageInit() { return buildQuitPage(kQuitMission); }
int quitMissionPageUpdate(int key) { return quitKey(key, kMenuResultQuitMission); }
int quitMissionPageExit() { return leaveQuitPage(); }

int quitGamePageInit() { return buildQuitPage(kQuitProgram); }
// Ignores keys, unlike the other two quit pages: here the result comes only from the button.
int quitGamePageUpdate(int) { return 0; }
int quitGamePageExit() { return leaveQuitPage(); }

void menuPagesReset() {
    // The devices are destroyed before the state is overwritten, since the fresh state holds only
    // null pointers and the old ones could no longer be reached.
    destroyScrollList(&g_pages.scroll, &g_pages.list);
    destroyDisplayBuffer(&g_pages.logo);
    destroyDisplayBuffer(&g_pages.left);
    destroyDisplayBuffer(&g_pages.right);
    g_pages = PagesState{};
}
