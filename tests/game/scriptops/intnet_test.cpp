// The network-play operations: each as a table of arguments to the value
// traced or the script error; script data to the local player, to another
// and to the teams; the event procedures; the mission options by type; the
// billboard's lines.
#include "scriptops_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "krx/core/textfield.h"
#include "net/netgame.h"
#include "net/netmisc.h"
#include "net/netplayers.h"
#include "net/network.h"
#include "net/packets.h"
#include "script/intship.h"
#include "ship/core/ship.h"

namespace scriptopstest {

namespace {

// Runs short script bodies against a small live netgame and compares what they leave behind: the
// last traced value or the script error, the debug lines, the netgame's records and the packets at
// the peer. The fixture builds the game before each test, and outcome() runs one body against it.
// Rows and bodies within a test share that game, so a registration or a new billboard line is
// still there for the ones after it. Traced values carry their type in front: "i:" for an int,
// "f:" for a float, "h:" for a string.
struct Row {
    std::string body;
    std::string result;  // what the last `trace` saw, "error: " and the script error, or ""
};

// A netgame over the hub: Mara, this machine's player and the master on
// team A, in slot 0; Jon, a human on another machine (the peer) on team B
// flying a "cruiser", in slot 1; the robot Bot in slot 2.
class NetOpsTest : public GameOpsTest {
protected:
    // The base fixture comes first, then the network, then the peer whose record goes into slot 1.
    // A null from initNetwork is success; a fatal failure here makes gtest skip the test body, so
    // no test runs on a half-built game.
    void SetUp() override {
        GameOpsTest::SetUp();
        ASSERT_EQ(initNetwork(kCommIpx), nullptr);
        peer = std::make_unique<nettest::Peer>();
        NetGame& g = netgame();
        PlayerRecord& mara = g.players[0];
        copyTextField(mara.name, "Mara");
        mara.slot = 0;
        mara.state = kSlotInGame;
        mara.flags |= kPlayerMaster | kPlayerTeamA;
        g.players[1] = peer->asPlayer("Jon", 1, kSlotInGame, kPlayerHuman | kPlayerTeamB);
        copyTextField(g.players[1].ship, "cruiser");
        // Bot starts as a copy of Mara's record and so is in the game like her. The name, slot and
        // flags must then be replaced: with her flags left in, there would be a second master and
        // a second member of team A.
        g.players[2] = mara;
        copyTextField(g.players[2].name, "Bot");
        g.players[2].slot = 2;
        g.players[2].flags = kPlayerLocal;
        // The master is marked twice, in Mara's player flags and in the game's type flags. A test
        // that wants a game without a master has to clear both.
        g.typeFlags |= kNetMaster;
        g.netState = kNetRunning;
        g.playerCount = 3;
    }
    // Undoes SetUp in reverse: the peer goes before the base fixture takes down what lies beneath
    // it.
    void TearDown() override {
        peer.reset();
        GameOpsTest::TearDown();
    }
    // What the body traced last, or its script error.
    std::string outcome(const std::string& body) {
        // Traces pile up over runs, so they are cleared first; otherwise a body that traces
        // nothing would report the value of the one before.
        traces().clear();
        const std::string error = errorOf(body);
        // An error outranks any trace: a body that traced a value and then failed gives only its
        // error. An empty result means that it neither failed nor traced.
        if (!error.empty()) return "error: " + error;
        return traces().empty() ? "" : traces().back();
    }
    // Runs the rows in order on the same game. EXPECT lets the rest go on after a mismatch, and
    // the body is printed to tell which row it was.
    void expectRows(const std::vector<Row>& rows) {
        for (const Row& r : rows) EXPECT_EQ(outcome(r.body), r.result) << r.body;
    }
    // The texts of the script data that reached the peer.
    std::vector<std::string> tossedToJon() {
        // Drains what the peer has received and keeps the packets whose byte 4 is kScriptData. The
        // text is read from byte 10 up to its zero byte, so a change to the packet's layout must
        // be followed here. Packets of other kinds are dropped.
        std::vector<std::string> texts;
        for (const nettest::Bytes& p : peer->drain())
            if (p[4] == kScriptData)
                texts.emplace_back(reinterpret_cast<const char*>(p.data() + 10));
        return texts;
    }

