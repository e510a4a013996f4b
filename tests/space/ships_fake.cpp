/*
 * Answers the space world's ship queries from one shared record, g_fake, which a test fills in and
 * reads back. installShipsFake clears the record and registers the hook table; after that the
 * queries answer for the token ship while the record has a player model, and give null or zero for
 * another ship. Calls that change something are noted in the record.
 */
#include "ships_fake.h"

#include <algorithm>

#include "space/hooks.h"

namespace spacetest {
namespace {

ShipsFake g_fake;
// Just the address is used, as a unique ShipRecord pointer to compare with; there is no record
// behind it to read.
char g_playerToken;

ShipRecord* player() { return fakePlayer(); }
// Without a player fakePlayer() is null too, so the first test keeps a null ship from passing as
// the player.
bool isPlayer(const ShipRecord* ship) { return ship && ship == fakePlayer(); }
Object3D* shipObject(const ShipRecord* ship) {
    return isPlayer(ship) ? g_fake.playerObject : nullptr;
}
u32 shipFlags(const ShipRecord* ship) { return isPlayer(ship) ? g_fake.playerFlags : 0; }
float shipSpeed(const ShipRecord* ship) { return isPlayer(ship) ? g_fake.playerSpeed : 0.0f; }
const void* noTarget(const ShipRecord* /*ship*/) { return nullptr; }
void noBlip(const Point3D* /*position*/, int /*highlight*/, int /*colour1*/, int /*colour2*/,
            int /*colour3*/, float /*radius1*/, float /*radius2*/, float /*radius3*/) {}
void blockShields(int on) { g_fake.shieldsBlocked = on != 0; }
void addCallback(void (*callback)(ShipRecord*)) { g_fake.deleteCallbacks.push_back(callback); }
void removeCallback(void (*callback)(ShipRecord*)) {
    auto& list = g_fake.deleteCallbacks;
    // Drops every entry equal to the callback and leaves the list as it is when there is none.
    list.erase(std::remove(list.begin(), list.end(), callback), list.end());
}
void resetViewDirection() { ++g_fake.viewDirectionResets; }

}  // namespace

ShipsFake& installShipsFake() {
    // The record is overwritten in place, so references from earlier calls stay valid and see the
    // cleared values.
    g_fake = ShipsFake{};
    static constexpr WorldShipHooks kHooks = {.player = player,
                                              .shipObject = shipObject,
                                              .shipFlags = shipFlags,
                                              .shipSpeed = shipSpeed,
                                              .targetedSpaceObject = noTarget,
                                              .addBlip = noBlip,
                                              .blockShieldsAll = blockShields,
                                              .addDeleteCallback = addCallback,
                                              .removeDeleteCallback = removeCallback,
                                              .resetViewDirection = resetViewDirection};
    worldSetShipHooks(&kHooks);
    return g_fake;
}

ShipRecord* fakePlayer() {
    return g_fake.playerObject ? reinterpret_cast<ShipRecord*>(&g_playerToken) : nullptr;
}

}  // namespace spacetest
