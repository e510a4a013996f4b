// Movie sprites: small movies laid over a window of the interface (a crew
// member's face on a bridge screen). A sprite's ".rpf" file and its alpha
// file are held in memory; its frames are decoded one by one through a
// sprite stream of the movie player and composited into the window over
// the background they cover, through each frame's mask (transparent,
// opaque and blended runs). Sprites run at their own frame rate, are kept
// in layer order, can be chained to a following movie of the same size,
// and report their end through a callback. All per-frame work runs only
// while the "moviesprite" option (bit 256) is on.
//
// The alpha file ("MRA0", big-endian): an unused word, the largest mask,
// width, height, then per frame a 32-bit length and the mask: per row,
// 16-bit runs covering the width (bit 15: transparent; bit 14: opaque;
// neither: blended, that many alpha bytes following, padded to even).
// Nothing in it is trusted: a mask longer than the alpha buffer, a size
// that differs from the stream's frame, or runs that pass a row end the
// sprite's movie.
#pragma once

#include "host/types.h"
#include "krx/gfx/rect.h"

struct MovieSprite;

// The end callback: non-zero keeps the sprite (it usually chains a new
// movie or stops it), 0 frees it.
using MovieSpriteEndFn = int (*)(void* data);

constexpr int kMovieSpriteMax = 16;
constexpr u32 kMovieSpriteEnded = 0x1;
constexpr u32 kMovieSpriteStopped = 0x2;

void movieSpriteSetSurface();
// A new sprite at (x, y) of a window, in a layer, at a frame rate (-1
// keeps 10), or null.
MovieSprite* movieSpriteCreate(const char* movie, const char* alpha, int x, int y, int layer,
                               int rate, int window);
MovieSprite* movieSpriteCreateEx(const char* movie, const char* alpha, int x, int y, int layer,
                                 int window);
// Chains a new movie of the same size into the sprite and shows its first
// frame; a failure frees the sprite, another size ends the program.
void movieSpriteOpen(MovieSprite* sprite, const char* movie, const char* alpha);
void movieSpriteSetCallback(MovieSprite* sprite, MovieSpriteEndFn callback, void* data);
void movieSpriteStop(MovieSprite* sprite);
void movieSpriteUpdateAll();
void movieSpriteFlushAll();
void movieSpriteResetTimers();
// Composites again every sprite that overlaps a rectangle of its window
// (left, top, right, bottom) that was just redrawn beneath it; returns how
// many it laid over the rectangle.
int movieSpriteRedrawRect(const Rect& rect);
void movieSpriteFree(MovieSprite* sprite);
void movieSpriteFreeAll();

// The parts of a width x height box outside its drawn rectangle, as up to
// four strips (above across the width, left and right over the drawn
// rows, below across the width; empty ones left out), in box coordinates.
int movieSpriteStrips(int width, int height, const Rect& drawn, Rect out[4]);

// The milliseconds a sprite update adds (the game's frame delta unless a
// test sets another source).
void movieSpriteSetTimeSource(u32 (*source)());

// State for tests.
struct MovieSpriteView {
    int window = -1;
    int x = 0, y = 0, width = 0, height = 0;
    int layer = 0;
    u32 time = 0;
    int rate = 0;
    u32 flags = 0;
    bool updated = false;
    bool backgroundSaved = false;
    Rect drawn{0, 0, -1, -1};
    int framesStepped = 0;
};
MovieSpriteView movieSpriteView(const MovieSprite* sprite);
MovieSprite* movieSpriteFirst();
MovieSprite* movieSpriteNext(const MovieSprite* sprite);

void movieSpriteReset();
