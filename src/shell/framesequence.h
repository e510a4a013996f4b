// Numbered picture sequences as 3D sprites.
#pragma once

#include "host/types.h"

// Loads the numbered pictures of a pattern ("expl%02d.gfx" gives
// expl01.gfx, expl02.gfx, ...; each name resolved by gameResolvePath) into
// one 3D sprite with the given flags, every frame with `value` as its
// scale; pictures are remapped to the game palette unless the flags hold
// kSpriteCoverage. Width and height (when given) receive the last
// picture's size. Null when the first picture is missing or the pattern
// holds anything but one integer conversion.
struct Sprite3D;
Sprite3D* loadFrameSequence(const char* pattern, u32 flags, int* width, int* height, float value);
