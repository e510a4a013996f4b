// The sound layer.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

void soundSetNameFunc(const char* (*hook)(const char* name));
void soundSetMemoryFuncs();
int soundInit(int device, int voices, int bufferSize, int streamSize, int rate);
void soundClose();
void soundUpdate();
