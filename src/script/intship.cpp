#include "script/intship.h"

int interpretNewHandle(void* /*object*/, int /*kind*/) { return 0; }
void interpretFreeHandle(void* /*object*/, int /*kind*/) {}
