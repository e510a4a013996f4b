#include "script/intlib.h"

void intlibSetKeysEnabled(int /*on*/) {}
