/*
 * Builds, shows and releases the bridge screens of a ship: a stack of levels in the ship record,
 * each pointing at an array of named screens with their panels, movies, flic displays and regions.
 * Positions come in on a 640 x 480 base and are scaled to the real screen, except region points,
 * which are stored as given. Showing a screen loads its pictures and ties its panels to the
 * current window; releasing it drops those but keeps the definitions. The arrays move when they
 * grow, so pointers into them are carried over by index. A pushed level shares the array of the
 * level below, and popping hands it back.
 */
#include "ship/bridge/screen.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/core/textfield.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/mouse.h"
#include "media/flic.h"
#include "media/moviesprite.h"
#include "shell/gamefile.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "shell/settings.h"
#include "ship/bridge/dispbuf.h"
#include "ship/combat/death.h"
#include "ship/control/glitch.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"
#include "ship/hooks.h"
#include "space/world/galaxy.h"
#include "toolkit/window.h"
#include "toolkit/winregion.h"

namespace {

constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;

// A count of zero gives null instead of an empty block, so a panel without area has no pixels at
// all. Callers rely on the zeroing for the fields they do not set.
template <typename T>
T* allocZeroedOrNull(size_t count) {
    if (count == 0) return nullptr;
    auto* block = static_cast<T*>(TRACKED_MALLOC(sizeof(T) * count));
    std::memset(static_cast<void*>(block), 0, sizeof(T) * count);
    return block;
}

// Appends one zeroed entry; the array may move. Null when the count is as
// high as its type goes (the screen file is untrusted).
template <typename T, typename Count>
T* appendEntry(T*& array, Count& count) {
    if (count == std::numeric_limits<Count>::max()) return nullptr;
    T* grown = allocZeroedOrNull<T>(static_cast<size_t>(count) + 1);
    // Entries move as raw bytes, so whatever they own passes to the new block and only the old
    // array itself is freed. Pointers into the old array are dead after this, and callers that
    // keep one must re-aim it.
    if (count > 0)
        std::memcpy(static_cast<void*>(grown), array, sizeof(T) * static_cast<size_t>(count));
    SHIP_FREE(array);
    array = grown;
    ++count;
    return &array[count - 1];
}

char* copyText(const char* text) { return text ? TRACKED_STRDUP(text) : nullptr; }

// Null before shipInitScreenLevels has set the level pointer, so the lookups and definitions built
// on this can give up quietly.
ScreenLevel* currentLevel(ShipRecord* ship) { return ship ? ship->screens : nullptr; }

i16 scaled16(int v) { return static_cast<i16>(v); }

void freeRegion(BridgeRegion& region) { SHIP_FREE(region.points); }

// Frees the definition and the timer but not the sprite, which is why shipReleaseScreen has to run
// on the screen first.
void freeAnim(AnimGroup& group) {
    for (int i = 0; i < group.movieCount; ++i) SHIP_FREE(group.movies[i]);
    SHIP_FREE(group.movies);
    if (group.timer != kNoEvent) eventRemove(group.timer);
    group.timer = kNoEvent;
}

void freeGraphic(InterfaceGraphic& graphic);

void freeInterface(BridgeInterface& face) {
    SHIP_FREE(face.frameName);
    SHIP_FREE(face.framePicture);
    // The graphics and their names are allocated together with graphicCount entries, so one index
    // serves both arrays.
    for (int i = 0; i < face.graphicCount; ++i) {
        if (face.graphics) freeGraphic(face.graphics[i]);
        SHIP_FREE(face.graphicNames[i]);
    }
    SHIP_FREE(face.graphicNames);
    SHIP_FREE(face.graphics);
    SHIP_FREE(face.panel);
    shipGlitchFree(face.glitch);
}

// Frees what the screen owns, not the screen itself, which lies inside the level's array.
void freeScreen(BridgeScreen& screen) {
    for (int i = 0; i < screen.regionCount; ++i) freeRegion(screen.regions[i]);
    SHIP_FREE(screen.regions);
    SHIP_FREE(screen.view);
    SHIP_FREE(screen.displays);
    for (int i = 0; i < screen.animCount; ++i) freeAnim(screen.anims[i]);
    SHIP_FREE(screen.anims);
    for (int i = 0; i < screen.interfaceCount; ++i) freeInterface(screen.interfaces[i]);
    SHIP_FREE(screen.interfaces);
}

BridgeRegion* findRegion(BridgeScreen* screen, const char* name) {
    for (int i = 0; i < screen->regionCount; ++i)
        if (host::equalNoCase(screen->regions[i].name, name)) return &screen->regions[i];
    return nullptr;
}

AnimGroup* findAnim(BridgeScreen* screen, const char* name) {
    for (int i = 0; i < screen->animCount; ++i)
        if (host::equalNoCase(screen->anims[i].name, name)) return &screen->anims[i];
    return nullptr;
}

// A null name is stored as an empty string because playRandomMovie builds a std::string from the
// entry.
void addMovie(AnimGroup& group, const char* file) {
    if (char** slot = appendEntry(group.movies, group.movieCount))
        *slot = copyText(file ? file : "");
}

// Appends an interface; the radar panel, when it is one of the screen's,
// is re-aimed into the moved array.
BridgeInterface* appendInterface(BridgeScreen* screen);

}  // namespace

