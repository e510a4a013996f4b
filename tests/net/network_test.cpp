// The packet layer: opening and closing a netgame, the failures of each
// step, the per-frame poll's cadence, the game id, the focus handler and
// the queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/plans/shipai.h"
#include "events.h"
#include "host/headless/serial_fakes.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "krx/input/input.h"
#include "lan.h"
#include "net/comm/comm.h"
#include "net/netchat.h"
#include "net/netsettings.h"
#include "net/nettraffic.h"
#include "packets.h"
#include "sdb/sdb_writer.h"
#include "shell/paths.h"
#include "ship/core/ship.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace {

using nettest::Machine;

// File-scope because the focus handler is a plain function and can capture nothing; SetUp clears
// it so that no test sees the calls of the one before.
std::vector<int> g_focus;
void recordFocus(int gained) { g_focus.push_back(gained); }

// Each test gets its own Lan on the headless device. recordFocus is installed before any netgame
// opens, so it stands for the program's own handler, which the packet layer has to save, call
// through to and put back.
class PacketLayer : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        lan = std::make_unique<nettest::Lan>(*dev);
        g_focus.clear();
        input_set_focus_handler(recordFocus);
    }
    // The Lan was built on *dev, so it goes before the base class tears down.
    void TearDown() override {
        lan.reset();
        ModuleTest::TearDown();
    }
    // m in a running game in slot 0, with a peer as the human in slot 1.
    void running(Machine& m, nettest::Peer& peer) {
        // Writes the player table directly instead of playing through a join. Only slot and state
        // of player 0 are set, so the netgame must already be open for the name, flags and address
        // to be there.
        NetGame& g = m.ng();
        g.netState = kNetRunning;
        g.players[0].slot = 0;
        g.players[0].state = kSlotInGame;
        g.players[1] = peer.asPlayer("Pia", 1, kSlotInGame, kPlayerHuman);
    }
    std::unique_ptr<nettest::Lan> lan;
};

TEST_F(PacketLayer, AnOpenNetgameHoldsTheLocalPlayerAndItsGameId) {
    Machine& m = lan->add("Mara");
    // The channel has to be set before the open, because the socket is worked out then: the base
    // plus 3, as checked below.
    lan->on(m, [] { netfaceSetIpxChannel(3); });
    lan->open(m, "Mara");
    const NetGame& g = m.ng();
    EXPECT_EQ(g.netState, kNetPregame);
    EXPECT_EQ(g.listenState, kListenOpen);
    EXPECT_EQ(g.typeFlags, kNetIpx);
    EXPECT_STREQ(g.version, "v1.15 n1.15");
    const PlayerRecord& local = g.players[0];
    EXPECT_EQ(local.flags, kPlayerHuman | kPlayerLocal);
    EXPECT_EQ(local.state, kSlotLocal);
    EXPECT_EQ(local.slot, -1);
    EXPECT_STREQ(local.ship, "v1.15 n1.15");
    EXPECT_EQ(local.socket, kNetIpxSocketBase + 3);
    // The id is a base plus the plain sum of the six node bytes. Node 7F 00 00 01 9C 41 gives 127
    // + 1 + 156 + 65 = 349, so two machines can end up with the same id.
    u32 sum = 0;
    for (u8 b : local.node) sum += b;
    EXPECT_EQ(g.gameId, kNetGameIdBase + sum);
    EXPECT_TRUE(m.logged("inited (type=1)"));
    EXPECT_EQ(g.billboard.size(), 1u) << "the billboard is open";
    // A name set later is the player's; the start fills the placeholder.
    lan->on(m, [] { networkInit(); });
    EXPECT_EQ(m.ng().netState, kNetClosed);
    EXPECT_EQ(GetNetMotionStamp(), 3);
}

