#include "game/toolkit/screen.h"

void initScreenSystem() {}
void closeScreenSystem() {}
