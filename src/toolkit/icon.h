// The icon manager: a picture turned into a one-frame 3D sprite that stays
// right when the game palette changes. Each icon keeps an untouched copy
// of its pixels and its own palette; the sprite's step callback copies the
// pixels back and remaps them to the current game palette.
//
// Icon names come from data files: a name pattern may hold one integer
// field ("%d", "%0Nd", frame 0 is named); any other conversion is refused
// with a debug line. Names are kept to 15 characters.
#pragma once

#include "host/types.h"

struct Sprite3D;

constexpr int kIconNameSize = 16;  // 15 characters kept
constexpr u32 kIconSpriteFlags = 0x4080;

void iconMgrInit();
// Reports the icons still loaded; frees nothing.
void iconMgrClose();
// An icon sprite from the picture the pattern names for frame 0, at a
// position, with a frame value; null when the picture does not load.
Sprite3D* iconMgrLoad(u32 flags, const char* pattern, float x, float y, float z, float value);
// The sprite's step callback: the pristine pixels remapped again; 1.
i32 iconMgrRemap(Sprite3D* sprite, u32 record);
void iconMgrFree(Sprite3D* icon);

// Formats an icon name pattern with the number 0 into out (size bytes);
// false (and a debug line) for a pattern that is not one integer field.
bool iconFormatName(const char* pattern, char* out, int size);
int iconCount();
// Forgets every record (tests; the sprites are the owners').
void iconReset();
