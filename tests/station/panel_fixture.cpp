/*
 * Builds a small game installation in a temporary directory and runs a blocking station panel
 * against it from a test. Set-up writes fonts, pictures, animations and sounds there, then wires
 * generators, links and resources to the ship. A run parks the test and its step in file-level
 * variables, registers a poll handler with the input code and calls the panel's entry, which
 * returns when the panel ends. In between, the handler advances the fake clock, updates the
 * windows and calls the step, and it pushes Escape once the step is finished. The variables serve
 * one run at a time, so runs must not nest.
 */
#include "panel_fixture.h"

#include "flc/flc_writer.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "owm/owm_writer.h"
#include "pcx/pcx_writer.h"
#include "png/png_writer.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/core/resource.h"
#include "support/test_support.h"
#include "toolkit/fontmgr.h"
#include "toolkit/window.h"
#include "toolkit/winsys.h"

namespace stationtest {

namespace {

// A font of 3 x 5 glyphs: digits and signs as they look, letters as boxes.
std::string panelFontText() {
    // A glyph is five rows of three cells, top to bottom, with one space between rows. The spaces
    // must stay, because the reader below steps by four characters a row.
    static const std::pair<char, const char*> kGlyphs[] = {
        {'0', "### #.# #.# #.# ###"}, {'1', ".#. ##. .#. .#. ###"}, {'2', "### ..# ### #.. ###"},
        {'3', "### ..# ### ..# ###"}, {'4', "#.# #.# ### ..# ..#"}, {'5', "### #.. ### ..# ###"},
        {'6', "### #.. ### #.# ###"}, {'7', "### ..# ..# ..# ..#"}, {'8', "### #.# ### #.# ###"},
        {'9', "### #.# ### ..# ###"}, {'%', "#.# ..# .#. #.. #.#"}, {':', "... .#. ... .#. ..."},
        {'(', ".#. #.. #.. #.. .#."}, {')', ".#. ..# ..# ..# .#."}, {'-', "... ... ### ... ..."},
    };
    std::string text = "height 5\nspacing 1\nspace 2\ngap 1\n";
    auto glyph = [&](char c, const char* rows) {
        text += std::string("glyph '") + c + "'\n";
        // Row n starts at character 4 * n: for '1', row 1 starts at 4 and gives "##.". A shorter
        // string would be read past its end.
        for (int row = 0; row < 5; ++row) text += std::string(rows + 4 * row, 3) + "\n";
    };
    for (const auto& [c, rows] : kGlyphs) glyph(c, rows);
    // Lower-case letters are closed boxes and capitals have a filled second row and an open foot,
    // so a drawn text shows the case of a letter but not which letter it is.
    for (char c = 'a'; c <= 'z'; ++c) glyph(c, "### #.# #.# #.# ###");
    for (char c = 'A'; c <= 'Z'; ++c) glyph(c, "### ### #.# #.# #.#");
    return text;
}

// The input poll takes a plain function without an argument, so the running fixture and its step
// have to be reached through these variables. A null pointer here means that no panel is running,
// and panelTick then does nothing.
PanelTest* g_panel = nullptr;
std::function<bool(int)> g_step;
// Set when Escape has been pushed. Later polls of the same run still move the clock and the
// windows, but they neither call the step nor push a second Escape.
bool g_stepsDone = false;

void panelTick() {
    if (!g_panel) return;
    g_panel->tickPanel();
}

}  // namespace

// Entries 0-215 are the colour cube with red as the highest base-6 digit, at 51 a level so that
// level 5 reaches 255. Entry 51 is levels 1, 2, 3 and becomes 51, 102, 153. Entries 216-255 are
// greys in steps of 6, from 0 to 234. The palette must have room for 768 bytes.
void cubePalette(u8* palette) {
    for (int i = 0; i < 256; ++i) {
        u8* p = palette + i * 3;
        if (i < 216) {
            p[0] = static_cast<u8>((i / 36) * 51);
            p[1] = static_cast<u8>((i / 6 % 6) * 51);
            p[2] = static_cast<u8>((i % 6) * 51);
        } else {
            p[0] = p[1] = p[2] = static_cast<u8>((i - 216) * 6);
        }
    }
}

// The inverse of the cube part of cubePalette: cube(1, 2, 3) is 36 + 12 + 3 = 51. Levels must be
// 0-5, since a 6 would carry into the next digit and name another colour.
u8 cube(int r, int g, int b) { return static_cast<u8>(r * 36 + g * 6 + b); }

void writePicture(testsupport::TempDir& dir, const std::string& name, int width, int height,
                  const std::function<u8(int x, int y)>& pixel) {
    pcxwriter::Picture p;
    p.width = width;
    p.height = height;
    // The encoder gets the pixels row by row, so y has to be the outer loop.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.pixels.push_back(pixel(x, y));
    cubePalette(p.palette);
    std::string error;
    // The file is written before the error is checked. A failed encoding fails the test with the
    // picture's name but does not stop the set-up.
    dir.write("gfx/" + name + ".pcx", pcxwriter::encode(p, {}, &error));
    EXPECT_EQ(error, "") << name;
}

void writeSolid(testsupport::TempDir& dir, const std::string& name, u8 colour) {
    writePicture(dir, name, 8, 8, [colour](int, int) { return colour; });
}

// Two frames of stripes, no colour chunks (an animation in a panel keeps
// the panel's palette).
void writeAnimation(testsupport::TempDir& dir, const std::string& name, int width, int height,
                    u8 colour) {
    // Diagonal stripes three pixels wide. Adding 3 for the second frame flips the parity of the
    // division everywhere, so the two colours swap: the pixel at 0, 0 gives 0 / 3 = 0 (dark blue)
    // and then 3 / 3 = 1 (the given colour). Any two different frames can thus be told apart in a
    // picture.
    std::vector<flcwriter::Frame> frames;
    for (int f = 0; f < 2; ++f) {
        std::vector<u8> pixels(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y) * width + x] =
                    ((x + y + f * 3) / 3) % 2 ? colour : cube(0, 0, 1);
        frames.push_back({{flcwriter::byteRun(pixels.data(), width, height)}});
    }
    dir.write("anims/" + name + ".flc", flcwriter::build(width, height, 70, frames));
}

