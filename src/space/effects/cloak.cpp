#include "space/effects/cloak.h"

void cloakDrawAll() {}
