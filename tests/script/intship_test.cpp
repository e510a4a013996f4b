// Script handles: the objlist, lookups both ways with their messages,
// per-ship and default handlers, the alert handler and clean-up.
#include "script_fixture.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine3d/object.h"
#include "script/intlib.h"
#include "script/intship.h"

namespace scripttest {

namespace {

// Records of the test's own making stand in for ships and space objects;
// the hooks read them back.
struct FakeRecord {
    // The name is kept as a bare pointer, so the text must outlive the record; the tests pass
    // literals.
    explicit FakeRecord(const char* n) : name(n) {}
    const char* name;
    u32 flags = 0;
    Object3D object{};
    GalaxyLocation where{};
    bool deleted = false;
};

// Drops the const as well, because the hooks receive const records but hand out a writable 3D
// object.
FakeRecord* fake(const void* record) {
    return const_cast<FakeRecord*>(static_cast<const FakeRecord*>(record));
}
// No real ship or space object lies behind these pointers. They serve as identities, and their
// contents may be reached through the hooks alone.
ShipRecord* asShip(FakeRecord* r) { return reinterpret_cast<ShipRecord*>(r); }
SpaceObject* asObject(FakeRecord* r) { return reinterpret_cast<SpaceObject*>(r); }

// Both sets of hooks must be in place before a handle is looked up, since names, 3D objects and
// locations are read through them.
void installFakeHooks() {
    ScriptShipHooks ships;
    ships.name = [](const ShipRecord* s) { return static_cast<const char*>(fake(s)->name); };
    ships.flags = [](const ShipRecord* s) { return fake(s)->flags; };
    ships.object3d = [](const ShipRecord* s) { return &fake(s)->object; };
    ships.location = [](const ShipRecord* s, GalaxyLocation* out) {
        *out = fake(s)->where;
        return true;
    };
    // Marks the record and leaves its handle entry alone, unlike the object hook below, which
    // frees the entry too. The closing test therefore covers both ways a removal can go.
    ships.remove = [](ShipRecord* s) { fake(s)->deleted = true; };
    intshipSetShipHooks(ships);
    ScriptObjectHooks objects;
    objects.name = [](const SpaceObject* o) { return static_cast<const char*>(fake(o)->name); };
    objects.object3d = [](const SpaceObject* o) { return &fake(o)->object; };
    objects.location = [](const SpaceObject* o, GalaxyLocation* out) {
        *out = fake(o)->where;
        return true;
    };
    objects.remove = [](SpaceObject* o) {
        fake(o)->deleted = true;
        interpretFreeHandle(o, kKindObject);  // as the registry's own notification does
    };
    intshipSetObjectHooks(objects);
}

class IntshipTest : public LibraryTest {
protected:
    // The base class sets up first, then the hooks go in, and intshipInit comes last. The tests
    // count on an empty table: the first handle they make must get position 0.
    void SetUp() override {
        LibraryTest::SetUp();
        installFakeHooks();
        intshipInit();
    }
    // interpretNewHandle gives a position counted from 0, and the handle carries that position
    // plus one under the tag. The first ship is 0xC0000001 and the second 0xC0000002, so a tag
    // with nothing below it names no entry.
    u32 shipHandle(FakeRecord& r) {
        return kTagShip | static_cast<u32>(interpretNewHandle(asShip(&r), kKindShip) + 1);
    }
    // The same scheme under the object tag: an object at position 1 becomes 0x40000002. Ships and
    // objects share one run of positions.
    u32 objectHandle(FakeRecord& r) {
        return kTagObject | static_cast<u32>(interpretNewHandle(asObject(&r), kKindObject) + 1);
    }
    // The planet's name differs from the first ship's in case alone, which the search by name
    // relies on. googletest builds a new fixture for each test, so flags and positions set in one
    // do not reach the next.
    FakeRecord alpha{"Alpha"}, beta{"Beta"}, planet{"alpha"};
};

TEST_F(IntshipTest, FreedEntriesAreReusedAndAStaleHandleFailsByKind) {
    const u32 first = shipHandle(alpha);
    const u32 second = shipHandle(beta);
    EXPECT_EQ(first, 0xC0000001u);
    EXPECT_EQ(second, 0xC0000002u);
    // Frees position 0 while the ship at position 1 stays. The object made next takes the hole and
    // gets 0x40000001, the same position the stale ship handle still points to.
    interpretFreeHandle(asShip(&alpha), kKindShip);
    EXPECT_EQ(interpretNewHandle(asObject(&planet), kKindObject), 0);
    EXPECT_EQ(interpretFindObjectHandle(asObject(&planet)), 0x40000001u);
    clearDebug();
    // The old handle, 0xC0000001, now lands on an object's entry. Comparing the kind is what turns
    // it away; the position by itself would look fine.
    EXPECT_EQ(interpretGetShip(first), nullptr);
    EXPECT_TRUE(debugHas("interpretGetShip: ship not of TAG_SHIP.\n"));
    EXPECT_EQ(interpretGetShip(second), asShip(&beta));
    EXPECT_EQ(intshipEntryCount(), 2u);  // the table never shrinks
}

TEST_F(IntshipTest, LookupsFromHandlesAsATable) {
    shipHandle(alpha);     // 0xC0000001
    objectHandle(planet);  // 0x40000002
    struct Case {
        const char* what;
        u32 handle;
        bool ship, object, object3d, valid;
        const char* message;  // a message one of the lookups gives
    };
    // One ship at position 0 and one object at position 1, looked up through matching, crossed,
    // missing and out-of-range handles. The last flag asks for a tag and an existing position, not
    // for the two to agree: 0xC0000002 counts as valid although it yields neither ship nor object.
    const Case cases[] = {
        {"ship", 0xC0000001, true, false, true, true, "interpretFindObj:  arg given is a ship"},
        {"object", 0x40000002, false, true, true, true,
         "interpretGetShip: ship not of TAG_SHIP.\n"},
        {"object as ship", 0xC0000002, false, false, false, true,
         "interpretFindObj:  arg isn't a valid ship.\n"},
        // Only the kind is compared: an object tag over a ship's entry
        // still gives the ship.
        {"ship as object", 0x40000001, true, false, false, true,
         "interpretFindObj: obj not of TAG_OBJECT.\n"},
        {"ship beyond", 0xC0000003, false, false, false, false,
         "interpretGetShip: more ships than objects :(\n"},
        {"ship beyond, its 3D object", 0xC0000003, false, false, false, false,
         "interpretFindObj: more ships than objects :(\n"},
        {"object beyond", 0x40000003, false, false, false, false,
         "interpretFindObj: more objects found than exist :(\n"},
        {"tag without a position", 0x40000000, false, false, false, false,
         "interpretFindObj: more objects found than exist :(\n"},
        {"untagged", 0x00000001, false, false, false, false,
         "interpretGetShip: ship not of TAG_SHIP.\n"},
        {"none", 0, false, false, false, false, "interpretGetShip: ship not of TAG_SHIP.\n"},
    };
    for (const Case& c : cases) {
        // Emptied for each row, so the message has to come from this row's lookups.
        clearDebug();
        EXPECT_EQ(interpretGetShip(c.handle) != nullptr, c.ship) << c.what;
        EXPECT_EQ(interpretFindObj(c.handle) != nullptr, c.object) << c.what;
        EXPECT_EQ(interpretGetObject3D(c.handle) != nullptr, c.object3d) << c.what;
        // Has to follow the three lookups, as they are what writes the message.
        EXPECT_TRUE(debugHas(c.message)) << c.what << "\n" << debugText();
        EXPECT_EQ(interpretHandleValid(c.handle), c.valid ? 1 : 0) << c.what;
    }
}

TEST_F(IntshipTest, LookupsFromRecordsAndNames) {
    const u32 ship = shipHandle(alpha);
    const u32 object = objectHandle(planet);
    // Never given a handle, so searches for it must fail.
    FakeRecord stranger{"Stranger"};
    EXPECT_EQ(interpretGetShipHandle(asShip(&alpha)), ship);
    EXPECT_EQ(interpretGetObjectHandle(asObject(&planet)), object);
    // This search takes a bare record pointer and finds ships and objects alike.
    EXPECT_EQ(interpretGetHandle(&planet), object);
    EXPECT_EQ(interpretFindShipHandle(asShip(&planet)), 0u);  // an object is no ship
    clearDebug();
    EXPECT_EQ(interpretGetShipHandle(asShip(&stranger)), 0u);
    // The name in the message comes from the ship hook. A null ship, below, also gives 0.
    EXPECT_TRUE(debugHas("interpretGetShipHandle: no script handle found for Stranger.\n"));
    EXPECT_EQ(interpretGetShipHandle(nullptr), 0u);
    EXPECT_EQ(interpretGetHandle(&stranger), 0u);
    EXPECT_TRUE(debugHas("interpretGetHandle: couldn't find ship or object handle\n"));
    // Ship "Alpha" and object "alpha": the first entry wins.
    EXPECT_EQ(interpretFindObjHandle("ALPHA"), ship);
    EXPECT_EQ(interpretFindObjHandle("nobody"), 0u);
    EXPECT_TRUE(debugHas("interpretFindObjHandle -> no valid handle found: nobody\n"));
}

TEST_F(IntshipTest, PositionsDistancesAndLocations) {
    const u32 a = shipHandle(alpha);
    const u32 b = objectHandle(planet);
    alpha.object.position = {1, 2, 3};
    planet.object.position = {4, 6, 3};
    // The offsets are 3, 4 and 0, so the distance is the root of 9 + 16, which is 5.
    EXPECT_FLOAT_EQ(interpretGetDistance(a, b), 5.0f);
    // Handle 0 on either side gives -99 in place of a distance. Callers have to test for it, since
    // a real distance is never negative.
    EXPECT_FLOAT_EQ(interpretGetDistance(a, 0), -99.0f);
    EXPECT_FLOAT_EQ(interpretGetDistance(0, b), -99.0f);

    // The two places differ in their first triple and in 0x13 against 3. Both differences vanish
    // in what getQSS reports, so the records still count as being in one place.
    alpha.where = {{7, 7, 7}, {1, 2, 0x13}, {4, 5, 6}};
    planet.where = {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}};
    int q[3], s[3], y[3];
    // The arrays start without values, so a failed call must stop the test before they are read.
    ASSERT_EQ(getQSS(a, q, s, y), 1);
    EXPECT_EQ(q[0] + q[1] + q[2], 0);  // the quadrant is always reported as 0
    EXPECT_EQ(s[2], 3);                // low four bits
    // Raw fields are not what counts here: 7, 7, 7 against 0, 0, 0 is ignored, and 0x13 keeps its
    // low four bits, 3, which matches the planet.
    EXPECT_EQ(interpretSameLocation(a, b), 1);
    planet.where.system[0] = 9;
    EXPECT_EQ(interpretSameLocation(a, b), 0);
    clearDebug();
    // A ship tag over position 1, which holds the planet: the position exists but the kind is
    // wrong. The next call, with 0xC0000009, asks for position 8 in a table of two and gets the
    // other message.
    EXPECT_EQ(getQSS(0xC0000002, q, s, y), 0);
    EXPECT_TRUE(debugHas("getQSS:  arg isn't a valid ship.\n"));
    EXPECT_EQ(getQSS(0xC0000009, q, s, y), 0);
    EXPECT_TRUE(debugHas("getQSS: more ships than objects :(\n"));

