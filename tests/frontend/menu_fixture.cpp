/*
 * Builds a small game around the main menu for each test: generated texts, fonts, pictures and
 * animations in a temporary directory, hooks in place of pause and space flight, and an assembled
 * script program. Tests first queue input and actions on a timeline, then call runMenu, which
 * blocks until the menu closes. Meanwhile menuTick, registered as an input background, runs the
 * queued actions inside the menu's own loop. What happens is recorded in file-level variables that
 * SetUp resets, because the hooks and the tick are plain functions with no fixture to reach.
 */
#include "menu_fixture.h"

#include <fstream>
#include <sstream>

#include "asm/script_asm.h"
#include "flc/flc_writer.h"
#include "frontend/hooks.h"
#include "krx/core/debug.h"
#include "krx/files/harray.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "media/flic.h"
#include "media/hooks.h"
#include "owm/owm_writer.h"
#include "pcx/pcx_writer.h"
#include "png/png_writer.h"
#include "script/intargs.h"
#include "sdb/sdb_writer.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "shell/settings.h"
#include "shell/strmgr.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "stroke/stroke_font.h"
#include "support/test_support.h"
#include "toolkit/fontmgr.h"
#include "toolkit/mousemgr.h"
#include "toolkit/widget.h"
#include "toolkit/winsys.h"