// The five font files are written before the font manager starts, and the manager is started
// before it is handed to the text code. A failed ASSERT leaves this function only; the caller's
// set-up goes on.
void installPanelFonts(testsupport::TempDir& dir) {
    for (int n = 0; n < 5; ++n) {
        owmwriter::FontSource source;
        std::string error;
        ASSERT_TRUE(owmwriter::parse(panelFontText(), &source, &error)) << error;
        dir.write("font" + std::to_string(n) + ".owm", owmwriter::encode(source, &error));
    }
    ASSERT_EQ(fontmgrInit(), 0);
    ASSERT_EQ(text_add_font_manager(&fontmgrManager()), 0);
}

// The listing starts right behind the opening parenthesis and ends with a line break, so it has no
// blank first line. SetUp appends it to readoutTexts(), which therefore has to end with a line
// break too.
const std::string& panelTexts() {
    static const std::string texts = R"(7=Damage control
8=Engineering
9=Systems
10=Power allocation
11=Damage report
12=Alert status
17=Ship power
18=Health
19=Allocation
24=Engage
26=Reset
27=DISABLED
61=Camera
62=Unknown
415=No contacts
421=Raise shields
422=Lower shields
423=Power on
424=Power off
465=Hail
487=Weapons
488=Alert
489=Target part
491=Damage control
492=Power
496=Stations
498=locked
)";
    return texts;
}

