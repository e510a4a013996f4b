#include "net/nettraffic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/flight/netmotion.h"
#include "ai/math/rotation.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "net/netcheck.h"
#include "net/netgame.h"
#include "net/netstore.h"
#include "net/netwatch.h"
#include "net/network.h"
#include "ship/bridge/target.h"
#include "ship/combat/damage.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/combat/tractorbeam.h"
#include "ship/control/alert.h"
#include "ship/control/cloak.h"
#include "ship/control/control.h"
#include "ship/control/probe.h"
#include "ship/core/behaviour.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"
#include "ship/effects/warp.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "space/world/objmgr.h"

namespace {

// Payload sizes of the events.
constexpr int kFireBytes = 6;
constexpr int kFireAtBytes = 28;
constexpr int kNamedShotBytes = 56;
constexpr int kAlertBytes = 8;
constexpr int kGeometryBytes = 204;
constexpr int kTractorBytes = 12;
constexpr int kCloakBytes = 6;
constexpr int kWarpBytes = 28;
constexpr int kDisablingBytes = 8;
constexpr int kDamageResourceBytes = 40;
constexpr int kTargetingBytes = 8;
constexpr int kProbeBytes = 6;
constexpr int kNamedProbeBytes = 38;
constexpr int kAiActionBytes = 72;
constexpr int kPlayerDataBlockBytes = kPlayerDataBytes + 4;  // the destination after the payload

constexpr int kNoSlot = kNetNoPlayer;
constexpr int kLastCoordinate = 15;     // sector and star-system indices
constexpr float kTractorDrop = -70.0f;  // the hold: below the holder
constexpr u32 kProbeTargetShip = 1;     // NAMED_PROBE's kind of a ship
constexpr int kUnknownState = 9999;     // "NC" for a slot beyond the table
constexpr u8 kResourceCursorMask = 0xFF;

struct Traffic {
    // The resource whose damage a received DAMAGE_RESOURCE applies: the
    // hook lets it through without sending it back out.
    const ShipResource* applying = nullptr;
};
Traffic g_traffic;

NetGame& ng() { return netgame(); }
bool validSlot(int slot) { return slot >= 0 && slot < kNetSlots; }
PlayerRecord& player(int slot) { return netgame().players[static_cast<size_t>(slot)]; }
ShipRecord* shipIn(int slot) {
    return validSlot(slot) ? netgame().ships[static_cast<size_t>(slot)] : nullptr;
}
bool isLocal(int slot) { return (player(slot).flags & kPlayerLocal) != 0; }
bool gameRuns() { return networkIsOpen() && ng().netState == kNetRunning; }

bool remoteHumanInGame(const PlayerRecord& r) {
    return r.state >= kSlotInGame && (r.flags & kPlayerHuman) && !(r.flags & kPlayerLocal);
}

// A slot's name as a terminated text (a full field is cut), in one of four
// buffers so that a line can name two players.
const char* nameOf(int slot) {
    static TextRing<4> names;
    return names.keep(validSlot(slot) ? fieldText(player(slot).name) : "?");
}

// ---- wire fields ------------------------------------------------------------

i16 i16At(const u8* p) { return static_cast<i16>(loadLe16(p)); }
void putI16(u8* p, int v) { storeLe16(p, static_cast<u16>(static_cast<i16>(v))); }
float f32At(const u8* p) {
    const u32 bits = loadLe32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
void putF32(u8* p, float f) {
    u32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    storeLe32(p, bits);
}
double f64At(const u8* p) {
    const u64 bits = u64(loadLe32(p)) | (u64(loadLe32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
void putF64(u8* p, double d) {
    u64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    storeLe32(p, static_cast<u32>(bits));
    storeLe32(p + 4, static_cast<u32>(bits >> 32));
}
Point3D pointAt(const u8* p) { return Point3D{f32At(p), f32At(p + 4), f32At(p + 8)}; }
void putPoint(u8* p, const Point3D& v) {
    putF32(p, v.x);
    putF32(p + 4, v.y);
    putF32(p + 8, v.z);
}
void vectorAt(const u8* p, float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = f32At(p + 4 * i);
}
void putVector(u8* p, const float v[3]) {
    for (int i = 0; i < 3; ++i) putF32(p + 4 * i, v[i]);
}
// The sector and star system of an event: three u32 each, every index
// 0..15; false when one is not.
bool locationAt(const u8* p, i32 sector[3], i32 system[3]) {
    for (int i = 0; i < 3; ++i) {
        const u32 a = loadLe32(p + 4 * i);
        const u32 b = loadLe32(p + 12 + 4 * i);
        if (a > kLastCoordinate || b > kLastCoordinate) return false;
        sector[i] = static_cast<i32>(a);
        system[i] = static_cast<i32>(b);
    }
    return true;
}
void putLocation(u8* p, const i32* sector, const i32* system) {
    for (int i = 0; i < 3; ++i) {
        storeLe32(p + 4 * i, static_cast<u32>(sector[i]));
        storeLe32(p + 12 + 4 * i, static_cast<u32>(system[i]));
    }
}
bool sameLocation(const ShipRecord* ship, const i32 sector[3], const i32 system[3]) {
    for (int i = 0; i < 3; ++i)
        if (ship->location.sector[i] != sector[i] || ship->location.system[i] != system[i])
            return false;
    return true;
}
void moveShip(ShipRecord* ship, const i32 sector[3], const i32 system[3]) {
    shipSetLocation(ship, ship->location.quadrant, sector, system);
}

// ---- sending --------------------------------------------------------------

// Sends the payload to every remote human in the game, its destination
// field (`width` bytes at `at`) set to each in turn.
void sendToRemoteHumans(int type, u8* payload, int at, int width) {
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        if (!remoteHumanInGame(player(i))) continue;
        if (width == 1)
            payload[at] = static_cast<u8>(i);
        else if (width == 2)
            putI16(payload + at, i);
        else
            storeLe32(payload + at, static_cast<u32>(i));
        networkSendPacket(type, payload);
    }
}

// Sends a payload whose i16 destination lies at `at` to that slot.
void sendTo16(int type, const void* block, int size, int at) {
    const u8* payload = static_cast<const u8*>(block);
    const int destination = i16At(payload + at);
    if (!validSlot(destination)) return;
    sendPacketSend(type, payload, size, player(destination));
}

// The slot of a local ship whose events go out while the game runs; 17
// otherwise.
int sendingSlot(const ShipRecord* ship) {
    if (!gameRuns()) return kNoSlot;
    const int slot = networkShipSlot(ship);
    return slot != kNoSlot && isLocal(slot) ? slot : kNoSlot;
}

// ---- receiving ----------------------------------------------------------------

// Events act on the ships of remote slots only: a slot of this machine (or
// none) is refused with a line naming the receiver.
bool refusesSlot(int slot, const char* who) {
    if (!validSlot(slot)) {
        debug_printf("%s:  no slot %d.\n", who, slot);
        return true;
    }
    if (isLocal(slot)) {
        debug_printf("%s:  refused: slot %d is this machine's.\n", who, slot);
        return true;
    }
    return false;
}
// The same, and a slot that is not in the game.
bool refusesActor(int slot, const char* who) {
    if (refusesSlot(slot, who)) return true;
    if (player(slot).state < kSlotInGame) {
        debug_printf("%s:  refused: slot %d is not in the game (state %d).\n", who, slot,
                     player(slot).state);
        return true;
    }
    return false;
}

bool mountExists(const ShipRecord* ship, int mount, bool beam) {
    return beam ? ship->beamMounts && mount >= 0 && mount < ship->beamCount
                : ship->tubes && mount >= 0 && mount < ship->tubeCount;
}

// Fires a remote ship's mount along its own direction.
void fireForward(const u8* packet, bool beam, const char* who) {
    const u8* p = packet + kHeaderBytes;
    const int slot = i16At(p);
    const int mount = i16At(p + 2);
    if (refusesActor(slot, who)) return;
    ShipRecord* ship = shipIn(slot);
    if (!ship) return;
    if (!mountExists(ship, mount, beam)) {
        debug_printf("%s:  %s has no mount %d.\n", who, ship->name, mount);
        return;
    }
    if (beam)
        zeltorFireForward(ship, mount);
    else
        shotFireForward(ship, mount);
}

// Fires a ship's mount at a point; the beam value is the beam's speed.
void fireAt(ShipRecord* ship, int mount, const Point3D& point, double value, bool beam,
            const char* who) {
    if (!mountExists(ship, mount, beam)) {
        debug_printf("%s:  %s has no mount %d.\n", who, ship->name, mount);
        return;
    }
    if (!(std::fabs(value) <= FLT_MAX)) {
        debug_printf("%s:  beam value out of range.\n", who);
        return;
    }
    const WeaponMount& m = beam ? ship->beamMounts[mount] : ship->tubes[mount];
    const Point3D direction = shipMountAimDirection(ship, &m, point);
    if (beam)
        zeltorFireRemote(ship, mount, &direction, static_cast<float>(value));
    else
        shotFireAt(ship, mount, &direction);
}

void fireAtFromSlot(const u8* packet, bool beam, const char* who) {
    const u8* p = packet + kHeaderBytes;
    const int slot = i16At(p);
    if (refusesActor(slot, who)) return;
    if (ShipRecord* ship = shipIn(slot))
        fireAt(ship, i16At(p + 2), pointAt(p + 8), f64At(p + 20), beam, who);
}

// A ship without a slot, named: one that belongs to no player (a ship of a
// slot is fired only through its slot's events).
void fireNamed(const u8* packet, bool beam, const char* who) {
    const u8* p = packet + kHeaderBytes;
    const char* name = reinterpret_cast<const char*>(p);
    ShipRecord* ship = networkFindShipByName(name);
    if (!ship) {
        debug_printf("%s: Couldn't find %s!\n", who, name);
        return;
    }
    if (networkShipSlot(ship) != kNoSlot) {
        debug_printf("%s:  refused: %s belongs to a player.\n", who, name);
        return;
    }
    fireAt(ship, i16At(p + 32), pointAt(p + 36), f64At(p + 48), beam, who);
}

// One DAMAGE_SHIP item applied to a remote slot's ship.
void applyDamageItem(const u8* item) {
    const int victim = item[0];
    if (refusesActor(victim, "listenDAMAGE_SHIP")) return;
    ShipRecord* ship = shipIn(victim);
    if (!ship) {
        debug_printf("listenDAMAGE_SHIP: no ship for %s (slot %d)\n", nameOf(victim), victim);
        return;
    }
    const int area = item[2];
    const int amount = i16At(item + 6);
    debug_printf(" [%d:%d] ", area, amount);
    ShipRecord* attacker = item[1] < kNoSlot ? shipIn(item[1]) : nullptr;
    shipDamage(ship, amount, area, attacker, item[3], item[4], item[5]);
}

// The slot of the player whose name is the ship's (17 when none), without
// the packet layer's warning for a name nobody has.
int playerNamed(const char* name) {
    for (int i = 0; i < kNetSlots; ++i) {
        const PlayerRecord& r = player(i);
        if (r.name[0] && host::equalNoCase(std::string_view(r.name, strnlen(r.name, kNetNameBytes)),
                                           std::string_view(name, strnlen(name, kShipNameSize))))
            return i;
    }
    return kNoSlot;
}

SpaceObject* objectNamed(const char* name) {
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o))
        if (host::equalNoCase(o->name, name)) return o;
    return nullptr;
}

// The alert of a ship update record: 0 green, 1 yellow, 2 red.
constexpr u32 kUpdateAlerts[] = {kShipGreenAlert, kShipYellowAlert, kShipRedAlert};

}  // namespace

// ---- queries ------------------------------------------------------------------

int networkShipSlot(const ShipRecord* ship) {
    if (!ship) return kNoSlot;
    for (int i = 0; i < kNetSlots; ++i)
        if (ng().ships[static_cast<size_t>(i)] == ship) return i;
    return kNoSlot;
}

int networkIsLocalShip(const ShipRecord* ship) {
    if (!networkIsOpen()) return 1;
    const int slot = networkShipSlot(ship);
    return slot == kNoSlot || isLocal(slot) ? 1 : 0;
}

ShipRecord* networkFindShipByName(const char* name) {
    if (!name) return nullptr;
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
        if (host::equalNoCase(std::string_view(s->name, strnlen(s->name, kShipNameSize)), name))
            return s;
    return nullptr;
}

// ---- damage -------------------------------------------------------------------

int networkDamageShip(ShipRecord* ship, int amount, int area, ShipRecord* attacker, int weaponType,
                      int disabling, int direct) {
    if (amount == 0) return 0;
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot) return 1;
    if (!isLocal(slot)) return 0;
    const int by = networkShipSlot(attacker);
    u8 item[kDamageItemBytes];
    item[0] = static_cast<u8>(slot);
    item[1] = static_cast<u8>(by);
    item[2] = static_cast<u8>(area);
    item[3] = static_cast<u8>(weaponType);
    item[4] = static_cast<u8>(disabling);
    item[5] = static_cast<u8>(direct);
    // The wire holds 16 bits: a larger hit stays the largest, never wraps.
    putI16(item + 6, std::clamp(amount, -32768, 32767));
    networkPQ(kDamageShip, item);
    return 1;
}

