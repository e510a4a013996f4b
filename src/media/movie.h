// The movie player.
// Stand-in until the module is built: every routine records its call in
// the stand-in's log and returns what a test sets (a movie starts, and
// none is playing, by default). Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include <string>
#include <vector>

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

// The stand-in's log and results (tests).
struct MovieStandIn {
    std::vector<std::string> calls;  // "moviePlay(name)", "moviePlayRect(name,x,y,w,h)" ...
    int playResult = 0;              // of moviePlay and moviePlayRect
    int flagsResult = 0;             // of movieSetFlags
    int playing = 0;                 // of movieIsPlaying
};
MovieStandIn& movieStandIn();
void movieModuleReset();
