// Damage control: the second panel of the engineering system, and the
// repair allocation it drives. Every resource that can be damaged has a
// repair time T (larger is slower) and the base time B it was built with;
// the player moves repair time between resources so that the sum of T
// stays the sum of B. Each row has a slider, a lock and a damage bar. The
// bridge's damage-control submenu drives the same allocation through
// engineerInitDC, engineerGetDCSlider, engineerSetDCPriority,
// engineerIsDCLocked and engineerExitDC.
//
// A slider position p runs from 0 (slowest, T = 3B) to 1 (fastest,
// T = 500): p(T) = 1 - (T - 500) / (3B - 500); sliders work in integers
// p x 10^7. The list holds at most 20 entries: the lock and saved tables
// are positional, so a list is always built the same way (the ship's
// usable resources that engineerSystemFilter passes, the first 20).
//
// The allocation outlives the panel: the tables are reset at start-up and
// when the player's ship is deleted, held while it dies, and applied again
// to the next ship the player takes.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct ShipResource;
struct ShipSystem;

constexpr int kDamageControlEntries = 20;
constexpr i32 kDamageControlScale = 10000000;
constexpr float kFastestRepair = 500.0f;

// ---- the panel --------------------------------------------------------------------------

void damageControlInterface(ShipRecord* ship, ShipSystem* system);
// Press: 84 the transporter, 85 the reset, an entry index selects it;
// release: 99 hands over to engineering.
void damageControlButtonHandler(i32 code, int event);
// The lock button's callback: entry `index` is locked while its button
// "sliderwin<index>" is pressed.
void engineerDCLockToggle(i32 index, int event);
// The rows: readouts, damage bars and sliders (with the pending reset and
// restore steps).
void engineerDrawDCPanel();
// The damage bar's colour of a resource as 15-bit RGB (0 for a destroyed
// one), at the tick count given (a disabled, nearly dead resource blinks).
u16 engineerDCBarColour(const ShipResource* resource, u32 ticks);
// The arrow keys of the panel: 333 right (faster), 331 left (slower).
void engineerDCArrowKey(int key);

// ---- the list ---------------------------------------------------------------------------

// The submenu's list: built (and marked active) from the ship, and freed.
void engineerInitDC(ShipRecord* ship);
void engineerExitDC();
bool damageControlListActive();
// 1 when the resource is "shields" (any case) or has damage areas, or a
// sub-resource passes.
int engineerSystemFilter(const ShipResource* resource);
// The damage-control list of a ship into the shared station list.
void engineerBuildDCList(ShipRecord* ship);

// ---- the allocation ---------------------------------------------------------------------

float engineerDCSliderPosition(const ShipResource* resource);
// How far the entry can move while the other unlocked entries make room.
float engineerDCUpperLimit(const ShipResource* resource);
float engineerDCLowerLimit(const ShipResource* resource);
// A slider's range callback: a = b = 0, range 10^7, the limits and the
// position, all times 10^7.
int engineerGetDCSlider(ShipResource* resource, i32* a, i32* b, i32* range, i32* upper, i32* lower);
// A slider's move: the entry takes the new position, the other unlocked
// entries share the difference, and the total comes back to the sum of
// the base times.
void engineerSetDCPriority(ShipResource* resource, int position);
void engineerDCNormalise();
// The Reset button: four steps of every lock off and every T back to B.
void engineerDCStartReset();
void engineerDCResetStep();
void engineerDCRestoreStep();
// The lock of the named entry of the ship's list; 0 when not found.
int engineerIsDCLocked(ShipRecord* ship, const char* name);

// The ship model's calls.
void engineerResetDC();
void engineerHoldDCValues();
void engineerRestoreDCValues(ShipRecord* ship);

// The tables (tests and the panel).
struct DamageControlValues {
    i32 locks[kDamageControlEntries] = {};
    float saved[kDamageControlEntries] = {};
    bool valid = false;
    bool hold = false;
    int restoreCountdown = 0;
    int resetCountdown = 0;
};
DamageControlValues& damageControlValues();

// Everything freed and back to the start (tests).
void damageControlReset();
