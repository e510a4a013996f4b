// The netgame protocol between machines on the hub: announcements,
// refusals, eviction, reconnection, the start and its synchronisation,
// joining in progress, leaving and expelling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hubtest.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "krx/input/input.h"
#include "net/netchat.h"
#include "net/netface.h"
#include "net/netplayers.h"
#include "net/nettraffic.h"
#include "packets.h"
#include "sdb/sdb_writer.h"
#include "shell/paths.h"
#include "ship/core/ship.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

using nettest::Machine;

class Netgame : public nettest::HubTest {
protected:
    Machine& master(const char* name = "Mara") {
        Machine& m = opened(name);
        lan->on(m, [] { networkStorScriptInfo("duel", "duel.ndf"); });
        lan->host(m);
        return m;
    }
    Machine& searcher(const char* name) {
        Machine& j = opened(name);
        lan->search(j);
        return j;
    }
    Machine& joiner(const char* name) {
        Machine& j = searcher(name);
        lan->join(j);
        return j;
    }
    static int games(Machine& m) { return m.ng().gameCount; }
    // Every machine's netgame in the running state with the game started.
    void start(Machine& m) {
        lan->on(m, [] { networkStartgame(); });
        lan->run(100);
    }
    // The master's script reaches its wait first, then the slaves'.
    void sync(Machine& m, std::vector<Machine*> slaves) {
        lan->on(m, [] { EXPECT_EQ(networkWaitSync(), 1); });
        for (Machine* s : slaves) lan->on(*s, [] { EXPECT_EQ(networkWaitSync(), 1); });
        lan->run(100);
    }
};

TEST_F(Netgame, AJoinerWhoAsksTwiceKeepsOneAmendedEntry) {
    Machine& m = master();
    Machine& j = searcher("Jon");
    lan->search(j);
    ASSERT_EQ(games(j), 1);
    EXPECT_TRUE(j.logged("Got duplicate game duel, not adding (amending)\n"));
    const GameAnnouncement& entry = j.ng().games[0];
    EXPECT_STREQ(entry.master.name, "Mara");
    EXPECT_EQ(entry.gameId, m.ng().gameId);
    EXPECT_STREQ(entry.scriptName, "duel");
    EXPECT_STREQ(entry.missionFile, "duel.ndf");
}

TEST_F(Netgame, AnotherVersionHearsNoAnnouncement) {
    master();
    Machine& j = lan->add("Old");
    lan->open(j, "Old");
    copyTextField(j.ng().version, "v1.14 n1.14");
    lan->search(j);
    EXPECT_EQ(games(j), 0);
    EXPECT_TRUE(j.logged("BROADCASTING:  type 0\n"));
}

TEST_F(Netgame, TheThirteenthGameIsNotListed) {
    for (int i = 0; i < 13; ++i) master(("M" + std::to_string(i)).c_str());
    Machine& j = searcher("Jon");
    EXPECT_EQ(games(j), 12);
    EXPECT_TRUE(j.logged("No more slots available in my games list.\n"));
}

// The texts of the refusals, from a string database written for the test.
class Refusals : public Netgame {
protected:
    void SetUp() override {
        Netgame::SetUp();
        ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
        std::vector<std::string> texts(600);
        texts[375] = "%s: no room in %s";
        texts[592] = "%s: no room on your team in %s";
        texts[376] = "%s closed %s (100%%)";
        texts[377] = "%s knows your name already (%d%n%x)";
        std::string error;
        dir.write("Strings/ZOR_EN.SDB", sdbtool::writeStringDatabase(texts, &error));
        ASSERT_EQ(error, "");
        ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
        stringsSetResolveHook(gameResolvePath);
        ASSERT_EQ(stringsInit(), 1);
    }
    testsupport::TempDir dir;
};

