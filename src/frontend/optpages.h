// The video, sound and controls pages of the options (pages 13, 14 and 15
// of the main menu), drawn over the page's background picture. Every
// change takes effect at once; the pages write what changed to
// "options.cfg":
//   - video: toggles for specular highlights, textures, many stars, lens
//     flares, movie sprites and animations (each written when switched),
//     the difficulty (written on every exit), the gamma (0.50-1.49) and
//     the message display time (at least 0.5 s; both written on exit when
//     changed), and the preview ship turning over a moving starfield;
//   - sound: toggles for sound, speech, subtitles and music (at least one
//     of speech and subtitles stays on), the effects and music volumes
//     with a test sound ("zeltor.sfx"); the volumes, speech and subtitles
//     are written when they differ from what the page found;
//   - controls: joystick steering, the joystick's calibration, and the
//     game speed (no slider in a network game; written on exit when
//     changed).
// The options must be open (optionsOpen) for the labels and the preview
// ship.
#pragma once

#include "host/types.h"

// ---- the pages' callbacks (the main menu's page table) -------------------------------------

int optionsVideoInit();
int optionsVideoUpdate(int key);
int optionsVideoExit();
int optionsSoundInit();
int optionsSoundUpdate(int key);
int optionsSoundExit();
int optionsControlsInit();
int optionsControlsUpdate(int key);
int optionsControlsExit();

// ---- the buttons' and sliders' handlers ------------------------------------------------------

// Video toggle i (0 specular ... 5 animations) switched (event 0 or 1).
void graphicsGroupDispatch(i32 index, int event);
// Sound toggle i (0 sound, 1 speech, 2 subtitles, 3 music): event 0 on,
// 1 off.
void soundGroupDispatch(i32 index, int event);
// The controls page's push button i (0 calibration) clicked (event 1).
void controlGroupDispatch(i32 index, int event);

// The sliders' values: gamma = (position + 50) / 100; the message time
// position / 10 seconds, at least 0.5; a volume position * 32767 / 99; the
// game speed position / 99. And back, for the start positions (clamped to
// the slider's 0-99).
double optionsGammaOf(int position);
float optionsMessageTimeOf(int position);
int optionsVolumeOf(int position);
float optionsGameSpeedOf(int position);
int optionsGammaPosition(double gamma);
int optionsMessageTimePosition(double seconds);
int optionsVolumePosition(int volume);
int optionsGameSpeedPosition(float speed);

// ---- the starfield behind the preview ship ---------------------------------------------------

constexpr int kPreviewStars = 100;
constexpr int kPreviewFewStars = 50;

struct PreviewStar {
    int x, y;    // inside the view, or on its right or bottom edge
    int speed;   // 1 or 2 pixels a step, on both axes
    int colour;  // palette entry 195-207
};

// The stars for a view of width x height pixels: each drawn with the
// game's generator (x, y, speed, colour) and moved one step.
void optionsStarfieldInit(int width, int height);
// The object view's background routine: clears the current view and moves
// the first 100 stars (50 with the few-stars option) one step, plotting
// each; into the 16-bit back buffer while the 3D device draws, else into
// the view's own 8-bit picture.
void optionsStarfieldDraw();
const PreviewStar* optionsStarfield();

// Everything back to the start: the pages' state freed (tests).
void optionsPagesReset();