int networkDamageResource(ShipResource* resource, int amount, int kind) {
    if (resource && resource == g_traffic.applying) return 1;
    if (amount == 0 || !resource) return 0;
    const int slot = networkShipSlot(resource->ship);
    if (slot == kNoSlot) return 1;
    if (!isLocal(slot)) return 0;
    debug_printf("### %s [%d:%d] ### ", resource->name, amount, kind);
    u8 payload[kDamageResourceBytes] = {};
    putI16(payload + 2, slot);
    putI16(payload + 4, std::clamp(amount, -32768, 32767));
    putI16(payload + 6, kind);
    copyTextField(reinterpret_cast<char*>(payload + 8), kNetNameBytes, resource->name);
    sendToRemoteHumans(kDamageResource, payload, 0, 2);
    return 1;
}

void networkFlushDamageQueue() {
    if (networkIsOpen()) networkPQFlush(kDamageShip);
}

void networkFlushDamage(int /*type*/, int count, int itemSize, const u8* items) {
    if (count <= 0 || count > kMaxDamageItems || itemSize != kDamageItemBytes) return;
    u8 payload[2 + kMaxDamageItems * kDamageItemBytes];
    storeLe16(payload, static_cast<u16>(count));
    std::memcpy(payload + 2, items, static_cast<size_t>(count * kDamageItemBytes));
    const int size = 2 + count * kDamageItemBytes;
    for (int i = 0; i < kNetPlayerSlots; ++i)
        if (remoteHumanInGame(player(i))) sendPacketSend(kDamageShipList, payload, size, player(i));
}

