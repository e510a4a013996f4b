// The sensor glitch: the picture distortion that the bridge panels and the
// space view show while the player's sensors are weak. Each caller keeps a
// glitch state (made on first use); a glitch starts at random, the weaker
// the sensors the more often, and lasts until its deadline.
//
// Every draw comes from randomNext, in a fixed order: the start chance,
// the deadline, the kind, the eight row offsets, then the pixels.
#pragma once

#include "host/types.h"

struct ShipRecord;

// Glitch kinds (one bit each; a caller's mask allows some of them).
constexpr int kGlitchBlank = 1;     // filled with colour 0
constexpr int kGlitchShade = 2;     // every pixel mixed toward white
constexpr int kGlitchShift = 4;     // rows shifted sideways
constexpr int kGlitchPixels = 8;    // pixel noise
constexpr int kGlitchLines = 16;    // pixel noise on every third row
constexpr int kGlitchNothing = 32;  // nothing drawn
constexpr int kGlitchKinds = 0x3F;

// Above this sensor efficiency (times the factor) nothing glitches.
constexpr float kGlitchCeiling = 0.66f;

struct ShipGlitchState {
    bool running;
    bool endless;  // no deadline
    u32 deadline;  // ms of the system tick
    int kind;
    int active;  // set when a frame was drawn
};

// Draws into the 8-bit picture (`width` x `height`, rows `pitch` apart);
// kind 16 on the 16-bit Direct3D path draws into the back buffer over the
// current view instead. `slot` holds the caller's state; `duration` 0
// makes a glitch without end. 1 when a glitch ran this frame.
int shipSensorGlitch(ShipRecord* ship, u8* pixels, int width, int height, int pitch,
                     ShipGlitchState** slot, int kindMask, float factor, int duration);
void shipGlitchFree(ShipGlitchState*& state);

// The colour ramp (eight shades of white) and white's mix table, taken at
// the ship module's start and given back at its end.
void shipGlitchInitTables();
void shipGlitchFreeTables();
const u8* shipGlitchNoiseColours();
void shipGlitchReset();
