// Text labels, edit fields and registered outputs.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

int win_register_run_timers();
int win_register_update_all();
// Moves the loading progress bar to a fraction (0-1) of its current phase.
void win_statusbar_increment(float fraction);
// Removes the labels and edit fields of a platform window.
void win_remove_window_widgets(int windowId);
