// The wire layouts of the in-game payloads, each described once: its size
// and its fields, where they lie, how they are stored and what the receive
// check asks of them. The receive check (netcheck.cpp) takes its sizes and
// field rules from here, and the senders and readers of the in-game
// traffic (nettraffic.cpp) write and read the payloads through the same
// fields. Values are little-endian; a float is its 32 bits, a double its
// 64.
#pragma once

#include <array>
#include <initializer_list>

#include "host/types.h"

// How a field is stored.
enum class WireType : u8 { U8, I16, U16, U32, F32, F64, Text };

// What the receive check asks of a field.
enum class WireCheck : u8 {
    None,
    Owner,        // a ship's slot 0..16, whose machine sends the packet
    Ship,         // a ship's slot 0..16
    Destination,  // the player slot 0..15 the packet is addressed to
    Attacker,     // a ship's slot 0..16, or 17: none
    Tractor,      // a ship's slot 0..16, 17 a ship of no player, 18 none held
    Finite,       // every element a finite number
    Terminated,   // a text terminated within its bytes
};

struct WireField {
    WireType type = WireType::U8;
    int offset = 0;
    int count = 1;  // elements; a text: its bytes
    WireCheck check = WireCheck::None;

    constexpr int elementBytes() const {
        switch (type) {
            case WireType::I16:
            case WireType::U16:
                return 2;
            case WireType::U32:
            case WireType::F32:
                return 4;
            case WireType::F64:
                return 8;
            case WireType::U8:
            case WireType::Text:
                return 1;
        }
        return 1;
    }
    constexpr int end() const { return offset + elementBytes() * count; }
};

constexpr int kWireMaxFields = 12;

// A payload: its size and its fields in the order the receive check takes
// them.
struct WireLayout {
    int bytes = 0;
    std::array<WireField, kWireMaxFields> fields{};
    int count = 0;

    // The field with the check, or a field of no elements when none has it.
    constexpr WireField with(WireCheck check) const {
        for (int i = 0; i < count; ++i)
            if (fields[static_cast<size_t>(i)].check == check)
                return fields[static_cast<size_t>(i)];
        return WireField{WireType::U8, 0, 0, WireCheck::None};
    }
};

// A layout of `bytes` bytes; fields that overlap or pass the end make it no
// constant (the build fails).
constexpr WireLayout wireLayout(int bytes, std::initializer_list<WireField> fields) {
    WireLayout l;
    l.bytes = bytes;
    for (const WireField& f : fields) {
        if (l.count == kWireMaxFields || f.offset < 0 || f.count < 1 || f.end() > bytes)
            throw "a field outside its payload";
        for (int i = 0; i < l.count; ++i) {
            const WireField& g = l.fields[static_cast<size_t>(i)];
            if (f.offset < g.end() && g.offset < f.end()) throw "fields that overlap";
        }
        l.fields[static_cast<size_t>(l.count++)] = f;
    }
    return l;
}

// The integer at `p` of an integer type: U8, U16 as they are, I16 signed,
// U32 as the signed 32-bit value of its bits; 0 for any other type.
int wireIntAt(const u8* p, WireType type);
// Element `index` of an integer field, read as wireIntAt reads it.
int wireInt(const u8* payload, const WireField& f, int index = 0);
// The 32 bits of a U32 field.
u32 wireU32(const u8* payload, const WireField& f, int index = 0);
float wireF32(const u8* payload, const WireField& f, int index = 0);
double wireF64(const u8* payload, const WireField& f);
// A text field's bytes (terminated once the receive check passed them).
const char* wireText(const u8* payload, const WireField& f);

// Stores the low bits the field holds.
void wirePut(u8* payload, const WireField& f, i64 value, int index = 0);
void wirePutF32(u8* payload, const WireField& f, float value, int index = 0);
void wirePutF64(u8* payload, const WireField& f, double value);
// The text cut to the field and terminated; the rest of the field zero.
void wirePutText(u8* payload, const WireField& f, const char* text);

