// What every station shares: the exit and abort requests, the Escape poll,
// the ship callbacks (only the interface ship counts), the "leaveStation"
// region, the background sound, pan and zoom acceleration as a table, the
// health colours, the pixels of a station picture (null outside it), the
// selectable systems (no sub-resources, no hidden ones) and rows of system
// buttons in one and two columns scaled to the screen.
#include <cstdio>
#include <string>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "krx/ui/button.h"
#include "media/sound.h"
#include "station/objint.h"
#include "station/sysint.h"
#include "station/systems.h"
#include "station_fixture.h"
#include "toolkit/mousemgr.h"

namespace stationtest {
namespace {

using SystemsTest = StationTest;

// The star map's pan and zoom buttons on an open map: each call noted as
// the pan pair it leaves, or the factor by which it moved the camera.
struct MapCalls {
    MapCalls() {
        windowSelect("fullscreen");
        sysintOpen(nullptr, 10, 10, 100, 80, nullptr);
        sysintSetCameraDirection(0.0f, 0.0f, -1.0f);
    }
    ~MapCalls() { sysintClose(); }
    void call(i32 code, int event, std::vector<std::string>* calls) {
        int dx = 0, dy = 0;
        sysintGetPan(&dx, &dy);
        const float before = sysintCameraDistance();
        systemsMapPanZoom(code, event);
        int nx = 0, ny = 0;
        sysintGetPan(&nx, &ny);
        const float after = sysintCameraDistance();
        char text[32];
        if (after != before) {
            std::snprintf(text, sizeof text, "zoom %.2f", 1.0f - after / before);
            calls->push_back(text);
        } else if (code >= 0 && code <= 3) {
            calls->push_back("pan " + std::to_string(nx) + "," + std::to_string(ny));
        }
    }
};

TEST_F(SystemsTest, ExitAbortAndEscapeSetTheFlags) {
    SystemsState& s = systemsState();
    EXPECT_EQ(systemsExitInterface(), 1);
    EXPECT_EQ(s.systemsLeaveFlag, 1);
    EXPECT_EQ(s.systemsScreenExitFlag, 1);
    EXPECT_EQ(s.systemsAbortFlag, 0);

    s = SystemsState{};
    systemsAbortInterface();
    EXPECT_EQ(s.systemsAbortFlag, 1);
    EXPECT_EQ(s.systemsLeaveFlag + s.systemsScreenExitFlag, 2);

    s = SystemsState{};
    systemsRequestRedraw();
    EXPECT_EQ(s.systemsRedrawFlag, 1);

    // The poll hands keys on; only Escape asks the screen to leave.
    s = SystemsState{};
    input_push_key('a');
    EXPECT_EQ(systemsCheckEscape(), 'a');
    EXPECT_EQ(s.systemsScreenExitFlag, 0);
    input_push_key(27);
    EXPECT_EQ(systemsCheckEscape(), 27);
    EXPECT_EQ(s.systemsLeaveFlag + s.systemsScreenExitFlag, 2);
}

TEST_F(SystemsTest, AnIdlePollLetsTheClockMoveOn) {
    // A station loop waits for the player: without a key each poll gives
    // the clock a millisecond, so its timed input arrives; a key costs none.
    const u32 start = dev->clock.now();
    EXPECT_EQ(systemsCheckEscape(), -1);
    EXPECT_EQ(dev->clock.now(), start + 1);
    input_push_key('a');
    EXPECT_EQ(systemsCheckEscape(), 'a');
    EXPECT_EQ(dev->clock.now(), start + 1);
}

TEST_F(SystemsTest, OnlyTheInterfaceShipsDeathOrDeletionEndsTheScreen) {
    ShipRecord* shown = makeShip("Shown");
    ShipRecord* other = makeShip("Other");
    SystemsState& s = systemsState();
    s.systemsInterfaceShip = shown;
    systemsShipDiedCallback(other);
    systemsShipDeletedCallback(other);
    EXPECT_EQ(s.systemsLeaveFlag + s.systemsScreenExitFlag + s.systemsAbortFlag, 0);
    systemsShipDiedCallback(shown);
    EXPECT_EQ(s.systemsLeaveFlag + s.systemsScreenExitFlag, 2);
    EXPECT_EQ(s.systemsAbortFlag, 0);  // dying ends it normally
    systemsShipDeletedCallback(shown);
    EXPECT_EQ(s.systemsAbortFlag, 1);
}

// Pointer pictures ".mou" are stored as PCX files here.
const char* pointerName(const char* name) {
    static std::string mapped[2];
    static int turn = 0;
    std::string& out = mapped[turn ^= 1];
    out = name;
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".mou") == 0)
        out.replace(out.size() - 4, 4, ".pcx");
    return out.c_str();
}

