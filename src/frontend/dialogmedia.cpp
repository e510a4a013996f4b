/*
 * Works out what a short media name refers to, plays it as a movie, spoken line or picture, and
 * reports its end to a script procedure. The state is shared in g_media, filled when a medium
 * starts and read by the later calls. The order is start, dialogMediaEnded, dialogMediaStop,
 * dialogMediaClose; stop comes before close because close clears the kind that stop looks at. A
 * screen taken for a movie or picture stays taken until dialogGiveScreenBack undoes it. Spoken
 * lines also report through soundEnded, whose callbacks are queued while playback is suspended.
 */
#include "frontend/dialogmedia.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <list>

#include "frontend/dialog.h"
#include "frontend/fullscreen.h"
#include "frontend/message.h"
#include "frontend/movielist.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "media/movie.h"
#include "media/sound.h"
#include "media/voice.h"
#include "script/intrpret.h"
#include "shell/config.h"
#include "shell/misc.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/bridge/dispbuf.h"
#include "ship/core/ship.h"
#include "station/systems.h"
#include "toolkit/mousemgr.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr const char* kDefaultWindow = "fullscreen";
constexpr const char* kMoviePalette = "movies.pal";
constexpr size_t kShortName = 8;       // longer movie names keep their last three
constexpr size_t kExtensionChars = 3;  // as the extension
constexpr size_t kOptionPrefix = 5;    // left out of an option medium in a transition
constexpr int kReplyRow = 50;
constexpr int kCentredRow = -1;
constexpr int kMovieFlagsSubtitles = 12;  // drawn direct and centred, with subtitles
constexpr int kMovieFlagsPlain = 4;
constexpr u32 kSoundType = 6;  // streamed, deleted at its end
constexpr u32 kSoundMode = 8;  // 16-bit
constexpr int kDialogPriority = 0;
constexpr int kPictureMaxWidth = 640;
constexpr int kPictureMaxHeight = 480;

// How the screen was taken, so that it is given back the same way.
enum class Taken { Palette, OverStation, AsStation };

// One instance holds everything the module remembers between calls. The initialisers are the
// starting state, and dialogMediaReset returns to it by assigning a fresh object.
struct MediaState {
    u32 flags = kDialogFlagsInitial;
    int kind = kMediaNone;
    std::string name;  // the medium's name, for the media callback
    bool haveName = false;
    SoundRecord* sound = nullptr;  // the dialog sound
    // Tells a line whose sound has ended from one that never had a sound, since the handle is null
    // in both cases.
    bool soundStarted = false;
    int box = -1;
    int screen = kScreenNotTaken;
    // Meaningful only while screen is not kScreenNotTaken; dialogGiveScreenBack picks its way back
    // by it.
    Taken taken = Taken::Palette;
    bool lastWasMovie = false;
    char pendingOption[kMediaNameSize] = {};
    bool optionMoviePlayed = false;
    bool replaced = false;
    bool overlayKept = false;
    int overlay[4] = {};      // x, y, width, height of the last movie's frame
    u32 callbackProgram = 0;  // program handle
    u32 callbackProcedure = 0;
    std::deque<std::string> pending;  // callbacks of lines ended while suspended
    // A list, because the address of an element is handed to voicePlay as callback data and has to
    // stay valid while other lines come and go.
    std::list<std::string> records;   // names of spoken lines still playing
    char window[kWindowNameSize] = "fullscreen";
};
MediaState g_media;

bool subtitlesOff() { return (g_media.flags & kDialogSubtitlesOff) != 0; }

// A null path counts as missing; a result of 0 from db_file_info means the file was found.
bool exists(const char* path) {
    ArchiveEntry entry;
    return path && db_file_info(path, &entry) == 0;
}

// The end routine of a spoken line: the handle goes; the script hears of
// the end now, or after the pause.
void soundEnded(void* data, int /*reason*/) {
    auto* record = static_cast<std::string*>(data);
    // Cleared before the script hears of the end, so a callback that starts another line does not
    // find this handle and delete it a second time.
    g_media.sound = nullptr;
    // Copied first, because the record lives in the list node that the next statement erases.
    const std::string name = *record;
    // Matched by address and not by text, so two lines with the same name keep separate records.
    g_media.records.remove_if([&](const std::string& r) { return &r == record; });
    // While suspended, the name waits in the queue until dialogRunPendingCallbacks passes it on in
    // the order the lines ended.
    if (mmIsSuspended())
        g_media.pending.push_back(name);
    else
        dialogCallProc(name.c_str());
}

