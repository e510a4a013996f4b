/*
 * Defines empty init, exit, update and draw functions.
 */
#include "space/fire.h"

void fireInit() {}
void fireExit() {}
void fireUpdateAll() {}
void fireDrawAll() {}