// Rounds up for x of 0 or more, so a thin item does not vanish on a small screen. At 800 wide, x =
// 1 gives (800 + 639) / 640 = 2, and x = 640 gives exactly 800. The product is taken in 64 bits so
// it cannot overflow.
int shipScaleX(int x) {
    return static_cast<int>((static_cast<i64>(windowGetScreenWidth()) * x + kBaseWidth - 1) /
                            kBaseWidth);
}

// The same rounding by height: at 600 high, y = 1 gives (600 + 479) / 480 = 2.
int shipScaleY(int y) {
    return static_cast<int>((static_cast<i64>(windowGetScreenHeight()) * y + kBaseHeight - 1) /
                            kBaseHeight);
}

void shipInitScreenLevels(ShipRecord* ship) {
    // Must come first, as shipDefineScreen at the end does nothing for a ship without a level.
    ship->screens = &ship->screenLevels[0];
    for (ScreenLevel& level : ship->screenLevels) {
        level = ScreenLevel{};
        // -1 means no window yet; shipEnterBridgeScreen replaces it with the current one on first
        // entry.
        level.window = -1;
    }
    ScreenLevel& base = ship->screenLevels[0];
    base.rect[2] = scaled16(shipScaleX(kBaseWidth));
    base.rect[3] = scaled16(shipScaleY(kBaseHeight));
    // The first screen defined also becomes the current one, since shipDefineScreen falls back to
    // index 0 when nothing is selected.
    shipDefineScreen(ship, "default", "");
}

void shipFreeScreens(ShipRecord* ship) {
    ScreenLevel* level = currentLevel(ship);
    if (!level) return;
    // What a shown screen holds (display buffers, crew movie sprites and their
    // timers, the radar panel's place) goes first.
    for (int i = 0; i < level->screenCount; ++i) {
        shipReleaseScreen(&level->screens[i]);
        freeScreen(level->screens[i]);
    }
    SHIP_FREE(level->screens);
    // Pushed levels hold the same array pointer as the one below, so every level is cleared;
    // otherwise a lower one would still point at freed screens.
    for (ScreenLevel& each : ship->screenLevels) each = ScreenLevel{};
}

// Null asks for the current screen, which is how callers reach the one in use without knowing its
// name. Other names are compared without regard to case.
BridgeScreen* shipFindScreen(ShipRecord* ship, const char* name) {
    ScreenLevel* level = currentLevel(ship);
    if (!level) return nullptr;
    if (!name) return level->current;
    for (int i = 0; i < level->screenCount; ++i)
        if (host::equalNoCase(level->screens[i].name, name)) return &level->screens[i];
    return nullptr;
}

BridgeScreen* shipDefineScreen(ShipRecord* ship, const char* name, const char* background) {
    ScreenLevel* level = currentLevel(ship);
    if (!level) return nullptr;
    // A null name is searched for as text here. Passed on as null it would find the current screen
    // and overwrite its background.
    BridgeScreen* screen = shipFindScreen(ship, name ? name : "");
    if (!screen) {
        // The index has to be taken before appendEntry frees the old array. With nothing selected
        // it is 0, which makes the first screen current.
        const ptrdiff_t current = level->current ? level->current - level->screens : 0;
        screen = appendEntry(level->screens, level->screenCount);
        if (!screen) return nullptr;
        level->current = &level->screens[current];  // re-aimed into the new array
        copyTextField(screen->name, name);
    }
    // Defining a name again changes only its background; the panels, movies and regions already
    // added stay.
    copyTextField(screen->background, background);
    return screen;
}

// Only moves the pointer. Nothing is released or shown here, and an unknown name leaves the
// selection as it was.
void shipSelectScreen(ShipRecord* ship, const char* name) {
    if (BridgeScreen* screen = shipFindScreen(ship, name ? name : ""))
        ship->screens->current = screen;
}

// Accepts a null screen, so the result of playerScreen can be passed straight in. The pointer
// returned lasts until the next interface is appended to that screen.
BridgeInterface* shipFindInterface(BridgeScreen* screen, const char* name) {
    if (!screen || !name) return nullptr;
    for (int i = 0; i < screen->interfaceCount; ++i)
        if (host::equalNoCase(screen->interfaces[i].name, name)) return &screen->interfaces[i];
    return nullptr;
}