void listenDAMAGE_SHIP(const u8* packet, int) { applyDamageItem(packet + kHeaderBytes); }

void listenDAMAGE_SHIP_LIST(const u8* packet, int length) {
    const u8* p = packet + kHeaderBytes;
    const int n = loadLe16(p);
    for (int i = 0; i < n && kHeaderBytes + 2 + kDamageItemBytes * (i + 1) <= length; ++i)
        applyDamageItem(p + 2 + kDamageItemBytes * i);
}

void sendDAMAGE_RESOURCE(const void* block) {
    sendTo16(kDamageResource, block, kDamageResourceBytes, 0);
}

void listenDAMAGE_RESOURCE(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = i16At(p + 2);
    if (refusesActor(slot, "listenDAMAGE_RESOURCE")) return;
    ShipRecord* ship = shipIn(slot);
    if (!ship) {
        debug_printf("listenDAMAGE_RESOURCE: no ship for %s (slot %d)\n", nameOf(slot), slot);
        return;
    }
    const char* name = reinterpret_cast<const char*>(p + 8);
    ShipResource* resource = shipFindResource(ship, name);
    if (!resource) {
        debug_printf("ERROR (listenDAMAGE_RESOURCE): no valid res found for %s on ship %s\n", name,
                     ship->name);
        return;
    }
    const int amount = i16At(p + 4);
    debug_printf("listenDAMAGE_RESOURCE:  damage = %d\n ", amount);
    struct Applying {
        explicit Applying(const ShipResource* r) : previous(g_traffic.applying) {
            g_traffic.applying = r;
        }
        ~Applying() { g_traffic.applying = previous; }
        const ShipResource* previous;
    } applying(resource);
    if (resource->damage)
        resource->damage(resource, amount, i16At(p + 6));
    else
        damResDefault(resource, amount, i16At(p + 6));
}

// ---- death and break-up -----------------------------------------------------------

int networkShipDied(ShipRecord* ship) {
    if (!gameRuns()) return 1;
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot) return 1;
    PlayerRecord& r = player(slot);
    if (r.flags & kPlayerLocal) {
        for (int i = 0; i < kNetPlayerSlots; ++i) {
            if (!remoteHumanInGame(player(i))) continue;
            const u32 block[2] = {static_cast<u32>(i), static_cast<u32>(slot)};
            networkSendPacket(kIDied, block);
        }
        return 1;
    }
    if (!(r.eventFlags & kEventDied)) return 0;
    r.eventFlags &= ~kEventDied;
    return 1;
}

void sendI_DIED(const void* block) {
    u32 v[2];
    std::memcpy(v, block, sizeof v);
    const int destination = static_cast<int>(v[0]);
    const int slot = static_cast<int>(v[1]);
    if (!validSlot(destination) || !validSlot(slot)) return;
    debug_printf("Player %s sending 'I died' to %s ", nameOf(slot), nameOf(destination));
    u8 payload[kPlayerRecordBytes];
    playerRecordEncode(player(slot), payload);
    sendPacketSend(kIDied, payload, kPlayerRecordBytes, player(destination));
}