    EXPECT_EQ(interpretIsShipActive(a), 1);
    // The flags are assigned, not added, so each of these bits is shown to make the ship inactive
    // by itself.
    for (u32 flag : {0x1u, 0x80u, 0x2000000u}) {
        alpha.flags = flag;
        EXPECT_EQ(interpretIsShipActive(a), 0) << flag;
    }
    // The handle is a good one, but it belongs to an object, and the answer is still 0.
    EXPECT_EQ(interpretIsShipActive(b), 0);
}

// The main part is empty, so starting this program sets no handler; the tests do that themselves.
// The procedures trace what they are passed, which is how the tests see it. The alert procedure
// returns whether the level differs from 2, so 2 is refused and other levels are allowed.
const char* const kHandlerProgram = R"(
.proc own(h)
    push "own"
    trace
    get h
    trace
.end
.proc dflt(h)
    push "default"
    trace
    get h
    trace
.end
.proc damage(h, a, b, attacker)
    get a
    trace
    get b
    trace
    get attacker
    trace
.end
.proc disabled(h, state)
    push "disabled"
    trace
    get state
    trace
.end
.proc alert(h, level)
    get level
    trace
    get level
    push 2
    ne
    ret
.end
.main
.end
)";

u32 proc(ScriptProgram* p, const char* name) {
    return static_cast<u32>(interpretFindProc(p, name));
}

