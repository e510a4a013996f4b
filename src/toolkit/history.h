// The message history: the lines of crew and game messages of a mission,
// newest first, and how many of the newest lines the info bar shows and
// for how long. Every shown line has its own timed event; when it fires
// the oldest shown line goes and the info bar is drawn again.
//
// With a limit of N the history keeps at most N - 1 messages. The getters
// return arrays of copies (tracked allocator) that the caller frees with
// historyFreeLines.
#pragma once

constexpr int kHistoryDefaultMs = 5000;

void historyInit(int maxShown, int limit, float seconds);
void historyAddMessage(const char* text);
void historyTrim();
// Starts n display timers; n, or 0 for n <= 0.
int historyShowLines(int n);
void historyStartDisplayTimer();
void historyPopDisplayLine();
// Copies of every message, oldest first; null and 0 when empty.
char** historyGetAll(int* count);
// Copies of the newest shown lines, oldest first (at most as many as
// there are messages).
char** historyGetDisplayed(int* count);
void historyFreeLines(char** lines, int count);
double historyGetDisplayTime();  // seconds
void historySetLimits(int maxShown, int limit, float seconds);
void historyClear();
void historyShutdown();

// For tests: the counts and the display time in milliseconds.
int historyMessageCount();
int historyShownCount();
int historyDisplayMs();
void historyReset();