// Each case takes a new machine, arranges one failure and calls initNetwork, which gives the
// reason as text. Whatever the steps before the failure took must then be released again: the
// driver, ports, billboard, store, queues and focus handler.
TEST_F(PacketLayer, InitNetworkFailingAtEachStepEndsClosedAndReleased) {
    struct Case {
        const char* what;
        int kind;
        std::function<void()> plan;
        const char* text;
    };
    // The modem wait's reason comes from the string database.
    testsupport::TempDir dir;
    // The game's path resolver is hooked in below, and the string file is found under the current
    // directory, so the directory must change before stringsInit.
    ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
    // The list is long enough for index 594 to exist; that entry is the text the modem case
    // expects back.
    std::vector<std::string> texts(600);
    texts[594] = "No answer";
    std::string error;
    dir.write("Strings/ZOR_EN.SDB", sdbtool::writeStringDatabase(texts, &error));
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    stringsSetResolveHook(gameResolvePath);
    ASSERT_EQ(stringsInit(), 1);
    // The modem answers the dialling with NO CARRIER, so no connection comes and the wait runs to
    // its limit. It is declared outside the loop so that its commands can still be read after the
    // last case.
    host::headless::ScriptedModem modem;
    modem.dialReply = "NO CARRIER";
    const Case cases[] = {
        {"a kind outside the table", 7, [] {}, "COMM error 8"},
        {"the network does not start", 1,
         [&] { dev->network.failStartup = host::NetStatus::NotReady; }, "COMM error 11"},
        {"the socket does not open", 1,
         [&] { dev->network.failOpen = host::NetStatus::NoResources; }, "COMM error 4"},
        {"no serial port", 3, [] {}, "COMM error 10"},
        {"the modem wait gives up after a minute", 2,
         [&] {
             // The modem is plugged in at index 1 because the device counts ports from 0, while
             // the settings string names port 2.
             netfaceSetCommSettings("555-0100 2 19200");
             dev->serial.plug(1, [&] { return modem.open(); });
         },
         "No answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine& m = lan->add(c.what);
        const u32 start = dev->clock.now();
        lan->on(m, [&] { c.plan(); });
        // The text is copied inside the call, and a null result becomes "(null)", so an init that
        // reports no error fails the comparison instead of building a string from a null pointer.
        const std::string text = lan->on(m, [&] {
            const char* t = initNetwork(c.kind);
            return std::string(t ? t : "(null)");
        });
        EXPECT_EQ(text, c.text);
        lan->on(m, [] {
            EXPECT_EQ(networkIsOpen(), 0);
            EXPECT_EQ(commCurrentDriver(), nullptr);
        });
        EXPECT_EQ(m.ng().netState, kNetClosed);
        EXPECT_EQ(dev->network.openPorts(), 0);
        EXPECT_EQ(dev->network.startups, 0);
        EXPECT_FALSE(modem.isOpen());
        EXPECT_TRUE(m.ng().billboard.empty()) << "the billboard stays closed";
        if (c.kind == 2) {
            // Measured on the device's simulated clock, so the minute costs the test no real time.
            EXPECT_GE(dev->clock.now() - start, 60000u) << "the wait lasts a minute";
        }
        // The open installs its own focus handler; a failed one must leave the earlier handler in
        // place.
        EXPECT_EQ(input_get_focus_handler(), recordFocus);
        EXPECT_TRUE(m.ng().store.slots.empty());
        EXPECT_FALSE(m.ng().queues.created);
    }
    bool dialled = false;
    // rfind with position 0 matches at the start only, so the command must begin with ATD and also
    // hold the number from the settings.
    for (const std::string& command : modem.commands)
        dialled = dialled ||
                  (command.rfind("ATD", 0) == 0 && command.find("555-0100") != std::string::npos);
    EXPECT_TRUE(dialled) << "the modem settings' number was dialled";
}

// The refusal shows only in the log, as the result is null. The port count, game id and name prove
// that the running game was not opened a second time over itself.
TEST_F(PacketLayer, ASecondInitNetworkGivesNullAndChangesNothing) {
    Machine& m = lan->add("Mara");
    lan->open(m, "Mara");
    const u32 id = m.ng().gameId;
    EXPECT_EQ(lan->on(m, [] { return initNetwork(kCommIpx); }), nullptr);
    EXPECT_TRUE(m.logged("initNetwork:  you're already connected!\n"));
    EXPECT_EQ(dev->network.openPorts(), 1);
    EXPECT_EQ(m.ng().gameId, id);
    EXPECT_STREQ(m.slot(0).name, "Mara");
}

TEST_F(PacketLayer, CloseGivesEverythingBack) {
    Machine& m = lan->add("Mara");
    lan->open(m, "Mara");
    // Gives the close a chat macro to free, for the netchatMacrosReady check below.
    netchatSetMacro(0, "hello");
    // Confirms that the open replaced the handler; without this the check after the close could
    // pass with nothing restored.
    EXPECT_NE(input_get_focus_handler(), recordFocus);
    lan->on(m, [] { networkClose(); });
    EXPECT_EQ(dev->network.openPorts(), 0);
    EXPECT_EQ(dev->network.startups, 0);
    EXPECT_EQ(input_get_focus_handler(), recordFocus);
    EXPECT_EQ(m.ng().listenState, kListenClosed);
    EXPECT_EQ(m.ng().netState, kNetClosed);
    EXPECT_TRUE(m.ng().games.empty());
    EXPECT_TRUE(m.ng().store.slots.empty());
    EXPECT_FALSE(m.ng().queues.created);
    EXPECT_TRUE(m.ng().billboard.empty()) << "the billboard is closed";
    EXPECT_FALSE(netchatMacrosReady()) << "the chat macros are freed";
    EXPECT_TRUE(m.logged("network closed.\n"));
    // Closing again, and opening again, work.
    lan->on(m, [] { networkClose(); });
    lan->open(m, "Mara");
    EXPECT_EQ(m.ng().netState, kNetPregame);
}

TEST_F(PacketLayer, FocusLossRaisesEventFourAndCallsTheSavedHandler) {
    nettest::ScriptEvents events;
    Machine& m = lan->add("Mara");
    lan->open(m, "Mara");
    lan->on(m, [&] { events.listen(); });
    // Taken after the open, so this is the packet layer's handler; calling it with 0 and then 1
    // plays a loss and a return of focus.
    InputFocusHandler installed = input_get_focus_handler();
    lan->on(m, [&] {
        installed(0);
        installed(1);
    });
    // Two calls but one event: only the loss raises it. Both calls are passed on to the saved
    // handler, as g_focus shows.
    EXPECT_EQ(nettest::ScriptEvents::count(m.ng(), kEventShutdown, "local player"), 1);
    EXPECT_TRUE(
        m.logged("networkLoseFocus:  WARNING!  closing down due to loss of focus from OS!\n"));
    EXPECT_TRUE(m.logged("networkLoseFocus:  WARNING!  regaining focus from OS!\n"));
    EXPECT_EQ(g_focus, (std::vector<int>{0, 1}));
}

TEST_F(PacketLayer, PlayerDataGoesOutEveryFiftyMillisecondsWhileTheGameRuns) {
    Machine& m = lan->add("Mara");
    lan->open(m, "Mara");
    nettest::Peer pia, sam;
    running(m, pia);
    // A local robot with a ship sends too; a player still synchronising
    // hears nothing.
    m.slot(3) = m.slot(0);
    // The copy of slot 0 becomes a robot by keeping the local flag without the human one. Its slot
    // number has to be corrected too, since it was copied along.
    m.slot(3).flags = kPlayerLocal;
    m.slot(3).slot = 3;
    m.slot(2) = sam.asPlayer("Sam", 2, kSlotSynchronised, kPlayerHuman);
    ShipRecord* own = shipAlloc();
    ShipRecord* robot = shipAlloc();
    m.ng().ships[0] = own;
    m.ng().ships[3] = robot;
    // One frame polls and then moves the clock by 10 ms, so five frames make one 50 ms pass.
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            lan->on(m, [] { playerData(); });
            dev->clock.advance(10);
        }
    };
    frames(30);  // 300 ms: passes at 0, 50, ..., 250
    const auto got = pia.drain();
    // Six passes with two local ships, slots 0 and 3, make 12 packets.
    ASSERT_EQ(got.size(), 12u);
    for (size_t i = 0; i < got.size(); ++i) {
        const nettest::Bytes& p = got[i];
        // The 7-byte header and 72 bytes of payload. Byte 4 is the type, 5 the token, 6 the reply
        // and 7 the first payload byte, the slot, which alternates because each pass serves slot 0
        // before slot 3.
        ASSERT_EQ(p.size(), 79u);
        EXPECT_EQ(p[4], kPlayerData);
        EXPECT_EQ(p[5], 0);
        EXPECT_EQ(p[6], 17);
        EXPECT_EQ(p[7], i % 2 ? 3 : 0) << "the slot";
    }
    EXPECT_TRUE(sam.drain().empty());
    // Each pass counted Pia's silence (Sam is not in the game yet).
    EXPECT_EQ(m.ng().silence[1], 6);
    EXPECT_EQ(m.ng().silence[2], 0);
    // Each local ship's 60th pass brings its SHIP_UPDATE, to every human
    // above state 50.
    auto updates = [](nettest::Peer& peer) {
        std::vector<int> slots;
        for (const nettest::Bytes& p : peer.drain())
            if (p[4] == kShipUpdate) slots.push_back(p[7]);
        return slots;
    };
    // The first 30 frames made 6 passes and these make 53 more, 59 in all, so no update is due
    // yet. The next five frames bring the 60th.
    frames(53 * 5);
    EXPECT_TRUE(updates(pia).empty());
    EXPECT_TRUE(updates(sam).empty());
    frames(5);
    EXPECT_EQ(updates(pia), (std::vector<int>{0, 3}));
    // Sam gets the updates although the player data passes him by: the two packet types ask for
    // different slot states.
    EXPECT_EQ(updates(sam), (std::vector<int>{0, 3}));
    // Not while synchronising.
    pia.drain();
    m.ng().netState = kNetSyncing;
    // 100 ms, long enough for two passes if the state allowed them.
    frames(10);
    EXPECT_TRUE(pia.drain().empty());
}

