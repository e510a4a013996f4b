/*
 * Sets up a scripted dialog run without a player: it writes fonts, strings, sounds, movies and
 * pictures as test files, starts the layers that read them, and answers dialogs from a background
 * routine on input polling. SetUp registers that frame tick, which steps the media and window
 * layers, then presses a key or picks an option through the fake mouse. Script operations and the
 * pause hook append to file-level lists, which tests read through accessors. Those lists and flags
 * outlive a single test, so SetUp resets them each time.
 */
#include "dialog_fixture.h"

#include "asm/script_asm.h"
#include "audio/audio_writer.h"
#include "frontend/dialogmedia.h"
#include "frontend/hooks.h"
#include "frontend/message.h"
#include "krx/files/strings.h"
#include "krx/input/input.h"
#include "krx/input/mouse.h"
#include "media/flic.h"
#include "media/hooks.h"
#include "media/movie.h"
#include "media/sound.h"
#include "media/soundstart.h"
#include "media/voice.h"
#include "owm/owm_writer.h"
#include "pcx/pcx_writer.h"
#include "png/png_writer.h"
#include "rpf/rpf_writer.h"
#include "script/intargs.h"
#include "script/intlib.h"
#include "sdb/sdb_writer.h"
#include "shell/event.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "toolkit/fontmgr.h"
#include "toolkit/winoutput.h"
#include "toolkit/winsys.h"