// Chooses one of three ways by the present situation and notes it in taken, because the situation
// may have changed by the time the screen is given back. With no player ship the palette is pushed
// here; in the last case fullscreenTake pushes it.
void takeScreen() {
    ShipRecord* ship = shipGetPlayer();
    if (!ship) {
        g_media.taken = Taken::Palette;
        color_push_palette();
        windowSelect(g_media.window);
    } else if (systemsIsActive()) {
        g_media.taken = Taken::OverStation;
        suspendDisplayBuffers(1);
    } else {
        // The false leaves the systems' active flag as it is, unlike the history screen, which
        // asks for it to be set.
        g_media.taken = Taken::AsStation;
        fullscreenTake(ship, g_media.window, false);
    }
    windowSetTextColor(1.0f, 1.0f, 1.0f);
}

// A left-button release with the pointer over the medium's box.
bool releasedOnBox() {
    if (g_media.box < 0 || !(mouse_get_buttons() & kMouseLeftRelease)) return false;
    Rect r;
    if (wm_get_rect(g_media.box, &r) != 0) return false;
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    // All four edges belong to the box: with left 100 and right 200, both x = 100 and x = 200
    // count as hits.
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Setting the number to -1 makes a repeated call harmless, which dialogMediaClose relies on when
// it calls this twice.
void deleteBox() {
    if (g_media.box >= 0) wm_delete(g_media.box);
    g_media.box = -1;
}

// Common start for replies and messages. The medium is played first, because its kind decides
// whether a text box follows; the returned kind is the one found, even when no box opens.
int startMedium(const char* media, const char* title, const char* text, int justification,
                bool reply) {
    if (reply && g_media.replaced) {
        g_media.kind = kMediaNone;
        return kMediaNone;
    }
    const int kind = dialogPlayMedia(media);
    // A name without media still gets its text box, whatever the subtitle flag says; the flag
    // suppresses the box of a spoken line only.
    const bool boxWanted = kind == kMediaNone || (kind == kMediaSound && !subtitlesOff());
    if (!boxWanted || (reply && g_media.optionMoviePlayed)) return kind;
    // After a movie the palette is the movie's: the box's colours are
    // looked up in it, never in the transparent 0 or in 255.
    if (g_media.screen == kScreenMovie) {
        // Each component is scaled by four for the map builder, so 63 becomes 252; a value above
        // 63 would lose its top bits in the cast to a byte.
        u8 palette[kPaletteBytes];
        for (int i = 0; i < kPaletteBytes; ++i)
            palette[i] = static_cast<u8>(color_table_palette[i] << 2);
        u8 keep[256] = {};
        keep[0] = keep[255] = 1;
        color_build_inverse_map(palette, keep);
    }
    g_media.box = sayOpenBox(title, text, reply ? kReplyRow : kCentredRow, justification);
    sayShowBox(g_media.box);
    // dialogPlayMovie hides the pointer and does not show it again, so it is brought back here,
    // where a click on the box may be awaited.
    mouseRefresh();
    mouse_show();
    return kind;
}

}  // namespace

// ---- the flag word ------------------------------------------------------------------

u32 dialogGetFlags() { return g_media.flags; }

// With flags at 2 and bits 6, the first call gives 6, because bit 4 was missing; a second call
// finds both set and gives 0.
void dialogToggleFlags(u32 bits) {
    if ((g_media.flags & bits) == bits)
        g_media.flags &= ~bits;
    else
        g_media.flags |= bits;
}

void dialogSetFlags(u32 bits, int on) {
    g_media.flags = on ? (g_media.flags | bits) : (g_media.flags & ~bits);
}

// ---- look-up and players ------------------------------------------------------------

bool dialogIsNoMedia(const char* name) {
    return !name || !*name || host::equalNoCase(name, kNoMedia);
}

