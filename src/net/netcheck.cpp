#include "net/netcheck.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "krx/core/bytes.h"
#include "net/netgame.h"
#include "net/netstore.h"
#include "net/netwatch.h"
#include "shell/gamefile.h"

namespace {

// What a field of a payload holds.
enum class Kind : u8 {
    None,
    SlotU8,
    SlotI16,
    SlotU16,
    SlotU32,  // read as a signed 32-bit value
    Text,     // `low` bytes, terminated
    F32,      // `low` floats
    F64,
    Record,        // a player record; its slot field within low..high
    Announcement,  // a game announcement; its master's slot within low..high
    ShipUpdates,   // `low` ship update records; record i describes slot i
};

struct Field {
    Kind kind = Kind::None;
    int offset = 0;
    int low = 0;
    int high = 0;
};

// Who may send a packet.
enum class Sender : u8 {
    Anyone,
    Master,      // the current master
    MasterSlot,  // the current master, naming its own slot in field 0
    RecordSelf,  // the node of the record the packet carries (field 0)
    Owner,       // the node of the slot that field 0 names (a record: its slot)
    Heir,        // T_CORINATION: its owner, or the leaving master naming its heir
    Leaver,      // a record's owner, or for slot -1 the record's own node
    Victims,     // DAMAGE_SHIP_LIST: the owner of every victim
    Player,      // the node of a player in the game, or the master's
};

constexpr int kListSize = -1;  // DAMAGE_SHIP_LIST: the count and n damage items
constexpr int kMaxFields = 6;

struct Rule {
    int size;
    Sender sender;
    Field fields[kMaxFields];
};

// Slot roles.
constexpr int kPlayerLow = 0, kPlayerHigh = 15;  // a player slot
constexpr int kShipHigh = 16;                    // any slot with a ship
constexpr int kAttackerHigh = 17;                // 17: no attacker
constexpr int kTractorHigh = 18;                 // 17 no player has it, 18 none held
constexpr int kRecordLow = -1;                   // a record not (yet) in a slot

constexpr Field slotU8(int offset, int high = kShipHigh) { return {Kind::SlotU8, offset, 0, high}; }
constexpr Field slotI16(int offset, int high = kShipHigh) {
    return {Kind::SlotI16, offset, 0, high};
}
constexpr Field dest16(int offset) { return {Kind::SlotI16, offset, kPlayerLow, kPlayerHigh}; }
constexpr Field text(int offset, int bytes) { return {Kind::Text, offset, bytes, 0}; }
constexpr Field record(int low, int high) { return {Kind::Record, 0, low, high}; }
constexpr Field announcementField() { return {Kind::Announcement, 0, kRecordLow, kPlayerHigh}; }

// The check of a field of an in-game payload, by what its layout asks.
constexpr Field checkOf(const WireField& f) {
    const Kind slot = f.type == WireType::U8    ? Kind::SlotU8
                      : f.type == WireType::I16 ? Kind::SlotI16
                      : f.type == WireType::U16 ? Kind::SlotU16
                                                : Kind::SlotU32;
    switch (f.check) {
        case WireCheck::Owner:
        case WireCheck::Ship:
            return {slot, f.offset, 0, kShipHigh};
        case WireCheck::Destination:
            return {slot, f.offset, kPlayerLow, kPlayerHigh};
        case WireCheck::Attacker:
            return {slot, f.offset, 0, kAttackerHigh};
        case WireCheck::Tractor:
            return {slot, f.offset, 0, kTractorHigh};
        case WireCheck::Finite:
            return f.type == WireType::F64 ? Field{Kind::F64, f.offset, 0, 0}
                                           : Field{Kind::F32, f.offset, f.count, 0};
        case WireCheck::Terminated:
            return {Kind::Text, f.offset, f.count, 0};
        case WireCheck::None:
            break;
    }
    return {};
}

// The row of an in-game payload: its layout's size and the checks of its
// fields, the owner's first.
constexpr Rule traffic(const WireLayout& layout, Sender sender) {
    Rule rule{layout.bytes, sender, {}};
    int n = 0;
    const WireField owner = layout.with(WireCheck::Owner);
    if (owner.count > 0) rule.fields[n++] = checkOf(owner);
    for (int i = 0; i < layout.count; ++i) {
        const WireField& f = layout.fields[static_cast<size_t>(i)];
        if (f.check == WireCheck::None || f.check == WireCheck::Owner) continue;
        if (n == kMaxFields) throw "more checked fields than a row holds";
        rule.fields[n++] = checkOf(f);
    }
    return rule;
}

// The checks of one damage item (DAMAGE_SHIP, and each of a list's), and
// of one ship update record (SHIP_UPDATE, and each of JIP_UPDATE's).
constexpr Rule kDamageItem = traffic(wire::damage::layout, Sender::Owner);
constexpr Rule kShipUpdateRule = traffic(wire::shipUpdate::layout, Sender::Owner);

// The check of a field moved `by` bytes on: the same field of a record
// further into the payload.
constexpr Field movedBy(Field f, int by) {
    f.offset += by;
    return f;
}

// The rows, by type. The first field of a row names the sender where the
// row's sender is an owner.
constexpr Rule kRules[kPacketTypes] = {
    /* 0 GAME_QUERY */ {92, Sender::RecordSelf, {record(kRecordLow, kPlayerHigh)}},
    /* 1 PEP */ {176, Sender::RecordSelf, {announcementField()}},
    /* 2 ANTI_PEP */ {92, Sender::Anyone, {record(kRecordLow, kPlayerHigh)}},
    /* 3 CONNECT */ {92, Sender::RecordSelf, {record(kRecordLow, kRecordLow)}},
    /* 4 PREGAME_ABORT */ {176, Sender::Master, {announcementField()}},
    /* 5 CONNECT_SUCCEED */ {8, Sender::Master, {slotI16(4, kPlayerHigh)}},
    /* 6 DIRECT_CONNECT */ {92, Sender::Master, {record(kPlayerLow, kPlayerHigh)}},
    /* 7 T_STARTGAME */ {4, Sender::Master, {}},
    /* 8 T_SYNC */ {92, Sender::Owner, {record(kPlayerLow, kPlayerHigh)}},
    /* 9 SYNC_DONE */ {8, Sender::Master, {}},
    /* 10 DISCONNECT */ {92, Sender::Leaver, {record(kRecordLow, kPlayerHigh)}},
    /* 11 FORCE_DISCONNECT */ {92, Sender::Master, {record(kRecordLow, kShipHigh)}},
    /* 12 PLAYER_DATA */ traffic(wire::playerData::layout, Sender::Owner),
    /* 13 ZELTOR_FIRE */ traffic(wire::shipEvent::layout, Sender::Owner),
    /* 14 PHOTON_FIRE */ traffic(wire::shipEvent::layout, Sender::Owner),
    /* 15 ZELTOR_FIRE_AT */ traffic(wire::fireAt::layout, Sender::Owner),
    /* 16 PHOTON_FIRE_AT */ traffic(wire::fireAt::layout, Sender::Owner),
    /* 17 I_DIED */ {92, Sender::Owner, {record(kPlayerLow, kShipHigh)}},
    /* 18 MESSAGE */ {204, Sender::Owner, {slotI16(0, kPlayerHigh), dest16(2), text(4, 200)}},
    /* 19 ALERT_CHANGE */ traffic(wire::shipValue::layout, Sender::Owner),
    /* 20 ABDICATE */ {92, Sender::Owner, {record(kPlayerLow, kPlayerHigh)}},
    /* 21 T_CORINATION */ {92, Sender::Heir, {record(kPlayerLow, kPlayerHigh)}},
    /* 22 GEOMETRY_LOSS */ traffic(wire::geometryLoss::layout, Sender::Owner),
    /* 23 TRACTOR */ traffic(wire::tractor::layout, Sender::Owner),
    /* 24 CLOAK_USED */ traffic(wire::shipEvent::layout, Sender::Owner),
    /* 25 WARP_GFX */ traffic(wire::warp::layout, Sender::Owner),
    /* 26 WARP_QSS */ traffic(wire::warp::layout, Sender::Owner),
    /* 27 DAMAGE_SHIP */ kDamageItem,
    /* 28 SCRIPT_DATA */
    {203, Sender::Owner, {slotU8(1, kPlayerHigh), slotU8(0, kPlayerHigh), text(3, 200)}},
    /* 29 AI_ACTION */ traffic(wire::aiAction::layout, Sender::Owner),
    /* 30 DAMAGE_SHIP_LIST */ {kListSize, Sender::Victims, {}},
    /* 31 DISABLING */ traffic(wire::shipValue::layout, Sender::Owner),
    /* 32 NAMEDPHOTON */ traffic(wire::namedShot::layout, Sender::Player),
    /* 33 NAMEDZELTOR */ traffic(wire::namedShot::layout, Sender::Player),
    /* 34 DAMAGE_RESOURCE */ traffic(wire::damageResource::layout, Sender::Owner),
    /* 35 TARGETING */ traffic(wire::targeting::layout, Sender::Owner),
    /* 36 PROBE */ traffic(wire::probe::layout, Sender::Owner),
    /* 37 NAMED_PROBE */ traffic(wire::namedProbe::layout, Sender::Owner),
    /* 38 ACK */
    {4,
     Sender::Owner,
     {{Kind::SlotU16, 0, 0, kShipHigh}, {Kind::SlotU8, 3, 0, kMaxGuaranteedToken}}},
    /* 39 JIP_UPDATE */
    {wire::jipUpdate::kBytes,
     Sender::Master,
     {{Kind::ShipUpdates, 0, wire::jipUpdate::kRecords, 0}}},
    /* 40 SHIP_UPDATE */ kShipUpdateRule,
    /* 41 STATE_LIST */ {17, Sender::Master, {}},
    /* 42 OPTIONS */
    {204, Sender::MasterSlot, {slotI16(0, kPlayerHigh), {Kind::SlotU16, 2, 0, 15}}},
};

char g_reason[96];

const char* refuse(const char* format, int a, int b = 0) {
    std::snprintf(g_reason, sizeof g_reason, format, a, b);
    return g_reason;
}

i64 slotValue(const u8* p, Kind kind) {
    switch (kind) {
        case Kind::SlotU8:
            return wireIntAt(p, WireType::U8);
        case Kind::SlotI16:
            return wireIntAt(p, WireType::I16);
        case Kind::SlotU16:
            return wireIntAt(p, WireType::U16);
        case Kind::SlotU32:
            return wireIntAt(p, WireType::U32);
        default:
            return 0;
    }
}

bool terminated(const u8* p, int bytes) { return std::memchr(p, 0, static_cast<size_t>(bytes)); }

// A name that names a file below a data directory and nothing else, or
// no name.
bool plainFileName(const u8* p, int bytes) {
    if (!terminated(p, bytes)) return false;
    const char* s = reinterpret_cast<const char*>(p);
    return !s[0] || isPlainFileName(s);
}

bool finiteF32(const u8* p) {
    const u32 bits = loadLe32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return std::isfinite(f);
}

bool finiteF64(const u8* p) {
    const u64 bits = u64(loadLe32(p)) | (u64(loadLe32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return std::isfinite(d);
}

const char* checkRecord(const u8* r, int at, int low, int high) {
    if (!terminated(r, kNetNameBytes)) return refuse("name at %d not terminated", at);
    if (!plainFileName(r + 32, kNetNameBytes)) return refuse("ship at %d not a file name", at + 32);
    const i32 slot = static_cast<i32>(loadLe32(r + 68));
    if (slot < low || slot > high) return refuse("%d at %d out of range", slot, at + 68);
    return nullptr;
}

const char* checkField(const u8* payload, const Field& f);

// The checks of a row, of the record that starts `at` bytes into the
// payload.
const char* checkRecordFields(const u8* payload, const Rule& row, int at) {
    for (const Field& f : row.fields)
        if (const char* why = checkField(payload, movedBy(f, at))) return why;
    return nullptr;
}

// The ship update records of slots 0, 1, ... in turn.
const char* checkShipUpdates(const u8* payload, const Field& f) {
    constexpr WireField slot = wire::shipUpdate::slot;
    for (int i = 0; i < f.low; ++i) {
        const int at = f.offset + kShipUpdateRule.size * i;
        const int named = wireInt(payload + at, slot);
        if (named != i) return refuse("%d at %d out of range", named, at + slot.offset);
        if (const char* why = checkRecordFields(payload, kShipUpdateRule, at)) return why;
    }
    return nullptr;
}

const char* checkField(const u8* payload, const Field& f) {
    const u8* p = payload + f.offset;
    switch (f.kind) {
        case Kind::None:
            return nullptr;
        case Kind::SlotU8:
        case Kind::SlotI16:
        case Kind::SlotU16:
        case Kind::SlotU32: {
            const i64 v = slotValue(p, f.kind);
            if (v < f.low || v > f.high)
                return refuse("%d at %d out of range", static_cast<int>(v), f.offset);
            return nullptr;
        }
        case Kind::Text:
            return terminated(p, f.low) ? nullptr : refuse("text at %d not terminated", f.offset);
        case Kind::F32:
            for (int i = 0; i < f.low; ++i)
                if (!finiteF32(p + 4 * i))
                    return refuse("float at %d not finite", f.offset + 4 * i);
            return nullptr;
        case Kind::F64:
            return finiteF64(p) ? nullptr : refuse("float at %d not finite", f.offset);
        case Kind::Record:
            return checkRecord(p, f.offset, f.low, f.high);
        case Kind::Announcement: {
            if (!plainFileName(p + 4, kNetNameBytes))
                return refuse("name at %d not a file name", 4);
            if (!plainFileName(p + 36, kNetNameBytes))
                return refuse("name at %d not a file name", 36);
            return checkRecord(p + kAnnouncementMasterOffset, kAnnouncementMasterOffset, f.low,
                               f.high);
        }
        case Kind::ShipUpdates:
            return checkShipUpdates(payload, f);
    }
    return nullptr;
}

// The slot a field names.
int namedSlot(const u8* payload, const Field& f) {
    if (f.kind == Kind::Record) return static_cast<i32>(loadLe32(payload + f.offset + 68));
    return static_cast<int>(slotValue(payload + f.offset, f.kind));
}

// Whether `node` is the node of a remote human in the game: a machine that
// holds a slot. A node that holds none has no say over any ship.
bool playerInGame(const u8* node) {
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netgame().players[static_cast<size_t>(i)];
        if (netInGame(r.state) && (r.flags & kPlayerHuman) && !(r.flags & kPlayerLocal) &&
            netSameNode(r.node, node))
            return true;
    }
    return false;
}

// Whether a packet about `slot` may come from `node`.
const char* ownerAccepts(int slot, const u8* node) {
    if (slot < 0 || slot >= kNetSlots) return refuse("not from slot %d's node", slot);
    const NetGame& ng = netgame();
    const PlayerRecord& r = ng.players[static_cast<size_t>(slot)];
    if (r.state == kSlotFree) return refuse("slot %d is free", slot);
    if (r.flags & kPlayerLocal) return refuse("slot %d is this machine's", slot);
    // A robot is run by the master, and moves to each new master; the
    // machine whose address it holds speaks for it only while that machine
    // is in the game.
    const bool human = (r.flags & kPlayerHuman) != 0;
    if (netSameNode(r.node, node) && (human || playerInGame(node))) return nullptr;
    if (!human && netIsMasterNode(node)) return nullptr;
    return refuse("not from slot %d's node", slot);
}

const char* checkSender(const Rule& rule, const u8* payload, int size, const CommAddress& from) {
    const Field& first = rule.fields[0];
    switch (rule.sender) {
        case Sender::Anyone:
            return nullptr;
        case Sender::Master: {
            if (netIsMasterNode(from.node)) return nullptr;
            return refuse("not from the master", 0);
        }
        case Sender::MasterSlot: {
            const int slot = namedSlot(payload, first);
            const PlayerRecord& r = netgame().players[static_cast<size_t>(slot)];
            if (r.state == kSlotFree || !(r.flags & kPlayerMaster))
                return refuse("slot %d is not the master's", slot);
            if (r.flags & kPlayerLocal) return refuse("slot %d is this machine's", slot);
            if (!netSameNode(r.node, from.node)) return refuse("not from the master", 0);
            return nullptr;
        }
        case Sender::RecordSelf: {
            const int at = first.kind == Kind::Announcement ? kAnnouncementMasterOffset : 0;
            if (netSameNode(payload + at + 84, from.node)) return nullptr;
            return refuse("not from the node of its record", 0);
        }
        case Sender::Owner:
            return ownerAccepts(namedSlot(payload, first), from.node);
        case Sender::Heir: {
            // The slot is 0..15 (checked with the record). The master names
            // its heir as it leaves, also after its DISCONNECT.
            const int slot = namedSlot(payload, first);
            const PlayerRecord& r = netgame().players[static_cast<size_t>(slot)];
            if (!(r.flags & kPlayerLocal) && networkNodeSpeaksForMaster(from.node)) return nullptr;
            return ownerAccepts(slot, from.node);
        }
        case Sender::Leaver: {
            const int slot = namedSlot(payload, first);
            if (slot >= 0) return ownerAccepts(slot, from.node);
            if (netSameNode(payload + 84, from.node)) return nullptr;
            return refuse("not from the node of its record", 0);
        }
        case Sender::Player: {
            // A ship of no slot is named: no slot tells whose it is. A
            // robot's address is no player's.
            if (playerInGame(from.node)) return nullptr;
            if (netIsMasterNode(from.node)) return nullptr;
            return refuse("not from a player in the game", 0);
        }
        case Sender::Victims: {
            constexpr int head = wire::damageList::kItems;
            const int n = wireInt(payload, wire::damageList::count);
            for (int i = 0; i < n && head + kDamageItemBytes * (i + 1) <= size; ++i) {
                const Field victim = movedBy(kDamageItem.fields[0], head + kDamageItemBytes * i);
                if (const char* why = ownerAccepts(namedSlot(payload, victim), from.node))
                    return why;
            }
            return nullptr;
        }
    }
    return nullptr;
}

// The record in use that holds the master flag, or null.
const PlayerRecord* masterRecord() {
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netgame().players[static_cast<size_t>(i)];
        if (r.state != kSlotFree && (r.flags & kPlayerMaster)) return &r;
    }
    return nullptr;
}

// A guaranteed packet names its sender's own slot for the ACK: the store of
// that slot's machine frees the packet the token names. Before the master's
// record arrives a joiner knows the master only as the node it asked to
// join, and takes the master's packets with a slot it does not know yet.
const char* checkReplySlot(const PacketHeader& h, const CommAddress& from) {
    if (h.replySlot >= kNetNoPlayer || !networkGPIsGuaranteed(h.type)) return nullptr;
    const NetGame& ng = netgame();
    const int slot = h.replySlot;
    const PlayerRecord& r = ng.players[static_cast<size_t>(slot)];
    if (r.state == kSlotFree) {
        if (!masterRecord() && ng.connectTargetSet && netSameNode(ng.connectTarget, from.node))
            return nullptr;
        return refuse("reply slot %d is free", slot);
    }
    if (r.flags & kPlayerLocal) return refuse("reply slot %d is this machine's", slot);
    if (!(r.flags & kPlayerHuman) || !netSameNode(r.node, from.node))
        return refuse("reply slot %d is not the sender's", slot);
    return nullptr;
}

const char* checkDamageList(const u8* payload, int size) {
    constexpr int head = wire::damageList::kItems;
    if (size < head) return refuse("size %d, expected at least %d", size, head);
    const int n = wireInt(payload, wire::damageList::count);
    if (n > kMaxDamageItems) return refuse("%d damage items, at most %d", n, kMaxDamageItems);
    if (size != head + kDamageItemBytes * n)
        return refuse("size %d, expected %d", size, head + kDamageItemBytes * n);
    for (int i = 0; i < n; ++i)
        if (const char* why = checkRecordFields(payload, kDamageItem, head + kDamageItemBytes * i))
            return why;
    return nullptr;
}

}  // namespace