TEST_F(SystemsTest, TheLeaveStationRegionLeavesOnReleaseAndSwitchesThePointer) {
    // The default pointer: a ring of 24 frames.
    std::string ring = "anim 24 2.4\r\n";
    for (int i = 0; i < 24; ++i) {
        const std::string frame = "f" + std::to_string(i);
        ring += frame + ".mou 0 0\r\n";
        putPicture(frame + ".pcx", 2, 2, std::vector<u8>(4, static_cast<u8>(i + 1)));
    }
    dir.write("default.mdf", ring);
    mouseSetNameHook(pointerName);
    ASSERT_EQ(mouseLoad("default.mdf"), 1);
    SystemsState& s = systemsState();
    systemsLeaveStationCallback(nullptr, 99, 0);  // a press does nothing
    systemsLeaveStationCallback(nullptr, 99, 2);
    EXPECT_EQ(mouseAnimationInfo().targetFrame, 12);
    systemsLeaveStationCallback(nullptr, 99, 3);
    EXPECT_EQ(mouseAnimationInfo().targetFrame, 0);
    EXPECT_EQ(s.systemsLeaveFlag + s.systemsScreenExitFlag, 0);
    systemsLeaveStationCallback(nullptr, 99, 1);
    EXPECT_EQ(s.systemsLeaveFlag + s.systemsScreenExitFlag, 2);
}

TEST_F(SystemsTest, TheBackgroundSoundLoopsAtTheEffectsVolumeAndOneAtATime) {
    systemsStartBackgroundSound("navback.efx");
    SoundRecord* first = systemsBackgroundSound();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(soundTestType(first, kSoundTypeStreamed | kSoundTypeLoopForever),
              kSoundTypeStreamed | kSoundTypeLoopForever);
    EXPECT_EQ(soundTestMode(first, kSoundMode16Bit), kSoundMode16Bit);
    EXPECT_TRUE(soundIsPlaying(first));
    // A second start replaces the first instead of leaving it looping.
    systemsStartBackgroundSound("weaback.efx");
    EXPECT_NE(systemsBackgroundSound(), nullptr);
    int live = 0;
    for (SoundRecord* s = soundFirst(); s; s = s->next) live += soundIsPlaying(s) ? 1 : 0;
    EXPECT_EQ(live, 1);
    systemsStopBackgroundSound();
    EXPECT_EQ(systemsBackgroundSound(), nullptr);
    // A missing file: the station runs silently.
    systemsStartBackgroundSound("missing.efx");
    EXPECT_EQ(systemsBackgroundSound(), nullptr);
    // The sound layer closing takes the handle with the sound.
    systemsStartBackgroundSound("comback.efx");
    soundClose();
    EXPECT_EQ(systemsBackgroundSound(), nullptr);
}

