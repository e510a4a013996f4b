/*
 * Gives the icon manager start and close steps that do nothing.
 */
#include "game/icon.h"

void iconMgrInit() {}
void iconMgrClose() {}