namespace menutest {

namespace {

// Filled by the hooks and by opMenuNote, and read by tests through pauses() and calls(). SetUp
// empties both, but several menus run in one test add to the same lists unless the test clears
// them.
std::vector<int> g_pauses;
std::vector<std::string> g_calls;
bool g_inSpace = false;

// One queued action. A finished entry is marked done rather than erased, so the indices menuTick
// is walking stay valid.
struct Scheduled {
    u32 time;
    std::function<void()> action;
    bool done = false;
};
std::vector<Scheduled> g_actions;
// Fake clock time after which menuTick ends an open menu. Both SetUp and runMenu set it 60000 ms
// ahead.
u32 g_deadline = 0;
// Points at the running fixture's watchdogFired, so the tick can report to it. It is null once
// TearDown has begun, hence the check before writing.
bool* g_fired = nullptr;

void fakePause(int on) { g_pauses.push_back(on); }
int fakeInSpace() { return g_inSpace ? 1 : 0; }

// The frame tick of the tests: the registered outputs (the animations),
// the scheduled actions, the watchdog.
void menuTick() {
    // The outputs run before the actions, so a capture due in this tick is taken after the
    // animations have had their turn.
    windowUpdate();
    const u32 now = host::ticks();
    // The loop goes by index and reads the size again on each pass, because an action may queue
    // further ones. A new one that is already due runs in this same tick.
    for (size_t i = 0; i < g_actions.size(); ++i) {
        // The signed difference keeps the comparison right when the 32-bit clock wraps: time
        // 0xFFFFFFF0 and now 5 give 21, which is due, while time 100 and now 90 give -10, which
        // waits.
        if (g_actions[i].done || static_cast<i32>(now - g_actions[i].time) < 0) continue;
        // Marked before the call, so that an action which leads to another tick is not started a
        // second time.
        g_actions[i].done = true;
        // A copy is called because an action that queues another can make the vector reallocate,
        // which would destroy the function while it runs.
        const std::function<void()> action = g_actions[i].action;
        action();
    }
    // The watchdog acts only on an open menu. It closes it with a resume so that the test can go
    // on to TearDown, where the flag becomes a failure.
    if (menuIsOpen() && static_cast<i32>(now - g_deadline) > 0) {
        if (g_fired) *g_fired = true;
        menuSetResultCode(kMenuResultResume);
    }
}

// Notes a procedure's call: the name the program pushes, then its
// argument.
void opMenuNote(ScriptProgram* p) {
    // Values come off the stack in reverse: the procedures push the name first and x second, so x
    // is popped first.
    const ScriptValue arg = interpretPopArg(p);
    const ScriptValue name = interpretPopArg(p);
    std::string text = interpretCopyString(p, name.tag, name.payload) + ":";
    switch (arg.tag & kTagMask) {
        case kTagInt:
            // The payload is unsigned, so the cast is what makes a load call with 0xFFFFFFFF read
            // "load:i:-1" instead of "load:i:4294967295".
            text += "i:" + std::to_string(static_cast<i32>(arg.payload));
            break;
        case kTagString:
            text += "s:" + interpretCopyString(p, arg.tag, arg.payload);
            break;
        default:
            text += "?";
            break;
    }
    g_calls.push_back(text);
}

// The order of the procedures sets their indices, which kLoad to kNetwork in the header rely on; a
// new one belongs after network. The main part is empty, so starting the program notes nothing.
const char* const kProcedureSource = R"(
.proc load(x)
    push "load"
    get x
    menunote
.end
.proc mission(x)
    push "mission"
    get x
    menunote
.end
.proc save(x)
    push "save"
    get x
    menunote
.end
.proc leave(x)
    push "leave"
    get x
    menunote
.end
.proc network(x)
    push "network"
    get x
    menunote
.end
.main
.end
)";

// The menu's texts.
const std::map<int, std::string>& menuTexts() {
    // The base set stays unchanged; SetUp copies it to g_strings, and strings() alters only that
    // copy.
    static const std::map<int, std::string> texts = {
        {188, "Video"},
        {189, "Sound"},
        {191, "Controls"},
        {192, "Keys"},
        {193, "Done"},
        {227, "MENU"},
        {228, "Main Menu"},
        {229, "A game of ships and stars"},
        {231, "New Game"},
        {232, "Load Game"},
        {233, "Save Game"},
        {234, "Crew"},
        {235, "Crew Record"},
        {236, "Options"},
        {237, "Multiplayer"},
        {238, "Intro"},
        {239, "Quit"},
        {240, "Quit"},
        {241, "Exit"},
        {242, "Exit the Game"},
        {243, "Sample data"},
        {244, "Come back soon"},
        {245, "Resume"},
        {246, "Back to Game"},
        {247, "Credits"},
        {248, "Missions"},
        {249, "Missions"},
        {250, "No saved games"},
        {251, "Game saved"},
        {252, "Not saved"},
        {253, "No missions yet"},
        {254, "Choose"},
        {255, "Quit Mission"},
        {256, "Ostravel Pellumin"},
        {257, "Confirm"},
        {258, "Overwrite it?"},
        {259, "Empty slot"},
        {260, "C quits"},
        {261, "Escape quits"},
        {262, "Your crew"},
        {263, "Pick a game"},
        {264, "C ends it"},
        {265, "Pick a slot"},
        {266, "Pick a mission"},
        {267, "Leave the game?"},
        {268, "Do you want to quit?"},
        {269, "The mission ends"},
        {270, "without a report."},
        {271, "Create Mission"},
        {272, "Pick your ship"},
        {273, "Add ships to both teams"},
        {274, "Team 1"},
        {275, "Team 2"},
        {276, "Add"},
        {277, "Add"},
        {278, "Remove"},
        {279, "Remove"},
        {280, "Start"},
        {281, "Back"},
        {282, "Eight ships at most"},
        {599, "Yes"},
        {600, "No"},
        {668, "Captain"},
        {669, "Science Officer"},
        {670, "Engineer"},
        {671, "Weapons Officer"},
        {672, "Helmsman"},
        {673, "Comm Officer"},
    };
    return texts;
}

// The texts of the current test, from which writeStrings builds the whole database again each
// time.
std::map<int, std::string> g_strings;

void writeStrings(const testsupport::TempDir& dir) {
    std::string listing;
    for (const auto& [entry, text] : g_strings)
        listing += std::to_string(entry) + "=" + text + "\n";
    std::vector<std::string> texts;
    std::string error;
    ASSERT_TRUE(sdbtool::parseListing(listing, &texts, &error)) << error;
    dir.write("strings/zor_en.sdb", sdbtool::writeStringDatabase(texts, &error));
    ASSERT_EQ(error, "");
    // Closing before opening lets a later call through strings() replace the texts loaded during
    // SetUp.
    stringsExit();
    ASSERT_EQ(stringsInit(), 1);
}

// The game fonts 100-104 as the sample makes them.
void writeFonts(const testsupport::TempDir& dir) {
    std::ifstream in(std::string(ZOR_TEST_SOURCE_DIR) + "/../content/fonts/strokes.txt");
    std::stringstream text;
    text << in.rdbuf();
    strokefont::Font strokes;
    std::string error;
    ASSERT_TRUE(strokefont::parse(text.str(), &strokes, &error)) << error;
    // Row n describes the file "fontn.owm". Row 3, for example, gives font3.owm strokes of size 11
    // and weight 1.6, letter spacing 1, a space 5 wide and a line gap of 2.
    const struct {
        float size, weight;
        int spacing, space, gap;
    } fonts[] = {{9, 1.3f, 1, 4, 2},
                 {7, 1.1f, 1, 3, 1},
                 {10, 1.6f, 1, 5, 1},
                 {11, 1.6f, 1, 5, 2},
                 {12, 2.0f, 2, 6, 1}};
    for (int n = 0; n < 5; ++n) {
        owmwriter::FontSource source;
        ASSERT_TRUE(
            owmwriter::fromStrokes(strokes, fonts[n].size, fonts[n].weight, &source, &error))
            << error;
        source.spacing = fonts[n].spacing;
        source.spaceWidth = fonts[n].space;
        source.lineGap = fonts[n].gap;
        dir.write("font" + std::to_string(n) + ".owm", owmwriter::encode(source, &error));
        ASSERT_EQ(error, "");
    }
    // The font manager starts only after all five files are written.
    ASSERT_EQ(fontmgrInit(), 0);
    ASSERT_EQ(text_add_font_manager(&fontmgrManager()), 0);
}

// A 6 x 6 x 6 cube, then 40 greys.
const u8* fixturePalette() {
    static u8 palette[768];
    // This is the inverse of cube(): the index is r * 36 + g * 6 + b, and each level is worth 51.
    // Entry 123 is cube(3, 2, 3) and becomes 153, 102, 153.
    for (int i = 0; i < 216; ++i) {
        palette[i * 3] = static_cast<u8>((i / 36) * 51);
        palette[i * 3 + 1] = static_cast<u8>((i / 6 % 6) * 51);
        palette[i * 3 + 2] = static_cast<u8>((i % 6) * 51);
    }
    // Multiplying before dividing spreads 40 greys over the full range: entry 216 is 0, entry 235
    // is 19 * 255 / 39 = 124, and entry 255 is 255.
    for (int i = 216; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] =
            static_cast<u8>((i - 216) * 255 / 39);
    return palette;
}

void writeAnimation(const testsupport::TempDir& dir, const std::string& name, int width, int height,
                    u8 a, u8 b) {
    std::vector<std::vector<u8>> frames;
    // The second frame swaps the colours and shifts the stripes by four pixels, so the two frames
    // differ clearly. On row 0 the stripes cover x = 0, 1, 8, 9 and so on in the first frame, and
    // x = 4, 5, 12, 13 in the second.
    for (int f = 0; f < 2; ++f) {
        std::vector<u8> pixels(static_cast<size_t>(width) * height, f ? a : b);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((x + y + f * 4) % 8 < 2) pixels[static_cast<size_t>(y) * width + x] = f ? b : a;
        frames.push_back(pixels);
    }
    std::string error;
    flcwriter::Options options;
    options.delayMs = 100;
    const std::vector<u8> bytes =
        flcwriter::fromPictures(frames, width, height, fixturePalette(), options, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    dir.write("anims/" + name, bytes);
}

// Encoded PNGs by capture name; a second capture under the same name replaces the first.
std::map<std::string, std::vector<u8>> g_captures;

}  // namespace

// Both lists are returned by reference so that a test can clear them between two menus.
std::vector<int>& pauses() { return g_pauses; }
std::vector<std::string>& calls() { return g_calls; }

// The order matters: the base fixture supplies the directory and the device, data files are
// written before the parts that load them start, and the tick is registered last, when all it
// touches exists.
void MenuTest::SetUp() {
    WindowFixture::SetUp();
    g_pauses.clear();
    g_calls.clear();
    g_actions.clear();
    g_captures.clear();
    g_inSpace = false;
    watchdogFired = false;
    g_fired = &watchdogFired;

    ASSERT_EQ(color_build_and_set_palette(fixturePalette(), nullptr), 0);
    // Strings and pictures are looked up through gameResolvePath, the same function picture() uses
    // to choose where it writes, so both sides agree on the place.
    stringsSetResolveHook(gameResolvePath);
    pictureSetNameHook(gameResolvePath);
    // The script arrays' texts in the shell's string pool, as the game has them.
    static const ArrayStringPool pool{
        [](const char* text) -> int { return strmgrAddString(text); },
        [](int index) -> const char* { return strmgrGetString(static_cast<i16>(index)); },
        [](int index) { strmgrFreeString(static_cast<i16>(index)); }};
    // The pool is static because its address is handed over here and has to stay valid after SetUp
    // returns.
    arraySetStringPool(&pool);
    // Starting again from the base set drops whatever an earlier test added with strings().
    g_strings = menuTexts();
    writeStrings(dir);
    writeFonts(dir);
    // No option set: no beeps (the sound layer is not started).
    optionsReset();

    // The ship alias list, which the create-mission page reads (the game
    // ends without one): no aliases, every name stands for itself.
    file("ships/alias.txt", "");
    // Each page picture has its own pair of fill and frame colours, so a page drawn with the wrong
    // one differs from its reference. The crew and quit pictures share a fill and differ in the
    // frame.
    picture("main.gfx", 640, 480, cube(0, 0, 1), cube(0, 0, 2));
    picture("mainmenu.gfx", 367, 336, cube(0, 1, 1), cube(0, 2, 2));
    picture("loadgame.gfx", 367, 336, cube(1, 1, 0), cube(2, 2, 0));
    picture("savegame.gfx", 367, 336, cube(1, 0, 1), cube(2, 0, 2));
    picture("crewmenu.gfx", 367, 336, cube(1, 0, 0), cube(2, 1, 0));
    picture("quitmenu.gfx", 367, 336, cube(1, 0, 0), cube(3, 0, 0));
    picture("createmi.gfx", 367, 336, cube(0, 1, 0), cube(0, 2, 0));
    picture("opt_vid.gfx", 367, 336, cube(1, 1, 1), cube(2, 2, 2));
    picture("opt_snd.gfx", 367, 336, cube(1, 1, 2), cube(2, 2, 3));
    picture("opt_con.gfx", 367, 336, cube(2, 1, 1), cube(3, 2, 2));
    picture("mainbtns.gfx", 28, 48, cube(2, 2, 2), cube(4, 4, 4));
    const struct {
        const char* name;
        int width, height;
    } animations[] = {{"mainicon.flc", 24, 24},  {"mainnern.flc", 141, 52},
                      {"mainsqrs.flc", 149, 24}, {"logo.flc", 151, 120},
                      {"mainopti.flc", 150, 65}, {"biglogo.flc", 218, 174},
                      {"linel001.flc", 90, 38},  {"liner001.flc", 90, 38},
                      {"glinl001.flc", 90, 38},  {"glinr001.flc", 90, 38}};
    for (const auto& a : animations)
        writeAnimation(dir, a.name, a.width, a.height, cube(0, 3, 5), cube(0, 1, 3));
    ASSERT_EQ(flicInit(), 0);
    win_widgets_init();

    // The current hooks are taken over and only two replaced, so the others keep working as they
    // were.
    FrontendGameHooks game = frontendGameHooks();
    game.inSpace = fakeInSpace;
    game.pause = fakePause;
    frontendSetGameHooks(&game);
    static const MediaGameHooks media = {.inSpace = fakeInSpace};
    mediaSetGameHooks(&media);
    static const ShipGameHooks ship = {.pause = fakePause,
                                       .enterSpace = [] {},
                                       .setStationView = [](BridgeScreen*) {},
                                       .setupStationScreen = [](ShipRecord*, const u8*) {}};
    shipSetGameHooks(&ship);

    fullscreen = windowCreate("fullscreen", 0, 0, 640, 480, 0, 0);
    ASSERT_GE(fullscreen, 0);
    start = windowCreate("start", 0, 0, 640, 480, 0, 0);
    ASSERT_GE(start, 0);
    // Selected last, so this is the current window when the menu starts; tests of a refused menu
    // check that it still is afterwards.
    windowSelectIndex(start);

    interpretInit();
    // The operation is registered before the program that uses it is assembled and run.
    interpretRegisterOperation(0x8186, "menunote", opMenuNote);
    scriptasm::AsmResult r = scriptasm::assemble(kProcedureSource, "menu");
    ASSERT_TRUE(r.ok);
    program = interpretLoadProgramImage("menu.int", std::move(r.image));
    ASSERT_NE(program, nullptr);
    interpretAddProgram(program);
    interpretRun(program, kStartBudget);

    input_add_background(menuTick);
    // Needed besides the one in runMenu for tests that call mainMenuStart directly.
    g_deadline = dev->clock.now() + 60000;
}

// The tick goes first and the queue is emptied, so no action holding references to the finished
// test can run while the rest is taken down. The widgets are shut down before the base fixture
// they were set up on.
void MenuTest::TearDown() {
    input_remove_background(menuTick);
    g_fired = nullptr;
    g_actions.clear();
    EXPECT_FALSE(watchdogFired) << "the menu had to be ended by the watchdog";
    win_widgets_shutdown();
    WindowFixture::TearDown();
}

// Input and actions must be queued before this call, since mainMenuStart returns only when the
// menu has closed. The chosen procedure is merely handed over by then; runProgram carries it out.
// Each call gets a fresh minute, so a test may run many menus in a row.
void MenuTest::runMenu(int buttonSet, int startPage, u32 load, u32 mission, u32 save, u32 leave,
                       u32 network) {
    g_deadline = dev->clock.now() + 60000;
    mainMenuStart(program, load, mission, save, leave, network, buttonSet, startPage);
    runProgram(program);
}

// Actions due in the same tick run in the order they were queued, not by time: with A queued for
// 500 and then B for 400, a first tick at 510 runs A before B.
void MenuTest::at(u32 time, std::function<void()> action) {
    g_actions.push_back(Scheduled{time, std::move(action)});
}

// The wait moves the timeline itself, so input queued afterwards follows this action. Locals
// captured by reference must live until the menu has run.
void MenuTest::then(std::function<void()> action, u32 after) {
    wait(after);
    at(when, std::move(action));
}

void MenuTest::capture(const std::string& name, u32 after, const char* window) {
    // The lambda runs later, so the name is copied. The window name is kept only as a pointer and
    // must outlive the menu, as a string literal does.
    then(
        [this, name, window] {
            // The fullscreen window is the fallback, both for a null name and for a name that no
            // used window has.
            int index = fullscreen;
            for (int i = 0; window && i < kWindowSlots; ++i)
                if (windowSlotAt(i) && windowSlotAt(i)->used() &&
                    windowNameEquals(windowSlotAt(i)->name, window))
                    index = i;
            const std::vector<u8> pixels = buffer(index);
            std::vector<u8> rgb(pixels.size() * 3);
            // The active palette holds components from 0 to 63, which are scaled to 0 to 255: 63
            // becomes 255 and 31 becomes 125.
            for (size_t i = 0; i < pixels.size(); ++i)
                for (int c = 0; c < 3; ++c)
                    rgb[i * 3 + c] =
                        static_cast<u8>(color_table_palette[pixels[i] * 3 + c] * 255 / 63);
            // The size is fixed, so the buffer has to hold 640 x 480 pixels whichever window was
            // named.
            g_captures[name] = pngwriter::encodeRgb(rgb.data(), 640, 480);
        },
        after);
}

// A name that was never captured gives an empty vector, not an error.
const std::vector<u8>& MenuTest::captured(const std::string& name) { return g_captures[name]; }

// An entry with a known number replaces its text, a new number is added, and the database is then
// written and loaded again.
void MenuTest::strings(const std::map<int, std::string>& entries) {
    for (const auto& [entry, text] : entries) g_strings[entry] = text;
    writeStrings(dir);
}

void MenuTest::file(const std::string& path, const std::string& text) { dir.write(path, text); }

void MenuTest::picture(const std::string& dataName, int width, int height, u8 fill, u8 frame) {
    pcxwriter::Picture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * height, fill);
    // The frame is three pixels wide on each side; in a picture 28 wide it covers columns 0 to 2
    // and 25 to 27.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x < 3 || y < 3 || x >= width - 3 || y >= height - 3)
                p.pixels[static_cast<size_t>(y) * width + x] = frame;
    std::memcpy(p.palette, fixturePalette(), 768);
    std::string error;
    const char* path = gameResolvePath(dataName.c_str());
    std::string file = path;
    // The resolved path can contain backslashes, while the temporary directory is given paths with
    // forward slashes.
    for (char& c : file)
        if (c == '\\') c = '/';
    dir.write(file, pcxwriter::encode(p, {}, &error));
}

void MenuTest::animation(const std::string& name, int width, int height, u8 a, u8 b) {
    writeAnimation(dir, name, width, height, a, b);
}

// Takes effect at the next call of fakeInSpace, which both the frontend and the media hooks use.
void MenuTest::inSpace(bool on) { g_inSpace = on; }

}  // namespace menutest
