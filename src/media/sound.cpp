#include "media/sound.h"

#include <cstdio>
#include <cstdlib>

namespace {
int g_records = 0;
}

void soundSetNameFunc(const char* (* /*hook*/)(const char* name)) {}
void soundSetMemoryFuncs() {}
int soundInit(int /*device*/, int /*voices*/, int /*bufferSize*/, int /*streamSize*/,
              int /*rate*/) {
    return 0;
}
void soundClose() {}
void soundUpdate() {}

SoundRecord* soundAllocate(u32 flags, int /*type*/) {
    auto* sound = static_cast<SoundRecord*>(std::calloc(1, sizeof(SoundRecord)));
    sound->flags = flags;
    ++g_records;
    return sound;
}

int soundLoad(SoundRecord* sound, const char* name) {
    std::snprintf(sound->name, sizeof sound->name, "%s", name ? name : "");
    return 0;
}

void soundDelete(SoundRecord* sound) {
    if (!sound) return;
    if (sound->deleteCallback) sound->deleteCallback(sound, sound->deleteData);
    std::free(sound);
    --g_records;
}

void soundRewind(SoundRecord* sound) {
    if (sound) ++sound->rewinds;
}

void soundSetGroup(SoundRecord* sound, int group) {
    if (sound) sound->group = group;
}

void soundSetDeleteCallback(SoundRecord* sound, SoundDeleteCallback callback, std::uintptr_t data) {
    if (!sound) return;
    sound->deleteCallback = callback;
    sound->deleteData = data;
}

int soundCountRecords() { return g_records; }
