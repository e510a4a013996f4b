// Players, robots, ships, script events and the text traffic of a
// netgame: between machines on the hub, and against a bare peer for the
// packets a machine must refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/plans/shipai.h"
#include "engine3d/object.h"
#include "hubtest.h"
#include "krx/core/random.h"
#include "krx/core/textfield.h"
#include "net/hooks.h"
#include "net/netmisc.h"
#include "net/netplayers.h"
#include "packets.h"
#include "ship/core/ship.h"
#include "support/reset_all.h"

namespace {

using nettest::Bytes;
using nettest::Machine;

// The chat lines shown, as "sender: text".
std::vector<std::string>& said() {
    // The list lives as long as the process, so lines of an earlier test remain until hearChat
    // empties it.
    static std::vector<std::string> lines;
    return lines;
}
// Stands in for the frontend's chat display and records the line; the media and timeout arguments
// play no part here.
int noteSaid(const char* speaker, const char* text, const char* /*media*/, int /*timeout*/) {
    said().push_back(std::string(speaker) + ": " + text);
    return 0;
}
// Call this before delivering chat. The other hooks stay zero, so chat display is the one frontend
// function present.
void hearChat() {
    said().clear();
    NetFrontendHooks hooks{};
    hooks.sayMessage = noteSaid;
    netSetFrontendHooks(&hooks);
}

// Two kinds of test share this fixture. Some run several machines on the hub: lan->on executes
// code as one machine, and lan->run lets time pass so that packets arrive. Others fill the
// process's own netgame with table() and call the functions directly, without traffic.
class Players : public nettest::HubTest {
protected:
    // Opens the machine that holds slot 0. The mission is stored before the machine becomes
    // master.
    Machine& master() {
        Machine& m = opened("Mara");
        lan->on(m, [] {
            networkStorScriptInfo("duel", "duel.int");
            networkSetMaster();
        });
        return m;
    }
    // Joins the first game found. The first 100 ms let the game become known before index 0 is
    // asked for, the second let the connection finish. Joiners get slots in the order of these
    // calls, so after the master the first one has slot 1 and the next slot 2.
    Machine& joiner(const char* name) {
        Machine& j = opened(name);
        lan->on(j, [] { networkOpenGame(); });
        lan->run(100);
        lan->on(j, [] { networkSendConnect(0); });
        lan->run(100);
        return j;
    }
    // The game started and every clock synchronised.
    void startAll(Machine& m, std::vector<Machine*> slaves) {
        // The order matters: the slaves must have heard of the start before they wait for
        // synchronisation, and the master goes first. The last run delivers what the waiting sent.
        lan->on(m, [] { networkStartgame(); });
        lan->run(100);
        lan->on(m, [] { EXPECT_EQ(networkWaitSync(), 1); });
        for (Machine* s : slaves) lan->on(*s, [] { EXPECT_EQ(networkWaitSync(), 1); });
        lan->run(100);
    }
    // A table of the process's own netgame: slot i named names[i] with
    // flags and state (a free slot where the name is empty).
    struct Slot {
        const char* name;
        u32 flags;
        i32 state;
    };
    // Fills the slots from 0 upwards and leaves those beyond the list as they were. The list must
    // not be longer than the player table.
    static void table(std::initializer_list<Slot> slots) {
        NetGame& g = netgame();
        int i = 0;
        for (const Slot& s : slots) {
            PlayerRecord& r = g.players[static_cast<size_t>(i)];
            // Clears what an earlier table left in the record, such as a ship or team bits, before
            // the new values go in.
            r = PlayerRecord{};
            copyTextField(r.name, kNetNameBytes, s.name);
            r.flags = s.flags;
            r.state = s.name[0] ? s.state : kSlotFree;
            // A used record carries its own index and a free one -1.
            r.slot = s.name[0] ? i : -1;
            ++i;
        }
    }
};

// ---- player settings --------------------------------------------------------------

TEST_F(Players, TheShipChoicesHoldTwenty) {
    // 22 names go in and the first 20 stay; ship20 and ship21 are dropped and do not push out
    // older ones.
    for (int i = 0; i < 22; ++i) networkMarkShipChoice(("ship" + std::to_string(i)).c_str());
    const std::vector<std::string> choices = networkGetShipChoices();
    ASSERT_EQ(choices.size(), 20u);
    EXPECT_EQ(choices.back(), "ship19");
    // A null name empties the list.
    networkMarkShipChoice(nullptr);
    EXPECT_TRUE(networkGetShipChoices().empty());
    // A name of 40 characters is cut to 31.
    networkMarkShipChoice(std::string(40, 'L').c_str());
    EXPECT_EQ(networkGetShipChoices()[0], std::string(31, 'L'));
}

// One call gives one name and moves on, so the position is kept between calls. Free slots are
// skipped and robots are included.
TEST_F(Players, EnumerationGivesTheLocalPlayerFirstThenWrapsAround) {
    constexpr u32 kHuman = kPlayerHuman, kLocal = kPlayerHuman | kPlayerLocal;
    table({{"Ann", kHuman, kSlotInGame},
           {"", 0, kSlotFree},
           {"Me", kLocal, kSlotInGame},
           {"Bot", kPlayerLocal, kSlotInGame},
           {"Joe", kHuman, kSlotJoining}});
    std::vector<std::string> names;
    // Seven calls cover one round and the start of the next: Me from slot 2, then slots 0, 3 and
    // 4, then null for the end, then Me and Ann again.
    for (int i = 0; i < 7; ++i) {
        const char* n = networkEnumPlayers();
        names.push_back(n ? n : "(null)");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Me", "Ann", "Bot", "Joe", "(null)", "Me", "Ann"}));
    // Names and their ships.
    copyTextField(netgame().players[0].ship, kNetNameBytes, "fighter");
    // Names are matched without regard to case, and an unknown name gives null.
    EXPECT_STREQ(EnumShip("ANN"), "fighter");
    EXPECT_EQ(EnumShip("nobody"), nullptr);
    EXPECT_EQ(networkIsHuman("Ann"), 1);
    EXPECT_EQ(networkIsHuman("Bot"), 0);
    EXPECT_EQ(networkIsHuman("nobody"), 0);
}

// Unlike the enumeration, this list follows the slot order, with the local player in its own
// place.
TEST_F(Players, TheNameListHoldsTheLocalPlayerOnce) {
    struct Case {
        const char* what;
        i32 localState;
        std::vector<std::string> names;
    };
    // Old and Me are both in state kSlotLocal in the second row, but Old is left out and Me is
    // listed because of the local flag.
    const Case cases[] = {
        {"in the game", kSlotInGame, {"Ann", "Me", "Joe"}},
        {"before any role", kSlotLocal, {"Ann", "Me", "Joe"}},
    };
    for (const Case& c : cases) {
        table({{"Ann", kPlayerHuman, kSlotConnected},
               {"Me", kPlayerHuman | kPlayerLocal, c.localState},
               {"Old", kPlayerHuman, kSlotLocal},
               {"Joe", kPlayerHuman, kSlotJoining}});
        EXPECT_EQ(networkGetPlayerNames(), c.names) << c.what;
    }
    char master[kNetNameBytes];
    // The master is found by its flag, so there is no name until slot 3 gets it.
    EXPECT_EQ(networkGetMasterName(master, sizeof master), 0);
    netgame().players[3].flags |= kPlayerMaster;
    EXPECT_EQ(networkGetMasterName(master, sizeof master), 1);
    EXPECT_STREQ(master, "Joe");
}

// The other bits of a player's flags must not change through a team call, whatever the caller
// passes.
TEST_F(Players, TeamsTakeOnlyTheTeamBits) {
    table({{"Ann", kPlayerHuman, kSlotInGame}, {"Me", kPlayerHuman | kPlayerLocal, kSlotInGame}});
    struct Case {
        const char* name;
        u32 team;
        int result;
        u32 flags;  // Ann's afterwards
    };
    // The rows build on each other. Ann has team B from the first row, the second adds team A and
    // so gives both, and 0 clears the two. The master and local bits passed in the second row are
    // dropped.
    const Case cases[] = {
        {"ann", kPlayerTeamB, 1, kPlayerHuman | kPlayerTeamB},
        {"Ann", kPlayerTeamA | kPlayerMaster | kPlayerLocal, 1,
         kPlayerHuman | kPlayerTeamA | kPlayerTeamB},
        {"Ann", 0, 1, kPlayerHuman},
        {"nobody", kPlayerTeamA, 0, kPlayerHuman},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(networkSetTeam(c.name, c.team), c.result) << c.name;
        EXPECT_EQ(netgame().players[0].flags, c.flags) << c.name << " " << c.team;
    }
    networkSetTeam("Ann", kPlayerTeamA | kPlayerTeamB);
    // With both bits set, team A is reported.
    EXPECT_EQ(networkGetTeam("Ann"), kPlayerTeamA) << "team A first";
    EXPECT_EQ(networkGetTeam("Me"), 0u);
    // The ship and the name go to the record with the local flag, here slot 1, not to slot 0.
    networkChooseShip("cruiser");
    networkSetLocalName("Mo");
    EXPECT_STREQ(netgame().players[1].ship, "cruiser");
    EXPECT_STREQ(netgame().players[1].name, "Mo");
}

// The two functions split the slots by the local player's team: one leaves the team mates as
// receivers, the other the opponents.
TEST_F(Players, TeamReceiversFollowTheLocalTeam) {
    table({{"Me", kPlayerHuman | kPlayerLocal | kPlayerTeamA, kSlotInGame},
           {"Ann", kPlayerHuman | kPlayerTeamA, kSlotInGame},
           {"Bob", kPlayerHuman | kPlayerTeamB, kSlotInGame}});
    // Slot 2 is a receiver from the start, so the 1 shows that this call changed nothing.
    networkSelectTeamReceivers(0, 1);
    EXPECT_EQ(networkGetReceiver(2), 1) << "a flag other than 0 does nothing";
    networkSelectTeamReceivers(0, 0);
    EXPECT_EQ(networkGetReceiver(1), 1);
    EXPECT_EQ(networkGetReceiver(2), 0);
    networkSelectOtherTeamReceivers(0, 0);
    EXPECT_EQ(networkGetReceiver(1), 0);
    EXPECT_EQ(networkGetReceiver(2), 1);
    // A nonzero value reads back as 1.
    networkSetReceiver(1, 5);
    EXPECT_EQ(networkGetReceiver(1), 1);
    // Slot 40 is outside the table: setting it is ignored and reading it gives 0.
    networkSetReceiver(40, 1);
    EXPECT_EQ(networkGetReceiver(40), 0);
}

// ---- robots and ships ----------------------------------------------------------------

TEST_F(Players, RobotsAreTheMastersAndAnnouncedToEveryone) {
    // The robot takes the first free slot, 2, behind the master and Ann, and her machine learns of
    // it through a packet.
    Machine& m = master();
    Machine& a = joiner("Ann");
    EXPECT_EQ(lan->on(a, [] { return networkRegisterRobot("Spy", "drone"); }), 0)
        << "a slave registers no robot";
    EXPECT_EQ(lan->on(m, [] { return networkRegisterRobot("Bot", "drone"); }), 1);
    lan->run(100);
    // The robot is local to the master and has no human bit; it is in the game at once, without
    // joining.
    EXPECT_EQ(m.slot(2).flags, kPlayerLocal);
    EXPECT_EQ(m.slot(2).state, kSlotInGame);
    EXPECT_STREQ(a.slot(2).name, "Bot");
    EXPECT_STREQ(a.slot(2).ship, "drone");
    EXPECT_EQ(a.slot(2).flags, 0u) << "on the slave the robot is not local";
    EXPECT_EQ(m.ng().playerCount, 3);
    EXPECT_TRUE(m.logged("networkRegisterRobot:  ng.num_players=3. id assigned 2.\n"));
    // No free slot.
    for (int i = 3; i < kNetPlayerSlots; ++i) m.slot(i).state = kSlotInGame;
    // With the slots from 3 up marked as taken the table is full, and registration reports 0
    // instead of replacing a player.
    EXPECT_EQ(lan->on(m, [] { return networkRegisterRobot("Max", "drone"); }), 0);
    EXPECT_TRUE(m.logged("No game slots available for robot Max.\n"));
}

// Both machines register the ball themselves, and it has a fixed slot. The local flag is set on
// the master alone, which decides who simulates it.
TEST_F(Players, ASecondBallOnlyRenamesTheFirst) {
    Machine& m = master();
    Machine& a = joiner("Ann");
    for (Machine* x : {&m, &a})
        EXPECT_EQ(lan->on(*x, [] { return networkRegisterBall("Ball", "sphere"); }), 1);
    EXPECT_EQ(m.slot(kNetBallSlot).flags, kPlayerLocal | kPlayerBall);
    EXPECT_EQ(a.slot(kNetBallSlot).flags, kPlayerBall) << "the master simulates the ball";
    // Taken before the second registration, so an extra player would show as a higher count.
    const int count = m.ng().playerCount;
    EXPECT_EQ(lan->on(m, [] { return networkRegisterBall("Orb", "cube"); }), 1);
    EXPECT_STREQ(m.slot(kNetBallSlot).name, "Orb");
    EXPECT_STREQ(m.slot(kNetBallSlot).ship, "cube");
    EXPECT_EQ(m.ng().playerCount, count) << "nothing installed";
    EXPECT_TRUE(m.logged("Robot BALL slot in use by Ball (sphere).  Replacing with Orb (cube).\n"));
}

// Checks what binding a ship to a player sets: its position, the friendly flag, the weapon damage
// and the motion smoothing.
TEST_F(Players, ShipsAreBoundAndSpreadFromTheirSlot) {
    constexpr u32 kHuman = kPlayerHuman;
    // The free slot 1 puts Ann in slot 2 and Bob in slot 3, so the positions below show that the
    // slot index counts and not the order of the players.
    table({{"Me", kHuman | kPlayerLocal | kPlayerTeamA, kSlotInGame},
           {"", 0, kSlotFree},
           {"Ann", kHuman | kPlayerTeamA, kSlotInGame},
           {"Bob", kHuman | kPlayerTeamB, kSlotInGame}});
    netgame().typeFlags = kNetTeamGame | kNetIpx;
    ShipRecord* ann = shipAlloc();
    ShipRecord* bob = shipAlloc();
    ShipRecord* own = shipAlloc();
    // Binding writes the starting position into the ship's object, so there must be one.
    for (ShipRecord* s : {ann, bob, own}) s->object = objectCreate();
    std::strcpy(bob->className, "advanced cruiser");
    // Bob is an opponent but starts as friendly, so the test sees the flag being taken away and
    // not merely left unset.
    bob->flags |= kShipFriendly;
    // The clock seeds the generator, so a fixed time makes the draws repeatable below.
    dev->clock.set(123456);
    EXPECT_EQ(networkAddShip(ann, "Ann"), 1);
    // The spread draws of the generator seeded with the clock.
    randomSeed(123456);
    // The first draw belongs to z and the second to y. A remainder of 0 to 20 gives -8000 to 12000
    // in steps of 1000.
    const int r1 = randomNext(), r2 = randomNext();
    // x does not depend on the draws: 100000 plus 1000 for each slot index, so slot 2 gives 102000
    // and slot 3 gives 103000.
    EXPECT_EQ(ann->object->position.x, 102000.0f);
    EXPECT_EQ(ann->object->position.y, 1000.0f * static_cast<float>(r2 % 21) - 8000.0f);
    EXPECT_EQ(ann->object->position.z, 1000.0f * static_cast<float>(r1 % 21) - 8000.0f);
    EXPECT_EQ(networkAddShip(bob, "Bob"), 1);
    EXPECT_EQ(bob->object->position.x, 103000.0f);
    EXPECT_EQ(networkAddShip(own, "Me"), 1);
    EXPECT_EQ(netgame().ships[2], ann);
    EXPECT_EQ(netgame().ships[3], bob);
    // Team mates, the strong cruiser's weapons, the network-ship flag, the
    // motion smoothing of remote ships only.
    EXPECT_TRUE(ann->flags & kShipFriendly);
    EXPECT_FALSE(bob->flags & kShipFriendly);
    EXPECT_FALSE(own->flags & kShipFriendly) << "the local ship is left alone";
    EXPECT_EQ(bob->primaryDamage, 8);
    EXPECT_EQ(bob->secondaryDamage, 50);
    EXPECT_NE(ann->primaryDamage, 8);
    for (ShipRecord* s : {ann, bob, own}) EXPECT_TRUE(s->state2 & kShipNetworkShip);
    // A ship without an AI counts as not smoothed. The cast relies on the AI being an RShipIA.
    const auto smoothed = [](const ShipRecord* s) {
        return s->ai && static_cast<const RShipIA*>(s->ai)->netMotion;
    };
    EXPECT_TRUE(smoothed(ann));
    EXPECT_TRUE(smoothed(bob));
    EXPECT_FALSE(smoothed(own));
    // A null ship unbinds; an unknown name binds nothing.
    EXPECT_EQ(networkAddShip(nullptr, "Ann"), 1);
    EXPECT_EQ(netgame().ships[2], nullptr);
    // The ship itself is valid here; the unknown name alone makes the call return 0.
    EXPECT_EQ(networkAddShip(ann, "nobody"), 0);
}

// ---- script events and script data ------------------------------------------------------

TEST_F(Players, ScriptDataReachesThePlayersNamed) {
    // The recipient can be a name, null for everyone, or a team. heard() counts how often a
    // machine's procedure got a given text.
    Machine& m = master();
    Machine& a = joiner("Ann");
    Machine& b = joiner("Bob");
    startAll(m, {&a, &b});
    // "ann" finds Ann, as names match without regard to case.
    lan->on(m, [] { networkSendScriptData("ann", "for Ann"); });
    lan->run(100);
    EXPECT_EQ(heard(a, kEventScriptData, "for Ann"), 1);
    EXPECT_EQ(heard(b, kEventScriptData, "for Ann"), 0);
    // Everyone, the sender by its own procedure at once.
    lan->on(a, [] { networkSendScriptData(nullptr, "to all"); });
    // Checked before lan->run, so the sender's own event cannot have come back over the network.
    EXPECT_EQ(heard(a, kEventScriptData, "to all"), 1);
    lan->run(100);
    for (Machine* x : {&m, &b}) EXPECT_EQ(heard(*x, kEventScriptData, "to all"), 1) << x->name;
    // A team.
    for (Machine* x : {&m, &a, &b}) lan->on(*x, [] { networkSetTeam("Bob", kPlayerTeamB); });
    lan->on(m, [] { networkSendScriptDataTeam(kPlayerTeamB, "blue"); });
    lan->run(100);
    EXPECT_EQ(heard(b, kEventScriptData, "blue"), 1);
    EXPECT_EQ(heard(a, kEventScriptData, "blue"), 0);
    // 199 characters at most.
    lan->on(m, [] { networkSendScriptData("Bob", std::string(250, 'd').c_str()); });
    lan->run(100);
    // The 250 characters arrive cut to 199, not refused.
    EXPECT_EQ(heard(b, kEventScriptData, std::string(199, 'd')), 1);
}

// Mara is the local player, so the data goes straight to her own procedure.
TEST_F(Players, DataToTheLocalPlayerIsHeardAtOnceAndNotSent) {
    Machine& m = master();
    Machine& a = joiner("Ann");
    startAll(m, {&a});
    lan->on(m, [] { networkSendScriptData("Mara", "self"); });
    EXPECT_EQ(heard(m, kEventScriptData, "self"), 1);
    // Sequence numbers are for packets; using one up here would leave a gap without a packet.
    EXPECT_EQ(m.ng().scriptSendSequence[0], 0) << "no sequence number taken";
    lan->run(100);
    // Still one event after 100 ms, so no copy came back through the hub and Ann heard nothing.
    EXPECT_EQ(nettest::ScriptEvents::total(), 1);
}

// Adds and opens the machine by hand instead of through opened(), so no script procedure is
// registered.
TEST_F(Players, EventsWithoutAProcedureAreLogged) {
    Machine& m = lan->add("Mara");
    lan->open(m, "Mara");
    lan->on(m, [] {
        // This is event type 3 in the log. An event nobody listens for costs a log line and
        // nothing more, also for type 7.
        networkDoCallback(kEventPlayerLeft, "Bob");
        networkDoCallback(7, "x");
        EXPECT_EQ(networkSetCallback(5, nullptr, 0), 0);
    });
    EXPECT_TRUE(m.logged("note: no networkCallback has been registered by script for type 3.\n"));
    EXPECT_TRUE(m.logged("note: no networkCallback has been registered by script for type 7.\n"));
    EXPECT_EQ(nettest::ScriptEvents::total(), 0);
}

// A machine in a running game (slot 0) with a peer as the master in slot 1.
class FromAPeer : public Players {
protected:
    // Writes the player table directly, so no joining is needed. The peer stands behind slots 1
    // and 2, the master and its robot, so packets naming either slot come from the same node.
    void SetUp() override {
        Players::SetUp();
        victim = &opened("Vera");
        peer = std::make_unique<nettest::Peer>();
        NetGame& g = victim->ng();
        g.players[0].slot = 0;
        g.players[0].state = kSlotInGame;
        g.players[1] = peer->asPlayer("Pia", 1, kSlotInGame, kPlayerHuman | kPlayerMaster);
        g.players[2] = peer->asPlayer("Bot", 2, kSlotInGame, 0);
        g.netState = kNetRunning;
    }
    // The peer goes before the base class takes down the rest.
    void TearDown() override {
        peer.reset();
        Players::TearDown();
    }
    // Hands the victim one packet and returns what it logged for that packet alone, since the log
    // is cleared first. The packet carries the victim's game id, so what is tested is the payload
    // and not the header.
    std::string deliver(const Bytes& payload, int type) {
        victim->log.clear();
        peer->send(victim->slot(0), nettest::packet(victim->ng().gameId, type, payload));
        lan->on(*victim, [] { listen(); });
        return victim->log;
    }
    // Builds the payload: destination, sender and sequence number in one byte each, then the text
    // from byte 3. The bytes start as zero, so a short text is terminated.
    static Bytes scriptData(int destination, int sender, int sequence, const std::string& text) {
        Bytes b(kScriptDataBytes, 0);
        b[0] = static_cast<u8>(destination);
        b[1] = static_cast<u8>(sender);
        b[2] = static_cast<u8>(sequence);
        nettest::putText(b, 3, text);
        return b;
    }
    // Refers to the machine opened in SetUp; it is not owned here.
    Machine* victim = nullptr;
    std::unique_ptr<nettest::Peer> peer;
};

// The sender's sequence number tells a repeated packet from a new one with the same text.
TEST_F(FromAPeer, ADuplicateIsHeardOnce) {
    deliver(scriptData(0, 1, 1, "one"), kScriptData);
    const std::string log = deliver(scriptData(0, 1, 1, "one"), kScriptData);
    EXPECT_NE(log.find("listenSCRIPT_DATA:  warning, duplicate data from 1 heard. ignoring.\n"),
              std::string::npos);
    EXPECT_EQ(heard(*victim, kEventScriptData, "one"), 1);
    // The last eight numbers are remembered.
    for (int s = 2; s <= 9; ++s) deliver(scriptData(0, 1, s, "n"), kScriptData);
    // After 2 to 9 the eight remembered numbers no longer include 1, so this packet passes as new.
    deliver(scriptData(0, 1, 1, "one"), kScriptData);
    EXPECT_EQ(heard(*victim, kEventScriptData, "one"), 2) << "1 was nine numbers ago";
    // 9 is still remembered and is ignored: "n" was heard for 2 to 9, eight times.
    deliver(scriptData(0, 1, 9, "n"), kScriptData);
    EXPECT_EQ(heard(*victim, kEventScriptData, "n"), 8);
}

// Remembered sequence numbers must not outlive the player, or the first packets of the next one in
// that slot would be taken for duplicates.
TEST_F(FromAPeer, ANewPlayerInAFreedSlotIsHeardFromTheStart) {
    deliver(scriptData(0, 1, 1, "old"), kScriptData);
    // Pia leaves; another player takes slot 1 from the same machine and
    // starts counting at 1 again.
    deliver(nettest::record("Pia", 1, kSlotInGame, kPlayerHuman, peer->node()), kDisconnect);
    // The rest makes sense only if the disconnect really freed the slot.
    ASSERT_EQ(victim->slot(1).state, kSlotFree);
    victim->slot(1) = peer->asPlayer("Pat", 1, kSlotInGame, kPlayerHuman | kPlayerMaster);
    deliver(scriptData(0, 1, 1, "new"), kScriptData);
    EXPECT_EQ(heard(*victim, kEventScriptData, "new"), 1);
}

TEST_F(FromAPeer, ScriptDataOutsideTheSlotsOrInTheVictimsNameIsDropped) {
    struct Case {
        const char* what;
        Bytes payload;
        const char* line;
    };
    // In the range messages the number after "at" is the byte's place in the payload: 0 for the
    // destination, 1 for the sender. The last two senders are valid indexes, but slot 0 is the
    // victim itself and slot 3 holds nobody.
    const Case cases[] = {
        {"destination 200", scriptData(200, 1, 1, "x"), "200 at 0 out of range"},
        {"sender 200", scriptData(0, 200, 1, "x"), "200 at 1 out of range"},
        {"the local slot as sender", scriptData(0, 0, 1, "x"), "slot 0 is this machine's"},
        {"another player's slot", scriptData(0, 3, 1, "x"), "slot 3 is free"},
    };
    for (const Case& c : cases) {
        const std::string log = deliver(c.payload, kScriptData);
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
    }
    EXPECT_EQ(nettest::ScriptEvents::total(), 0);
    // Data for a slot not in the game is not raised.
    victim->slot(0).state = kSlotSynchronised;
    deliver(scriptData(0, 1, 1, "early"), kScriptData);
    EXPECT_EQ(nettest::ScriptEvents::total(), 0);
}

// ---- chat and options -----------------------------------------------------------------

TEST_F(Players, ChatLinesGoToTheReceivers) {
    Machine& m = master();
    Machine& a = joiner("Ann");
    Machine& b = joiner("Bob");
    // Bob joined second and has slot 2, so Ann takes him off her receivers before she sends.
    lan->on(a, [] {
        networkSetReceiver(2, 0);
        networkSendMessage("hello master");
    });
    lan->run(100);
    // Before the game, outside the set-up screens, a line is not shown.
    EXPECT_TRUE(m.logged("netchatRelayMessage:  squelching [Ann: hello master]\n"));
    EXPECT_FALSE(b.logged("squelching")) << "Bob was no receiver";
}

// The payload holds the sender at byte 0 and the destination at byte 2, 16 bits each, and the text
// from byte 4. The destination stays 0, the victim's slot, until the last packet.
TEST_F(FromAPeer, AChatLineSpeaksOnlyForItsSender) {
    Bytes message(kMessageBytes, 0);
    nettest::put16(message, 0, 1);
    nettest::putText(message, 4, "hi");
    hearChat();
    deliver(message, kMessage);
    nettest::put16(message, 0, 2);  // the robot's slot, from the master: allowed
    deliver(message, kMessage);
    EXPECT_EQ(said(), (std::vector<std::string>{"Pia: hi", "Bot: hi"}));
    said().clear();
    // Nobody is in slot 4, so the line is refused and not shown under an empty name.
    nettest::put16(message, 0, 4);
    EXPECT_NE(deliver(message, kMessage).find("slot 4 is free"), std::string::npos);
    nettest::put16(message, 2, 1);  // to another player: only logged
    nettest::put16(message, 0, 1);
    EXPECT_NE(deliver(message, kMessage).find("Received message packet from Pia(1) to Pia(1)\n"),
              std::string::npos);
    // The list was cleared after the two accepted lines, so neither the refused line nor the one
    // for slot 1 was shown.
    EXPECT_TRUE(said().empty());
}

// Coming from the master's machine is not enough: the robot in slot 2 shares its node, but the
// slot named must carry the master flag.
TEST_F(FromAPeer, OptionsAreTakenOnlyFromTheMastersSlot) {
    lan->on(*victim, [] {
        netmiscInitOptions();
        // The slot needs an option before a value can be received for it.
        netmiscParseOptions(0, "button 0 1 2");
    });
    Bytes options(kOptionsBytes, 0);
    nettest::put16(options, 0, 2);  // the robot's slot, from the master's node
    // The values follow the two 16-bit slot numbers, so byte 4 is the low byte of the first one.
    options[4] = 7;
    EXPECT_NE(deliver(options, kOptions).find("slot 2 is not the master's"), std::string::npos);
    nettest::put16(options, 0, 1);
    deliver(options, kOptions);
    EXPECT_EQ(lan->on(*victim, [] { return netmiscGetOptionSlot(0)->value; }), 7u);
}

// A cursor moves on by one slot a call, whether or not that slot gets a packet. The six calls
// cover slots 0 to 5, and the packets go to slots 1 and 4.
TEST_F(FromAPeer, OptionsGoToOneSlotPerCall) {
    nettest::Peer second;
    NetGame& g = victim->ng();
    g.players[1].state = kSlotConnected;
    g.players[2] = PlayerRecord{};
    // Slots 3 and 4 share one machine, so the destination in the packet has to show which of them
    // was served.
    g.players[3] = second.asPlayer("Low", 3, kSlotLocal, kPlayerHuman);
    g.players[4] = second.asPlayer("Sam", 4, kSlotJoining, kPlayerHuman);
    const u8 values[4] = {1, 2, 3, 4};
    for (int call = 0; call < 6; ++call)
        lan->on(*victim, [&] { networkSendOptions(values, sizeof values); });
    EXPECT_EQ(g.optionsCursor, 6);
    const std::vector<Bytes> pia = peer->drain();
    ASSERT_EQ(pia.size(), 1u) << "slot 0 is local, slot 2 free";
    // The payload starts behind a header of 7 bytes, with the type at byte 4. That puts the sender
    // at 7, the destination at 9 and the four values at 11 to 14.
    EXPECT_EQ(pia[0][4], kOptions);
    EXPECT_EQ(pia[0][7], 0) << "from slot 0";
    EXPECT_EQ(pia[0][9], 1) << "to slot 1";
    EXPECT_EQ(pia[0][11], 1);
    EXPECT_EQ(pia[0][14], 4);
    // The packet has its full size although four bytes of values were given.
    EXPECT_EQ(pia[0].size(), 7u + kOptionsBytes);
    const std::vector<Bytes> others = second.drain();
    ASSERT_EQ(others.size(), 1u) << "slot 3 is below 52; slot 4 hears it";
    EXPECT_EQ(others[0][9], 4);
}

}  // namespace
