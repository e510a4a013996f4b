/*
 * Carries ship events between the machines of a netgame. A hook called for a ship turns the event
 * into a payload for the remote humans, a send routine puts such a block into a packet, and a
 * listen routine checks the slot before it changes the ship here. The damage, death and break-up
 * hooks also answer whether the caller may go on, so that a remote ship's fate is left to its
 * owner. PLAYER_DATA and SHIP_UPDATE refresh motion and status alongside the single events. Ships,
 * player records and event flags are shared through the netgame.
 */
#include "net/nettraffic.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/flight/netmotion.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "net/netcheck.h"
#include "net/netgame.h"
#include "net/netstore.h"
#include "net/netwatch.h"
#include "net/netwire.h"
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

namespace w = wire;

// PLAYER_DATA's argument block: the payload's room, then the i32 destination.
constexpr int kPlayerDataBlockBytes = kPlayerDataBytes + static_cast<int>(sizeof(i32));

constexpr int kNoSlot = kNetNoPlayer;
constexpr int kLastCoordinate = 15;     // sector and star-system indices
constexpr float kTractorDrop = -70.0f;  // the hold: below the holder
constexpr u32 kProbeTargetShip = 1;     // NAMED_PROBE's kind of a ship
constexpr int kUnknownState = 9999;     // "NC" for a slot beyond the table
// A slot's cursor packs two indices: the resource in the low byte and the sub-resource in the 16
// bits above it.
constexpr u8 kResourceCursorMask = 0xFF;

struct Traffic {
    // The resource whose damage a received DAMAGE_RESOURCE applies: the
    // hook lets it through without sending it back out.
    const ShipResource* applying = nullptr;
};
Traffic g_traffic;

// Null both for a slot number out of range and for a slot without a ship, so one test of the
// result covers a number taken from a packet.
ShipRecord* shipIn(int slot) {
    return netValidSlot(slot) ? netgame().ships[static_cast<size_t>(slot)] : nullptr;
}
// The slot has to be valid already; netPlayer is given it unchecked here.
bool isLocal(int slot) { return (netPlayer(slot).flags & kPlayerLocal) != 0; }
// Open is tested first, then the state: a netgame that is still being set up does not count as
// running.
bool gameRuns() { return networkIsOpen() && netgame().netState == kNetRunning; }

// A slot's name as a terminated text (a full field is cut), in one of four
// buffers so that a line can name two players.
const char* nameOf(int slot) {
    static TextRing<4> names;
    return names.keep(netValidSlot(slot) ? fieldText(netPlayer(slot).name) : "?");
}

// ---- wire fields ------------------------------------------------------------

Point3D pointAt(const u8* p, const WireField& f) {
    return Point3D{wireF32(p, f, 0), wireF32(p, f, 1), wireF32(p, f, 2)};
}
void putPoint(u8* p, const WireField& f, const Point3D& v) {
    wirePutF32(p, f, v.x, 0);
    wirePutF32(p, f, v.y, 1);
    wirePutF32(p, f, v.z, 2);
}
void vectorAt(const u8* p, const WireField& f, float out[w::kVector]) {
    for (int i = 0; i < w::kVector; ++i) out[i] = wireF32(p, f, i);
}
void putVector(u8* p, const WireField& f, const float v[w::kVector]) {
    for (int i = 0; i < w::kVector; ++i) wirePutF32(p, f, v[i], i);
}

// Where a payload holds a sector and a star system.
struct LocationFields {
    WireField sector;
    WireField system;
};
// The warp events and the ship update hold the same six indices in different places; these two
// tables let one set of helpers serve both.
constexpr LocationFields kWarpLocation = {w::warp::sector, w::warp::system};
constexpr LocationFields kUpdateLocation = {w::shipUpdate::sector, w::shipUpdate::system};

// The sector and star system of an event, every index 0..15; false when
// one is not.
bool locationAt(const u8* p, const LocationFields& f, i32 sector[w::kTriple],
                i32 system[w::kTriple]) {
    // Unsigned reading turns a negative index into a large number, so the one comparison refuses
    // -1 as well as 16. After false the two arrays may be partly filled and are not to be used.
    for (int i = 0; i < w::kTriple; ++i) {
        const u32 a = wireU32(p, f.sector, i);
        const u32 b = wireU32(p, f.system, i);
        if (a > kLastCoordinate || b > kLastCoordinate) return false;
        sector[i] = static_cast<i32>(a);
        system[i] = static_cast<i32>(b);
    }
    return true;
}
void putLocation(u8* p, const LocationFields& f, const i32* sector, const i32* system) {
    for (int i = 0; i < w::kTriple; ++i) {
        wirePut(p, f.sector, static_cast<u32>(sector[i]), i);
        wirePut(p, f.system, static_cast<u32>(system[i]), i);
    }
}
bool sameLocation(const ShipRecord* ship, const i32 sector[w::kTriple],
                  const i32 system[w::kTriple]) {
    for (int i = 0; i < 3; ++i)
        if (ship->location.sector[i] != sector[i] || ship->location.system[i] != system[i])
            return false;
    return true;
}
// The payloads carry no quadrant, so the ship keeps the one it has on this machine.
void moveShip(ShipRecord* ship, const i32 sector[w::kTriple], const i32 system[w::kTriple]) {
    shipSetLocation(ship, ship->location.quadrant, sector, system);
}

// ---- sending --------------------------------------------------------------

// Sends the payload to every remote human in the game, the layout's
// destination field set to each in turn.
void sendToRemoteHumans(int type, u8* payload, const WireLayout& layout) {
    // The payload doubles as the argument block. Its destination field is overwritten on each
    // turn, so it ends up naming the last receiver and the caller need not fill it in.
    const WireField destination = layout.with(WireCheck::Destination);
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        if (!netRemoteHumanInGame(netPlayer(i))) continue;
        wirePut(payload, destination, i);
        networkSendPacket(type, payload);
    }
}

// Sends a payload (the argument block) to the slot its destination field
// names.
void sendToDestination(int type, const void* block, const WireLayout& layout) {
    // The block has to be laid out exactly like the payload and be layout.bytes long, because it
    // is sent unchanged, destination field included.
    const u8* payload = static_cast<const u8*>(block);
    const int destination = wireInt(payload, layout.with(WireCheck::Destination));
    if (!netValidSlot(destination)) return;
    sendPacketSend(type, payload, layout.bytes, netPlayer(destination));
}

// The send routines' argument blocks of I_DIED, and of ALERT_CHANGE and
// DISABLING.
struct DeathBlock {
    u32 destination;
    u32 slot;
};
// DeathBlock starts with the destination while this block ends with it. The senders copy the bytes
// straight into these structs, so the routine that builds a block and the one that reads it must
// agree on the struct.
struct ShipValueBlock {
    u32 value;
    u32 slot;
    u32 destination;
};

