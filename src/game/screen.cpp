#include "game/screen.h"

void initScreenSystem() {}
void closeScreenSystem() {}
