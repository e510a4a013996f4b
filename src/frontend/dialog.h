// Scripted dialogs and crew messages.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

int saySetOptionWindow(int x, int y, int width, int height, const char* frame);
int saySetReplyWindow(int x, int y, int width, int height, const char* frame);
int saySetBorder(int x, int y);
void mmSetSuspended(int on);
