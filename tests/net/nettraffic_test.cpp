// The in-game traffic: the resource cursor of PLAYER_DATA, damage and
// death between the ship's owner and the other machines, the ship update
// record and the receivers, the refusal of events that would act on this
// machine's ships or hand the ship code what it does not take, and the
// SHIP_UPDATE of every local ship.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ai/flight/netmotion.h"
#include "ai/flight/shipagent.h"
#include "engine3d/lib3d.h"
#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "lan.h"
#include "net/netplayers.h"
#include "net/nettraffic.h"
#include "packets.h"
#include "pcx/pcx_writer.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/bridge/target.h"
#include "ship/combat/damage.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/control/alert.h"
#include "ship/control/control.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/warp.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

// A torpedo's direct hit on the damage area.
Hit torpedoHit(int amount, ShipRecord* attacker, int area = 0) {
    Hit hit;
    hit.amount = amount;
    hit.area = area;
    hit.attacker = attacker;
    hit.weaponKind = kWeaponTorpedo;
    return hit;
}

using nettest::Bytes;
using nettest::Machine;
using nettest::put16;
using nettest::put32;

// The damage callbacks' calls: the ship hit, the amount and the attacker.
struct Hit {
    // The pointer tells which machine took the hit, since a player's own ship and its copy
    // elsewhere are separate records.
    ShipRecord* ship;
    int amount;
    // Null when the hit came from no ship, as in the torpedoHit(1, nullptr) calls of the
    // sixty-item test.
    ShipRecord* attacker;
};
// One list serves every machine of a test, because they all run in this process and share the one
// damage callback. Being static it outlives a test, so both fixtures clear it in SetUp; without
// that, size checks and hits().back() would see hits of an earlier test.
std::vector<Hit>& hits() {
    static std::vector<Hit> list;
    return list;
}
// Registered with shipDamageCallback by both fixtures. It appends in call order, so a hit applied
// by the owner stands before the same hit applied to a copy after the network has run. The unnamed
// third argument is not kept.
void recordHit(ShipRecord* ship, int amount, int, ShipRecord* attacker) {
    hits().push_back({ship, amount, attacker});
}
// Counts by record and not by player: after 60 hits on Jon's own ship, hitsOn(jons) is 60 while
// hitsOn(jonsCopy) stays 0 until the list has crossed the hub.
int hitsOn(const ShipRecord* ship) {
    int n = 0;
    for (const Hit& h : hits()) n += h.ship == ship;
    return n;
}

// Handed to resourceCreate for the Cloak resources. It returns 0 and touches nothing, so what the
// cloak cases see change on a ship is not the work of this callback.
int useNothing(ShipResource*) { return 0; }

// The network motion record of a ship's agent, or null.
const NetMotionRecord* motionOf(const ShipRecord* ship) {
    // The cast is unchecked, so a ship given here must have an RShipIA as its agent or none at
    // all. A ship without an agent and an agent without a motion record both give null, which the
    // tests read as "no motion was received".
    const auto* agent = static_cast<const RShipIA*>(ship->ai);
    return agent ? agent->netMotion.get() : nullptr;
}

// Three resources, the second with two sub-resources; every one with its
// own levels, so that each send is known by its values.
void equip(ShipRecord* ship, int base) {
    const char* names[] = {"Hull", "Shields", "Impulse"};
    for (int i = 0; i < 3; ++i) {
        ShipResource* r = resourceCreate(names[i], 100, 1.0f, 0, 0, nullptr, nullptr);
        // With base 100 the resources get 100, 110 and 120. The sub-resources below get 111 and
        // 112, between the second and the third, so no two levels of a ship are equal.
        r->currentLevel = base + 10 * i;
        shipAddResource(ship, r);
        r->ship = ship;
    }
    for (int s = 0; s < 2; ++s) {
        // Fore becomes sub-resource 0 and Aft sub-resource 1 of Shields. Tests reach them by
        // index, so the order of creation counts.
        ShipResource* sub = resourceCreate(s ? "Aft" : "Fore", 50, 1.0f, 0, 0, nullptr, nullptr);
        sub->currentLevel = base + 10 + 1 + s;
        resourceAddSubResource(ship->resources[1], sub);
        sub->ship = ship;
    }
}

// Machines over the hub in a running game, each flying its own ship and
// knowing the others'.
class Traffic : public testsupport::ModuleTest {
protected:
    // The base set-up comes first because the Lan is built on *dev. The callback is registered
    // once and holds for the ships of every machine.
    void SetUp() override {
        ModuleTest::SetUp();
        lan = std::make_unique<nettest::Lan>(*dev);
        hits().clear();
        shipDamageCallback(recordHit);
    }
    // The Lan goes before the base tear-down, as it was built on the devices that the base class
    // handles.
    void TearDown() override {
        lan.reset();
        ModuleTest::TearDown();
    }
    // twoPlayers keeps the address of the returned machine while it adds another one, so it relies
    // on Lan leaving its machines where they are.
    Machine& opened(const char* name) {
        Machine& m = lan->add(name);
        lan->open(m, name);
        return m;
    }
    // Mara the master in slot 0 and Jon in slot 1, the game started and
    // synchronised, each flying a ship.
    void twoPlayers() {
        // The order is that of a real session: the script is stored before hosting, Jon searches
        // before he joins, and both machines must pass networkWaitSync before they count as
        // running. The runs of the Lan in between let the packets of one step arrive before the
        // next step depends on them.
        m = &opened("Mara");
        lan->on(*m, [] { networkStorScriptInfo("duel", "duel.ndf"); });
        lan->host(*m);
        j = &opened("Jon");
        lan->search(*j);
        lan->join(*j);
        lan->on(*m, [] { networkStartgame(); });
        lan->run(100);
        lan->on(*m, [] { EXPECT_EQ(networkWaitSync(), 1); });
        lan->on(*j, [] { EXPECT_EQ(networkWaitSync(), 1); });
        lan->run(100);
        ASSERT_EQ(m->ng().netState, kNetRunning);
        ASSERT_EQ(j->ng().netState, kNetRunning);
        // Four records stand for two ships. maras and jonsCopy belong to Mara's machine, jons and
        // marasCopy to Jon's. A test must hand a record only to code run on the machine it belongs
        // to; the slot, not the pointer, links a ship to its copy.
        maras = fly(*m, "Mara");
        jons = fly(*j, "Jon");
        marasCopy = fly(*j, "Mara");
        jonsCopy = fly(*m, "Jon");
    }
    // A ship named after the player, bound to the player's slot on `on`.
    ShipRecord* fly(Machine& on, const char* player) {
        // The name and the object are set before networkAddShip, which is run as the given machine
        // so that the ship lands in that machine's table and not in another's. The 1 it must
        // return is the sign that the player's name was found.
        ShipRecord* ship = shipAlloc();
        copyTextField(ship->name, player);
        ship->object = objectCreate();
        lan->on(on, [&] { EXPECT_EQ(networkAddShip(ship, player), 1); });
        return ship;
    }

    std::unique_ptr<nettest::Lan> lan;
    Machine* m = nullptr;
    Machine* j = nullptr;
    ShipRecord* maras = nullptr;
    ShipRecord* jons = nullptr;
    ShipRecord* marasCopy = nullptr;
    ShipRecord* jonsCopy = nullptr;
};