std::string dialogMovieFileName(const char* name) {
    const std::string stem = name ? name : "";
    std::string path = gameResolvePath((stem + ".mmf").c_str());
    // The extension moves into the name: "abcdefghi" resolves to a path ending in "abcdefghi.mmf",
    // loses ".mmf", and ends as "abcdef.ghi". An eight-character name such as "abcdefgh" stays
    // "abcdefgh.mmf".
    if (stem.size() > kShortName) {
        const size_t dot = path.rfind('.');
        if (dot != std::string::npos) path.resize(dot);
        if (path.size() >= kExtensionChars) {
            const size_t cut = path.size() - kExtensionChars;
            std::string rewritten = path.substr(0, cut);
            rewritten += '.';
            rewritten.append(path, cut, kExtensionChars);
            path = std::move(rewritten);
        }
    }
    return path;
}

// The order is the priority: a name that exists both as a movie and as a sound is a movie, and a
// picture is tried last.
int dialogFindMedia(const char* name, int movieCheck) {
    if (dialogIsNoMedia(name)) return kMediaNone;
    const std::string movie = dialogMovieFileName(name);
    if (exists(movie.c_str())) return kMediaMovie;
    // The list is asked before the disc is, so a name that is no known movie does not cause a
    // request for a disc. The file is then looked for again, since the disc alone does not prove
    // it is there.
    if (dialogHasMovie(movie.c_str()) && requireMovieDisc(movie.c_str(), 0) &&
        exists(movie.c_str()))
        return kMediaMovie;
    if (movieCheck) return kMediaNone;

    const std::string stem = name;
    // Reading the first character is valid because dialogIsNoMedia has already turned away null
    // and empty names.
    const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(stem[0])));
    const char* sound = gameResolvePath((stem + ".msf").c_str());
    if (first == 'd' || first == 'g') {
        if (exists(sound)) return kMediaSound;
    } else {
        // Mission voices live in the mission's database, and only there.
        const bool found = selectDatabase(1) == 0 && exists(sound);
        // Database 0 is selected again whether or not the sound was found, so the picture look-up
        // below and the caller do not stay on the mission's database.
        selectDatabase(0);
        if (found) return kMediaSound;
    }
    if (exists(gameResolvePath((stem + ".gfx").c_str()))) return kMediaPicture;
    return kMediaNone;
}

// The kind is cleared first and set again only after the player has run. It records what the name
// was found to be, not whether playback succeeded: a picture that fails to load still leaves
// kMediaPicture here.
int dialogPlayMedia(const char* name) {
    g_media.kind = kMediaNone;
    g_media.soundStarted = false;
    if (dialogIsNoMedia(name)) return kMediaNone;
    const int kind = dialogFindMedia(name, 0);
    switch (kind) {
        case kMediaSound:
            dialogPlaySound(name);
            break;
        case kMediaMovie:
            dialogPlayMovie(name);
            break;
        case kMediaPicture:
            dialogShowPicture(name);
            break;
        default:
            debug_printf("Warning: Absolutly no media resources found for file %s.\n", name);
            g_media.lastWasMovie = false;
            return kMediaNone;
    }
    g_media.kind = kind;
    g_media.name = name;
    g_media.haveName = true;
    g_media.lastWasMovie = kind == kMediaMovie;
    return kind;
}

void dialogPlayMovie(const char* name) {
    mouse_hide();
    // Taken once; a movie following another movie or a picture reuses the screen, so one
    // dialogGiveScreenBack is enough for the whole run.
    if (g_media.screen == kScreenNotTaken) takeScreen();
    // The movie palette is loaded only on the change to the movie state, so movies in a row skip
    // this step.
    if (g_media.screen != kScreenMovie) {
        color_load_table(kMoviePalette);
        windowSetTextColor(1.0f, 1.0f, 1.0f);
        g_media.screen = kScreenMovie;
        mouseRefresh();
    }
    const std::string path = dialogMovieFileName(name);
    movieSetFlags(subtitlesOff() ? kMovieFlagsPlain : kMovieFlagsSubtitles);
    const int window = windowGetCurrentId();
    // Blanks the whole current window to colour 0 before the movie starts, so nothing of an
    // earlier picture or frame remains around it.
    wm_fill(window, 0, 0, wm_get_width(window), wm_get_height(window), 0);
    windowRefresh();
    moviePlay(window, path.c_str());
}

