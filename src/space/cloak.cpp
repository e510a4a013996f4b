/*
 * Defines cloakDrawAll with an empty body: calling it changes nothing.
 */
#include "space/cloak.h"

void cloakDrawAll() {}