void PanelTest::SetUp() {
    ObjectViewTest::SetUp();
    // The screen the panels are laid out for: nothing is scaled.
    windowSetScreenSize(640, 480);
    useTexts(readoutTexts() + panelTexts());
    installPanelFonts(dir);
    pictureSetNameHook(gameResolvePath);
    dir.mkdir("gfx");
    dir.mkdir("anims");

    for (const char* name : {"engalloc", "engdamag"}) {
        // The fourth letter tells the two names apart: 'a' in engalloc, 'd' in engdamag. It shifts
        // the grey tiles from indices 220-222 to 222-224.
        const bool damage = name[3] == 'd';
        writePicture(dir, name, 640, 480, [damage](int x, int y) -> u8 {
            if (y >= 456) return cube(1, 1, 1);
            if (x < 270 && y > 100 && y < 340) return cube(0, 0, 1);  // behind the view
            return static_cast<u8>(216 + (damage ? 6 : 4) + ((x / 80 + y / 60) % 3));
        });
    }
    // Two button strips of 14 rows, at rows 0-13 and 18-31, with four rows of index 0 between
    // them. The lines along the top and left edges make a shifted copy visible.
    writePicture(dir, "buttons", 113, 32, [](int x, int y) -> u8 {
        if (y < 14) return x == 0 || y == 0 ? cube(3, 3, 3) : cube(1, 2, 3);
        if (y >= 18) return x == 0 || y == 18 ? cube(0, 0, 0) : cube(0, 3, 5);
        return 0;
    });
    // No two of these pictures share a colour index, so the index in the window tells which one
    // was drawn.
    const std::pair<const char*, u8> buttons[] = {
        {"damctrld", cube(5, 2, 0)}, {"damctrlu", cube(3, 1, 0)}, {"grna_on", cube(0, 5, 0)},
        {"grna_off", cube(0, 2, 0)}, {"yloa_on", cube(5, 5, 0)},  {"yloa_off", cube(2, 2, 0)},
        {"reda_on", cube(5, 0, 0)},  {"reda_off", cube(2, 0, 0)}, {"stdpwrdn", cube(0, 5, 5)},
        {"stdpwrup", cube(0, 2, 2)}, {"empowrdn", cube(5, 0, 5)}, {"empowrup", cube(2, 0, 2)},
        {"trandnea", cube(4, 4, 5)}, {"tranupea", cube(2, 2, 3)}, {"ea_dn", cube(5, 3, 0)},
        {"ea_up", cube(3, 2, 0)},    {"Dcalrtdn", cube(4, 1, 1)}, {"Dcalrtup", cube(3, 3, 1)},
        {"dclockdn", cube(5, 5, 5)}, {"dclockup", cube(1, 1, 1)}, {"grna001", cube(0, 4, 1)},
    };
    for (const auto& [name, colour] : buttons) writeSolid(dir, name, colour);
    // The level rises from 1 to 4 in quarters of the width, here 58 pixels each: x = 57 gives 1
    // and x = 58 gives 2. How far a track is uncovered can be read from its colours.
    writePicture(dir, "grnslide", 232, 16, [](int x, int) { return cube(0, 1 + x * 4 / 232, 0); });
    writePicture(dir, "redslide", 232, 16, [](int x, int) { return cube(1 + x * 4 / 232, 0, 0); });
    writePicture(dir, "dcslide", 159, 14, [](int x, int) { return cube(0, 1, 1 + x * 4 / 159); });
    writePicture(dir, "chiq", 8, 16,
                 [](int, int y) { return y % 4 ? cube(5, 5, 5) : cube(2, 2, 2); });
    writePicture(dir, "dcchick", 15, 14,
                 [](int x, int) { return x % 5 ? cube(4, 4, 4) : cube(1, 1, 1); });
    // The damage bar is a brightness picture: source bytes 0-255.
    writePicture(dir, "dcdmglvl", 10, 12, [](int x, int) { return static_cast<u8>(80 + x * 17); });

    writeAnimation(dir, "ea_icon", 38, 26, cube(5, 4, 0));
    writeAnimation(dir, "tr_eng01", 31, 148, cube(0, 3, 5));
    writeAnimation(dir, "tr_eng02", 31, 148, cube(5, 5, 5));
    writeAnimation(dir, "tr_dam01", 31, 148, cube(0, 5, 3));
    writeAnimation(dir, "tr_dam02", 31, 148, cube(5, 5, 5));
    writeAnimation(dir, "eng_red", 62, 49, cube(5, 0, 0));
    writeAnimation(dir, "eng_yel", 62, 49, cube(5, 5, 0));
    writeAnimation(dir, "dc_icon", 40, 26, cube(5, 1, 1));
    writeAnimation(dir, "bgr", 201, 53, cube(1, 3, 1));
    dir.write("emerpowr.sfx", std::string(1100, '\x10'));
    dir.write("powrdown.sfx", std::string(1200, '\x10'));

    // Power: the main generator feeds Engines and Sensors.
    main = generatorCreate("Main", 300, 1.0f, 8, nullptr);
    reserve = generatorCreate("Reserve", 100, 1.0f, 8, nullptr);
    ship->primaryGenerator = main;
    ship->secondaryGenerator = reserve;
    ShipResource* engines = records[kEngines];
    ShipResource* sensors = records[kBehind];
    engines->capacity = 100;
    engines->level = engines->currentLevel = 80;
    sensors->capacity = 50;
    sensors->level = sensors->currentLevel = 40;
    // Both links ask for 150, together the main generator's 300. The same flags go to the
    // generator's link and to the resource's attachment, and the two should be changed together.
    for (ShipResource* r : {engines, sensors}) {
        const u16 flags = kLinkConnected | kLinkPrimary;
        resourceAttachLink(r, generatorAddLink(main, 150, flags), flags);
    }
    resourceAttachLink(engines, generatorAddLink(reserve, 60, kLinkSecondary), kLinkSecondary);
    hullResource = addResource(ship, "Hull", kResEnabled | kResOn, 0.8f);
    hullResource->capacity = 10;
    // Runs after the Hull is added so that it gets a repair time as well. Current and nominal time
    // start equal.
    for (int i = 0; i < ship->resourceCount; ++i)
        ship->resources[i]->repairTime = ship->resources[i]->repairTimeNominal = 1000.0f;
    engineering = systemCreate("Engineering", 10);
    shipAddSystem(ship, engineering);
    shipSetPlayerPointer(ship);
}

