// Scripted dialogs and crew messages.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

// Start-up and shutdown of the dialog module (the script library calls
// them last at its start-up and first at its shutdown).
void dialogInit();
void dialogClose();
int saySetOptionWindow(int x, int y, int width, int height, const char* frame);
int saySetReplyWindow(int x, int y, int width, int height, const char* frame);
int saySetBorder(int x, int y);
void mmSetSuspended(int on);
