#include "space/weapons/zeltor.h"

void initZeltor() {}
void zeltorExit() {}
void zeltorUpdateAll() {}
void zeltorDrawAll() {}
