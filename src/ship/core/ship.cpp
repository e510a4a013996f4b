/*
 * Keeps each ship record in one doubly linked list and holds the state that goes with it: the
 * player pointer, the callback tables, the catalogue tables and the defaults for new ships. A
 * record enters through shipAlloc, which fills it and appends it. shipDelete only marks it, and
 * shipUnlinkAndRelease later takes it out and frees it. Code that runs callbacks holds a
 * ShipFreeHold, which shipFreeAllowed reports to whoever wants to free ships in the meantime.
 * Changes to the list also move a version number, so that anything derived from the list can tell
 * when it is stale.
 */
#include "ship/core/ship.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "aimath/travel.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "host/process.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/core/textfield.h"
#include "krx/gfx/color.h"
#include "script/intship.h"
#include "shell/gamespeed.h"
#include "ship/control/control.h"
#include "ship/core/condition.h"
#include "ship/core/create.h"
#include "ship/core/range.h"
#include "ship/core/resource.h"
#include "ship/core/shipdef.h"
#include "ship/core/shipmem.h"
#include "ship/hooks.h"
#include "space/world/galaxy.h"

namespace {

constexpr float kPrimaryLifetimeScale = 8400000.0f;  // ms x units per second / 20
constexpr double kTorpedoRange = 6000.0;
constexpr i32 kHistoryDelta = 50;

// A fixed set of function slots, where null marks a free one. Removal leaves a gap instead of
// closing up the rest, so a callback may remove itself while the table is being walked without
// shifting the others. Duplicates are not detected: a function added twice is called twice, and
// one remove clears just the first entry.
template <typename Fn>
struct CallbackTable {
    Fn slots[kShipCallbackSlots];