TEST_F(SystemsTest, PanAndZoomAccelerateWhileHeldAndStartOverOnRelease) {
    MapCalls map;
    struct Case {
        const char* what;
        int repeats;  // presses (the first and its repeats) of one button
        i32 code;
        std::vector<std::string> calls;  // after the presses and the release
    } cases[] = {
        {"up: 2, 7, 12, then released", 3, 0, {"pan 0,-2", "pan 0,-7", "pan 0,-12", "pan 0,0"}},
        {"down", 1, 1, {"pan 0,2", "pan 0,0"}},
        {"left", 2, 2, {"pan -2,0", "pan -7,0", "pan 0,0"}},
        {"right", 1, 3, {"pan 2,0", "pan 0,0"}},
        {"zoom in from 0.05", 3, 4, {"zoom 0.05", "zoom 0.10", "zoom 0.15"}},
        {"zoom out", 2, 5, {"zoom -0.05", "zoom -0.10"}},
        {"an unknown code does nothing", 2, 9, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        for (int i = 0; i < c.repeats; ++i) map.call(c.code, 0, &calls);
        map.call(c.code, 1, &calls);
        EXPECT_EQ(calls, c.calls) << c.what << " (map)";
        // The object view keeps the pan pair it was given last.
        if (c.code < 0 || c.code > 3) continue;
        std::vector<std::string> pans;
        for (int i = 0; i <= c.repeats; ++i) {
            systemsObjectPanZoom(c.code, i < c.repeats ? 0 : 1);
            int dx = 0, dy = 0;
            objintGetPan(&dx, &dy);
            pans.push_back("pan " + std::to_string(dx) + "," + std::to_string(dy));
        }
        EXPECT_EQ(pans, c.calls) << c.what << " (object)";
    }
}

TEST_F(SystemsTest, AHeldPanButtonReaches100AndAHeldZoomButton05) {
    MapCalls map;
    std::vector<std::string> calls;
    for (int i = 0; i < 30; ++i) map.call(3, 0, &calls);
    ASSERT_EQ(calls.size(), 30u);
    EXPECT_EQ(calls[19], "pan 97,0");  // 2 + 19 x 5
    EXPECT_EQ(calls[20], "pan 100,0");
    EXPECT_EQ(calls[29], "pan 100,0");
    // The zoom's own step is not touched by a pan release, and the pan
    // starts at 2 again.
    map.call(3, 1, &calls);
    map.call(0, 0, &calls);
    EXPECT_EQ(calls.back(), "pan 0,-2");

    calls.clear();
    for (int i = 0; i < 12; ++i) map.call(4, 0, &calls);
    EXPECT_EQ(calls[9], "zoom 0.50");
    EXPECT_EQ(calls[11], "zoom 0.50");
    map.call(4, 1, &calls);
    map.call(5, 0, &calls);
    EXPECT_EQ(calls.back(), "zoom -0.05");
}

TEST_F(SystemsTest, StatusColoursByHealth) {
    useColourCube();
    const u8 green = color_inverse_map[0x03E0];
    const u8 yellow = color_inverse_map[0x7FE0];
    const u8 red = color_inverse_map[0x7C00];
    ASSERT_NE(green, yellow);
    ASSERT_NE(yellow, red);
    struct Case {
        float health;
        u8 colour;
    } cases[] = {
        {1.0f, green},  {0.75f, green}, {0.7499f, yellow},
        {0.5f, yellow}, {0.4999f, red}, {0.0f, red},
    };
    ShipRecord* ship = makeShip("Hale");
    ShipResource* r = addResource(ship, "Hull", kResEnabled);
    for (const Case& c : cases) {
        r->health = c.health;
        EXPECT_EQ(systemsStatusColor(r, 0), c.colour) << c.health;
        EXPECT_EQ(systemsStatusColor(r, 1), c.colour) << c.health;  // highlighting ignored
    }
}

TEST_F(SystemsTest, PixelsOfAStationPictureAndNoneOutsideIt) {
    std::vector<u8> pixels(4 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<u8>(10 + i);
    putPicture("pic.pcx", 4, 3, pixels);
    StationImage image;
    systemsLoadImageRaw("pic.pcx", &image);  // the indices as stored
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.pitch, 4);
    struct Case {
        int x, y;
        int value;  // -1: null
    } cases[] = {
        {0, 0, 10},  {3, 2, 21},           {1, 1, 15},  // inside
        {-1, 0, -1}, {0, 0xFFFF, -1},      {4, 0, -1},  // "none" and past the right edge
        {0, 3, -1},  {0x10000, 0, 10},                  // the low 16 bits count
        {2, -5, -1}, {0x7FFF, 0x7FFF, -1},
    };
    for (const Case& c : cases) {
        const u8* p = systemsImagePixel(&image, c.x, c.y);
        EXPECT_EQ(p ? *p : -1, c.value) << c.x << "," << c.y;
    }
    TRACKED_FREE(image.pixels);
    systemsLoadImage("missing.pcx", &image);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(systemsImagePixel(&image, 0, 0), nullptr);
}

TEST_F(SystemsTest, UsableSystemsSkipSubResourcesAndHiddenOnes) {
    ShipRecord* ship = makeShip("Tern");
    ShipResource* shields = addResource(ship, "Shields", kResEnabled);
    addResource(ship, "Secret", kResEnabled | kResHidden);
    addResource(ship, "ShieldFore", kResEnabled, 1.0f, shields);
    ShipResource* warp = addResource(ship, "Warp", 0);
    ShipResource** list = nullptr;
    int count = -1;
    systemsGetUsableSystems(ship, &list, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0], shields);
    EXPECT_EQ(list[1], warp);
    TRACKED_FREE(list);

    ShipRecord* bare = makeShip("Bare");
    addResource(bare, "Secret", kResHidden);
    systemsGetUsableSystems(bare, &list, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    systemsGetUsableSystems(nullptr, &list, &count);
    EXPECT_EQ(count, 0);
}

int g_pressed = -1;
void pressed(i32 index, int event) {
    if (event == 1) g_pressed = index;
}

TEST_F(SystemsTest, SystemButtonRowsInOneAndTwoColumnsScaledToTheScreen) {
    // The buttons' picture: the up image at (0, 0), the down image at
    // (0, 18), each 113 x 14.
    putPicture("sysbtn.pcx", 113, 32, std::vector<u8>(113 * 32, 40));
    StationImage image;
    systemsLoadImage("sysbtn.pcx", &image);
    ShipRecord* ship = makeShip("Rows");
    std::vector<ShipResource*> resources;
    for (const char* name : {"Shields", "Warp", "Impulse", "Sensors", "Hull"})
        resources.push_back(addResource(ship, name, kResEnabled));
    // At 800 x 600 a 640 x 480 value v becomes (800 v + 639) / 640 and
    // (600 v + 479) / 480.
    struct Case {
        const char* what;
        u32 flags;
        std::vector<std::vector<int>> boxes;  // x, y, width, height of each
    } cases[] = {
        {"two columns: rows of two",
         37,
         {{13, 25, 142, 18},
          {159, 25, 142, 18},
          {13, 43, 142, 18},
          {159, 43, 142, 18},
          {13, 60, 142, 18}}},
        {"one column: 16 apart",
         0x1025,
         {{13, 25, 142, 18},
          {13, 45, 142, 18},
          {13, 65, 142, 18},
          {13, 85, 142, 18},
          {13, 105, 142, 18}}},
    };
    windowSelectIndex(fullscreen);
    for (const Case& c : cases) {
        int* ids = nullptr;
        systemsCreateSystemButtonsDefault(&ids, resources.data(), 5, 10, 20, &image, pressed,
                                          c.flags);
        ASSERT_NE(ids, nullptr);
        const WindowSlot* slot = windowSlotAt(fullscreen);
        for (int i = 0; i < 5; ++i) {
            const WindowButton* b = nullptr;
            for (const WindowButton& button : slot->buttons)
                if (windowNameEquals(button.name, resources[i]->name)) b = &button;
            ASSERT_NE(b, nullptr) << c.what << " " << i;
            EXPECT_EQ((std::vector<int>{b->x, b->y, b->width, b->height}), c.boxes[i])
                << c.what << " " << i;
            EXPECT_EQ(ids[i], b->buttonId) << c.what;
            EXPECT_EQ(b->argument, i) << c.what;
            EXPECT_EQ(b->platformFlags, 37u) << c.what;  // 0x1000 is not passed on
        }
        // One radio group: at most one is down.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(buttonFind(ids[i], nullptr)->flags & kButtonRadio) << c.what;
        systemsDeleteButtonsAndBack(resources.data(), 5);
        EXPECT_TRUE(slot->buttons.empty()) << c.what;
        TRACKED_FREE(ids);
    }
    int* none = reinterpret_cast<int*>(1);
    systemsCreateSystemButtonsDefault(&none, resources.data(), 0, 0, 0, &image, pressed, 37);
    EXPECT_EQ(none, nullptr);
    TRACKED_FREE(image.pixels);
}

}  // namespace
}  // namespace stationtest