TEST_F(Refusals, EachReasonShowsItsText) {
    struct Case {
        const char* what;
        int reason;
        const char* text;
    };
    const Case cases[] = {
        {"no slot", 0, "Mara: no room in duel"},
        {"no slot in a team game", 0, "Mara: no room on your team in duel"},
        {"a closed game", 1, "Mara closed duel (100%)"},
        {"a name in use", 2, "Mara knows your name already (%d%n%x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lan.reset();
        lan = std::make_unique<nettest::Lan>(*dev);
        const bool team = std::string(c.what).find("team") != std::string::npos;
        Machine& m = master();
        Machine& first = searcher("Ivo");
        Machine* second = nullptr;
        if (c.reason == 0 && !team) {
            lan->on(m, [] { networkSetMaxPlayers(2); });
            lan->join(first);
            second = &searcher("Uma");
        } else if (team) {
            // A team game whose team holds one player: the master.
            lan->on(m, [] {
                networkSetTypeFlag(kNetTeamGame, 1);
                networkSetTeam("Mara", kPlayerTeamA);
            });
            dir.write("scripts/duel.ndf", "teamamax=1\n");
            second = &first;
            lan->on(*second, [] {
                networkSetTypeFlag(kNetTeamGame, 1);
                networkSetTeam("Ivo", kPlayerTeamA);
            });
        } else if (c.reason == 1) {
            // Listed before the start of the closed game; the withdrawal
            // at the start was lost on the way.
            second = &first;
            const GameAnnouncement listed = first.ng().games[0];
            lan->on(m, [] { networkSetTypeFlag(kNetClosedGame, 1); });
            start(m);
            first.ng().games[0] = listed;
            first.ng().gameCount = 1;
        } else {
            lan->join(first);
            second = &searcher("ivo");  // the same name, another machine
        }
        ASSERT_EQ(games(*second), 1);
        const int before = m.ng().playerCount;
        lan->join(*second);
        EXPECT_EQ(netfaceMessage(), c.text) << second->log;
        EXPECT_TRUE(netfaceMessageIsAlert());
        EXPECT_TRUE(second->logged("netfaceConfirmConnect:  master has replied.\n"));
        EXPECT_EQ(m.ng().playerCount, before) << "nobody was admitted";
        EXPECT_EQ(second->localSlot(), 0);
        EXPECT_EQ(games(*second), c.reason == 1 ? 0 : 1) << "a closed game clears the list";
    }
}

TEST_F(Netgame, AClosedGameAnswersNoQueryOnceStarted) {
    Machine& m = master();
    lan->on(m, [] { networkSetTypeFlag(kNetClosedGame, 1); });
    Machine& early = searcher("Eve");
    EXPECT_EQ(games(early), 1);
    start(m);
    Machine& late = searcher("Lou");
    EXPECT_EQ(games(late), 0);
    // The start withdrew the game from the lists of those who search.
    EXPECT_EQ(games(early), 0);
    EXPECT_TRUE(early.logged("listenANTI_PEP: removing game Mara\n"));
}

TEST_F(Netgame, AJoinerGetsASlotAndEveryoneLearnsOfEveryone) {
    Machine& m = master();
    Machine& a = joiner("Ann");
    Machine& b = joiner("Bob");
    EXPECT_EQ(a.localSlot(), 1);
    EXPECT_EQ(b.localSlot(), 2);
    for (Machine* x : {&m, &a, &b}) {
        SCOPED_TRACE(x->name);
        EXPECT_STREQ(x->slot(0).name, "Mara");
        EXPECT_STREQ(x->slot(1).name, "Ann");
        EXPECT_STREQ(x->slot(2).name, "Bob");
        EXPECT_EQ(x->ng().gameId, m.ng().gameId);
        EXPECT_EQ(x->ng().playerCount, 3);
        for (int s = 1; s < 3; ++s) EXPECT_EQ(x->slot(s).state, kSlotConnected) << s;
    }
    // The master moved on from joining when the first player came; the
    // others know it as it was then.
    EXPECT_EQ(m.slot(0).state, kSlotConnected);
    EXPECT_EQ(a.slot(0).state, kSlotJoining);
    EXPECT_TRUE(m.slot(0).flags & kPlayerMaster);
    EXPECT_TRUE(a.slot(0).flags & kPlayerMaster);
    EXPECT_FALSE(a.slot(0).flags & kPlayerLocal);
    EXPECT_EQ(a.ng().typeFlags & kNetMaster, 0u);
    // The guaranteed DIRECT_CONNECTs were acknowledged.
    for (const GuaranteedSlot& s : m.ng().store.slots) EXPECT_EQ(s.age, 0);
}

TEST_F(Netgame, AJoinerCannotMakeItselfMasterOrBall) {
    Machine& m = master();
    nettest::Peer forger;
    const u32 flags = kPlayerHuman | kPlayerLocal | kPlayerMaster | kPlayerBall | kPlayerTeamB;
    forger.send(m.slot(0), nettest::packet(m.ng().gameId, kConnect,
                                           nettest::record("Fox", -1, kSlotJoining, flags,
                                                           forger.node(), "v1.15 n1.15")));
    lan->run(100);
    EXPECT_STREQ(m.slot(1).name, "Fox");
    EXPECT_EQ(m.slot(1).flags, kPlayerHuman | kPlayerTeamB);
    EXPECT_EQ(m.slot(1).state, kSlotConnected);
}

TEST_F(Netgame, ARobotMakesRoomForAJoiner) {
    Machine& m = master();
    for (int i = 1; i < kNetPlayerSlots; ++i) {
        PlayerRecord& r = m.slot(i);
        r = m.slot(0);
        copyTextField(r.name, ("Bot" + std::to_string(i)).c_str());
        r.flags = kPlayerLocal;
        r.slot = i;
        r.state = kSlotInGame;
        ++m.ng().playerCount;
    }
    Machine& j = joiner("Jon");
    EXPECT_EQ(j.localSlot(), 1);
    EXPECT_STREQ(m.slot(1).name, "Jon");
    EXPECT_TRUE(m.logged("FORCED:  "));
    EXPECT_EQ(heard(m, kEventPlayerLeft, "Bot1"), 1);
    // The joiner knows the master and the fourteen other robots.
    for (int i = 2; i < kNetPlayerSlots; ++i)
        EXPECT_EQ(j.slot(i).name, "Bot" + std::to_string(i)) << i;
}

TEST_F(Netgame, ARefusalForWantOfSlotsWhenTheHumansAreAtTheLimit) {
    Machine& m = master();
    lan->on(m, [] { networkSetMaxPlayers(2); });
    joiner("Ann");
    EXPECT_EQ(m.slot(0).state, kSlotConnected);
    EXPECT_EQ(m.slot(1).state, kSlotConnected);
    Machine& third = searcher("Cat");
    lan->join(third);
    EXPECT_TRUE(m.logged("No game slots available (for players[])\n"));
    EXPECT_EQ(third.localSlot(), 0);
}

TEST_F(Netgame, AReconnectKeepsItsSlotAndLosesItsShip) {
    Machine& m = master();
    Machine& j = joiner("Jon");
    ShipRecord* old = shipAlloc();
    m.ng().ships[1] = old;
    const int count = m.ng().playerCount;
    lan->join(j);
    EXPECT_TRUE(m.logged("network: dealing with the already connected ship (Jon).\n"));
    EXPECT_TRUE(old->flags & kShipDeleted);
    EXPECT_EQ(m.ng().ships[1], nullptr);
    EXPECT_STREQ(m.slot(1).name, "Jon");
    EXPECT_EQ(m.ng().playerCount, count) << "a player who comes back is counted once";
    EXPECT_EQ(j.localSlot(), 1);
    EXPECT_TRUE(j.logged("csp: WARNING old slot == new slot (1).\n"));
}

TEST_F(Netgame, TheStartSynchronisesEveryMachineToTheRunningState) {
    Machine& m = master();
    Machine& a = joiner("Ann");
    Machine& b = joiner("Bob");
    // Ann has the chat line open: the start closes it.
    lan->on(a, [] {
        netchatSetActive(1);
        EXPECT_EQ(netchatHandleKey(13), 1);
    });
    EXPECT_EQ(netchatLength(), 0);
    start(m);
    for (Machine* x : {&m, &a, &b}) EXPECT_EQ(x->ng().netState, kNetSyncing) << x->name;
    EXPECT_EQ(netchatLength(), -1);
    netchatSetActive(0);
    // Ann waits at once; the master's script reaches its wait later.
    int passes = 0;
    lan->everyPass = [&] {
        if (++passes == 150) lan->on(m, [] { EXPECT_EQ(networkWaitSync(), 1); });
    };
    lan->on(a, [] { EXPECT_EQ(networkWaitSync(), 1); });
    lan->everyPass = nullptr;
    EXPECT_TRUE(m.logged("game synchronized and starting.\n"));
    EXPECT_TRUE(a.logged("sending T_SYNC to [0:Mara]  "));
    lan->run(100);
    for (Machine* x : {&m, &a, &b}) {
        SCOPED_TRACE(x->name);
        EXPECT_EQ(x->ng().netState, kNetRunning);
        for (int s = 0; s < 3; ++s) EXPECT_EQ(x->slot(s).state, kSlotInGame) << s;
    }
    // Bob's script waits after the start: it returns at once.
    lan->on(b, [] { EXPECT_EQ(networkWaitSync(), 1); });
    // One game clock, started at T_STARTGAME, taken over from SYNC_DONE.
    const i32 clock = lan->on(m, [] { return spaceGetChrondel(); });
    for (Machine* x : {&a, &b}) {
        const i32 theirs = lan->on(*x, [] { return spaceGetChrondel(); });
        EXPECT_LE(std::abs(theirs - clock), 1) << x->name;
    }
    EXPECT_LT(clock, 200) << "the clock restarted at the start";
}

TEST_F(Netgame, AJoinerInProgressTakesTheMastersRunningClock) {
    Machine& m = master();
    Machine& a = joiner("Ann");
    start(m);
    sync(m, {&a});
    lan->run(5000);
    const i32 before = lan->on(m, [] { return spaceGetChrondel(); });
    ASSERT_GT(before, 200);
    Machine& late = joiner("Lou");
    // Admitted in the game; the master's clock runs on.
    EXPECT_EQ(m.slot(2).state, kSlotInGame);
    EXPECT_TRUE(m.slot(2).eventFlags & kEventJoinedInProgress);
    EXPECT_TRUE(m.logged("allowing jip'r [2:Lou] to start his script.\n"));
    EXPECT_GE(lan->on(m, [] { return spaceGetChrondel(); }), before);
    EXPECT_EQ(late.ng().netState, kNetSyncing);
    // Ann hears of the new player in the game.
    EXPECT_EQ(a.slot(2).state, kSlotInGame);
    EXPECT_TRUE(a.slot(2).eventFlags & kEventJoinedInProgress);
    EXPECT_EQ(heard(a, kEventPlayerJoined, "Lou"), 1);
    EXPECT_EQ(heard(m, kEventPlayerJoined, "Lou"), 1);

    // The update brings the ships of the game where the master has them:
    // Ann's, which Lou's machine knows at the galaxy's first system.
    ShipRecord* anns = shipAlloc();
    ShipRecord* copy = shipAlloc();
    anns->location.sector[0] = 3;
    anns->location.system[2] = 7;
    m.ng().ships[1] = anns;
    late.ng().ships[1] = copy;
    lan->on(late, [] { EXPECT_EQ(networkWaitSync(), 1); });
    EXPECT_TRUE(m.logged("listenSYNC:  sending [2:Lou] a JIP_UPDATE packet.\n"));
    EXPECT_FALSE(m.slot(2).eventFlags & kEventJoinedInProgress);
    EXPECT_TRUE(late.logged("interpretUpdatePacket:  processing [1:"));
    EXPECT_EQ(copy->location.sector[0], 3);
    EXPECT_EQ(copy->location.system[2], 7);
    EXPECT_EQ(late.ng().netState, kNetRunning);
    const i32 master = lan->on(m, [] { return spaceGetChrondel(); });
    const i32 joined = lan->on(late, [] { return spaceGetChrondel(); });
    EXPECT_LE(std::abs(master - joined), 1);
    EXPECT_GT(joined, 200);
}

TEST_F(Netgame, TheSyncWaitEndsOnEscAfterSixtyTriesOrAfterNinety) {
    struct Case {
        const char* what;
        bool master;
        int escAtSecond;  // -1: none
        u32 endsAfterMs;  // tries come a pass over 1000 ms apart
        int reason;
        const char* line;
    };
    const Case cases[] = {
        {"Esc after the 60th try, between pings", false, 61, 61000, 2,
         "NOTE:  Sync aborted by user.\n"},
        {"Esc before the 60th try is not enough", false, 30, 90000, 3,
         "NOTE:  Sync aborted by timeout.\n"},
        {"the master gives up like a slave", true, 65, 65000, 2, "NOTE:  Sync aborted by user.\n"},
        {"and times out like one", true, -1, 90000, 3, "NOTE:  Sync aborted by timeout.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lan.reset();
        lan = std::make_unique<nettest::Lan>(*dev);
        // A master whose script never reaches its wait; the slave waits for
        // it. On the master's own side the game was never started.
        Machine& m = master();
        Machine& a = joiner("Ann");
        if (!c.master) start(m);
        Machine& waiter = c.master ? m : a;
        const u32 begin = dev->clock.now();
        lan->everyPass = [&] {
            // Half-way between two pings.
            if (c.escAtSecond >= 0 &&
                dev->clock.now() - begin == static_cast<u32>(c.escAtSecond) * 1000 + 500)
                input_push_key(27);
        };
        EXPECT_EQ(lan->on(waiter, [] { return networkWaitSync(); }), 0);
        lan->everyPass = nullptr;
        const u32 took = dev->clock.now() - begin;
        EXPECT_GE(took, c.endsAfterMs);
        EXPECT_LT(took, c.endsAfterMs + 1000);
        EXPECT_EQ(netfaceEndReason(), c.reason);
        EXPECT_TRUE(waiter.logged(c.line));
    }
}

TEST_F(Netgame, ADisconnectWhileSynchronisingIsPostponed) {
    Machine& m = master();
    joiner("Ann");
    Machine& b = joiner("Bob");
    start(m);
    lan->on(b, [] { networkClose(); });
    lan->run(100);
    EXPECT_TRUE(m.logged("listenDISCONNECT:  postponing disconnect sig from Bob (slot 2).\n"));
    EXPECT_EQ(m.slot(2).state, kSlotConnected);
}

TEST_F(Netgame, ALeaverIsRemovedEverywhereBeforeTheStart) {
    Machine& m = master();
    Machine& a = joiner("Ann");
    Machine& b = joiner("Bob");
    lan->on(b, [] { networkClose(); });
    lan->run(100);
    for (Machine* x : {&m, &a}) {
        EXPECT_EQ(x->slot(2).state, kSlotFree) << x->name;
        EXPECT_EQ(x->ng().playerCount, 2) << x->name;
    }
    EXPECT_EQ(heard(m, kEventPlayerLeft, "Bob"), 1);
    EXPECT_EQ(heard(a, kEventPlayerLeft, "Bob"), 1);
    // When the master leaves, the joiners' screens end the session.
    lan->on(m, [] { networkClose(); });
    lan->run(100);
    EXPECT_TRUE(m.logged("Abdicating..."));
    EXPECT_TRUE(m.logged("No player found to accept the mantle...\n")) << "nobody is in the game";
    EXPECT_EQ(netfaceEndReason(), 5);
    EXPECT_EQ(a.ng().netState, kNetClosed) << "the session ended";
}

TEST_F(Netgame, AKickedPlayerIsExpelledEverywhere) {
    Machine& m = master();
    Machine& a = joiner("Ann");
    Machine& b = joiner("Bob");
    start(m);
    sync(m, {&a, &b});
    EXPECT_EQ(lan->on(m, [] { return networkKickPlayer("nobody"); }), 0);
    EXPECT_EQ(lan->on(m, [] { return networkKickPlayer("ann"); }), 1);
    lan->run(100);
    EXPECT_EQ(m.slot(1).state, kSlotFree);
    EXPECT_EQ(b.slot(1).state, kSlotFree);
    EXPECT_TRUE(b.logged("FORCED:  "));
    // The expelled player removes itself and its screens end the session.
    EXPECT_EQ(a.slot(1).state, kSlotFree);
    EXPECT_EQ(netfaceEndReason(), 1);
    EXPECT_EQ(a.ng().netState, kNetClosed) << "the session ended";
    // A slave cannot expel anyone on the others' machines.
    lan->on(b, [] { networkKickPlayer("Mara"); });
    lan->run(100);
    EXPECT_EQ(m.slot(0).state, kSlotInGame);
    EXPECT_TRUE(m.logged("not from the master"));
}

TEST(NetgameTexts, RefusalsReplaceOnlyTheirTwoNames) {
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"%s: no room in %s", "Mara: no room in duel"},
        {"%s %s %s", "Mara duel %s"},      // a third name is not there
        {"%d%n%x%p %s", "%d%n%x%p Mara"},  // nothing else is read
        {"100%% of %s", "100% of Mara"},
        {"", ""},
        {"trailing %", "trailing %"},
    };
    for (const Case& c : cases) {
        char out[64];
        networkFormatRefusal(c.format, "Mara", "duel", out, sizeof out);
        EXPECT_STREQ(out, c.expected) << c.format;
    }
    char small[8];
    networkFormatRefusal("%s and %s", "Maximilian", "duel", small, sizeof small);
    EXPECT_STREQ(small, "Maximil");
}

}  // namespace
