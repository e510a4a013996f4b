// Scripted conversations. A script builds a conversation as a tree of
// replies (what the other side says: a text, optionally with a medium) each
// offering options (go to another reply by name, or call a procedure of
// the script), then runs it as a modal loop: the reply in a framed box with
// its medium, the options in a second framed window, picked with the
// mouse, until an option calls a procedure that does not move the
// conversation on, a goto finds no reply, or no option is left.
// Conversations nest through option procedures, four levels at most.
//
// The build operations return 0 on success and 1 on failure (the script
// operations turn a failure into their script error). The media of
// replies and options are dialogmedia.h's; crew messages, the switches and
// the start-up are message.h's.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

struct ScriptProgram;

constexpr int kDialogLevels = 4;
constexpr int kOptionCallsProcedure = 1;
constexpr int kOptionGoesToReply = 2;
// Input codes of the option window.
constexpr int kOptionReleaseCode = 256;  // a left-button release over the window
constexpr int kOptionScrollUpCode = 512;
constexpr int kOptionScrollDownCode = 1024;
// The string entry of the mark that ends a cut option.
constexpr int kContinuationEntry = 416;

// ---- building --------------------------------------------------------------------

// Pushes a level for the program (its procedures are the option targets);
// fails when four levels exist. The last result becomes (0, 0).
int sayStart(ScriptProgram* program);
// The title copied into every reply added after it (null: none).
int saySetTitle(const char* title);
// Appends a reply (copies of the title, the name and the text; the current
// font and reply justification); it becomes the current reply, and without
// a name also the reply to run. Fails without a level.
int sayReply(const char* name, const char* text);
// Options of the current reply: going to a named reply, calling a
// procedure; with a score handed to the option callback. Fail without a
// current reply.
int sayAddOptionGoto(const char* text, const char* reply);
int sayAddOptionProc(const char* text, u32 procedure);
int sayAddScoredOptionGoto(const char* text, const char* reply, int score);
int sayAddScoredOptionProc(const char* text, u32 procedure, int score);
// The same with a medium (31 characters kept; none stores "empty" with a
// debug line).
int mmDialogOption(const char* name, const char* text, const char* media);
int mmDialogOptionGoto(const char* text, const char* reply, const char* media);
int mmDialogOptionProc(const char* text, u32 procedure, const char* media);
int mmDialogScoredOptionGoto(const char* text, const char* reply, int score, const char* media);
int mmDialogScoredOptionProc(const char* text, u32 procedure, int score, const char* media);
// The reply of that name (in any case; null: the first reply) runs next.
int sayGotoReply(const char* name);
int sayRestart();

// ---- running -----------------------------------------------------------------------

// Runs the top conversation from the preset (reply index << 16 | option
// position; -1: where it stands) and pops it: 1 when an option ended it,
// -1 without a choice (no options, quit, refused, system off), -2 when a
// station had to close first (then it runs again by itself 50 ms later,
// the level kept). Refused (-1, the level kept) inside an option procedure
// of the same level; a preset outside the replies or the options pops the
// conversation unseen.
int sayEnd(int preset);
// Outside a run pops the top level; inside, the run ends at its next poll.
// The dialog sound stops either way.
int sayQuit();
// The last conversation's reply << 16 | option position.
int sayGetChoice();
// The top level, -1 for none.
int sayGetLevel();
// Called with the reply's name, the option's index and its score whenever
// an option is chosen.
using SayOptionCallback = void (*)(const char* reply, int option, int score);
void saySetOptionCallback(SayOptionCallback callback);
// A box with a title and a text, centred, until the timeout (whole
// seconds, 0 none), a skip key (space, Esc) or a click on it. 0.
int sayMessageBox(const char* title, const char* text, int timeoutSeconds);
// The same box with a hint line below the text, for a box over a menu: it
// closes on the timeout, any key or a click of either mouse button
// anywhere. While it stands the windows beneath see no mouse, so nothing
// clicked behind it acts, and what was pressed goes with it. 0.
int sayNoticeBox(const char* title, const char* text, const char* hint, int timeoutSeconds);

// ---- settings ---------------------------------------------------------------------

// Window position and size (0: automatic) and the 3 x 3 frame picture.
int saySetOptionWindow(int x, int y, int width, int height, const char* frame);
int saySetReplyWindow(int x, int y, int width, int height, const char* frame);
// The margins inside both windows, and between options.
int saySetBorder(int x, int y);
int saySetOptionSpacing(int spacing);
// Fractions 0-1, each kept as 5 bits.
int saySetOptionColor(float red, float green, float blue);
int saySetReplyColor(float red, float green, float blue);
// The justification of new options, and of new replies and message boxes
// (0 left, 1 right, 2 centred); non-zero on success.
int saySetOptionFlags(u32 flags);
int saySetReplyFlags(u32 flags);
int sayGetReplyJustification();
// Kept for the scripts (the option window does not use them).
int saySetScrollUp(int x, int y, const char* picture1, const char* picture2, const char* picture3,
                   const char* picture4, int value);
int saySetScrollDown(int x, int y, const char* picture1, const char* picture2, const char* picture3,
                     const char* picture4, int value);

// ---- for the media and the messages -------------------------------------------------

// Whether a quit request waits for the running loop; the number of run
// loops active.
bool sayQuitRequested();
int sayRunDepth();
// A platform window (not yet shown) with the title and the text, in the
// reply window's settings: at the row (of 480, scaled; -1 centred). -1
// when none could be made.
int sayOpenBox(const char* title, const char* text, int row, int justification);
// Raises a window made by sayOpenBox and draws it.
void sayShowBox(int id);
// Frees every level and the scroll settings (the shutdown).
void sayCloseAll();

// ---- for tests ----------------------------------------------------------------------

struct SayOptionView {
    std::string text;  // "" for none
    std::string media;
    int kind = 0;
    u32 procedure = 0;
    std::string target;  // "" for none
    int score = 0;
    int top = 0, height = 0;
    int font = 0, justification = 0;
};
struct SayReplyView {
    std::string title, name, text;  // "" for none
    bool named = false;
    std::string media;
    std::vector<SayOptionView> options;
    int kept = 0;
    int font = 0, justification = 0;
};
struct SayLevelView {
    u32 program = 0;  // handle
    std::vector<SayReplyView> replies;
    int current = -1, toRun = -1, depth = 1;
};
struct SaySettingsView {
    int reply[4] = {}, option[4] = {};
    std::string replyFrame, optionFrame;
    int marginX = 0, marginY = 0, spacing = 0;
    int optionColour = -1, replyColour = -1;  // RGB15, -1 when not set
    int optionJustification = 0, replyJustification = 0;
    std::string scrollUp[4], scrollDown[4];
    int scrollUpAt[3] = {}, scrollDownAt[3] = {};  // x, y, value
};
std::vector<SayLevelView> sayLevels();
SaySettingsView saySettings();
// The option window while it is up: its platform window, or -1.
int sayOptionWindow();
int sayOptionPopup();

void dialogModuleReset();