// Returns 1 when the panel was added and 0 when the screen is missing, the name is taken or the
// array is full. An existing panel is never altered by a second definition.
int shipSetBridgeInterface(ShipRecord* ship, const char* screenName, const char* name, int kind,
                           int x, int y, int width, int height, const char* frame) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) {
        debug_printf("shipSetBridgeInterface: didn't find screen %s\n",
                     screenName ? screenName : "");
        return 0;
    }
    if (shipFindInterface(screen, name)) {
        debug_printf("shipSetBridgeInterface: %s already defined\n", name);
        return 0;
    }
    BridgeInterface* face = appendInterface(screen);
    if (!face) return 0;
    copyTextField(face->name, name);
    face->kind = static_cast<u16>(kind);
    face->x = scaled16(shipScaleX(x));
    face->y = scaled16(shipScaleY(y));
    face->width = scaled16(shipScaleX(width));
    face->height = scaled16(shipScaleY(height));
    // An empty frame name is kept as null, so shipShowScreen does not try to load a picture for
    // it.
    face->frameName = frame && *frame ? copyText(frame) : nullptr;
    // A negative size counts as zero, since converted to size_t it would ask for an enormous
    // block.
    const int w = face->width > 0 ? face->width : 0;
    const int h = face->height > 0 ? face->height : 0;
    face->panel = allocZeroedOrNull<u8>(static_cast<size_t>(w) * static_cast<size_t>(h));
    face->window = -1;
    return 1;
}

int shipAddInterfaceModes(ShipRecord* ship, const char* screenName, const char* interfaceName,
                          u32 high, u32 low, int count, const char* const* names) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) {
        debug_printf("shipSetInterfaceRegion: Couldn't find screen %s\n",
                     screenName ? screenName : "");
        return 0;
    }
    BridgeInterface* face = shipFindInterface(screen, interfaceName);
    if (!face) {
        debug_printf("shipSetInterfaceRegion: Didn't find region %s in screen %s\n",
                     interfaceName ? interfaceName : "", screen->name);
        return 0;
    }
    // Modes add up over repeated calls; both halves go into the same set.
    face->validModes |= high | low;
    // The first call with a count fixes the list of graphics; later calls can add modes, but their
    // names are ignored. Only the names are stored here, and shipShowScreen loads the pictures.
    if (face->graphicCount == 0 && count > 0) {
        face->graphics = allocZeroedOrNull<InterfaceGraphic>(static_cast<size_t>(count));
        face->graphicNames = allocZeroedOrNull<char*>(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            face->graphicNames[i] = names ? copyText(names[i]) : nullptr;
        face->graphicCount = static_cast<u16>(count);
    }
    return 1;
}

int shipAddAnimGroup(ShipRecord* ship, const char* screenName, const char* group, const char* file,
                     int x, int y) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) return 0;
    AnimGroup* anim = findAnim(screen, group);
    if (!anim) {
        anim = appendEntry(screen->anims, screen->animCount);
        if (!anim) return 0;
        copyTextField(anim->name, group);
        // The position is taken from the call that creates the group; for an existing group x and
        // y are ignored and only the movie is added.
        anim->x = scaled16(shipScaleX(x));
        anim->y = scaled16(shipScaleY(y));
        anim->shown = -1;
        // Set by hand because the release and free code compares the timer with kNoEvent before
        // removing an event.
        anim->timer = kNoEvent;
    }
    addMovie(*anim, file);
    return 1;
}

// Unlike shipAddAnimGroup this does not create a missing group, as it has no position to give it.
int shipAddAnimFile(ShipRecord* ship, const char* screenName, const char* group, const char* file) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    AnimGroup* anim = screen ? findAnim(screen, group) : nullptr;
    if (!anim) {
        debug_printf("Didn't find bridge anim group %s\n", group ? group : "");
        return 0;
    }
    addMovie(*anim, file);
    return 1;
}

int shipAddFlicDisplay(ShipRecord* ship, const char* screenName, const int rect[4],
                       const char* file) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) return 0;
    FlicDisplay* display = appendEntry(screen->displays, screen->displayCount);
    if (!display) return 0;
    display->rect[0] = scaled16(shipScaleX(rect[0]));
    display->rect[1] = scaled16(shipScaleY(rect[1]));
    display->rect[2] = scaled16(shipScaleX(rect[2]));
    display->rect[3] = scaled16(shipScaleY(rect[3]));
    copyTextField(display->file, file);
    // Null marks a display whose buffer is still to be made, which shipShowScreen does.
    display->buffer = nullptr;
    return 1;
}

int shipSetScreenView(ShipRecord* ship, const char* screenName, const char* name,
                      const int rect[4]) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) return 0;
    // A screen has one view. Setting it again overwrites the same block.
    if (!screen->view) screen->view = allocZeroedOrNull<BridgeView3D>(1);
    screen->view->x = shipScaleX(rect[0]);
    screen->view->y = shipScaleY(rect[1]);
    screen->view->width = shipScaleX(rect[2]);
    screen->view->height = shipScaleY(rect[3]);
    copyTextField(screen->view->name, name);
    return 1;
}