TEST_F(PacketLayer, EqualNodeSumsGetDifferentIdsFromVerifyGid) {
    Machine& a = lan->add("Ada");
    Machine& b = lan->add("Bea");
    // The port forms the last two node bytes. 9C + 41 and 9D + 40 are both 221, and with 127 + 1
    // from the address both nodes sum to 349 while the addresses still differ.
    dev->network.setNextPort(0x9C41);  // 127.0.0.1 and 9C 41: a sum of 349
    lan->open(a, "Ada");
    dev->network.setNextPort(0x9D40);  // 9D 40: the same sum
    lan->open(b, "Bea");
    // The rest of the test means nothing unless the ids collide first.
    ASSERT_EQ(a.ng().gameId, b.ng().gameId);
    // The first host finds no rival and keeps its id. The second must find the first one's game
    // and move to another id, so the order of the two calls decides who changes.
    lan->host(a);
    EXPECT_TRUE(a.logged("verifying unique GID...\n"));
    EXPECT_FALSE(a.logged("duplicate GID"));
    lan->host(b);
    EXPECT_TRUE(
        b.logged("duplicate GID (" + std::to_string(static_cast<int>(a.ng().gameId)) + ") found."));
    EXPECT_TRUE(b.logged("  trying "));
    EXPECT_NE(a.ng().gameId, b.ng().gameId);
    EXPECT_TRUE(b.logged("done.  GID=" + std::to_string(static_cast<int>(b.ng().gameId)) + ".\n"));
}