// ALERT_CHANGE or DISABLING (`what` names it in the log) to the block's
// destination.
void sendShipValue(int type, const char* what, const void* block) {
    ShipValueBlock b;
    std::memcpy(&b, block, sizeof b);
    // The comparison is unsigned, so a negative destination is refused too. Value and slot are
    // what gets written to the payload; the destination just picks the receiver.
    if (b.destination >= static_cast<u32>(kNetSlots)) return;
    const int destination = static_cast<int>(b.destination);
    debug_printf("Sending %s(%d,%d) to %s ", what, static_cast<int>(b.value),
                 static_cast<int>(b.slot), nameOf(destination));
    u8 payload[w::shipValue::layout.bytes];
    wirePut(payload, w::shipValue::value, b.value);
    wirePut(payload, w::shipValue::slot, b.slot);
    sendPacketSend(type, payload, w::shipValue::layout.bytes, netPlayer(destination));
}

// The slot of a local ship whose events go out while the game runs; 17
// otherwise.
int sendingSlot(const ShipRecord* ship) {
    // A change applied to a remote ship from a received event yields 17 here, so it is not sent
    // back out to the others.
    if (!gameRuns()) return kNoSlot;
    const int slot = networkShipSlot(ship);
    return slot != kNoSlot && isLocal(slot) ? slot : kNoSlot;
}

// ---- receiving ----------------------------------------------------------------

// Events act on the ships of remote slots only: a slot of this machine (or
// none) is refused with a line naming the receiver.
bool refusesSlot(int slot, const char* who) {
    if (!netValidSlot(slot)) {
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
    if (netPlayer(slot).state < kSlotInGame) {
        debug_printf("%s:  refused: slot %d is not in the game (state %d).\n", who, slot,
                     netPlayer(slot).state);
        return true;
    }
    return false;
}

// The mount number can come straight from a packet, and the arrays may be absent, so the pointer,
// the lower bound and the count are tested before anything is indexed.
bool mountExists(const ShipRecord* ship, int mount, bool beam) {
    return beam ? ship->beamMounts && mount >= 0 && mount < ship->beamCount
                : ship->tubes && mount >= 0 && mount < ship->tubeCount;
}

// Fires a remote ship's mount along its own direction.
void fireForward(const u8* packet, bool beam, const char* who) {
    const u8* p = packet + kHeaderBytes;
    const int slot = wireInt(p, w::shipEvent::slot);
    const int mount = wireInt(p, w::shipEvent::value);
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

// Fires a ship's mount at a point; a beam at the speed sent.
void fireAt(ShipRecord* ship, int mount, const Point3D& point, double beamSpeed, bool beam,
            const char* who) {
    if (!mountExists(ship, mount, beam)) {
        debug_printf("%s:  %s has no mount %d.\n", who, ship->name, mount);
        return;
    }
    // Written as a negated `<=` because a NaN fails that comparison and is refused with the rest.
    // The limit is FLT_MAX since the value is narrowed to float below: 1e39 would not fit.
    if (!(std::fabs(beamSpeed) <= FLT_MAX)) {
        debug_printf("%s:  beam value out of range.\n", who);
        return;
    }
    const WeaponMount& m = beam ? ship->beamMounts[mount] : ship->tubes[mount];
    // Packets carry the point aimed at, not a direction; the direction is worked out from the ship
    // and mount as they are on this machine.
    const Point3D direction = shipMountAimDirection(ship, &m, point);
    if (beam)
        zeltorFireRemote(ship, mount, &direction, static_cast<float>(beamSpeed));
    else
        shotFireAt(ship, mount, &direction);
}

void fireAtFromSlot(const u8* packet, bool beam, const char* who) {
    const u8* p = packet + kHeaderBytes;
    const int slot = wireInt(p, w::fireAt::slot);
    if (refusesActor(slot, who)) return;
    if (ShipRecord* ship = shipIn(slot))
        fireAt(ship, wireInt(p, w::fireAt::mount), pointAt(p, w::fireAt::point),
               wireF64(p, w::fireAt::beamSpeed), beam, who);
}

// A ship without a slot, named: one that belongs to no player (a ship of a
// slot is fired only through its slot's events).
void fireNamed(const u8* packet, bool beam, const char* who) {
    const u8* p = packet + kHeaderBytes;
    const char* name = wireText(p, w::namedShot::name);
    ShipRecord* ship = networkFindShipByName(name);
    if (!ship) {
        debug_printf("%s: Couldn't find %s!\n", who, name);
        return;
    }
    if (networkShipSlot(ship) != kNoSlot) {
        debug_printf("%s:  refused: %s belongs to a player.\n", who, name);
        return;
    }
    fireAt(ship, wireInt(p, w::namedShot::mount), pointAt(p, w::namedShot::point),
           wireF64(p, w::namedShot::beamSpeed), beam, who);
}

// One DAMAGE_SHIP item applied to a remote slot's ship.
void applyDamageItem(const u8* item) {
    const int victim = wireInt(item, w::damage::victim);
    // The victim's own machine reports its damage, so the victim has to be a remote slot in the
    // game; the attacker may be this machine's own slot.
    if (refusesActor(victim, "listenDAMAGE_SHIP")) return;
    ShipRecord* ship = shipIn(victim);
    if (!ship) {
        debug_printf("listenDAMAGE_SHIP: no ship for %s (slot %d)\n", nameOf(victim), victim);
        return;
    }
    Hit hit;
    hit.area = wireInt(item, w::damage::area);
    hit.amount = wireInt(item, w::damage::amount);
    debug_printf(" [%d:%d] ", hit.area, hit.amount);
    const int by = wireInt(item, w::damage::attacker);
    // The sender writes 17 for an attacker without a slot, and such a hit has no attacker here.
    hit.attacker = by < kNoSlot ? shipIn(by) : nullptr;
    hit.weaponKind = wireInt(item, w::damage::weaponType);
    hit.disabling = wireInt(item, w::damage::disabling) != 0;
    hit.direct = wireInt(item, w::damage::direct) != 0;
    shipDamage(ship, hit);
}

// The slot of the player whose name is the ship's (17 when none), without
// the packet layer's warning for a name nobody has.
int playerNamed(const char* name) {
    for (int i = 0; i < kNetSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        // Records without a name are skipped, or a ship with an empty name would match one.
        // strnlen bounds both texts, so a field filled to its last byte without a terminator is
        // not read past its end.
        if (r.name[0] && host::equalNoCase(std::string_view(r.name, strnlen(r.name, kNetNameBytes)),
                                           std::string_view(name, strnlen(name, kShipNameSize))))
            return i;
    }
    return kNoSlot;
}

SpaceObject* objectNamed(const char* name) {
    // Goes through the list in order and returns the first match, letter case ignored; a later
    // object of the same name is not reached.
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o))
        if (host::equalNoCase(o->name, name)) return o;
    return nullptr;
}