void dialogPlaySound(const char* name) {
    // Ends the previous line either way. One with a handle is deleted through it; without a
    // handle, a line may still be running in the voice layer, so that is stopped instead.
    if (g_media.sound)
        soundDelete(g_media.sound);  // its end routine clears the handle
    else
        voiceStop();
    g_media.sound = nullptr;
    g_media.soundStarted = false;
    if (dialogIsNoMedia(name) || !mmIsEnabled()) return;
    // The record has to exist before voicePlay is called, as its address goes along as the data
    // soundEnded receives.
    std::string& record = g_media.records.emplace_back(name);
    SoundRecord* sound = nullptr;
    const std::string file = std::string(name) + ".msf";
    if (!voicePlay(file.c_str(), &sound, kSoundType, kSoundMode, kDialogPriority, soundEnded,
                   &record)) {
        // Refused (outside space flight): nothing will report its end.
        g_media.records.remove_if([&](const std::string& r) { return &r == &record; });
        return;
    }
    g_media.sound = sound;
    // An accepted line may still come back without a handle; it then counts as not started, but
    // its record keeps dialogLineActive true until soundEnded removes it.
    g_media.soundStarted = sound != nullptr;
}

void dialogShowPicture(const char* name) {
    // A picture silences the dialog sound before it loads, so the sound is gone even when loading
    // fails. On failure the screen is neither taken nor changed.
    dialogDeleteSound();
    int width = 0, height = 0;
    u8* pixels = pictureLoad((std::string(name ? name : "") + ".gfx").c_str(), &width, &height);
    if (!pixels) return;
    if (g_media.screen == kScreenNotTaken) takeScreen();
    g_media.screen = kScreenPicture;
    color_build_inverse_map(pictureGetPalette(), nullptr);
    // The palette is black while the pixels are copied and is set back after the refresh, so the
    // picture appears at once instead of being drawn in view.
    color_set_black_palette();
    // The size shown is capped at 640 by 480: an 800 by 600 picture is cut to that, a 320 by 200
    // one keeps its own size.
    windowBlitAt(pixels, width, height, 0, 0, std::min(width, kPictureMaxWidth),
                 std::min(height, kPictureMaxHeight));
    windowRefresh();
    mouseRefresh();
    color_set_palette(color_table_palette);
    TRACKED_FREE(pixels);
}

// ---- the media callback ----------------------------------------------------------------

void dialogSetMediaCallback(ScriptProgram* program, u32 procedure) {
    // Program and procedure are set together or cleared together, so a non-zero procedure implies
    // a non-zero handle. A handle is kept instead of the pointer, and dialogCallProc looks the
    // program up again for each call.
    g_media.callbackProgram = program && procedure ? interpretProgramHandle(program) : 0;
    g_media.callbackProcedure = g_media.callbackProgram ? procedure : 0;
}

u32 dialogMediaCallback(u32* program) {
    if (program) *program = g_media.callbackProgram;
    return g_media.callbackProcedure;
}

void dialogCallProc(const char* name) {
    if (!name || !g_media.callbackProcedure) return;
    ScriptProgram* program = interpretProgramFromHandle(g_media.callbackProgram);
    // A handle that no longer leads to a program makes the call do nothing.
    if (!program) return;
    const ScriptArg argument = ScriptArg::string(name);
    interpretCallProc(program, g_media.callbackProcedure, &argument, 1);
}

void dialogMediaProgramExited(ScriptProgram* program) {
    if (program && program->handle == g_media.callbackProgram) {
        g_media.callbackProgram = 0;
        g_media.callbackProcedure = 0;
    }
}

void dialogSetWindowName(const char* name) {
    copyTextField(g_media.window, name ? name : kDefaultWindow);
}

const char* dialogWindowName() { return g_media.window; }

// ---- for the conversations and the messages ------------------------------------------

int dialogMediaStartReply(const char* media, const char* title, const char* text,
                          int justification) {
    return startMedium(media, title, text, justification, true);
}

int dialogMediaStartMessage(const char* media, const char* title, const char* text,
                            int justification) {
    return startMedium(media, title, text, justification, false);
}

