// Script sounds and movies: the operations soundplay ... sounddelete on 32
// sound slots of the scripts' own, and playmovie, playmovierect,
// stopmovie and setmovieflags. A program that starts a movie waits until
// no movie plays and no second dialog level is open.
//
// A script sound handle is 0xA0000000 OR the slot; -1 is none. Sound
// failures are no script errors: the handle -1 comes back and the reason
// goes to the debug channel.
#pragma once

#include "host/types.h"

struct SoundRecord;

constexpr int kScriptSoundSlots = 32;
constexpr u32 kScriptSoundTag = 0xA0000000;

// Plays a (mapped) file with the play flags: 0x1 loop, 0x2 and 0x200 the
// layer's mode and type (0x200 also pausable), 0x1000 and 0x2000 stereo
// modes 2 and 3. The handle, or -1 (0xFFFFFFFF) when no slot is free or
// the layer fails.
u32 intlibSoundPlay(const char* file, i32 flags);
// Stops a playing sound, deletes it and empties the slot: 1, also for the
// handle -1; 0 for a handle that names no occupied slot.
int intlibSoundStop(u32 handle);
void intlibStopAllSounds();
// 1 on success. A sound started without flag 0x200 is stopped by a pause
// and played from its start by a resume; a pausable one pauses and goes
// on where it was.
int intlibSoundPause(u32 handle);
int intlibSoundResume(u32 handle);
// A playing sound starts again; one that is not playing is left alone.
int intlibSoundRewind(u32 handle);
// The end routine given to the layer: the reason 1 (finished) empties the
// slot; the layer frees the sound itself.
void intlibSoundEnded(int slot, int reason);
// The sound of a slot, or null (tests).
SoundRecord* intlibSoundInSlot(int slot);

void intsoundRegisterOperations();
// Forgets the slots without touching the layer (tests; the layer's own
// reset frees the sounds).
void intsoundReset();
