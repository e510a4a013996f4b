// The player's settings: the option word, with its bits in the one table
// below, and the sound-effects volume. Both are kept by the configuration
// target (shell/config.h), which the configuration files fill and the
// options screen changes; every module reads them here.
#pragma once

#include "host/types.h"

// Bits of the option word, each with the configuration key that sets it.
constexpr u32 kOptSpecular = 0x1;            // "specular"
constexpr u32 kOptTextureOff = 0x2;          // "texture_off"
constexpr u32 kOptFewStars = 0x4;            // "few_stars"
constexpr u32 kOptNoInfobar = 0x8;           // (no key): new crew messages leave the info bar down
constexpr u32 kOptLensFlare = 0x40;          // "lensflare"
constexpr u32 kOptFullscreen = 0x80;         // "fullscreen": the bridge opens on its full view
constexpr u32 kOptMovieSprite = 0x100;       // "moviesprite"
constexpr u32 kOptDifficultyEasy = 0x200;    // "difficulty" 0 (or another value)
constexpr u32 kOptDifficultyMedium = 0x400;  // "difficulty" 1
constexpr u32 kOptDifficultyHard = 0x800;    // "difficulty" 2
constexpr u32 kOptDifficultyMask = 0xE00;
constexpr u32 kOptSoundEnable = 0x1000;  // "soundenable": sound effects on
constexpr u32 kOptMusic = 0x2000;        // "music"
constexpr u32 kOptAnims = 0x4000;        // "anims"
constexpr u32 kOptionWordInitial = 0x7341;

// True when all the given bits are set.
int optionsTestFlag(u32 bits);
void optionsSetFlag(u32 bits);
// The sound-effects volume, 0 to 32767: the configuration target's.
int optionsGetEfxVolume();
void optionsSetEfxVolume(int volume);
// Clears the word and the effects volume (tests).
void optionsReset();
