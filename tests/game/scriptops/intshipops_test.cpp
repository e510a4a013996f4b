// The script operations on ships: every operation against a good handle, a
// stale handle, a handle of the wrong kind, one beyond the table and a
// value without a tag; the statistics' arithmetic and its limits; the
// changes each operation makes to the ship model.
#include "scriptops_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "krx/gfx/color.h"
#include "script/intship.h"
#include "shell/strmgr.h"
#include "ship/bridge/screen.h"
#include "ship/core/crewmsg.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace scriptopstest {

namespace {

// Runs short script programs through the ship operations, compares the error raised and the value
// traced as exact text, then reads the ship model directly for what changed. The fixture builds
// one ship with a shield resource and two sub-resources, and fixes which handle table entry holds
// what, because the scripts name ships by number. Bodies carry marks such as $S that become
// numbers just before a run, and a run first clears the traces, so a result belongs to the latest
// run. Within a test the ship keeps its state from run to run, so the order of rows and steps
// matters.
struct DamageCall {
    std::string resource;
    int amount;
    // Kept as 0 or 1 so that a test can compare it as a number.
    int disabling;
};
// The list is static inside the function, so the plain callback below, which has no access to the
// fixture, and the tests reach the same one. It outlives a test, which is why SetUp empties it.
std::vector<DamageCall>& damageCalls() {
    static std::vector<DamageCall> calls;
    return calls;
}
// Installed as the damage callback of the shields and both sub-resources. It only notes the call
// and leaves the health alone, so damage operations do not disturb the later readings of a test.
// The name is copied into the record, which therefore does not depend on the resource staying
// alive.
void recordDamage(ShipResource* r, int amount, bool disabling) {
    damageCalls().push_back({r->name, amount, disabling ? 1 : 0});
}

// Scripts write and trace integers as signed 32-bit decimals, so a handle with the ship tag comes
// out negative: the ship's handle 0xC0000001 becomes -1073741823.
std::string signedOf(u32 handle) { return std::to_string(static_cast<i32>(handle)); }

// The fixture for every test here. GoogleTest makes a new object and calls SetUp for each test, so
// each one starts with a newly made ship, and the changes one test makes to its ship are not seen
// by the next.
class ShipOpsTest : public GameOpsTest {
protected:
    // Entry 0 the ship "Valiant", 1 a space object, 2 free (a ship that is
    // gone); nothing beyond.
    void SetUp() override {
        GameOpsTest::SetUp();
        // The list is shared by all tests of the process; without this the counts in the damage
        // test would include calls recorded earlier.
        damageCalls().clear();
        ship = shipAlloc();
        std::strcpy(ship->name, "Valiant");
        std::strcpy(ship->primaryName, "Zeltors");
        std::strcpy(ship->secondaryName, "Photons");
        ship->object = objectCreate();
        ship->damageModifier = 2.0f;
        // The top speed is the base for every speed percentage: 50 percent is 150, and a speed of
        // 150 reads back as 50.
        ship->maxVelocity = 300.0f;
        // Unpowered and switched on at once.
        shields = resourceCreate("Shields", 0, 1.0f, 0, 0, nullptr, nullptr);
        shields->activateDelay = 0;
        // With the recorder in place a damage operation shows the amount it worked out, instead of
        // a change of health from which the amount would have to be inferred.
        shields->damage = recordDamage;
        // The order counts: Fore becomes subResources[0] and Aft subResources[1], and the damage
        // test expects the calls in that order.
        for (const char* name : {"Fore", "Aft"}) {
            ShipResource* sub = resourceCreate(name, 50, 1.0f, 0, 0, nullptr, nullptr);
            sub->damage = recordDamage;
            resourceAddSubResource(shields, sub);
        }
        shipAddResource(ship, shields);
        // The object must be made after the ship and before the freed entry, as the handles used
        // in the bodies are fixed numbers and entries are given out in order.
        object = objmgrAddExternal(objectCreate(), 0);
        objmgrSetName(object, "Buoy");
        // Only the address serves here, as the key of a table entry. The variable is static so
        // that the address stays distinct after SetUp returns, and nothing may read it as a ship.
        // The entry is freed at once, leaving a position inside the table that holds nothing.
        static int gone;
        interpretNewHandle(&gone, kKindShip);
        interpretFreeHandle(&gone, kKindShip);
        // A handle is a tag joined to the entry's position counted from one, so entry 0 has number
        // 1 and the free entry 2 has number 3. These assertions pin the layout that expand relies
        // on; if one fails, GoogleTest does not go on to the test's body.
        ASSERT_EQ(interpretGetShipHandle(ship), kTagShip | 1);
        ASSERT_EQ(interpretGetObjectHandle(object), kTagObject | 2);
        ASSERT_EQ(intshipEntryCount(), 3u);
    }

    // The body with its handles: $S the ship, $O the object, $X a ship
    // handle whose entry now holds the object, $F a stale ship handle (free
    // entry), $B beyond the table, $T a value without a tag, $U a value
    // without a tag whose position is the ship's.
    std::string expand(std::string body) const {
        // The number under the tag picks the entry. $S and $X differ from each other in position
        // only, $S and $U in the tag only, so a failure shows which of the two an operation
        // neglected. Number 9 lies beyond the three entries, and 5 is both without a tag and
        // beyond them.
        const std::pair<const char*, std::string> names[] = {
            {"$S", signedOf(kTagShip | 1)},
            {"$O", signedOf(kTagObject | 2)},
            {"$X", signedOf(kTagShip | 2)},
            {"$F", signedOf(kTagShip | 3)},
            {"$B", signedOf(kTagShip | 9)},
            {"$T", "5"},
            {"$U", "1"},
        };
        // Each search starts again at the front of the text. That ends because a value consists of
        // digits and perhaps a minus sign, so a replacement never brings a mark back. Every mark
        // is two characters long, which is the length replaced.
        for (const auto& [key, value] : names)
            for (size_t at = body.find(key); at != std::string::npos; at = body.find(key))
                body.replace(at, 2, value);
        return body;
    }
    // Runs a body and returns the script error, or an empty string if there was none. What the
    // body traced is left in traces() until the next run, so a test must read result() before it
    // runs anything else.
    std::string run(const std::string& body) {
        traces().clear();
        return errorOf(expand(body));
    }
    // The last trace alone. A body that traces more than once has to be checked through traces(),
    // as the deletion test does. A body that traced nothing gives an empty string instead of a
    // read past the end.
    std::string result() const { return traces().empty() ? "" : traces().back(); }