// The alert of a ship update record: 0 green, 1 yellow, 2 red.
constexpr u32 kUpdateAlerts[] = {kShipGreenAlert, kShipYellowAlert, kShipRedAlert};

}  // namespace

// ---- queries ------------------------------------------------------------------

int networkShipSlot(const ShipRecord* ship) {
    // Null has to be answered first: empty slots hold null too, and the search would return the
    // first of them.
    if (!ship) return kNoSlot;
    for (int i = 0; i < kNetSlots; ++i)
        if (netgame().ships[static_cast<size_t>(i)] == ship) return i;
    return kNoSlot;
}

int networkIsLocalShip(const ShipRecord* ship) {
    // Local means whatever this machine handles by itself: ships outside a netgame, ships without
    // a slot (null among them) and ships of its own slots. Only a ship of a remote slot gives 0.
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

int networkDamageShip(ShipRecord* ship, const Hit& hit) {
    // Decides where a hit counts. A ship without a slot takes it here (1), a remote slot's ship
    // does not (0) and waits for its owner's packet, and a local ship takes it (1) with a report
    // queued for the others. A hit of 0 is neither let through nor sent.
    if (hit.amount == 0) return 0;
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot) return 1;
    if (!isLocal(slot)) return 0;
    u8 item[w::damage::layout.bytes];
    wirePut(item, w::damage::victim, slot);
    wirePut(item, w::damage::attacker, networkShipSlot(hit.attacker));
    wirePut(item, w::damage::area, hit.area);
    wirePut(item, w::damage::weaponType, hit.weaponKind);
    wirePut(item, w::damage::disabling, hit.disabling ? 1 : 0);
    wirePut(item, w::damage::direct, hit.direct ? 1 : 0);
    // The wire holds 16 bits: a larger hit stays the largest, never wraps.
    wirePut(item, w::damage::amount, std::clamp(hit.amount, -32768, 32767));
    // Waits in the packing queue: it goes out when the queue fills or when networkFlushDamageQueue
    // runs, together with the other hits.
    networkPQ(kDamageShip, item);
    return 1;
}

int networkDamageResource(ShipResource* resource, int amount, int kind) {
    // Lets damage from listenDAMAGE_RESOURCE through. The resource belongs to a remote slot then,
    // so the locality test below would answer 0 and the received damage would be lost.
    if (resource && resource == g_traffic.applying) return 1;
    if (amount == 0 || !resource) return 0;
    const int slot = networkShipSlot(resource->ship);
    if (slot == kNoSlot) return 1;
    if (!isLocal(slot)) return 0;
    debug_printf("### %s [%d:%d] ### ", resource->name, amount, kind);
    u8 payload[w::damageResource::layout.bytes] = {};
    wirePut(payload, w::damageResource::slot, slot);
    // A damage of 40000 goes out as 32767, while the caller here keeps the full amount.
    wirePut(payload, w::damageResource::amount, std::clamp(amount, -32768, 32767));
    wirePut(payload, w::damageResource::kind, kind);
    wirePutText(payload, w::damageResource::resource, resource->name);
    sendToRemoteHumans(kDamageResource, payload, w::damageResource::layout);
    return 1;
}

void networkFlushDamageQueue() {
    if (networkIsOpen()) networkPQFlush(kDamageShip);
}

void networkFlushDamage(int /*type*/, int count, int itemSize, const u8* items) {
    // The payload array has room for kMaxDamageItems items of kDamageItemBytes; a larger count
    // would write beyond it, and another item size would scramble the fields.
    if (count <= 0 || count > kMaxDamageItems || itemSize != kDamageItemBytes) return;
    u8 payload[w::damageList::kItems + kMaxDamageItems * kDamageItemBytes];
    wirePut(payload, w::damageList::count, count);
    std::memcpy(payload + w::damageList::kItems, items,
                static_cast<size_t>(count * kDamageItemBytes));
    const int size = w::damageList::kItems + count * kDamageItemBytes;
    for (int i = 0; i < kNetPlayerSlots; ++i)
        if (netRemoteHumanInGame(netPlayer(i)))
            sendPacketSend(kDamageShipList, payload, size, netPlayer(i));
}

void listenDAMAGE_SHIP(const u8* packet, int) { applyDamageItem(packet + kHeaderBytes); }

void listenDAMAGE_SHIP_LIST(const u8* packet, int length) {
    const u8* p = packet + kHeaderBytes;
    const int n = wireInt(p, w::damageList::count);
    const u8* items = p + w::damageList::kItems;
    // Two limits apply: the count in the payload and the bytes that arrived. `length` includes the
    // header, and an item counts only when its last byte lies inside, so a list that claims 10
    // items but holds 4 applies 4.
    for (int i = 0;
         i < n && kHeaderBytes + w::damageList::kItems + kDamageItemBytes * (i + 1) <= length; ++i)
        applyDamageItem(items + kDamageItemBytes * i);
}

void sendDAMAGE_RESOURCE(const void* block) {
    sendToDestination(kDamageResource, block, w::damageResource::layout);
}

namespace {

// Damages the resource through its own damage behaviour, or the default one.
void shipDamageResource(ShipResource* resource, int amount, bool disabling) {
    if (resource->damage)
        resource->damage(resource, amount, disabling);
    else
        damResDefault(resource, amount, disabling);
}

}  // namespace

void listenDAMAGE_RESOURCE(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = wireInt(p, w::damageResource::slot);
    if (refusesActor(slot, "listenDAMAGE_RESOURCE")) return;
    ShipRecord* ship = shipIn(slot);
    if (!ship) {
        debug_printf("listenDAMAGE_RESOURCE: no ship for %s (slot %d)\n", nameOf(slot), slot);
        return;
    }
    const char* name = wireText(p, w::damageResource::resource);
    ShipResource* resource = shipFindResource(ship, name);
    if (!resource) {
        debug_printf("ERROR (listenDAMAGE_RESOURCE): no valid res found for %s on ship %s\n", name,
                     ship->name);
        return;
    }
    const int amount = wireInt(p, w::damageResource::amount);
    debug_printf("listenDAMAGE_RESOURCE:  damage = %d\n ", amount);
    // Marks the resource as being applied for as long as this object lives. The destructor puts
    // the earlier mark back, so the mark goes however the function is left, and a nested use does
    // not wipe the outer one.
    struct Applying {
        explicit Applying(const ShipResource* r) : previous(g_traffic.applying) {
            g_traffic.applying = r;
        }
        ~Applying() { g_traffic.applying = previous; }
        const ShipResource* previous;
    } applying(resource);
    shipDamageResource(resource, amount, wireInt(p, w::damageResource::kind) != 0);
}