    // The first empty slot; -1 when all are taken.
    int add(Fn fn) {
        for (int i = 0; i < kShipCallbackSlots; ++i)
            if (!slots[i]) {
                slots[i] = fn;
                return i;
            }
        return -1;
    }
    void remove(Fn fn) {
        for (auto& slot : slots)
            if (slot == fn) {
                slot = nullptr;
                return;
            }
    }
};

// The values are positional and follow the declaration order of ShipDefaults: angular velocity,
// angular acceleration, top velocity, acceleration, then the weapon speeds. Swapping two members
// of the same shape there would still compile and silently exchange their values here.
const ShipDefaults kStartDefaults = {
    {3.0f, 6.0f, 6.0f},
    {0.012f, 0.012f, 0.012f},
    120.0f,
    {60.0f, 60.0f, 60.0f},
    400.0f,
    200.0f,
    60.0f,
    6.0f,
    0.012f,
};

// Palette colours that new ships take for their weapons (the torpedo's
// disabling colour is the colour keys' "blue", from the colour table).
struct ShipWeaponColours {
    u8 primary;
    u8 primaryDisabling;
    u8 secondary;
};

// Counts the changes to the list; kept apart from ShipState, which a reset
// renews.
u64 g_shipListVersion = 0;

// Everything that shipReset renews by assigning a fresh ShipState. A value that must outlive a
// reset has to stay outside it. The catalogue pointers are owned but have no destructor, so they
// must be freed before the struct is overwritten.
struct ShipState {
    ShipRecord* head = nullptr;
    ShipRecord* tail = nullptr;
    ShipRecord* player = nullptr;
    CallbackTable<ShipCallback> deleteCallbacks{};
    CallbackTable<ShipDisableCallback> disableCallbacks{};
    CallbackTable<ShipDamageCallback> damageCallbacks{};
    CallbackTable<ShipCallback> diedCallbacks{};
    char** catalogueNames = nullptr;
    char** catalogueDisplayNames = nullptr;
    char** catalogueDirs = nullptr;
    u8* catalogueScaled = nullptr;
    int catalogueCount = 0;
    ShipDefaults defaults = kStartDefaults;
    ShipWeaponColours colours{};
    bool speedAccessInstalled = false;
};

ShipState g_ship;
// The ShipFreeHolds on the stack (not part of the state a reset clears).
int g_freeHolds = 0;

[[noreturn]] void tableFull(const char* what) {
    debug_printf("Couldn't add %s function\n", what);
    host::exitProcess(1);
}

// The game speed's view of a ship record.
class RecordSpeedAccess final : public ShipSpeedAccess {
public:
    explicit RecordSpeedAccess(ShipRecord& ship) : ship_(ship) {}
    std::string name() const override { return ship_.name; }
    std::string typeName() const override { return ship_.className; }
    float maxAngularAcceleration(int axis) const override {
        return ship_.maxAngularAcceleration[axis];
    }
    void setMaxAngularAcceleration(int axis, float value) override {
        ship_.maxAngularAcceleration[axis] = value;
    }
    float maxAngularVelocity(int axis) const override { return ship_.maxAngularVelocity[axis]; }
    void setMaxAngularVelocity(int axis, float value) override {
        ship_.maxAngularVelocity[axis] = value;
    }
    // Reports 0 while the mounts are not allocated, whatever beamCount says. The two angle
    // accessors index beamMounts unchecked and depend on callers staying below this count.
    int primaryMountCount() const override { return ship_.beamMounts ? ship_.beamCount : 0; }
    float primaryMountAngle(int mount) const override { return ship_.beamMounts[mount].arc; }
    void setPrimaryMountAngle(int mount, float radians) override {
        ship_.beamMounts[mount].arc = radians;
    }
    float tuningFactor() const override { return ship_.tuningFactor; }
    void setTuningFactor(float value) override { ship_.tuningFactor = value; }
    float secondaryVelocity() const override { return ship_.secondaryVelocity; }
    void setSecondaryVelocity(float value) override { ship_.secondaryVelocity = value; }
    void computeTorpedoLifetime() override { shipComputeTorpedoLifetime(&ship_); }
    u16 primaryDamage() const override { return ship_.primaryDamage; }
    void setPrimaryDamage(u16 value) override { ship_.primaryDamage = value; }
    u16 secondaryDamage() const override { return ship_.secondaryDamage; }
    void setSecondaryDamage(u16 value) override { ship_.secondaryDamage = value; }
    // Must be asked before the shield accessors below, which dereference the shields resource
    // without a test of their own.
    bool hasShields() const override { return ship_.shields != nullptr; }
    int shieldSubResourceCount() const override { return ship_.shields->subCount; }
    // A negative index means the shields resource itself; 0 and up select one of its
    // sub-resources.
    float shieldRate(int sub) const override {
        return sub < 0 ? ship_.shields->shieldRate : ship_.shields->subResources[sub]->shieldRate;
    }
    void setShieldRate(int sub, float rate) override {
        (sub < 0 ? ship_.shields : ship_.shields->subResources[sub])->shieldRate = rate;
    }

private:
    ShipRecord& ship_;
};

// Runs at each shipAlloc but acts once per ShipState. shipReset clears the flag together with the
// enumerator, so the first ship allocated afterwards installs it again.
void installSpeedAccess() {
    if (g_ship.speedAccessInstalled) return;
    g_ship.speedAccessInstalled = true;
    setShipEnumerator([](const ShipVisitor& visit) {
        // The next ship is read after the visit, so a visitor must not free the ship it is given,
        // nor keep the access object, which ends with the iteration.
        for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
            RecordSpeedAccess access(*s);
            visit(access);
        }
    });
}

// Holds each axis within plus or minus its own limit. With a limit of 3, a rate of -5 becomes -3
// and a rate of 2 stays as it is.
void clampAngular(ShipRecord* ship) {
    for (int axis = 0; axis < 3; ++axis) {
        const float limit = ship->maxAngularVelocity[axis];
        float& rate = ship->angularVelocity[axis];
        if (rate < 0.0f) {
            if (rate < -limit) rate = -limit;
        } else if (rate > limit) {
            rate = limit;
        }
    }
}

// Gives the index of the first match, or -1 for a missing table, a null name or no match. Null
// entries are skipped. Because the catalogue tables are parallel, the index found in one is valid
// for the others.
int catalogueFind(char** names, const char* name) {
    if (!names || !name) return -1;
    for (int i = 0; i < g_ship.catalogueCount; ++i)
        if (names[i] && host::equalNoCase(names[i], name)) return i;
    return -1;
}

// The strings go before the table that points to them. The count has to be the one the table was
// set with, since the table carries no length.
void freeStrings(char**& list, int count) {
    if (!list) return;
    for (int i = 0; i < count; ++i) SHIP_FREE(list[i]);
    SHIP_FREE(list);
}

}  // namespace