// The traces are compared straight after the callbacks, with no frame in between, so the handlers
// must have run to their end inside the callback.
TEST_F(IntshipTest, PerShipHandlersBeatTheDefaultAndGoWithTheirProgram) {
    const u32 a = shipHandle(alpha);
    const u32 b = shipHandle(beta);
    // Handle 0 sets the default handler; a ship's handle sets that ship's own. Script integers are
    // signed, so 0xC0000001 is written, and later traced, as -1073741823.
    ScriptProgram* p = start(std::string(kHandlerProgram) + R"(
.proc setup()
    push 0
    push dflt
    shipdeathhandler
    push )" + std::to_string(static_cast<i32>(a)) +
                             R"(
    push own
    shipdeathhandler
.end
)");
    interpretCallProc(p, proc(p, "setup"), nullptr, 0);
    // This ship has its own handler, so the default is not run for it as well. The second ship has
    // none and falls back to the default.
    ShipDeathCallBack(asShip(&alpha));
    ShipDeathCallBack(asShip(&beta));
    EXPECT_EQ(traces(),
              (std::vector<std::string>{"s:own", "i:" + std::to_string(static_cast<i32>(a)),
                                        "s:default", "i:" + std::to_string(static_cast<i32>(b))}));
    ScriptProgram* owner = nullptr;
    u32 procedure = 0;
    EXPECT_EQ(interpretGetDeathHandler(a, &owner, &procedure), 1);
    EXPECT_EQ(owner, p);
    EXPECT_EQ(procedure, proc(p, "own"));

    traces().clear();
    // Removing the program has to clear its handlers, per-ship and default. One left behind would
    // send the callbacks below into a program that is gone.
    interpretRemoveProgram(p);
    EXPECT_EQ(interpretGetDeathHandler(a, &owner, &procedure), 0);
    ShipDeathCallBack(asShip(&alpha));
    ShipDeathCallBack(asShip(&beta));
    EXPECT_TRUE(traces().empty());
}