// ---- death and break-up -----------------------------------------------------------

int networkShipDied(ShipRecord* ship) {
    // 1 lets the death go ahead, 0 holds it back. Outside a running game, and for a ship without a
    // slot, nothing has to be agreed, so the answer is 1.
    if (!gameRuns()) return 1;
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot) return 1;
    PlayerRecord& r = netPlayer(slot);
    if (r.flags & kPlayerLocal) {
        for (int i = 0; i < kNetPlayerSlots; ++i) {
            if (!netRemoteHumanInGame(netPlayer(i))) continue;
            const DeathBlock block{static_cast<u32>(i), static_cast<u32>(slot)};
            networkSendPacket(kIDied, &block);
        }
        return 1;
    }
    // A remote ship dies here only on its owner's word: listenI_DIED sets the mark just before
    // shipKill. It is cleared on use, so one packet allows one death.
    if (!(r.eventFlags & kEventDied)) return 0;
    r.eventFlags &= ~kEventDied;
    return 1;
}

void sendI_DIED(const void* block) {
    DeathBlock b;
    std::memcpy(&b, block, sizeof b);
    const int destination = static_cast<int>(b.destination);
    const int slot = static_cast<int>(b.slot);
    if (!netValidSlot(destination) || !netValidSlot(slot)) return;
    debug_printf("Player %s sending 'I died' to %s ", nameOf(slot), nameOf(destination));
    u8 payload[kPlayerRecordBytes];
    // What goes out is the dead player's whole record, not the small block; listenI_DIED takes
    // just the slot from it.
    playerRecordEncode(netPlayer(slot), payload);
    sendPacketSend(kIDied, payload, kPlayerRecordBytes, netPlayer(destination));
}

void listenI_DIED(const u8* packet, int) {
    const int slot = playerRecordDecode(packet + kHeaderBytes).slot;
    if (refusesActor(slot, "listenI_DIED")) return;
    ShipRecord* ship = shipIn(slot);
    if (!ship) {
        debug_printf("listenI_DIED:  %s(%d) has no ship.\n", nameOf(slot), slot);
        return;
    }
    PlayerRecord& r = netPlayer(slot);
    // Set before shipKill so that networkShipDied, when asked on the way, finds the mark and
    // answers 1.
    r.eventFlags |= kEventDied;
    shipKill(ship);
    // A ship that was dying already never asked: the mark goes either way.
    r.eventFlags &= ~kEventDied;
    debug_printf("Received i died packet from player %s(%d)\n", nameOf(slot), slot);
}

int networkGeometryLoss(ShipResource* resource) {
    // Works like networkShipDied for a part breaking off: a local ship reports it and goes on, a
    // remote ship's part stays until GEOMETRY_LOSS has set the mark. A null resource also gives 1.
    if (!gameRuns() || !resource) return 1;
    const int slot = networkShipSlot(resource->ship);
    if (slot == kNoSlot) return 1;
    PlayerRecord& r = netPlayer(slot);
    if (r.flags & kPlayerLocal) {
        u8 payload[w::geometryLoss::layout.bytes] = {};
        wirePut(payload, w::geometryLoss::slot, slot);
        wirePutText(payload, w::geometryLoss::resource, resource->name);
        sendToRemoteHumans(kGeometryLoss, payload, w::geometryLoss::layout);
        return 1;
    }
    if (!(r.eventFlags & kEventGeometryLoss)) return 0;
    r.eventFlags &= ~kEventGeometryLoss;
    return 1;
}

void sendGEOMETRY_LOSS(const void* block) {
    const int destination = wireInt(static_cast<const u8*>(block), w::geometryLoss::destination);
    if (!netValidSlot(destination)) return;
    debug_printf("Sending GEOMETRY_LOSS packet to %s.\n", nameOf(destination));
    sendToDestination(kGeometryLoss, block, w::geometryLoss::layout);
}

void listenGEOMETRY_LOSS(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = wireInt(p, w::geometryLoss::slot);
    if (refusesSlot(slot, "listenGEOMETRY_LOSS")) return;
    PlayerRecord& r = netPlayer(slot);
    ShipRecord* ship = shipIn(slot);
    if (r.state < kSlotInGame || !ship) {
        debug_printf("Net Warning:  GEOMETRY_LOSS for %s (s:%d) with ship %p.\n", nameOf(slot),
                     r.state, static_cast<void*>(ship));
        return;
    }
    const char* name = wireText(p, w::geometryLoss::resource);
    ShipResource* resource = shipFindResource(ship, name);
    if (!resource) {
        debug_printf("listenGEOMETRY_LOSS:  %s has no resource %s.\n", ship->name, name);
        return;
    }
    // Raised around this one call: networkGeometryLoss answers 0 for a remote ship without it.
    // Clearing it afterwards keeps an unused mark from allowing a later loss.
    r.eventFlags |= kEventGeometryLoss;
    shipBlowOffResource(resource);
    r.eventFlags &= ~kEventGeometryLoss;
    debug_printf("Received GEOMETRY_LOSS packet from player %s(%d) for resource: %s.\n",
                 nameOf(slot), slot, name);
}

void networkShipLeaving(ShipRecord* ship) {
    // Taken before the loop clears the entry, because networkShipSlot could not find the ship
    // afterwards and the test at the end needs its number.
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot) return;
    // The slot lets go of the ship, which is about to be freed.
    for (ShipRecord*& held : netgame().ships)
        if (held == ship) held = nullptr;
    // Before the game runs, the loss of this machine's own ship ends the netgame; once it runs,
    // this routine leaves the connection open.
    if (networkIsOpen() && netgame().netState < kNetRunning && slot == networkGetLocalSlot())
        networkClose();
}

void networkKillLocalShip() {
    const int local = networkGetLocalSlot();
    // A machine without a local slot, or whose slot holds no ship, has nothing to kill, and the
    // call does nothing.
    ShipRecord* ship = local != kNetNoLocalSlot ? shipIn(local) : nullptr;
    if (!ship) return;
    Hit hit;
    hit.amount = 1;
    shipDamage(ship, hit);
    shipKill(ship);
}

// ---- weapons ---------------------------------------------------------------------

namespace {

// A ship event with one value, from the ship's slot to the remote humans.
void networkSendShipEvent(ShipRecord* ship, int type, int value) {
    // A ship without a slot has no number to send, so its event is dropped; networkSendShotAt
    // falls back on the ship's name instead.
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot) return;
    u8 payload[w::shipEvent::layout.bytes] = {};
    wirePut(payload, w::shipEvent::slot, slot);
    wirePut(payload, w::shipEvent::value, value);
    sendToRemoteHumans(type, payload, w::shipEvent::layout);
}

}  // namespace