ShipDefaults& shipDefaults() { return g_ship.defaults; }
void shipResetDefaults() { g_ship.defaults = kStartDefaults; }

i32 shipHeldToI32(double value) {
    // Written as a negated comparison so that a NaN, which fails every ordering test, also lands
    // here; the value != value test then tells it apart from a number that is too low.
    if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;
    if (value >= 2147483648.0) return INT32_MAX;
    return static_cast<i32>(value);
}

void shipComputeTorpedoLifetime(ShipRecord* ship) {
    // A torpedo without speed takes forever: the time is infinite.
    const double time = TimeToTravelDistance(kTorpedoRange, ship->secondaryVelocity * 0.25,
                                             ship->secondaryVelocity, ship->secondaryAcceleration);
    ship->secondaryLifetime = shipHeldToI32(time * 1000.0);
}

ShipRecord* shipAlloc() {
    installSpeedAccess();
    auto* ship = static_cast<ShipRecord*>(TRACKED_MALLOC(sizeof(ShipRecord)));
    // Zeroing makes pointers null and counts 0, so only the fields that need another start value
    // are set below. It bypasses the assignment operators of the noticed fields; the list version
    // moved at the append is what announces the new ship.
    std::memset(static_cast<void*>(ship), 0, sizeof(ShipRecord));
    const ShipDefaults& d = g_ship.defaults;

    ship->flags = kShipVisible;
    ship->scale = 1.0f;
    ship->animClipFactor = -1.0f;
    ship->damageModifier = 1.0f;
    ship->repairRateNominal = 1.0f;
    ship->repairRate = 1.0f;
    ship->rechargeRate = 1.0f;
    ship->tuningFactor = 1.0f;
    ship->primaryColor = g_ship.colours.primary;
    ship->primaryDisablingColor = g_ship.colours.primaryDisabling;
    ship->secondaryColor = g_ship.colours.secondary;
    ship->secondaryDisablingColor = color_inverse_map[kBlue15];  // the colour keys' "blue"
    shipInitScreenLevels(ship);
    for (int axis = 0; axis < 3; ++axis) {
        ship->maxAngularAcceleration[axis] = d.maxAngularAcceleration[axis];
        ship->maxAcceleration[axis] = d.maxAcceleration[axis];
    }
    ship->maxVelocity = d.maxVelocity;
    ship->primaryVelocity = d.primaryVelocity;
    ship->secondaryVelocity = d.secondaryVelocity;
    ship->secondaryAcceleration = d.secondaryAcceleration;
    ship->secondaryAngularVelocity = d.secondaryAngularVelocity;
    ship->secondaryAngularAcceleration = d.secondaryAngularAcceleration;
    // With the default velocity of 400 this is 8400000 / 8000 = 1050 ms. It is computed here only,
    // so a later change of primaryVelocity does not update it by itself.
    ship->primaryLifetime =
        static_cast<i32>(kPrimaryLifetimeScale / (ship->primaryVelocity * 20.0f));
    // Reads the secondary velocity and acceleration, so it must come after both are set.
    shipComputeTorpedoLifetime(ship);
    ship->personality[0] = 0.9f;
    ship->personality[1] = 0.25f;
    ship->personality[2] = 0.1f;
    ship->minTimeToRecloak = 10.0f;
    ship->maxTimeCloaked = 30.0f;
    copyTextField(ship->primaryName, "Zeltors");
    copyTextField(ship->secondaryName, "Photons");
    copyTextField(ship->secondaryType, "photon");
    copyTextField(ship->secondarySound, "photon");
    copyTextField(ship->primarySound, "zeltor");
    ship->primaryDamage = 10;
    ship->secondaryDamage = 25;
    ship->torpedoes = 100;
    ship->maxTorpedoes = 100;
    // Each of the two entries is an allocated pair of sound slots, both empty at first. The record
    // owns the pair arrays, which shipUnlinkAndRelease frees.
    for (auto& pair : ship->weaponSounds) {
        pair = static_cast<SoundRecord**>(TRACKED_MALLOC(2 * sizeof(SoundRecord*)));
        pair[0] = pair[1] = nullptr;
    }
    spaceGetLocation(ship->location.quadrant, ship->location.sector, ship->location.system);

    IList<ShipRecord>::pushBack(g_ship.head, g_ship.tail, ship);
    ++g_shipListVersion;
    ship->scriptHandle = interpretNewHandle(ship, kScriptHandleShip);
    return ship;
}

