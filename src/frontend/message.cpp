/*
 * Plays crew messages and keeps the record of them. A message is either queued, and mmQueueUpdate
 * starts at most one on each call, or said at once by mmSayMessage, which does not return until
 * the message is over, or in history mode once it is logged and its medium started. Both paths
 * read the switches in g_msg and, in history mode, send "speaker:  text" through mmLogMessage and
 * then redraw the bar with infobarShow. Outside history mode mmSayMessage goes through
 * mmStartMessage, mmPollMessage and mmEndMessage in that order, the same order an outside loop has
 * to keep. dialogInit sets up the history and voice layers these calls lean on.
 */
#include "frontend/message.h"

#include <cstring>
#include <deque>
#include <string>

#include "frontend/dialog.h"
#include "frontend/dialogmedia.h"
#include "host/clock.h"
#include "krx/core/debug.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "media/voice.h"
#include "script/intlib.h"
#include "shell/settings.h"
#include "toolkit/controls.h"
#include "toolkit/history.h"
#include "toolkit/mousemgr.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kLogFont = 100;
constexpr int kLogWidth = 515;
constexpr int kShownLines = 3;
constexpr int kKeptMessages = 100;
constexpr const char* kInfobar = "infobar";
constexpr int kInfobarY = 1;
constexpr u32 kInfobarFlags = 4;
constexpr int kInfobarTextX = 5;
constexpr int kInfobarTextWidth = 630;
constexpr int kInfobarTextY = 2;
constexpr int kInfobarPadding = 4;

// Owns copies of its texts, so a caller's buffers may be gone by the time the message reaches the
// head of the queue.
struct QueuedMessage {
    std::string speaker, text, media;
};

struct MessageState {
    int enabled = 1;
    // Tested as a plain truth value, so -1 counts as "on" here; code that reads it must look at
    // `enabled` too, which mode -1 clears.
    int historyMode = 0;
    int suspended = 0;
    std::deque<QueuedMessage> queue;
};
MessageState g_msg;

std::string orEmpty(const char* s) { return s ? s : ""; }

// "speaker:  text", as the history shows it.
std::string logLine(const char* speaker, const char* text) {
    // Even with both pointers null this gives ":  ", so the result is never empty and passes
    // mmLogMessage's test for empty text.
    return orEmpty(speaker) + ":  " + orEmpty(text);
}

// A named function because dialogClose has to hand intlibRemoveExitHook the same pointer that
// dialogInit registered.
void programExited(ScriptProgram* program) { dialogMediaProgramExited(program); }

}  // namespace

bool messageIsSkipKey(int key) { return key == keycode::kEscape || key == ' '; }

// ---- the queue ----------------------------------------------------------------------

void mmQueueMessage(const char* speaker, const char* text, const char* media) {
    if (!g_msg.enabled) {
        dialogCallProc(media);
        return;
    }
    mmQueueAdd(speaker, text, media);
}

void mmQueueAdd(const char* speaker, const char* text, const char* media) {
    g_msg.queue.push_back({orEmpty(speaker), orEmpty(text), orEmpty(media)});
}

void mmQueueClear() { g_msg.queue.clear(); }

void mmQueueUpdate() {
    // Returning before the callbacks run is what makes them wait, too, while a conversation runs
    // or the game is suspended; they are not lost, only run on a later call.
    if (sayRunDepth() != 0 || g_msg.suspended) return;
    dialogRunPendingCallbacks();
    if (g_msg.queue.empty() || dialogSoundPlaying() || voiceGetPriority() == 0) return;
    // The entry is moved out and popped before anything plays, so code reached from the calls
    // below may add to the queue or clear it without touching `m`.
    const QueuedMessage m = std::move(g_msg.queue.front());
    g_msg.queue.pop_front();
    dialogPlaySound(m.media.c_str());
    // The medium above plays whatever the switches say; only the logging depends on them. The
    // second test matters because history mode -1 is non-zero.
    if (g_msg.historyMode && g_msg.enabled) {
        const std::string line = logLine(m.speaker.c_str(), m.text.c_str());
        if (mmLogMessage(line.c_str()) > 0 && !mmInfobarSuppressed()) infobarShow();
    }
}

void mmUpdate() { mmQueueUpdate(); }