// The cursor lives on between calls, and each networkFillPlayerData moves it one step. Three
// resources with two sub-resources make a round of five, so the sixth call must start over at
// resource 0.
TEST_F(Traffic, TheResourceCursorTakesEachResourceAndSubResourceInTurn) {
    Machine& mara = opened("Mara");
    ShipRecord* ship = shipAlloc();
    equip(ship, 100);
    // The ship is put straight into slot 0, as there is no hosted game here and no player to look
    // up by name.
    mara.ng().ships[0] = ship;
    struct Sent {
        int code;
        int level;
    };
    // Resource 0, sub-resource 0 of 1, sub-resource 1 of 1, resource 1
    // whole (its two sub-resources in the high byte), resource 2, and
    // resource 0 again.
    const Sent expected[] = {{0, 100},       {1, 111}, {1 + 256, 112},
                             {1 + 512, 110}, {2, 120}, {0, 100}};
    // The code at bytes 52 and 53 has the resource in its low byte. For 1 + 256 the bytes are 1
    // and 1, sub-resource 1 of resource 1, which is Aft with level 112. For 1 + 512 they are 1 and
    // 2: resource 1 itself, with its number of sub-resources above it.
    for (const Sent& e : expected) {
        u8 payload[kPlayerDataBytes];
        lan->on(mara, [&] { networkFillPlayerData(0, payload); });
        EXPECT_EQ(payload[0], 0);
        EXPECT_EQ(payload[52] | (payload[53] << 8), e.code);
        EXPECT_EQ(static_cast<int>(payload[56] | (payload[57] << 8)), e.level) << e.code;
    }
}

TEST_F(Traffic, AShipsResourcesReachItsCopyOnePerPass) {
    twoPlayers();
    equip(maras, 100);
    // The copy has the same resources in the same order, because the data names a resource by its
    // index. Its levels start at 0, 10 and 20, so a match with 100, 110 and 120 can come only from
    // the network.
    equip(marasCopy, 0);
    ShipResource* aft = maras->resources[1]->subResources[1];
    // Aft gets a value of its own in each remaining field, so that a field left out or swapped on
    // the way would show in the copy.
    aft->level = 77;
    aft->flags = 0x1234;
    aft->health = 0.25f;
    maras->object->position = Point3D{10.0f, 20.0f, 30.0f};
    lan->run(300);  // five passes and more: every resource went over
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(marasCopy->resources[i]->currentLevel, maras->resources[i]->currentLevel) << i;
    const ShipResource* copied = marasCopy->resources[1]->subResources[1];
    EXPECT_EQ(copied->currentLevel, 112);
    EXPECT_EQ(copied->level, 77);
    EXPECT_EQ(copied->flags, 0x1234u);
    EXPECT_FLOAT_EQ(copied->health, 0.25f);
    // The motion went along to the copy's smoothing, and Mara is not
    // silent on Jon's machine.
    ASSERT_NE(motionOf(marasCopy), nullptr);
    // The position is read from the smoothing record of the copy's agent and not from the copy's
    // object: the received motion is handed to the agent first.
    EXPECT_DOUBLE_EQ(motionOf(marasCopy)->position.y, 20.0);
    // silence is indexed by slot, and slot 0 is Mara. The count stays low only while her packets
    // keep arriving at Jon's machine.
    EXPECT_LT(j->ng().silence[0], 2);
}

TEST_F(Traffic, ARemoteShipHitHereIsLeftToItsOwner) {
    twoPlayers();
    // Mara's machine sees Jon's ship hit: nothing happens to it there, and
    // nothing goes out.
    lan->on(*m, [&] {
        // Both ways in are tried, the weapon code and the network call itself. The flush that
        // follows would send out anything wrongly queued, so the empty list of hits after the run
        // covers Jon's machine as well as Mara's.
        shipWeaponHit(jonsCopy, -1, nullptr, torpedoHit(10, maras));
        EXPECT_EQ(networkDamageShip(jonsCopy, torpedoHit(10, maras)), 0);
        networkFlushDamageQueue();
    });
    lan->run(100);
    EXPECT_TRUE(hits().empty());
    // Jon's own machine applies the hit and tells Mara's, whose copy takes
    // it from Mara's ship.
    lan->on(*j, [&] {
        // The attacker is given as Jon's machine knows it, marasCopy. On Mara's machine it must
        // come out as maras, since the packet carries slots and each receiver looks up its own
        // record.
        shipWeaponHit(jons, -1, nullptr, torpedoHit(10, marasCopy));
        networkFlushDamageQueue();
    });
    // The owner's hit is applied at once, before the hub has run; only the copy has to wait for
    // the packet. That is why the count is 1 here and 2 after the run.
    ASSERT_EQ(hits().size(), 1u);
    EXPECT_EQ(hits()[0].ship, jons);
    lan->run(20);
    ASSERT_EQ(hits().size(), 2u);
    EXPECT_EQ(hits()[1].ship, jonsCopy);
    EXPECT_EQ(hits()[1].amount, 10);
    EXPECT_EQ(hits()[1].attacker, maras);
    // A hit of nothing is not even queued; a ship without a slot is the
    // machine's own to damage.
    ShipRecord* drone = shipAlloc();
    lan->on(*m, [&] {
        // The return value tells the caller whether to apply the damage itself. It is 0 for a
        // remote player's ship and for an amount of zero, and 1 for the drone, which no slot
        // holds.
        EXPECT_EQ(networkDamageShip(maras, torpedoHit(0, nullptr)), 0);
        EXPECT_EQ(networkDamageShip(drone, torpedoHit(5, nullptr)), 1);
    });
}

TEST_F(Traffic, TheSixtiethDamageItemFlushesAtOnceAndTheSixtyFirstStartsAnew) {
    twoPlayers();
    // Hits Jon's ship on his own machine and then lets the hub deliver. It does not flush, so
    // whatever reaches the copy was sent by the queue of its own accord.
    auto hitJon = [&](int times) {
        lan->on(*j, [&] {
            for (int i = 0; i < times; ++i)
                shipWeaponHit(jons, -1, nullptr, torpedoHit(1, nullptr));
        });
        lan->run(20);
    };
    hitJon(59);
    EXPECT_EQ(hitsOn(jonsCopy), 0) << "still queued";
    hitJon(1);
    EXPECT_EQ(hitsOn(jonsCopy), 60) << "the 60th flushed the list";
    hitJon(1);
    EXPECT_EQ(hitsOn(jonsCopy), 60) << "the 61st waits in a new list";
    lan->on(*j, [] { networkFlushDamageQueue(); });
    lan->run(20);
    // One hit was left over after the full list: 59 + 1 went out together and the last 1 needed
    // the explicit flush. The owner applied all 61 as they happened, so both records end with the
    // same count.
    EXPECT_EQ(hitsOn(jonsCopy), 61);
    EXPECT_EQ(hitsOn(jons), 61);
}

// shipKill on a copy is refused until the owner's I_DIED arrives. Receiving it sets kEventDied for
// the slot, which lets the kill through and is then cleared, so a later kill would need a new word
// from the owner.
TEST_F(Traffic, ARemotePlayersShipDiesOnlyWhenItsOwnerSaysSo) {
    twoPlayers();
    lan->on(*m, [&] { shipKill(jonsCopy); });
    EXPECT_FALSE(jonsCopy->flags & kShipDying) << "Mara's machine cannot kill Jon";
    lan->on(*j, [&] { shipKill(jons); });
    EXPECT_TRUE(jons->flags & kShipDying);
    EXPECT_TRUE(j->logged("Player Jon sending 'I died' to Mara "));
    // The packet has been sent but the hub has not run yet, so the copy must still be alive at
    // this point.
    EXPECT_FALSE(jonsCopy->flags & kShipDying);
    lan->run(20);
    EXPECT_TRUE(jonsCopy->flags & kShipDying);
    EXPECT_TRUE(m->logged("Received i died packet from player Jon(1)\n"));
    // The owner's word let one death through, and is used up.
    EXPECT_EQ(m->slot(1).eventFlags & kEventDied, 0u);
    const std::string log = m->log;
    // Equal first and last positions mean a single occurrence. The check above has already shown
    // that the line is there, so the two cannot be equal merely because neither was found.
    EXPECT_EQ(log.find("Received i died"), log.rfind("Received i died")) << "once";
}

