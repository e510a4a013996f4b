// The stations' star map in a 318 x 242 view of a 640 x 480 window on the
// headless 8-bit screen, one step at a time (the fake clock moved 33 ms
// before each). Goals, one thread, release preset:
// - a step at the sector level (the 4096 cells with 300 systems, the grid
//   walls, the hot-spot markers with the cursor's shadows, a course line
//   to the ship's cell) under 3 ms;
// - a step at the local level with 64 ships around the viewing ship (their
//   icons, drop lines, one of them selected and labelled) under 3 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine3d/lib3d.h"
#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "engine3d/sprite3d.h"
#include "font/font_writer.h"
#include "host/headless/headless.h"
#include "krx/core/alloc.h"
#include "krx/core/textfield.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/ui/wm.h"
#include "objdir/objdir_writer.h"
#include "script/intrpret.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "ship/core/ship.h"
#include "space/world/galaxy.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "space/world/starsys.h"
#include "station/sysint.h"
#include "sys/sys_writer.h"
#include "toolkit/window.h"

namespace {

constexpr int kMapX = 34, kMapY = 78, kMapWidth = 318, kMapHeight = 242;
constexpr int kSystems = 300;
constexpr int kShips = 64;
constexpr u32 kSectorFlags = 0x7002;
constexpr u32 kLocalFlags = 0x7FF0;

void writeFile(const std::filesystem::path& path, const std::vector<u8>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A green square of 20 pixels, frame value 3, as a ship's icon.
Sprite3D* makeIcon() {
    Sprite3D* sprite = sprite3dCreate(0, nullptr, 0, nullptr, 1);
    auto* pixels = static_cast<u8*>(LIB3D_MALLOC(400));
    std::memset(pixels, 30, 400);
    sprite3dAddFrame(sprite, pixels, 20, 20, 3.0f);
    return sprite;
}

struct StarMap {
    host::headless::Devices* devices = nullptr;
    std::filesystem::path dir;
    ShipRecord* ship = nullptr;
    std::vector<ShipRecord*> others;
    int systems = 0;

    StarMap() {
        devices = &host::headless::install();
        dir = std::filesystem::temp_directory_path() / "zor-starmap-bench";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        devices->process.setCurrentDirectory(dir.string());
        writeData();

        wm_set_title("starmap bench");
        if (wm_init(video_mode_800x600, kWmScreenBuffer) != kWmOk) std::abort();
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < 256; ++k)
                color_intensity_table[c][k] = static_cast<u8>((c + k / 8) & 0xFF);
        if (!textLoadFontFile(8)) std::abort();
        windowSetScreenSize(640, 480);
        windowCreate("fullscreen", 0, 0, 640, 480, 0, 0);
        windowSelect("fullscreen");

        // The game's scene loading, the objects catalogue, the systems.
        interpretSetMapNameHook(
            [](const char* name) { return std::string(gameResolvePath(name)); });
        LwGameHooks scenes;
        scenes.mapName = interpretMapName;
        scenes.frameDelta = gameGetFrameDelta;
        lwSetGameHooks(scenes);
        lwSetLoadObjectHook([](const char* path, const char* textures, float x, float y, float z) {
            return objectLoadPositioned(path, textures, x, y, z);
        });
        objmgrScanObjects();
        objmgrInit();
        spaceInstallSystems();
        spaceResetLocation();

        // The viewing ship and 64 others within 10000 units, one selected.
        ship = makeShip("Viewer", {0.0f, 0.0f, 0.0f});
        for (int i = 0; i < kShips; ++i) {
            const float a = static_cast<float>(i) * 0.7f, r = 1500.0f + 130.0f * i;
            others.push_back(
                makeShip(("Ship " + std::to_string(i)).c_str(),
                         {r * std::cos(a), 400.0f * std::sin(a * 3.0f), r * std::sin(a)}));
        }

        sysintOpen(ship, kMapX, kMapY, kMapWidth, kMapHeight, nullptr);
        sysintSetCameraDirection(1.0f, 1.0f, -1.0f);
        const i32 quadrant[3] = {0, 0, 0}, sector[3] = {0, 0, 0};
        i32* map = spaceGetSectorMap(quadrant, sector);
        for (int i = 0; i < 4096; ++i)
            if (map[i] != -1) ++systems;
        TRACKED_FREE(map);
        // A course to a system far from the ship's.
        const i32 far[3] = {13, 11, 14};
        sysintSetLocation(quadrant, sector, far);
        sysintSetCourse(1, -1);
        step(kSectorFlags);
    }

    // Everything the map and the space world made goes at the end.
    ~StarMap() {
        sysintClose();
        objmgrShutdown();
        lwFreeScenes();
        spaceExit();
        std::filesystem::remove_all(dir);
    }

    ShipRecord* makeShip(const char* name, Point3D at) {
        ShipRecord* s = shipAlloc();
        copyTextField(s->name, name);
        copyTextField(s->className, "Frigate");
        s->object = objectCreate();
        s->object->position = at;
        s->object->radius = 20.0f;
        s->radius = 20.0f;
        s->icons = makeIcon();
        return s;
    }

    int step(u32 flags) {
        devices->clock.advance(33);
        return sysintSetView(ship, flags);
    }

    void writeData() {
        fontwriter::FontSource font;
        std::string error;
        std::string text = "height 7\nspacing 1\n";
        for (char c = 'A'; c <= 'z'; ++c) {
            if (c > 'Z' && c < 'a') continue;
            text +=
                std::string("glyph '") + c + "'\n#####\n#...#\n#...#\n#...#\n#...#\n#...#\n#####\n";
        }
        for (char c = '0'; c <= '9'; ++c)
            text += std::string("glyph '") + c + "'\n###\n#.#\n#.#\n#.#\n#.#\n#.#\n###\n";
        text += "glyph ' ' width 3\n";
        if (!fontwriter::parse(text, &font, &error)) std::abort();
        writeFile(dir / "font8.fon", fontwriter::encode(font));
        // The hot-spot markers: small boxes.
        for (const char* name : {"npx", "npy", "npz", "sb0", "sb1", "cb0", "cb1", "xbox"}) {
            const std::string n = name;
            objdirtool::ObjectDirectory d;
            if (!objdirtool::parse("directory " + n + "\nobj Name: " + n +
                                       "\nobj animation: default:" + n + "_def.lws\nmodel " + n +
                                       "\nsurface Mark colour 255 200 0 luminous\n"
                                       "box Mark 0 0 0 0.6 0.6 0.6\nend\nscene " +
                                       n + "_def 0 0 " + n + "\n",
                                   &d, &error) ||
                !objdirtool::write(d, dir.string(), &error))
                std::abort();
        }
        // 300 systems in the first sector, each a file of the catalogue.
        for (int i = 0; i < kSystems; ++i) {
            const int n = i * 13 + 7;  // spread over the 4096 cells
            const int x = n % 16, y = (n / 16) % 16, z = (n / 256) % 16;
            systool::System system;
            const std::string description =
                "name S" + std::to_string(i) + "\nlocation 0 0 0 0 0 0 " + std::to_string(x) + " " +
                std::to_string(y) + " " + std::to_string(z) + "\nsun 0 0 0 " +
                std::to_string(1024 + (i % 7)) + " Star S" + std::to_string(i) + "\n";
            if (!systool::parseSystem(description, &system, &error)) std::abort();
            std::string file = "s";
            file += std::to_string(i) + ".sys";
            writeFile(dir / "systems" / file, systool::writeSystem(system));
        }
    }
};

StarMap& starMap() {
    static StarMap map;
    return map;
}

void BM_SectorStep(benchmark::State& state) {
    StarMap& m = starMap();
    m.step(kSectorFlags);
    for (auto _ : state) {
        const int s = m.step(kSectorFlags);
        benchmark::DoNotOptimize(s);
    }
    state.counters["systems"] = m.systems;
}
BENCHMARK(BM_SectorStep)->Unit(benchmark::kMicrosecond);

void BM_LocalStep(benchmark::State& state) {
    StarMap& m = starMap();
    m.step(kLocalFlags);
    sysintSetSelection(m.others[5], kMapKindShip);  // labelled
    for (auto _ : state) {
        const int s = m.step(kLocalFlags);
        benchmark::DoNotOptimize(s);
    }
    state.counters["ships"] = kShips;
}
BENCHMARK(BM_LocalStep)->Unit(benchmark::kMicrosecond);

}  // namespace