// What counts as the end depends on the kind, so this has to be asked before dialogMediaClose
// resets it. A picture counts as ended at once; how long it stays up is left to the caller.
bool dialogMediaEnded(bool clicksAllowed) {
    switch (g_media.kind) {
        case kMediaMovie:
            return !movieIsPlaying();
        case kMediaSound:
            if (!subtitlesOff() && clicksAllowed && releasedOnBox()) return true;
            // Without a started sound there is nothing whose end could be noticed, so for such a
            // line only a release on the box gives true.
            if (!g_media.soundStarted) return false;
            return !g_media.sound || !soundIsPlaying(g_media.sound);
        case kMediaPicture:
            return true;
        default:
            // Text without media ends at once when no click can end it, either because clicks are
            // not allowed or because there is no box.
            if (!clicksAllowed || g_media.box < 0) return true;
            return releasedOnBox();
    }
}

// Leaves kind, name and box alone for dialogMediaClose, which reports the end.
void dialogMediaStop() {
    if (g_media.kind == kMediaMovie) {
        if (movieIsPlaying()) {
            movieAbort();
            movieStep();
        }
        // The last frame stays on the screen.
        u8* frame = nullptr;
        int width = 0, height = 0, x = 0, y = 0, shownWidth = 0, shownHeight = 0;
        if (movieGetSpriteInfo(&frame, &width, &height, &x, &y, &shownWidth, &shownHeight) &&
            frame) {
            windowBlitScaledAt(frame, width, height, x, y, shownWidth, shownHeight);
            // The refresh takes inclusive corners, hence the -1: a frame at x = 0 that is 640 wide
            // ends at 639.
            windowRefreshRect(x, y, x + shownWidth - 1, y + shownHeight - 1);
            g_media.overlayKept = true;
            g_media.overlay[0] = x;
            g_media.overlay[1] = y;
            g_media.overlay[2] = shownWidth;
            g_media.overlay[3] = shownHeight;
        }
    } else if (g_media.kind == kMediaSound) {
        voiceStop();
    }
}

void dialogMediaClose() {
    // Points into g_media.name, so the name may be cleared only after the callbacks below.
    const char* name = g_media.haveName ? g_media.name.c_str() : nullptr;
    switch (g_media.kind) {
        case kMediaMovie:
        case kMediaPicture:
            dialogCallProc(name);
            break;
        case kMediaSound:
            // With subtitles off there is no box to close and the script is not told here;
            // soundEnded reports the line when its sound ends.
            if (!subtitlesOff()) {
                deleteBox();
                dialogCallProc(name);
            }
            break;
        default:
            deleteBox();
            dialogCallProc(name);
            break;
    }
    // A box left by a change of the subtitles setting goes too.
    deleteBox();
    g_media.name.clear();
    g_media.haveName = false;
    // A line that is still playing after its box was closed keeps its kind, so dialogMediaEnded
    // and dialogMediaStop go on treating it as a sound.
    g_media.kind = g_media.kind == kMediaSound && dialogSoundPlaying() ? kMediaSound : kMediaNone;
}

int dialogMediaKind() { return g_media.kind; }
int dialogMediaBox() { return g_media.box; }

int dialogPlayIfMovie(const char* name) {
    if (dialogFindMedia(name, 1) != kMediaMovie) return 0;
    dialogPlayMovie(name);
    // dialogPlayMovie does not set these, so they are filled in here for the stop and close calls
    // below, which go by the kind and the name.
    g_media.kind = kMediaMovie;
    g_media.name = name;
    g_media.haveName = true;
    g_media.lastWasMovie = true;
    while (movieIsPlaying() && !sayQuitRequested()) {
        const int key = inputNextEvent();
        if (key == keycode::kEscape || key == ' ') break;
    }
    // Drops waiting input, so keys pressed during the movie do not act on whatever comes next.
    input_flush_events();
    dialogMediaStop();
    dialogMediaClose();
    return 1;
}

