// The movie player.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

void movieInit(int videoMode);
void movieSetSubtitleFont(int font);
void movieSetSubtitleNameFunc(const char* (*hook)(const char* name));
void movieEnableSound(int on);
void movieClose();
void movieStep();
