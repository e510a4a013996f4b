// The sound layer.
// Stand-in until the module is built: start-up and service do nothing;
// sound records are kept and their calls recorded (loads, rewinds, groups,
// plays) so that the modules that play sounds can be tested. Listed under
// "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <cstdint>

#include "host/types.h"

struct SoundRecord;
using SoundDeleteCallback = void (*)(SoundRecord* sound, std::uintptr_t data);

struct SoundRecord {
    char name[64];
    u32 flags;
    u32 state;  // 1 done, 2 playing, 8 paused
    int group;
    float position[3];
    int rewinds;
    int plays;
    SoundDeleteCallback deleteCallback;
    std::uintptr_t deleteData;
};

void soundSetNameFunc(const char* (*hook)(const char* name));
void soundSetMemoryFuncs();
int soundInit(int device, int voices, int bufferSize, int streamSize, int rate);
void soundClose();
void soundUpdate();

SoundRecord* soundAllocate(u32 flags, int type);
// 0 on success.
int soundLoad(SoundRecord* sound, const char* name);
// Calls the delete callback, then frees the record.
void soundDelete(SoundRecord* sound);
void soundRewind(SoundRecord* sound);
void soundSetGroup(SoundRecord* sound, int group);
void soundSetDeleteCallback(SoundRecord* sound, SoundDeleteCallback callback, std::uintptr_t data);
// Records alive (tests).
int soundCountRecords();