// Every lookup that takes a handle agrees on what names the ship in the
// first entry: its handle only, not a plain integer of the same position,
// not one with only bit 31, not a stale handle, not one of another kind.
TEST_F(IntshipTest, EveryLookupAgreesOnWhatNamesAShip) {
    const u32 ship = shipHandle(alpha);  // position 0
    objectHandle(planet);                // position 1
    FakeRecord gone{"Gone"};
    const u32 stale = shipHandle(gone);  // position 2, then freed
    // Nothing is added afterwards, so position 2 stays free and its handle, 0xC0000003, stays
    // stale for the whole test.
    interpretFreeHandle(asShip(&gone), kKindShip);
    ScriptProgram* program = start(kHandlerProgram);
    const u32 own = proc(program, "own");
    struct Case {
        const char* what;
        u32 handle;
        bool namesShip;
    };
    // A ship's tag needs bits 31 and 30 together. Both 0x00000001 and 0x80000001 carry the ship's
    // position but not the full tag, so a lookup that masks the tag off without checking it fails
    // here.
    const Case cases[] = {
        {"the ship's handle", ship, true},
        {"an untagged integer inside the table", 0x00000001, false},
        {"bit 31 without bit 30", 0x80000001, false},
        {"a stale handle", stale, false},
        {"a handle of another kind", 0xC0000002, false},
    };
    for (const Case& c : cases) {
        // The comparison is with the first ship's record, so a false row means that the lookup did
        // not reach that ship.
        EXPECT_EQ(interpretGetShip(c.handle) == asShip(&alpha), c.namesShip) << c.what;
        EXPECT_EQ(intshipShipOf(c.handle) == asShip(&alpha), c.namesShip) << c.what;
        EXPECT_EQ(intshipClassify(c.handle) == HandleState::Ship, c.namesShip) << c.what;
        EXPECT_EQ(interpretIsShipActive(c.handle), c.namesShip ? 1 : 0) << c.what;
        EXPECT_EQ(interpretGetObject3D(c.handle) == &alpha.object, c.namesShip) << c.what;
        float x = 0, y = 0, z = 0;
        EXPECT_EQ(interpretGetPosition(c.handle, &x, &y, &z) != 0, c.namesShip) << c.what;
        int q[3], s[3], y3[3];
        EXPECT_EQ(getQSS(c.handle, q, s, y3) != 0, c.namesShip) << c.what;
        // A handler set through it lands on the ship's entry only for the
        // ship's handle.
        interpretSetDeathHandler(c.handle, program, own);
        // Both out pointers may be null when the caller just wants to know whether a handler is
        // set.
        EXPECT_EQ(interpretGetDeathHandler(ship, nullptr, nullptr), c.namesShip ? 1 : 0) << c.what;
        // A null program clears the slot. Without this, the handler set by the first row would
        // still be found in the rows after it.
        interpretSetDeathHandler(ship, nullptr, 0);
    }
}

