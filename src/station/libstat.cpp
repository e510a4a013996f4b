#include "station/libstat.h"

void libstatInit() {}
