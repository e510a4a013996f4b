// The script operations on ships: every operation against a good handle, a
// stale handle, a handle of the wrong kind, one beyond the table and a
// value without a tag; the statistics' arithmetic and its limits; the
// changes each operation makes to the ship model.
#include "scriptops_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "krx/gfx/color.h"
#include "script/intship.h"
#include "ship/bridge/screen.h"
#include "ship/core/crewmsg.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace scriptopstest {

namespace {

struct DamageCall {
    std::string resource;
    int amount;
    int disabling;
};
std::vector<DamageCall>& damageCalls() {
    static std::vector<DamageCall> calls;
    return calls;
}
void recordDamage(ShipResource* r, int amount, int disabling) {
    damageCalls().push_back({r->name, amount, disabling});
}

std::string signedOf(u32 handle) { return std::to_string(static_cast<i32>(handle)); }

class ShipOpsTest : public GameOpsTest {
protected:
    // Entry 0 the ship "Valiant", 1 a space object, 2 free (a ship that is
    // gone); nothing beyond.
    void SetUp() override {
        GameOpsTest::SetUp();
        damageCalls().clear();
        ship = shipAlloc();
        std::strcpy(ship->name, "Valiant");
        std::strcpy(ship->primaryName, "Zeltors");
        std::strcpy(ship->secondaryName, "Photons");
        ship->object = objectCreate();
        ship->damageModifier = 2.0f;
        ship->maxVelocity = 300.0f;
        // Unpowered and switched on at once.
        shields = resourceCreate("Shields", 0, 1.0f, 0, 0, nullptr, nullptr);
        shields->activateDelay = 0;
        shields->damage = recordDamage;
        for (const char* name : {"Fore", "Aft"}) {
            ShipResource* sub = resourceCreate(name, 50, 1.0f, 0, 0, nullptr, nullptr);
            sub->damage = recordDamage;
            resourceAddSubResource(shields, sub);
        }
        shipAddResource(ship, shields);
        object = objmgrAddExternal(objectCreate(), 0);
        objmgrSetName(object, "Buoy");
        static int gone;
        interpretNewHandle(&gone, kKindShip);
        interpretFreeHandle(&gone, kKindShip);
        ASSERT_EQ(interpretGetShipHandle(ship), kTagShip | 1);
        ASSERT_EQ(interpretGetObjectHandle(object), kTagObject | 2);
        ASSERT_EQ(intshipEntryCount(), 3u);
    }

    // The body with its handles: $S the ship, $O the object, $X a ship
    // handle whose entry now holds the object, $F a stale ship handle (free
    // entry), $B beyond the table, $T a value without a tag.
    std::string expand(std::string body) const {
        const std::pair<const char*, std::string> names[] = {
            {"$S", signedOf(kTagShip | 1)},  {"$O", signedOf(kTagObject | 2)},
            {"$X", signedOf(kTagShip | 2)},  {"$F", signedOf(kTagShip | 3)},
            {"$B", signedOf(kTagShip | 9)},  {"$T", "5"},
        };
        for (const auto& [key, value] : names)
            for (size_t at = body.find(key); at != std::string::npos; at = body.find(key))
                body.replace(at, 2, value);
        return body;
    }
    std::string run(const std::string& body) {
        traces().clear();
        return errorOf(expand(body));
    }
    std::string result() const { return traces().empty() ? "" : traces().back(); }

