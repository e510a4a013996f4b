/*
 * Builds and clears the state the script window tests share: the window modules, the fonts, the
 * note list and the debug capture. SetUp runs the base fixture first, and TearDown undoes that
 * base before it resets the modules again. The helpers then add what a test asks for, be it fonts,
 * a script program or picture files in the game directory, and read windows back as plain pixel
 * vectors.
 */
#include "window_fixture.h"

#include "asm/script_asm.h"
#include "font/font_writer.h"
#include "owm/owm_writer.h"
#include "pcx/pcx_writer.h"
#include "png/png_writer.h"
#include "shell/pcx.h"
#include "support/debug_capture.h"
#include "toolkit/fontmgr.h"

namespace wintest {

namespace {

std::vector<int> g_notes;
// Takes one argument off the program's stack, so a script must push a number before each winnote.
void opNote(ScriptProgram* p) { g_notes.push_back(static_cast<i32>(interpretPopArg(p).payload)); }

void resetWindowModules() {
    windowReset();
    wintextReset();
    winbuttonReset();
    winregionReset();
    fontmgrReset();
    pictureReset();
    interpretReset();
}

std::string wrapFontText() {
    std::string d = "height 5\nspacing 1\n";
    // Each letter is drawn 3 columns wide in 5 rows, which lets a test work out line widths by
    // adding 3 and the spacing.
    for (char c = 'a'; c <= 'z'; ++c)
        d += std::string("glyph '") + c + "'\n###\n#.#\n###\n#.#\n#.#\n";
    d += "glyph ' ' width 2\n";
    d += "glyph 'W'\n############\n#..........#\n#..........#\n#..........#\n############\n";
    return d;
}

// Game font n (font 100 + n): letters (n + 2) pixels wide and (n + 4)
// rows tall, full coverage; space n + 2.
std::string gameFontText(int n) {
    const int w = n + 2, h = n + 4;
    std::string d =
        "height " + std::to_string(h) + "\nspacing 1\nspace " + std::to_string(w) + "\ngap 0\n";
    for (char c = 'a'; c <= 'z'; ++c) {
        d += std::string("glyph '") + c + "'\n";
        // The top and bottom rows use '#' and those between use '7'. Font 0 has letters 2 wide and
        // 4 rows high, font 3 has them 5 wide and 7 high.
        for (int y = 0; y < h; ++y)
            d += std::string(static_cast<size_t>(w), y == 0 || y == h - 1 ? '#' : '7') + "\n";
    }
    return d;
}

}  // namespace

std::vector<int>& notes() { return g_notes; }

void WindowFixture::SetUp() {
    UiFixture::SetUp();
    resetWindowModules();
    testsupport::captureDebugOutput();
    g_notes.clear();
    windowSetScreenSize(width, height);
    windowTextDefaults();
}

void WindowFixture::TearDown() {
    // The window manager goes first: its buttons show the windows' images.
    UiFixture::TearDown();
    resetWindowModules();
    debugReset();
}

void WindowFixture::useWrapFont() {
    fontwriter::FontSource source;
    std::string error;
    // A failed ASSERT leaves this helper but not the test that called it, which then goes on
    // without the font.
    ASSERT_TRUE(fontwriter::parse(wrapFontText(), &source, &error)) << error;
    BuiltinFont font;
    ASSERT_TRUE(textParseFont(fontwriter::encode(source), &font));
    ASSERT_TRUE(textInstallFont(kWrapFont, std::move(font)));
    windowSetFont(kWrapFont);
}

void WindowFixture::useGameFonts() {
    for (int n = 0; n < 4; ++n) {
        owmwriter::FontSource source;
        std::string error;
        ASSERT_TRUE(owmwriter::parse(gameFontText(n), &source, &error)) << error;
        dir.write("font" + std::to_string(n) + ".owm", owmwriter::encode(source, &error));
    }
    // The four files are written before the font manager starts, and the manager is handed to the
    // text code once it has started without error.
    ASSERT_EQ(fontmgrInit(), 0);
    ASSERT_EQ(text_add_font_manager(&fontmgrManager()), 0);
}

ScriptProgram* WindowFixture::startNotingProgram() {
    interpretInit();
    interpretRegisterOperation(0x8186, "winnote", opNote);
    std::string source;
    for (int i = 1; i <= 6; ++i)
        source += ".proc p" + std::to_string(i) + "()\n    push " + std::to_string(i) +
                  "\n    winnote\n    ret 0\n.end\n";
    // The main part is empty, so starting the program notes nothing. Procedure p3 pushes 3 and
    // calls winnote, which appends 3 to notes().
    source += ".main\n.end\n";
    scriptasm::AsmResult r = scriptasm::assemble(source, "noting");
    EXPECT_TRUE(r.ok);
    ScriptProgram* p = interpretLoadProgramImage("noting.int", std::move(r.image));
    EXPECT_NE(p, nullptr);
    interpretAddProgram(p);
    interpretRun(p, kStartBudget);
    return p;
}

void WindowFixture::runProgram(ScriptProgram* program) { interpretRun(program, 1000); }

void WindowFixture::putPicture(const std::string& name, int w, int h,
                               const std::vector<u8>& pixels) {
    pcxwriter::Picture picture;
    picture.width = w;
    picture.height = h;
    picture.pixels = pixels;
    // The grey palette of the tables, so remapping keeps every index.
    for (int i = 0; i < 256; ++i)
        picture.palette[i * 3] = picture.palette[i * 3 + 1] = picture.palette[i * 3 + 2] =
            static_cast<u8>(i);
    std::string error;
    dir.write(name, pcxwriter::encode(picture, {}, &error));
}

// Returns a copy, so a test can keep it and draw on. An unused slot gives an empty vector. Rows
// follow each other with the window's width as pitch.
std::vector<u8> WindowFixture::buffer(int index) {
    const WindowSlot* slot = windowSlotAt(index);
    if (!slot || !slot->used()) return {};
    const u8* b = wm_get_buffer(slot->windowId);
    return std::vector<u8>(b, b + static_cast<size_t>(slot->width) * slot->height);
}

// The index must name a used slot, because its sizes are read here directly.
std::vector<u8> WindowFixture::windowPicture(int index) {
    const WindowSlot* slot = windowSlotAt(index);
    const std::vector<u8> b = buffer(index);
    return pngwriter::encodeGrey(b.data(), slot->width, slot->height, slot->width);
}

// Neither the slot nor the coordinates are checked. In a window 30 wide, pixel 2, 1 is byte 32.
u8 WindowFixture::pixel(int index, int x, int y) {
    const WindowSlot* slot = windowSlotAt(index);
    return wm_get_buffer(slot->windowId)[static_cast<size_t>(y) * slot->width + x];
}

u8 WindowFixture::screenAt(int x, int y) { return screen()[static_cast<size_t>(y) * width + x]; }

}  // namespace wintest