// Each case acts through the ordinary ship calls on the owner's record, without a network call of
// its own, so the test also covers that those calls report the change.
TEST_F(Traffic, WhatTheOwnerDoesToItsShipReachesTheCopies) {
    twoPlayers();
    struct Case {
        const char* what;
        std::function<void()> onJon;                   // the ship code on Jon's machine
        std::function<bool(const ShipRecord*)> shows;  // Mara's copy afterwards
    };
    // The six numbers all differ, so a sector taken for a system, or two axes swapped, would show
    // in the check of the copy.
    const i32 sector[3] = {1, 2, 3};
    const i32 system[3] = {4, 5, 6};
    const Case cases[] = {
        {"red alert", [&] { shipSetAlert(jons, kShipRedAlert); },
         [](const ShipRecord* s) { return (s->flags & kShipAlertMask) == kShipRedAlert; }},
        {"yellow alert", [&] { shipSetAlert(jons, kShipYellowAlert); },
         [](const ShipRecord* s) { return (s->flags & kShipAlertMask) == kShipYellowAlert; }},
        {"the beam disabling", [&] { shipSetDisabling(jons, 1); },
         [](const ShipRecord* s) { return (s->primaryFlags & kWeaponDisabling) != 0; }},
        {"the torpedoes' targeting", [&] { shipSetTorpedoTargeting(jons, 1); },
         [](const ShipRecord* s) { return (s->secondaryFlags & kWeaponTargeting) != 0; }},
        {"the beams' targeting", [&] { shipSetBeamTargeting(jons, 1); },
         [](const ShipRecord* s) { return (s->primaryFlags & kWeaponTargeting) != 0; }},
        {"a move to another system", [&] { shipSetLocation(jons, nullptr, sector, system); },
         [](const ShipRecord* s) {
             return s->location.sector[1] == 2 && s->location.system[2] == 6;
         }},
    };
    // The cases share one pair of ships and build on each other. The last alert set is the yellow
    // one, and the final check of Jon's ship after the loop depends on that.
    for (const Case& c : cases) {
        lan->on(*j, c.onJon);
        lan->run(20);
        EXPECT_TRUE(c.shows(jonsCopy)) << c.what;
    }
    // Mara's machine changes nothing of Jon's ship on his: her copy's
    // changes stay hers.
    lan->on(*m, [&] { shipSetAlert(jonsCopy, kShipGreenAlert); });
    lan->run(20);
    EXPECT_EQ(jons->flags & kShipAlertMask, kShipYellowAlert);
}

TEST_F(Traffic, EachLocalShipSendsItsUpdateWithinSixtyOwnPasses) {
    // A master with two robots: three local ships. (One counter for all,
    // as the design has it, would pick the last ship every time.)
    Machine& mara = opened("Mara");
    nettest::Peer pia;
    NetGame& g = mara.ng();
    g.netState = kNetRunning;
    g.players[0].slot = 0;
    g.players[0].state = kSlotInGame;
    for (int slot = 1; slot <= 2; ++slot) {
        // The robots are copies of the master's record with their own slot and the local flag, so
        // they count as in the game and as flown by this machine.
        g.players[static_cast<size_t>(slot)] = g.players[0];
        g.players[static_cast<size_t>(slot)].slot = slot;
        g.players[static_cast<size_t>(slot)].flags = kPlayerLocal;
    }
    // Pia is there to receive the updates. She has no ship in the table, so only slots 0 to 2 can
    // turn up in the result.
    g.players[3] = pia.asPlayer("Pia", 3, kSlotInGame, kPlayerHuman);
    for (int slot = 0; slot <= 2; ++slot) g.ships[static_cast<size_t>(slot)] = shipAlloc();
    std::vector<int> updated;
    // Each pass moves the clock on by one sending interval, so that the next call of playerData is
    // due again. Over kShipUpdateEvery passes each of the three ships must have had its turn
    // exactly once.
    for (int pass = 0; pass < kShipUpdateEvery; ++pass) {
        lan->on(mara, [] { playerData(); });
        dev->clock.advance(kPlayerDataIntervalMs);
        // The packet type is byte 4, and the payload starts at byte 7 with the slot of the ship.
        for (const Bytes& p : pia.drain())
            if (p[4] == kShipUpdate) updated.push_back(p[7]);
    }
    EXPECT_EQ(updated, (std::vector<int>{0, 1, 2}));
}

// One machine, Vera in slot 0, and a peer that is Pia, the human in slot
// 1: both fly ships. The peer sends what a test builds.
class Receivers : public testsupport::ModuleTest {
protected:
    // prepare is called before the Lan and the ships exist, so a derived fixture can lay out files
    // first. The ships are put into the table by hand, and their index must equal the slot of
    // their player: 0 for Vera, 1 for Pia.
    void SetUp() override {
        ModuleTest::SetUp();
        prepare();
        lan = std::make_unique<nettest::Lan>(*dev);
        hits().clear();
        shipDamageCallback(recordHit);
        vera = &lan->add("Vera");
        lan->open(*vera, "Vera");
        peer = std::make_unique<nettest::Peer>();
        NetGame& g = vera->ng();
        g.netState = kNetRunning;
        g.players[0].slot = 0;
        g.players[0].state = kSlotInGame;
        g.players[1] = peer->asPlayer("Pia", 1, kSlotInGame, kPlayerHuman);
        g.playerCount = 2;
        own = makeShip("Vera");
        pias = makeShip("Pia");
        g.ships[0] = own;
        g.ships[1] = pias;
    }
    void TearDown() override {
        peer.reset();
        lan.reset();
        ModuleTest::TearDown();
    }
    // Before the ships are made.
    virtual void prepare() {}
    // A ship with an object, a beam bank and a torpedo tube.
    static ShipRecord* makeShip(const char* name) {
        // The mounts are zeroed memory, so only what matters here is filled in. With one bank and
        // one tube the sole valid mount is 0, and the tests use 1 and 99 as mounts the ship lacks.
        ShipRecord* ship = shipAlloc();
        copyTextField(ship->name, name);
        ship->object = objectCreate();
        ship->beamMounts = static_cast<WeaponMount*>(TRACKED_CALLOC(1, sizeof(WeaponMount)));
        ship->beamCount = 1;
        ship->tubes = static_cast<WeaponMount*>(TRACKED_CALLOC(1, sizeof(WeaponMount)));
        ship->tubeCount = 1;
        // Both mounts point along z, and the aim points of the tests lie at z = 100, so a shot at
        // x = 0 flies straight ahead.
        ship->beamMounts[0].direction = Point3D{0.0f, 0.0f, 1.0f};
        ship->tubes[0].direction = Point3D{0.0f, 0.0f, 1.0f};
        // Different from the 250 that the firing tests send, so that a beam flying at 250 shows
        // that the value in the packet was taken.
        ship->primaryVelocity = 100.0f;
        ship->torpedoes = 5;
        ship->flags |= kShipVisible;
        return ship;
    }
    u32 gameId() const { return vera->game->gameId; }
    // The peer's packet, then Vera's receive loop; what Vera logged.
    std::string deliver(int type, const Bytes& payload) {
        // Clearing the log first makes the returned text cover this one delivery. An earlier
        // refusal could otherwise satisfy a search for the same line.
        vera->log.clear();
        peer->send(vera->slot(0), nettest::packet(gameId(), type, payload));
        lan->on(*vera, [] { listen(); });
        return vera->log;
    }
    // A ship update record of slot 1: green, holding nothing, visible, at
    // the galaxy's first system.
    static Bytes update(int slot = 1) {
        // The rest stays zero: alert 0 is green, and the cloak and warp bytes are off. Tests
        // change single bytes of this record, so a difference on the ship comes from the byte they
        // set.
        Bytes b(kShipUpdateBytes, 0);
        b[0] = static_cast<u8>(slot);
        b[2] = kUpdateNoHold;
        return b;
    }
    static Bytes fireAt(int slot, int mount, float x, double value) {
        // The slot is at 0, the mount at 2, the aim as three floats from 8 and the beam value as a
        // double at 20, which ends at byte 28. The aim's y stays zero.
        Bytes b(28, 0);
        put16(b, 0, static_cast<u16>(slot));
        put16(b, 2, static_cast<u16>(mount));
        nettest::putFloat(b, 8, x);
        nettest::putFloat(b, 16, 100.0f);
        nettest::putDouble(b, 20, value);
        return b;
    }

