// The network chat: a one-line entry at the bottom of the screen, opened
// with Enter, sent with Enter to the receivers the player chose (chat
// messages to every player whose receiver flag is set); received lines
// show in the crew-message bar. Four chat macros (kept in "options.cfg"
// as "chat0" to "chat3") send a prepared line with one key and can be
// recorded anew. The communications station builds one receiver button
// per other human player (and two team buttons in a team game).
//
// Key routing (the main loop, the wait screens): Enter makes the line
// active; while it is active every key goes to netchatHandleKey, and a
// result of 0 makes it inactive again.
#pragma once

#include <string>

constexpr int kChatLineChars = 70;
constexpr int kChatMacros = 4;
constexpr int kChatMacroChars = 69;
constexpr int kChatRedrawMs = 250;

void netchatSetActive(int on);
int netchatIsActive();
// Edits the line with a key (13 Enter, 27 Esc, 8 and 127 delete, -1 the
// idle code, -2 nothing, printable characters): 1 while the line wants
// more keys, 0 when it is done (sent, saved, cancelled) or no netgame is
// open.
int netchatHandleKey(int key);
// Deletes the chat window, empties the line, stops a macro's recording.
void netchatReset();
// Shows a line received from another player (dropped outside a game and
// outside the set-up screens).
void netchatRelayMessage(const char* sender, const char* text);
// The chat macros 0-3: stored (from "options.cfg"), sent at once, or
// recorded anew through the chat line; freed when the netgame closes.
void netchatSetMacro(int n, const char* text);
void netchatPlayMacro(int n);
void netchatRecordMacro(int n);
void netchatFreeMacros();

// The receiver buttons in a rectangle of the current window: 1, or 0 when
// no netgame is open. Each button shows and sets the receiver flag of the
// slot whose player it names.
int netfaceAddReceiverButtons(int x, int y, int width, int height);
// Removes every button of the current window while a netgame is open.
void netfaceRemoveReceiverButtons();

// For tests: the line (empty while closed), its length (-1 while the
// window is closed), the macro being recorded (-1), a macro's text (empty
// before the macros are made).
std::string netchatLine();
int netchatLength();
int netchatRecording();
std::string netchatMacro(int n);
bool netchatMacrosReady();

void netchatModuleReset();
