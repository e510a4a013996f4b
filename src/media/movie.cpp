#include "media/movie.h"

void movieInit(int /*videoMode*/) {}
void movieSetSubtitleFont(int /*font*/) {}
void movieSetSubtitleNameFunc(const char* (* /*hook*/)(const char* name)) {}
void movieEnableSound(int /*on*/) {}
void movieClose() {}
void movieStep() {}
