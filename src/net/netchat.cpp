/*
 * Runs the one-line chat input, its stored macros and the buttons that choose who receives a
 * message. Keys come in through netchatHandleKey, which edits the line in g_chat; Enter opens the
 * window, and a second Enter either sends the line or, while recording, saves it as a macro. Both
 * ways end in netchatReset, which closes the window and ends any recording. Messages are shown
 * through the front end's hooks, so without a front end they are sent but not displayed. Macros
 * are loaded on first use and then live in g_chat.
 */
#include "net/netchat.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "host/clock.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/ui/button.h"
#include "net/hooks.h"
#include "net/netface.h"
#include "net/netgame.h"
#include "net/netplayers.h"
#include "net/netsettings.h"
#include "net/nettraffic.h"
#include "net/network.h"
#include "script/intlib.h"
#include "shell/config.h"
#include "toolkit/controls.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kBackspace = 8, kDelete = 127;
// Values of key that are not characters: kNoKey lets the cursor turn when its time has come,
// kNothing changes nothing.
constexpr int kNoKey = -1, kNothing = -2;
constexpr const char* kWindow = "chat input";
constexpr int kWindowX = 5, kWindowY = 466, kWindowWidth = 630, kWindowHeight = 14;
constexpr int kTextX = 2, kTextY = 2, kTextWidth = 626;
constexpr int kChatFont = 100;
constexpr const char* kNoVoice = "empty";

// Texts of "zor_".
constexpr int kTextSelfDestruct = 374;
constexpr int kTextMacroFirst = 391;
constexpr int kTextRecording = 395;
constexpr int kTextOwnTeam = 584, kTextOtherTeams = 585;

// The receiver buttons.
constexpr u32 kReceiverFlags = 0x21, kTeamButtonFlags = 0x20;
constexpr int kButtonFont = 100;
constexpr int kShortName = 8;

// While the line is open, length is the number of characters in line and line[length] is the
// closing zero. The extra byte in both arrays is for that zero.
struct ChatState {
    int active = 0;
    char line[kChatLineChars + 1] = {};
    int length = -1;  // -1: the window is closed
    // The number of the macro the next Enter will store, or -1 when Enter sends a message.
    int recording = -1;
    int cursor = 0;
    u32 lastRedraw = 0;
    char macros[kChatMacros][kChatMacroChars + 1] = {};
    bool macrosReady = false;
};
ChatState g_chat;

const NetFrontendHooks& front() { return netFrontendHooks(); }

// Fills the macros with the default texts once. Functions that change or use a macro call this
// first; a later fill would overwrite a macro set before it.
void makeMacros() {
    if (g_chat.macrosReady) return;
    for (int n = 0; n < kChatMacros; ++n)
        copyTextField(g_chat.macros[n], kChatMacroChars + 1,
                      netfaceText(kTextMacroFirst + n).c_str());
    g_chat.macrosReady = true;
}

bool validMacro(int n) { return n >= 0 && n < kChatMacros; }

void redraw() {
    // A closed line or a missing window ends the redraw here, before the cursor and the time stamp
    // change.
    if (g_chat.length < 0 || windowPush(kWindow) < 0) return;
    windowFillRect(netfaceScaleX(kTextX), netfaceScaleY(kTextY), netfaceScaleX(kTextWidth),
                   netfaceScaleY(kWindowHeight - 2 * kTextY), 0.0f, 0.0f, 0.0f);
    // The cursor turns while the player types or waits.
    const char cursor = g_chat.cursor ? '/' : '\\';
    // Flips on each redraw: the line "hi" shows as "hi\", next time as "hi/".
    g_chat.cursor ^= 1;
    const std::string shown = std::string(g_chat.line) + cursor;
    const int font = windowGetFont();
    windowSetFont(kChatFont);
    windowSetTextColor(1.0f, 1.0f, 1.0f);
    windowDrawText(shown.c_str(), netfaceScaleX(kTextWidth), netfaceScaleX(kTextX),
                   netfaceScaleY(kTextY), static_cast<u32>(windowGetTextColorIndex()));
    windowSetFont(font);
    windowRefresh();
    windowPop();
    g_chat.lastRedraw = host::ticks();
}

void openWindow() {
    g_chat.line[0] = '\0';
    // Opens the line before the window is made, so typing and sending still work if the window
    // fails.
    g_chat.length = 0;
    if (windowCreate(kWindow, netfaceScaleX(kWindowX), netfaceScaleY(kWindowY),
                     netfaceScaleX(kWindowWidth), netfaceScaleY(kWindowHeight),
                     netfaceColour(kColourInput) & 0xFF, 0) < 0)
        return;
    if (windowPush(kWindow) < 0) return;
    windowRaise();
    drawWindowBorder();
    windowRefresh();
    windowPop();
}

