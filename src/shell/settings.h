// The player's settings: the option word, with its bits in the one table
// below, and the sound-effects volume. The configuration files set them at
// start (shell/config.h), the options screens and the full-view key change
// them, and every module reads them here. Nothing writes the word itself to
// disk: each screen writes its own configuration keys.
//
// A new effects volume and a new difficulty also reach the layers above
// the shell (the movie sound, the AI) through ShellFrontendHooks
// (shell/hooks.h).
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
// Specular, lens flares, movie sprites, difficulty 0, sound, music, anims.
constexpr u32 kOptionWordInitial = 0x7341;
// "efxvolume", 0 to 32767.
constexpr int kEfxVolumeInitial = 32767;

// When not all the bits are set, sets them all; otherwise clears them all.
void optionsToggleFlag(u32 bits);
// True (1) when all the given bits are set.
int optionsTestFlag(u32 bits);
void optionsSetFlag(u32 bits);
void optionsClearFlag(u32 bits);
// The whole word (tests and diagnostics).
u32 optionsWord();

// One of kOptDifficultyEasy, Medium and Hard: the difficulty bits are
// cleared and that one set, and the AI's difficulty becomes 0, 1 or 2
// (any other bit counts as 0).
void optionsSetDifficulty(u32 bit);

// The sound-effects volume; a new one is also the movie sound's volume.
int optionsGetEfxVolume();
void optionsSetEfxVolume(int volume);

// The word and the volume back to their values at start (tests).
void optionsReset();