// A region is built up by repeated calls under the same name, one point each.
int shipAddRegion(ShipRecord* ship, const char* screenName, const char* name, int x, int y) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) return 0;
    BridgeRegion* region = findRegion(screen, name);
    if (!region) {
        region = appendEntry(screen->regions, screen->regionCount);
        if (!region) {
            debug_printf("shipAddRegion: no room for region %s\n", name ? name : "");
            return 0;
        }
        copyTextField(region->name, name);
    }
    // Keeps pointCount from wrapping past 32767 when the new point is counted.
    if (region->pointCount == std::numeric_limits<i16>::max()) {
        debug_printf("shipAddRegion: region %s holds no more points\n", region->name);
        return 0;
    }
    i16 pairs = region->pointCount;
    i16* point = nullptr;
    {
        // Points are stored as x, y pairs; the array grows by one pair.
        i16* grown = allocZeroedOrNull<i16>(static_cast<size_t>(pairs + 1) * 2);
        if (pairs > 0)
            std::memcpy(grown, region->points, sizeof(i16) * 2 * static_cast<size_t>(pairs));
        SHIP_FREE(region->points);
        region->points = grown;
        // pointCount counts pairs, not values: with 3 points stored, the array grows to 8 values
        // and the new point goes to indices 6 and 7.
        point = &grown[pairs * 2];
    }
    point[0] = static_cast<i16>(x);
    point[1] = static_cast<i16>(y);
    region->pointCount = static_cast<i16>(pairs + 1);
    return 1;
}

int shipSetRegionTexts(ShipRecord* ship, const char* screenName, const char* name,
                       const char* text1, const char* text2, int value) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    BridgeRegion* region = screen ? findRegion(screen, name) : nullptr;
    if (!region) return 0;
    copyTextField(region->text1, text1);
    copyTextField(region->text2, text2);
    region->value = value;
    return 1;
}

// Compares for equality, not by bit, and stops at the first panel of the current screen that is
// showing exactly this mode.
void shipMarkInterfaceDirty(ShipRecord* ship, u32 mode) {
    BridgeScreen* screen = shipFindScreen(ship, nullptr);
    if (!screen) return;
    for (int i = 0; i < screen->interfaceCount; ++i)
        if (screen->interfaces[i].currentMode == mode) {
            screen->interfaces[i].dirty = 1;
            return;
        }
}

void shipRefreshTargetName() { shipMarkInterfaceDirty(shipGetPlayer(), kModeTargetDamage); }

// ---- the screen stack, the bridge and the player's ship ----------------------------------

