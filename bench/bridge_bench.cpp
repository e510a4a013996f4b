// The bridge display: a full 640 x 480 bridge (a radar with 32 blips, the
// target's and the own damage display, beam and torpedo gauges, speed
// bars, torpedo counts) drawn and copied into its window buffer must take
// under 2 ms a frame, single-threaded (release preset).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/object.h"
#include "engine3d/view.h"
#include "host/headless/headless.h"
#include "krx/core/alloc.h"
#include "palette/palette_writer.h"
#include "ship/bridge/display.h"
#include "ship/bridge/screen.h"
#include "ship/bridge/target.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipdef.h"
#include "toolkit/window.h"

namespace {

// Sets up a player ship, a target and seven display panels by hand, then times whole frames of
// drawing them. The Bridge object does the setup in its constructor, outside the timed loop, and
// owns the window buffer that all the panels draw into. Each timed frame refills the blip list,
// marks every panel dirty and draws. The ships, the view and the screen size are state shared with
// the library, so the destructor has to undo the setup before another Bridge is made.
constexpr int kWidth = 640, kHeight = 480;

void tables() {
    std::vector<u8> palette(768);
    // As 37 is odd, the products modulo 256 take all 256 values before they repeat; byte 7, for
    // example, is 259 & 255 = 3.
    for (int i = 0; i < 768; ++i)
        palette[static_cast<size_t>(i)] = static_cast<u8>((i * 37) & 0xFF);
    std::vector<u8> exclude(256, 0);
    palettewriter::buildTableFile(palette.data(), exclude.data(), true);
}

// Makes a resource that is switched on and hangs it under the parent, or directly on the ship when
// there is none; with a parent, the ship argument is not used. The returned pointer is for further
// setup only, as nothing here frees it.
ShipResource* resource(ShipRecord* ship, const char* name, ShipResource* parent = nullptr) {
    ShipResource* r = resourceCreate(name, 0, 0.8f, 2, kCreateEnable, nullptr, nullptr);
    r->flags |= kResOn;
    r->rechargeTime = 1000.0f;
    if (parent)
        resourceAddSubResource(parent, r);
    else
        shipAddResource(ship, r);
    return r;
}

// A damage display of 12 sections over a 96 x 64 base picture.
void damageDisplay(ShipRecord* ship) {
    std::vector<u8> base(96 * 64);
    // Every seventh pixel is zero. A row of 96 is no multiple of 7, so the zeros shift from row to
    // row and break up the runs.
    for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<u8>((i % 7) ? 200 : 0);
    ship->radar = static_cast<RadarDisplay*>(TRACKED_MALLOC(sizeof(RadarDisplay)));
    *ship->radar = RadarDisplay{};
    // The base picture is a local buffer that dies on return, so the runs must not point into it.
    ship->radar->runs = bitmapMakeRuns(base.data(), 96, 64);
    ship->radar->sectionCount = 12;
    ship->radar->sections = static_cast<RadarSection**>(TRACKED_MALLOC(sizeof(RadarSection*) * 12));
    for (int s = 0; s < 12; ++s) {
        auto* section = static_cast<RadarSection*>(TRACKED_MALLOC(sizeof(RadarSection)));
        *section = RadarSection{};
        std::vector<u8> part(96 * 64, 0);
        // Section s fills four rows from s * 5 and leaves the fifth empty, so sections never
        // overlap. The last, s = 11, covers rows 55 to 58 and stays inside the 64.
        for (int y = s * 5; y < s * 5 + 4; ++y)
            for (int x = 10; x < 86; ++x)
                part[static_cast<size_t>(y) * 96 + static_cast<size_t>(x)] = 255;
        section->runs = bitmapMakeRuns(part.data(), 96, 64);
        section->parts = static_cast<RadarPart*>(TRACKED_MALLOC(sizeof(RadarPart)));
        // Each section watches a resource of its own, Part0 to Part11, added directly to the ship.
        section->parts[0] =
            RadarPart{resource(ship, ("Part" + std::to_string(s)).c_str()), kRadarPartResource};
        section->partCount = 1;
        ship->radar->sections[s] = section;
    }
}

struct Bridge {
    // The panels keep a raw pointer into this vector, so it must not be resized while they are in
    // use.
    std::vector<u8> window = std::vector<u8>(kWidth * kHeight);
    std::vector<u8> viewPixels = std::vector<u8>(320 * 200);
    View3D* view = nullptr;
    Object3D* camera = nullptr;
    ShipRecord* player = nullptr;
    ShipRecord* enemy = nullptr;