// Shows the line to the player, then sends it. An empty line does neither and just closes the
// input.
void send() {
    if (g_chat.line[0]) {
        front().sayMessage(netfaceGetCallSign(), g_chat.line, kNoVoice, intlibGetSayMsgTimeout());
        networkSendMessage(g_chat.line);
        // The whole line has to equal the self-destruct text, ignoring case. The test follows the
        // send, so the message goes out before the ship is killed.
        if (strcasecmp(g_chat.line, netfaceText(kTextSelfDestruct).c_str()) == 0)
            networkKillLocalShip();
    }
    netchatReset();
}

// Keeps the macro both in the options file and in memory. Macro 2 recorded as "hello" is written
// as "chat2 = hello". The caller has checked that recording is a valid macro number.
void saveMacro() {
    const int n = g_chat.recording;
    char line[128];
    std::snprintf(line, sizeof line, "chat%d = %s\n", n, g_chat.line);
    writeConfigLine(kOptionsFile, line);
    copyTextField(g_chat.macros[n], kChatMacroChars + 1, g_chat.line);
    netchatReset();
}

// The receiver buttons: the argument is the slot of the player named.
void receiverPressed(i32 slot, int event) {
    // Event 0 adds the player to the receivers and event 1 takes the player out; other events are
    // ignored.
    if (event == 0) networkSetReceiver(slot, 1);
    if (event == 1) networkSetReceiver(slot, 0);
}

// The name is the key later calls find the button by, while the label is just the text drawn on
// it. The window's font is put back afterwards.
void addLabelledButton(const std::string& name, const std::string& label, int x, int y, int width,
                       int height, u32 flags) {
    windowAddButton(name.c_str(), x, y, width, height, flags);
    const int font = windowGetFont();
    windowSetFont(kButtonFont);
    windowDrawButtonText(name.c_str(), label.c_str(), 0, 2, 0, 2);
    windowSetFont(font);
}

}  // namespace

void netchatSetActive(int on) { g_chat.active = on ? 1 : 0; }
int netchatIsActive() { return g_chat.active; }

// Takes one key, or kNoKey when there was none. Returns 1 while input goes on and 0 when the line
// was sent, saved or dropped, or the network is closed.
int netchatHandleKey(int key) {
    if (!networkIsOpen()) return 0;
    if (key == keycode::kEscape) {
        // Empties the input queue, so keys still waiting do not reach whoever reads next.
        while (input_get_event() != -1) {
        }
        netchatReset();
        return 0;
    }
    if (key == keycode::kEnter) {
        if (g_chat.length < 0) {
            openWindow();
            redraw();
            return 1;
        }
        // Enter on an empty line closes the input. During a recording this leaves the old macro as
        // it was.
        if (!g_chat.line[0]) {
            netchatReset();
            return 0;
        }
        if (validMacro(g_chat.recording))
            saveMacro();
        else
            send();
        return 0;
    }
    if (key == kNoKey) {
        if (host::ticks() - g_chat.lastRedraw >= static_cast<u32>(kChatRedrawMs)) redraw();
        return 1;
    }
    if (key == kNothing) return 1;
    // No line is open before Enter: there is nothing to edit.
    if (g_chat.length < 0) return 1;
    // Both keys remove the last character. With an empty line they fall through to the range test
    // below, which ignores 8 and 127.
    if ((key == kBackspace || key == kDelete) && g_chat.length > 0) {
        g_chat.line[--g_chat.length] = '\0';
        redraw();
        return 1;
    }
    // Accepts printable ASCII, 32 to 126. A full line drops further keys, which keeps the last
    // byte for the closing zero.
    if (key < 32 || key > 126 || g_chat.length >= kChatLineChars) return 1;
    g_chat.line[g_chat.length++] = static_cast<char>(key);
    g_chat.line[g_chat.length] = '\0';
    redraw();
    return 1;
}

// Leaves the active flag and the macros alone. It clears recording, so code that starts a
// recording has to call this before setting the number.
void netchatReset() {
    windowDelete(kWindow);
    g_chat.line[0] = '\0';
    g_chat.length = -1;
    g_chat.recording = -1;
}

void netchatRelayMessage(const char* sender, const char* line) {
    if (!sender) sender = "";
    if (!line) line = "";
    // With no game running and no set-up screen up, the message is logged and dropped.
    if (!networkIsRunning() && netfaceCurrentScreen() == kScreenNone) {
        debug_printf("netchatRelayMessage:  squelching [%s: %s]\n", sender, line);
        return;
    }
    front().sayMessage(sender, line, kNoVoice, intlibGetSayMsgTimeout());
}