void netEndJoinFallback() {
    NetGame& ng = netgame();
    if (ng.connectTargetSet && masterRecord()) ng.connectTargetSet = false;
}

bool netIsMasterNode(const u8 node[6]) {
    const NetGame& ng = netgame();
    if (const PlayerRecord* r = masterRecord())
        // This machine is the master: nobody else speaks as one.
        return !(r->flags & kPlayerLocal) && netSameNode(r->node, node);
    return ng.connectTargetSet && netSameNode(ng.connectTarget, node);
}

const char* netCheckPacket(const u8* packet, int length, const CommAddress& from) {
    const PacketHeader h = packetHeaderDecode(packet);
    if (h.token > kMaxGuaranteedToken) return refuse("token %d", h.token);
    if (h.replySlot > kNetNoPlayer) return refuse("reply slot %d", h.replySlot);
    const Rule& rule = kRules[h.type];
    const u8* payload = packet + kHeaderBytes;
    const int size = length - kHeaderBytes;
    if (rule.size == kListSize) {
        if (const char* why = checkDamageList(payload, size)) return why;
    } else if (size != rule.size) {
        return refuse("size %d, expected %d", size, rule.size);
    }
    for (const Field& f : rule.fields)
        if (const char* why = checkField(payload, f)) return why;
    // A PEP whose master is free would read as a free entry of the games
    // list.
    if (h.type == kPep &&
        static_cast<i32>(loadLe32(payload + kAnnouncementMasterOffset + 72)) == kSlotFree)
        return refuse("master state %d", kSlotFree);
    if (const char* why = checkSender(rule, payload, size, from)) return why;
    return checkReplySlot(h, from);
}
