/*
 * Pairs the start and stop of the widgets; the input filter is added once they run.
 */
#include "game/toolkit/screen.h"

#include "game/toolkit/widget.h"
#include "game/toolkit/winoutput.h"
#include "game/toolkit/winsys.h"

void initScreenSystem() {
    win_widgets_init();
    windowAddInputFilter(win_register_filter);
}

void closeScreenSystem() { win_widgets_shutdown(); }