    ShipRecord* ship = nullptr;
    ShipResource* shields = nullptr;
    SpaceObject* object = nullptr;
};

// One operation against every kind of handle: $H takes the ship ($S), an
// object ($O), a stale ship handle ($F), one beyond the table ($B) and a
// value without a tag ($T). Each column is the script error, or "=" and
// what the body traced, or "" for neither.
struct HandleRow {
    std::string body;
    std::string column[5];
};

TEST_F(ShipOpsTest, EveryOperationMeetsEveryKindOfHandle) {
    ShipSystem* helm = systemCreate("Helm", 8);
    helm->damage = 3;
    shipAddSystem(ship, helm);
    ship->maxTorpedoes = 12;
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
         {"=", "Error setting player ship", "Error setting player ship", "Error setting player ship",
          "Error setting player ship"}},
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
        {"push $H\npush \"Shields\"\nshipgetresflags\ntrace", {"=i:3", "=i:0", "=i:0", "=i:0", "=i:0"}},
        {"push $H\npush \"Fore\"\nshipcheckresource\ntrace", {"=i:1", "=i:0", "=i:0", "=i:0", "=i:0"}},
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
          "setActivateHandlerInterpret: invalid ship.", "setActivateHandlerInterpret: too few objs.",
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
        {"push $H\npush \"Shields\"\ngetShipResEff\ntrace", {"=i:0", "=i:-1", "=i:-1", "=i:-1", "=i:-1"}},
        {"push $H\npush \"Shields\"\nshipgetresefeff\ntrace",
         {"=i:0", "shipgetresefeff: couldn't find ship.", "shipgetresefeff: couldn't find ship.",
          "shipgetresefeff: couldn't find ship.", "shipgetresefeff: couldn't find ship."}},
        {"push $H\npush \"Helm\"\ngetShipSysDamage\ntrace", {"=i:37", "=i:0", "=i:0", "=i:0", "=i:0"}},
        {"push $H\nshipgetarmorrating\ntrace", {"=f:2", "=f:0", "=f:0", "=f:0", "=f:0"}},
        {"push $H\npush 4\nshipsetarmorrating", {"", "", "", "", ""}},
        {"push $H\nshipGetAlertStatus\ntrace",
         {"=i:0", "shipGetAlertStatus: couldn't find ship\n",
          "shipGetAlertStatus: couldn't find ship\n", "shipGetAlertStatus: couldn't find ship\n",
          "shipGetAlertStatus: couldn't find ship\n"}},
        {"push $H\npush 2\nshipSetAlertStatus",
         {"", "shipSetAlertStatus: Couldn't find ship\n", "shipSetAlertStatus: Couldn't find ship\n",
          "shipSetAlertStatus: Couldn't find ship\n", "shipSetAlertStatus: Couldn't find ship\n"}},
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
        {"push $H\npush \"Shields\"\npush 1\npush \"a\"\npush \"b\"\npush \"c\"\nshipsetdefaultmessage",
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
          "Error: ship not valid (shipsetdisabledmsg)", "Error: ship not valid (shipsetdisabledmsg)",
          "Error: ship not valid (shipsetdisabledmsg)"}},
        {"push $H\nblowShipUp",
         {"", "Invalid ship handle passed to blowShipUp. ($O)",
          "Invalid ship handle passed to blowShipUp. ($F)",
          "Invalid ship handle passed to blowShipUp. ($B)",
          "Invalid ship handle passed to blowShipUp. ($T)"}},
    };
    shields->flags |= kResEnabled;
    shields->health = 0.5f;
    const std::string handles[] = {"$S", "$O", "$F", "$B", "$T"};
    for (const HandleRow& row : rows) {
        for (int k = 0; k < 5; ++k) {
            std::string body = row.body;
            body.replace(body.find("$H"), 2, handles[k]);
            const std::string& want = row.column[k];
            // The player's ship takes the game into space, which makes ships:
            // only the refusals are run here.
            if (want == "=") continue;
            const std::string error = run(body);
            if (!want.empty() && want[0] == '=') {
                EXPECT_EQ(error, "") << body;
                EXPECT_EQ(result(), want.substr(1)) << body;
            } else {
                EXPECT_EQ(error, expand(want)) << body;
                if (want.empty()) {
                    EXPECT_EQ(result(), "") << body;
                }
            }
            ASSERT_EQ(intshipEntryCount(), 3u) << body;
        }
    }
}