void shipUnlink(ShipRecord* ship) {
    if (!ship) return;
    IList<ShipRecord>::unlink(g_ship.head, g_ship.tail, ship);
    ++g_shipListVersion;
    // Cleared so that shipGetPlayer cannot return a record that is about to be freed. Callers that
    // only move the ship must restore it, as shipMoveToHead does.
    if (g_ship.player == ship) g_ship.player = nullptr;
}

// Unlinking comes first because it needs the record's own links, and the record goes last because
// the steps between still read its fields. Resources, systems and the model are not released here:
// shipReset frees them beforehand, while the record can still be reached.
void shipUnlinkAndRelease(ShipRecord* ship) {
    if (!ship) return;
    shipUnlink(ship);
    interpretFreeHandle(ship, kScriptHandleShip);
    shipFreeTargets(ship);
    FreeShipAIConditions(ship);
    shipFreeScreens(ship);
    shipFreeRadar(ship);
    shipFreeClips(ship);
    SHIP_FREE(ship->glitch);
    for (auto& pair : ship->weaponSounds) SHIP_FREE(pair);
    SHIP_FREE(ship);
}

void shipMoveToHead(ShipRecord* ship) {
    if (!ship || g_ship.head == ship) return;
    // shipUnlink clears the player pointer when it is given the player's ship, so the pointer is
    // saved and put back around the move.
    ShipRecord* player = g_ship.player;
    shipUnlink(ship);
    g_ship.player = player;
    IList<ShipRecord>::pushFront(g_ship.head, g_ship.tail, ship);
    ++g_shipListVersion;
}

ShipRecord* shipGetPlayer() { return g_ship.player; }
void shipSetPlayerPointer(ShipRecord* ship) { g_ship.player = ship; }
// Null is both the start and the end of a walk: passing the last ship gives null, and passing that
// null again starts over at the head. A loop must therefore stop at the first null.
ShipRecord* shipGetNext(ShipRecord* ship) { return ship ? ship->next : g_ship.head; }
ShipRecord* shipGetPrev(ShipRecord* ship) { return ship ? ship->prev : g_ship.tail; }

Point3D shipObjectPosition(const ShipRecord* ship) {
    return ship && ship->object ? ship->object->position : Point3D{0.0f, 0.0f, 0.0f};
}

u64 shipListVersion() { return g_shipListVersion; }

int shipCount() {
    int n = 0;
    for (ShipRecord* s = g_ship.head; s; s = s->next) ++n;
    return n;
}

// The record stays in the list, so walks and shipCount still include it. Code that wants only live
// ships has to test kShipDeleted.
void shipDelete(ShipRecord* ship) {
    if (!ship) return;
    shipAiHooks().releaseShipAI(ship);
    ship->flags |= kShipDeleted;
}

void shipDeleteCallback(ShipCallback fn) {
    if (g_ship.deleteCallbacks.add(fn) < 0) tableFull("shipDeleteCallback");
}
void shipDisableCallback(ShipDisableCallback fn) {
    if (g_ship.disableCallbacks.add(fn) < 0) tableFull("shipDisableCallback");
}
void shipDamageCallback(ShipDamageCallback fn) {
    if (g_ship.damageCallbacks.add(fn) < 0) tableFull("shipDamageCallback");
}
void shipDiedCallback(ShipCallback fn) {
    if (g_ship.diedCallbacks.add(fn) < 0) tableFull("shipDiedCallback");
}
void shipRemoveDeleteCallback(ShipCallback fn) { g_ship.deleteCallbacks.remove(fn); }
void shipRemoveDiedCallback(ShipCallback fn) { g_ship.diedCallbacks.remove(fn); }

// A counter rather than a flag, because holds nest: a callback that sets off another round of
// callbacks raises it to 2, and freeing stays barred until both rounds have ended.
ShipFreeHold::ShipFreeHold() { ++g_freeHolds; }
ShipFreeHold::~ShipFreeHold() { --g_freeHolds; }
bool shipFreeAllowed() { return g_freeHolds == 0; }

