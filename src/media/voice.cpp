#include "media/voice.h"

void voiceUpdate() {}