namespace {

constexpr u32 kRetryDelay = 50;         // ms between tries to enter the bridge
constexpr int kAnimPause = 2000;        // ms before the next crew movie, plus
constexpr int kAnimPauseRange = 10000;  // up to this many more

// State shared by all ships. The retry ship and palette matter only while a retry is pending. The
// radar panel points into a screen's interface array without owning it, so it must be re-aimed
// when that array moves and cleared when the screen is released.
struct ScreenState {
    EventHandle retry = kNoEvent;
    ShipRecord* retryShip = nullptr;
    const u8* retryPalette = nullptr;
    BridgeInterface* radarPanel = nullptr;
};

ScreenState g_screens;

// 0 is the base level. The ship must have its level pointer set.
int levelIndex(const ShipRecord* ship) {
    return static_cast<int>(ship->screens - ship->screenLevels);
}

void setLevelRect(ScreenLevel* level, int x, int y, int width, int height) {
    level->rect[0] = scaled16(shipScaleX(x));
    level->rect[1] = scaled16(shipScaleY(y));
    level->rect[2] = scaled16(shipScaleX(width));
    level->rect[3] = scaled16(shipScaleY(height));
}

void retryBridge(void*) {
    // The event is spent, so its handle is cleared first; shipEnterBridgeScreen can then see that
    // none is pending and plan another.
    g_screens.retry = kNoEvent;
    shipEnterBridgeScreen(g_screens.retryShip, g_screens.retryPalette);
    // If the station interface was still active, a new retry is now pending and needs the ship and
    // palette, so they are dropped only when there is none.
    if (g_screens.retry == kNoEvent) {
        g_screens.retryShip = nullptr;
        g_screens.retryPalette = nullptr;
    }
}

// Looked up by colour because index 0 of the palette need not be black.
u8 black() { return color_inverse_map[0]; }

// ---- crew animations -----------------------------------------------------------------------

void playRandomMovie(AnimGroup& group);

void animTimerEnded(void* argument) {
    auto* group = *static_cast<AnimGroup**>(argument);
    // Cleared before the next movie starts, or animEnded would believe a pause was still running
    // and plan no more of them.
    group->timer = kNoEvent;
    playRandomMovie(*group);
}

// A movie of the group ended: another follows after a random pause. The
// sprite stays until then.
int animEnded(void* data) {
    auto* group = static_cast<AnimGroup*>(data);
    group->ended = 1;
    // One pause at a time for each group: an end reported while a timer is waiting adds no second
    // one.
    if (group->timer == kNoEvent) {
        auto* box = static_cast<AnimGroup**>(TRACKED_MALLOC(sizeof(AnimGroup*)));
        *box = group;
        // A draw of 0 waits 2000 ms, 16384 waits 2000 + 5000 = 7000 ms and 32767 the full 12000
        // ms.
        const int wait = kAnimPause + randomNext() * kAnimPauseRange / 32767;
        group->timer = EVENT_ADD(animTimerEnded, box, static_cast<u32>(wait));
    }
    return 1;
}

// A movie chained into the sprite would free it on a failure, so each
// movie gets a sprite of its own.
void playRandomMovie(AnimGroup& group) {
    // Also keeps the remainder below from dividing by zero.
    if (group.movieCount <= 0) return;
    group.shown = randomNext() % group.movieCount;
    group.ended = 0;
    const std::string base = group.movies[group.shown];
    const char* msp = gameResolvePath((base + ".msp").c_str());
    // Copied at once, so the first path does not depend on what the second lookup does with its
    // result.
    const std::string mspPath = msp ? msp : "";
    const char* mra = gameResolvePath((base + ".mra").c_str());
    const std::string mraPath = mra ? mra : "";
    if (group.sprite) movieSpriteFree(group.sprite);
    group.sprite = movieSpriteCreate(mspPath.c_str(), mraPath.c_str(), group.x, group.y, 0, 10,
                                     windowGetCurrent());
    // If the sprite could not be made there is no callback and so no further timer: the group
    // stays still until its screen is shown again.
    if (group.sprite) movieSpriteSetCallback(group.sprite, animEnded, &group);
}

// ---- graphics ------------------------------------------------------------------------------

void loadGraphic(InterfaceGraphic& graphic, const char* name) {
    // A graphic already loaded is kept, so showing a screen twice does not load it twice.
    if (graphic.kind != kGraphicNone || !name || !*name) return;
    const char* path = gameResolvePath(name);
    if (!path || !gameFileExists(path)) return;
    int width = 0, height = 0;
    // Tried as a picture first, then as a flic. If neither opens it, the kind stays kGraphicNone
    // and the next showing tries again.
    if (u8* pixels = pictureLoad(name, &width, &height)) {
        graphic = InterfaceGraphic{kGraphicPicture, width, height, pixels};
        return;
    }
    if (FlicPlayer* flic = flicLoad(name)) {
        flicPreloadSmall(flic, kFlicPreload);
        const FlicImage* image = flicGetImage(flic);
        graphic = InterfaceGraphic{kGraphicFlic, image ? image->width : 0,
                                   image ? image->height : 0, flic};
    }
}

// The kind decides how the data is freed. The reset to an empty graphic afterwards lets
// loadGraphic fill the entry again.
void freeGraphic(InterfaceGraphic& graphic) {
    if (graphic.kind == kGraphicPicture) {
        auto* pixels = static_cast<u8*>(graphic.data);
        SHIP_FREE(pixels);
    } else if (graphic.kind == kGraphicFlic) {
        flicClose(static_cast<FlicPlayer*>(graphic.data));
    }
    graphic = InterfaceGraphic{};
}

// For 6 (binary 110), ~6 + 1 ends in 010, and masking with 6 leaves 2. Zero gives zero.
u32 lowestBit(u32 bits) { return bits & (~bits + 1); }

BridgeScreen* playerScreen() {
    ShipRecord* player = shipGetPlayer();
    return player && player->screens ? player->screens->current : nullptr;
}

// Copies a block to (dx, dy) within the panel's place in its window buffer,
// clipped to the buffer: a screen file may place a panel partly or wholly
// outside the window.
void copyBlock(const BridgeInterface& face, int dx, int dy, const u8* pixels, int width, int height,
               int sourcePitch, bool transparent) {
    if (!face.windowBuffer || !pixels) return;
    const int x0 = face.x + dx, y0 = face.y + dy;
    // The limits are in source columns. A 50 wide block at x0 = -10 gets left = 10, and right = 50
    // if the window is at least 40 wide, so columns 10 to 49 land on window columns 0 to 39.
    const int left = std::max(0, -x0), right = std::min(width, face.pitch - x0);
    const int top = std::max(0, -y0), bottom = std::min(height, face.windowHeight - y0);
    for (int y = top; y < bottom && left < right; ++y) {
        u8* d = face.windowBuffer + static_cast<ptrdiff_t>(y0 + y) * face.pitch + x0;
        const u8* s = pixels + static_cast<ptrdiff_t>(y) * sourcePitch;
        if (!transparent) {
            std::memcpy(d + left, s + left, static_cast<size_t>(right - left));
            continue;
        }
        // In a transparent copy a zero byte leaves the window's pixel as it is.
        for (int x = left; x < right; ++x)
            if (s[x]) d[x] = s[x];
    }
}

// The panel's place in the window shows its frame picture, or black.
void showFrame(BridgeInterface& face) {
    if (!face.windowBuffer) return;
    // One row of black serves every line the frame picture does not cover. The width is held at 0
    // or more because a negative one would turn into a huge vector size.
    const std::vector<u8> blackRow(static_cast<size_t>(std::max<int>(face.width, 0)), black());
    for (int y = 0; y < face.height; ++y) {
        if (face.framePicture && y < face.frameHeight) {
            const int n = std::min<int>(face.width, face.frameWidth);
            copyBlock(face, 0, y, face.framePicture + static_cast<ptrdiff_t>(y) * face.frameWidth,
                      n, 1, face.frameWidth, false);
        } else {
            copyBlock(face, 0, y, blackRow.data(), face.width, 1, face.width, false);
        }
    }
}

}  // namespace