void listenI_DIED(const u8* packet, int) {
    const int slot = playerRecordDecode(packet + kHeaderBytes).slot;
    if (refusesActor(slot, "listenI_DIED")) return;
    ShipRecord* ship = shipIn(slot);
    if (!ship) {
        debug_printf("listenI_DIED:  %s(%d) has no ship.\n", nameOf(slot), slot);
        return;
    }
    PlayerRecord& r = player(slot);
    r.eventFlags |= kEventDied;
    shipKill(ship);
    // A ship that was dying already never asked: the mark goes either way.
    r.eventFlags &= ~kEventDied;
    debug_printf("Received i died packet from player %s(%d)\n", nameOf(slot), slot);
}

int networkGeometryLoss(ShipResource* resource) {
    if (!gameRuns() || !resource) return 1;
    const int slot = networkShipSlot(resource->ship);
    if (slot == kNoSlot) return 1;
    PlayerRecord& r = player(slot);
    if (r.flags & kPlayerLocal) {
        u8 payload[kGeometryBytes] = {};
        putI16(payload, slot);
        copyTextField(reinterpret_cast<char*>(payload + 4), kNetNameBytes, resource->name);
        sendToRemoteHumans(kGeometryLoss, payload, 2, 2);
        return 1;
    }
    if (!(r.eventFlags & kEventGeometryLoss)) return 0;
    r.eventFlags &= ~kEventGeometryLoss;
    return 1;
}

void sendGEOMETRY_LOSS(const void* block) {
    const int destination = i16At(static_cast<const u8*>(block) + 2);
    if (!validSlot(destination)) return;
    debug_printf("Sending GEOMETRY_LOSS packet to %s.\n", nameOf(destination));
    sendPacketSend(kGeometryLoss, static_cast<const u8*>(block), kGeometryBytes,
                   player(destination));
}

void listenGEOMETRY_LOSS(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = i16At(p);
    if (refusesSlot(slot, "listenGEOMETRY_LOSS")) return;
    PlayerRecord& r = player(slot);
    ShipRecord* ship = shipIn(slot);
    if (r.state < kSlotInGame || !ship) {
        debug_printf("Net Warning:  GEOMETRY_LOSS for %s (s:%d) with ship %p.\n", nameOf(slot),
                     r.state, static_cast<void*>(ship));
        return;
    }
    const char* name = reinterpret_cast<const char*>(p + 4);
    ShipResource* resource = shipFindResource(ship, name);
    if (!resource) {
        debug_printf("listenGEOMETRY_LOSS:  %s has no resource %s.\n", ship->name, name);
        return;
    }
    r.eventFlags |= kEventGeometryLoss;
    shipBlowOffResource(resource);
    r.eventFlags &= ~kEventGeometryLoss;
    debug_printf("Received GEOMETRY_LOSS packet from player %s(%d) for resource: %s.\n",
                 nameOf(slot), slot, name);
}

void networkShipLeaving(ShipRecord* ship) {
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot) return;
    // The slot lets go of the ship, which is about to be freed.
    for (ShipRecord*& held : ng().ships)
        if (held == ship) held = nullptr;
    if (networkIsOpen() && ng().netState < kNetRunning && slot == networkGetLocalSlot())
        networkClose();
}

void networkKillLocalShip() {
    const int local = networkGetLocalSlot();
    ShipRecord* ship = local != kNetNoLocalSlot ? shipIn(local) : nullptr;
    if (!ship) return;
    shipDamage(ship, 1, 0, nullptr, 0, 0, 1);
    shipKill(ship);
}

// ---- weapons ---------------------------------------------------------------------

void networkZeltorFire(ShipRecord* ship, int mount) {
    if (!gameRuns()) return;
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot) return;
    u8 payload[kFireBytes] = {};
    putI16(payload, slot);
    putI16(payload + 2, mount);
    sendToRemoteHumans(kZeltorFire, payload, 4, 2);
}

namespace {

void sendShotAt(ShipRecord* ship, int type, int mount, const Point3D* point, double value) {
    const Point3D at = point ? *point : Point3D{};
    const int slot = networkShipSlot(ship);
    if (slot != kNoSlot) {
        u8 payload[kFireAtBytes] = {};
        putI16(payload, slot);
        putI16(payload + 2, mount);
        putPoint(payload + 8, at);
        putF64(payload + 20, value);
        sendToRemoteHumans(type, payload, 4, 2);
        return;
    }
    // A ship without a slot is named.
    u8 payload[kNamedShotBytes] = {};
    copyTextField(reinterpret_cast<char*>(payload), kShipNameSize, ship->name);
    putI16(payload + 32, mount);
    putPoint(payload + 36, at);
    putF64(payload + 48, value);
    sendToRemoteHumans(type == kPhotonFireAt ? kNamedPhoton : kNamedZeltor, payload, 34, 2);
}

}  // namespace

void networkZeltorFireAt(ShipRecord* ship, int mount, const Point3D* point, float a, float) {
    if (!gameRuns() || !ship) return;
    sendShotAt(ship, kZeltorFireAt, mount, point, a);
}

void networkPhotonFireAt(ShipRecord* ship, int mount, const Point3D* point, float, float) {
    if (!gameRuns() || !ship || ship->torpedoes == 0) return;
    sendShotAt(ship, kPhotonFireAt, mount, point, 0.0);
}

void sendZELTOR_FIRE(const void* block) { sendTo16(kZeltorFire, block, kFireBytes, 4); }
void sendPHOTON_FIRE(const void* block) { sendTo16(kPhotonFire, block, kFireBytes, 4); }
void sendZELTOR_FIRE_AT(const void* block) { sendTo16(kZeltorFireAt, block, kFireAtBytes, 4); }
void sendPHOTON_FIRE_AT(const void* block) { sendTo16(kPhotonFireAt, block, kFireAtBytes, 4); }
void sendNAMEDPHOTON(const void* block) { sendTo16(kNamedPhoton, block, kNamedShotBytes, 34); }
void sendNAMEDZELTOR(const void* block) { sendTo16(kNamedZeltor, block, kNamedShotBytes, 34); }

