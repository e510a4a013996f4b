#include "ship/bridge/screen.h"

#include <cstring>

#include "game/toolkit/window.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "ship/control/glitch.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"

namespace {

constexpr int kBaseWidth = 640;
constexpr int kBaseHeight = 480;

template <typename T>
T* allocZeroed(size_t count) {
    if (count == 0) return nullptr;
    auto* block = static_cast<T*>(TRACKED_MALLOC(sizeof(T) * count));
    std::memset(static_cast<void*>(block), 0, sizeof(T) * count);
    return block;
}

// Appends one zeroed entry; the array may move.
template <typename T, typename Count>
T* appendEntry(T*& array, Count& count) {
    T* grown = allocZeroed<T>(static_cast<size_t>(count) + 1);
    if (count > 0) std::memcpy(static_cast<void*>(grown), array, sizeof(T) * static_cast<size_t>(count));
    SHIP_FREE(array);
    array = grown;
    ++count;
    return &array[count - 1];
}

char* copyText(const char* text) { return text ? TRACKED_STRDUP(text) : nullptr; }

ScreenLevel* currentLevel(ShipRecord* ship) { return ship ? ship->screens : nullptr; }

i16 scaled16(int v) { return static_cast<i16>(v); }

void freeRegion(BridgeRegion& region) { SHIP_FREE(region.points); }

void freeAnim(AnimGroup& group) {
    for (int i = 0; i < group.movieCount; ++i) SHIP_FREE(group.movies[i]);
    SHIP_FREE(group.movies);
    if (group.timer != kNoEvent) eventRemove(group.timer);
    group.timer = kNoEvent;
}

void freeInterface(BridgeInterface& face) {
    SHIP_FREE(face.frameName);
    for (int i = 0; i < face.graphicCount; ++i) SHIP_FREE(face.graphicNames[i]);
    SHIP_FREE(face.graphicNames);
    SHIP_FREE(face.graphics);
    SHIP_FREE(face.panel);
    shipGlitchFree(face.glitch);
}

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

void addMovie(AnimGroup& group, const char* file) {
    char** slot = appendEntry(group.movies, group.movieCount);
    *slot = copyText(file ? file : "");
}

}  // namespace

int shipScaleX(int x) {
    return static_cast<int>((static_cast<i64>(windowGetScreenWidth()) * x + kBaseWidth - 1) / kBaseWidth);
}

int shipScaleY(int y) {
    return static_cast<int>((static_cast<i64>(windowGetScreenHeight()) * y + kBaseHeight - 1) / kBaseHeight);
}

void shipInitScreenLevels(ShipRecord* ship) {
    ship->screens = &ship->screenLevels[0];
    for (ScreenLevel& level : ship->screenLevels) {
        level = ScreenLevel{};
        level.window = -1;
    }
    ScreenLevel& base = ship->screenLevels[0];
    base.rect[2] = scaled16(shipScaleX(kBaseWidth));
    base.rect[3] = scaled16(shipScaleY(kBaseHeight));
    shipDefineScreen(ship, "default", "");
}

void shipFreeScreens(ShipRecord* ship) {
    ScreenLevel* level = currentLevel(ship);
    if (!level) return;
    for (int i = 0; i < level->screenCount; ++i) freeScreen(level->screens[i]);
    SHIP_FREE(level->screens);
    for (ScreenLevel& each : ship->screenLevels) each = ScreenLevel{};
}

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
    BridgeScreen* screen = shipFindScreen(ship, name ? name : "");
    if (!screen) {
        const ptrdiff_t current = level->current ? level->current - level->screens : 0;
        screen = appendEntry(level->screens, level->screenCount);
        level->current = &level->screens[current];  // re-aimed into the new array
        shipCopyName(screen->name, name);
    }
    shipCopyName(screen->background, background);
    return screen;
}

void shipSelectScreen(ShipRecord* ship, const char* name) {
    if (BridgeScreen* screen = shipFindScreen(ship, name ? name : "")) ship->screens->current = screen;
}

BridgeInterface* shipFindInterface(BridgeScreen* screen, const char* name) {
    if (!screen || !name) return nullptr;
    for (int i = 0; i < screen->interfaceCount; ++i)
        if (host::equalNoCase(screen->interfaces[i].name, name)) return &screen->interfaces[i];
    return nullptr;
}

int shipSetBridgeInterface(ShipRecord* ship, const char* screenName, const char* name, int kind, int x,
                           int y, int width, int height, const char* frame) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) {
        debug_printf("shipSetBridgeInterface: didn't find screen %s\n", screenName ? screenName : "");
        return 0;
    }
    if (shipFindInterface(screen, name)) {
        debug_printf("shipSetBridgeInterface: %s already defined\n", name);
        return 0;
    }
    BridgeInterface* face = appendEntry(screen->interfaces, screen->interfaceCount);
    shipCopyName(face->name, name);
    face->kind = static_cast<u16>(kind);
    face->x = scaled16(shipScaleX(x));
    face->y = scaled16(shipScaleY(y));
    face->width = scaled16(shipScaleX(width));
    face->height = scaled16(shipScaleY(height));
    face->frameName = frame && *frame ? copyText(frame) : nullptr;
    const int w = face->width > 0 ? face->width : 0;
    const int h = face->height > 0 ? face->height : 0;
    face->panel = allocZeroed<u8>(static_cast<size_t>(w) * static_cast<size_t>(h));
    face->window = -1;
    return 1;
}