int shipPushScreen(ShipRecord* ship, int window, int x, int y, int width, int height) {
    // The level above must still lie inside the array, so the topmost one cannot be pushed from.
    if (!ship || levelIndex(ship) >= kShipScreenLevels - 1) return 0;
    ScreenLevel* next = ship->screens + 1;
    *next = *ship->screens;
    // The level was just copied from the one below, so it starts with the same screens and
    // selection; only the window and rectangle are replaced afterwards.
    ship->screens = next;
    next->window = window;
    setLevelRect(next, x, y, width, height);
    // The pictures, buffers and movies were set up for the window below. They are dropped here,
    // and the screen has to be shown again for the new one.
    shipReleaseScreen(next->current);
    shipGameHooks().setStationView(nullptr);
    ship->flags |= kShipOverlayPushed;
    shipResetCameraMode();
    return 1;
}

int shipPopScreen(ShipRecord* ship) {
    if (!ship || levelIndex(ship) == 0) return 0;
    ScreenLevel* popped = ship->screens;
    ScreenLevel* below = popped - 1;
    // The index is taken before the array is looked at: a screen appended
    // while pushed may have moved it.
    const ptrdiff_t index = below->current - below->screens;
    // Released while the popped level still knows its selection, which may differ from the one
    // below.
    shipReleaseScreen(popped->current);
    // Screens defined while pushed live only in the popped level's array, so the lower level takes
    // over its pointer and count. The popped level is then emptied without freeing, as the block
    // now belongs to the level below.
    below->screens = popped->screens;
    below->screenCount = popped->screenCount;
    // The lower level goes back to its own selection by index, to the first screen if that index
    // does not fit, or to null when there are no screens.
    below->current = index >= 0 && index < below->screenCount
                         ? &below->screens[index]
                         : (below->screenCount > 0 ? &below->screens[0] : nullptr);
    *popped = ScreenLevel{};
    popped->window = -1;
    ship->screens = below;
    windowSelectIndex(below->window);
    ship->flags &= ~kShipOverlayPushed;
    return 1;
}

void shipSetScreenLevelWindow(ShipRecord* ship, int window, int x, int y, int width, int height) {
    if (!ship || !ship->screens) return;
    ship->screens->window = window;
    setLevelRect(ship->screens, x, y, width, height);
}

void shipEnterBridge(ShipRecord* ship) { shipEnterBridgeScreen(ship, nullptr); }

void shipEnterBridgeScreen(ShipRecord* ship, const u8* palette) {
    if (!ship) return;
    // The station interface is told to exit and entry is tried again 50 ms later. A further call
    // in the meantime replaces the ship and palette but adds no second event.
    if (shipStationHooks().interfaceActive()) {
        shipStationHooks().exitInterface();
        g_screens.retryShip = ship;
        g_screens.retryPalette = palette;
        if (g_screens.retry == kNoEvent)
            g_screens.retry = EVENT_ADD(retryBridge, nullptr, kRetryDelay);
        return;
    }
    mouse_show();
    if (ship != shipGetPlayer()) shipMakePlayer(ship);
    ScreenLevel* level = ship->screens;
    // A level without a window adopts the current one; when there is none either, nothing is
    // released or set up.
    if (level->window == -1) level->window = windowGetCurrent();
    if (level->window == -1) return;
    BridgeScreen* before = level->current;
    // After this the next shipShowScreen loads pictures and buffers anew and ties them to whatever
    // window is current then.
    shipReleaseScreen(before);
    shipGameHooks().setupStationScreen(ship, palette);
    if (before)
        for (int i = 0; i < before->interfaceCount; ++i) before->interfaces[i].dirty = 1;
}

// The pending retry keeps a bare ship pointer, so a ship that is going away must be forgotten here
// before the event can fire with it. A retry for another ship is left alone.
void shipForgetBridgeRetry(const ShipRecord* ship) {
    if (!ship || g_screens.retryShip != ship) return;
    if (g_screens.retry != kNoEvent) eventRemove(g_screens.retry);
    g_screens.retry = kNoEvent;
    g_screens.retryShip = nullptr;
    g_screens.retryPalette = nullptr;
}

// Null means there is no player any more: the old screen is released while its ship is still the
// player, and the pointer is cleared last.
void shipMakePlayer(ShipRecord* ship) {
    ShipRecord* old = shipGetPlayer();
    if (old) old->proximityObject = nullptr;
    if (!ship) {
        if (old && old->screens) shipReleaseScreen(old->screens->current);
        shipGameHooks().setupStationScreen(nullptr, nullptr);
        windowDeleteRegion(nullptr);
        g_screens.radarPanel = nullptr;
        shipSetPlayerPointer(nullptr);
        return;
    }
    if (ship == old) return;
    const GalaxyLocation& l = ship->location;
    // The location is set only when it differs from the current one or when there was no player
    // before.
    if (!old || !spaceIsCurrentLocation(l.quadrant, l.sector, l.system))
        spaceSetLocation(l.quadrant, l.sector, l.system);
    // Called only when there was no player, and after the location has been set.
    if (!old) shipGameHooks().enterSpace();
    if (old && old->screens) shipReleaseScreen(old->screens->current);
    shipSetPlayerPointer(ship);
    ship->proximityObject = nullptr;
    shipStationHooks().restoreDCValues(ship);
    // The external camera ship, if it is another one, is brought to the new player's location.
    if (ShipRecord* camera = shipGetExternalCamera(); camera && camera != ship)
        camera->location = ship->location;
    // Looks in the new ship's current screen. Null when no panel there can show the radar.
    g_screens.radarPanel = shipFindInterfaceByMode(ship, kModeRadar);
}