void listenZELTOR_FIRE(const u8* packet, int) { fireForward(packet, true, "listenZELTOR_FIRE"); }
void listenPHOTON_FIRE(const u8* packet, int) { fireForward(packet, false, "listenPHOTON_FIRE"); }
void listenZELTOR_FIRE_AT(const u8* packet, int) {
    fireAtFromSlot(packet, true, "listenZELTOR_FIRE_AT");
}
void listenPHOTON_FIRE_AT(const u8* packet, int) {
    fireAtFromSlot(packet, false, "listenPHOTON_FIRE_AT");
}
void listenNAMEDPHOTON(const u8* packet, int) { fireNamed(packet, false, "listenNAMEDPHOTON"); }
void listenNAMEDZELTOR(const u8* packet, int) { fireNamed(packet, true, "listenNAMEDZELTOR"); }

// ---- cloak, tractor, warp -------------------------------------------------------

void networkCloakUsed(ShipRecord* ship, int on) {
    const int slot = sendingSlot(ship);
    if (slot == kNoSlot) return;
    u8 payload[kCloakBytes] = {};
    putI16(payload, slot);
    putI16(payload + 2, on);
    sendToRemoteHumans(kCloakUsed, payload, 4, 2);
}

void sendCLOAK_USED(const void* block) { sendTo16(kCloakUsed, block, kCloakBytes, 4); }

void listenCLOAK_USED(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = i16At(p);
    if (refusesSlot(slot, "listenCLOAK_USED")) return;
    ShipRecord* ship = shipIn(slot);
    if (player(slot).state < kSlotInGame || !ship) {
        debug_printf("Net Warning:  CLOAK_USED on %s's (state:%d) ship %p.\n", nameOf(slot),
                     player(slot).state, static_cast<void*>(ship));
        return;
    }
    if (i16At(p + 2) == 0) {
        shipDecloak(ship);
        shipWeaponsShieldsOn(ship);
    } else {
        shipWeaponsShieldsOff(ship);
        shipCloak(ship);
    }
}

void networkTractorShip(ShipRecord* ship, ShipRecord* target) {
    const int slot = sendingSlot(ship);
    if (slot == kNoSlot) return;
    const int held = target ? networkShipSlot(target) : slot;
    if (held == kNoSlot) {
        debug_printf("networkTractorShip:  WARNING!  %s isn't a player or robot!\n", target->name);
        return;
    }
    u8 payload[kTractorBytes] = {};
    storeLe32(payload, static_cast<u32>(slot));
    storeLe32(payload + 4, static_cast<u32>(held));
    sendToRemoteHumans(kTractor, payload, 8, 4);
}

void sendTRACTOR(const void* block) {
    const u8* payload = static_cast<const u8*>(block);
    const u32 destination = loadLe32(payload + 8);
    if (destination >= static_cast<u32>(kNetSlots)) return;
    sendPacketSend(kTractor, payload, kTractorBytes, player(static_cast<int>(destination)));
}

void listenTRACTOR(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = static_cast<i32>(loadLe32(p));
    const int target = static_cast<i32>(loadLe32(p + 4));
    if (refusesActor(slot, "listenTRACTOR")) return;
    networkApplyTractor(slot, target);
}

void networkApplyTractor(int slot, int target) {
    if (!validSlot(slot) || !validSlot(target)) return;
    ShipRecord* ship = shipIn(slot);
    if (!ship) {
        debug_printf("Warning: %s isn't flying a ship so he can't tractor %s!\n", nameOf(slot),
                     nameOf(target));
        return;
    }
    if (slot != target) {
        ShipRecord* held = shipIn(target);
        if (!held) {
            debug_printf("Warning: %s has no ship for %s to tractor!\n", nameOf(target),
                         nameOf(slot));
            return;
        }
        debug_printf("Heard tractor sig from %s, for %s.\n", nameOf(slot), nameOf(target));
        shipSetCurrentTarget(ship, held, kTargetShip);
        const float offset[3] = {0.0f, kTractorDrop, 2.0f * (held->radius + ship->radius)};
        shipStartTractorBeam(ship, offset, 0);
        return;
    }
    if (ship->tractorTarget)
        shipReleaseTractor(ship);
    else
        debug_printf("He's not tractoring, but...");
    debug_printf("Heard stop tractor sig from %s.\n", nameOf(slot));
}

void networkSetWarpFlag(int slot, int on) {
    if (!validSlot(slot)) return;
    ShipRecord* ship = shipIn(slot);
    PlayerRecord& r = player(slot);
    if (on) {
        if (ship) ship->flags |= kShipHyperspace;
        r.eventFlags |= kEventWarp;
    } else {
        if (ship) ship->flags &= ~kShipHyperspace;
        r.eventFlags &= ~kEventWarp;
    }
}

void networkWarpGfx(ShipRecord* ship, int on) {
    if (!gameRuns()) return;
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot) return;
    if (!isLocal(slot)) {
        if (on)
            player(slot).eventFlags |= kEventWarp;
        else
            player(slot).eventFlags &= ~kEventWarp;
        return;
    }
    u8 payload[kWarpBytes] = {};
    payload[0] = static_cast<u8>(slot);
    storeLe16(payload + 2, static_cast<u16>(on ? 1 : 0));
    putLocation(payload + 4, ship->location.sector, ship->location.system);
    sendToRemoteHumans(kWarpGfx, payload, 1, 1);
}

void networkWarpQss(ShipRecord* ship, const i32* sector, const i32* system) {
    if (!networkIsOpen() || !sector || !system) return;
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot || !isLocal(slot)) return;
    u8 payload[kWarpBytes] = {};
    payload[0] = static_cast<u8>(slot);
    putLocation(payload + 4, sector, system);
    sendToRemoteHumans(kWarpQss, payload, 1, 1);
}

void sendWARP_GFX(const void* block) {
    const u8* payload = static_cast<const u8*>(block);
    if (!validSlot(payload[1])) return;
    sendPacketSend(kWarpGfx, payload, kWarpBytes, player(payload[1]));
}

void sendWARP_QSS(const void* block) {
    const u8* payload = static_cast<const u8*>(block);
    if (!validSlot(payload[1])) return;
    sendPacketSend(kWarpQss, payload, kWarpBytes, player(payload[1]));
}

