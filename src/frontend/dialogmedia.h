// The media of conversations and crew messages: a short name that stands
// for a movie ("%s.mmf"), a spoken line ("%s.msf") or a full-screen
// picture ("%s.gfx"); "empty" (in any case) stands for none. This module
// finds which a name is, plays it through the movie module, the voice
// layer or the picture loader, takes the screen over from the bridge for
// movies and pictures (the caller that ran the conversation or message
// gives it back), tells the script when a medium has ended through the
// media callback, and plays the transition movies between a chosen option
// and the next reply.
//
// Also the dialog flag word (initial 2), shared with the options and the
// voice layer: bit 2 subtitles off (spoken lines show no text box, movies
// play without subtitles), bit 4 speech off.
#pragma once

#include <cstddef>
#include <string>

#include "host/types.h"

struct ScriptProgram;
struct SoundRecord;

constexpr int kMediaNone = 0;
constexpr int kMediaSound = 1;
constexpr int kMediaMovie = 2;
constexpr int kMediaPicture = 3;

constexpr u32 kDialogFlagsInitial = 2;
constexpr size_t kMediaNameSize = 32;  // 31 characters kept
constexpr const char* kNoMedia = "empty";

// Screen states.
constexpr int kScreenNotTaken = 0;
constexpr int kScreenMovie = 1;
constexpr int kScreenPicture = 2;

// ---- the flag word --------------------------------------------------------------

u32 dialogGetFlags();
// Sets the bits when not all of them are set, else clears them.
void dialogToggleFlags(u32 bits);
// Sets or clears bits (the configuration's "subtitle" and "speech").
void dialogSetFlags(u32 bits, int on);

// ---- look-up and players -----------------------------------------------------------

// Whether the name means no media: null, empty, or "empty" in any case.
bool dialogIsNoMedia(const char* name);
// The kind of a name: a movie on the disk (or, when "movies.lst" lists it,
// once its disc is in), a spoken line ("%s.msf"; looked up in the mission
// database unless it starts with 'd' or 'g'), a picture ("%s.gfx"), or 0.
// With movieCheck only the movie is looked for.
int dialogFindMedia(const char* name, int movieCheck);
// The movie file path of a name: "%s.mmf" through the data paths; a name
// over 8 characters keeps its last three as the extension.
std::string dialogMovieFileName(const char* name);
// Plays any kind, remembering the name for the media callback; the kind.
int dialogPlayMedia(const char* name);
void dialogPlayMovie(const char* name);
void dialogPlaySound(const char* name);
void dialogShowPicture(const char* name);

// The script procedure told, with the medium's name, when a medium ends;
// a procedure of 0 (or a null program) clears it. Cleared when its program
// exits.
void dialogSetMediaCallback(ScriptProgram* program, u32 procedure);
// The media callback's procedure (0 none) and its program's handle.
u32 dialogMediaCallback(u32* program);
// Calls the media callback now with the name (nothing for a null name).
void dialogCallProc(const char* name);
// The program-exit hook that clears the media callback of its program.
void dialogMediaProgramExited(ScriptProgram* program);

// The script window full-screen media are drawn into; null restores
// "fullscreen".
void dialogSetWindowName(const char* name);
const char* dialogWindowName();

// ---- for the conversations and the messages -----------------------------------------

// Starts a medium with its text box (for a reply: the box at row 50, and
// neither the medium nor the box after a transition movie replaced the
// reply; for a message: centred, row -1): movies and pictures get no box,
// a spoken line none with subtitles off; no box either after an option
// movie. The kind started.
int dialogMediaStartReply(const char* media, const char* title, const char* text,
                          int justification);
int dialogMediaStartMessage(const char* media, const char* title, const char* text,
                            int justification);
// Whether the current medium has ended; with clicks allowed a left-button
// release on its box ends a box of its own.
bool dialogMediaEnded(bool clicksAllowed);
// Stops it (a movie aborted, its last frame kept on the screen; the spoken
// line stopped), and closes it (the box deleted, the media callback told).
void dialogMediaStop();
void dialogMediaClose();
// The current kind, its box (-1 none), whether a movie plays or a box is
// up to wait for.
int dialogMediaKind();
int dialogMediaBox();
// Plays the name if it is a movie and waits for its end, a skip key
// (space or Esc) or the quit request; 1 when it played.
int dialogPlayIfMovie(const char* name);
// The transition movie of a reply medium and an option medium: the reply's
// name followed by the option's without its first five characters (none
// for a shorter option name); 1 when it played.
int dialogPlayTransition(const char* replyMedia, const char* optionMedia);
// The two marks of the reply being shown.
void dialogMediaClearMarks();
void dialogMediaSetReplaced(bool on);
bool dialogMediaReplaced();
void dialogMediaSetOptionMoviePlayed(bool on);
// The option medium chosen last, for the next reply (empty: none).
void dialogSetPendingOptionMedia(const char* name);
const char* dialogPendingOptionMedia();
// The dialog sound: whether one plays, whether the last spoken line gave
// one (not when timed or refused), whether a spoken line of this module
// has not yet ended (heard or timed); its deletion.
bool dialogSoundPlaying();
bool dialogSoundStarted();
bool dialogLineActive();
void dialogDeleteSound();
// Drops the name kept for the media callback.
void dialogMediaForgetName();
// The screen taken for a movie or picture, and giving it back (after a
// conversation or a message): with no player ship the palette comes back,
// over a station the station redraws, otherwise the bridge as after a
// station; the text style and the pointer are reset.
int dialogScreenState();
void dialogSetScreenState(int state);
void dialogGiveScreenBack();
// The screen's state and how it was taken, kept across a message said
// inside a conversation.
struct DialogScreen {
    int state = kScreenNotTaken;
    int taken = 0;
};
DialogScreen dialogSaveScreen();
void dialogRestoreScreen(const DialogScreen& screen);
// The message on show (its box, the kind of its medium and the name its
// callback gets), kept across a message said while it waits: the frame
// tick of its wait can say another (a chat line, a crew report), which
// would otherwise take its place and leave its box on the screen.
struct DialogMessage {
    int box = -1;
    int kind = kMediaNone;
    std::string name;
    bool haveName = false;
};
DialogMessage dialogSaveMessage();
void dialogRestoreMessage(const DialogMessage& message);
// Forgets the last movie's overlay.
void dialogClearOverlay();
// The media callbacks of lines that ended while playback was suspended,
// in order: run now, or freed.
void dialogRunPendingCallbacks();
void dialogFreePendingCallbacks();
int dialogPendingCallbackCount();
// Frees what the module holds (the kept name, the pending callbacks, the
// movie list).
void dialogMediaShutdown();

// Back to the start, the flag word at 2 (tests).
void dialogMediaReset();
