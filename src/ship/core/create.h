// Ship creation from a definition name: the definition file, the model's
// scenes for every level-of-detail range and every animation clip (shared
// by the ships of a class through the scene cache, scaled once per class),
// the weapon mounts and the tractor emitter read from the model's surface
// names, the damage areas, the shield map, the icons; then green alert.
// Beside it: the saved-state variant, the model-only ship for previews,
// the registry decals on the hull, the clip selection, and the ordered
// release of a ship.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct LwScene;
struct Object3D;

constexpr float kShipIconScale = 3.0f;
constexpr u32 kStateHidden = 0x400000;
constexpr u32 kStateCloaked = 0x4;
constexpr int kMaxMountNumber = 255;  // mount numbers in surface names run 1..255

// A ship of the definition at the position, or null (with "couldn't find
// object") when its model cannot be made. A name without a catalogue entry
// gives the "External Camera" pseudo-ship. A clip scene that cannot be
// loaded ends the program.
ShipRecord* shipCreate(const char* name, float x, float y, float z);
// shipCreate, then the saved state: 0x400000 hides the ship, 0x4 cloaks it
// at once when it has a Cloak.
ShipRecord* loadShipState(const char* name, u32 stateFlags, float x, float y, float z);
// A ship that has only the class's scene "<dir>_def.scs" (previews).
ShipRecord* shipCreateFromScene(const char* name, float x, float y, float z);

// Clips: the index of a clip by name (without case), or -1; switching the
// current scene to a clip (it continues from the old clip's frame when both
// play the same scene file the same way); the radius of the current scene.
int shipFindClip(const ShipRecord* ship, const char* name);
int shipSetClip(ShipRecord* ship, const char* name);
float shipSceneRadius(const ShipRecord* ship);

// The registry number on the hull: "<4 characters>top.pcx" and "...bot.pcx"
// of the texture directory on the "decal_top" and "decal_bottom" surfaces.
void shipApplyDecals(ShipRecord* ship);

// Releases everything the ship holds, in order, and the record.
void shipFree(ShipRecord* ship);
// Only the comm and probe lists and the model: mounts, object, icons,
// shield, scenes, beam visuals (the module reset, which frees the rest of
// a record itself).
void shipReleaseModel(ShipRecord* ship);

// The scene file of a clip (after the range prefix), clip names resolved;
// exposed for tests.
const char* shipClipSceneName(const ShipRecord* ship, int clip);