void listenWARP_GFX(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = p[0];
    if (refusesSlot(slot, "listenWARP_GFX")) return;
    ShipRecord* ship = shipIn(slot);
    if (player(slot).state < kSlotInGame || !ship) {
        debug_printf("Net Warning:  WARP_GFX on %s's (state:%d) ship %p.\n", nameOf(slot),
                     player(slot).state, static_cast<void*>(ship));
        return;
    }
    i32 sector[3], system[3];
    if (!locationAt(p + 4, sector, system)) {
        debug_printf("listenWARP_GFX:  refused: a location beyond the galaxy.\n");
        return;
    }
    networkSetWarpFlag(slot, loadLe16(p + 2) != 0);
    if (!sameLocation(ship, sector, system)) {
        debug_printf("WARNING:  %s not in expected QSS.  Transfering.\n", ship->name);
        moveShip(ship, sector, system);
    }
}

void listenWARP_QSS(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = p[0];
    if (refusesSlot(slot, "listenWARP_QSS")) return;
    ShipRecord* ship = shipIn(slot);
    if (player(slot).state < kSlotInGame || !ship) {
        debug_printf("Net Warning:  WARP_QSS on %s's (state:%d) ship %p.\n", nameOf(slot),
                     player(slot).state, static_cast<void*>(ship));
        return;
    }
    i32 sector[3], system[3];
    if (!locationAt(p + 4, sector, system)) {
        debug_printf("listenWARP_QSS:  refused: a location beyond the galaxy.\n");
        return;
    }
    const int local = networkGetLocalSlot();
    const ShipRecord* own = local != kNetNoLocalSlot ? shipIn(local) : nullptr;
    if (own && sameLocation(own, sector, system)) {
        // The arrival is seen here: a flash where it leaves and one where
        // it comes in.
        warpStartEffect(ship, 1);
        moveShip(ship, sector, system);
        warpStartEffect(ship, 0);
    } else {
        moveShip(ship, sector, system);
    }
}

// ---- alert, disabling, targeting -------------------------------------------------

void networkAlertChange(ShipRecord* ship, u32 alert) {
    const int slot = sendingSlot(ship);
    if (slot == kNoSlot) return;
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        if (!remoteHumanInGame(player(i))) continue;
        const u32 block[3] = {alert, static_cast<u32>(slot), static_cast<u32>(i)};
        networkSendPacket(kAlertChange, block);
    }
}

void sendALERT_CHANGE(const void* block) {
    u32 v[3];
    std::memcpy(v, block, sizeof v);
    if (v[2] >= static_cast<u32>(kNetSlots)) return;
    const int destination = static_cast<int>(v[2]);
    debug_printf("Sending ALERT_CHANGE(%d,%d) to %s ", static_cast<int>(v[0]),
                 static_cast<int>(v[1]), nameOf(destination));
    u8 payload[kAlertBytes];
    storeLe32(payload, v[0]);
    storeLe32(payload + 4, v[1]);
    sendPacketSend(kAlertChange, payload, kAlertBytes, player(destination));
}

void listenALERT_CHANGE(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const u32 alert = loadLe32(p);
    const int slot = static_cast<i32>(loadLe32(p + 4));
    if (refusesActor(slot, "listenALERT_CHANGE")) return;
    if (alert != kShipRedAlert && alert != kShipYellowAlert && alert != kShipGreenAlert) {
        debug_printf("listenALERT_CHANGE:  refused: no valid alert (%u) from %s(%d).\n", alert,
                     nameOf(slot), slot);
        return;
    }
    debug_printf("Received alert change (%d) from player %s(%d)\n", static_cast<int>(alert),
                 nameOf(slot), slot);
    if (ShipRecord* ship = shipIn(slot))
        shipSetAlert(ship, alert);
    else
        debug_printf("listenALERT_CHANGE:  Warning!  That player has no ship at the moment.\n");
}

void networkDisabling(ShipRecord* ship, int value) {
    const int slot = sendingSlot(ship);
    if (slot == kNoSlot) return;
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        if (!remoteHumanInGame(player(i))) continue;
        const u32 block[3] = {static_cast<u32>(value), static_cast<u32>(slot), static_cast<u32>(i)};
        networkSendPacket(kDisabling, block);
    }
}

void sendDISABLING(const void* block) {
    u32 v[3];
    std::memcpy(v, block, sizeof v);
    if (v[2] >= static_cast<u32>(kNetSlots)) return;
    const int destination = static_cast<int>(v[2]);
    debug_printf("Sending DISABLING(%d,%d) to %s ", static_cast<int>(v[0]), static_cast<int>(v[1]),
                 nameOf(destination));
    u8 payload[kDisablingBytes];
    storeLe32(payload, v[0]);
    storeLe32(payload + 4, v[1]);
    sendPacketSend(kDisabling, payload, kDisablingBytes, player(destination));
}

void listenDISABLING(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const u32 value = loadLe32(p);
    const int slot = static_cast<i32>(loadLe32(p + 4));
    if (refusesActor(slot, "listenDISABLING")) return;
    if (value > 1) {
        debug_printf("listenDISABLING:  refused: no valid mode (%u) from %s(%d).\n", value,
                     nameOf(slot), slot);
        return;
    }
    debug_printf("Received DISABLING change (%d) from player %s(%d)\n", static_cast<int>(value),
                 nameOf(slot), slot);
    if (ShipRecord* ship = shipIn(slot))
        shipSetDisabling(ship, static_cast<int>(value));
    else
        debug_printf("OPPS!  No ship ready to receive the DISABLING sig!\n");
}

void networkTargeting(ShipRecord* ship, int weapon, int state) {
    const int slot = sendingSlot(ship);
    if (slot == kNoSlot) return;
    u8 payload[kTargetingBytes] = {};
    putI16(payload, weapon);
    putI16(payload + 2, state);
    putI16(payload + 4, slot);
    sendToRemoteHumans(kTargeting, payload, 6, 2);
}

void sendTARGETING(const void* block) { sendTo16(kTargeting, block, kTargetingBytes, 6); }

