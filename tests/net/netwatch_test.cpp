// The silence watch and the hand-over of the master role between machines
// on the hub: a lone survivor crowns itself, the others choose the first
// live player, a leaving master offers the role, stray hand-over packets
// crown nobody, and the ball robot follows the master.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hubtest.h"
#include "krx/core/textfield.h"
#include "net/netplayers.h"
#include "net/netproto.h"
#include "net/netwatch.h"
#include "net/network.h"
#include "packets.h"
#include "ship/core/ship.h"
#include "support/reset_all.h"

namespace {

using nettest::Bytes;
using nettest::Machine;
using nettest::netMotionOf;

class Watch : public nettest::HubTest {
protected:
    // The new-master events any machine raised.
    static int newMasters() {
        int n = 0;
        for (const nettest::HeardEvent& h : nettest::heardEvents()) n += h.event == kEventNewMaster;
        return n;
    }
    // Whether the log holds the lines in this order.
    static bool inOrder(const std::string& log, const std::vector<std::string>& lines) {
        size_t at = 0;
        for (const std::string& line : lines) {
            at = log.find(line, at);
            if (at == std::string::npos) return false;
            at += line.size();
        }
        return true;
    }
    // Mara the master, Ann and Bob in a running game; Mara hands the role
    // over to Ann and leaves while Bob is busy (he takes no pass: what
    // reaches him waits).
    void handOverPastBob() {
        game({"Mara", "Ann", "Bob"});
        machines[2]->frozen = true;
        lan->on(*machines[0], [] { networkClose(); });
        ASSERT_TRUE(machines[0]->logged("Your throne is accepted by Ann.\n")) << machines[0]->log;
    }
    // Runs until the machine becomes master (at most `ms`); the largest
    // silence word of `slot` it showed before.
    int runUntilMaster(Machine& m, int slot, u32 ms) {
        int highest = 0;
        bool crowned = false;
        lan->everyPass = [&] {
            if (crowned || (crowned = isMaster(m))) return;
            highest = std::max(highest, m.ng().silence[static_cast<size_t>(slot)]);
        };
        for (u32 t = 0; t < ms && !isMaster(m); t += nettest::kPassMs) lan->pass();
        lan->everyPass = nullptr;
        return highest;
    }
};

TEST_F(Watch, TheLastSlaveCrownsItselfWhenTheMasterFallsSilent) {
    game({"Mara", "Jon"});
    Machine& mara = *machines[0];
    Machine& jon = *machines[1];
    mara.frozen = true;
    const int highest = runUntilMaster(jon, 0, 30000);
    ASSERT_TRUE(isMaster(jon));
    EXPECT_EQ(highest, kSilenceLimit) << "350 passes are not yet silence; the 351st is";
    EXPECT_TRUE(
        jon.logged("checkTickerTimeout:  PANIC!  Haven't heard from the master's Avatar "
                   "Mara(0) in a while!\n"));
    EXPECT_TRUE(
        jon.logged("checkTickerTimeout:  Since i'm the last one left, I'll be the "
                   "master.\n"));
    EXPECT_TRUE(jon.slot(1).flags & kPlayerMaster);
    EXPECT_FALSE(jon.slot(0).flags & kPlayerMaster);
    EXPECT_EQ(jon.ng().silence[0], 0) << "the watch starts over";
    EXPECT_EQ(heard(jon, kEventNewMaster, "Jon"), 1);
}

TEST_F(Watch, TheOthersChooseTheFirstLivePlayerWhoAnnouncesItself) {
    game({"Mara", "Ann", "Bob"}, true);
    Machine& mara = *machines[0];
    Machine& ann = *machines[1];
    Machine& bob = *machines[2];
    ShipRecord* ball = ann.ng().ships[kNetBallSlot];
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(netMotionOf(ball), nullptr)
        << "Ann's machine follows the ball from the master's data";
    ASSERT_FALSE(ann.slot(kNetBallSlot).flags & kPlayerLocal) << "the master simulates the ball";
    mara.frozen = true;
    runUntilMaster(ann, 0, 30000);
    ASSERT_TRUE(isMaster(ann));
    lan->run(100);
    EXPECT_TRUE(bob.logged("Sending treasonous abdication to Ann(1).\n"));
    EXPECT_TRUE(ann.logged("Master has chosen me to assume the throne!\n"));
    EXPECT_TRUE(bob.logged("The great Ann assumes the throne!\n"));
    EXPECT_FALSE(isMaster(bob));
    for (Machine* m : {&ann, &bob}) {
        SCOPED_TRACE(m->name);
        EXPECT_TRUE(m->slot(1).flags & kPlayerMaster);
        EXPECT_FALSE(m->slot(0).flags & kPlayerMaster);
        EXPECT_EQ(heard(*m, kEventNewMaster, "Ann"), 1);
        // The ball answers to Ann's machine now.
        EXPECT_EQ(std::memcmp(m->slot(kNetBallSlot).node, ann.slot(1).node, 6), 0);
    }
    EXPECT_TRUE(ann.slot(kNetBallSlot).flags & kPlayerLocal) << "Ann's machine simulates it";
    EXPECT_FALSE(bob.slot(kNetBallSlot).flags & kPlayerLocal);
    EXPECT_EQ(netMotionOf(ball), nullptr) << "and moves it by its own commands now";
    // The new master expels the silent one in its turn.
    lan->run(20000);
    EXPECT_TRUE(ann.logged("Master invokes EXTREME SANCTION on player Mara(0)!  "));
    EXPECT_EQ(ann.slot(0).state, kSlotFree);
    EXPECT_EQ(bob.slot(0).state, kSlotFree);
}

// The successor on Bob's machine (slot 2) when the master's word reaches
// its limit: Ann must be alive (her word below 350 after the pass's count).
TEST_F(Watch, ASuccessorMustBeAliveAndTheMasterSilent) {
    game({"Mara", "Ann", "Bob"});
    Machine& bob = *machines[2];
    struct Case {
        const char* what;
        i32 master, ann;  // the words before the watch counts them
        const char* line;
        i32 masterAfter;
    };
    const Case cases[] = {
        {"silent master, live Ann", kSilenceLimit, kSilenceLimit - 2,
         "Sending treasonous abdication to Ann(1).\n", 0},
        {"Ann at exactly the limit is not alive", kSilenceLimit, kSilenceLimit - 1,
         "Someone else has to convince you", 0},
        {"a master at exactly the limit is not silent", kSilenceLimit - 1, 0, nullptr,
         kSilenceLimit},
    };
    for (const Case& c : cases) {
        bob.log.clear();
        bob.ng().silence[0] = c.master;
        bob.ng().silence[1] = c.ann;
        lan->on(bob, [] { checkTickerTimeout(); });
        if (c.line) {
            EXPECT_TRUE(bob.logged(c.line)) << c.what << "\n" << bob.log;
        } else {
            EXPECT_FALSE(bob.logged("PANIC")) << c.what;
        }
        EXPECT_EQ(bob.ng().silence[0], c.masterAfter) << c.what;
        EXPECT_FALSE(isMaster(bob)) << c.what;
    }
}

TEST_F(Watch, TheMasterExpelsASilentPlayerButNotAJoinerInProgress) {
    game({"Mara", "Ann", "Bob"});
    Machine& mara = *machines[0];
    machines[1]->frozen = true;
    machines[2]->frozen = true;
    mara.slot(2).eventFlags |= kEventJoinedInProgress;
    lan->run(20000);
    EXPECT_TRUE(mara.logged("Master invokes EXTREME SANCTION on player Ann(1)!  "));
    EXPECT_EQ(mara.slot(1).state, kSlotFree);
    EXPECT_EQ(mara.slot(2).state, kSlotInGame) << "Bob waits for his update";
}

TEST_F(Watch, AMasterIgnoresAbdicate) {
    game({"Mara", "Jon"});
    Machine& mara = *machines[0];
    Machine& jon = *machines[1];
    lan->on(jon, [] {
        const u32 master = 0;
        networkSendPacket(kAbdicate, &master);
    });
    lan->run(100);
    EXPECT_TRUE(mara.logged("listenABDICATE:  the master keeps its throne.\n"));
    EXPECT_TRUE(isMaster(mara));
    EXPECT_FALSE(isMaster(jon));
    EXPECT_FALSE(jon.logged("assumes the throne"));
}

TEST_F(Watch, AStrayCoronationCrownsNobody) {
    game({"Mara", "Jon"});
    Machine& jon = *machines[1];
    nettest::Peer stray;
    // Slots the stray port speaks for on Jon's machine.
    jon.slot(2) = stray.asPlayer("Sam", 2, kSlotInGame, kPlayerHuman);
    jon.slot(3) = stray.asPlayer("Rob", 3, kSlotInGame, 0);
    jon.slot(4) = stray.asPlayer("Lou", 4, kSlotConnected, kPlayerHuman);
    struct Case {
        const char* what;
        Bytes record;
        const char* line;
    };
    const u8* node = stray.node();
    const Case cases[] = {
        {"slot 9, a name nobody has", nettest::record("Zed", 9, kSlotInGame, kPlayerHuman, node),
         "slot 9 is free"},
        {"a player's slot under another name",
         nettest::record("Zed", 2, kSlotInGame, kPlayerHuman, node), "is no other player"},
        {"a robot's slot", nettest::record("Rob", 3, kSlotInGame, kPlayerHuman, node),
         "is no other player"},
        {"a player not in the game", nettest::record("Lou", 4, kSlotInGame, kPlayerHuman, node),
         "is no other player"},
    };
    for (const Case& c : cases) {
        jon.log.clear();
        stray.send(jon.slot(1), nettest::packet(jon.ng().gameId, kCorination, c.record));
        lan->run(20);
        EXPECT_TRUE(jon.logged(c.line)) << c.what << "\n" << jon.log;
        EXPECT_TRUE(jon.slot(0).flags & kPlayerMaster) << c.what;
        for (int slot = 1; slot < kNetPlayerSlots; ++slot)
            EXPECT_FALSE(jon.slot(slot).flags & kPlayerMaster) << c.what << " slot " << slot;
        EXPECT_EQ(newMasters(), 0) << c.what;
    }
}

TEST_F(Watch, ALeavingMasterHandsOverToTheFirstWhoAccepts) {
    game({"Mara", "Jon"});
    Machine& mara = *machines[0];
    Machine& jon = *machines[1];
    lan->on(mara, [] { networkClose(); });
    EXPECT_TRUE(mara.logged("Abdicating...Offering Jon..."));
    EXPECT_TRUE(mara.logged("Your throne is accepted by Jon.\n"));
    EXPECT_FALSE(mara.logged("timeout.\n"));
    EXPECT_TRUE(isMaster(jon));
    EXPECT_EQ(heard(jon, kEventNewMaster, "Jon"), 1);
}

// In the game the leaving master's wait runs the frame tick, whose receive
// loop may read the heir's T_CORINATION first: the acceptance counts all
// the same, and the next player is not offered the role as well.
TEST_F(Watch, AnAcceptanceReadByTheFrameTickCounts) {
    game({"Mara", "Ann", "Bob"});
    Machine& mara = *machines[0];
    Machine& ann = *machines[1];
    Machine& bob = *machines[2];
    lan->everyPass = [&] {
        if (netgameCurrent() == mara.game.get()) listen();
    };
    lan->on(mara, [] { networkClose(); });
    lan->everyPass = nullptr;
    EXPECT_TRUE(mara.logged("Your throne is accepted by Ann.\n")) << mara.log;
    EXPECT_FALSE(mara.logged("Offering Bob...")) << "one heir";
    EXPECT_FALSE(mara.logged("treasonous"));
    lan->run(100);
    EXPECT_TRUE(isMaster(ann));
    EXPECT_FALSE(isMaster(bob));
    EXPECT_EQ(heard(bob, kEventNewMaster, "Ann"), 1);
}

TEST_F(Watch, ALeavingMasterOffersEachPlayerTwoSecondsThenGivesUp) {
    game({"Mara", "Ann", "Bob"});
    Machine& mara = *machines[0];
    machines[1]->frozen = true;
    machines[2]->frozen = true;
    const u32 start = dev->clock.now();
    lan->on(mara, [] { abdicate(); });
    const u32 took = dev->clock.now() - start;
    EXPECT_TRUE(
        inOrder(mara.log, {"Abdicating...", "Offering Ann...", "timeout.\n", "Offering Bob...",
                           "timeout.\n", "No player found to accept the mantle...\n"}))
        << mara.log;
    EXPECT_GE(took, 2 * kAbdicateWaitMs);
    EXPECT_LT(took, 2 * kAbdicateWaitMs + 100);
    EXPECT_TRUE(isMaster(mara)) << "nobody took it";
}

// A leaving master whose offers are all lost: its DISCONNECT frees its slot,
// which is no master any more, and the others' watch takes the missing
// master for a silent one and elects one.
TEST_F(Watch, WhenEveryOfferIsLostTheWatchElectsOneMaster) {
    game({"Mara", "Ann", "Bob"});
    Machine& mara = *machines[0];
    Machine& ann = *machines[1];
    Machine& bob = *machines[2];
    // Every send fails until the last offer is out; the DISCONNECTs go.
    dev->network.failSend = host::NetStatus::NetworkDown;
    lan->everyPass = [&] {
        if (mara.logged("Offering Bob...")) dev->network.failSend = host::NetStatus::Ok;
    };
    lan->on(mara, [] { networkClose(); });
    lan->everyPass = nullptr;
    ASSERT_TRUE(mara.logged("No player found to accept the mantle...\n")) << mara.log;
    lan->run(100);
    for (Machine* m : {&ann, &bob}) {
        SCOPED_TRACE(m->name);
        ASSERT_EQ(m->slot(0).state, kSlotFree);
        EXPECT_EQ(masterSlots(*m), std::vector<int>{}) << "a freed slot is no master";
        lan->on(*m, [] { EXPECT_EQ(networkGetMasterSlot(), kNetNoPlayer); });
    }
    // Past the watch's limit of send passes, 50 ms each.
    lan->run(50 * (kSilenceLimit + 10));
    EXPECT_TRUE(ann.logged("checkTickerTimeout:  PANIC!  ") ||
                bob.logged("checkTickerTimeout:  PANIC!  "));
    EXPECT_NE(isMaster(ann), isMaster(bob)) << "exactly one master";
    const int master = isMaster(ann) ? 1 : 2;
    for (Machine* m : {&ann, &bob}) {
        SCOPED_TRACE(m->name);
        EXPECT_EQ(masterSlots(*m), std::vector<int>{master});
    }
    EXPECT_EQ(newMasters(), 2) << "each machine heard of it once";
}

// Only the master hands the role over, and another player takes it only
// from a master that fell silent here: while the master is heard, a
// joiner's T_CORINATION and ABDICATE are dropped.
TEST_F(Watch, NoPlayerTakesTheRoleFromALiveMaster) {
    game({"Mara", "Ann", "Bob"});
    Machine& ann = *machines[1];
    Machine& bob = *machines[2];
    struct Case {
        const char* what;
        int type;
        const char* line;
    };
    const Case cases[] = {
        {"Bob's coronation", kCorination,
         "listenCORINATION:  refused: the master Mara(0) is not silent.\n"},
        {"Bob's abdication", kAbdicate,
         "listenABDICATE:  refused: the master Mara(0) is not silent.\n"},
    };
    for (const Case& c : cases) {
        ann.log.clear();
        lan->on(bob, [&] {
            const u32 destination = 1;
            networkSendPacket(c.type, &destination);
        });
        lan->run(100);
        EXPECT_TRUE(ann.logged(c.line)) << c.what << "\n" << ann.log;
        for (Machine* m : machines) {
            EXPECT_EQ(masterSlots(*m), std::vector<int>{0}) << c.what << ": " << m->name;
            EXPECT_EQ(isMaster(*m), m == machines[0]) << c.what << ": " << m->name;
        }
        EXPECT_EQ(newMasters(), 0) << c.what;
    }
}

// A player that missed the whole hand-over (its packets lost) falls back on
// its watch: the master it knew falls silent, it offers the role to the
// heir, and the heir, master already, announces itself to it again.
TEST_F(Watch, APlayerWhoMissedTheHandOverHearsTheHeirAgain) {
    ASSERT_NO_FATAL_FAILURE(handOverPastBob());
    Machine& ann = *machines[1];
    Machine& bob = *machines[2];
    // What reached Bob meanwhile is lost.
    lose(bob);
    bob.frozen = false;
    EXPECT_EQ(masterSlots(bob), std::vector<int>{0});
    lan->run(50 * (kSilenceLimit + 10));
    EXPECT_TRUE(bob.logged("Sending treasonous abdication to Ann(1).\n")) << bob.log;
    EXPECT_TRUE(ann.logged("listenABDICATE:  the master keeps its throne.\n"));
    EXPECT_TRUE(bob.logged("The great Ann assumes the throne!\n"));
    EXPECT_TRUE(isMaster(ann));
    EXPECT_FALSE(isMaster(bob));
    for (Machine* m : {&ann, &bob}) EXPECT_EQ(masterSlots(*m), std::vector<int>{1}) << m->name;
    EXPECT_EQ(heard(bob, kEventNewMaster, "Ann"), 1);
}

// A player busy while the master hands over to the next and that one leaves
// in turn hears it all at once: the first heir's coronation comes while
// the master it knew is still in the game, and is taken once that master
// has left, before the heir's own hand-over.
TEST_F(Watch, HandOversHeardTogetherAreFollowedInOrder) {
    ASSERT_NO_FATAL_FAILURE(handOverPastBob());
    Machine& ann = *machines[1];
    Machine& bob = *machines[2];
    lan->run(100);
    lan->on(ann, [] { networkClose(); });
    ASSERT_TRUE(ann.logged("No player found to accept the mantle...\n")) << ann.log;
    bob.frozen = false;
    lan->run(100);
    EXPECT_TRUE(inOrder(bob.log, {"listenCORINATION:  refused: the master Mara(0) is not silent.\n",
                                  "The great Ann assumes the throne!\n",
                                  "Master has chosen me to assume the throne!\n"}))
        << bob.log;
    EXPECT_EQ(heard(bob, kEventNewMaster, "Ann"), 1);
    EXPECT_EQ(heard(bob, kEventNewMaster, "Bob"), 1);
    EXPECT_TRUE(isMaster(bob));
}

// A master that has left keeps none of the role: its node, in no slot now,
// sends what only a master sends while Bob, who missed the hand-over, knows
// no master yet. All of it is dropped, and the heir is crowned by Bob's
// watch.
TEST_F(Watch, TheNodeOfAMasterThatLeftIsNoMaster) {
    game({"Mara", "Ann", "Bob"});
    Machine& mara = *machines[0];
    Machine& ann = *machines[1];
    Machine& bob = *machines[2];
    bob.frozen = true;
    lan->on(mara, [] { abdicate(); });
    ASSERT_TRUE(mara.logged("Your throne is accepted by Ann.\n")) << mara.log;
    // What reached Bob of the hand-over is lost.
    lose(bob);
    // Mara leaves the game, her port still open, and speaks as a master.
    lan->on(mara, [] {
        for (const u32 to : {1u, 2u}) {
            const u32 block[2] = {to, 0};
            networkSendPacket(kDisconnect, block);
        }
        const u32 expelAnn[2] = {2, 1};
        networkSendPacket(kForceDisconnect, expelAnn);
        const u32 toBob = 2;
        networkSendPacket(kStartGame, &toBob);
        networkSendPacket(kSyncDone, &toBob);
        Bytes shot(56, 0);
        nettest::putText(shot, 0, "Ball");
        sendPacketSend(kNamedPhoton, shot.data(), static_cast<int>(shot.size()),
                       netgame().players[2]);
        netgame().players[0].flags |= kPlayerMaster;
        const u32 herself[2] = {0, 2};
        networkSendPacket(kDirectConnect, herself);
    });
    mara.frozen = true;
    bob.frozen = false;
    lan->pass();
    ASSERT_TRUE(bob.logged("LISTEN: heard type 10\n")) << bob.log;
    struct Case {
        int type;
        const char* why;
    };
    const Case cases[] = {
        {kForceDisconnect, "not from the master"}, {kStartGame, "not from the master"},
        {kSyncDone, "not from the master"},        {kNamedPhoton, "not from a player in the game"},
        {kDirectConnect, "not from the master"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(
            bob.logged("listen:  dropped type " + std::to_string(c.type) + " (" + c.why + ")"))
            << c.type << "\n"
            << bob.log;
    EXPECT_EQ(bob.slot(0).state, kSlotFree);
    EXPECT_EQ(bob.slot(1).state, kSlotInGame) << "Ann is not expelled";
    EXPECT_EQ(bob.ng().netState, kNetRunning);
    EXPECT_EQ(masterSlots(bob), std::vector<int>{});
    // Bob's watch finds no master and offers the role to Ann, master
    // already, whose coronation he takes.
    lan->run(50 * (kSilenceLimit + 10));
    EXPECT_TRUE(bob.logged("Sending treasonous abdication to Ann(1).\n")) << bob.log;
    EXPECT_TRUE(bob.logged("The great Ann assumes the throne!\n")) << bob.log;
    EXPECT_TRUE(isMaster(ann));
    for (Machine* m : {&ann, &bob}) EXPECT_EQ(masterSlots(*m), std::vector<int>{1}) << m->name;
}

// A player that answers the heir's coronation with one of its own crowns
// nobody: the others crown the heir the leaving master named.
TEST_F(Watch, AClaimThatAnswersTheHeirsCoronationIsNotTaken) {
    game({"Mara", "Ann", "Bob", "Cid"});
    Machine& mara = *machines[0];
    Machine& ann = *machines[1];
    Machine& bob = *machines[2];
    Machine& cid = *machines[3];
    bool answered = false;
    lan->everyPass = [&] {
        if (answered ||
            !bob.logged("listenCORINATION:  refused: the master Mara(0) is not silent.\n"))
            return;
        answered = true;
        lan->on(bob, [] {
            for (const u32 to : {0u, 1u, 3u}) networkSendPacket(kCorination, &to);
        });
    };
    lan->on(mara, [] { networkClose(); });
    lan->everyPass = nullptr;
    ASSERT_TRUE(answered);
    EXPECT_TRUE(mara.logged("Your throne is accepted by Ann.\n")) << mara.log;
    lan->run(100);
    EXPECT_TRUE(isMaster(ann));
    for (Machine* m : {&ann, &bob, &cid}) {
        SCOPED_TRACE(m->name);
        EXPECT_EQ(masterSlots(*m), std::vector<int>{1});
        EXPECT_EQ(heard(*m, kEventNewMaster, "Bob"), 0);
    }
    EXPECT_FALSE(isMaster(bob));
    EXPECT_FALSE(isMaster(cid));
    EXPECT_EQ(heard(cid, kEventNewMaster, "Ann"), 1);
    EXPECT_TRUE(cid.logged("The great Ann assumes the throne!\n")) << cid.log;
}

// The leaving master takes the acceptance of the player it offered the role
// alone: a claim from another player while Ann is offered it is refused, and
// that player is offered the role in its turn.
TEST_F(Watch, ALeavingMasterTakesOnlyTheAcceptanceOfThePlayerItOffered) {
    game({"Mara", "Ann", "Bob"});
    Machine& mara = *machines[0];
    Machine& bob = *machines[2];
    machines[1]->frozen = true;
    bool claimed = false;
    lan->everyPass = [&] {
        if (claimed || !mara.logged("Offering Ann...")) return;
        claimed = true;
        lan->on(bob, [] {
            const u32 to = 0;
            networkSendPacket(kCorination, &to);
        });
    };
    lan->on(mara, [] { abdicate(); });
    lan->everyPass = nullptr;
    ASSERT_TRUE(claimed);
    EXPECT_TRUE(inOrder(
        mara.log, {"Offering Ann...", "abdicate:  refused: Bob(2) was not offered the throne.\n",
                   "timeout.\n", "Offering Bob...", "Your throne is accepted by Bob.\n"}))
        << mara.log;
    EXPECT_FALSE(isMaster(mara));
    EXPECT_TRUE(isMaster(bob));
}

}  // namespace