// The hold lasts for the whole walk, so the ship passed to one callback is still there for the
// next, provided that whoever frees ships asks shipFreeAllowed first. Slots are read as they are
// reached: a callback added to a later slot during the walk is called in the same round. The three
// functions below work the same way.
void shipCallDeleteCallbacks(ShipRecord* ship) {
    const ShipFreeHold hold;
    for (auto fn : g_ship.deleteCallbacks.slots)
        if (fn) fn(ship);
}
void shipCallDisableCallbacks(ShipRecord* ship, int disabled) {
    const ShipFreeHold hold;
    for (auto fn : g_ship.disableCallbacks.slots)
        if (fn) fn(ship, disabled);
}
void shipCallDamageCallbacks(ShipRecord* ship, int amount, int weaponType, ShipRecord* attacker) {
    const ShipFreeHold hold;
    for (auto fn : g_ship.damageCallbacks.slots)
        if (fn) fn(ship, amount, weaponType, attacker);
}
void shipCallDiedCallbacks(ShipRecord* ship) {
    const ShipFreeHold hold;
    for (auto fn : g_ship.diedCallbacks.slots)
        if (fn) fn(ship);
}

// Takes ownership of the three tables and their strings. The old catalogue is freed first, so the
// tables now held must not be passed in again. Each table needs at least count entries.
void shipSetCatalogue(char** definitionNames, char** displayNames, char** directories, int count) {
    shipFreeCatalogue();
    g_ship.catalogueNames = definitionNames;
    g_ship.catalogueDisplayNames = displayNames;
    g_ship.catalogueDirs = directories;
    g_ship.catalogueCount = count;
    if (count > 0) {
        g_ship.catalogueScaled = static_cast<u8*>(TRACKED_MALLOC(static_cast<size_t>(count)));
        // 255 marks an entry as not scaled yet, so each new catalogue starts with none scaled.
        std::memset(g_ship.catalogueScaled, 255, static_cast<size_t>(count));
    }
}

void shipFreeCatalogue() {
    // The count is taken before it is zeroed, as the three string tables need it to free their
    // entries.
    const int n = g_ship.catalogueCount;
    freeStrings(g_ship.catalogueNames, n);
    freeStrings(g_ship.catalogueDisplayNames, n);
    freeStrings(g_ship.catalogueDirs, n);
    SHIP_FREE(g_ship.catalogueScaled);
    g_ship.catalogueCount = 0;
}

char** shipGetCatalogueDisplayNames() { return g_ship.catalogueDisplayNames; }
int shipGetCatalogueCount() { return g_ship.catalogueCount; }
u8* shipGetCatalogueScaled() { return g_ship.catalogueScaled; }
const char* shipGetCatalogueDir(int index) {
    return index >= 0 && index < g_ship.catalogueCount && g_ship.catalogueDirs
               ? g_ship.catalogueDirs[index]
               : nullptr;
}
int shipFindCatalogueDisplayName(const char* displayName) {
    return catalogueFind(g_ship.catalogueDisplayNames, displayName);
}
int shipFindCatalogueIndex(const char* definitionName) {
    return catalogueFind(g_ship.catalogueNames, definitionName);
}
// The returned string belongs to the catalogue and is valid only until the catalogue is replaced
// or freed.
const char* shipGetCatalogueName(const char* displayName) {
    const int i = shipFindCatalogueDisplayName(displayName);
    return i < 0 ? nullptr : g_ship.catalogueNames[i];
}
const char* shipGetClassDir(const char* definitionName) {
    const int i = shipFindCatalogueIndex(definitionName);
    return i < 0 ? nullptr : g_ship.catalogueDirs[i];
}

// Returns the band and, when distance is not null, also stores the raw distance from which the
// band was taken.
int shipGetRange(ShipRecord* ship, void* other, int kindMask, float* distance) {
    const float d = scanObjectDistance(ship, other, kindMask);
    if (distance) *distance = d;
    return scanRangeBand(d);
}

int shipRangeBand(ShipRecord* ship, void* other, int kindMask) {
    return shipGetRange(ship, other, kindMask, nullptr);
}

void shipSetAngularVelocity(ShipRecord* ship, int axis, float rate) {
    if (!ship) return;
    if (axis >= 0 && axis < 3) ship->angularVelocity[axis] = rate;
    // Clamps all three axes, not just the one set, so a call with an axis outside 0 to 2 still
    // brings the rates back under limits that were lowered earlier.
    clampAngular(ship);
}

