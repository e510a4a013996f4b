#include "frontend/mainmenu.h"

void mainMenuInit() {}
void menuFreeMissionFlags() {}