TEST_F(PacketLayer, QueriesAnswerAsTheTableSays) {
    Machine& m = lan->add("Mara");
    lan->open(m, "Mara");
    // A second local player who is not human, to show that the local slot needs both flags while a
    // lookup by name accepts either kind.
    m.slot(4) = m.slot(0);
    copyTextField(m.slot(4).name, "Robo");
    m.slot(4).flags = kPlayerLocal;
    m.slot(5).state = kSlotConnected;  // an empty name never matches
    lan->on(m, [&] {
        EXPECT_EQ(networkGetLocalSlot(), 0);
        EXPECT_EQ(networkFindPlayer("mARA"), 0);
        EXPECT_EQ(networkGetSlot("ROBO"), 4);
        EXPECT_EQ(networkFindPlayer(""), kNetNoPlayer);
        EXPECT_EQ(networkFindPlayer("Zed"), kNetNoPlayer);
        // With slot 0 no longer local, slot 4 is still local but not human, so there is no local
        // slot. The flags are put back because the printed table below shows them.
        m.slot(0).flags = kPlayerHuman;
        EXPECT_EQ(networkGetLocalSlot(), kNetNoLocalSlot);
        m.slot(0).flags = kPlayerHuman | kPlayerLocal;

        // -1 and 43 lie outside the type table and are logged in hex, as ffffffff and 2b.
        // kDamageShipList is inside it, but its entry leads to sendINVALID.
        networkSendPacket(-1, nullptr);
        networkSendPacket(43, nullptr);
        networkSendPacket(kDamageShipList, nullptr);
        // One player is too few and 17 too many; 2 is the smallest number accepted.
        EXPECT_EQ(networkSetMaxPlayers(1), 0);
        EXPECT_EQ(networkSetMaxPlayers(17), 0);
        EXPECT_EQ(networkSetMaxPlayers(2), 1);
        // Several flags can be set or cleared in one call, and the others, such as kNetIpx from
        // the open, stay as they were.
        networkSetTypeFlag(kNetClosedGame | kNetTeamGame, 1);
        EXPECT_EQ(networkGetType(), kNetIpx | kNetClosedGame | kNetTeamGame);
        networkSetTypeFlag(kNetTeamGame, 0);
        EXPECT_EQ(networkGetType(), kNetIpx | kNetClosedGame);
        networkStorScriptInfo("a-script-name-longer-than-31-chars", "m.ndf");
        // The name is cut to 31 characters, which leaves room for the terminator in a 32-byte
        // field.
        EXPECT_STREQ(networkGetScriptName(), "a-script-name-longer-than-31-ch");
        EXPECT_STREQ(networkGetMissionFile(), "m.ndf");
        EXPECT_EQ(networkIsRunning(), 0);
        EXPECT_EQ(networkIsSyncing(), 0);
        PlayerRecord r;
        copyTextField(r.name, "Pia");
        r.network[3] = 1;
        const u8 node[6] = {0x7F, 0, 0, 1, 0x9C, 0x40};
        std::memcpy(r.node, node, 6);
        EXPECT_STREQ(networkFormatPlayer(r), "Pia (00000001/7F0000019C40)");
        // Must come after the flag changes above, because the expected line holds their result.
        // Each entry is name, flags and state in brackets: Mara is human and local (0300), Robo
        // only local (0200), and slot 5 is printed even with no name.
        networkPrintPlayers();
        networkSetCallSign("Ace");
        EXPECT_STREQ(networkGetCallSign(), "Ace");
    });
    EXPECT_TRUE(m.logged("Warning!  no match for player name (Zed)\n"));
    EXPECT_TRUE(m.logged("network Error!  Invalid type passed (ffffffff).\n"));
    EXPECT_TRUE(m.logged("network Error!  Invalid type passed (2b).\n"));
    EXPECT_TRUE(m.logged("Warning sendINVALID called!!!\n"));
    EXPECT_TRUE(
        m.logged("V1.15: [srv:no,t:0024/s:5001] [Mara:0300/51] [Robo:0200/51] [:0000/53] \n"));
}