void shipSetAngularVelocities(ShipRecord* ship, float x, float y, float z) {
    if (!ship) return;
    ship->angularVelocity[0] = x;
    ship->angularVelocity[1] = y;
    ship->angularVelocity[2] = z;
    clampAngular(ship);
}

void shipChangeVelocity(ShipRecord* ship, float dx, float dy, float dz) {
    if (!ship) return;
    const float top = shipGetMaxSpeed(ship);
    const float change[3] = {dx, dy, dz};
    for (int i = 0; i < 3; ++i) {
        float& v = ship->velocity[i];
        // Each axis is judged by its speed before the change, so it can overshoot once: with a top
        // of 120, a speed of 119 and a change of 10 give 129. Further positive changes are then
        // refused, while negative ones still apply.
        if ((change[i] > 0.0f && v < top) || (change[i] < 0.0f && v > -top)) v += change[i];
    }
}

void shipSetPosition(ShipRecord* ship, float x, float y, float z) {
    if (!ship) return;
    const Point3D p{x, y, z};
    if (ship->object) ship->object->position = p;
    for (int i = 0; i < 3; ++i) {
        // The whole history is overwritten with the new place, so nothing that reads it sees the
        // ship travel from its old position. Without a model there is no orientation to copy, and
        // the stored ones stay as they are.
        ship->historyPosition[i] = p;
        if (ship->object) ship->historyOrientation[i] = ship->object->orientation;
    }
    ship->historyDelta[0] = ship->historyDelta[1] = kHistoryDelta;
}

void shipRegisterSpeeds(ShipRecord* ship) {
    if (!ship) return;
    // A temporary is enough as long as registerShipSpeeds reads what it needs during the call.
    RecordSpeedAccess access(*ship);
    registerShipSpeeds(access);
}

void shipSetName(ShipRecord* ship, const char* name) {
    if (!ship) return;
    copyTextField(ship->name, name);
    shipApplyDecals(ship);
    const ShipRecord* player = shipGetPlayer();
    const TargetRecord* target = player ? player->target : nullptr;
    // The pointer is compared only for type 1, where it is a ship; for other types it refers to
    // something else. Only the current target counts here, not the saved one.
    if (target && target->type == 1 && target->pointer == ship) shipRefreshTargetName();
}

u32 shipGetFlags(const ShipRecord* ship) { return ship ? ship->flags : 0; }
const GalaxyLocation* shipGetLocation(const ShipRecord* ship) {
    return ship ? &ship->location : nullptr;
}
float shipGetMaxAngularVelocity(const ShipRecord* ship, int axis) {
    return ship && axis >= 0 && axis < 3 ? ship->maxAngularVelocity[axis] : 0.0f;
}
Object3D* shipGetObject3D(const ShipRecord* ship) { return ship ? ship->object : nullptr; }
TargetRecord* shipGetCurrentTarget(const ShipRecord* ship) { return ship ? ship->target : nullptr; }

// Expects a ship, unlike the getters around it, which accept null.
void shipFreeTargets(ShipRecord* ship) {
    SHIP_FREE(ship->target);
    SHIP_FREE(ship->savedTarget);
    SHIP_FREE(ship->subtarget);
    SHIP_FREE(ship->savedSubtarget);
}
// Returns the address of the field rather than its value, so the caller can create or clear the
// state in place. The address is good only while the record lives.
ShipGlitchState** shipGetInterference(ShipRecord* ship) { return ship ? &ship->glitch : nullptr; }

void shipReset() {
    // The head is read anew in each round because the last call in the body removes and frees it.
    // The model, parts and messages are released first, as those calls need the record.
    while (g_ship.head) {
        ShipRecord* ship = g_ship.head;
        shipReleaseModel(ship);
        shipFreeParts(ship);
        shipFreeMessages(ship);
        shipUnlinkAndRelease(ship);
    }
    // Has to precede the assignment below, which would otherwise overwrite the only pointers to
    // the catalogue tables.
    shipFreeCatalogue();
    // Drops the callbacks and the player pointer too, so modules must register again. The list
    // version and the hold count live outside the struct and keep their values.
    g_ship = ShipState{};
    shipResetDefaults();
    setShipEnumerator(nullptr);
}
