// A ship's sound effects: flat (".sfx") for the player's own ship,
// positioned in space (".efx") for every other ship. A sound kept in one of
// the ship's slots replaces the slot's old sound and belongs to the ship
// sounds' group; a sound that nobody keeps deletes itself when it ends.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"
#include "media/sound.h"

struct ShipRecord;

// soundAllocate type bit: the layer deletes the sound when it ends.
constexpr u32 kShipSoundAutoDelete = kSoundTypeAutoDelete;
// Mode bits every positioned sound gets: 3D and volume control.
constexpr u32 kShipSoundPositioned = kSoundMode3D | kSoundModeVolume;

// `slot` is one of the ship's sound slots, or null; `soundType` and
// `soundMode` are soundAllocate's type bits (kSoundType*) and mode bits
// (kSoundMode*). 1 playing, 0 not.
int shipPlaySound(ShipRecord* ship, const char* name, SoundRecord** slot, u32 soundType,
                  u32 soundMode, int stereo, SoundEndFn endCallback, void* callbackData,
                  const SoundFileIO* fileHooks);
// Read buffers are set only when neither value is -1.
int shipPlaySoundAt(const char* fileName, const i32* quadrant, const i32* sector, const i32* system,
                    const Point3D* position, SoundRecord** slot, u32 soundType, u32 soundMode,
                    SoundEndFn endCallback, void* callbackData, const SoundFileIO* fileHooks,
                    int readBufferCount, int readBufferSize);
int shipPlaySoundFlat(const char* fileName, SoundRecord** slot, u32 soundType, u32 soundMode,
                      int stereo, SoundEndFn endCallback, void* callbackData,
                      const SoundFileIO* fileHooks, int readBufferCount, int readBufferSize);
// shipPlaySound with an end callback that empties the slot.
int shipPlayEffect(ShipRecord* ship, const char* name, SoundRecord** slot, u32 soundType,
                   u32 soundMode, int stereo);
// shipPlaySoundAt with an end callback that empties the slot.
int shipPlayEffectAt(const char* fileName, const i32* quadrant, const i32* sector,
                     const i32* system, const Point3D* position, SoundRecord** slot, u32 soundType,
                     u32 soundMode);
// An end callback that empties the slot it is given.
void shipSoundEmptySlot(void* slot, int reason);
// A delete callback that empties the slot it is given.
void shipSoundClearSlot(void* slot);