    std::unique_ptr<nettest::Lan> lan;
    Machine* vera = nullptr;
    std::unique_ptr<nettest::Peer> peer;
    ShipRecord* own = nullptr;
    ShipRecord* pias = nullptr;
};

TEST_F(Receivers, AShipUpdateMovesTheShipAndEndsAHoldThatWasLost) {
    // A TRACTOR that ended Pia's hold on Vera was lost.
    pias->tractorTarget = own;
    // A hold is kept at both ends, in the holder's target and in the held ship's tractoredBy. Both
    // are set by hand here, and the update has to clear both.
    own->tractoredBy = pias;
    Bytes record = update();
    record[5] = 1;  // in warp
    // Gives the sector 2, 3, 4 at bytes 8, 12 and 16, and the system 5, 6, 7 at 20, 24 and 28.
    // This is not where Pia's ship stands, which makes the receiver log the transfer.
    for (int i = 0; i < 3; ++i) {
        put32(record, 8 + 4 * static_cast<size_t>(i), static_cast<u32>(2 + i));
        put32(record, 20 + 4 * static_cast<size_t>(i), static_cast<u32>(5 + i));
    }
    const std::string log = deliver(kShipUpdate, record);
    EXPECT_NE(log.find("interpretUpdatePacket:  Pia not in expected QSS.  Transfering.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("done.\n"), std::string::npos);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pias->location.sector[i], 2 + i);
        EXPECT_EQ(pias->location.system[i], 5 + i);
    }
    EXPECT_EQ(pias->tractorTarget, nullptr);
    EXPECT_EQ(own->tractoredBy, nullptr);
    // The warp byte has two effects: the flag on the ship and the event noted for the player's
    // slot.
    EXPECT_TRUE(pias->flags & kShipHyperspace);
    EXPECT_TRUE(vera->slot(1).eventFlags & kEventWarp);
    EXPECT_TRUE(pias->flags & kShipGreenAlert);
    // 17 (a ship no player has) leaves a hold as it is.
    pias->tractorTarget = own;
    // This value and kUpdateNoHold must not be confused. The one above ends the hold, while this
    // one says that something without a slot is held, which the receiver cannot resolve and so
    // leaves alone.
    record[2] = kUpdateNoPlayer;
    deliver(kShipUpdate, record);
    EXPECT_EQ(pias->tractorTarget, own);
}

// The update carries only cloaked or not, while the ship has two states in between. A change is
// started only from fully visible or fully cloaked, so that a late update cannot turn round a
// change under way.
TEST_F(Receivers, AnUpdateChangesTheCloakOnlyFromAWholeState) {
    ShipResource* cloak = resourceCreate("Cloak", 0, 1.0f, 0, 0, nullptr, useNothing);
    shipAddResource(pias, cloak);
    cloak->ship = pias;
    pias->cloak = cloak;
    struct Case {
        const char* what;
        u32 before;
        u8 cloaked;  // the record's cloak byte
        u32 after;
    };
    const Case cases[] = {
        {"fully visible, told cloaked: cloaks", kShipVisible, 1, kShipCloaking},
        {"still cloaking, told visible: waits", kShipCloaking, 0, kShipCloaking},
        {"fully cloaked, told visible: decloaks", kShipCloaked, 0, kShipDecloaking},
        {"still decloaking, told cloaked: waits", kShipDecloaking, 1, kShipDecloaking},
        {"fully visible, told visible: stays", kShipVisible, 0, kShipVisible},
        {"fully cloaked, told cloaked: stays", kShipCloaked, 1, kShipCloaked},
    };
    // The four states exclude each other. Comparing the whole mask shows that the old state was
    // cleared as well as the new one set.
    constexpr u32 kCloakBits = kShipVisible | kShipCloaking | kShipCloaked | kShipDecloaking;
    for (const Case& c : cases) {
        pias->flags = (pias->flags & ~kCloakBits) | c.before;
        // Switched on again before each case, so that no case depends on what the one before did
        // to the resource.
        cloak->flags |= kResOn;
        Bytes record = update();
        record[3] = c.cloaked;
        deliver(kShipUpdate, record);
        EXPECT_EQ(pias->flags & kCloakBits, c.after) << c.what;
    }
}

TEST_F(Receivers, ABadAlertIsLoggedAndChangesNothing) {
    // Red is set beforehand because the record's other bytes are valid: if the bad 3 were read as
    // some alert, the ship would lose its red.
    pias->flags |= kShipRedAlert;
    Bytes record = update();
    record[1] = 3;
    const std::string log = deliver(kShipUpdate, record);
    EXPECT_NE(log.find("interpretUpdatePacket:  ERROR!!! no valid alert (3) sent for [1:Pia]!\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(pias->flags & kShipRedAlert);
    // The alerts of the record: 0 green, 1 yellow, 2 red.
    for (const auto& [byte, flag] : {std::pair{1, kShipYellowAlert}, std::pair{0, kShipGreenAlert},
                                     std::pair{2, kShipRedAlert}}) {
        // Yellow, green and red follow a ship that starts out red, so each step has to change the
        // alert and none can pass by leaving it alone.
        record[1] = static_cast<u8>(byte);
        deliver(kShipUpdate, record);
        EXPECT_EQ(pias->flags & kShipAlertMask, flag) << byte;
    }
}

TEST_F(Receivers, AShipFiresAtThePointItsOwnerSaw) {
    // No beam may exist beforehand, since the test takes the first one in the list to be Pia's.
    ASSERT_EQ(zeltorGetNext(nullptr), nullptr);
    deliver(kZeltorFireAt, fireAt(1, 0, 0.0f, 250.0));
    const ZeltorBeam* beam = zeltorGetNext(nullptr);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->owner, pias);
    // The aim is (0, 0, 100), straight ahead, so the full speed of 250 lies in z.
    EXPECT_FLOAT_EQ(beam->velocity.z, 250.0f) << "the beam value is the beam's speed";
}

// A ship of no player (a mission's own) fires at the word of a player in
// the game only: a machine in no slot of the game, or a player not yet in
// it, is not heard.
TEST_F(Receivers, NamedShotsAreTakenOnlyFromAPlayerInTheGame) {
    // The drone is in no slot. The receiver has to find it by the name at the start of the
    // payload.
    ShipRecord* drone = makeShip("Drone");
    Bytes shot(56, 0);
    nettest::putText(shot, 0, "Drone");
    nettest::putFloat(shot, 44, 100.0f);
    nettest::putDouble(shot, 48, 250.0);
    // A torpedo may be flying or still pending, so both lists are looked at. Fired shots are not
    // removed again, which is why the refused deliveries come first and Pia's accepted one last.
    auto fired = [&](int type) {
        if (type == kNamedZeltor) {
            const ZeltorBeam* beam = zeltorGetNext(nullptr);
            return beam && beam->owner == drone;
        }
        return shotGetNext(nullptr) != nullptr || shotFirstPending() != nullptr;
    };
    // A second peer that is never entered among the players. It uses send directly, as deliver
    // always speaks for Pia.
    nettest::Peer stranger;
    for (const int type : {kNamedZeltor, kNamedPhoton}) {
        SCOPED_TRACE(type);
        const Bytes bytes = nettest::packet(gameId(), type, shot);
        vera->log.clear();
        stranger.send(vera->slot(0), bytes);
        lan->on(*vera, [] { listen(); });
        EXPECT_TRUE(vera->logged("listen:  dropped type " + std::to_string(type) +
                                 " (not from a player in the game).\n"))
            << vera->log;
        EXPECT_FALSE(fired(type)) << "a stranger's";
        // Pia keeps her slot and address and loses only the in-game state, so this refusal depends
        // on the state alone. It is put back before the delivery that must succeed.
        vera->slot(1).state = kSlotConnected;
        deliver(type, shot);
        EXPECT_TRUE(vera->logged("(not from a player in the game)")) << vera->log;
        EXPECT_FALSE(fired(type)) << "a player not yet in the game";
        vera->slot(1).state = kSlotInGame;
        deliver(type, shot);
        EXPECT_TRUE(fired(type)) << "Pia's\n" << vera->log;
    }
}

// Bad events, each dropped with its line: no ship changes, no beam or
// torpedo flies, no motion is taken.
TEST_F(Receivers, BadEventsAreDroppedAndTheShipsStayAsTheyWere) {
    // line is a part of the log text that must appear. It pins the reason for the drop, so that a
    // payload refused for some other cause does not pass.
    struct Case {
        const char* what;
        int type;
        Bytes payload;
        const char* line;
    };
    Bytes ownData(kPlayerDataBytes, 0);  // slot 0: Vera's own
    Bytes warpTo16(28, 0);
    warpTo16[0] = 1;
    // A coordinate runs from 0 to 15, so 16 is the first one beyond the galaxy. Here it is the
    // first sector axis; in the update below it is the last system axis, at byte 20 + 8.
    put32(warpTo16, 4, 16);
    Bytes updateTo16 = update();
    put32(updateTo16, 20 + 8, 16);
    Bytes mount99(6, 0);
    put16(mount99, 0, 1);
    put16(mount99, 2, 99);
    Bytes alert(8, 0);
    // The log prints the alert in decimal: 0x12345 is 74565. The slot follows the value in this
    // payload.
    put32(alert, 0, 0x12345);
    put32(alert, 4, 1);
    Bytes disabling(8, 0);
    put32(disabling, 0, 2);
    put32(disabling, 4, 1);
    Bytes order(72, 0);
    put16(order, 2, 1);
    nettest::putText(order, 40, "selfdestruct");
    // A player's ship is fired through the events that carry a slot. Giving its name instead must
    // not get round that rule, even when the name is the sender's own.
    Bytes namedAtPlayer(56, 0);
    nettest::putText(namedAtPlayer, 0, "Pia");
    const Case cases[] = {
        {"PLAYER_DATA for this machine's slot", kPlayerData, ownData, "slot 0 is this machine's"},
        {"I_DIED for this machine's slot", kIDied,
         nettest::record("Vera", 0, kSlotInGame, kPlayerHuman, peer->node()),
         "slot 0 is this machine's"},
        {"a beam bank the ship lacks", kZeltorFire, mount99, "Pia has no mount 99"},
        {"a tube the ship lacks", kPhotonFireAt, fireAt(1, 99, 0.0f, 0.0), "Pia has no mount 99"},
        {"a warp to sector 16", kWarpQss, warpTo16, "a location beyond the galaxy"},
        {"an update in system 16", kShipUpdate, updateTo16, "a location beyond the galaxy"},
        {"an aim at NaN", kZeltorFireAt, fireAt(1, 0, std::nanf(""), 100.0), "not finite"},
        {"a beam value beyond single precision", kZeltorFireAt, fireAt(1, 0, 0.0f, 1e300),
         "beam value out of range"},
        {"an order word", kAiAction, order, "orders are not taken from the network"},
        {"an alert the ship code does not take", kAlertChange, alert, "no valid alert (74565)"},
        {"a disabling mode of 2", kDisabling, disabling, "no valid mode (2)"},
        {"a named shot from a player's ship", kNamedZeltor, namedAtPlayer,
         "Pia belongs to a player"},
    };
    // What an event could change of a ship, as text.
    auto snapshot = [](const ShipRecord* s) {
        // Holds the position, the location and both flag words. Motion, beams and torpedoes are
        // not fields compared here, so the loop checks them separately.
        std::string n;
        const Point3D& p = s->object->position;
        for (float v : {p.x, p.y, p.z}) n += std::to_string(v) + " ";
        for (int i = 0; i < 3; ++i)
            n += std::to_string(s->location.sector[i]) + std::to_string(s->location.system[i]);
        return n + " " + std::to_string(s->flags) + " " + std::to_string(s->primaryFlags);
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so that one failing case does not make the following ones fail
        // too.
        const std::string before[2] = {snapshot(own), snapshot(pias)};
        const std::string log = deliver(c.type, c.payload);
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(snapshot(own), before[0]) << c.what;
        EXPECT_EQ(snapshot(pias), before[1]) << c.what;
        EXPECT_EQ(motionOf(pias), nullptr) << c.what << ": no motion taken";
        EXPECT_EQ(zeltorGetNext(nullptr), nullptr) << c.what;
        EXPECT_EQ(shotGetNext(nullptr), nullptr) << c.what;
        EXPECT_EQ(shotFirstPending(), nullptr) << c.what;
    }
}

// The receivers themselves refuse an event for this machine's own slot,
// whatever reached them.
TEST_F(Receivers, NoReceiverActsOnThisMachinesShip) {
    // The receivers are called directly, past the checks in listen, to show that each has its own
    // refusal. All the payloads are for slot 0, mostly by leaving the slot bytes zero.
    struct Case {
        const char* what;
        void (*receiver)(const u8*, int);
        Bytes payload;
    };
    Bytes died(kPlayerRecordBytes, 0);
    Bytes cloakOn(6, 0);
    put16(cloakOn, 2, 1);
    // A list of one item: the count at 0, the ship hit at 2, the attacker at 3 and the amount at
    // 8. 17 stands for an attacker that is no player.
    Bytes damage(10, 0);
    put16(damage, 0, 1);
    damage[3] = 17;
    damage[8] = 50;
    Bytes updateOwn = update(0);
    updateOwn[1] = 2;
    Bytes alert(8, 0);
    put32(alert, 0, kShipRedAlert);
    const Case cases[] = {
        {"I_DIED", listenI_DIED, died},
        {"CLOAK_USED", listenCLOAK_USED, cloakOn},
        {"DAMAGE_SHIP_LIST", listenDAMAGE_SHIP_LIST, damage},
        {"SHIP_UPDATE", listenSHIP_UPDATE, updateOwn},
        {"ALERT_CHANGE", listenALERT_CHANGE, alert},
    };
    for (const Case& c : cases) {
        // A receiver takes the whole packet with its header. The type may be 0 because the
        // receiver is chosen by pointer and not by looking at the type.
        const Bytes bytes = nettest::packet(gameId(), 0, c.payload);
        const u32 flags = own->flags;
        vera->log.clear();
        lan->on(*vera, [&] { c.receiver(bytes.data(), static_cast<int>(bytes.size())); });
        EXPECT_NE(vera->log.find("slot 0 is this machine's"), std::string::npos) << c.what << "\n"
                                                                                 << vera->log;
        EXPECT_EQ(own->flags, flags) << c.what;
        EXPECT_TRUE(hits().empty()) << c.what;
    }
}

// Every in-game payload on a round trip: what the sender of Vera's machine
// puts on the wire for her own ship is exactly the layout written out here
// byte by byte, and the same layout sent back by Pia for her ship does to
// Pia's ship what Vera's did to Vera's.
TEST_F(Receivers, EveryPayloadGoesOutAsLaidOutAndComesBackTheSame) {
    using nettest::putDouble;
    using nettest::putFloat;
    using nettest::putText;
    // Both ships get the same resources at the same indexes, so that data sent for Vera's Hull
    // lands on Pia's Hull.
    for (ShipRecord* ship : {own, pias}) {
        for (const char* name : {"Hull", "Sensors"}) {
            ShipResource* r = resourceCreate(name, 100, 1.0f, 0, 0, nullptr, nullptr);
            shipAddResource(ship, r);
            r->ship = ship;
        }
    }
    ShipResource* cloak = resourceCreate("Cloak", 0, 1.0f, 0, 0, nullptr, useNothing);
    shipAddResource(pias, cloak);
    cloak->ship = pias;
    cloak->flags |= kResOn;
    pias->cloak = cloak;
    ShipResource* hull = own->resources[0];
    hull->currentLevel = 90;
    hull->level = 50;
    hull->flags = 0x12;
    hull->health = 0.5f;
    // Position, velocity and turning take the values 1 to 9 in order. The layout below can then
    // write the nine floats with a single loop, and any two swapped fields would show.
    own->object->position = Point3D{1.0f, 2.0f, 3.0f};
    own->object->localVelocity = Point3D{4.0f, 5.0f, 6.0f};
    for (int i = 0; i < 3; ++i) own->angularVelocity[i] = 7.0f + static_cast<float>(i);
    // Without a slot, so the same firing calls that send ZELTOR_FIRE_AT and PHOTON_FIRE_AT for
    // Vera must choose the named packets for it.
    ShipRecord* drone = makeShip("Drone");
    const Point3D aim{0.0f, 0.0f, 100.0f};
    const i32 sector[3] = {1, 2, 3};
    const i32 system[3] = {4, 5, 6};

    // Searches by owner, because beams fired by earlier cases may still be in the list.
    auto beamOf = [](const ShipRecord* ship) {
        for (const ZeltorBeam* b = zeltorGetNext(nullptr); b;
             b = zeltorGetNext(const_cast<ZeltorBeam*>(b)))
            if (b->owner == ship) return b;
        return static_cast<const ZeltorBeam*>(nullptr);
    };
    // Looks through all flying torpedoes, but at the first pending one only.
    auto torpedoOf = [](const ShipRecord* ship) {
        for (ShotRecord* t = shotGetNext(nullptr); t; t = shotGetNext(t))
            if (t->owner == ship) return true;
        const ShotRecord* pending = shotFirstPending();
        return pending && pending->owner == ship;
    };
    auto fireAtLayout = [&](int actor, int other, double value) {
        Bytes b(28, 0);
        put16(b, 0, static_cast<u16>(actor));
        put16(b, 4, static_cast<u16>(other));
        putFloat(b, 16, aim.z);
        putDouble(b, 20, value);
        return b;
    };
    // The name takes the place of the actor's slot and of the mount, so this layout needs no
    // actor.
    auto namedShot = [&](int other, double value) {
        Bytes b(56, 0);
        putText(b, 0, "Drone");
        put16(b, 34, static_cast<u16>(other));
        putFloat(b, 44, aim.z);
        putDouble(b, 48, value);
        return b;
    };
    // Writes the sector as three 32-bit numbers at the offset and the system right behind, 12
    // bytes on.
    auto location = [&](Bytes& b, size_t at) {
        for (size_t i = 0; i < 3; ++i) {
            put32(b, at + 4 * i, static_cast<u32>(sector[i]));
            put32(b, at + 12 + 4 * i, static_cast<u32>(system[i]));
        }
    };

    struct Case {
        // Each case is used twice. layout(0, 1) is what Vera must send, and layout(1, 0) is the
        // same event coming from Pia. Since one function writes both, only the slots, and names
        // that follow them, can differ.
        const char* what;
        int type;
        // On Vera's machine; null: the send routine, handed the payload.
        std::function<void()> send;
        std::function<Bytes(int actor, int other)> layout;
        std::function<bool()> cameBack;  // Pia's ship on Vera's machine
    };
    // The cases share the ships and run in this order. JIP_UPDATE has to be early, as it expects
    // both ships where they were first placed, and later cases move them.
    const Case cases[] = {
        // The master's: the records of slots 0 to 7, Vera's and Pia's ships
        // in theirs as they are at first.
        {"JIP_UPDATE", kJipUpdate,
         [&] {
             const u32 to = 1;
             networkSendPacket(kJipUpdate, &to);
             // Set only after Vera's own packet has gone out. This event is the master's, so Pia
             // must hold that rank before she sends it back.
             vera->slot(1).flags |= kPlayerMaster;
         },
         [&](int, int) {
             // Eight records of 32 bytes. Every record carries its slot number, but only slots 0
             // and 1 have ships, so the hold byte and the location are filled in for those two
             // alone.
             Bytes b(256, 0);
             for (size_t i = 0; i < 8; ++i) b[32 * i] = static_cast<u8>(i);
             for (const ShipRecord* ship : {own, pias}) {
                 const size_t at = ship == own ? 0 : 32;
                 b[at + 2] = kUpdateNoHold;
                 for (size_t i = 0; i < 3; ++i) {
                     put32(b, at + 8 + 4 * i, static_cast<u32>(ship->location.sector[i]));
                     put32(b, at + 20 + 4 * i, static_cast<u32>(ship->location.system[i]));
                 }
             }
             return b;
         },
         [&] {
             // Pia sends records for both ships. Hers must be processed and the one for slot 0
             // refused, in the same packet.
             return vera->logged("interpretUpdatePacket:  processing [1:Pia]") &&
                    vera->logged("interpretUpdatePacket:  refused: slot 0 is this machine's.\n");
         }},
        {"PLAYER_DATA", kPlayerData,
         [] {
             // The block goes in zeroed, with slot 1 behind the payload. The numbers expected on
             // the wire must therefore be filled in by the send routine from Vera's ship.
             Bytes block(kPlayerDataBytes + 4, 0);
             put32(block, kPlayerDataBytes, 1);
             networkSendPacket(kPlayerData, block.data());
         },
         [](int actor, int) {
             Bytes b(72, 0);
             b[0] = static_cast<u8>(actor);
             // Nine floats from byte 16 to 52. The resource code at 52 stays 0, for the Hull, and
             // its four fields follow from 56.
             for (size_t i = 0; i < 9; ++i) putFloat(b, 16 + 4 * i, 1.0f + static_cast<float>(i));
             put32(b, 56, 90);
             put32(b, 60, 50);
             put32(b, 64, 0x12);
             putFloat(b, 68, 0.5f);
             return b;
         },
         [&] {
             const ShipResource* r = pias->resources[0];
             return motionOf(pias) && motionOf(pias)->position.z == 3.0 && r->currentLevel == 90 &&
                    r->level == 50 && r->flags == 0x12 && r->health == 0.5f;
         }},
        // A bank Pia's ship lacks: its refusal names the ship and the bank.
        {"ZELTOR_FIRE", kZeltorFire, [&] { networkZeltorFire(own, 1); },
         [](int actor, int other) {
             Bytes b(6, 0);
             put16(b, 0, static_cast<u16>(actor));
             put16(b, 2, 1);
             put16(b, 4, static_cast<u16>(other));
             return b;
         },
         [&] { return vera->logged("listenZELTOR_FIRE:  Pia has no mount 1.\n"); }},
        {"PHOTON_FIRE", kPhotonFire, nullptr,
         [](int actor, int other) {
             Bytes b(6, 0);
             put16(b, 0, static_cast<u16>(actor));
             put16(b, 4, static_cast<u16>(other));
             return b;
         },
         [&] { return torpedoOf(pias); }},
        {"ZELTOR_FIRE_AT", kZeltorFireAt, [&] { networkZeltorFireAt(own, 0, &aim, 250.0f); },
         [&](int actor, int other) { return fireAtLayout(actor, other, 250.0); },
         [&] { return beamOf(pias) && beamOf(pias)->velocity.z == 250.0f; }},
        {"PHOTON_FIRE_AT", kPhotonFireAt, [&] { networkPhotonFireAt(own, 0, &aim); },
         [&](int actor, int other) { return fireAtLayout(actor, other, 0.0); },
         [&] { return torpedoOf(pias); }},
        {"ALERT_CHANGE", kAlertChange, [&] { networkAlertChange(own, kShipRedAlert); },
         [](int actor, int) {
             // The alert comes first and the slot second, the other way round from the firing
             // events.
             Bytes b(8, 0);
             put32(b, 0, kShipRedAlert);
             put32(b, 4, static_cast<u32>(actor));
             return b;
         },
         [&] { return (pias->flags & kShipAlertMask) == kShipRedAlert; }},
        {"TRACTOR", kTractor, [&] { networkTractorShip(own, pias); },
         [](int actor, int other) {
             Bytes b(12, 0);
             put32(b, 0, static_cast<u32>(actor));
             put32(b, 4, static_cast<u32>(other));
             put32(b, 8, static_cast<u32>(other));
             return b;
         },
         [&] {
             return vera->logged("Heard tractor sig from Pia, for Vera.\n") && pias->target &&
                    pias->target->pointer == own;
         }},
        {"CLOAK_USED", kCloakUsed, [&] { networkCloakUsed(own, 1); },
         [](int actor, int other) {
             Bytes b(6, 0);
             put16(b, 0, static_cast<u16>(actor));
             put16(b, 2, 1);
             put16(b, 4, static_cast<u16>(other));
             return b;
         },
         [&] { return (pias->flags & kShipCloaking) != 0; }},
        {"WARP_GFX", kWarpGfx, [&] { networkWarpGfx(own, 1); },
         [&](int actor, int other) {
             // The location is read from Vera's ship when the layout is built, so this expects her
             // current place and not the constants of WARP_QSS.
             Bytes b(28, 0);
             b[0] = static_cast<u8>(actor);
             b[1] = static_cast<u8>(other);
             put16(b, 2, 1);
             for (size_t i = 0; i < 3; ++i) {
                 put32(b, 4 + 4 * i, static_cast<u32>(own->location.sector[i]));
                 put32(b, 16 + 4 * i, static_cast<u32>(own->location.system[i]));
             }
             return b;
         },
         [&] {
             return (pias->flags & kShipHyperspace) && (vera->slot(1).eventFlags & kEventWarp);
         }},
        {"WARP_QSS", kWarpQss, [&] { networkWarpQss(own, sector, system); },
         [&](int actor, int other) {
             Bytes b(28, 0);
             b[0] = static_cast<u8>(actor);
             b[1] = static_cast<u8>(other);
             location(b, 4);
             return b;
         },
         [&] { return pias->location.sector[2] == 3 && pias->location.system[0] == 4; }},
        {"DAMAGE_SHIP", kDamageShip, nullptr,
         [](int actor, int other) {
             // The same eight bytes make up an item of DAMAGE_SHIP_LIST, where they start at byte
             // 2 behind the count. The amounts 33 and 44 keep the two cases apart.
             Bytes b(8, 0);
             b[0] = static_cast<u8>(actor);
             b[1] = static_cast<u8>(other);
             b[2] = 2;
             b[3] = 1;
             b[5] = 1;
             put16(b, 6, 33);
             return b;
         },
         [&] {
             return !hits().empty() && hits().back().ship == pias && hits().back().amount == 33 &&
                    hits().back().attacker == own;
         }},
        {"DAMAGE_SHIP_LIST", kDamageShipList,
         [&] {
             // Removes the hit left by the case before, so that the check on the last hit cannot
             // be met by an old one. A single item stays far below the sixty that send a list,
             // hence the explicit flush.
             hits().clear();
             networkDamageShip(own, torpedoHit(44, pias, 2));
             networkFlushDamageQueue();
         },
         [](int actor, int other) {
             Bytes b(10, 0);
             b[0] = 1;
             b[2] = static_cast<u8>(actor);
             b[3] = static_cast<u8>(other);
             b[4] = 2;
             b[5] = 1;
             b[7] = 1;
             put16(b, 8, 44);
             return b;
         },
         [&] {
             return !hits().empty() && hits().back().ship == pias && hits().back().amount == 44 &&
                    hits().back().attacker == own;
         }},
        {"AI_ACTION", kAiAction, nullptr,
         [](int actor, int other) {
             // The order is well formed and passes listen, but the receiver ignores it. The case
             // ends with that line in the log and no change to a ship.
             Bytes b(72, 0);
             put16(b, 0, static_cast<u16>(other));
             put16(b, 2, static_cast<u16>(actor));
             put16(b, 6, 0);  // a ship
             putText(b, 8, actor ? "Vera" : "Pia");
             putText(b, 40, "attack");
             return b;
         },
         [&] { return vera->logged("order for slot 1 ignored"); }},
        {"DISABLING", kDisabling, [&] { networkDisabling(own, 1); },
         [](int actor, int) {
             Bytes b(8, 0);
             put32(b, 0, 1);
             put32(b, 4, static_cast<u32>(actor));
             return b;
         },
         [&] { return (pias->primaryFlags & kWeaponDisabling) != 0; }},
        {"NAMEDPHOTON", kNamedPhoton, [&] { networkPhotonFireAt(drone, 0, &aim); },
         [&](int, int other) { return namedShot(other, 0.0); }, [&] { return torpedoOf(drone); }},
        {"NAMEDZELTOR", kNamedZeltor, [&] { networkZeltorFireAt(drone, 0, &aim, 250.0f); },
         [&](int, int other) { return namedShot(other, 250.0); },
         [&] { return beamOf(drone) && beamOf(drone)->velocity.z == 250.0f; }},
        {"DAMAGE_RESOURCE", kDamageResource,
         [&] { networkDamageResource(own->resources[1], 20, 3); },
         [](int actor, int other) {
             Bytes b(40, 0);
             put16(b, 0, static_cast<u16>(other));
             put16(b, 2, static_cast<u16>(actor));
             put16(b, 4, 20);
             put16(b, 6, 3);
             putText(b, 8, "Sensors");
             return b;
         },
         [&] { return vera->logged("listenDAMAGE_RESOURCE:  damage = 20\n"); }},
        {"TARGETING", kTargeting, [&] { networkTargeting(own, 0, 1); },
         [](int actor, int other) {
             Bytes b(8, 0);
             put16(b, 2, 1);
             put16(b, 4, static_cast<u16>(actor));
             put16(b, 6, static_cast<u16>(other));
             return b;
         },
         [&] { return (pias->primaryFlags & kWeaponTargeting) != 0; }},
        {"PROBE", kProbe,
         [&] {
             // networkFireProbe has no target argument and takes the ship's current target. With
             // Pia's ship, which has a slot, it sends PROBE; with the drone as target the next
             // case expects NAMED_PROBE from the same call.
             shipSetCurrentTarget(own, pias, kTargetShip);
             networkFireProbe(own);
         },
         [](int actor, int other) {
             Bytes b(6, 0);
             put16(b, 0, static_cast<u16>(other));
             put16(b, 2, static_cast<u16>(actor));
             put16(b, 4, static_cast<u16>(other));
             return b;
         },
         [&] { return pias->target && pias->target->pointer == own; }},
        {"NAMED_PROBE", kNamedProbe,
         [&] {
             shipSetCurrentTarget(own, drone, kTargetShip);
             networkFireProbe(own);
         },
         [](int actor, int other) {
             Bytes b(38, 0);
             put16(b, 0, static_cast<u16>(other));
             put16(b, 2, static_cast<u16>(actor));
             put16(b, 4, static_cast<u16>(kTargetShip));
             putText(b, 6, "Drone");
             return b;
         },
         [&] { return pias->target && pias->target->pointer == drone; }},
        {"GEOMETRY_LOSS", kGeometryLoss, [&] { networkGeometryLoss(own->resources[1]); },
         [](int actor, int other) {
             Bytes b(204, 0);
             put16(b, 0, static_cast<u16>(actor));
             put16(b, 2, static_cast<u16>(other));
             putText(b, 4, "Sensors");
             return b;
         },
         [&] {
             return vera->logged(
                 "Received GEOMETRY_LOSS packet from player Pia(1) for resource: Sensors.\n");
         }},
        {"SHIP_UPDATE", kShipUpdate,
         [&] {
             // Yellow differs from the red of ALERT_CHANGE, so the returned record has to change
             // Pia's alert again. The hold is cleared because the layout expects kUpdateNoHold.
             own->flags = (own->flags & ~kShipAlertMask) | kShipYellowAlert;
             own->flags |= kShipHyperspace;
             shipSetLocation(own, nullptr, sector, system);
             own->tractorTarget = nullptr;
             const u32 slot = 0;
             networkSendPacket(kShipUpdate, &slot);
         },
         [&](int actor, int) {
             Bytes b(32, 0);
             b[0] = static_cast<u8>(actor);
             b[1] = 1;
             b[2] = kUpdateNoHold;
             b[5] = 1;
             location(b, 8);
             return b;
         },
         [&] {
             return (pias->flags & kShipAlertMask) == kShipYellowAlert &&
                    pias->tractorTarget == nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Throws away what earlier cases left for the peer, which would otherwise upset the count
        // of one.
        peer->drain();
        // DAMAGE_SHIP goes out in lists alone.
        if (c.type != kDamageShip) {
            const Bytes block = c.layout(0, 1);
            lan->on(*vera, [&] {
                if (c.send)
                    c.send();
                else
                    networkSendPacket(c.type, block.data());
            });
            // Other packets may go out along with the one meant, as a move by shipSetLocation is
            // itself reported. So only the type of the case is kept, with the header cut off, and
            // exactly one must remain.
            std::vector<Bytes> sent;
            for (const Bytes& p : peer->drain())
                if (p.size() > kHeaderBytes && p[4] == c.type)
                    sent.emplace_back(p.begin() + kHeaderBytes, p.end());
            ASSERT_EQ(sent.size(), 1u) << vera->log;
            // The layout is built again after the send, so one that reads the ship compares with
            // its state at that time.
            EXPECT_EQ(sent[0], c.layout(0, 1));
        }
        // The word "dropped" marks a refusal by listen. Refusals inside a receiver are worded
        // differently, and some cases expect exactly those.
        const std::string log = deliver(c.type, c.layout(1, 0));
        EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
        EXPECT_TRUE(c.cameBack()) << log;
    }
}

// The warp flash needs its animation: a game directory with its pictures.
class WarpReceivers : public Receivers {
protected:
    // The order counts: the directory and the database come first, then the picture is written and
    // the name hook set, and only then can warpInit load the animation. The last check stops a
    // missing picture from looking like a warp that was not seen.
    void prepare() override {
        ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
        ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
        lib3dSetAllocHooks(trackedMalloc, trackedRealloc, trackedFree);
        pcxwriter::Picture picture;
        picture.width = 4;
        picture.height = 4;
        // 4 by 4 pixels, hence 16 values, all the same.
        picture.pixels.assign(16, 9);
        std::string error;
        dir.write("gfx/warp01.pcx", pcxwriter::encode(picture, pcxwriter::Options{}, &error));
        pictureSetNameHook([](const char* name) { return gameResolvePath(name); });
        warpInit();
        ASSERT_NE(warpFlashAnimation(), nullptr);
    }
    static int flashes() {
        int n = 0;
        // An empty list gives 0, so this works before the first warp.
        for (const WarpFlash* f = warpFirstFlash(); f; f = f->next) ++n;
        return n;
    }
    // A member of the fixture, so the directory remains until after TearDown.
    testsupport::TempDir dir;
};

TEST_F(WarpReceivers, AWarpIsSeenOnlyInTheLocalPlayersSystem) {
    // Vera's own system, and the next one along.
    const GalaxyLocation here = own->location;
    auto warpTo = [&](int nextSystem) {
        Bytes b(28, 0);
        b[0] = 1;
        for (int i = 0; i < 3; ++i) {
            put32(b, 4 + 4 * static_cast<size_t>(i), static_cast<u32>(here.sector[i]));
            put32(b, 16 + 4 * static_cast<size_t>(i), static_cast<u32>(here.system[i]));
        }
        // Only the first system axis moves, and the remainder keeps it in the galaxy: from 15 the
        // next one is 0.
        put32(b, 16, static_cast<u32>((here.system[0] + nextSystem) % 16));
        return b;
    };
    deliver(kWarpQss, warpTo(1));
    EXPECT_EQ(pias->location.system[0], (here.system[0] + 1) % 16);
    EXPECT_EQ(flashes(), 0) << "a warp elsewhere is not seen";
    // Pia returns to Vera's system. The first warp left no flash, so both of the two counted now
    // belong to this one.
    deliver(kWarpQss, warpTo(0));
    EXPECT_EQ(pias->location.system[0], here.system[0]);
    EXPECT_EQ(flashes(), 2) << "where it leaves and where it arrives";
}

}  // namespace