    Bridge() {
        host::headless::install();
        windowSetScreenSize(kWidth, kHeight);
        tables();
        player = shipAlloc();
        player->object = objectCreate();
        camera = objectCreate();
        objectAttach(player->object, camera);
        view = viewCreate(0, viewPixels.data(), 160, 0, 320, 200, 320, nullptr, 160, 100,
                          1.0471976f, 1.0f, 2.0f, 80000.0f, 0.5f, 0.0f);
        viewSetCamera(view, camera);
        viewSetCurrent(view);
        shipSetPlayerPointer(player);
        // The weapon resources must exist before the loops below, which pass them as parents of
        // the single beams and tubes.
        player->sensors = resource(player, "Sensors");
        player->primaryWeapon = resource(player, "Zeltors");
        player->secondaryWeapon = resource(player, "Photons");
        player->beamCount = 6;
        player->tubeCount = 4;
        player->beamMounts = static_cast<WeaponMount*>(TRACKED_MALLOC(sizeof(WeaponMount) * 6));
        player->tubes = static_cast<WeaponMount*>(TRACKED_MALLOC(sizeof(WeaponMount) * 4));
        // The mounts come from raw allocation, so they are cleared before anything reads their
        // flags.
        std::memset(static_cast<void*>(player->beamMounts), 0, sizeof(WeaponMount) * 6);
        std::memset(static_cast<void*>(player->tubes), 0, sizeof(WeaponMount) * 4);
        for (int i = 0; i < 6; ++i)
            resource(player, ("Zeltors " + std::to_string(i + 1)).c_str(), player->primaryWeapon);
        for (int i = 0; i < 4; ++i)
            resource(player, ("Photons " + std::to_string(i + 1)).c_str(), player->secondaryWeapon);
        // One beam is left recharging, with 400 remaining against the recharge time of 1000 set in
        // resource(), so the beams do not all look alike.
        player->primaryWeapon->subResources[2]->flags |= kResRecharging;
        player->primaryWeapon->subResources[2]->rechargeRemaining = 400.0f;
        damageDisplay(player);
        enemy = shipAlloc();
        enemy->object = objectCreate();
        enemy->object->position.z = 500.0f;
        damageDisplay(enemy);
        shipSetCurrentTarget(player, enemy, kTargetShip);
        struct Panel {
            const char* name;
            u32 mode;
            int x, y, w, h;
        };
        // The rectangles are x, y, width and height in the 640 x 480 window. They do not overlap
        // and all fit: the radar, for example, ends at row 280 + 200 = 480.
        const Panel panels[] = {
            {"radar", kModeRadar, 0, 280, 200, 200},
            {"target", kModeTargetDamage, 220, 300, 100, 70},
            {"own", kModePlayerDamage, 330, 300, 100, 70},
            {"beams", kModeZeltor, 440, 280, 90, 120},
            {"tubes", kModeFPhoton, 540, 280, 90, 120},
            {"speed", kModeSpeed, 220, 400, 200, 20},
            {"count", kModeNumPhoton, 440, 420, 60, 20},
        };
        // The panel is created first, because its mode is then added by the panel's name.
        for (const Panel& p : panels) {
            shipSetBridgeInterface(player, nullptr, p.name, 0, p.x, p.y, p.w, p.h, nullptr);
            shipAddInterfaceModes(player, nullptr, p.name, 0, p.mode, 0, nullptr);
        }
        BridgeScreen* screen = player->screens->current;
        for (int i = 0; i < screen->interfaceCount; ++i) {
            BridgeInterface& face = screen->interfaces[i];
            // Each panel was given a single mode, so its set of valid modes can serve as the
            // current one.
            face.currentMode = face.validModes;
            // A pitch of the full window width lets every panel draw into the one shared buffer.
            face.pitch = kWidth;
            face.windowBuffer = window.data();
            face.windowHeight = kHeight;
        }
        shipSetInterfaceMode("radar", kModeRadar);
    }
    // The view stops being current before it is freed, and the camera is detached from the
    // player's object before shipReset() clears the ships.
    ~Bridge() {
        viewSetCurrent(nullptr);
        objectDetach(camera);
        objectFree(camera);
        viewFree(view);
        shipReset();
    }
};

void BM_DrawFullBridge(benchmark::State& state) {
    Bridge bridge;
    for (auto _ : state) {
        // Refilling the blips is inside the timed loop, so its cost counts towards the frame.
        shipClearBlips();
        for (int i = 0; i < kMaxBlips; ++i) {
            // The blips spread over x in steps of 600 from -9000, five heights from -800 to 800,
            // and a scattered z: i = 19 gives 18563 % 18000 - 9000 = -8437.
            const Point3D at{static_cast<float>(i * 600 - 9000),
                             static_cast<float>((i % 5) * 400 - 800),
                             static_cast<float>((i * 977) % 18000 - 9000)};
            shipAddBlip(&at, i == 3, 40 + i, 0, 0, i % 8 == 0 ? 2000.0f : 50.0f, -1.0f, -1.0f);
        }
        // Every panel as on a frame whose contents changed.
        BridgeScreen* screen = bridge.player->screens->current;
        for (int i = 0; i < screen->interfaceCount; ++i) screen->interfaces[i].dirty = 1;
        shipDrawBridge();
        benchmark::DoNotOptimize(bridge.window.data());
    }
}
BENCHMARK(BM_DrawFullBridge)->Unit(benchmark::kMicrosecond);

}  // namespace
