// Speed of the script windows: the per-frame region tracking over a busy
// window (goal: 64 regions of 12 points under 20 us a frame) and printing
// wrapped text (goal: 2,000 characters into a 400-pixel box under 1 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "font/font_writer.h"
#include "host/headless/headless.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/ui/wm.h"
#include "palette/palette_writer.h"
#include "toolkit/window.h"
#include "toolkit/winregion.h"
#include "toolkit/wintext.h"

namespace {

// The folder must exist already, as the stream does not create it.
void writeFile(const std::filesystem::path& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Makes glyphs for the space and the letters a to z only, which is all that the printed text uses.
// Widths run from 3 to 6: 'a' is 97, 97 % 4 is 1, so it is 4 pixels wide. Each glyph needs nine
// rows to match the height.
std::vector<u8> fontFile() {
    std::string d = "height 9\nspacing 1\nglyph ' ' width 3\n";
    for (int c = 'a'; c <= 'z'; ++c) {
        d += "glyph " + std::to_string(c) + "\n";
        const int w = 3 + c % 4;
        for (int y = 0; y < 9; ++y)
            d += std::string(static_cast<size_t>(w), y % 2 ? '#' : '.') + "\n";
    }
    fontwriter::FontSource source;
    std::string error;
    if (!fontwriter::parse(d, &source, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return fontwriter::encode(source);
}

// A running window system on a 640 x 480 8-bit screen with one full-size
// script window, current; removed again at the end of the benchmark.
class Screen {
public:
    // The order matters: the palette and font files are written and the current directory set
    // before the window system starts and looks for them. The window has to exist before it can be
    // selected.
    Screen() {
        // The process id keeps two runs at the same time out of each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("zor_window_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        u8 rgb[768];
        u8 exclude[256] = {};
        // A grey ramp: entry i gets red, green and blue all equal to i.
        for (int i = 0; i < 256; ++i)
            rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = static_cast<u8>(i);
        writeFile(dir_ / "color.pal", palettewriter::buildTableFile(rgb, exclude, true));
        writeFile(dir_ / "font0.fon", fontFile());
        host::headless::Devices& dev = host::headless::install();
        dev.process.setCurrentDirectory(dir_.string());
        wm_set_title("Window bench");
        if (wm_init(video_mode_640x400, kWmScreenBuffer) != kWmOk) std::abort();
        windowReset();
        windowSetScreenSize(640, 400);
        index_ = windowCreate("bench", 0, 0, 640, 400, 0, 0);
        windowSelect("bench");
        text_set_font(0);
    }
    // Takes things down in the reverse order: the window system first, then the devices under it,
    // and the files last.
    ~Screen() {
        wmReset();
        windowReset();
        host::headless::uninstall();
        std::filesystem::remove_all(dir_);
    }
    int index() const { return index_; }

private:
    std::filesystem::path dir_;
    int index_ = -1;
};

void BM_TrackRegions(benchmark::State& state) {
    Screen screen;
    // An 8 x 8 grid of twelve-sided regions, 70 pixels apart.
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 8; ++column) {
            // Begin, twelve points, end and name have to follow in this order for each region, as
            // the calls carry no region id.
            windowBeginRegion(12);
            for (int i = 0; i < 12; ++i) {
                // Twelve points a twelfth of a turn apart, on an ellipse 60 wide and 40 high. The
                // centres are 70 by 45 apart, so neighbours do not overlap. The first point of
                // region r0 is (70, 40).
                const double a = i * 3.14159265358979 / 6;
                windowAddRegionPoint(40 + column * 70 + static_cast<int>(30 * std::cos(a)),
                                     40 + row * 45 + static_cast<int>(20 * std::sin(a)), 0);
            }
            windowEndRegion();
            char name[16];
            std::snprintf(name, sizeof name, "r%d", row * 8 + column);
            windowNameRegion(name);
        }
    // The mouse sweeps the window, entering and leaving regions.
    int step = 0;
    // The x position repeats after 640 steps and y after 400, so the whole path repeats after
    // 3200. Step 4 is at (28, 12). The last argument is 1 for four steps in every sixteen.
    for (auto _ : state) {
        const int x = (step * 7) % 640, y = (step * 3) % 400;
        benchmark::DoNotOptimize(
            windowProcessRegionMouse(screen.index(), x, y, step % 16 < 4 ? 1 : 0));
        ++step;
    }
}
BENCHMARK(BM_TrackRegions)->Unit(benchmark::kMicrosecond);

void BM_PrintWrapped(benchmark::State& state) {
    Screen screen;
    std::string text;
    // Words of six letters, the first being "ahovcj". 285 of them with their spaces make 1995
    // characters and five more letters reach 2000, so the resize below only guards the count
    // should the pattern change.
    for (int i = 0; text.size() < 2000; ++i) {
        text += static_cast<char>('a' + i * 7 % 26);
        if (i % 6 == 5) text += ' ';
    }
    text.resize(2000);
    // The window that the Screen constructor selected is still the current one here.
    const int id = windowGetCurrentId();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            windowPrintRect(id, text.c_str(), 400, 400, 10, 0, 255, kJustifyLeft));
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_PrintWrapped)->Unit(benchmark::kMicrosecond);

}  // namespace
