#include "media/flic.h"

void flicInit() {}
void flicExit() {}