    std::unique_ptr<nettest::Peer> peer;
};

TEST_F(NetOpsTest, PlayersSlotsAndTeamsAsATable) {
    // Order counts here: the count of 3 is asked for before Rob and Ball are registered, and each
    // registration's wrong-type rows come before the row that succeeds.
    const std::vector<Row> rows = {
        {"netIsMaster\ntrace", "i:1"},
        {"netGetNumPlayers\ntrace", "i:3"},
        {"netMasterName\ntrace", "h:Mara"},
        // Names without regard to case; 17 for nobody.
        {"push \"jon\"\nnetGetSlot\ntrace", "i:1"},
        {"push \"Bot\"\nnetGetSlot\ntrace", "i:2"},
        {"push \"Zed\"\nnetGetSlot\ntrace", "i:17"},
        {"push 1\nnetGetSlot", "error: Non-string passed to arg of netGetSlot."},
        {"push \"Jon\"\nnetIsHuman\ntrace", "i:1"},
        {"push \"Bot\"\nnetIsHuman\ntrace", "i:0"},
        {"push \"Zed\"\nnetIsHuman\ntrace", "i:0"},
        {"push 0\nnetIsHuman", "error: Non-string passed to arg of netIsHuman."},
        // 1 team A, 2 team B, 0 none.
        {"push \"Mara\"\nnetGetTeam\ntrace", "i:1"},
        {"push \"Jon\"\nnetGetTeam\ntrace", "i:2"},
        {"push \"Bot\"\nnetGetTeam\ntrace", "i:0"},
        {"push 2.0\nnetGetTeam", "error: Non-string passed to arg of netGetTeam."},
        {"push \"Jon\"\nnetEnumShips\ntrace", "h:cruiser"},
        {"push \"Zed\"\nnetEnumShips\ntrace", "i:0"},
        {"push 1\nnetEnumShips", "error: Invalid arg type given to netEnumShips"},
        // The type of argument 2 is tested first.
        {"push \"Zed\"\npush 4096\nnetSetTeam\ntrace", "i:0"},
        {"push 1\npush \"A\"\nnetSetTeam", "error: Non-int passed to arg 2 of netSetTeam."},
        {"push 1\npush 4096\nnetSetTeam", "error: Non-string passed to arg 1 of netSetTeam."},
        {"push \"Rob\"\npush 1\nnetRegisterRobot",
         "error: Non-string passed to arg 2 of "
         "netRegisterRobot."},
        {"push 1\npush \"robo\"\nnetRegisterRobot",
         "error: Non-string passed to arg 1 of "
         "netRegisterRobot."},
        {"push \"Rob\"\npush \"robo\"\nnetRegisterRobot\ntrace", "i:1"},
        {"push \"Ball\"\npush 1\nnetRegisterBall",
         "error: Non-string passed to arg 2 of "
         "netRegisterBall."},
        {"push 1\npush \"ball\"\nnetRegisterBall",
         "error: Non-string passed to arg 1 of "
         "netRegisterBall."},
        {"push \"Ball\"\npush \"ball\"\nnetRegisterBall\ntrace", "i:1"},
    };
    expectRows(rows);
    EXPECT_STREQ(netgame().players[3].name, "Rob") << "the robot took the first free slot";
    // The ball has a slot of its own, kNetBallSlot, and doesn't take the next free one as the
    // robot does.
    EXPECT_STREQ(netgame().players[kNetBallSlot].name, "Ball");
    // The debug lines of the last run.
    outcome("push \"Zed\"\nnetGetSlot");
    EXPECT_TRUE(debugHas("netGetSlot:  player Zed not found in list.\n"));
    outcome("netIsMaster");
    EXPECT_TRUE(debugHas("net:  master = 1.\n"));
}

TEST_F(NetOpsTest, SetTeamPutsAPlayerOnTeamBAndPushesTheResult) {
    // Setting and reading a team use different numbers: 8192 puts Bot on team B, yet netGetTeam
    // then answers 2.
    EXPECT_EQ(outcome("push \"Bot\"\npush 8192\nnetSetTeam\ntrace"), "i:1");
    // Masked to the team bits, because Bot's flags also hold kPlayerLocal.
    EXPECT_EQ(netgame().players[2].flags & kPlayerTeams, kPlayerTeamB);
    EXPECT_EQ(outcome("push \"Bot\"\nnetGetTeam\ntrace"), "i:2");
    // Team 0 takes the player off every team.
    EXPECT_EQ(outcome("push \"Bot\"\npush 0\nnetSetTeam\ntrace"), "i:1");
    EXPECT_EQ(outcome("push \"Bot\"\nnetGetTeam\ntrace"), "i:0");
}

TEST_F(NetOpsTest, TheMasterIsNamedOnlyWhenThereIsOne) {
    netgame().players[0].flags &= ~kPlayerMaster;
    netgame().typeFlags &= ~kNetMaster;
    // A missing master is no script error: the script receives the int 0 where a name would be,
    // and the reason goes to the debug lines.
    EXPECT_EQ(outcome("netMasterName\ntrace"), "i:0");
    EXPECT_TRUE(debugHas("ERROR! netMasterName found no master!!\n"));
    EXPECT_EQ(outcome("netIsMaster\ntrace"), "i:0");
    // The same body gives 1 in the table above, where this machine is the master.
    EXPECT_EQ(outcome("push \"Rob\"\npush \"robo\"\nnetRegisterRobot\ntrace"), "i:0")
        << "only the master registers robots";
}

TEST_F(NetOpsTest, EnumPlayersGivesTheLocalPlayerFirstThenZero) {
    traces().clear();
    // All four calls stand in one body because each continues where the last one stopped. The
    // whole trace list is compared, since outcome() would keep only the final 0.
    EXPECT_EQ(errorOf("netEnumPlayers\ntrace\nnetEnumPlayers\ntrace\nnetEnumPlayers\ntrace\n"
                      "netEnumPlayers\ntrace"),
              "");
    EXPECT_EQ(traces(), (std::vector<std::string>{"h:Mara", "h:Jon", "h:Bot", "i:0"}));
}

TEST_F(NetOpsTest, AddShipBindsAShipToAPlayersSlot) {
    ShipRecord* ship = shipAlloc();
    copyTextField(ship->name, "Valiant");
    // The script receives the ship as a number pasted into its source, so the handle is made
    // signed, like a script int, before it is printed.
    const std::string handle = std::to_string(static_cast<i32>(interpretGetShipHandle(ship)));
    // Handle 0 is valid and means no ship, while 5 belongs to none and is refused. That is why
    // Zed's row with 0 gets past the handle and fails on the player instead.
    const std::vector<Row> rows = {
        {"push \"Jon\"\npush \"x\"\nnetAddShip",
         "error: Invalid arg type given to netaddship (!int)"},
        {"push 1\npush 0\nnetAddShip", "error: Invalid arg type given to netaddship (!string)"},
        {"push \"Jon\"\npush 5\nnetAddShip", "error: Invalid ship handle (5) passed to netaddship"},
        {"push \"Zed\"\npush 0\nnetAddShip",
         "error: netAddShip:  Error adding NULL to playerShips for Zed."},
    };
    expectRows(rows);
    EXPECT_EQ(outcome("push \"Zed\"\npush " + handle + "\nnetAddShip"),
              "error: netAddShip:  Error adding (Valiant) to playerShips.");
    EXPECT_EQ(outcome("push \"Jon\"\npush " + handle + "\nnetAddShip"), "");
    EXPECT_EQ(netgame().ships[1], ship);
    // Binding handle 0 empties Jon's slot again.
    EXPECT_EQ(outcome("push \"Jon\"\npush 0\nnetAddShip"), "");
    EXPECT_EQ(netgame().ships[1], nullptr);
}

TEST_F(NetOpsTest, WaitSyncAnswersAtOnceInARunningGameAndZeroWithout) {
    EXPECT_EQ(outcome("netWaitSync\ntrace"), "i:1");
    EXPECT_TRUE(debugHas("network enabled..sync!\n"));
    // Without a network the wait must not hang or fail the script; it answers 0 at once.
    networkClose();
    EXPECT_EQ(outcome("netWaitSync\ntrace"), "i:0");
    EXPECT_TRUE(debugHas("network not enabled..!\n"));
}

TEST_F(NetOpsTest, WaitSyncMarksTheProgramBusyWhileItWaits) {
    // A slave's game synchronises: the wait runs passes until it runs.
    netgame().netState = kNetSyncing;
    netgame().typeFlags &= ~kNetMaster;
    netgame().players[0].flags &= ~kPlayerMaster;
    // Loaded but not yet run, because the hook below needs the program's pointer before the wait
    // begins.
    ScriptProgram* p = load(".main\n    netWaitSync\n    trace\n.end\n");
    ASSERT_NE(p, nullptr);
    int passes = 0;
    bool busy = true;
    // The hook stands in for the rest of the network: passes 1 and 2 leave the game synchronising,
    // and the third sets it running, which ends the wait. The flag is and-ed in, so a single pass
    // without kProgBusy leaves busy false for good.
    networkSetPassHook([&] {
        busy = busy && (p->flags & kProgBusy);
        if (++passes == 3) netgame().netState = kNetRunning;
    });
    traces().clear();
    interpretAddProgram(p);
    interpretRun(p, kStartBudget);
    // The hook holds references to this test's locals and must be gone before they are.
    networkSetPassHook(nullptr);
    EXPECT_EQ(passes, 3);
    EXPECT_TRUE(busy) << "busy through every pass";
    EXPECT_FALSE(p->flags & kProgBusy) << "and no longer";
    EXPECT_EQ(traces(), std::vector<std::string>{"i:1"});
}

TEST_F(NetOpsTest, TossInfoChoosesItsRecipientsByTheFirstArgumentsType) {
    const std::vector<Row> rows = {
        {"push \"Jon\"\npush 5\nnetTossInfo", "error: Non-string passed to arg2 of netTossInfo"},
        // A float is neither a name nor a number of recipients, zero or not.
        {"push 0.0\npush \"x\"\nnetTossInfo",
         "error: Pass a name or zero (for all) to arg1 of netTossInfo"},
        {"push 3\npush \"x\"\nnetTossInfo",
         "error: Pass a name or zero (for all), 1 for TeamA, "
         "or 2 for TeamB to arg1 of netTossInfo"},
        {"push -1\npush \"x\"\nnetTossInfo",
         "error: Pass a name or zero (for all), 1 for TeamA, "
         "or 2 for TeamB to arg1 of netTossInfo"},
    };
    expectRows(rows);
    // A refused call must send nothing. Draining here also leaves the peer empty for the sends
    // below.
    EXPECT_TRUE(tossedToJon().empty());
    // The local player's data comes back to its own procedure at once.
    traces().clear();
    // Procedures are numbered from 1, so "push 1" registers heard. It must be registered before
    // the first toss, or Mara's own data would have no procedure to run. The lower-case "mara"
    // shows that the recipient's name is matched without regard to case.
    ScriptProgram* p = start(R"(
.proc heard(text)
    get text
    trace
    ret 0
.end
.main
    push 1
    NetTossInfoHanlder
    push "mara"
    push "to myself"
    netTossInfo
    push "Jon"
    push "to Jon"
    netTossInfo
    push 0
    push "to all"
    netTossInfo
    push 1
    push "to team A"
    netTossInfo
    push 2
    push "to team B"
    netTossInfo
.end
)");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->flags & kProgFailed) << debugText();
    // Mara is the only human of team A; "all" is every human in the game,
    // Mara herself among them.
    EXPECT_EQ(traces(), (std::vector<std::string>{"h:to myself", "h:to all", "h:to team A"}));
    // Jon receives what names him, what goes to all and what goes to team B, in the order sent;
    // the texts for Mara and for team A never reach his machine.
    EXPECT_EQ(tossedToJon(), (std::vector<std::string>{"to Jon", "to all", "to team B"}));
}

TEST_F(NetOpsTest, EachEventProcedureIsRegisteredForItsEvent) {
    const struct {
        const char* operation;
        int event;
        const char* error;
    } cases[] = {
        {"registerNetJoinCallback", kEventPlayerJoined, "Invalid arg to registerNetJoinCallback"},
        {"NetTossInfoHanlder", kEventScriptData, "Invalid arg NetTossInfoHanlder"},
        {"NetMasterHandler", kEventNewMaster, "Invalid arg NetMasterHandler"},
        {"netDisconnectHandler", kEventPlayerLeft, "Invalid arg to netDisconnectHandler"},
        {"netShutdownHandler", kEventShutdown, "Invalid arg to netShutdownHandler"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf(std::string("push \"x\"\n") + c.operation), c.error) << c.operation;
        // Cleared for each case, since a procedure left from the case before would show up under
        // an event that should be empty.
        netgame().callbacks = {};
        // Two procedures are declared and number 2 is registered, so the check shows that the
        // argument itself is stored and not merely the first procedure.
        ScriptProgram* p =
            start(std::string(".proc first()\n    ret 0\n.end\n.proc second()\n    ret 0\n.end\n"
                              ".main\n    push 2\n    ") +
                  c.operation + "\n.end\n");
        ASSERT_NE(p, nullptr);
        // Every event is looked at, not just the expected one: the others must keep procedure 0
        // and program 0.
        for (int e = 0; e < kNetCallbacks; ++e) {
            const NetCallback& cb = netgame().callbacks[static_cast<size_t>(e)];
            EXPECT_EQ(cb.procedure, e == c.event ? 2u : 0u) << c.operation << " event " << e;
            EXPECT_EQ(cb.program != 0, e == c.event) << c.operation << " event " << e;
        }
    }
}

TEST_F(NetOpsTest, PregameValuesComeWithTheirTypes) {
    ASSERT_EQ(netmiscInitOptions(), 1);
    // The pointer to slot 0 is used as the start of an array to reach slots 1 and 2. It points
    // into the live options, so the change to options[1] further down is seen by the next script.
    NetOption* options = netmiscGetOptionSlot(0);
    options[0].valueType = kOptionValueInt;
    // The value field is unsigned, so -42 is stored as its bit pattern and must come back as
    // "i:-42".
    options[0].value = static_cast<u32>(-42);
    options[1].valueType = kOptionValueFloat;
    const float quarter = 2.25f;
    // Copies the float's bits into the integer field. A plain assignment would convert 2.25 to 2
    // and lose the fraction.
    std::memcpy(&options[1].value, &quarter, sizeof quarter);
    options[2].valueType = kOptionValueText;
    copyTextField(options[2].valueText, "asteroids");
    const std::vector<Row> rows = {
        {"push 0\nnetGetPregameDataType\ntrace", "i:1"},
        {"push 1\nnetGetPregameDataType\ntrace", "i:2"},
        {"push 2\nnetGetPregameDataType\ntrace", "i:3"},
        {"push 0\nnetGetPregameData\ntrace", "i:-42"},
        {"push 1\nnetGetPregameData\ntrace", "f:2.25"},
        {"push 2\nnetGetPregameData\ntrace", "h:asteroids"},
        {"push \"0\"\nnetGetPregameDataType", "error: Non-int passed to netGetPregameDataType."},
        {"push 1.0\nnetGetPregameData", "error: Non-int passed to netGetPregameData."},
        // An option beyond the three: the network layer's words, nothing read.
        {"push 3\nnetGetPregameDataType", "error: netmiscGetOption:  no option slot 3.\n"},
        {"push -1\nnetGetPregameData", "error: netmiscGetOptionSlot:  no option slot -1.\n"},
    };
    expectRows(rows);
    // An option without a value: its type, and an error for its value.
    options[1].valueType = kOptionValueNone;
    // Asking for the type of an empty option is allowed and gives 0 with a debug line; only asking
    // for its value stops the script.
    EXPECT_EQ(outcome("push 1\nnetGetPregameDataType\ntrace"), "i:0");
    EXPECT_TRUE(debugHas("netmiscGetOption:  invalid type 0 for slot 1.\n"));
    EXPECT_EQ(outcome("push 1\nnetGetPregameData"),
              "error: netGetPregameDataType: invalid type (0) for slot 1.\n");
}

TEST_F(NetOpsTest, BillboardLinesAreAddedChangedAndRemoved) {
    const std::string longText(100, 't');
    // The first four rows build the state checked below: two inserts, a text change that finds
    // "Score" as "score", and a colour. The rows after them all fail on argument types and must
    // leave those lines as they are.
    const std::vector<Row> rows = {
        {"push \"Score\"\npush \"Mara 3\"\nbillboardInsert", ""},
        {"push \"Time\"\npush \"" + longText + "\"\nbillboardInsert", ""},
        {"push \"score\"\npush \"Mara 4\"\nbillboardUpdate", ""},
        {"push \"Score\"\npush 5\nbillboardColor", ""},
        {"push \"Score\"\npush 1\nbillboardInsert",
         "error: Non-string passed to arg 2 of billboardInsert."},
        {"push 1\npush \"x\"\nbillboardInsert",
         "error: Non-string passed to arg 1 of billboardInsert."},
        {"push \"Score\"\npush 1\nbillboardUpdate",
         "error: Non-string passed to arg 2 of billboardUpdate."},
        {"push 1\npush \"x\"\nbillboardUpdate",
         "error: Non-string passed to arg 1 of billboardUpdate."},
        {"push \"Score\"\npush \"red\"\nbillboardColor",
         "error: Non-INT passed to arg 2 of billboardColor."},
        {"push 1\npush 2\nbillboardColor", "error: Non-string passed to arg 1 of billboardColor."},
        {"push 5\nbillboardDelete",
         "error: Non-string/non-zero passed to arg 1 of billboardDelete."},
        {"push 1.0\nbillboardDelete",
         "error: Non-string/non-zero passed to arg 1 of billboardDelete."},
    };
    expectRows(rows);
    // A reference, not a copy, so the size check after the delete sees the changed billboard.
    const std::vector<BillboardLine>& lines = netgame().billboard;
    ASSERT_EQ(lines.size(), 3u) << "the head and two lines";
    EXPECT_STREQ(lines[1].text, "Mara 4");
    EXPECT_EQ(lines[1].colour, 5u);
    // Of the 100 characters 79 remain, which with the closing zero makes a field of 80.
    EXPECT_EQ(std::string(lines[2].text), std::string(79, 't')) << "cut to its field";
    // Failures are only debug lines.
    EXPECT_EQ(outcome("push \"None\"\npush \"x\"\nbillboardUpdate"), "");
    EXPECT_TRUE(debugHas("BILLBOARD Update ERROR\n"));
    // "Score" exists, so it is the colour 99 that is refused, where 5 was accepted above.
    EXPECT_EQ(outcome("push \"Score\"\npush 99\nbillboardColor"), "");
    EXPECT_TRUE(debugHas("BILLBOARD Color ERROR\n"));
    EXPECT_EQ(outcome("push \"None\"\nbillboardDelete"), "");
    EXPECT_TRUE(debugHas("BILLBOARD Delete ERROR\n"));
    EXPECT_EQ(outcome("push \"Score\"\nbillboardDelete"), "");
    EXPECT_EQ(lines.size(), 2u);
    // 0 removes every line and closes the billboard.
    EXPECT_EQ(outcome("push 0\nbillboardDelete"), "");
    // Deleting by name left the head and one line; deleting with 0 takes the head as well.
    EXPECT_TRUE(netgame().billboard.empty());
    EXPECT_FALSE(debugHas("BILLBOARD DeleteALL ERROR\n"));
}

}  // namespace

}  // namespace scriptopstest
