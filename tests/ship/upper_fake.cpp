/*
 * Stands in for the layers above the ship model by giving it hook functions that write down what
 * they are asked instead of doing it. The hooks are plain functions without a context argument, so
 * they share one record, g_fake. installUpperLayersFake clears that record and hands the hooks
 * over in one table per layer; the ship model then calls them, and a test reads the result through
 * upperLayers(). Some answers run the other way: a test sets fields such as tractorRefusal or
 * networkOpen, and the hooks return what they find there.
 */
#include "upper_fake.h"

#include "host/files.h"
#include "ship/core/condition.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "toolkit/history.h"

namespace shiptest {
namespace {

// Reinstalling assigns over this object rather than replacing it, so a reference a test already
// holds stays valid and shows the cleared record.
UpperLayersFake g_fake;

// A std::string must not be built from a null pointer, so null is written as a dash; an empty
// string stays empty and can be told from it.
std::string text(const char* s) { return s ? s : "-"; }

// Values the caller leaves out are recorded as 0, and a null ship as an empty name. The kind
// starts as -1; message() changes it afterwards.
void order(const ShipRecord* ship, const char* word, double a = 0.0, double b = 0.0, double c = 0.0,
           double d = 0.0) {
    g_fake.orders.push_back(AiOrder{ship ? ship->name : "", word, {a, b, c, d}, -1, nullptr, {}});
}

// ---- the AI ----

void release(ShipRecord* ship) {
    // The list keeps the bare pointer, in call order. Unlike the hooks that only record, this one
    // also passes the ship on to FreeShipAIConditions.
    g_fake.released.push_back(ship);
    FreeShipAIConditions(ship);
}
int message(ShipRecord* ship, const char* word) {
    // A refused message returns 0 and leaves no entry, so a test can count orders without
    // filtering out these calls.
    if (!ship || !word) return 0;
    order(ship, word);
    // order() has just appended the entry, so back() is this message. Kind 0 sets it apart from
    // the camera, movement and warp orders, which keep -1.
    g_fake.orders.back().kind = 0;
    return 1;
}
ShipRecord* shipNamed(const char* name) {
    if (!name) return nullptr;
    // Passing nullptr starts the walk. With two ships of the same name, the first in list order is
    // returned; case is ignored.
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
        if (host::equalNoCase(s->name, name)) return s;
    return nullptr;
}
void follow(ShipRecord* ship, double distance, double angle) {
    order(ship, "camerafollow", distance, angle);
}
void follow2(ShipRecord* ship, double x, double y, double z) {
    order(ship, "camerafollow2", x, y, z);
}
void goToOffset(ShipRecord* ship, const double offset[3]) {
    order(ship, "cameragoto", offset[0], offset[1], offset[2]);
}
void goTo(ShipRecord* ship, const float point[3]) {
    // The floats are widened to double: 0.5f compares equal to 0.5 in the record, but 0.1f does
    // not equal 0.1.
    order(ship, "goto", point[0], point[1], point[2]);
}
void fly(ShipRecord* ship, const float direction[3], float speed) {
    // This order fills all four values: the direction in 0 to 2 and the speed in 3.
    order(ship, "flyindirection", direction[0], direction[1], direction[2], speed);
}
void warpOut(ShipRecord* ship, ShipTurnRoutine /*turn*/, double turnValue, double startDelay,
             double warp1, double /*warp2*/, double /*warp3*/, ShipWarpRoutine /*warp*/) {
    // Just three of the numbers are kept, and the two routines are neither stored nor called, so
    // whatever they would do does not happen under this fake.
    order(ship, "warpout", turnValue, startDelay, warp1);
}
void warpIn(ShipRecord* ship, ShipWarpRoutine /*done*/, const double arrival[3], double /*first*/,
            double /*second*/) {
    // The arrival point is recorded, but the completion routine is not called.
    order(ship, "warpin", arrival[0], arrival[1], arrival[2]);
}
int immovable(ShipRecord* ship) {
    // The question is noted before the answer is looked up, so ships that are not in the immovable
    // set appear in the list as well.
    g_fake.immovableAsked.push_back(ship);
    return g_fake.immovable.count(ship) ? 1 : 0;
}
int canTractor(ShipRecord* /*target*/, ShipRecord* /*ship*/, int* code) {
    // With tractorRefusal at 0 the caller's code is left untouched. With 3, for example, the hook
    // stores 3 through a non-null code pointer and returns 0.
    if (g_fake.tractorRefusal == 0) return 1;
    if (code) *code = g_fake.tractorRefusal;
    return 0;
}
void fire(ShipRecord* ship, ShipRecord* fallback, int mask) {
    // The mask ends up in the field of FireCall that is called mode.
    g_fake.fireCalls.push_back(FireCall{ship, fallback, mask});
}

// ---- multiplayer ----

void notice(const char* name, const ShipRecord* ship, const ShipRecord* other = nullptr) {
    // Builds the line that tests compare: a tractor notice for ships A and B reads "tractor A B".
    // A null ship becomes a dash, while a null second ship is dropped together with its space.
    std::string line = std::string(name) + " " + (ship ? ship->name : "-");
    if (other) line += std::string(" ") + other->name;
    g_fake.notices.push_back(line);
}
// Read afresh on each call, so a test can open or close the network game midway without
// reinstalling the hooks.
int isOpen() { return g_fake.networkOpen; }
void tractorShip(ShipRecord* ship, ShipRecord* target) { notice("tractor", ship, target); }
void warpGfx(ShipRecord* ship, int on) { notice(on ? "warpgfx-on" : "warpgfx-off", ship); }
void zeltorFire(ShipRecord* ship, int /*mount*/) { notice("zeltor", ship); }
void zeltorFireAt(ShipRecord* ship, int /*mount*/, const Point3D* /*point*/, float /*speed*/) {
    notice("zeltorat", ship);
}
void photonFireAt(ShipRecord* ship, int /*mount*/, const Point3D* /*point*/) {
    notice("photonat", ship);
}
void alertChange(ShipRecord* ship, u32 level) {
    // The temporary string lives until the call ends, and notice() copies its text, so the c_str()
    // pointer does not dangle.
    notice(("alert-" + std::to_string(level)).c_str(), ship);
}
void disabling(ShipRecord* ship, int on) { notice(on ? "disabling-on" : "disabling-off", ship); }
void targeting(ShipRecord* ship, int weapon, int on) {
    // Weapon 1 switched on for the ship Test gives "targeting-1-on Test".
    notice(("targeting-" + std::to_string(weapon) + (on ? "-on" : "-off")).c_str(), ship);
}
void fireProbe(ShipRecord* ship) { notice("probe", ship); }
void shipLeaving(ShipRecord* ship) { notice("leaving", ship); }

// ---- the stations ----

void powerOff(ShipRecord* /*ship*/) { ++g_fake.powerOffs; }
void holdDC() { g_fake.damageControl.push_back("hold"); }
void resetDC() { g_fake.damageControl.push_back("reset"); }
int interfaceActive() { return g_fake.interfaceActive; }
void exitInterface() { ++g_fake.interfaceExits; }
void station(ShipRecord* /*ship*/, ShipSystem* /*system*/) {}
// The station functions that ship definitions name.
StationFn stationNamed(const char* name) {
    // The known names all yield the same empty function, so a test can tell that a name was found
    // but not which one. Null and unknown names fall through to nullptr.
    for (const char* known : {"doNav", "doHelm", "doScience", "doComm", "doEng"})
        if (name && host::equalNoCase(name, known)) return station;
    return nullptr;
}

// ---- the front end ----

void keyDispatch(int enable) { g_fake.keyDispatch.push_back(enable); }
void keySuspend(int on) { g_fake.keySuspend.push_back(on); }
int say(const char* speaker, const char* t, const char* media, int timeout) {
    g_fake.messages.push_back("mmSayMessage(" + text(speaker) + "," + text(t) + "," + text(media) +
                              "," + std::to_string(timeout) + ")");
    return 0;
}
void log(const char* line) {
    g_fake.messages.push_back("mmLogMessage(" + text(line) + ")");
    // The line goes to the message history too, so history contents can be tested with this fake
    // installed.
    historyAddMessage(line);
}

// ---- the game ----

void pause(int on) { g_fake.pauses.push_back(on); }

}  // namespace

UpperLayersFake& installUpperLayersFake(bool withAi) {
    // Clearing comes first, so nothing recorded or preset before the call survives it; presets
    // such as immovable ships must be made afterwards.
    g_fake = UpperLayersFake{};
    if (withAi) {
        // Each table starts as a copy of what the ship model hands out, so a hook that is not
        // assigned below keeps its value from there.
        ShipAiHooks ai = shipAiHooks();
        ai.releaseShipAI = release;
        ai.sendShipAIMessage = message;
        ai.findShipByName = shipNamed;
        ai.makeCameraFollow = follow;
        ai.makeCameraFollow2 = follow2;
        ai.makeCameraGoTo = goToOffset;
        ai.makeShipGoTo = goTo;
        ai.makeShipFlyInDirection = fly;
        ai.makeShipWarpOut = warpOut;
        ai.makeShipWarpIn = warpIn;
        ai.shipImmovable = immovable;
        ai.canTractor = canTractor;
        ai.fireAtCurrentTarget = fire;
        shipSetAiHooks(&ai);
    }
    // From here on the hooks are installed whatever withAi says.
    ShipNetHooks net = shipNetHooks();
    net.isOpen = isOpen;
    net.tractorShip = tractorShip;
    net.warpGfx = warpGfx;
    net.zeltorFire = zeltorFire;
    net.zeltorFireAt = zeltorFireAt;
    net.photonFireAt = photonFireAt;
    net.alertChange = alertChange;
    net.disabling = disabling;
    net.targeting = targeting;
    net.fireProbe = fireProbe;
    net.shipLeaving = shipLeaving;
    shipSetNetHooks(&net);
    ShipStationHooks stations = shipStationHooks();
    stations.emergencyPowerOff = powerOff;
    stations.holdDCValues = holdDC;
    stations.resetDC = resetDC;
    stations.interfaceActive = interfaceActive;
    stations.exitInterface = exitInterface;
    stations.findStationFunction = stationNamed;
    shipSetStationHooks(&stations);
    ShipFrontendHooks frontend = shipFrontendHooks();
    frontend.enableKeyDispatch = keyDispatch;
    frontend.suspendKeyDispatch = keySuspend;
    frontend.sayMessage = say;
    frontend.logMessage = log;
    shipSetFrontendHooks(&frontend);
    ShipGameHooks game = shipGameHooks();
    game.pause = pause;
    shipSetGameHooks(&game);
    return g_fake;
}

UpperLayersFake& upperLayers() { return g_fake; }

}  // namespace shiptest