void networkZeltorFire(ShipRecord* ship, int mount) {
    if (!gameRuns()) return;
    networkSendShipEvent(ship, kZeltorFire, mount);
}

namespace {

// A shot of a ship without a slot goes out under the ship's name.
void networkSendNamedShot(ShipRecord* ship, int type, int mount, const Point3D& at,
                          double beamSpeed) {
    u8 payload[w::namedShot::layout.bytes] = {};
    wirePutText(payload, w::namedShot::name, ship->name);
    wirePut(payload, w::namedShot::mount, mount);
    putPoint(payload, w::namedShot::point, at);
    wirePutF64(payload, w::namedShot::beamSpeed, beamSpeed);
    // `type` is the slot form of the shot and picks the named form: kPhotonFireAt becomes
    // kNamedPhoton, and the zeltor's becomes kNamedZeltor.
    sendToRemoteHumans(type == kPhotonFireAt ? kNamedPhoton : kNamedZeltor, payload,
                       w::namedShot::layout);
}

void networkSendShotAt(ShipRecord* ship, int type, int mount, const Point3D* point,
                       double beamSpeed) {
    const Point3D at = point ? *point : Point3D{};
    const int slot = networkShipSlot(ship);
    // The slot form has priority over the name, because fireNamed on the receiving side refuses a
    // ship that belongs to a player.
    if (slot != kNoSlot) {
        u8 payload[w::fireAt::layout.bytes] = {};
        wirePut(payload, w::fireAt::slot, slot);
        wirePut(payload, w::fireAt::mount, mount);
        putPoint(payload, w::fireAt::point, at);
        wirePutF64(payload, w::fireAt::beamSpeed, beamSpeed);
        sendToRemoteHumans(type, payload, w::fireAt::layout);
        return;
    }
    networkSendNamedShot(ship, type, mount, at, beamSpeed);
}

}  // namespace

void networkZeltorFireAt(ShipRecord* ship, int mount, const Point3D* point, float speed) {
    if (!gameRuns() || !ship) return;
    networkSendShotAt(ship, kZeltorFireAt, mount, point, speed);
}

void networkPhotonFireAt(ShipRecord* ship, int mount, const Point3D* point) {
    // A ship with no torpedoes left announces no shot.
    if (!gameRuns() || !ship || ship->torpedoes == 0) return;
    // Torpedoes have no beam speed; the 0.0 fills the field and passes the range test in fireAt,
    // which hands the speed to beams alone.
    networkSendShotAt(ship, kPhotonFireAt, mount, point, 0.0);
}

// This and the weapon senders after it expect a block in the payload's own layout, as
// sendToRemoteHumans hands to networkSendPacket. The one receiver is the slot in its destination
// field.
void sendZELTOR_FIRE(const void* block) {
    sendToDestination(kZeltorFire, block, w::shipEvent::layout);
}
void sendPHOTON_FIRE(const void* block) {
    sendToDestination(kPhotonFire, block, w::shipEvent::layout);
}
void sendZELTOR_FIRE_AT(const void* block) {
    sendToDestination(kZeltorFireAt, block, w::fireAt::layout);
}
void sendPHOTON_FIRE_AT(const void* block) {
    sendToDestination(kPhotonFireAt, block, w::fireAt::layout);
}
void sendNAMEDPHOTON(const void* block) {
    sendToDestination(kNamedPhoton, block, w::namedShot::layout);
}
void sendNAMEDZELTOR(const void* block) {
    sendToDestination(kNamedZeltor, block, w::namedShot::layout);
}

// The weapon receivers differ in two things: the boolean, true for a beam mount and false for a
// torpedo tube, and whether the packet gives a slot to fire forward, a slot with a point, or a
// ship's name.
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
    u8 payload[w::shipEvent::layout.bytes] = {};
    wirePut(payload, w::shipEvent::slot, slot);
    wirePut(payload, w::shipEvent::value, on);
    sendToRemoteHumans(kCloakUsed, payload, w::shipEvent::layout);
}

void sendCLOAK_USED(const void* block) {
    sendToDestination(kCloakUsed, block, w::shipEvent::layout);
}

