// Ship control operations: location, stopping, Impulse power and speed,
// the warp factor, the player's fire entry, hide, unscannable and friendly
// marks, weapon colours, script handlers, the ship's own crew messages,
// shield blocking under fog, repair to a percentage, the transporter.
#pragma once

#include "host/types.h"
#include "ship/core/ship.h"

struct ScriptProgram;

// Quadrant forced to 0, 0, 0; sector and system kept to 4 bits. The player's
// ship moves the current star system (and the external camera with it).
void shipSetLocation(ShipRecord* ship, const i32* quadrant, const i32* sector, const i32* system);
void shipStopMotion(ShipRecord* ship);
i32 shipGetResourcePower(const ShipRecord* ship, const ShipResource* resource);
float shipGetMaxSpeed(const ShipRecord* ship);
float shipSetImpulseSpeed(ShipRecord* ship, float speed);
float shipGetWarpFactor(ShipRecord* ship);
// The player's fire command; `mode` is a fire mask (kFirePrimary or
// kFireSecondary with kFireForward or kFireAft). Nothing when the ship has
// no resource for a weapon asked for.
void shipPlayerFire(ShipRecord* ship, int mode);
void shipHide(ShipRecord* ship, int on);
void shipMarkUnscannable(ShipRecord* ship, int on);
void shipSetFriendly(ShipRecord* ship, int on);
void shipSetPhotonColor(ShipRecord* ship, u8 colour);
void shipSetZeltorColor(ShipRecord* ship, u8 colour);
void shipSetFailureHandler(ShipRecord* ship, ScriptProgram* program, i32 procedure);
int shipSetResourceUseHandler(ShipRecord* ship, const char* name, ScriptProgram* program,
                              i32 procedure);
int shipSetResourceActivateHandler(ShipRecord* ship, const char* name, ScriptProgram* program,
                                   i32 procedure);
void shipSetDeathMessage(ShipRecord* ship, const char* speaker, const char* text,
                         const char* voice);
void shipSetDisabledMessage(ShipRecord* ship, const char* speaker, const char* text,
                            const char* voice);
void shipSetPlanetMessages(ShipRecord* ship, const char* speaker1, const char* text1,
                           const char* voice1, const char* speaker2, const char* text2,
                           const char* voice2);
// Frees the ship's four messages (the ship is being freed).
void shipFreeMessages(ShipRecord* ship);
void shipBlockShieldsAll(int on);
int shipShieldsBlocked();
// A destroyed resource is refused with its message.
void shipRepairResourceTo(ShipResource* resource, int percent);
// The transporter key: the "Transporter" resource's use behaviour, after
// switching it on (and off again afterwards) when it is off.
void shipUseTransporter(ShipRecord* ship);
void shipControlReset();
