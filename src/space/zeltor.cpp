/*
 * Both functions have empty bodies, so calling them changes and draws nothing.
 */
#include "space/zeltor.h"

void zeltorUpdateAll() {}
void zeltorDrawAll() {}