int mmQueueLength() { return static_cast<int>(g_msg.queue.size()); }

// ---- messages said at once -----------------------------------------------------------

int mmSayMessage(const char* speaker, const char* text, const char* media, int timeoutSeconds) {
    if (!g_msg.enabled) {
        dialogCallProc(media);
        return 0;
    }
    if (sayGetLevel() != -1) debug_printf("Warning!!!!! mmSayMessage inside of a dialog block.\n");
    // Read before the message starts, since the message may change the pointer; the end of the
    // function puts back whichever state was found.
    const bool wasHidden = mouse_is_hidden() != 0;
    wm_set_compose_mode(1);
    dialogSetPendingOptionMedia("");
    const std::string line = logLine(speaker, text);
    // A message inside a running conversation keeps that conversation's
    // screen as it found it.
    const DialogScreen outer = dialogSaveScreen();
    // From here on, any other state means that this message took the screen itself, and the
    // clean-up below relies on that to decide whether to give it back.
    dialogSetScreenState(kScreenNotTaken);
    // Said while another message waits in its box: that one is on show
    // again once this one is over.
    const DialogMessage waiting = dialogSaveMessage();

    if (g_msg.historyMode && mmLogMessage(line.c_str()) > 0) {
        if (!mmInfobarSuppressed()) infobarShow();
        dialogPlayMedia(media);
        // When no sound started there is none whose end could bring the callback, so it runs right
        // away.
        if (!dialogSoundStarted()) dialogCallProc(media);
    } else {
        const int kind = mmStartMessage(speaker, text, media);
        // A box or a movie gives mmPollMessage something to wait for. Without either it would
        // answer kPollNothingToWaitFor at once and cut a spoken line short, hence the separate
        // loop below.
        if (dialogMediaBox() >= 0 || kind == kMediaMovie) {
            const u32 start = host::ticks();
            for (;;) {
                const int key = inputNextEvent();
                if (mmPollMessage(key) != kPollWaiting) break;
                // Only a box without media times out. The division drops the fraction: with a
                // timeout of 5, 5999 ticks give 5 and the wait goes on, 6000 give 6 and end it.
                if (kind == kMediaNone && timeoutSeconds > 0 &&
                    (host::ticks() - start) / 1000 > static_cast<u32>(timeoutSeconds))
                    break;
            }
        } else {
            // A spoken line without a box is heard to its end (or a skip key).
            while (dialogLineActive() && !sayQuitRequested())
                if (messageIsSkipKey(inputNextEvent())) break;
        }
        mmEndMessage(1);
    }

    // The palette is black while the wiped window is refreshed and comes back only afterwards, so
    // the picture left by the message does not flash up in the wrong colours.
    if (dialogScreenState() != kScreenNotTaken) {
        dialogGiveScreenBack();
        windowSelect(dialogWindowName());
        const int window = windowGetCurrentId();
        wm_fill(window, 0, 0, wm_get_width(window), wm_get_height(window), 0);
        color_set_black_palette();
        windowRefresh();
        color_set_palette(color_table_palette);
    }
    dialogRestoreScreen(outer);
    wm_set_compose_mode(0);
    dialogMediaForgetName();
    // Restoring comes after the compose mode was switched off for this message, because the box
    // that is back on show needs the mode on again.
    if (waiting.box >= 0) {
        dialogRestoreMessage(waiting);
        wm_set_compose_mode(1);
    }
    if (wasHidden) {
        mouse_hide();
    } else {
        mouseRefresh();
        mouse_show();
    }
    return 0;
}

int mmStartMessage(const char* speaker, const char* text, const char* media) {
    return dialogMediaStartMessage(media, speaker, text, sayGetReplyJustification());
}

// The order of the tests decides the answer when several hold: a quit request wins over a skip
// key, and a key over a medium that has just ended.
int mmPollMessage(int key) {
    const bool box = dialogMediaBox() >= 0;
    if (!box && dialogMediaKind() != kMediaMovie) return kPollNothingToWaitFor;
    if (sayQuitRequested()) return kPollQuit;
    if (messageIsSkipKey(key)) return kPollSkipKey;
    if (dialogMediaEnded(box)) return kPollEnded;
    return kPollWaiting;
}

void mmEndMessage(int stopMedia) {
    if (stopMedia) dialogMediaStop();
    dialogMediaClose();
}

