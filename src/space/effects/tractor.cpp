/*
 * Provides empty start and end functions that do nothing.
 */
#include "space/effects/tractor.h"

void tractorInit() {}
void tractorExit() {}