namespace dialogtest {

namespace {

constexpr int kGameFonts = 5;  // 100-104
// These words are bound in SetUp to the names tnote, tcallback, tgoto and tsayend, which the
// script source in program() uses.
constexpr u16 kNoteWord = 0x80B8;
constexpr u16 kCallbackWord = 0x80B9;
constexpr u16 kGotoWord = 0x80BA;
constexpr u16 kSayEndWord = 0x80BB;

std::vector<int> g_pauses;
std::vector<std::string> g_heard;
bool g_paused = false;
bool g_skipBoxes = false;
std::vector<int> g_shown;
int g_ticks = 0;
std::function<int(const SayReplyView&)> g_chooser;

// Installed as the front end's pause hook. Besides recording the request, it sets the flag that
// makes frameTick hold back eventUpdate, and passes the state on to the movie layer.
void pause(int on) {
    g_pauses.push_back(on);
    g_paused = on != 0;
    mmSetSuspended(on);
}
void noView() {}
int inSpace() { return 1; }

// The game's frame tick, as far as the dialogs see it.
void frameTick() {
    ++g_ticks;
    voiceUpdate();
    soundUpdate();
    windowUpdate();
    if (!g_paused) eventUpdate();
    win_register_run_timers();
    // A copy taken after the updates. The reply pointer and option reference below point into it,
    // so they stay valid even when the chooser itself starts a conversation.
    const std::vector<SayLevelView> levels = sayLevels();
    // The option window takes precedence: a space is sent only while a box is up without it. The
    // reply is noted before the key is queued, with -1 standing for no open level.
    if (g_skipBoxes && dialogMediaBox() >= 0 && sayOptionWindow() < 0) {
        g_shown.push_back(levels.empty() ? -1 : levels.back().toRun);
        input_push_key(' ');
    }
    if (!g_chooser || sayOptionWindow() < 0) return;
    const SayReplyView* reply = replyToRun(levels);
    if (!reply) return;
    const int k = g_chooser(*reply);
    // A negative or too large index means no choice yet; nothing is pressed and the chooser is
    // asked again on a later tick.
    if (k < 0 || k >= static_cast<int>(reply->options.size())) return;
    Rect r;
    if (wm_get_rect(sayOptionWindow(), &r) != 0) return;
    const SayOptionView& o = reply->options[static_cast<size_t>(k)];
    // Option positions are relative to the window, so its corner is added. With the window at top
    // 100 and an option at top 7, height 4, the pointer lands on row 109, the option's middle.
    mouse_set_position(r.left + 20, r.top + o.top + o.height / 2);
    input_push_key(kOptionReleaseCode);
}

std::string popText(ScriptProgram* p) { return opText(p, opPop(p)); }
void opNote(ScriptProgram* p) { g_heard.push_back(popText(p)); }
void opCallback(ScriptProgram* p) { g_heard.push_back("cb:" + popText(p)); }
void opGoto(ScriptProgram* p) { sayGotoReply(popText(p).c_str()); }
// Records both the result and the level left afterwards, so a refused call inside an option shows
// up as "sayEnd:-1 level 0".
void opSayEnd(ScriptProgram*) {
    const int result = sayEnd(-1);
    g_heard.push_back("sayEnd:" + std::to_string(result) + " level " +
                      std::to_string(sayGetLevel()));
}

// Game font n (font 100 + n): lower-case letters (n + 2) pixels wide and
// (n + 4) rows tall, full coverage at the top and bottom rows.
std::string gameFontText(int n) {
    // Font 0 gets glyphs 2 wide and 4 tall, with rows ##, 77, 77, ##; font 4 gets 6 by 8. The
    // differing sizes make a wrong font visible in layout.
    const int w = n + 2, h = n + 4;
    std::string d =
        "height " + std::to_string(h) + "\nspacing 1\nspace " + std::to_string(w) + "\ngap 0\n";
    for (char c = 'a'; c <= 'z'; ++c) {
        d += std::string("glyph '") + c + "'\n";
        for (int y = 0; y < h; ++y)
            d += std::string(static_cast<size_t>(w), y == 0 || y == h - 1 ? '#' : '7') + "\n";
    }
    return d;
}

std::vector<u8> greyPalette() {
    // Three bytes per entry, all equal to the index: entry 200 fills bytes 600 to 602 with 200.
    std::vector<u8> palette(768);
    for (int i = 0; i < 256; ++i)
        palette[static_cast<size_t>(i) * 3] = palette[static_cast<size_t>(i) * 3 + 1] =
            palette[static_cast<size_t>(i) * 3 + 2] = static_cast<u8>(i);
    return palette;
}

// A data name's path as the game resolves it, '/' separated.
std::string hostPath(const std::string& resolved) {
    std::string p = resolved;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

}  // namespace

// Returned by reference so that a test looping over cases can clear the list between them.
std::vector<int>& pauses() { return g_pauses; }
std::vector<std::string>& heard() { return g_heard; }
std::vector<int>& shownReplies() { return g_shown; }
void skipBoxes(bool on) { g_skipBoxes = on; }

void DialogFixture::SetUp() {
    WindowFixture::SetUp();
    g_pauses.clear();
    g_heard.clear();
    g_paused = false;
    g_skipBoxes = false;
    g_shown.clear();
    g_ticks = 0;
    g_chooser = nullptr;
    FrontendGameHooks game = frontendGameHooks();  // the defaults, after the reset
    game.pause = pause;
    game.closeSpaceView = noView;
    frontendSetGameHooks(&game);
    static constexpr MediaGameHooks kMedia = {.inSpace = inSpace};
    mediaSetGameHooks(&kMedia);
    // Both hooks use gameResolvePath, as do the file writers below, so a test file lands where its
    // name is looked up.
    pictureSetNameHook(gameResolvePath);
    stringsSetResolveHook(gameResolvePath);
    stringsInit();
    // The font files must exist before fontmgrInit starts the manager. A failed assertion here
    // leaves SetUp at once, skipping the remaining steps.
    for (int n = 0; n < kGameFonts; ++n) {
        owmwriter::FontSource source;
        std::string error;
        ASSERT_TRUE(owmwriter::parse(gameFontText(n), &source, &error)) << error;
        dir.write("font" + std::to_string(n) + ".owm", owmwriter::encode(source, &error));
    }
    ASSERT_EQ(fontmgrInit(), 0);
    ASSERT_EQ(text_add_font_manager(&fontmgrManager()), 0);
    dir.write("movies.pal", wmtest::greyTableFile());
    startSound(1);
    flicInit();
    movieInit();
    interpretInit();
    interpretRegisterOperation(kNoteWord, "tnote", opNote);
    interpretRegisterOperation(kCallbackWord, "tcallback", opCallback);
    interpretRegisterOperation(kGotoWord, "tgoto", opGoto);
    interpretRegisterOperation(kSayEndWord, "tsayend", opSayEnd);
    dialogInit();
    // Registered last, because a tick calls into the sound, movie and window layers started above.
    input_add_background(frameTick);
}

void DialogFixture::TearDown() {
    // The tick goes first, so no poll during the shutdown can step a layer that is already closed.
    input_remove_background(frameTick);
    g_chooser = nullptr;
    dialogClose();
    movieClose();
    flicExit();
    soundClose();
    stringsExit();
    WindowFixture::TearDown();
}

void DialogFixture::strings(const std::map<int, std::string>& entries) {
    // The map is ordered, so its last key is the highest. A single entry 3 gives four texts, with
    // 0 to 2 empty; keys must not be negative.
    std::vector<std::string> texts(entries.empty() ? 0 : entries.rbegin()->first + 1);
    for (const auto& [n, text] : entries) texts[static_cast<size_t>(n)] = text;
    std::string error;
    const std::vector<u8> bytes = sdbtool::writeStringDatabase(texts, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    dir.write(hostPath(gameResolvePath("zor_en.sdb")), bytes);
}

void DialogFixture::sound(const std::string& name, int ms) {
    // Multiplying before dividing keeps short lengths exact: 100 ms gives 2205 samples. The
    // product is an int, which limits ms to about 97000.
    std::vector<i16> samples(static_cast<size_t>(22050 * ms / 1000), 1000);
    audiowriter::EncodeOptions options;
    std::string error;
    const std::vector<u8> stream = audiowriter::encode(samples, options, &error);
    ASSERT_FALSE(stream.empty()) << error;
    dir.write(hostPath(gameResolvePath((name + ".msf").c_str())), stream);
}

void DialogFixture::movie(const std::string& name, int frames) {
    using rpfwriter::Record;
    std::vector<rpfwriter::Chunk> chunks;
    rpfwriter::Chunk c;
    c.records.push_back(rpfwriter::buffers(2, 1, 1, false));
    // Grey levels run from 0 to 63 here, four neighbouring indexes sharing each, unlike the full 0
    // to 255 of greyPalette.
    std::vector<u8> grey;
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) grey.push_back(static_cast<u8>(i / 4));
    c.records.push_back(rpfwriter::paletteEntries(0, grey));
    std::vector<u8> before;
    for (int f = 0; f < frames; ++f) {
        // Each picture is one flat colour, 40, 60, 80 and so on, so successive frames differ. The
        // value wraps past 255 from the twelfth frame. The 16 x 8 pixels match the 2 x 1 blocks
        // passed below.
        const std::vector<u8> pic(16 * 8, static_cast<u8>(40 + 20 * f));
        const auto data = rpfwriter::blockCodesFromPicture(pic, before, 2, 1, false);
        c.records.push_back(rpfwriter::blockMap(data.map));
        c.records.push_back(rpfwriter::frame(17, 0, 0, 2, 1, false, data.data));
        c.records.push_back(rpfwriter::show(0, f > 0 ? 0 : 256));
        c.records.push_back(rpfwriter::endChunk());
        chunks.push_back(c);
        // Only the first chunk carries the buffer and palette records. Keeping the picture in
        // before lets the next frame be coded against it; for the first frame it is empty.
        c = {};
        before = pic;
    }
    c.records.push_back(rpfwriter::endMovie());
    chunks.push_back(c);
    dir.write(hostPath(dialogMovieFileName(name.c_str())), rpfwriter::build(chunks));
}

void DialogFixture::picture(const std::string& name, int width, int height, u8 fill) {
    pictureFile(name + ".gfx", width, height,
                std::vector<u8>(static_cast<size_t>(width) * height, fill));
}

void DialogFixture::pictureFile(const std::string& dataName, int width, int height,
                                const std::vector<u8>& pixels) {
    pcxwriter::Picture p;
    p.width = width;
    p.height = height;
    p.pixels = pixels;
    const std::vector<u8> palette = greyPalette();
    std::copy(palette.begin(), palette.end(), p.palette);
    std::string error;
    dir.write(hostPath(gameResolvePath(dataName.c_str())), pcxwriter::encode(p, {}, &error));
}

int DialogFixture::fullscreen() {
    const int index = windowCreate("fullscreen", 0, 0, width, height, 0, 0);
    windowSelectIndex(index);
    return index;
}

ScriptProgram* DialogFixture::program() {
    std::string source;
    // Procedure numbers follow source order: p1 to p6 are 1 to 6, then cb 7, gonext 8 and nested
    // 9. Tests pass these numbers, so a new procedure belongs after nested.
    for (int i = 1; i <= 6; ++i)
        source += ".proc p" + std::to_string(i) + "()\n    push \"p" + std::to_string(i) +
                  "\"\n    tnote\n    ret 0\n.end\n";
    source += ".proc cb(name)\n    get name\n    tcallback\n    ret 0\n.end\n";
    source +=
        ".proc gonext()\n    push \"next\"\n    tgoto\n    push \"p8\"\n    tnote\n"
        "    ret 0\n.end\n";
    source += ".proc nested()\n    tsayend\n    ret 0\n.end\n";
    source += ".main\n.end\n";
    scriptasm::AsmResult r = scriptasm::assemble(source, "talk");
    EXPECT_TRUE(r.ok);
    ScriptProgram* p = interpretLoadProgramImage("talk.int", std::move(r.image));
    EXPECT_NE(p, nullptr);
    interpretAddProgram(p);
    interpretRun(p, kStartBudget);
    return p;
}

// The function stays installed until replaced or until TearDown, so whatever it captures by
// reference must live through every poll in between.
void DialogFixture::choose(std::function<int(const SayReplyView&)> chooser) {
    g_chooser = std::move(chooser);
}

const SayReplyView* replyToRun(const std::vector<SayLevelView>& levels) {
    if (levels.empty()) return nullptr;
    const SayLevelView& top = levels.back();
    // A level with no reply to run, or an index outside its replies, gives null. Otherwise the
    // pointer refers into the caller's vector and must not outlive it.
    if (top.toRun < 0 || top.toRun >= static_cast<int>(top.replies.size())) return nullptr;
    return &top.replies[static_cast<size_t>(top.toRun)];
}

std::vector<u8> DialogFixture::screenPicture() {
    const std::vector<u8> s = screen();
    return pngwriter::encodeGrey(s.data(), width, height, width);
}

int DialogFixture::frameTicks() const { return g_ticks; }

}  // namespace dialogtest
