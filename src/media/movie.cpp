#include "media/movie.h"

void movieInit(int /*videoMode*/) {}
void movieSetSubtitleFont(int /*font*/) {}
void movieSetSubtitleNameFunc(const char* (* /*hook*/)(const char* name)) {}
void movieEnableSound(int /*on*/) {}
void movieClose() {}
void movieStep() {}
int moviePlay(int /*windowId*/, const char* /*name*/) { return 0; }
int moviePlayRect(int /*windowId*/, const char* /*name*/, int /*x*/, int /*y*/, int /*width*/,
                  int /*height*/) {
    return 0;
}
int movieSetFlags(int /*flags*/) { return 0; }
int movieIsPlaying() { return 0; }
void movieAbort() {}
