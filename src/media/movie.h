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
// 0 when the movie started (in the whole window, or a rectangle of it).
int moviePlay(int windowId, const char* name);
int moviePlayRect(int windowId, const char* name, int x, int y, int width, int height);
int movieSetFlags(int flags);  // 0
int movieIsPlaying();
void movieAbort();