int dialogPlayTransition(const char* replyMedia, const char* optionMedia) {
    // The length test also keeps the pointer step below inside the string. For example, "reply1"
    // and "optn_abc" give "reply1abc"; an option name of exactly five characters adds nothing and
    // gives "reply1".
    if (dialogIsNoMedia(optionMedia) || std::strlen(optionMedia) < kOptionPrefix) return 0;
    const std::string name =
        std::string(replyMedia ? replyMedia : "") + (optionMedia + kOptionPrefix);
    return dialogPlayIfMovie(name.c_str());
}

void dialogMediaClearMarks() {
    g_media.optionMoviePlayed = false;
    g_media.replaced = false;
}
void dialogMediaSetReplaced(bool on) { g_media.replaced = on; }
bool dialogMediaReplaced() { return g_media.replaced; }
void dialogMediaSetOptionMoviePlayed(bool on) { g_media.optionMoviePlayed = on; }

void dialogSetPendingOptionMedia(const char* name) { copyTextField(g_media.pendingOption, name); }
const char* dialogPendingOptionMedia() { return g_media.pendingOption; }

bool dialogSoundPlaying() { return g_media.sound && soundIsPlaying(g_media.sound); }
bool dialogSoundStarted() { return g_media.soundStarted; }
// Goes by the records and not the handle, so it also covers a line accepted without a sound
// handle.
bool dialogLineActive() { return !g_media.records.empty(); }

// Deleting runs soundEnded, so the script callback may be called or queued from inside this call.
void dialogDeleteSound() {
    if (g_media.sound) soundDelete(g_media.sound);
    g_media.sound = nullptr;
}

int dialogScreenState() { return g_media.screen; }
void dialogSetScreenState(int state) { g_media.screen = state; }

DialogScreen dialogSaveScreen() { return {g_media.screen, static_cast<int>(g_media.taken)}; }

void dialogRestoreScreen(const DialogScreen& screen) {
    g_media.screen = screen.state;
    g_media.taken = static_cast<Taken>(screen.taken);
}

DialogMessage dialogSaveMessage() {
    return {g_media.box, g_media.kind, g_media.name, g_media.haveName};
}

// Overwrites the current box number without deleting that box, so a message said in between has to
// be closed before this is called.
void dialogRestoreMessage(const DialogMessage& message) {
    g_media.box = message.box;
    g_media.kind = message.kind;
    g_media.name = message.name;
    g_media.haveName = message.haveName;
}

void dialogMediaForgetName() {
    g_media.name.clear();
    g_media.haveName = false;
}

// Undoes takeScreen by the way noted in taken. With the screen not taken it does nothing, so a
// second call does not pop a palette that was never pushed.
void dialogGiveScreenBack() {
    if (g_media.screen == kScreenNotTaken) return;
    switch (g_media.taken) {
        case Taken::Palette:
            color_pop_palette();
            break;
        case Taken::OverStation:
            systemsRequestRedraw();
            suspendDisplayBuffers(0);
            break;
        case Taken::AsStation:
            // Uses the ship that fullscreenTake stored, not the present player ship, which may be
            // another or none by now.
            fullscreenRelease(systemsState().systemsInterfaceShip);
            break;
    }
    windowResetTextStyle();
    g_media.screen = kScreenNotTaken;
    mouseRefresh();
}

void dialogClearOverlay() {
    g_media.overlayKept = false;
    std::fill(std::begin(g_media.overlay), std::end(g_media.overlay), 0);
}

void dialogRunPendingCallbacks() {
    while (!g_media.pending.empty()) {
        // Copied and removed before the call, so the callback may itself add to the queue or empty
        // it without disturbing this loop.
        const std::string name = g_media.pending.front();
        g_media.pending.pop_front();
        debug_printf("------------------------------Calling pending callback 1\n");
        dialogCallProc(name.c_str());
    }
}

void dialogFreePendingCallbacks() { g_media.pending.clear(); }
int dialogPendingCallbackCount() { return static_cast<int>(g_media.pending.size()); }

void dialogMediaShutdown() {
    g_media.name.clear();
    g_media.haveName = false;
    g_media.pending.clear();
    movieListFree();
}

// No spoken line may still be running here, because its record goes with the old state while its
// end routine would still point to it.
void dialogMediaReset() {
    // The box went with the window manager's windows.
    g_media = MediaState{};
    movieListReset();
}