TEST_F(ShipOpsTest, ArgumentsOfTheWrongTypeAreTheirOperationsErrors) {
    struct Row {
        std::string body;
        std::string error;
    };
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
        {"push $S\npush \"Warp\"\nshipEnableResource", "shipEnableResource: Couldn't find resource Warp"},
        {"push \"x\"\npush 1\nGetResState", "Invalid arg 2 type given to damage ship"},
        {"push \"x\"\npush \"y\"\nGetResState", "Invalid arg 1 type given to damage ship"},
        {"push \"x\"\npush 1\nshipgetresflags", "Invalid arg2 passed to shipgetresflags"},
        {"push \"x\"\npush \"y\"\nshipgetresflags", "Invalid arg1 passed to shipgetresflags"},
        {"push \"x\"\npush 1\nshipcheckresource", "Invalid arg 2 given to shipcheckresource"},
        {"push \"x\"\npush \"y\"\nshipcheckresource", "Invalid arg 1 given to shipcheckresource"},
        {"push \"x\"\npush 1\npush \"z\"\nshipRepairResource", "Invalid arg3 passed to shipRepairResource."},
        {"push \"x\"\npush 1\npush 1\nshipRepairResource", "Invalid arg2 passed to shipRepairResource."},
        {"push \"x\"\npush \"y\"\npush 1\nshipRepairResource", "Invalid arg1 passed to shipRepairResource."},
        {"push \"x\"\npush 1\npush 1.0\ndamageshipsys", "Invalid arg 3 type given to damage ship"},
        {"push \"x\"\npush 1\npush 1\ndamageshipsys", "Invalid arg 2 type given to damage ship"},
        {"push \"x\"\npush \"y\"\npush 1\ndamageshipsys", "Invalid arg 1 type given to damage ship"},
        {"push $S\npush \"Warp\"\npush 1\ndamageshipsys", "Invalid resource Warp passed to damageShipSys"},
        {"push \"x\"\npush 1\npush 1.0\ndamageshipsubs", "Invalid arg 3 type given to sub ship"},
        {"push \"x\"\npush 1\npush 1\ndamageshipsubs", "Invalid arg 2 type given to sub ship"},
        {"push \"x\"\npush \"y\"\npush 1\ndamageshipsubs", "Invalid arg 1 type given to sub ship"},
        {"push $S\npush \"Fore\"\npush 1\ndamageshipsubs", "No SubResources on Fore resource."},
        {"push \"x\"\npush 1.0\nshipresourcefail", "Invalid arg 2 given to shipresourcefail"},
        {"push \"x\"\npush 1\nshipresourcefail", "Invalid arg 1 given to shipresourcefail"},
        {"push \"x\"\npush 1\npush 1.0\nsetusehandler", "Invalid arg 1 to setusehandler"},
        {"push $S\npush 1\npush 1.0\nsetusehandler", "Invalid arg 2 to setusehandler"},
        {"push $S\npush \"a\"\npush 1.0\nsetusehandler", "Invalid arg 3 to setusehandler"},
        {"push $S\npush \"Warp\"\npush 1\nsetusehandler", "setUseHandlerInterpret: resource not valid."},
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
        {"push $S\npush \"Warp Speed\"\ngetShipRate", "Error (getShipRate):  invalid string Warp Speed."},
        {"push $S\npush \"Generator\"\ngetShipRate", "Error (getShipRate):  invalid string Generator."},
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
        {"push $S\npush 4\nshipSetAlertStatus", "Invalid alert status 4 given to shipSetAlertStatus\n"},
        {"push $S\npush 0\nshipSetAlertStatus", "Invalid alert status 0 given to shipSetAlertStatus\n"},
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
        {"push \"x\"\npush 1\npush \"c\"\npush \"d\"\npush \"e\"\npush \"f\"\nshipsetdefaultmessage",
         "Invalid arg 3 given to shipsetdefaultmessage"},
        {"push \"x\"\npush 1\npush 3\npush \"d\"\npush \"e\"\npush \"f\"\nshipsetdefaultmessage",
         "Invalid arg 2 given to shipsetdefaultmessage"},
        {"push \"x\"\npush \"b\"\npush 3\npush \"d\"\npush \"e\"\npush \"f\"\nshipsetdefaultmessage",
         "Invalid arg 1 given to shipsetdefaultmessage"},
        {"push \"x\"\npush 1\npush \"c\"\npush 1\npush 1\npush \"f\"\npush 1\nshipSetDbaseIndexMsg",
         "Invalid arg 7 given to shipSetDbaseIndexMsg"},
        {"push \"x\"\npush 1\npush \"c\"\npush 1\npush 1\npush \"f\"\npush \"g\"\nshipSetDbaseIndexMsg",
         "Invalid arg 6 given to shipSetDbaseIndexMsg"},
        {"push \"x\"\npush 1\npush \"c\"\npush 1\npush 1\npush 6\npush \"g\"\nshipSetDbaseIndexMsg",
         "Invalid arg 5 given to shipSetDbaseIndexMsg"},
        {"push \"x\"\npush \"b\"\npush 3\npush \"d\"\npush \"e\"\npush 6\npush \"g\"\nshipSetDbaseIndexMsg",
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
    for (const Row& row : rows) EXPECT_EQ(run(row.body), row.error) << row.body;
}

}  // namespace
}  // namespace scriptopstest