TEST_F(IntshipTest, DamageAndDisableCallbacksPassTheirValues) {
    const u32 a = shipHandle(alpha);
    const u32 b = shipHandle(beta);
    ScriptProgram* p = start(kHandlerProgram);
    // The first ship gets a damage handler of its own, while disabling is left to the default, so
    // one test covers both routes.
    interpretSetDamageHandler(a, p, proc(p, "damage"));
    interpretSetDefaultDisableHandler(p, proc(p, "disabled"));
    // The script receives the ship's handle, the two numbers and the attacker's handle. The damage
    // procedure traces the last three, hence 40, 2 and the second ship's handle.
    ShipDamageCallBack(asShip(&alpha), 40, 2, asShip(&beta));
    // Without an attacker the script still gets a fourth argument, and its value is 0.
    ShipDamageCallBack(asShip(&alpha), 5, 1, nullptr);
    ShipDisableCallBack(asShip(&beta), 1);
    EXPECT_EQ(traces(),
              (std::vector<std::string>{"i:40", "i:2", "i:" + std::to_string(static_cast<i32>(b)),
                                        "i:5", "i:1", "i:0", "s:disabled", "i:1"}));
    // A ship without a handle is reported; nothing is called.
    FakeRecord stranger{"Stranger"};
    clearDebug();
    ShipDeathCallBack(asShip(&stranger));
    EXPECT_TRUE(debugHas("ShipDeathCallBack: error getting Ship handle."));
}

// Each of a ship's four slots is set and read on its own; a value that is
// no handle is ignored when setting and gives 0 when reading.
TEST_F(IntshipTest, EachHandlerSlotIsSetAndReadOnItsOwn) {
    const u32 a = shipHandle(alpha);
    ScriptProgram* p = start(kHandlerProgram);
    const u32 own = proc(p, "own");
    struct Slot {
        const char* what;
        void (*set)(u32 handle, ScriptProgram* program, u32 procedure);
        int (*get)(u32 handle, ScriptProgram** program, u32* procedure);
    };
    // The four pairs share one signature, so a single loop can drive them. A new kind of handler
    // needs just another row.
    const Slot slots[] = {
        {"death", interpretSetDeathHandler, interpretGetDeathHandler},
        {"damage", interpretSetDamageHandler, interpretGetDamageHandler},
        {"delete", interpretSetDeleteHandler, interpretGetDeleteHandler},
        {"disable", interpretSetDisableHandler, interpretGetDisableHandler},
    };
    for (const Slot& s : slots) {
        // Clears all four slots, so that a handler from the previous round cannot be mistaken for
        // one that leaked between slots.
        for (const Slot& t : slots) t.set(a, nullptr, 0);
        // Position 0 is the ship's, but without a tag the value is no handle, so this must set
        // nothing.
        s.set(0x00000001, p, own);  // an integer, not a handle
        s.set(a, p, own);
        for (const Slot& t : slots) {
            ScriptProgram* owner = nullptr;
            u32 procedure = 0;
            // Rows are told apart by address, so both loops have to go by reference; with copies
            // no row would ever match itself.
            const bool same = &t == &s;
            EXPECT_EQ(t.get(a, &owner, &procedure), same ? 1 : 0)
                << s.what << " read as " << t.what;
            if (!same) continue;
            EXPECT_EQ(owner, p) << s.what;
            EXPECT_EQ(procedure, own) << s.what;
        }
        // The ship's slot is filled at this point, so a 0 here means the untagged value was
        // refused and not that the slot was empty.
        EXPECT_EQ(s.get(0x00000001, nullptr, nullptr), 0) << s.what;
    }
}

// A ship's own delete and disable handlers run when the ship model reports
// those events.
TEST_F(IntshipTest, DeleteAndDisableCallbacksRunTheShipsOwnHandlers) {
    const u32 a = shipHandle(alpha);
    ScriptProgram* p = start(kHandlerProgram);
    interpretSetDeleteHandler(a, p, proc(p, "own"));
    interpretSetDisableHandler(a, p, proc(p, "disabled"));
    ShipDeleteCallBack(asShip(&alpha));
    // A state of 0 is passed on like any other value; the handler still runs and traces it.
    ShipDisableCallBack(asShip(&alpha), 0);
    EXPECT_EQ(traces(),
              (std::vector<std::string>{"s:own", "i:" + std::to_string(static_cast<i32>(a)),
                                        "s:disabled", "i:0"}));
}

