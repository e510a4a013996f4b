#include "station/objint.h"

void objintSetPageFlip(int /*on*/) {}
int objintGetPageFlip() { return 0; }
