#include "space/weapons/zeltor.h"

void zeltorUpdateAll() {}
void zeltorDrawAll() {}