// The receiver of no type only says that it was called, naming the type
// byte of the packet when the packet reaches it.
TEST_F(PacketLayer, TheInvalidReceiverLogsTheType) {
    Machine& m = lan->add("Mara");
    lan->open(m, "Mara");
    // The type is at offset 4, and 0x2B is 43. With a length of 4 the byte is still in the array,
    // but the receiver must go by the length and report -1.
    const u8 packet[6] = {0, 0, 0, 0, 0x2B, 0};
    struct Case {
        const char* what;
        int length;
        const char* line;
    };
    const Case cases[] = {
        {"a whole header", 6, "listenInvalid:  type (43) called.\n"},
        {"too short to hold the type", 4, "listenInvalid:  type (-1) called.\n"},
    };
    for (const Case& c : cases) {
        lan->on(m, [&] { listenInvalid(packet, c.length); });
        EXPECT_TRUE(m.logged(c.line)) << c.what;
    }
}

TEST_F(PacketLayer, APayloadThatDoesNotFitAPacketIsNotSent) {
    Machine& m = lan->add("Mara");
    lan->open(m, "Mara");
    nettest::Peer pia;
    running(m, pia);
    // One byte over the limit: 506, where a payload may have 505. With the 7-byte header the
    // largest payload makes a 512-byte packet.
    std::vector<u8> big(kMaxPayloadBytes + 1, 1);
    lan->on(m, [&] {
        sendPacketSend(kScriptData, big.data(), static_cast<int>(big.size()), m.slot(1));
        sendPacketBroadcast(kMessage, big.data(), static_cast<int>(big.size()));
        sendPacketSend(kOptions, big.data(), kMaxPayloadBytes, m.slot(1));
    });
    const auto got = pia.drain();
    // Pia is in the game and would have received all three, so a single packet means that both
    // oversized ones were dropped whole, not cut, and that the limit itself is allowed.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), static_cast<size_t>(kPacketBytes));
    EXPECT_TRUE(m.logged("sendPacketSend:  type 28 of 506 bytes does not fit a packet.\n"));
}

}  // namespace
