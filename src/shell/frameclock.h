// The frame clock: the time of the simulated step and the number of frames
// drawn. The frame tick (game/gameloop) moves it; every module that steps
// or animates by the frame reads it here.
//
// A tick reads the host's millisecond tick (frameClockStart): the frame
// delta is the time since the last simulated step, 10 ms when there was
// none. A simulated step (or a paused tick) ends with frameClockEndStep,
// which makes the current tick the last one.
#pragma once

#include "host/types.h"

constexpr u32 kSimulationStep = 10;  // ms: the shortest simulated step

// Reads the tick and gives the frame delta since the last simulated step.
u32 frameClockStart();
// The current tick becomes the last simulated one.
void frameClockEndStep();
// One more frame drawn.
void frameClockCountFrame();

// The next tick simulates at once with a delta of at least 10 ms.
void gameResetFrameTimer();
// Forgets the last simulated step (entering and leaving space flight), so
// the next tick simulates at once with a delta of 10 ms.
void gameClearLastSimulatedTick();
u32 gameGetFrameDelta();
u32 gameGetFrameCount();

// Back to the start (tests).
void frameClockReset();