void netchatSetMacro(int n, const char* macro) {
    if (!validMacro(n)) return;
    // Loads the defaults first; otherwise the first later use would load them over the macro set
    // here.
    makeMacros();
    copyTextField(g_chat.macros[n], kChatMacroChars + 1, macro ? macro : "");
}

void netchatPlayMacro(int n) {
    if (!validMacro(n)) return;
    makeMacros();
    // Drops a half-typed line and any recording. The line then filled stays marked as closed,
    // which is enough because send looks at the text and not at length.
    netchatReset();
    copyTextField(g_chat.line, kChatLineChars + 1, g_chat.macros[n]);
    send();
}

void netchatRecordMacro(int n) {
    if (!validMacro(n)) return;
    makeMacros();
    const std::string sender =
        netFormatText(netfaceText(kTextRecording).c_str(), {static_cast<long>(n)});
    // Shows the macro's present text under a sender name made from the recording text and its
    // number, before the player types a new one.
    netchatRelayMessage(sender.c_str(), g_chat.macros[n]);
    netchatReset();
    g_chat.recording = n;
    g_chat.active = 1;
    openWindow();
    redraw();
}

// The next use of a macro loads the default texts again, so macros set or recorded since are gone
// from memory.
void netchatFreeMacros() {
    for (auto& macro : g_chat.macros) macro[0] = '\0';
    g_chat.macrosReady = false;
}

int netfaceAddReceiverButtons(int x, int y, int width, int height) {
    if (!networkIsOpen()) return 0;
    // Two columns with 4 at the left edge and 4 between. Width 200 gives columns of 92 at x + 4
    // and x + 100; height 140 gives rows of 16 spaced 20 apart, so the fourth button (k = 3) sits
    // right at y + 28.
    const int column = (width - 16) / 2;
    const int row = height / 7 - 4;
    const char* own = netfaceGetCallSign();
    int k = 0;
    const int font = windowGetFont();
    for (const std::string& name : networkGetPlayerNames()) {
        if (strcasecmp(name.c_str(), own) == 0 || !networkIsHuman(name.c_str())) continue;
        const int slot = networkFindPlayer(name.c_str());
        const int left = k % 2 == 0 ? x + 4 : x + column + 8;
        const int top = y + 8 + (k / 2) * (row + 4);
        text_set_font(kButtonFont);
        // text_width is a pointer that may be null; the name then counts as fitting. A name too
        // wide is cut to 8 characters plus dots on the label, while the button keeps the full
        // name.
        const bool fits = !text_width || text_width(name.c_str()) < column - 4;
        text_set_font(font);
        const std::string label = fits ? name : name.substr(0, kShortName) + "...";
        addLabelledButton(name, label, left, top, column, row, kReceiverFlags);
        const int id = windowGetButtonId(name.c_str());
        // Starts the button in the state the network already holds for this player.
        if (id >= 0) button_set_state(id, networkGetReceiver(slot), 0);
        windowSetButtonCallback(name.c_str(), receiverPressed, slot);
        ++k;
    }
    if (networkGetType() & kNetTeamGame) {
        // Leaves room for four rows of names: with rows of 16 the fourth ends at y + 84 and the
        // team buttons start at y + 96.
        const int top = y + 4 * row + 32;
        const std::string own = netfaceText(kTextOwnTeam), other = netfaceText(kTextOtherTeams);
        addLabelledButton(own, own, x + 4, top, column, row, kTeamButtonFlags);
        windowSetButtonCallback(own.c_str(), networkSelectTeamReceivers, 0);
        addLabelledButton(other, other, x + column + 8, top, column, row, kTeamButtonFlags);
        windowSetButtonCallback(other.c_str(), networkSelectOtherTeamReceivers, 0);
    }
    debug_printf("netchat Comm List inited (n=%d).\n", k);
    return 1;
}

void netfaceRemoveReceiverButtons() {
    if (networkIsOpen()) windowDeleteButton(nullptr);
}

std::string netchatLine() { return g_chat.length < 0 ? "" : g_chat.line; }
int netchatLength() { return g_chat.length; }
int netchatRecording() { return g_chat.recording; }
std::string netchatMacro(int n) { return validMacro(n) ? g_chat.macros[n] : ""; }
bool netchatMacrosReady() { return g_chat.macrosReady; }

// Resets the state alone; deleting the window is the work of netchatReset.
void netchatModuleReset() { g_chat = ChatState{}; }