int shipAddInterfaceModes(ShipRecord* ship, const char* screenName, const char* interfaceName, u32 high,
                          u32 low, int count, const char* const* names) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) {
        debug_printf("shipSetInterfaceRegion: Couldn't find screen %s\n", screenName ? screenName : "");
        return 0;
    }
    BridgeInterface* face = shipFindInterface(screen, interfaceName);
    if (!face) {
        debug_printf("shipSetInterfaceRegion: Didn't find region %s in screen %s\n",
                     interfaceName ? interfaceName : "", screen->name);
        return 0;
    }
    face->validModes |= high | low;
    if (face->graphicCount == 0 && count > 0) {
        face->graphics = allocZeroed<InterfaceGraphic>(static_cast<size_t>(count));
        face->graphicNames = allocZeroed<char*>(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) face->graphicNames[i] = names ? copyText(names[i]) : nullptr;
        face->graphicCount = static_cast<u16>(count);
    }
    return 1;
}

int shipAddAnimGroup(ShipRecord* ship, const char* screenName, const char* group, const char* file, int x,
                     int y) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) return 0;
    AnimGroup* anim = findAnim(screen, group);
    if (!anim) {
        anim = appendEntry(screen->anims, screen->animCount);
        shipCopyName(anim->name, group);
        anim->x = scaled16(shipScaleX(x));
        anim->y = scaled16(shipScaleY(y));
        anim->shown = -1;
        anim->timer = kNoEvent;
    }
    addMovie(*anim, file);
    return 1;
}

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

int shipAddFlicDisplay(ShipRecord* ship, const char* screenName, const int rect[4], const char* file) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) return 0;
    FlicDisplay* display = appendEntry(screen->displays, screen->displayCount);
    display->rect[0] = scaled16(shipScaleX(rect[0]));
    display->rect[1] = scaled16(shipScaleY(rect[1]));
    display->rect[2] = scaled16(shipScaleX(rect[2]));
    display->rect[3] = scaled16(shipScaleY(rect[3]));
    shipCopyName(display->file, file);
    display->buffer = -1;
    return 1;
}

int shipSetScreenView(ShipRecord* ship, const char* screenName, const char* name, const int rect[4]) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) return 0;
    if (!screen->view) screen->view = allocZeroed<BridgeView3D>(1);
    screen->view->x = shipScaleX(rect[0]);
    screen->view->y = shipScaleY(rect[1]);
    screen->view->width = shipScaleX(rect[2]);
    screen->view->height = shipScaleY(rect[3]);
    shipCopyName(screen->view->name, name);
    return 1;
}

int shipAddRegion(ShipRecord* ship, const char* screenName, const char* name, int x, int y) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    if (!screen) return 0;
    BridgeRegion* region = findRegion(screen, name);
    if (!region) {
        region = appendEntry(screen->regions, screen->regionCount);
        shipCopyName(region->name, name);
    }
    i16 pairs = region->pointCount;
    i16* point = nullptr;
    {
        // Points are stored as x, y pairs; the array grows by one pair.
        i16* grown = allocZeroed<i16>(static_cast<size_t>(pairs + 1) * 2);
        if (pairs > 0) std::memcpy(grown, region->points, sizeof(i16) * 2 * static_cast<size_t>(pairs));
        SHIP_FREE(region->points);
        region->points = grown;
        point = &grown[pairs * 2];
    }
    point[0] = static_cast<i16>(x);
    point[1] = static_cast<i16>(y);
    region->pointCount = static_cast<i16>(pairs + 1);
    return 1;
}

int shipSetRegionTexts(ShipRecord* ship, const char* screenName, const char* name, const char* text1,
                       const char* text2, int value) {
    BridgeScreen* screen = shipFindScreen(ship, screenName);
    BridgeRegion* region = screen ? findRegion(screen, name) : nullptr;
    if (!region) return 0;
    shipCopyName(region->text1, text1);
    shipCopyName(region->text2, text2);
    region->value = value;
    return 1;
}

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

namespace {
const ShipRecord* g_bridgeEntered = nullptr;
}

void shipMakePlayer(ShipRecord* ship) { shipSetPlayerPointer(ship); }
void shipEnterBridge(ShipRecord* ship) { g_bridgeEntered = ship; }
const ShipRecord* shipStandInBridgeEntered() { return g_bridgeEntered; }
void shipScreenStandInReset() { g_bridgeEntered = nullptr; }
