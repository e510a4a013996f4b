#include "media/audio.h"

void audioInit(int (* /*nameHook*/)(char* name)) {}
void audioExit() {}