void listenCLOAK_USED(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = wireInt(p, w::shipEvent::slot);
    if (refusesSlot(slot, "listenCLOAK_USED")) return;
    ShipRecord* ship = shipIn(slot);
    if (netPlayer(slot).state < kSlotInGame || !ship) {
        debug_printf("Net Warning:  CLOAK_USED on %s's (state:%d) ship %p.\n", nameOf(slot),
                     netPlayer(slot).state, static_cast<void*>(ship));
        return;
    }
    // Going into cloak, weapons and shields are switched off first; coming out, they are switched
    // on last. interpretUpdatePacket keeps the same order.
    if (wireInt(p, w::shipEvent::value) == 0) {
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
    // No target means letting go, which the wire expresses as a ship holding itself: slot 3
    // letting go sends held 3, and networkApplyTractor reads equal numbers as a release.
    const int held = target ? networkShipSlot(target) : slot;
    if (held == kNoSlot) {
        debug_printf("networkTractorShip:  WARNING!  %s isn't a player or robot!\n", target->name);
        return;
    }
    u8 payload[w::tractor::layout.bytes] = {};
    wirePut(payload, w::tractor::slot, slot);
    wirePut(payload, w::tractor::held, held);
    sendToRemoteHumans(kTractor, payload, w::tractor::layout);
}

void sendTRACTOR(const void* block) { sendToDestination(kTractor, block, w::tractor::layout); }

void listenTRACTOR(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = wireInt(p, w::tractor::slot);
    const int target = wireInt(p, w::tractor::held);
    if (refusesActor(slot, "listenTRACTOR")) return;
    networkApplyTractor(slot, target);
}

// Shared by the TRACTOR event and the ship update. Both slots are tested here, since listenTRACTOR
// passes the target number on unchecked from its packet.
void networkApplyTractor(int slot, int target) {
    if (!netValidSlot(slot) || !netValidSlot(target)) return;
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
        // The target is set first because shipStartTractorBeam is told no ship to hold.
        shipSetCurrentTarget(ship, held, kTargetShip);
        // Held 70 below the holder and at twice the sum of both radii along the third axis: radii
        // of 50 and 100 give 300.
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
    if (!netValidSlot(slot)) return;
    ShipRecord* ship = shipIn(slot);
    PlayerRecord& r = netPlayer(slot);
    // Keeps two marks in step, the ship's hyperspace flag and the player's event flag. A slot
    // without a ship still gets its event flag.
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
    // For a remote ship the change is noted in its player record alone; its owner sends the
    // packet.
    if (!isLocal(slot)) {
        if (on)
            netPlayer(slot).eventFlags |= kEventWarp;
        else
            netPlayer(slot).eventFlags &= ~kEventWarp;
        return;
    }
    u8 payload[w::warp::layout.bytes] = {};
    wirePut(payload, w::warp::slot, slot);
    wirePut(payload, w::warp::on, on ? 1 : 0);
    // The ship's present location goes along, which lets a receiver that missed an earlier
    // WARP_QSS put the ship right.
    putLocation(payload, kWarpLocation, ship->location.sector, ship->location.system);
    sendToRemoteHumans(kWarpGfx, payload, w::warp::layout);
}

void networkWarpQss(ShipRecord* ship, const i32* sector, const i32* system) {
    // Asks for an open netgame and not a running one, unlike networkWarpGfx. The location sent is
    // the one passed in, where receivers will move the ship, not the one the ship record holds.
    if (!networkIsOpen() || !sector || !system) return;
    const int slot = networkShipSlot(ship);
    if (slot == kNoSlot || !isLocal(slot)) return;
    u8 payload[w::warp::layout.bytes] = {};
    wirePut(payload, w::warp::slot, slot);
    putLocation(payload, kWarpLocation, sector, system);
    sendToRemoteHumans(kWarpQss, payload, w::warp::layout);
}

void sendWARP_GFX(const void* block) { sendToDestination(kWarpGfx, block, w::warp::layout); }
void sendWARP_QSS(const void* block) { sendToDestination(kWarpQss, block, w::warp::layout); }

void listenWARP_GFX(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = wireInt(p, w::warp::slot);
    if (refusesSlot(slot, "listenWARP_GFX")) return;
    ShipRecord* ship = shipIn(slot);
    if (netPlayer(slot).state < kSlotInGame || !ship) {
        debug_printf("Net Warning:  WARP_GFX on %s's (state:%d) ship %p.\n", nameOf(slot),
                     netPlayer(slot).state, static_cast<void*>(ship));
        return;
    }
    i32 sector[w::kTriple], system[w::kTriple];
    // Checked before the warp flag is touched, so a refused packet changes nothing.
    if (!locationAt(p, kWarpLocation, sector, system)) {
        debug_printf("listenWARP_GFX:  refused: a location beyond the galaxy.\n");
        return;
    }
    networkSetWarpFlag(slot, wireInt(p, w::warp::on) != 0);
    if (!sameLocation(ship, sector, system)) {
        debug_printf("WARNING:  %s not in expected QSS.  Transfering.\n", ship->name);
        moveShip(ship, sector, system);
    }
}

void listenWARP_QSS(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = wireInt(p, w::warp::slot);
    if (refusesSlot(slot, "listenWARP_QSS")) return;
    ShipRecord* ship = shipIn(slot);
    if (netPlayer(slot).state < kSlotInGame || !ship) {
        debug_printf("Net Warning:  WARP_QSS on %s's (state:%d) ship %p.\n", nameOf(slot),
                     netPlayer(slot).state, static_cast<void*>(ship));
        return;
    }
    i32 sector[w::kTriple], system[w::kTriple];
    if (!locationAt(p, kWarpLocation, sector, system)) {
        debug_printf("listenWARP_QSS:  refused: a location beyond the galaxy.\n");
        return;
    }
    // Where this machine's own ship is decides about the effects. It is compared with the arrival
    // location, and without a slot or ship of its own the machine just moves the other ship.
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
    // A ShipValueBlock is built for each receiver because sendALERT_CHANGE reads that struct;
    // sendToRemoteHumans would hand over the wire layout instead.
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        if (!netRemoteHumanInGame(netPlayer(i))) continue;
        const ShipValueBlock block{alert, static_cast<u32>(slot), static_cast<u32>(i)};
        networkSendPacket(kAlertChange, &block);
    }
}

void sendALERT_CHANGE(const void* block) { sendShipValue(kAlertChange, "ALERT_CHANGE", block); }

void listenALERT_CHANGE(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const u32 alert = wireU32(p, w::shipValue::value);
    const int slot = wireInt(p, w::shipValue::slot);
    if (refusesActor(slot, "listenALERT_CHANGE")) return;
    // Exactly one of the three flag values is accepted: a combination of them, or none, is refused
    // before it reaches shipSetAlert.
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
        if (!netRemoteHumanInGame(netPlayer(i))) continue;
        const ShipValueBlock block{static_cast<u32>(value), static_cast<u32>(slot),
                                   static_cast<u32>(i)};
        networkSendPacket(kDisabling, &block);
    }
}

void sendDISABLING(const void* block) { sendShipValue(kDisabling, "DISABLING", block); }

void listenDISABLING(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const u32 value = wireU32(p, w::shipValue::value);
    const int slot = wireInt(p, w::shipValue::slot);
    if (refusesActor(slot, "listenDISABLING")) return;
    // Unsigned, so -1 arrives as a large number and is refused along with 2; just 0 and 1 pass.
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
    u8 payload[w::targeting::layout.bytes] = {};
    wirePut(payload, w::targeting::weapon, weapon);
    wirePut(payload, w::targeting::state, state);
    wirePut(payload, w::targeting::slot, slot);
    sendToRemoteHumans(kTargeting, payload, w::targeting::layout);
}

void sendTARGETING(const void* block) {
    sendToDestination(kTargeting, block, w::targeting::layout);
}

void listenTARGETING(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int weapon = wireInt(p, w::targeting::weapon);
    const int state = wireInt(p, w::targeting::state);
    const int slot = wireInt(p, w::targeting::slot);
    if (refusesActor(slot, "listenTARGETING")) return;
    debug_printf("Received TARGETING change (wpn:%d,state:%d) from player %s(%d)\n", weapon, state,
                 nameOf(slot), slot);
    ShipRecord* ship = shipIn(slot);
    if (!ship) {
        debug_printf("OPPS!  No ship ready to receive the TARGETING sig!\n");
        return;
    }
    // Weapon 0 means the primary weapons; another number lands on the secondary ones.
    u8& mode = weapon == 0 ? ship->primaryFlags : ship->secondaryFlags;
    if (state)
        mode |= kWeaponTargeting;
    else
        mode &= static_cast<u8>(~kWeaponTargeting);
}

// ---- probes ------------------------------------------------------------------------

