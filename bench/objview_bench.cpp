// The stations' object view on a model of 2,000 polygons (an ellipsoid of
// 50 x 40 facets written as a LightWave object) with ten records bound to
// bands of its polygons, in a 400 x 300 view of a 640 x 480 window on the
// headless 8-bit screen. Goals, one thread, release preset: a pick (the ray
// through a pixel and the record that owns the polygon hit) under 0.1 ms;
// a frame (the model lit and drawn, the view copied to the window and the
// screen) under 3 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "font/font_writer.h"
#include "host/headless/headless.h"
#include "krx/core/alloc.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "krx/ui/wm.h"
#include "lwob/lwob_writer.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "station/objint.h"
#include "toolkit/window.h"

namespace {

constexpr int kViewX = 120, kViewY = 90, kViewWidth = 400, kViewHeight = 300;
constexpr int kSegments = 50, kRings = 40;  // 2,000 polygons
constexpr int kRecords = 10;

struct ObjectView {
    std::filesystem::path dir;
    ShipRecord* ship = nullptr;
    std::vector<ShipResource*> records;
    int polygons = 0;

    ObjectView() {
        host::headless::Devices& devices = host::headless::install();
        dir = std::filesystem::temp_directory_path() / "zor-objview-bench";
        std::filesystem::create_directories(dir);
        devices.process.setCurrentDirectory(dir.string());
        writeFont();
        lwobwriter::Model model;
        lwobwriter::addSphere(model, "Hull", {0, 0, 0}, {300, 150, 600}, kSegments, kRings);
        lwobwriter::writeFile(model, (dir / "hull.lwo").string());

        wm_set_title("objview bench");
        if (wm_init(video_mode_800x600, kWmScreenBuffer) != kWmOk) std::abort();
        // Shading that changes with the light, so that every level costs
        // what it does in the game.
        for (int c = 0; c < 256; ++c)
            for (int k = 0; k < 256; ++k)
                color_intensity_table[c][k] = static_cast<u8>((c + k / 8) & 0xFF);
        windowSetScreenSize(640, 480);
        windowCreate("fullscreen", 0, 0, 640, 480, 0, 0);
        windowSelect("fullscreen");

        ship = shipAlloc();
        ship->object = objectLoad("hull.lwo", nullptr);
        if (!ship->object) std::abort();
        polygons = ship->object->polygonCount;
        // Ten records, each a band of the model's polygons.
        const int band = polygons / kRecords;
        for (int i = 0; i < kRecords; ++i) {
            ShipResource* r = resourceCreate(("Part " + std::to_string(i)).c_str(), 0,
                                             0.1f * static_cast<float>(i + 1), 2, kCreateEnable,
                                             nullptr, nullptr);
            r->ship = ship;
            shipAddResource(ship, r);
            r->areas = static_cast<PartArea*>(TRACKED_CALLOC(1, sizeof(PartArea)));
            r->areaCount = 1;
            r->areas[0].part = ship->object;
            r->areas[0].count = band;
            r->areas[0].polygons = static_cast<i32*>(TRACKED_MALLOC(sizeof(i32) * band));
            for (int k = 0; k < band; ++k) r->areas[0].polygons[k] = i * band + k;
            records.push_back(r);
        }
        objintOpen(ship, records.data(), kRecords, kViewX, kViewY, kViewWidth, kViewHeight, 40,
                   colour, nullptr, nullptr);
        frame();
    }

    static u8 colour(const ShipResource* record, int highlighted) {
        return static_cast<u8>(record->health * 100.0f) + (highlighted ? 100 : 0);
    }

    int frame() {
        int selection = -1;
        return objintPickResource(records.data(), kRecords, &selection);
    }

    void writeFont() {
        fontwriter::FontSource font;
        std::string error;
        fontwriter::parse("height 1\nspacing 0\nglyph 'a'\n#\n", &font, &error);
        const std::vector<u8> bytes = fontwriter::encode(font);
        std::ofstream((dir / "font0.fon").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
};

ObjectView& view() {
    static ObjectView v;
    return v;
}

void BM_Pick(benchmark::State& state) {
    ObjectView& v = view();
    int found = -1;
    for (auto _ : state) {
        // Near the view's centre, on the model's side facing the camera.
        const int record =
            objintRecordAt(v.records.data(), kRecords, kViewWidth / 2 + 7, kViewHeight / 2 + 5);
        // Through the read-only form: the read-write one may not keep the value.
        benchmark::DoNotOptimize(record);
        found = record;
    }
    state.counters["record"] = found;
    state.counters["polygons"] = v.polygons;
}
BENCHMARK(BM_Pick)->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State& state) {
    ObjectView& v = view();
    for (auto _ : state) {
        const int frameState = v.frame();
        benchmark::DoNotOptimize(frameState);
    }
    state.counters["polygons"] = v.polygons;
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace
