/*
 * Changes a ship's alert level and carries the change through to its gated resources, model clip,
 * alarm sound and the network. shipRequestAlert asks the script first and then goes through
 * shipSetAlert, which others may call directly to skip that question. The one alarm is kept in
 * g_alert, so that a later change can stop it.
 */
#include "ship/control/alert.h"

#include "media/sound.h"
#include "script/intship.h"
#include "ship/control/shipsound.h"
#include "ship/core/create.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"

namespace {

constexpr u32 kGatingBits = kResRedAlert | kResYellowAlert | kResGreenAlert;
// The alarm streams, 16-bit, and deletes itself when done.
constexpr u32 kAlarmType = kSoundTypeStreamed | kSoundTypeAutoDelete;
constexpr u32 kAlarmMode = kSoundMode16Bit;

struct AlertState {
    SoundRecord* alarm = nullptr;
};

AlertState g_alert;

void soundAlarm(ShipRecord* ship, const char* name) {
    if (ship == shipGetPlayer())
        shipPlayEffect(ship, name, &g_alert.alarm, kAlarmType, kAlarmMode, 1);
}

void silenceAlarm() {
    if (SoundRecord* alarm = g_alert.alarm) {
        // Cleared before the delete, so nothing called from there finds the old sound through
        // shipAlarmSound.
        g_alert.alarm = nullptr;
        soundSetCallback(alarm, nullptr, nullptr);
        soundDelete(alarm);
    }
}

}  // namespace

void shipSetAlert(ShipRecord* ship, u32 level) {
    if (!ship || (ship->flags & kShipAlertMask) == level) return;
    // Dropping all the alert bits first keeps at most one set, whichever branch follows.
    ship->flags &= ~kShipAlertMask;
    if (level == kShipRedAlert) {
        ship->flags |= kShipRedAlert;
        shipApplyAlertGating(ship, kResRedAlert);
        shipSetClip(ship, "red");
        soundAlarm(ship, "redalrt1");
    } else if (level == kShipYellowAlert) {
        ship->flags |= kShipYellowAlert;
        shipApplyAlertGating(ship, kResYellowAlert);
        shipSetClip(ship, "yellow");
        soundAlarm(ship, "yelalrt1");
    } else if (level == kShipGreenAlert) {
        ship->flags |= kShipGreenAlert;
        shipApplyAlertGating(ship, kResGreenAlert);
        silenceAlarm();
        shipSetClip(ship, "green");
    }
    shipNetHooks().alertChange(ship, level);
}

void shipRequestAlert(ShipRecord* ship, u32 level) {
    // The same test as in shipSetAlert, made here too so that the script is not asked about a
    // level the ship already has.
    if (!ship || (ship->flags & kShipAlertMask) == level) return;
    if (!interpretShipAlertStatus(ship, level)) return;
    shipSetAlert(ship, level);
}

// A resource may carry several gating bits: one with red and yellow stays on when the ship goes
// from red to yellow, as the match is tested first. Ungated resources are not touched.
void shipApplyAlertGating(ShipRecord* ship, u32 bit) {
    if (!ship) return;
    for (int i = 0; i < ship->resourceCount; ++i) {
        ShipResource* r = ship->resources[i];
        if (r->flags & bit)
            shipTurnOnResource(r);
        else if (r->flags & kGatingBits)
            shipTurnOffResource(r);
    }
}

SoundRecord* shipAlarmSound() { return g_alert.alarm; }

// The sound layer's reset frees the sounds themselves.
void shipAlertReset() { g_alert = AlertState{}; }