TEST_F(IntshipTest, TheAlertHandlerDecides) {
    const u32 a = shipHandle(alpha);
    // With no handler set the change is allowed, and nothing is traced.
    EXPECT_EQ(interpretShipAlertStatus(asShip(&alpha), kAlertFlagGreen), 1);  // none set
    ScriptProgram* p = start(std::string(kHandlerProgram) + R"(
.proc setup()
    push alert
    shipalerthandler
.end
.proc clear()
    push 0
    shipalerthandler
.end
)");
    interpretCallProc(p, proc(p, "setup"), nullptr, 0);
    // Red, yellow and green reach the script as levels 1, 2 and 3, as the traces below show. The
    // procedure's return value becomes the answer, so yellow is the one turned down.
    EXPECT_EQ(interpretShipAlertStatus(asShip(&alpha), kAlertFlagRed), 1);
    EXPECT_EQ(interpretShipAlertStatus(asShip(&alpha), kAlertFlagYellow), 0);  // level 2 refused
    EXPECT_EQ(interpretShipAlertStatus(asShip(&alpha), kAlertFlagGreen), 1);
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:1", "i:2", "i:3"}));
    FakeRecord stranger{"Stranger"};
    clearDebug();
    // A ship without a handle is refused while a handler is set, because the script could not be
    // told which ship is meant.
    EXPECT_EQ(interpretShipAlertStatus(asShip(&stranger), kAlertFlagGreen), 0);
    EXPECT_TRUE(debugHas("Couldn't find interpreter handle for ship Stranger\n"));
    interpretCallProc(p, proc(p, "clear"), nullptr, 0);
    // Yellow is the level the handler refused, so getting 1 shows that pushing procedure 0 really
    // removed it.
    EXPECT_EQ(interpretShipAlertStatus(asShip(&alpha), kAlertFlagYellow), 1);
    (void)a;

    interpretCallProc(p, proc(p, "setup"), nullptr, 0);
    // The handler is set again first, so that the 1 below has to come from the program's removal.
    interpretRemoveProgram(p);
    EXPECT_EQ(interpretShipAlertStatus(asShip(&alpha), kAlertFlagYellow), 1);
}

TEST_F(IntshipTest, HandlerOperationsCheckTheirArguments) {
    struct Case {
        const char* body;
        const char* error;
    };
    // Types are strict: 0.0 is not taken for handle 0, nor 1.0 for procedure 1. The wording
    // differs as well, as the alert operation says "given to" where the other four say "to".
    const Case cases[] = {
        {"push 0\npush 1.0\nshipdeathhandler", "Invalid arg 2 to shipdeathhandler"},
        {"push \"x\"\npush 1\nshipdeathhandler", "Invalid arg 1 to shipdeathhandler"},
        {"push 0\npush \"p\"\nshipdamagehandler", "Invalid arg 2 to shipdamagehandler"},
        {"push 0.0\npush 1\nshipdeletehandler", "Invalid arg 1 to shipdeletehandler"},
        {"push 0\npush 0.5\nshipdisablehandler", "Invalid arg 2 to shipdisablehandler"},
        {"push \"p\"\nshipalerthandler", "Invalid arg 1 given to shipalerthandler"},
    };
    for (const Case& c : cases) {
        clearDebug();
        ScriptProgram* p = start(std::string(".main\n") + c.body + "\n.end\n");
        EXPECT_TRUE(p->flags & kProgFailed) << c.body;
        EXPECT_TRUE(debugHas(std::string("Error during execution: ") + c.error + "\n")) << c.body;
    }
}

TEST_F(IntshipTest, ClosingDeletesWhatIsLeft) {
    shipHandle(alpha);
    objectHandle(planet);
    clearDebug();
    // Both remove hooks are called on the way. The object's hook frees its own entry while the
    // table is being closed and the ship's does not, yet the table must end up empty either way.
    intshipClose();
    EXPECT_TRUE(alpha.deleted);
    EXPECT_TRUE(planet.deleted);
    EXPECT_TRUE(debugHas("Found objlist ship entry that wasn't free\n"));
    EXPECT_TRUE(debugHas("Found objlist object entry that wasn't free\n"));
    EXPECT_EQ(intshipEntryCount(), 0u);
    // Positions start from 0 again after closing.
    EXPECT_EQ(interpretNewHandle(asShip(&beta), kKindShip), 0);
}

}  // namespace

}  // namespace scripttest