void listenTARGETING(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int weapon = i16At(p);
    const int state = i16At(p + 2);
    const int slot = i16At(p + 4);
    if (refusesActor(slot, "listenTARGETING")) return;
    debug_printf("Received TARGETING change (wpn:%d,state:%d) from player %s(%d)\n", weapon, state,
                 nameOf(slot), slot);
    ShipRecord* ship = shipIn(slot);
    if (!ship) {
        debug_printf("OPPS!  No ship ready to receive the TARGETING sig!\n");
        return;
    }
    u8& mode = weapon == 0 ? ship->primaryFlags : ship->secondaryFlags;
    if (state)
        mode |= kWeaponTargeting;
    else
        mode &= static_cast<u8>(~kWeaponTargeting);
}

// ---- probes ------------------------------------------------------------------------

void networkFireProbe(ShipRecord* ship) {
    if (!networkIsOpen() || !ship) return;
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot) {
        debug_printf("networkFireProbe:  Captain, the anomolous [%s] has fired a PROBE!\n",
                     ship->name);
        return;
    }
    if (!isLocal(slot) || !ship->target || !ship->target->pointer) return;
    const TargetRecord& t = *ship->target;
    if (t.type == kTargetShip) {
        const int target = networkShipSlot(static_cast<const ShipRecord*>(t.pointer));
        if (target != kNoSlot) {
            u8 payload[kProbeBytes] = {};
            putI16(payload + 2, slot);
            putI16(payload + 4, target);
            sendToRemoteHumans(kProbe, payload, 0, 2);
            return;
        }
    }
    u8 payload[kNamedProbeBytes] = {};
    putI16(payload + 2, slot);
    putI16(payload + 4, static_cast<int>(t.type));
    const char* name = t.type == kTargetShip ? static_cast<const ShipRecord*>(t.pointer)->name
                                             : static_cast<const SpaceObject*>(t.pointer)->name;
    copyTextField(reinterpret_cast<char*>(payload + 6), kNetNameBytes, name);
    sendToRemoteHumans(kNamedProbe, payload, 0, 2);
}

void sendPROBE(const void* block) { sendTo16(kProbe, block, kProbeBytes, 0); }
void sendNAMED_PROBE(const void* block) { sendTo16(kNamedProbe, block, kNamedProbeBytes, 0); }

void listenPROBE(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int shooter = i16At(p + 2);
    const int target = i16At(p + 4);
    if (refusesActor(shooter, "listenPROBE")) return;
    ShipRecord* from = shipIn(shooter);
    ShipRecord* to = shipIn(target);
    if (!from || !to) {
        debug_printf("listenPROBE: prober [%s] in ship [%p] to probee [%s] in ship [%p]\n",
                     nameOf(shooter), static_cast<void*>(from), nameOf(target),
                     static_cast<void*>(to));
        return;
    }
    shipSetCurrentTarget(from, to, kTargetShip);
    shipLaunchProbe(from);
}

void listenNAMED_PROBE(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int shooter = i16At(p + 2);
    const int kind = i16At(p + 4);
    const char* name = reinterpret_cast<const char*>(p + 6);
    if (refusesActor(shooter, "listenNAMED_PROBE")) return;
    ShipRecord* from = shipIn(shooter);
    if (!from) {
        debug_printf("listenNAMED_PROBE: prober [%s] has no ship!", nameOf(shooter));
        return;
    }
    if (kind == static_cast<int>(kProbeTargetShip)) {
        ShipRecord* to = networkFindShipByName(name);
        if (!to) {
            debug_printf("listenNAMED_PROBE: Couldn't find %s as TARGET_SHIP!\n", name);
            return;
        }
        shipSetCurrentTarget(from, to, kTargetShip);
    } else {
        SpaceObject* to = objectNamed(name);
        if (!to) return;
        shipSetCurrentTarget(from, to, kTargetObject);
    }
    shipLaunchProbe(from);
}

// ---- orders ------------------------------------------------------------------------

void listenAI_ACTION(const u8* packet, int) {
    debug_printf(
        "listenAI_ACTION:  order for slot %d ignored: orders are not taken from the "
        "network.\n",
        i16At(packet + kHeaderBytes + 2));
}

void sendAI_ACTION(const void* block) { sendTo16(kAiAction, block, kAiActionBytes, 0); }

// ---- motion and the ship update ----------------------------------------------------

void networkFillPlayerData(int slot, u8* payload) {
    std::memset(payload, 0, kPlayerDataBytes);
    payload[0] = static_cast<u8>(slot);
    ShipRecord* ship = shipIn(slot);
    if (!ship) return;
    if (const Object3D* o = ship->object) {
        float rotation[3];
        AxisAngleFromFloatMatrix(o->orientation.m, rotation);
        putVector(payload + 4, rotation);
        putPoint(payload + 16, o->position);
        putPoint(payload + 28, o->localVelocity);
    }
    putVector(payload + 40, ship->angularVelocity);

    // One resource or sub-resource per send, in turn.
    i32& cursor = ng().silence[static_cast<size_t>(slot)];
    int r = cursor & kResourceCursorMask;
    int s = (cursor >> 8) & 0xFFFF;
    if (r >= ship->resourceCount) r = s = 0;
    if (r >= ship->resourceCount || !ship->resources[r]) {
        cursor = 0;
        return;
    }
    const ShipResource* resource = ship->resources[r];
    const int n = resource->subCount;
    const ShipResource* sent = resource;
    int code = r + 256 * n;
    if (n != 0 && s < n && resource->subResources && resource->subResources[s]) {
        sent = resource->subResources[s];
        code = r + 256 * s;
        cursor = r | ((s + 1) << 8);
    } else {
        cursor = r + 1;
    }
    storeLe16(payload + 52, static_cast<u16>(code));
    storeLe32(payload + 56, static_cast<u32>(sent->currentLevel));
    storeLe32(payload + 60, static_cast<u32>(sent->level));
    storeLe32(payload + 64, sent->flags);
    putF32(payload + 68, sent->health);
}

void networkCountShipUpdate(int slot) {
    if (!validSlot(slot)) return;
    int& counter = ng().shipUpdateCounters[static_cast<size_t>(slot)];
    if (++counter < kShipUpdateEvery) return;
    counter = 0;
    debug_printf("update packet for %s now ", nameOf(slot));
    const u32 block = static_cast<u32>(slot);
    networkSendPacket(kShipUpdate, &block);
}

