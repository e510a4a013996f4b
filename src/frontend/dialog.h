// Scripted dialogs and crew messages.
// Stand-in until the module is built: every routine records its call in
// the stand-in's log and returns what a test sets (success by default: 0,
// and 1 for the two flag setters; no dialog level open). Listed under
// "Stand-ins" in docs/STANDINS.md.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/types.h"

struct ScriptProgram;

// Start-up and shutdown of the dialog module (the script library calls
// them last at its start-up and first at its shutdown).
void dialogInit();
void dialogClose();

// The dialog media flag word (2 subtitles off, 4 speech off, 0x100 one
// option pauses); toggling sets the bits unless all are set, else clears
// them.
u32 dialogGetFlags();
void dialogToggleFlags(u32 bits);

int sayStart(ScriptProgram* program);
int saySetTitle(const char* title);
int sayReply(const char* name, const char* text);
int sayAddOptionGoto(const char* text, const char* reply);
int sayAddOptionProc(const char* text, u32 procedure);
int sayGotoReply(const char* name);
int sayRestart();
int sayEnd(int startMode);
int sayQuit();
int sayGetChoice();
int sayGetLevel();
int sayMessageBox(const char* text1, const char* text2, int timeout);
int saySetOptionWindow(int x, int y, int width, int height, const char* frame);
int saySetReplyWindow(int x, int y, int width, int height, const char* frame);
int saySetBorder(int x, int y);
int saySetScrollUp(int x, int y, const char* picture1, const char* picture2, const char* picture3,
                   const char* picture4, int flag);
int saySetScrollDown(int x, int y, const char* picture1, const char* picture2, const char* picture3,
                     const char* picture4, int flag);
int saySetOptionSpacing(int spacing);
int saySetOptionColor(float red, float green, float blue);
int saySetReplyColor(float red, float green, float blue);
// Non-zero on success.
int saySetOptionFlags(u32 flags);
int saySetReplyFlags(u32 flags);
// The option callback: called with the chosen option's score whenever a
// dialog option is chosen (the stand-in calls it from
// sayStandInChooseOption).
using SayOptionCallback = void (*)(int score);
void saySetOptionCallback(SayOptionCallback callback);
void sayStandInChooseOption(int score);
int sayAddScoredOptionGoto(const char* text, const char* reply, int score);
int sayAddScoredOptionProc(const char* text, u32 procedure, int score);
// The dialog media callback.
void dialogSetMediaCallback(ScriptProgram* program, u32 procedure);

// Messages with media: said at once outside a dialog (shown for the
// timeout in seconds, 0 none), as replies and options of the top dialog
// level, and queued. 0 on success.
int mmSayMessage(const char* speaker, const char* text, const char* media, int timeout);
int mmDialogOption(const char* speaker, const char* text, const char* media);
int mmDialogOptionGoto(const char* text, const char* reply, const char* media);
int mmDialogOptionProc(const char* text, u32 procedure, const char* media);
int mmDialogScoredOptionGoto(const char* text, const char* reply, int score, const char* media);
int mmDialogScoredOptionProc(const char* text, u32 procedure, int score, const char* media);
void mmQueueMessage(const char* speaker, const char* text, const char* media);
void mmQueueClear();
// Whether played messages go to the history and the info bar; -1 turns
// message playback off.
void mmSetHistoryMode(int mode);
// One message played by hand: its media started and its text box opened;
// the box (-1 none); a poll with the key read (4 nothing to wait for, 1
// quit asked, 2 skip key, 3 media finished, 0 still playing); its end,
// stopping the media when asked; whether its sound still plays.
int mmStartMessage(const char* speaker, const char* text, const char* media);
int mmGetMessageBox();
int mmPollMessage(int key);
void mmEndMessage(int stopMedia);
int mmIsSoundPlaying();
void mmSetSuspended(int on);
// The crew-message system on or off; every message stopped.
void mmSetEnabled(int on);
int mmIsEnabled();
// The window that dialogs and their media use (null: "fullscreen").
void dialogSetWindowName(const char* name);
void mmStopAll();
// The crew-message queue's per-frame step (nothing yet).
void mmQueueUpdate();

// Redraws the info bar from the lines the message history shows.
void infobarShow();
// Closes the info bar (every full-screen screen does so when it comes and
// goes).
void infobarClose();
// Adds a line to the message history (the stand-in also records it).
void mmLogMessage(const char* text);
// 1 while the option that keeps the info bar hidden is set.
int mmInfobarSuppressed();

// The stand-in's log and results (tests).
struct DialogStandIn {
    std::vector<std::string> calls;  // "sayReply(name,text)"; none is "-"
    int result = 0;                  // of every routine that reports success as 0
    int flagsResult = 1;             // of the two flag setters
    int endResult = 0;               // of sayEnd
    int level = -1;                  // of sayGetLevel
    int choice = 0;                  // of sayGetChoice
    int messageBox = 1;              // of mmGetMessageBox
    int pollResult = 0;              // of mmPollMessage
    int soundPlaying = 0;            // of mmIsSoundPlaying
    SayOptionCallback optionCallback = nullptr;
    u32 flags = 0;              // the media flag word
    int infobarSuppressed = 0;  // of mmInfobarSuppressed
    int messagesEnabled = 1;    // set by mmSetEnabled, read by mmIsEnabled
    // Called at the start of every routine with its name.
    std::function<void(const char* routine)> onCall;
};
DialogStandIn& dialogStandIn();
void dialogModuleReset();
