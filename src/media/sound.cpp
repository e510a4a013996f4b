#include "media/sound.h"

void soundSetNameFunc(const char* (* /*hook*/)(const char* name)) {}
void soundSetMemoryFuncs() {}
int soundInit(int /*device*/, int /*voices*/, int /*bufferSize*/, int /*streamSize*/,
              int /*rate*/) {
    return 0;
}
void soundClose() {}
void soundUpdate() {}
