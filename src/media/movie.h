// The movie playback module: the game's one entry to full-motion movies.
// It opens a movie file through the file database and plays it with the
// RPF stream player into a window of the platform library, over the whole
// window or into a rectangle of it, drawing each frame straight to the
// screen or through the window's buffer, one frame per tick (movieStep,
// run by the window toolkit's update). It shows per-language subtitles
// under the picture, controls the movie sound, and keeps a copy of the
// last frame when a movie ends. One movie plays at a time.
#pragma once

#include "host/types.h"

// movieSetFlags bits.
constexpr int kMovieScaled = 0x1;   // stretched 4/3 wide
constexpr int kMovieDirect = 0x2;   // straight to the screen
constexpr int kMovieCentred = 0x4;  // straight to the screen, centred in the window
constexpr int kMovieSubtitles = 0x8;

void movieInit();
int movieSetFlags(int flags);  // 0; the flags hold for the next movie only
// 0 when the movie started, 1 when refused (a movie plays, or the file is
// missing).
int moviePlay(int windowId, const char* name);
int moviePlayRect(int windowId, const char* name, int x, int y, int width, int height);
void movieStep();
void movieAbort();
int movieIsPlaying();
void movieEnd(int closePlayer);
void movieClose();                // also drops the last frame copy
void movieSetVolume(int volume);  // 0..32767
void movieEnableSound(int on);
void movieSetSubtitleFont(int font);  // -1 keeps the current font
void movieSetSubtitleNameFunc(const char* (*hook)(const char* name));
// The last frame copy (row bytes x height bytes) with its size and the
// rectangle it was shown in; 0 when there is none (nothing written).
int movieGetSpriteInfo(u8** buffer, int* width, int* height, int* x, int* y, int* shownWidth,
                       int* shownHeight);

// State for tests.
struct MovieView {
    bool playing = false;
    int state = 0;  // 0x1 error, 0x2 abort, 0x4 direct, 0x8 centred, 0x10 subtitles
    int window = -1;
    int subtitles = 0;  // entries not yet shown
    bool soundEnabled = false;
};
MovieView movieView();

// Back to the start (tests): the movie ended without the player.
void movieModuleReset();