void networkFireProbe(ShipRecord* ship) {
    // Picks one of two packets. A target ship with a slot goes out by number as PROBE; an object,
    // or a ship without a slot, goes out by name as NAMED_PROBE. No target at all sends nothing.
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
            u8 payload[w::probe::layout.bytes] = {};
            wirePut(payload, w::probe::slot, slot);
            wirePut(payload, w::probe::target, target);
            sendToRemoteHumans(kProbe, payload, w::probe::layout);
            return;
        }
    }
    u8 payload[w::namedProbe::layout.bytes] = {};
    wirePut(payload, w::namedProbe::slot, slot);
    // The kind is the target's type number as it stands. listenNAMED_PROBE compares it with
    // kProbeTargetShip, so kTargetShip has to keep that same value.
    wirePut(payload, w::namedProbe::kind, static_cast<int>(t.type));
    // The type decides which struct the pointer leads to, so it has to be tested before the cast
    // that reads the name.
    const char* name = t.type == kTargetShip ? static_cast<const ShipRecord*>(t.pointer)->name
                                             : static_cast<const SpaceObject*>(t.pointer)->name;
    wirePutText(payload, w::namedProbe::target, name);
    sendToRemoteHumans(kNamedProbe, payload, w::namedProbe::layout);
}

void sendPROBE(const void* block) { sendToDestination(kProbe, block, w::probe::layout); }
void sendNAMED_PROBE(const void* block) {
    sendToDestination(kNamedProbe, block, w::namedProbe::layout);
}

void listenPROBE(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int shooter = wireInt(p, w::probe::slot);
    const int target = wireInt(p, w::probe::target);
    if (refusesActor(shooter, "listenPROBE")) return;
    ShipRecord* from = shipIn(shooter);
    // The target may be this machine's own ship, so its slot is not passed to refusesActor; shipIn
    // gives null for a number out of range and the test below catches it.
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
    const int shooter = wireInt(p, w::namedProbe::slot);
    const int kind = wireInt(p, w::namedProbe::kind);
    const char* name = wireText(p, w::namedProbe::target);
    if (refusesActor(shooter, "listenNAMED_PROBE")) return;
    ShipRecord* from = shipIn(shooter);
    if (!from) {
        debug_printf("listenNAMED_PROBE: prober [%s] has no ship!", nameOf(shooter));
        return;
    }
    // Kind 1 looks among the ships and another kind among the space objects. An object that is not
    // found here ends the event without a line in the log.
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
        wireInt(packet + kHeaderBytes, w::aiAction::slot));
}

void sendAI_ACTION(const void* block) { sendToDestination(kAiAction, block, w::aiAction::layout); }

// ---- motion and the ship update ----------------------------------------------------

void networkFillPlayerData(int slot, u8* payload) {
    // Clears kPlayerDataBytes exactly; a destination that follows the payload is left alone.
    // Without a ship just the slot is set, and without an object the rotation, position and
    // velocity stay 0.
    std::memset(payload, 0, kPlayerDataBytes);
    wirePut(payload, w::playerData::slot, slot);
    ShipRecord* ship = shipIn(slot);
    if (!ship) return;
    if (const Object3D* o = ship->object) {
        float rotation[w::kVector];
        AxisAngleFromFloatMatrix(o->orientation.m, rotation);
        putVector(payload, w::playerData::rotation, rotation);
        putPoint(payload, w::playerData::position, o->position);
        putPoint(payload, w::playerData::velocity, o->localVelocity);
    }
    putVector(payload, w::playerData::spin, ship->angularVelocity);

    // One resource or sub-resource per send, in turn.
    i32& cursor = netgame().silence[static_cast<size_t>(slot)];
    // The cursor, kept in the netgame's silence array, holds the next part to send: 0x0203 is
    // resource 3, sub-resource 2.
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
    // The high byte tells the receiver what the values belong to: a sub-resource's index, or the
    // sub-resource count for the resource itself. Resource 3 with 4 sub-resources sends 3, 259,
    // 515, 771 and then 1027 (3 + 256 * 4), after which the cursor moves to resource 4.
    int code = r + 256 * n;
    if (n != 0 && s < n && resource->subResources && resource->subResources[s]) {
        sent = resource->subResources[s];
        code = r + 256 * s;
        cursor = r | ((s + 1) << 8);
    } else {
        cursor = r + 1;
    }
    wirePut(payload, w::playerData::resource, code);
    wirePut(payload, w::playerData::currentLevel, static_cast<u32>(sent->currentLevel));
    wirePut(payload, w::playerData::level, static_cast<u32>(sent->level));
    wirePut(payload, w::playerData::flags, sent->flags);
    wirePutF32(payload, w::playerData::health, sent->health);
}

void networkCountShipUpdate(int slot) {
    if (!netValidSlot(slot)) return;
    int& counter = netgame().shipUpdateCounters[static_cast<size_t>(slot)];
    // Counts calls, with one counter for each slot, and lets every kShipUpdateEvery-th through;
    // the counter then restarts at 0.
    if (++counter < kShipUpdateEvery) return;
    counter = 0;
    debug_printf("update packet for %s now ", nameOf(slot));
    // sendSHIP_UPDATE expects just the slot; it finds the receivers itself.
    const u32 block = static_cast<u32>(slot);
    networkSendPacket(kShipUpdate, &block);
}

void sendPLAYER_DATA(const void* block) {
    const u8* b = static_cast<const u8*>(block);
    // Two numbers are taken from the block, the slot at its start and the destination behind the
    // payload's room. The rest is ignored, because the values are read fresh from the ship.
    const int slot = static_cast<i32>(loadLe32(b));
    const int destination = static_cast<i32>(loadLe32(b + kPlayerDataBytes));
    if (!netValidSlot(slot) || !netValidSlot(destination)) return;
    if (!shipIn(slot)) {
        debug_printf("No ship data to send for player %d\n", slot);
        return;
    }
    u8 payload[kPlayerDataBlockBytes];
    // Filling moves the slot's resource cursor on, so receivers served one after another get
    // different resources, while place and motion are the ship's current values for each.
    networkFillPlayerData(slot, payload);
    debug_printf("sending player data\n");
    sendPacketSend(kPlayerData, payload, kPlayerDataBytes, netPlayer(destination));
}

