// Voice playback: one spoken line at a time during space flight. Each line
// has a priority (smaller is more urgent; 0 is always accepted): a more
// urgent line cuts off the one playing, a less urgent one is refused. With
// speech off (or a voice file that will not load) a line is not heard but
// takes its time: a timed event as long as the file stands in for it. The
// caller's end callback runs exactly once, with reason 1, for every line
// that was accepted.
#pragma once

#include "host/types.h"
#include "media/sound.h"

constexpr int kVoiceIdle = 0x7FFFFFFF;

// No line, idle priority, speech enabled; copies the sound layer's default
// file hooks (only their open hook is used).
void voiceInit();
// 1 when the line was accepted (heard or timed), 0 when refused. `sound`
// (may be null) receives the playing sound, or null.
int voicePlay(const char* name, SoundRecord** sound, u32 type, u32 mode, int priority,
              SoundEndFn callback, void* data);
void voiceStop();       // ends the current line at once (its callback runs)
void voiceStopSound();  // the same
int voiceGetPriority();
void voiceEnable(int on);  // off also stops the current line
// The per-frame hook: runs the crew-message queue.
void voiceUpdate();

// Whether a voice file is looked up in the mission's database: a name
// whose part after the last '\' or '/' starts with 'm' or 'n' and two
// digits.
bool voiceInMissionDatabase(const char* name);

// Back to the state before voiceInit (tests).
void voiceReset();