    ShipRecord* ship = nullptr;
    ShipResource* shields = nullptr;
    SpaceObject* object = nullptr;
};

// One operation against every kind of handle: $H takes the ship ($S), an
// object ($O), a stale ship handle ($F), one beyond the table ($B) and a
// value without a tag ($T). Each column is the script error, or "=" and
// what the body traced, or "" for neither. A value without a tag inside
// the table ($U, the ship's position) is run too and must fare as $T.
struct HandleRow {
    std::string body;
    // Five columns serve six handles: the two values without a tag share the last one.
    std::string column[5];
};

// The rows run in order on one ship, and each row runs with the good handle first. The
// expectations show that operations refuse a bad handle in different ways: some stay silent, some
// push 0 or -1, and others raise an error, a few of them with separate texts for an entry beyond
// the table and a missing tag. Scripts can see these differences, so a change that unifies them
// breaks this table.
TEST_F(ShipOpsTest, EveryOperationMeetsEveryKindOfHandle) {
    // Damage is reported as a whole percentage of the system's points: 3 x 100 / 8 is 37.5,
    // truncated to the 37 that the getShipSysDamage row expects.
    ShipSystem* helm = systemCreate("Helm", 8);
    helm->damage = 3;
    shipAddSystem(ship, helm);
    // A maximum unlike the 7 torpedoes set by a row below, so that the current number and the
    // maximum cannot be taken for each other.
    ship->maxTorpedoes = 12;
    // Some rows depend on those before them. shipsetnumphotons stores the 7 that shipgetnumphotons
    // reads next, while the armour and the alert status are read before the rows that change them
    // and so show their first values, 2 and 0. The shipname row gives the ship the name it already
    // has. blowShipUp comes last, so no other row needs the ship after it. A new row must be
    // placed with this in mind.
    const std::vector<HandleRow> rows = {
        {"push $H\nshipGetName\ntrace", {"=h:Valiant", "=i:0", "=i:0", "=i:0", "=i:0"}},
        {"push $H\npush \"Valiant\"\nshipname",
         {"", "", "Error setting name on ship", "Error setting name on ship",
          "Error setting name on ship"}},
        {"push $H\ngetPrimaryName\ntrace", {"=h:Zeltors", "=i:0", "=i:0", "=i:0", "=i:0"}},
        {"push $H\ngetSecondaryName\ntrace", {"=h:Photons", "=i:0", "=i:0", "=i:0", "=i:0"}},
        {"push $H\nvalidShipHandle\ntrace", {"=i:1", "=i:0", "=i:0", "=i:0", "=i:0"}},
        {"push $H\nvalidhandle\ntrace", {"=i:1", "=i:1", "=i:0", "=i:0", "=i:0"}},
        {"push $H\nshipsetplayer",
         {"=", "Error setting player ship", "Error setting player ship",
          "Error setting player ship", "Error setting player ship"}},
        {"push $H\nshipdisableonly", {"", "", "", "", ""}},
        {"push $H\nshipenable", {"", "", "", "", ""}},
        {"push $H\npush 7\nshipsetnumphotons", {"", "", "", "", ""}},
        {"push $H\nshipgetnumphotons\ntrace", {"=i:7", "=i:0", "=i:0", "=i:0", "=i:0"}},
        {"push $H\nshipgetmaxphotons\ntrace", {"=i:12", "=i:0", "=i:0", "=i:0", "=i:0"}},
        {"push \"BLUE\"\npush $H\nshipphotoncolor",
         {"", "Error setting photon color", "Error setting photon color",
          "Error setting photon color", "Error setting photon color"}},
        {"push $H\npush \"Shields\"\nturnon",
         {"", "Invalid ship handle passed to turnon.", "Invalid ship handle passed to turnon.",
          "Invalid ship handle passed to turnon.", "Invalid ship handle passed to turnon."}},
        {"push $H\npush \"Shields\"\nGetResState\ntrace",
         {"=i:1", "Invalid resource Shields passed to GetResState.",
          "Invalid resource Shields passed to GetResState.",
          "Invalid resource Shields passed to GetResState.",
          "Invalid resource Shields passed to GetResState."}},
        {"push $H\npush \"Shields\"\nturnoff",
         {"", "Invalid ship handle passed to turnoff.", "Invalid ship handle passed to turnoff.",
          "Invalid ship handle passed to turnoff.", "Invalid ship handle passed to turnoff."}},
        {"push $H\npush \"Shields\"\npush 1\nmodifyResource", {"", "", "", "", ""}},
        {"push $H\npush \"Shields\"\nshipgetresflags\ntrace",
         {"=i:3", "=i:0", "=i:0", "=i:0", "=i:0"}},
        {"push $H\npush \"Fore\"\nshipcheckresource\ntrace",
         {"=i:1", "=i:0", "=i:0", "=i:0", "=i:0"}},
        {"push $H\npush \"Shields\"\nshipDisableResource",
         {"", "shipDisableResource: couldn't find ship", "shipDisableResource: couldn't find ship",
          "shipDisableResource: couldn't find ship", "shipDisableResource: couldn't find ship"}},
        {"push $H\npush \"Shields\"\nshipEnableResource",
         {"", "shipEnableResource: couldn't find ship", "shipEnableResource: couldn't find ship",
          "shipEnableResource: couldn't find ship", "shipEnableResource: couldn't find ship"}},
        {"push $H\npush \"Shields\"\npush 50\nshipRepairResource", {"", "", "", "", ""}},
        {"push $H\npush \"Shields\"\npush 10\ndamageshipsys",
         {"", "Invalid resource Shields passed to damageShipSys",
          "Invalid resource Shields passed to damageShipSys",
          "Invalid resource Shields passed to damageShipSys",
          "Invalid resource Shields passed to damageShipSys"}},
        {"push $H\npush \"Shields\"\npush 10\ndamageshipsubs",
         {"", "Invalid resource Shields passed to damageShipSys",
          "Invalid resource Shields passed to damageShipSys",
          "Invalid resource Shields passed to damageShipSys",
          "Invalid resource Shields passed to damageShipSys"}},
        {"push $H\npush 0\nshipresourcefail", {"", "", "", "", ""}},
        {"push $H\npush \"Shields\"\npush 0\nsetusehandler",
         {"", "setUseHandlerInterpret: invalid ship.", "setUseHandlerInterpret: invalid ship.",
          "setUseHandlerInterpret: too few objs.", "setUseHandlerInterpret:  wrong tag (!ship)."}},
        {"push $H\npush \"Shields\"\npush 0\nsetactivatehandler",
         {"", "setActivateHandlerInterpret: invalid ship.",
          "setActivateHandlerInterpret: invalid ship.",
          "setActivateHandlerInterpret: too few objs.",
          "setActivateHandlerInterpret:  wrong tag (!ship)."}},
        {"push $H\npush \"Shields\"\ngetshipstat\ntrace",
         {"=i:50", "=i:-1", "=i:-1", "getShipStat:  too few objs.",
          "getShipStat:  invalid tag (!ship)."}},
        {"push $H\npush \"Shields\"\ngetshippower\ntrace",
         {"=i:0", "getShipPower:  invalid ship.", "getShipPower:  invalid ship.",
          "getShipPower:  too few objs.", "getShipPower:  invalid tag (!ship)."}},
        {"push $H\ngetshipspeed\ntrace",
         {"=i:0", "getShipSpeed:  invalid ship.", "getShipSpeed:  invalid ship.",
          "getShipSpeed:  too few objs.", "getShipSpeed:  invalid tag (!ship)."}},
        {"push $H\npush 1\npush 2\npush 3\nsetshipspeed", {"", "", "", "", ""}},
        {"push $H\npush \"maxvelocity\"\ngetShipRate\ntrace",
         {"=f:300", "Error: invalid ship in interpretGetShipRate.",
          "Error: invalid ship in interpretGetShipRate.",
          "Error: invalid ship in interpretGetShipRate.",
          "Error: invalid ship in interpretGetShipRate."}},
        {"push $H\npush \"Repair rate\"\npush 2\nsetShipRate",
         {"", "Error: invalid ship in interpretSetShipRate.",
          "Error: invalid ship in interpretSetShipRate.",
          "Error: invalid ship in interpretSetShipRate.",
          "Error: invalid ship in interpretSetShipRate."}},
        {"push $H\npush \"Shields\"\ngetShipResEff\ntrace",
         {"=i:0", "=i:-1", "=i:-1", "=i:-1", "=i:-1"}},
        {"push $H\npush \"Shields\"\nshipgetresefeff\ntrace",
         {"=i:0", "shipgetresefeff: couldn't find ship.", "shipgetresefeff: couldn't find ship.",
          "shipgetresefeff: couldn't find ship.", "shipgetresefeff: couldn't find ship."}},
        {"push $H\npush \"Helm\"\ngetShipSysDamage\ntrace",
         {"=i:37", "=i:0", "=i:0", "=i:0", "=i:0"}},
        {"push $H\nshipgetarmorrating\ntrace", {"=f:2", "=f:0", "=f:0", "=f:0", "=f:0"}},
        {"push $H\npush 4\nshipsetarmorrating", {"", "", "", "", ""}},
        {"push $H\nshipGetAlertStatus\ntrace",
         {"=i:0", "shipGetAlertStatus: couldn't find ship\n",
          "shipGetAlertStatus: couldn't find ship\n", "shipGetAlertStatus: couldn't find ship\n",
          "shipGetAlertStatus: couldn't find ship\n"}},
        {"push $H\npush 2\nshipSetAlertStatus",
         {"", "shipSetAlertStatus: Couldn't find ship\n",
          "shipSetAlertStatus: Couldn't find ship\n", "shipSetAlertStatus: Couldn't find ship\n",
          "shipSetAlertStatus: Couldn't find ship\n"}},
        {"push $H\npush 1\nshipSetIdentified",
         {"", "shipSetIdentified: Couldn't find ship\n", "shipSetIdentified: Couldn't find ship\n",
          "shipSetIdentified: Couldn't find ship\n", "shipSetIdentified: Couldn't find ship\n"}},
        {"push $H\npush 1\nshipsetfriendly",
         {"", "Invalid Ship passed to shipsetfriendly", "Invalid Ship passed to shipsetfriendly",
          "Invalid Ship passed to shipsetfriendly", "Invalid Ship passed to shipsetfriendly"}},
        {"push $H\npush 1\nshipsethidden", {"", "", "", "", ""}},
        {"push $H\npush 1\nshipsetunscannable",
         {"", "shipsetunscannable: couldn't get ship", "shipsetunscannable: couldn't get ship",
          "shipsetunscannable: couldn't get ship", "shipsetunscannable: couldn't get ship"}},
        {"push $H\npush 0\nshipsetscan", {"", "", "", "", ""}},
        {"push $H\npush \"Shields\"\npush 1\npush \"a\"\npush \"b\"\npush "
         "\"c\"\nshipsetdefaultmessage",
         {"", "", "", "", ""}},
        {"push $H\npush \"Shields\"\npush 2\npush \"a\"\npush \"db\"\npush 4\npush \"c\"\n"
         "shipSetDbaseIndexMsg",
         {"", "", "", "", ""}},
        {"push $H\nshipflushdefaultmessage",
         {"", "shipSetDefaultMessage: Couldn't find ship pointer",
          "shipSetDefaultMessage: Couldn't find ship pointer",
          "shipSetDefaultMessage: Couldn't find ship pointer",
          "shipSetDefaultMessage: Couldn't find ship pointer"}},
        {"push $H\npush \"a\"\npush \"b\"\npush \"c\"\nshipsetdeathmsg",
         {"", "Error: ship not valid (shipsetdeathmsg)", "Error: ship not valid (shipsetdeathmsg)",
          "Error: ship not valid (shipsetdeathmsg)", "Error: ship not valid (shipsetdeathmsg)"}},
        {"push $H\npush \"a\"\npush \"b\"\npush \"c\"\nshipsetdisabledmsg",
         {"", "Error: ship not valid (shipsetdisabledmsg)",
          "Error: ship not valid (shipsetdisabledmsg)",
          "Error: ship not valid (shipsetdisabledmsg)",
          "Error: ship not valid (shipsetdisabledmsg)"}},
        {"push $H\nblowShipUp",
         {"", "Invalid ship handle passed to blowShipUp. ($O)",
          "Invalid ship handle passed to blowShipUp. ($F)",
          "Invalid ship handle passed to blowShipUp. ($B)",
          "Invalid ship handle passed to blowShipUp. ($T)"}},
    };
    shields->flags |= kResEnabled;
    // getshipstat reads this as 50, the health times a hundred. The shipRepairResource row that
    // runs before it repairs to 50 percent, so it leaves the same value.
    shields->health = 0.5f;
    // The first five stand in the order of the columns. $U is the sixth and has no column of its
    // own.
    const std::string handles[] = {"$S", "$O", "$F", "$B", "$T", "$U"};
    for (const HandleRow& row : rows) {
        for (int k = 0; k < 6; ++k) {
            std::string body = row.body;
            // Each body must hold $H exactly once: only the first is replaced, and with none at
            // all replace would throw, because the position found would be past the end.
            body.replace(body.find("$H"), 2, handles[k]);
            // Handles 0 to 4 take their own column, and index 5 is held at 4, so $U is measured
            // against the expectation for $T.
            std::string want = row.column[std::min(k, 4)];
            // An error text that quotes the handle has to quote the one used. For blowShipUp the
            // expected text ends in ($T), which would expand to (5), but the value pushed is $U,
            // so it must end in (1).
            if (k == 5)
                for (size_t at = want.find("$T"); at != std::string::npos; at = want.find("$T"))
                    want.replace(at, 2, "$U");
            // The player's ship takes the game into space, which makes ships:
            // only the refusals are run here.
            if (want == "=") continue;
            const std::string error = run(body);
            // A leading equals sign asks for two things: no script error, and a last trace equal
            // to the rest of the column. For "=i:50" the trace must be i:50.
            if (!want.empty() && want[0] == '=') {
                EXPECT_EQ(error, "") << body;
                EXPECT_EQ(result(), want.substr(1)) << body;
            } else {
                // The expectation is expanded like the body, since an error may quote the handle
                // in decimal. An empty column stays empty and so demands that the operation raised
                // no error.
                EXPECT_EQ(error, expand(want)) << body;
                // Complete silence is required here: an operation that pushes nothing must leave
                // no trace either.
                if (want.empty()) {
                    EXPECT_EQ(result(), "") << body;
                }
            }
            // No row may add or remove an entry. The check is fatal because with a changed table
            // the fixed numbers in the remaining rows would name other things, and their failures
            // would mislead.
            ASSERT_EQ(intshipEntryCount(), 3u) << body;
        }
    }
}

// Each row gives an operation arguments of the wrong type, or a right type with a name or value it
// does not know, and compares the whole message. Spelling, double spaces and closing line breaks
// count, as do messages that name another operation, such as shipgetnumphotons for
// shipgetmaxphotons.
TEST_F(ShipOpsTest, ArgumentsOfTheWrongTypeAreTheirOperationsErrors) {
    struct Row {
        std::string body;
        // An empty string means that the operation must accept the arguments without an error.
        // What it traced is not compared in this test.
        std::string error;
    };
    // Where several arguments are wrong, the row also fixes which is checked first. modifyResource
    // given "x", 1 and 1.0 complains of argument 3, but setusehandler given the same three
    // complains of argument 1. Numbers do not always follow the order of pushing: shipphotoncolor
    // takes the colour first, yet calls the ship argument 1. A quoted "$S" expands to a string of
    // digits, so it is refused for its type and not for its value.
    const Row rows[] = {
        {"push 1\nloadship", "Invalid type given to loadship 49153"},
        {"push 1.0\nloadship", "Invalid type given to loadship 40961"},
        {"push \"x\"\npush \"y\"\nloadshipstate", "Invalid type arg 2 given to loadship 9001"},
        {"push 2\npush 0\nloadshipstate", "Invalid type given to loadship 49153"},
        {"push \"$S\"\ndeleteobject", "Invalid type given to deleteobject"},
        {"push $S\npush 3\nshipname", "Invalid name given shipname"},
        {"push \"x\"\npush \"y\"\nshipname", "Invalid ship given to shipname"},
        {"push \"x\"\nshipGetName", "Invalid arg to shipGetName.  Must be a string."},
        {"push 1.0\ngetPrimaryName", "Invalid arg 1 given to getPrimaryName"},
        {"push 1.0\ngetSecondaryName", "Invalid arg 1 given to getSecondaryName"},
        {"push \"x\"\nshipsetplayer", "Invalid arg 1 given to shipsetplayer"},
        {"push \"$S\"\nvalidShipHandle\ntrace", ""},
        {"push 2.0\nvalidhandle\ntrace", ""},
        {"push \"x\"\nblowShipUp", "Invalid arg 1 to blowShitUp, oops, thats blowShipUp"},
        {"push \"x\"\nshipdisableonly", "shipdisableonly, expecting int\n"},
        {"push \"x\"\nshipenable", "shipenable, expecting ship handle\n"},
        {"push \"x\"\npush 1.0\nshipsetnumphotons", "shipsetnumphotons: invalid arg 2"},
        {"push \"x\"\npush 1\nshipsetnumphotons", "shipsetnumphotons: invalid arg 1"},
        {"push \"x\"\nshipgetnumphotons", "shipgetnumphotons: invalid arg 1"},
        {"push \"x\"\nshipgetmaxphotons", "shipgetnumphotons: invalid arg 1"},
        {"push 1\npush \"x\"\nshipphotoncolor", "invalid arg 1 given to shipphotoncolor"},
        {"push 1\npush $S\nshipphotoncolor", "invalid arg 2 given to shipphotoncolor"},
        {"push \"purple\"\npush $S\nshipphotoncolor", "Error setting photon color"},
        {"push \"x\"\npush 1\nturnon", "Invalid arg 1 to turnon"},
        {"push $S\npush 1\nturnon", "Invalid arg 2 to turnon"},
        {"push $S\npush 1\nturnoff", "Invalid arg 2 to turnoff"},
        {"push \"x\"\npush 1\npush 1.0\nmodifyResource", "Invalid arg 3 to modifyResource"},
        {"push \"x\"\npush 1\npush 1\nmodifyResource", "Invalid arg 2 to modifyResource"},
        {"push \"x\"\npush \"y\"\npush 1\nmodifyResource", "Invalid arg 1 to modifyResource"},
        {"push \"x\"\npush 1\nshipDisableResource", "shipDisableResource: Invalid arg 2"},
        {"push \"x\"\npush \"y\"\nshipDisableResource", "shipDisableResource: Invalid arg 1"},
        {"push $S\npush \"Warp\"\nshipDisableResource",
         "shipDisableResource: Couldn't find resource Warp"},
        {"push \"x\"\npush \"y\"\nshipEnableResource", "shipEnableResource: Invalid arg 1"},
        {"push $S\npush \"Warp\"\nshipEnableResource",
         "shipEnableResource: Couldn't find resource Warp"},
        {"push \"x\"\npush 1\nGetResState", "Invalid arg 2 type given to damage ship"},
        {"push \"x\"\npush \"y\"\nGetResState", "Invalid arg 1 type given to damage ship"},
        {"push \"x\"\npush 1\nshipgetresflags", "Invalid arg2 passed to shipgetresflags"},
        {"push \"x\"\npush \"y\"\nshipgetresflags", "Invalid arg1 passed to shipgetresflags"},
        {"push \"x\"\npush 1\nshipcheckresource", "Invalid arg 2 given to shipcheckresource"},
        {"push \"x\"\npush \"y\"\nshipcheckresource", "Invalid arg 1 given to shipcheckresource"},
        {"push \"x\"\npush 1\npush \"z\"\nshipRepairResource",
         "Invalid arg3 passed to shipRepairResource."},
        {"push \"x\"\npush 1\npush 1\nshipRepairResource",
         "Invalid arg2 passed to shipRepairResource."},
        {"push \"x\"\npush \"y\"\npush 1\nshipRepairResource",
         "Invalid arg1 passed to shipRepairResource."},
        {"push \"x\"\npush 1\npush 1.0\ndamageshipsys", "Invalid arg 3 type given to damage ship"},
        {"push \"x\"\npush 1\npush 1\ndamageshipsys", "Invalid arg 2 type given to damage ship"},
        {"push \"x\"\npush \"y\"\npush 1\ndamageshipsys",
         "Invalid arg 1 type given to damage ship"},
        {"push $S\npush \"Warp\"\npush 1\ndamageshipsys",
         "Invalid resource Warp passed to damageShipSys"},
        {"push \"x\"\npush 1\npush 1.0\ndamageshipsubs", "Invalid arg 3 type given to sub ship"},
        {"push \"x\"\npush 1\npush 1\ndamageshipsubs", "Invalid arg 2 type given to sub ship"},
        {"push \"x\"\npush \"y\"\npush 1\ndamageshipsubs", "Invalid arg 1 type given to sub ship"},
        {"push $S\npush \"Fore\"\npush 1\ndamageshipsubs", "No SubResources on Fore resource."},
        {"push \"x\"\npush 1.0\nshipresourcefail", "Invalid arg 2 given to shipresourcefail"},
        {"push \"x\"\npush 1\nshipresourcefail", "Invalid arg 1 given to shipresourcefail"},
        {"push \"x\"\npush 1\npush 1.0\nsetusehandler", "Invalid arg 1 to setusehandler"},
        {"push $S\npush 1\npush 1.0\nsetusehandler", "Invalid arg 2 to setusehandler"},
        {"push $S\npush \"a\"\npush 1.0\nsetusehandler", "Invalid arg 3 to setusehandler"},
        {"push $S\npush \"Warp\"\npush 1\nsetusehandler",
         "setUseHandlerInterpret: resource not valid."},
        {"push \"x\"\npush 1\npush 1.0\nsetactivatehandler", "Invalid arg 1 to setactivatehandler"},
        {"push $S\npush \"Warp\"\npush 1\nsetactivatehandler",
         "setActivateHandlerInterpret: resource not valid."},
        {"push \"x\"\npush 1\ngetshipstat", "Invalid arg 2 to getshipstat"},
        {"push \"x\"\npush \"y\"\ngetshipstat", "Invalid arg 1 to getshipstat"},
        {"push $S\npush \"Warp\"\ngetshipstat", "getShipStat:  invalid resource."},
        {"push \"x\"\npush 1\ngetshippower", "Invalid arg 2 to getshippower"},
        {"push \"x\"\npush \"y\"\ngetshippower", "Invalid arg 1 to getshippower"},
        {"push $S\npush \"Warp\"\ngetshippower", "getShipPower:  invalid resource."},
        {"push \"x\"\ngetshipspeed", "Invalid arg 1 to getshipspeed"},
        {"push \"x\"\npush 1.0\npush 1.0\npush 1.0\nsetshipspeed", "Invalid arg 4 to setshipspeed"},
        {"push \"x\"\npush 1.0\npush 1.0\npush 1\nsetshipspeed", "Invalid arg 3 to setshipspeed"},
        {"push \"x\"\npush 1.0\npush 1\npush 1\nsetshipspeed", "Invalid arg 2 to setshipspeed"},
        {"push \"x\"\npush 1\npush 1\npush 1\nsetshipspeed", "Invalid arg 1 to setshipspeed"},
        {"push \"x\"\npush 1\ngetShipRate", "Invalid arg2 to getShipRate."},
        {"push \"x\"\npush \"y\"\ngetShipRate", "Invalid arg1 to getShipRate."},
        {"push $S\npush \"Warp Speed\"\ngetShipRate",
         "Error (getShipRate):  invalid string Warp Speed."},
        {"push $S\npush \"Generator\"\ngetShipRate",
         "Error (getShipRate):  invalid string Generator."},
        {"push $S\npush \"Zeltor Recharge\"\ngetShipRate",
         "Error (getShipRate):  No zeltor resource on ship Valiant."},
        {"push \"x\"\npush 1\npush \"z\"\nsetShipRate", "Invalid type given to setShipRate"},
        {"push \"x\"\npush 1\npush 1\nsetShipRate", "Invalid arg2 to setShipRate."},
        {"push \"x\"\npush \"y\"\npush 1.5\nsetShipRate", "Invalid arg1 to setShipRate."},
        {"push $S\npush \"Photon Recharge\"\npush 1\nsetShipRate",
         "Error (setShipRate):  No photon resource on ship Valiant."},
        {"push $S\npush \"Warp Speed\"\npush 1\nsetShipRate",
         "Error (setShipRate):  invalid string Warp Speed."},
        {"push \"x\"\npush 1\ngetShipResEff", "Invalid arg 2 given to getShipResEff"},
        {"push \"x\"\npush \"y\"\ngetShipResEff", "Invalid arg 1 given to getShipResEff"},
        {"push $S\npush \"Warp\"\ngetShipResEff\ntrace", ""},
        {"push \"x\"\npush 1\nshipgetresefeff", "shipgetresefeff: invalid arg 1"},
        {"push \"x\"\npush \"y\"\nshipgetresefeff", "shipgetresefeff: invalid arg 2"},
        {"push \"x\"\npush 1\ngetShipSysDamage", "Invalid arg 2 given to getShipSysDamage"},
        {"push \"x\"\npush \"y\"\ngetShipSysDamage", "Invalid arg 1 given to getShipSysDamage"},
        {"push \"x\"\nshipgetarmorrating", "Invalid arg 1 given to shipgetarmorrating"},
        {"push \"x\"\npush \"y\"\nshipsetarmorrating", "Invalid arg 1 given to shipsetarmorrating"},
        {"push $S\npush \"y\"\nshipsetarmorrating", "Invalid type given to shipsetarmorrating"},
        {"push \"x\"\nshipGetAlertStatus", "Invalid arg 1 given to shipGetAlertStatus"},
        {"push \"x\"\npush \"y\"\nshipSetAlertStatus", "Invalid arg 2 given to shipSetAlertStatus"},
        {"push \"x\"\npush 1\nshipSetAlertStatus", "Invalid arg 1 given to shipSetAlertStatus"},
        {"push $S\npush 4\nshipSetAlertStatus",
         "Invalid alert status 4 given to shipSetAlertStatus\n"},
        {"push $S\npush 0\nshipSetAlertStatus",
         "Invalid alert status 0 given to shipSetAlertStatus\n"},
        {"push \"x\"\npush \"y\"\nshipSetIdentified", "Invalid arg 2 given to shipSetIdentified"},
        {"push \"x\"\npush 1\nshipSetIdentified", "Invalid arg 1 given to shipSetIdentified"},
        {"push \"x\"\npush \"y\"\nshipsetfriendly", "Invalid arg 2 given to shipsetfriendly"},
        {"push \"x\"\npush 1\nshipsetfriendly", "Invalid arg 1 given to shipsetfirendly"},
        {"push \"x\"\npush \"y\"\nshipsethidden", "invalid arg 2 to shipsethidden"},
        {"push \"x\"\npush 1\nshipsethidden", "invalid arg 1 to shipsethidden"},
        {"push \"x\"\npush \"y\"\nshipsetunscannable", "shipsetunscannable: invalid arg 2"},
        {"push \"x\"\npush 1\nshipsetunscannable", "shipsetunscannable: invalid arg 1"},
        {"push \"x\"\npush \"y\"\nshipsetscan", "invalid arg 2 to shipsetscan"},
        {"push \"x\"\npush 1\nshipsetscan", "invalid arg 1 to shipsetscan"},
        {"push \"x\"\npush 1\npush \"c\"\npush 1\npush 1\npush 1\nshipsetdefaultmessage",
         "Invalid arg 6 given to shipsetdefaultmessage"},
        {"push \"x\"\npush 1\npush \"c\"\npush 1\npush 1\npush \"f\"\nshipsetdefaultmessage",
         "Invalid arg 5 given to shipsetdefaultmessage"},
        {"push \"x\"\npush 1\npush \"c\"\npush 1\npush \"e\"\npush \"f\"\nshipsetdefaultmessage",
         "Invalid arg 4 given to shipsetdefaultmessage"},
        {"push \"x\"\npush 1\npush \"c\"\npush \"d\"\npush \"e\"\npush "
         "\"f\"\nshipsetdefaultmessage",
         "Invalid arg 3 given to shipsetdefaultmessage"},
        {"push \"x\"\npush 1\npush 3\npush \"d\"\npush \"e\"\npush \"f\"\nshipsetdefaultmessage",
         "Invalid arg 2 given to shipsetdefaultmessage"},
        {"push \"x\"\npush \"b\"\npush 3\npush \"d\"\npush \"e\"\npush "
         "\"f\"\nshipsetdefaultmessage",
         "Invalid arg 1 given to shipsetdefaultmessage"},
        {"push \"x\"\npush 1\npush \"c\"\npush 1\npush 1\npush \"f\"\npush 1\nshipSetDbaseIndexMsg",
         "Invalid arg 7 given to shipSetDbaseIndexMsg"},
        {"push \"x\"\npush 1\npush \"c\"\npush 1\npush 1\npush \"f\"\npush "
         "\"g\"\nshipSetDbaseIndexMsg",
         "Invalid arg 6 given to shipSetDbaseIndexMsg"},
        {"push \"x\"\npush 1\npush \"c\"\npush 1\npush 1\npush 6\npush \"g\"\nshipSetDbaseIndexMsg",
         "Invalid arg 5 given to shipSetDbaseIndexMsg"},
        {"push \"x\"\npush \"b\"\npush 3\npush \"d\"\npush \"e\"\npush 6\npush "
         "\"g\"\nshipSetDbaseIndexMsg",
         "Invalid arg 1 given to shipSetDbaseIndexMsg"},
        {"push \"x\"\nshipflushdefaultmessage", "Invalid arg 1 given to shipflushdefaultmessage"},
        {"push 0\nshipflushdefaultmessage", ""},
        {"push \"x\"\npush 1\npush 1\npush 1\nshipsetdeathmsg",
         "Error: invalid file    (arg 4) passed to shipsetdeathmsg"},
        {"push \"x\"\npush 1\npush 1\npush \"d\"\nshipsetdeathmsg",
         "Error: invalid message (arg 3) passed to shipsetdeathmsg"},
        {"push \"x\"\npush 1\npush \"c\"\npush \"d\"\nshipsetdeathmsg",
         "Error: invalid actor   (arg 2) passed to shipsetdeathmsg"},
        {"push \"x\"\npush \"b\"\npush \"c\"\npush \"d\"\nshipsetdeathmsg",
         "Error: invalid ship    (arg 1) passed to shipsetdeathmsg"},
        {"push \"x\"\npush \"b\"\npush \"c\"\npush \"d\"\nshipsetdisabledmsg",
         "Error: invalid ship    (arg 1) passed to shipsetdisabledmsg"},
        {"push 1\npush 2\npush 3.0\npush 4\npush 5\npush 6\nshipsetplanetmsgs", ""},
        {"op_shipmainpower", "op_shipmainpower not defined"},
        {"op_shipresource", "op_shipresource not defined"},
        {"op_shipresourcestate", "op_shipresourcestate not defined"},
        {"op_shipprimarypower", "op_shipprimarypower not defined"},
        {"op_shipsecondarypower", "op_shipsecondarypower not defined"},
        {"op_shipsystem", "op_shipsystem not defined"},
        {"op_shipsystemresource", "op_shipsystemresource not defined"},
        {"op_shipdamagelocation", "op_shipdamagelocation not defined"},
        {"op_shipdamageresource", "op_shipdamageresource not defined"},
    };
    // Expectations, not assertions, so one wrong message does not hide the others; the body is
    // printed to identify the row. The expected text is compared as written and is not expanded,
    // so it must not contain marks.
    for (const Row& row : rows) EXPECT_EQ(run(row.body), row.error) << row.body;
}

// Covers the statistics that turn a ratio into an integer: health, power, speed and system damage.
// Each part sets the model's fields by hand and reads them back through the script, with the zero
// divisors tested beside the ordinary cases.
TEST_F(ShipOpsTest, StatisticsKeepTheirFailuresApartFromTheirValues) {
    struct Row {
        float health;
        // The whole trace, with the type letter in front: i for an integer.
        std::string pushed;
    };
    // 400 x 100 kept to 16 bits; hundredfolds that fall on the four
    // failure codes 0xFFFC-0xFFFF are values like any other.
    const Row rows[] = {{400.0f, "i:-25536"},
                        {655.325f, "i:-4"},
                        {655.355f, "i:-1"},
                        {0.5f, "i:50"},
                        {-0.019f, "i:-1"}};
    // The product is truncated towards zero, cut to 16 bits and read as signed. 400 gives 40000,
    // and 40000 - 65536 is -25536. 655.325 gives 65532, which is -4, and 655.355 gives 65535,
    // which is -1. -0.019 gives -1.9 and so -1.
    for (const Row& row : rows) {
        shields->health = row.health;
        // The empty error is the point for the values -4 and -1: their bits equal failure codes,
        // yet they must be pushed as results and not turned into a message. The name in small
        // letters also shows that resources are found without regard to case.
        EXPECT_EQ(run("push $S\npush \"shields\"\ngetshipstat\ntrace"), "") << row.health;
        EXPECT_EQ(result(), row.pushed) << row.health;
    }

    // Power: supplied x 100 / maximum in integers, times the value.
    shields->health = 0.5f;
    // Empties the debug text, so that the warning looked for below must come from the run that
    // follows.
    clearDebug();
    // The shields have no power link yet, so the maximum is 0. The operation must warn and push 0
    // instead of dividing.
    EXPECT_EQ(run("push $S\npush \"Shields\"\ngetshippower\ntrace"), "");
    EXPECT_EQ(result(), "i:0");
    EXPECT_TRUE(debugHas("WARNING!  maxPower for Valiant (handle 0) is zero for res Shields\n"));
    ShipGenerator* generator = generatorCreate("Main", 10, 20.0f, 0, nullptr);
    ship->primaryGenerator = generator;
    // The link's maximum is 200 and its supply is set to 100 below, without running the generator.
    // The efficiency is 100 x 100 / 200 = 50, and times the health of 0.5 that gives 25.
    PowerLink* link = generatorAddLink(generator, 200, kLinkPrimary);
    resourceAttachLink(shields, link, kLinkPrimary);
    link->flags |= kLinkConnected;
    link->supply = 100;
    EXPECT_EQ(run("push $S\npush \"Shields\"\ngetshippower\ntrace"), "");
    EXPECT_EQ(result(), "i:25");
    // The debug line shows the step between: 50 is the efficiency before the health is applied, 25
    // the value pushed.
    EXPECT_TRUE(debugHas("GetShipPower: pow 25  max 200 eff 50\n"));

    // Speed over the top speed; a top speed of 0 gives 0.
    ship->speed = 150.0f;
    // 150 of a top speed of 300 is 50 percent.
    EXPECT_EQ(run("push $S\ngetshipspeed\ntrace"), "");
    EXPECT_EQ(result(), "i:50");
    // With no top speed there is nothing to divide by; the ship's speed is still 150, but the
    // answer has to be 0.
    ship->maxVelocity = 0.0f;
    EXPECT_EQ(run("push $S\ngetshipspeed\ntrace"), "");
    EXPECT_EQ(result(), "i:0");

    // A bridge system without damage points gives 0.
    shipAddSystem(ship, systemCreate("Sensors", 0));
    EXPECT_EQ(run("push $S\npush \"Sensors\"\ngetShipSysDamage\ntrace"), "");
    EXPECT_EQ(result(), "i:0");
    // A system the ship does not have gives -1 without a script error, so a script can tell it
    // from an undamaged system or one without points, which give 0.
    EXPECT_EQ(run("push $S\npush \"Engines\"\ngetShipSysDamage\ntrace"), "");
    EXPECT_EQ(result(), "i:-1");
    ship->primaryGenerator = nullptr;
    generatorFree(generator);
}

// Writes values through the script and checks them in the ship's fields as well as by reading them
// back. Checking the fields matters because a setter and a getter that shared the same wrong field
// would still agree with each other.
TEST_F(ShipOpsTest, LimitsAndRatesReachTheShip) {
    // The three numbers are percentages of the top speed, held between -100 and 100. With a top
    // speed of 300, 150 is cut to 100 and gives 300, -150 gives -300, and 50 gives 150.
    EXPECT_EQ(run("push $S\npush 150\npush -150\npush 50\nsetshipspeed"), "");
    EXPECT_EQ(ship->velocity[0], 300.0f);
    EXPECT_EQ(ship->velocity[1], -300.0f);
    EXPECT_EQ(ship->velocity[2], 150.0f);

    // Every float rate round-trips, names without regard to case.
    const char* floats[] = {"MaxAngAccelX", "MaxAngAccelY", "MaxAngAccelZ", "MaxAngVelX",
                            "MaxAngVelY",   "MaxAngVelZ",   "MaxVelocity",  "MaxAccelX",
                            "MaxAccelY",    "MaxAccelZ",    "REPAIR RATE",  "Armor Rating"};
    // 1.25 and every later value, one higher each time, can be held exactly in binary, so the way
    // through decimal text loses nothing and exact comparison is sound.
    float value = 1.25f;
    for (const char* name : floats) {
        const std::string n = std::string("\"") + name + "\"";
        EXPECT_EQ(run("push $S\npush " + n + "\npush " + std::to_string(value) + "\nsetShipRate"),
                  "");
        EXPECT_EQ(run("push $S\npush " + n + "\ngetShipRate\ntrace"), "") << name;
        char want[32];
        // Builds the expected trace: f for a float, then up to ten significant digits without
        // trailing zeros, so 1.25 appears as f:1.25 although the script was given 1.250000.
        std::snprintf(want, sizeof want, "f:%.10g", static_cast<double>(value));
        EXPECT_EQ(result(), want) << name;
        // A different value for each name exposes a rate that lands in another rate's field.
        value += 1.0f;
    }
    // The value for a name is 1.25 plus its place in the list, counted from 0. MaxAccelZ is at
    // place 9 and gets 10.25, the repair rate at 10 gets 11.25 and the armour rating at 11 gets
    // 12.25. Inserting a name into the list shifts these numbers.
    EXPECT_EQ(ship->maxAngularAcceleration[0], 1.25f);
    EXPECT_EQ(ship->maxAcceleration[2], 10.25f);
    EXPECT_EQ(ship->repairRate, 11.25f);
    EXPECT_EQ(ship->damageModifier, 12.25f);

    // Weapon damage is kept as a whole number: 12.9 is truncated to 12, not rounded to 13.
    EXPECT_EQ(run("push $S\npush \"Zeltor Damage\"\npush 12.9\nsetShipRate"), "");
    EXPECT_EQ(ship->primaryDamage, 12);
    EXPECT_EQ(run("push $S\npush \"photon damage\"\npush 40\nsetShipRate"), "");
    EXPECT_EQ(run("push $S\npush \"Photon Damage\"\ngetShipRate\ntrace"), "");
    // A rate that was set with an integer is still pushed as a float.
    EXPECT_EQ(result(), "f:40");

    // The weapon recharges reach every sub-resource; the shields' repair.
    ship->primaryWeapon = shields;
    // The shields act as the primary weapon here because they have sub-resources. One call must
    // set the recharge time of the resource itself and of those below it; the last of them, Aft,
    // is checked.
    EXPECT_EQ(run("push $S\npush \"Zeltor Recharge\"\npush 750\nsetShipRate"), "");
    EXPECT_EQ(shields->rechargeTime, 750.0f);
    EXPECT_EQ(shields->subResources[1]->rechargeTime, 750.0f);
    EXPECT_EQ(run("push $S\npush \"Shield Repair Rate\"\npush 900\nsetShipRate"), "");
    EXPECT_EQ(shields->repairTime, 900.0f);
    EXPECT_EQ(run("push $S\npush \"Shield Repair Rate\"\ngetShipRate\ntrace"), "");
    EXPECT_EQ(result(), "f:900");
    ship->primaryWeapon = nullptr;

    // The generator's output, truncated; a ship without one is left alone.
    EXPECT_EQ(run("push $S\npush \"Generator\"\npush 7.8\nsetShipRate"), "");
    ShipGenerator* generator = generatorCreate("Main", 10, 1.0f, 0, nullptr);
    ship->primaryGenerator = generator;
    // The same call as before, now with a generator to receive it and the name in small letters:
    // 7.8 is stored as 7.
    EXPECT_EQ(run("push $S\npush \"generator\"\npush 7.8\nsetShipRate"), "");
    EXPECT_EQ(generator->output, 7);
    // The ship must let go of the generator before it is freed, or it would be left pointing at
    // released memory.
    ship->primaryGenerator = nullptr;
    generatorFree(generator);

    // A rate's error fits its 80-byte message whatever the name's length.
    const std::string longName(200, 'r');
    const std::string text = "Error (setShipRate):  invalid string " + longName + ".";
    // 80 bytes leave room for 79 characters and the closing zero. The text before the name takes
    // 37, so 42 of the 200 letters remain, and the full stop at the end is cut off with the rest.
    EXPECT_EQ(run("push $S\npush \"" + longName + "\"\npush 1\nsetShipRate"), text.substr(0, 79));
    EXPECT_EQ(run("push $S\npush \"" + longName + "\"\ngetShipRate"),
              ("Error (getShipRate):  invalid string " + longName).substr(0, 79));

    EXPECT_EQ(run("push $S\npush 3.5\nshipsetarmorrating"), "");
    EXPECT_EQ(run("push $S\nshipgetarmorrating\ntrace"), "");
    EXPECT_EQ(result(), "f:3.5");
}

// Script damage is divided by the ship's modifier times the resource's. The recorder shows the
// amount that reaches each resource, so the arithmetic can be checked without any change of
// health.
TEST_F(ShipOpsTest, ScriptDamageIsTheAmountOverTheArmour) {
    ship->damageModifier = 2.0f;
    // The armour is 2.0 x 2.5 = 5, so an amount of 12 gives 2.4 and arrives as 2.
    shields->damageModifier = 2.5f;
    EXPECT_EQ(run("push $S\npush \"Shields\"\npush 12\ndamageshipsys"), "");
    // damageshipsubs passes over the shields and calls each sub-resource once, in order. With the
    // single call of damageshipsys before it that makes three records.
    EXPECT_EQ(run("push $S\npush \"Shields\"\npush 12\ndamageshipsubs"), "");
    // Fatal, because the lines below index the list and would read past its end if a call were
    // missing.
    ASSERT_EQ(damageCalls().size(), 3u);
    EXPECT_EQ(damageCalls()[0].resource, "Shields");
    EXPECT_EQ(damageCalls()[0].amount, 2);  // 12 / 5, truncated
    EXPECT_EQ(damageCalls()[1].resource, "Fore");
    EXPECT_EQ(damageCalls()[2].resource, "Aft");
    // The sub-resources are divided by the armour of the resource named in the call, not by their
    // own: only the shields' modifier was changed, and setting it to 0 further down stops the
    // damage to Fore and Aft too.
    EXPECT_EQ(damageCalls()[2].amount, 2);
    EXPECT_EQ(damageCalls()[2].disabling, 0);

    // No armour deals nothing; a quotient beyond the integer range stays at
    // its limit.
    damageCalls().clear();
    // A modifier of 0 makes the product 0. The operation must then make no call at all, which is
    // stricter than a call with an amount of 0.
    shields->damageModifier = 0.0f;
    EXPECT_EQ(run("push $S\npush \"Shields\"\npush 12\ndamageshipsys"), "");
    EXPECT_EQ(run("push $S\npush \"Shields\"\npush 12\ndamageshipsubs"), "");
    EXPECT_TRUE(damageCalls().empty());
    // The armour becomes about 2e-30, so 2000000000 divided by it is about 1e39, far outside an
    // int. Converting such a float directly would be undefined behaviour in C++, so the result has
    // to be limited first.
    shields->damageModifier = 1e-30f;
    EXPECT_EQ(run("push $S\npush \"Shields\"\npush 2000000000\ndamageshipsys"), "");
    EXPECT_EQ(run("push $S\npush \"Shields\"\npush -2000000000\ndamageshipsys"), "");
    ASSERT_EQ(damageCalls().size(), 2u);
    EXPECT_EQ(damageCalls()[0].amount, 2147483647);
    // The lowest int is written as a difference because 2147483648 does not fit an int, so the
    // minus sign would be applied to a wider type.
    EXPECT_EQ(damageCalls()[1].amount, -2147483647 - 1);

    // Repair to a percentage.
    shields->health = 0.2f;
    // The number is the health to reach, not an amount to add: from 0.2, adding 60 percent would
    // end at 0.8.
    EXPECT_EQ(run("push $S\npush \"Shields\"\npush 60\nshipRepairResource"), "");
    EXPECT_FLOAT_EQ(shields->health, 0.6f);
}

// Follows ships and objects through loading, naming and deletion. The steps build on each other:
// loading first fills the free entry and then lengthens the table, and the refusals at the end
// need the object that was deleted just before them.
TEST_F(ShipOpsTest, ShipsAreMadeNamedAndRemovedByKind) {
    // A name the catalogue lacks makes the camera pseudo-ship.
    EXPECT_EQ(run("push \"Nowhere\"\nloadship\ntrace"), "");
    EXPECT_EQ(result(), "i:" + signedOf(kTagShip | 3));  // the free entry
    // Goes from the number back to the record through the table, which shows that the traced
    // handle belongs to the new ship.
    ShipRecord* camera = interpretGetShip(kTagShip | 3);
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->name, "External Camera");
    // The extra integer is a set of flag bits for the new ship. 4194304 is a single bit, 0x400000,
    // and the ship made with it is hidden.
    EXPECT_EQ(run("push \"Nowhere\"\npush 4194304\nloadshipstate\ntrace"), "");
    // The free entry was taken by the camera before, so this ship gets a new one at the end of the
    // table, number 4.
    ShipRecord* hidden = interpretGetShip(kTagShip | 4);
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->flags & kShipHidden);

    // Names: a ship's and an object's.
    EXPECT_EQ(run("push $S\npush \"Intrepid\"\nshipname\npush $S\nshipGetName\ntrace"), "");
    EXPECT_EQ(result(), "h:Intrepid");
    // Despite its name, shipname also renames a space object; the object manager holds that name.
    EXPECT_EQ(run("push $O\npush \"Beacon\"\nshipname"), "");
    EXPECT_STREQ(objmgrGetName(object), "Beacon");

    // A ship is marked for deletion and its handle stays, inactive; a
    // space object goes at once, also through a ship handle whose entry
    // now holds it.
    EXPECT_EQ(run("push $S\ndeleteobject"), "");
    // The record must still exist here, since only the flag was set; that is why the test may go
    // on reading through ship.
    EXPECT_TRUE(ship->flags & kShipDeleted);
    // The two checks part ways for a ship marked for deletion: validShipHandle answers 0, while
    // validhandle still answers 1 because the entry is in use.
    EXPECT_EQ(run("push $S\nvalidShipHandle\ntrace\npush $S\nvalidhandle\ntrace"), "");
    // Compares the whole list, as this body traces twice and result() would show only the second.
    EXPECT_EQ(traces(), (std::vector<std::string>{"i:0", "i:1"}));
    EXPECT_EQ(run("push $S\nblowShipUp"), "blowShipUp:  age of ship invalid.");
    // The tag says ship, but the entry at number 2 holds the object. The entry's own kind decides
    // what is deleted, so the object goes.
    EXPECT_EQ(run("push $X\ndeleteobject"), "");
    EXPECT_EQ(interpretHandleValid(kTagObject | 2), 0);
    clearDebug();
    // Three refusals follow, for an entry now empty, a number beyond the table and a value without
    // a tag. The script gets the same error for each; the debug text alone tells them apart, with
    // the handle in hexadecimal.
    EXPECT_EQ(run("push $O\ndeleteobject"), "Error deleting object");
    EXPECT_TRUE(debugHas("deleteObjectInterpret: tag 40000002 not a ship or object\n"));
    EXPECT_EQ(run("push $B\ndeleteobject"), "Error deleting object");
    EXPECT_TRUE(debugHas("deleteObjectIntepret: invalid tag c0000009\n"));
    EXPECT_EQ(run("push $T\ndeleteobject"), "Error deleting object");
    EXPECT_TRUE(debugHas("deleteObjectInterpret: unknown tag 5 5\n"));
}