void sendPLAYER_DATA(const void* block) {
    const u8* b = static_cast<const u8*>(block);
    const int slot = static_cast<i32>(loadLe32(b));
    const int destination = static_cast<i32>(loadLe32(b + kPlayerDataBytes));
    if (!validSlot(slot) || !validSlot(destination)) return;
    if (!shipIn(slot)) {
        debug_printf("No ship data to send for player %d\n", slot);
        return;
    }
    u8 payload[kPlayerDataBlockBytes];
    networkFillPlayerData(slot, payload);
    debug_printf("sending player data\n");
    sendPacketSend(kPlayerData, payload, kPlayerDataBytes, player(destination));
}

void listenPLAYER_DATA(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = p[0];
    ShipRecord* ship = shipIn(slot);
    if (!validSlot(slot) || isLocal(slot) || player(slot).state < kSlotInGame ||
        ng().netState != kNetRunning || !ship) {
        debug_printf("NC[%d:%d] ", slot, validSlot(slot) ? player(slot).state : kUnknownState);
        return;
    }
    float position[3], velocity[3], rotation[3], spin[3];
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    vectorAt(p + 4, rotation);
    vectorAt(p + 16, position);
    vectorAt(p + 28, velocity);
    vectorAt(p + 40, spin);
    ReceiveShipNetMotion(ship, position, velocity, zero, rotation, spin, zero);

    const u16 code = loadLe16(p + 52);
    const int r = code & 0xFF;
    const int s = static_cast<i8>(code >> 8);
    if (r < ship->resourceCount && ship->resources[r]) {
        ShipResource* resource = ship->resources[r];
        ShipResource* target = resource;
        if (resource->subCount > 0 && s != resource->subCount)
            target = s >= 0 && s < resource->subCount && resource->subResources
                         ? resource->subResources[s]
                         : nullptr;
        if (target) {
            target->currentLevel = static_cast<i32>(loadLe32(p + 56));
            target->level = static_cast<i32>(loadLe32(p + 60));
            target->flags = loadLe32(p + 64);
            target->health = f32At(p + 68);
        }
    }
    networkHeardFrom(slot);
}

void networkFillShipUpdate(int slot, u8* record) {
    std::memset(record, 0, kShipUpdateBytes);
    record[0] = static_cast<u8>(slot);
    const ShipRecord* ship = shipIn(slot);
    if (!ship) return;
    record[1] = (ship->flags & kShipYellowAlert) ? 1 : (ship->flags & kShipRedAlert) ? 2 : 0;
    record[2] = ship->tractorTarget ? static_cast<u8>(playerNamed(ship->tractorTarget->name))
                                    : kUpdateNoHold;
    record[3] = (ship->flags & (kShipCloaking | kShipCloaked)) ? 1 : 0;
    record[4] = (ship->primaryFlags & kWeaponDisabling) ? 1 : 0;
    record[5] = (ship->flags & kShipHyperspace) ? 1 : 0;
    putLocation(record + 8, ship->location.sector, ship->location.system);
}

void sendSHIP_UPDATE(const void* block) {
    u32 v;
    std::memcpy(&v, block, sizeof v);
    if (v >= static_cast<u32>(kNetSlots)) return;
    const int slot = static_cast<int>(v);
    u8 record[kShipUpdateBytes];
    networkFillShipUpdate(slot, record);
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = player(i);
        // Never to this machine itself (a robot's update would reach the
        // local human's own node).
        if (i == slot || !(r.flags & kPlayerHuman) || (r.flags & kPlayerLocal) ||
            r.state <= kSlotFree)
            continue;
        sendPacketSend(kShipUpdate, record, kShipUpdateBytes, r);
    }
}

void listenSHIP_UPDATE(const u8* packet, int) { interpretUpdatePacket(packet + kHeaderBytes); }

void interpretUpdatePacket(const u8* record) {
    const int slot = record[0];
    if (!validSlot(slot)) return;
    const PlayerRecord& r = player(slot);
    ShipRecord* ship = shipIn(slot);
    if (!netInGame(r.state) || !ship) return;
    if (refusesSlot(slot, "interpretUpdatePacket")) return;
    i32 sector[3], system[3];
    if (!locationAt(record + 8, sector, system)) {
        debug_printf("interpretUpdatePacket:  refused: a location beyond the galaxy for [%d].\n",
                     slot);
        return;
    }
    debug_printf("interpretUpdatePacket:  processing [%d:%s].", slot, ship->name);

    if (!sameLocation(ship, sector, system)) {
        debug_printf("interpretUpdatePacket:  %s not in expected QSS.  Transfering.\n", ship->name);
        moveShip(ship, sector, system);
    }
    debug_printf(".");

    networkSetWarpFlag(slot, record[5]);
    debug_printf(".");

    const int tractor = record[2];
    if (tractor < kNoSlot) {
        // A hold that runs already is kept as it is.
        ShipRecord* held = shipIn(tractor);
        if (held && ship->tractorTarget != held) networkApplyTractor(slot, tractor);
    } else if (tractor == kUpdateNoHold && ship->tractorTarget) {
        networkApplyTractor(slot, slot);
    }
    debug_printf(".");

    if (record[3] == 1 && (ship->flags & kShipVisible)) {
        shipWeaponsShieldsOff(ship);
        shipCloak(ship);
    } else if (record[3] == 0 && (ship->flags & kShipCloaked)) {
        shipDecloak(ship);
        shipWeaponsShieldsOn(ship);
    }
    debug_printf(".");

    if (record[4] == 1) shipSetDisabling(ship, 1);
    debug_printf(".");

    const int alert = record[1];
    if (alert < 3)
        shipSetAlert(ship, kUpdateAlerts[alert]);
    else
        debug_printf("interpretUpdatePacket:  ERROR!!! no valid alert (%d) sent for [%d:%s]!\n",
                     alert, slot, ship->name);
    debug_printf("done.\n");
}

void networkTrafficReset() { g_traffic = Traffic{}; }