// Repeats the removal that runStation does at its end, so removing a handler that is no longer
// registered has to be harmless. The step is dropped here because runStation leaves it set, and it
// may refer to a test's locals.
void PanelTest::TearDown() {
    input_remove_background(panelTick);
    g_panel = nullptr;
    g_step = nullptr;
    ObjectViewTest::TearDown();
}

void PanelTest::tickPanel() {
    dev->clock.advance(40);
    windowUpdate();
    if (g_stepsDone) return;
    // Pass 2000 is a stop for steps that never return false: the step is not called then and
    // counts as finished.
    const bool more = g_step && passes < 2000 ? g_step(passes) : false;
    // Counts the pass in which the step ends too, so a step that returns false at pass 5 leaves
    // passes at 6.
    ++passes;
    if (!more) {
        g_stepsDone = true;
        input_push_key(27);
    }
}

void PanelTest::runPanel(void (*entry)(ShipRecord*, ShipSystem*),
                         const std::function<bool(int pass)>& step) {
    runStation(entry, ship, engineering, step);
}

void PanelTest::runStation(void (*entry)(ShipRecord*, ShipSystem*), ShipRecord* station,
                           ShipSystem* system, const std::function<bool(int pass)>& step) {
    // All of this has to be in place before the handler is registered, because the entry polls
    // from inside its own loop and returns only when the panel has ended.
    g_panel = this;
    g_step = step;
    g_stepsDone = false;
    passes = 0;
    input_add_background(panelTick);
    entry(station, system);
    input_remove_background(panelTick);
    g_panel = nullptr;
}

void PanelTest::expectDeletionEndsStation(void (*entry)(ShipRecord*, ShipSystem*),
                                          ShipRecord* station, ShipSystem* system,
                                          ShipRecord* deleted,
                                          const std::function<void(int pass)>& step) {
    constexpr int kDeletionPass = 2;
    // The step still returns true in the deletion pass, so no Escape is pushed and the station has
    // to end by itself. If it lives on, pass 20 ends it with passes at 21 and the check for 3
    // fails instead of hanging.
    runStation(entry, station, system, [&](int pass) {
        if (pass < kDeletionPass && step) step(pass);
        if (pass == kDeletionPass) deleteShipParts(deleted);
        return pass < 20;
    });
    EXPECT_EQ(passes, kDeletionPass + 1);
    expectNoStationLeft();
}

std::vector<u8> PanelTest::panelPicture() {
    // The window's bytes go out as grey values as they are; no palette is given to the encoder.
    const std::vector<u8> b = buffer(fullscreen);
    return pngwriter::encodeGrey(b.data(), 640, 480, 640);
}

}  // namespace stationtest