// Checks operations that leave something on the ship: flag bits, the torpedo colour, procedures
// and messages. Each is set through a script and then looked up in the ship or its shields.
TEST_F(ShipOpsTest, StateMarksHandlersAndMessagesReachTheShip) {
    // Alert, marks, torpedo colour, disabling.
    EXPECT_EQ(run("push $S\npush 1\nshipSetAlertStatus\npush $S\nshipGetAlertStatus\ntrace"), "");
    EXPECT_EQ(result(), "i:1");
    // The mask picks out the alert bits, so other flags on the ship cannot affect the comparison.
    // Status 1 is the red alert.
    EXPECT_EQ(ship->flags & kShipAlertMask, kShipRedAlert);
    const std::pair<const char*, u32> marks[] = {{"shipSetIdentified", kShipIdentified},
                                                 {"shipsetfriendly", kShipFriendly},
                                                 {"shipsethidden", kShipHidden},
                                                 {"shipsetunscannable", kShipUnscannable}};
    // 5 shows that any value but 0 sets the mark's own bit and is not itself written into the
    // flags; 0 must clear the bit again.
    for (const auto& [op, bit] : marks) {
        EXPECT_EQ(run(std::string("push $S\npush 5\n") + op), "");
        EXPECT_EQ(ship->flags & bit, bit) << op;
        EXPECT_EQ(run(std::string("push $S\npush 0\n") + op), "");
        EXPECT_EQ(ship->flags & bit, 0u) << op;
    }
    EXPECT_EQ(run("push \"green\"\npush $S\nshipphotoncolor"), "");
    // The inverse map leads from a packed colour to a palette entry. 31 << 5 is 992: the five
    // middle bits full and the others empty, which is pure green.
    EXPECT_EQ(ship->secondaryColor, color_inverse_map[31 << 5]);
    EXPECT_EQ(run("push $S\nshipdisableonly"), "");
    // This mark lives in state2 and not in flags, where the marks above are kept.
    EXPECT_EQ(ship->state2 & kShipDisableOnly, kShipDisableOnly);
    // Set by hand, so that shipenable has a disabled ship to bring back without a script having to
    // damage it first.
    ship->flags |= kShipDisabled;
    shields->health = 0.0f;
    EXPECT_EQ(run("push $S\nshipenable"), "");
    EXPECT_FALSE(ship->flags & kShipDisabled);
    EXPECT_EQ(shields->subResources[0]->health, 1.0f);

    // Procedures are stored with the calling program; 0 stores none.
    ScriptProgram* p = start(".proc used()\n.end\n.main\npush " + signedOf(kTagShip | 1) +
                             "\npush \"Shields\"\npush used\nsetusehandler\npush " +
                             signedOf(kTagShip | 1) + "\npush used\nshipresourcefail\npush " +
                             signedOf(kTagShip | 1) + "\npush used\nshipsetscan\n.end\n");
    // The program is started directly, not through run, because the test needs its pointer to
    // compare with the stored handlers. The debug text is printed if it failed, as the checks
    // below would then say little.
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    EXPECT_EQ(shields->useHook.program, p);
    // A use handler set on a resource is given to its sub-resources as well; Aft, the last one, is
    // checked.
    EXPECT_EQ(shields->subResources[1]->useHook.program, p);
    // 0 is the value that stands for no procedure, so a stored one must differ from it.
    EXPECT_NE(shields->useHook.procedure, 0);
    EXPECT_EQ(ship->failureHandler.program, p);
    EXPECT_EQ(ship->scanHandler.program, p);
    // Passing 0 must also clear what was stored: the failure handler held the program p a moment
    // ago and has to come back empty.
    EXPECT_EQ(run("push $S\npush \"Shields\"\npush 0\nsetactivatehandler\npush $S\npush 0\n"
                  "shipresourcefail"),
              "");
    EXPECT_EQ(shields->actHook.program, nullptr);
    EXPECT_EQ(ship->failureHandler.program, nullptr);

    // Default messages: the ship's resource, or with 0 every enemy ship's;
    // a handle of a ship that is gone adds nothing.
    EXPECT_EQ(
        run("push $S\npush \"Shields\"\npush 2\npush \"Spock\"\npush \"Down\"\npush \"d.wav\"\n"
            "shipsetdefaultmessage"),
        "");
    // The shields have a message table only once a message has been added, so the pointer is
    // checked before it is followed.
    ASSERT_NE(shields->messages, nullptr);
    // Lines are filed under the number given as the third argument, here 2, and each number has
    // its own count.
    EXPECT_EQ(shields->messages->lineCounts[2], 1);
    // The table keeps an identifier from the string manager and not the text, so the text has to
    // be fetched through it.
    EXPECT_STREQ(strmgrGetString(shields->messages->lines[2][0].speaker), "Spock");
    // One body makes two calls. The first passes 0 as the ship and must create a global table for
    // Warp. The second passes the stale handle, which must not be treated like 0; if it were, a
    // global table for Impulse would appear.
    EXPECT_EQ(
        run("push 0\npush \"Warp\"\npush 1\npush \"a\"\npush \"db\"\npush 7\npush \"c\"\n"
            "shipSetDbaseIndexMsg\npush $F\npush \"Impulse\"\npush 1\npush \"a\"\npush \"b\"\n"
            "push \"c\"\nshipsetdefaultmessage"),
        "");
    const CrewMessageTable* warp = crewFindGlobalTable("Warp");
    ASSERT_NE(warp, nullptr);
    // 7 is the sixth argument, the database index, which shipsetdefaultmessage does not take; it
    // must be stored with the line.
    EXPECT_EQ(warp->lines[1][0].databaseIndex, 7);
    EXPECT_EQ(crewFindGlobalTable("Impulse"), nullptr);
    EXPECT_EQ(run("push $S\nshipflushdefaultmessage"), "");
    // Flushing removes the whole table, not just its lines, so the pointer is null again.
    EXPECT_EQ(shields->messages, nullptr);

    EXPECT_EQ(
        run("push $S\npush \"Kirk\"\npush \"Gone\"\npush \"g.wav\"\nshipsetdeathmsg\npush $S\n"
            "push \"Kirk\"\npush \"Stuck\"\npush \"s.wav\"\nshipsetdisabledmsg"),
        "");
    // The two messages are kept in separate fields, and both must exist after the one body. The
    // text is then read from the second, so a mix-up with the first would show.
    ASSERT_NE(ship->deathMessage, nullptr);
    ASSERT_NE(ship->disabledMessage, nullptr);
    EXPECT_STREQ(strmgrGetString(ship->disabledMessage->text), "Stuck");
}

