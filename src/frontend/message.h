// Crew messages: a speaker, a text and a media name (usually a spoken
// line). Scripts queue them; the frame tick (through the voice layer's
// update) plays one at a time while no conversation runs and the game is
// not paused, the next only after the previous spoken line has ended,
// writing "speaker:  text" into the message history and popping the newest
// history lines up in the info bar across the top of the screen. Other
// modules say a message at once and wait for it (mmSayMessage), or drive
// one from their own loop (mmStartMessage, mmPollMessage, mmEndMessage).
// The module also owns the switches of the message and dialog system and
// its start-up and shutdown, and the history screen lives beside it
// (historyscreen.h).
#pragma once

#include "host/types.h"

// mmPollMessage's answers.
constexpr int kPollWaiting = 0;
constexpr int kPollQuit = 1;
constexpr int kPollSkipKey = 2;
constexpr int kPollEnded = 3;
constexpr int kPollNothingToWaitFor = 4;

// History mode -1 switches the system off.
constexpr int kHistoryOff = -1;

// ---- the queue ----------------------------------------------------------------

// While enabled, appends a message (copies of the three texts; null is
// empty); while disabled only the media callback runs with the media name.
// Whether a key skips a message or a dialog's line: Escape or space.
bool messageIsSkipKey(int key);

void mmQueueMessage(const char* speaker, const char* text, const char* media);
// Appends without the enabled test.
void mmQueueAdd(const char* speaker, const char* text, const char* media);
void mmQueueClear();
// The per-frame step: only while no conversation runs and playback is not
// suspended, the pending media callbacks first; then the head of the queue
// starts when no line of the dialog priority plays.
void mmQueueUpdate();
// The message system's per-frame work, which the voice layer's update runs:
// the queue's step.
void mmUpdate();
// The number of queued messages (tests).
int mmQueueLength();

// ---- messages said at once --------------------------------------------------------

// Says a message and, outside history mode, waits for it: a box without
// media ends after `timeoutSeconds` whole seconds have passed (0: never by
// itself). 0.
int mmSayMessage(const char* speaker, const char* text, const char* media, int timeoutSeconds);
// The same message for a caller with its own loop: starts the medium and,
// for no media or a spoken line with subtitles on, opens the box (its
// kind, 0-3); a poll with the key read (kPoll...); the end, stopping the
// medium when asked; the box (-1 none); whether its spoken line plays.
int mmStartMessage(const char* speaker, const char* text, const char* media);
int mmPollMessage(int key);
void mmEndMessage(int stopMedia);
int mmGetMessageBox();
int mmIsSoundPlaying();

// ---- the message log and the info bar ------------------------------------------------

// Word-wraps the text in font 100 to 515 pixels, adds each line to the
// message history and shows that many more lines; the number of lines.
int mmLogMessage(const char* text);
// 1 while the option word's bit 0x8 holds the info bar back.
int mmInfobarSuppressed();
// The script window "infobar" at the top of the screen with the history
// lines on show (deleted when none is left); its removal.
void infobarShow();
void infobarClose();

// ---- the switches ------------------------------------------------------------------

// Off: nothing is queued or said and conversations are skipped; only the
// media callbacks run. Also switches the voice layer and empties the queue
// when off.
void mmSetEnabled(int on);
int mmIsEnabled();
// Played messages go to the history and the info bar (non-zero); -1
// switches the system off, any other mode on.
void mmSetHistoryMode(int mode);
int mmGetHistoryMode();
// Set while the game is paused: no message starts and the media callbacks
// of ended lines wait.
void mmSetSuspended(int on);
int mmIsSuspended();
// Deletes the dialog sound, empties the queue, stops the spoken line.
void mmStopAll();

// ---- start-up and shutdown ------------------------------------------------------------

// The script library's start-up: enabled, the history (3 lines shown, 100
// kept, the configured time), history mode 1, the voice layer, the program
// exit hook that clears the media callback, no pending callbacks.
void dialogInit();
// Its shutdown: the dialog module's tables and scroll settings, every
// conversation level, the history, the spoken line, the exit hook, the
// movie list and the pending callbacks; history mode 0.
void dialogClose();

// Back to the start (tests).
void messageReset();