void shipShowScreen(BridgeScreen* screen) {
    // Cleared first, so a screen without a radar panel leaves none behind from the screen before.
    g_screens.radarPanel = nullptr;
    if (!screen) return;
    const int window = windowGetCurrent();
    for (int i = 0; i < screen->displayCount; ++i) {
        FlicDisplay& display = screen->displays[i];
        // A display that already has its buffer is left alone, which lets a screen be shown again
        // without a release.
        if (display.buffer) continue;
        display.buffer = createDisplayBuffer(-1, -1, -1);
        if (!display.buffer) continue;
        attachBufferToWindow(window, display.buffer, display.rect[0], display.rect[1],
                             display.rect[2], display.rect[3]);
        attachFlicToBuffer(display.file, display.buffer);
        preloadBufferFlicSmall(display.buffer, kFlicPreload);
    }
    if (optionsTestFlag(kOptMovieSprite))
        for (int i = 0; i < screen->animCount; ++i) playRandomMovie(screen->anims[i]);
    u8* buffer = windowGetBuffer();
    const int pitch = windowGetWidth();
    const int height = windowGetHeight();
    for (int i = 0; i < screen->interfaceCount; ++i) {
        BridgeInterface& face = screen->interfaces[i];
        // It is enough that the panel can show the radar, whatever it shows now. If several can,
        // the last one is kept.
        if (face.validModes & kModeRadar) g_screens.radarPanel = &face;
        face.window = window;
        face.pitch = static_cast<u16>(pitch);
        // The panel keeps the window's own pointer, pitch and height, so after a change of window
        // the screen has to be shown again before panels are copied.
        face.windowBuffer = buffer;
        face.windowHeight = static_cast<i16>(height);
        if (!face.framePicture && face.frameName)
            face.framePicture = pictureLoad(face.frameName, &face.frameWidth, &face.frameHeight);
        for (int g = 0; g < face.graphicCount; ++g)
            loadGraphic(face.graphics[g], face.graphicNames[g]);
        // A panel that has no mode yet starts in the lowest one it can show; one with a mode keeps
        // it across showings.
        if (face.currentMode == 0) face.currentMode = lowestBit(face.validModes & kModeMask);
    }
}

// Undoes shipShowScreen and leaves the definitions, so the same screen can be shown again later.
void shipReleaseScreen(BridgeScreen* screen) {
    if (!screen) return;
    for (int i = 0; i < screen->animCount; ++i) {
        AnimGroup& group = screen->anims[i];
        if (group.sprite) movieSpriteFree(group.sprite);
        group.sprite = nullptr;
        group.shown = -1;
        // A timer left pending would start a movie on a screen that is no longer shown.
        if (group.timer != kNoEvent) eventRemove(group.timer);
        group.timer = kNoEvent;
    }
    for (int i = 0; i < screen->displayCount; ++i)
        if (screen->displays[i].buffer) destroyDisplayBuffer(&screen->displays[i].buffer);
    for (int i = 0; i < screen->interfaceCount; ++i) {
        BridgeInterface& face = screen->interfaces[i];
        SHIP_FREE(face.framePicture);
        face.frameWidth = face.frameHeight = 0;
        for (int g = 0; g < face.graphicCount; ++g) freeGraphic(face.graphics[g]);
        if (g_screens.radarPanel == &face) g_screens.radarPanel = nullptr;
    }
}

BridgeInterface* shipRadarPanel() { return g_screens.radarPanel; }

void shipCopyToWindow(const BridgeInterface* face, const u8* pixels, int width, int height,
                      int sourcePitch, bool transparent) {
    if (face) copyBlock(*face, 0, 0, pixels, width, height, sourcePitch, transparent);
}

namespace {

BridgeInterface* appendInterface(BridgeScreen* screen) {
    BridgeInterface* radar = g_screens.radarPanel;
    // The index counts only if the radar panel lies in this screen's array; a radar panel of
    // another screen does not move and is left as it is.
    const ptrdiff_t index =
        radar && radar >= screen->interfaces && radar < screen->interfaces + screen->interfaceCount
            ? radar - screen->interfaces
            : -1;
    BridgeInterface* face = appendEntry(screen->interfaces, screen->interfaceCount);
    // When the array is full nothing has moved, and the old pointer still holds.
    if (face && index >= 0) g_screens.radarPanel = &screen->interfaces[index];
    return face;
}

}  // namespace

// ---- interface modes ------------------------------------------------------------------

BridgeInterface* shipFindInterfaceByMode(ShipRecord* ship, u32 bits) {
    BridgeScreen* screen = shipFindScreen(ship, nullptr);
    if (!screen) return nullptr;
    // Tests what a panel can show, not what it is showing, and takes the first match.
    for (int i = 0; i < screen->interfaceCount; ++i)
        if (screen->interfaces[i].validModes & bits) return &screen->interfaces[i];
    return nullptr;
}