// Here shipsetplayer runs with a valid ship, which the table of handles leaves out. It has to come
// first, because shipsetplanetmsgs takes no handle and gives its messages to the player's ship.
TEST_F(ShipOpsTest, ThePlayersShipAndItsPlanetMessages) {
    EXPECT_EQ(run("push $S\nshipsetplayer"), "");
    EXPECT_EQ(shipGetPlayer(), ship);
    // Six arguments form two groups of speaker, text and file: the first for being near a planet,
    // the second for being too close. The second text is the integer 4 on purpose.
    EXPECT_EQ(run("push \"Sulu\"\npush \"Close\"\npush \"c.wav\"\npush \"Sulu\"\npush 4\n"
                  "push \"t.wav\"\nshipsetplanetmsgs"),
              "");
    ASSERT_NE(ship->planetNearMessage, nullptr);
    ASSERT_NE(ship->planetTooCloseMessage, nullptr);
    EXPECT_STREQ(strmgrGetString(ship->planetNearMessage->text), "Close");
    // An argument of the wrong type is no error for this operation: the message is still made,
    // with an empty text in place of the 4.
    EXPECT_STREQ(strmgrGetString(ship->planetTooCloseMessage->text), "");
    // 0 is accepted and means no player's ship, unlike other values that name no ship, which are
    // refused with an error. It also leaves no player's ship set at the end of the test.
    EXPECT_EQ(run("push 0\nshipsetplayer"), "");
    EXPECT_EQ(shipGetPlayer(), nullptr);
}

}  // namespace
}  // namespace scriptopstest