void listenPLAYER_DATA(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int slot = wireInt(p, w::playerData::slot);
    ShipRecord* ship = shipIn(slot);
    // Validity comes first, since isLocal and netPlayer are given the slot next. A refusal logs
    // the state, or 9999 for a slot that is out of range.
    if (!netValidSlot(slot) || isLocal(slot) || netPlayer(slot).state < kSlotInGame ||
        netgame().netState != kNetRunning || !ship) {
        debug_printf("NC[%d:%d] ", slot,
                     netValidSlot(slot) ? netPlayer(slot).state : kUnknownState);
        return;
    }
    float position[w::kVector], velocity[w::kVector], rotation[w::kVector], spin[w::kVector];
    // ReceiveShipNetMotion takes two vectors that are not read from the packet; they are passed as
    // zero.
    const float zero[w::kVector] = {0.0f, 0.0f, 0.0f};
    vectorAt(p, w::playerData::rotation, rotation);
    vectorAt(p, w::playerData::position, position);
    vectorAt(p, w::playerData::velocity, velocity);
    vectorAt(p, w::playerData::spin, spin);
    ReceiveShipNetMotion(ship, position, velocity, zero, rotation, spin, zero);

    // Undoes the code of networkFillPlayerData: 515 gives resource 3, sub-resource 2. The upper
    // byte is read as signed, so 0x80 and above become negative and match no sub-resource.
    const u16 code = static_cast<u16>(wireInt(p, w::playerData::resource));
    const int r = code & 0xFF;
    const int s = static_cast<i8>(code >> 8);
    if (r < ship->resourceCount && ship->resources[r]) {
        ShipResource* resource = ship->resources[r];
        ShipResource* target = resource;
        // An upper byte equal to the sub-resource count means the resource itself, and a resource
        // without sub-resources is taken whatever that byte says. Another value has to be an
        // existing index, or target is null and nothing is written. With 4 sub-resources, 4 is the
        // resource, 2 a part and 5 nothing.
        if (resource->subCount > 0 && s != resource->subCount)
            target = s >= 0 && s < resource->subCount && resource->subResources
                         ? resource->subResources[s]
                         : nullptr;
        if (target) {
            target->currentLevel = wireInt(p, w::playerData::currentLevel);
            target->level = wireInt(p, w::playerData::level);
            target->flags = wireU32(p, w::playerData::flags);
            target->health = wireF32(p, w::playerData::health);
        }
    }
    // Reached by accepted packets alone; a refused one has returned above and does not count as
    // hearing from the player.
    networkHeardFrom(slot);
}

void networkFillShipUpdate(int slot, u8* record) {
    std::memset(record, 0, kShipUpdateBytes);
    wirePut(record, w::shipUpdate::slot, slot);
    const ShipRecord* ship = shipIn(slot);
    if (!ship) return;
    // Yellow is tested before red, and neither flag means green (0). kUpdateAlerts turns the
    // number back into a flag on the other side.
    wirePut(record, w::shipUpdate::alert,
            (ship->flags & kShipYellowAlert) ? 1
            : (ship->flags & kShipRedAlert)  ? 2
                                             : 0);
    // Three answers are possible: the held player's slot, 17 for a held ship whose name no player
    // has, and kUpdateNoHold for no hold. interpretUpdatePacket leaves the hold as it is on 17.
    wirePut(record, w::shipUpdate::tractor,
            ship->tractorTarget ? playerNamed(ship->tractorTarget->name) : kUpdateNoHold);
    // A ship that is still cloaking already reports 1.
    wirePut(record, w::shipUpdate::cloak, (ship->flags & (kShipCloaking | kShipCloaked)) ? 1 : 0);
    wirePut(record, w::shipUpdate::disabling, (ship->primaryFlags & kWeaponDisabling) ? 1 : 0);
    wirePut(record, w::shipUpdate::warp, (ship->flags & kShipHyperspace) ? 1 : 0);
    putLocation(record, kUpdateLocation, ship->location.sector, ship->location.system);
}

void sendSHIP_UPDATE(const void* block) {
    // The block holds the slot and no receiver. One record is built and sent to each remote human
    // whose slot is not free, without asking whether that player is in the game yet.
    u32 v;
    std::memcpy(&v, block, sizeof v);
    if (v >= static_cast<u32>(kNetSlots)) return;
    const int slot = static_cast<int>(v);
    u8 record[kShipUpdateBytes];
    networkFillShipUpdate(slot, record);
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        // Never to this machine itself (a robot's update would reach the
        // local human's own node).
        if (i == slot || !(r.flags & kPlayerHuman) || (r.flags & kPlayerLocal) ||
            r.state <= kSlotFree)
            continue;
        sendPacketSend(kShipUpdate, record, kShipUpdateBytes, r);
    }
}

void listenSHIP_UPDATE(const u8* packet, int) { interpretUpdatePacket(packet + kHeaderBytes); }

// Brings a remote ship into line with a status record, which also makes good events that were
// lost. Location, hold and cloak are compared with the ship before they are changed, so a record
// that agrees with it does not start them again.
void interpretUpdatePacket(const u8* record) {
    const int slot = wireInt(record, w::shipUpdate::slot);
    if (!netValidSlot(slot)) return;
    const PlayerRecord& r = netPlayer(slot);
    ShipRecord* ship = shipIn(slot);
    if (!netInGame(r.state) || !ship) return;
    if (refusesSlot(slot, "interpretUpdatePacket")) return;
    i32 sector[w::kTriple], system[w::kTriple];
    // Read before the first change, so a bad location refuses the whole record and not just the
    // move.
    if (!locationAt(record, kUpdateLocation, sector, system)) {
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

    networkSetWarpFlag(slot, wireInt(record, w::shipUpdate::warp));
    debug_printf(".");

    // A slot below 17 names the ship to hold, kUpdateNoHold asks for a release, and 17 does
    // neither, because the sender then holds a ship that no slot stands for.
    const int tractor = wireInt(record, w::shipUpdate::tractor);
    if (tractor < kNoSlot) {
        // A hold that runs already is kept as it is.
        ShipRecord* held = shipIn(tractor);
        if (held && ship->tractorTarget != held) networkApplyTractor(slot, tractor);
    } else if (tractor == kUpdateNoHold && ship->tractorTarget) {
        networkApplyTractor(slot, slot);
    }
    debug_printf(".");

    const int cloak = wireInt(record, w::shipUpdate::cloak);
    // The visible flag gates the cloaking and kShipCloaked the decloaking, so a ship with neither
    // flag is left as it is whatever the record says.
    if (cloak == 1 && (ship->flags & kShipVisible)) {
        shipWeaponsShieldsOff(ship);
        shipCloak(ship);
    } else if (cloak == 0 && (ship->flags & kShipCloaked)) {
        shipDecloak(ship);
        shipWeaponsShieldsOn(ship);
    }
    debug_printf(".");

    // A record can switch this mode on but not off; a 0 leaves it alone, and listenDISABLING takes
    // it back.
    if (wireInt(record, w::shipUpdate::disabling) == 1) shipSetDisabling(ship, 1);
    debug_printf(".");

    const int alert = wireInt(record, w::shipUpdate::alert);
    if (alert < 3)
        shipSetAlert(ship, kUpdateAlerts[alert]);
    else
        debug_printf("interpretUpdatePacket:  ERROR!!! no valid alert (%d) sent for [%d:%s]!\n",
                     alert, slot, ship->name);
    debug_printf("done.\n");
}

// Drops the mark of a resource being applied; the netgame's own records are not touched.
void networkTrafficReset() { g_traffic = Traffic{}; }
