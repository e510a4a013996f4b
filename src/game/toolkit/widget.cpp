/*
 * Fixed answers: timers report 1, updates 0, and the rest ignores its arguments.
 */
#include "game/toolkit/widget.h"

int win_register_run_timers() { return 1; }
int win_register_update_all() { return 0; }
void win_statusbar_increment(float /*fraction*/) {}
void win_remove_window_widgets(int /*windowId*/) {}