// -1 means there is no such panel or no player screen. 0 is a real answer: a panel whose mode is
// not set.
i32 shipGetInterfaceMode(const char* name) {
    const BridgeInterface* face = shipFindInterface(playerScreen(), name);
    return face ? static_cast<i32>(face->currentMode) : -1;
}

void shipSetInterfaceMode(const char* name, u32 mode) {
    BridgeInterface* face = shipFindInterface(playerScreen(), name);
    if (!face) return;
    // One bit in common is enough to be accepted.
    if (!(mode & face->validModes)) {
        debug_printf("Interface %s can't go to mode %x, valid modes %x\n", face->name, mode,
                     face->validModes);
        return;
    }
    face->currentMode = mode;
    if (mode == kModeRadar) g_screens.radarPanel = face;
    shipClearPanel(face);
    // Puts the frame picture or black back in the window, so the old mode's image does not linger
    // there.
    showFrame(*face);
    face->dirty = 1;
    debug_printf("Setting interface %s to mode %x\n", face->name, mode);
}

void shipCycleInterfaceMode(const char* name, int up, u32 allowed) {
    BridgeInterface* face = shipFindInterface(playerScreen(), name);
    if (!face) return;
    u32 candidates = face->validModes & allowed & kModeMask;
    const ShipRecord* player = shipGetPlayer();
    // Without a target the target damage mode is passed over.
    if (!player || !player->target) candidates &= ~kModeTargetDamage;
    u32 mode = 0;
    if (candidates) {
        const u32 current = face->currentMode & kModeMask;
        if (up) {
            // Starts one bit above the current mode, or at bit 0 when there is none. With
            // candidates 1 and 2, going up from 1 gives 2; from 2 nothing higher is found and the
            // line after the loop wraps round to 1.
            for (u32 bit = current ? current << 1 : 1; bit & kModeMask; bit <<= 1)
                if (candidates & bit) {
                    mode = bit;
                    break;
                }
            if (!mode) mode = lowestBit(candidates);
        } else {
            // With candidates 1 and 4, going down from 4 passes 2 and gives 1. From 1 the shift
            // gives 0, the loop does not run, and the search below starts again from the top at
            // 0x1000 and gives 4.
            for (u32 bit = current >> 1; bit; bit >>= 1)
                if (candidates & bit) {
                    mode = bit;
                    break;
                }
            if (!mode)
                for (u32 bit = 0x1000; bit; bit >>= 1)
                    if (candidates & bit) {
                        mode = bit;
                        break;
                    }
        }
    }
    // With no candidates this is 0, which shipShowScreen takes as not set and replaces with the
    // lowest valid mode.
    face->currentMode = mode;
    shipClearPanel(face);
}

void shipClearPanel(BridgeInterface* face) {
    if (!face) return;
    if (face->panel && face->width > 0 && face->height > 0)
        std::memset(face->panel, 0,
                    static_cast<size_t>(face->width) * static_cast<size_t>(face->height));
    // Set even for a panel without pixels.
    face->dirty = 1;
}

void shipPanelText(BridgeInterface* face, const char* text, int x, int y, int font, int colour) {
    // Nothing to write with before the text module has started.
    if (!face || !face->panel || !text || !text_width || !text_height || !text_draw) return;
    // Chosen before measuring, because the width and height below are those of the selected font.
    const FontScope scope(font);
    const int w = text_width(text);
    const int h = text_height();
    // -1 centres the text on that axis, so a 40 wide text in a 100 wide panel starts at 30. It
    // therefore cannot be used as a real position.
    if (x == -1) x = (face->width - w) / 2;
    if (y == -1) y = (face->height - h) / 2;
    // The text is drawn into a box of its own and the part inside the panel
    // copied, so nothing is written outside the panel.
    if (w > 0 && h > 0) {
        std::vector<u8> box(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        text_draw(box.data(), text, w, w, static_cast<u32>(colour) & 0xFF);
        // The part of the text inside the panel, in panel coordinates. With x = -5, x0 is 0 and
        // the copy starts at column 5 of the box.
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int x1 = std::min(x + w, static_cast<int>(face->width));
        const int y1 = std::min(y + h, static_cast<int>(face->height));
        // The box is copied whole, its zero background included, so the text replaces what was
        // under it.
        for (int row = y0; row < y1; ++row)
            if (x1 > x0)
                std::memcpy(face->panel + static_cast<ptrdiff_t>(row) * face->width + x0,
                            box.data() + static_cast<ptrdiff_t>(row - y) * w + (x0 - x),
                            static_cast<size_t>(x1 - x0));
    }
    face->dirty = 1;
}

void shipToggleRadarRange(ShipRecord* ship) {
    if (ship) ship->flags ^= kShipLongRadar;
}

void shipScreenReset() {
    // Removed before the state is cleared, since the handle would be lost and the event would
    // still fire.
    if (g_screens.retry != kNoEvent) eventRemove(g_screens.retry);
    g_screens = ScreenState{};
}