// ---- the layouts ---------------------------------------------------------
namespace wire {

constexpr WireField u8At(int at, WireCheck check = WireCheck::None) {
    return {WireType::U8, at, 1, check};
}
constexpr WireField i16At(int at, WireCheck check = WireCheck::None) {
    return {WireType::I16, at, 1, check};
}
constexpr WireField u16At(int at) { return {WireType::U16, at, 1, WireCheck::None}; }
constexpr WireField u32At(int at, WireCheck check = WireCheck::None, int count = 1) {
    return {WireType::U32, at, count, check};
}
constexpr WireField floatsAt(int at, int count) {
    return {WireType::F32, at, count, WireCheck::Finite};
}
constexpr WireField doubleAt(int at) { return {WireType::F64, at, 1, WireCheck::Finite}; }
constexpr WireField textAt(int at, int bytes) {
    return {WireType::Text, at, bytes, WireCheck::Terminated};
}

constexpr int kNameBytes = 32;
constexpr int kVector = 3;  // x, y, z
constexpr int kTriple = 3;  // a sector's or star system's three indices

// PLAYER_DATA: a ship's motion and one of its resources.
namespace playerData {
constexpr WireField slot = u8At(0, WireCheck::Owner);
constexpr WireField rotation = floatsAt(4, kVector);  // axis times angle
constexpr WireField position = floatsAt(16, kVector);
constexpr WireField velocity = floatsAt(28, kVector);  // in the ship's frame
constexpr WireField spin = floatsAt(40, kVector);
constexpr WireField resource = u16At(52);  // low byte the resource, high byte the sub-resource
constexpr WireField currentLevel = u32At(56);
constexpr WireField level = u32At(60);
constexpr WireField flags = u32At(64);
constexpr WireField health = floatsAt(68, 1);
constexpr WireLayout layout = wireLayout(
    72, {slot, rotation, position, velocity, spin, resource, currentLevel, level, flags, health});
}  // namespace playerData

// ZELTOR_FIRE, PHOTON_FIRE, CLOAK_USED: a slot's ship and one value (the
// mount; the cloak on or off).
namespace shipEvent {
constexpr WireField slot = i16At(0, WireCheck::Owner);
constexpr WireField value = i16At(2);
constexpr WireField destination = i16At(4, WireCheck::Destination);
constexpr WireLayout layout = wireLayout(6, {slot, value, destination});
}  // namespace shipEvent

// ZELTOR_FIRE_AT, PHOTON_FIRE_AT: a slot's ship fires a mount at a point;
// the beam's speed travels along (0 for a torpedo).
namespace fireAt {
constexpr WireField slot = i16At(0, WireCheck::Owner);
constexpr WireField mount = i16At(2);
constexpr WireField destination = i16At(4, WireCheck::Destination);
constexpr WireField point = floatsAt(8, kVector);
constexpr WireField beamSpeed = doubleAt(20);
constexpr WireLayout layout = wireLayout(28, {slot, mount, destination, point, beamSpeed});
}  // namespace fireAt

// NAMEDZELTOR, NAMEDPHOTON: the same shot of a ship without a slot, named.
namespace namedShot {
constexpr WireField name = textAt(0, kNameBytes);
constexpr WireField mount = i16At(32);
constexpr WireField destination = i16At(34, WireCheck::Destination);
constexpr WireField point = floatsAt(36, kVector);
constexpr WireField beamSpeed = doubleAt(48);
constexpr WireLayout layout = wireLayout(56, {name, mount, destination, point, beamSpeed});
}  // namespace namedShot

// ALERT_CHANGE (the alert) and DISABLING (the mode): a value of a slot's
// ship; the destination travels in the send routine's block alone.
namespace shipValue {
constexpr WireField value = u32At(0);
constexpr WireField slot = u32At(4, WireCheck::Owner);
constexpr WireLayout layout = wireLayout(8, {slot, value});
}  // namespace shipValue

// GEOMETRY_LOSS: a resource broken off a slot's ship.
namespace geometryLoss {
constexpr WireField slot = i16At(0, WireCheck::Owner);
constexpr WireField destination = i16At(2, WireCheck::Destination);
constexpr WireField resource = textAt(4, kNameBytes);
constexpr WireLayout layout = wireLayout(204, {slot, destination, resource});
}  // namespace geometryLoss

// TRACTOR: the slot whose ship holds the ship of another slot, or itself
// to let go.
namespace tractor {
constexpr WireField slot = u32At(0, WireCheck::Owner);
constexpr WireField held = u32At(4, WireCheck::Ship);
constexpr WireField destination = u32At(8, WireCheck::Destination);
constexpr WireLayout layout = wireLayout(12, {slot, held, destination});
}  // namespace tractor

// WARP_GFX (with the warp on or off), WARP_QSS: a slot's ship and the
// sector and star system it is in or goes to.
namespace warp {
constexpr WireField slot = u8At(0, WireCheck::Owner);
constexpr WireField destination = u8At(1, WireCheck::Destination);
constexpr WireField on = u16At(2);
constexpr WireField sector = u32At(4, WireCheck::None, kTriple);
constexpr WireField system = u32At(16, WireCheck::None, kTriple);
constexpr WireLayout layout = wireLayout(28, {slot, destination, on, sector, system});
}  // namespace warp

// DAMAGE_SHIP, and each item of DAMAGE_SHIP_LIST: a hit on a slot's ship.
namespace damage {
constexpr WireField victim = u8At(0, WireCheck::Owner);
constexpr WireField attacker = u8At(1, WireCheck::Attacker);
constexpr WireField area = u8At(2);
constexpr WireField weaponType = u8At(3);
constexpr WireField disabling = u8At(4);
constexpr WireField direct = u8At(5);
constexpr WireField amount = i16At(6);
constexpr WireLayout layout =
    wireLayout(8, {victim, attacker, area, weaponType, disabling, direct, amount});
}  // namespace damage

// DAMAGE_SHIP_LIST: the count, then that many damage items.
namespace damageList {
constexpr WireField count = u16At(0);
constexpr int kItems = 2;  // where the first item starts
constexpr WireLayout head = wireLayout(kItems, {count});
}  // namespace damageList

// DAMAGE_RESOURCE: a resource of a slot's ship damaged directly.
namespace damageResource {
constexpr WireField destination = i16At(0, WireCheck::Destination);
constexpr WireField slot = i16At(2, WireCheck::Owner);
constexpr WireField amount = i16At(4);
constexpr WireField kind = i16At(6);
constexpr WireField resource = textAt(8, kNameBytes);
constexpr WireLayout layout = wireLayout(40, {slot, destination, amount, kind, resource});
}  // namespace damageResource

// TARGETING: a slot's weapon (0 the beams) targets or stops.
namespace targeting {
constexpr WireField weapon = i16At(0);
constexpr WireField state = i16At(2);
constexpr WireField slot = i16At(4, WireCheck::Owner);
constexpr WireField destination = i16At(6, WireCheck::Destination);
constexpr WireLayout layout = wireLayout(8, {weapon, state, slot, destination});
}  // namespace targeting

// PROBE: a slot's ship launches a probe at the ship of another slot.
namespace probe {
constexpr WireField destination = i16At(0, WireCheck::Destination);
constexpr WireField slot = i16At(2, WireCheck::Owner);
constexpr WireField target = i16At(4, WireCheck::Ship);
constexpr WireLayout layout = wireLayout(6, {slot, destination, target});
}  // namespace probe

// NAMED_PROBE: the same at a target named, of a target kind.
namespace namedProbe {
constexpr WireField destination = i16At(0, WireCheck::Destination);
constexpr WireField slot = i16At(2, WireCheck::Owner);
constexpr WireField kind = i16At(4);
constexpr WireField target = textAt(6, kNameBytes);
constexpr WireLayout layout = wireLayout(38, {slot, destination, kind, target});
}  // namespace namedProbe

// AI_ACTION: an order word for a slot's ship, against a target named, of a
// target kind (0 a ship, 1 a space object, 6 the name as text); refused on
// receipt.
namespace aiAction {
constexpr WireField destination = i16At(0, WireCheck::Destination);
constexpr WireField slot = i16At(2, WireCheck::Owner);
constexpr WireField kind = i16At(6);
constexpr WireField target = textAt(8, kNameBytes);
constexpr WireField order = textAt(40, kNameBytes);
constexpr WireLayout layout = wireLayout(72, {slot, destination, kind, target, order});
}  // namespace aiAction

// The ship update record (SHIP_UPDATE; JIP_UPDATE holds eight, record i of
// slot i): what a ship's PLAYER_DATA leaves out.
namespace shipUpdate {
constexpr WireField slot = u8At(0, WireCheck::Owner);
constexpr WireField alert = u8At(1);  // 0 green, 1 yellow, 2 red
constexpr WireField tractor = u8At(2, WireCheck::Tractor);
constexpr WireField cloak = u8At(3);
constexpr WireField disabling = u8At(4);
constexpr WireField warp = u8At(5);
constexpr WireField sector = u32At(8, WireCheck::None, kTriple);
constexpr WireField system = u32At(20, WireCheck::None, kTriple);
constexpr WireLayout layout =
    wireLayout(32, {slot, alert, tractor, cloak, disabling, warp, sector, system});
}  // namespace shipUpdate

// JIP_UPDATE: the ship update records of slots 0 to 7, in slot order.
namespace jipUpdate {
constexpr int kRecords = 8;
constexpr int kBytes = kRecords * shipUpdate::layout.bytes;
}  // namespace jipUpdate

}  // namespace wire