int mmGetMessageBox() { return dialogMediaBox(); }

int mmIsSoundPlaying() { return dialogSoundPlaying() ? 1 : 0; }

// ---- the message log and the info bar ----------------------------------------------------

int mmLogMessage(const char* text) {
    if (!text || !*text) return 0;
    const int font = windowGetFont();
    // The split measures with the current font, so the log font is set just for it and the
    // caller's font is put back before anything else happens.
    windowSetFont(kLogFont);
    int count = 0;
    char** lines = windowSplitText(text, kLogWidth, 0, &count);
    windowSetFont(font);
    if (count == 0) {
        // Without a font to measure with, the message stays one line.
        historyAddMessage(text);
        count = 1;
    }
    for (int i = 0; i < count && lines; ++i) {
        std::string line = lines[i];
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        historyAddMessage(line.c_str());
    }
    windowFreeTextLines(lines, count);
    historyShowLines(count);
    return count;
}

int mmInfobarSuppressed() { return optionsTestFlag(kOptNoInfobar) ? 1 : 0; }

void infobarShow() {
    // The old bar goes first and a new one is built to fit, so an empty history simply leaves no
    // bar behind.
    windowDelete(kInfobar);
    int count = 0;
    char** lines = historyGetDisplayed(&count);
    if (count <= 0) {
        historyFreeLines(lines, count);
        return;
    }
    const int font = windowGetFont();
    windowSetFont(kLogFont);
    // One pixel separates the rows. With a text height of 10 a row is 11, so two lines make a bar
    // 26 high with text at y 2 and 13.
    const int row = (text_height ? text_height() : 0) + 1;
    const int height = count * row + kInfobarPadding;
    if (windowCreate(kInfobar, 0, kInfobarY, windowGetScreenWidth(), height,
                     static_cast<u32>(windowRgbIndex(0, 0, 0)), kInfobarFlags) >= 0 &&
        windowPush(kInfobar) >= 0) {
        drawWindowBorder();
        const int window = windowGetCurrentId();
        const u32 white = static_cast<u32>(windowRgbIndex(31, 31, 31)) | kTextFlagTransparent;
        for (int i = 0; i < count; ++i)
            windowDrawTextLine(window, lines[i], static_cast<int>(std::strlen(lines[i])),
                               kInfobarTextWidth, height, kInfobarTextX, kInfobarTextY + i * row,
                               white, kJustifyLeft);
        windowRaise();
        windowRefresh();
        windowPop();
    }
    historyFreeLines(lines, count);
    windowSetFont(font);
}

void infobarClose() { windowDelete(kInfobar); }

// ---- the switches ------------------------------------------------------------------------

void mmSetEnabled(int on) {
    g_msg.enabled = on ? 1 : 0;
    voiceEnable(g_msg.enabled);
    // mmQueueUpdate does not ask whether messages are enabled before it plays one, so entries left
    // here would still be heard.
    if (!on) mmQueueClear();
}

int mmIsEnabled() { return g_msg.enabled; }

void mmSetHistoryMode(int mode) {
    g_msg.historyMode = mode;
    mmSetEnabled(mode != kHistoryOff);
}

int mmGetHistoryMode() { return g_msg.historyMode; }

void mmSetSuspended(int on) { g_msg.suspended = on; }
int mmIsSuspended() { return g_msg.suspended; }

void mmStopAll() {
    dialogDeleteSound();
    mmQueueClear();
    voiceStopSound();
}

// ---- start-up and shutdown -------------------------------------------------------------------

void dialogInit() {
    // The switches are written directly: mmSetHistoryMode would reach voiceEnable before voiceInit
    // has run.
    g_msg.enabled = 1;
    historyInit(kShownLines, kKeptMessages, -1);
    g_msg.historyMode = 1;
    voiceInit();
    intlibAddExitHook(programExited);
    dialogFreePendingCallbacks();
}

void dialogClose() {
    sayCloseAll();
    historyShutdown();
    g_msg.historyMode = 0;
    voiceStopSound();
    // The hook leads into the dialog media module, so it is taken out before that module shuts
    // down.
    intlibRemoveExitHook(programExited);
    dialogMediaShutdown();
}

void messageReset() { g_msg = MessageState{}; }
