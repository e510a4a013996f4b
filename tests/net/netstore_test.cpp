// Guaranteed delivery and the packing queues: against a bare peer, and
// between machines on the hub.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hubtest.h"
#include "lan.h"
#include "net/netplayers.h"
#include "net/netstore.h"
#include "net/nettraffic.h"
#include "packets.h"
#include "support/reset_all.h"

namespace {

using nettest::Bytes;
using nettest::Machine;

// A machine in a running game in slot 0; a peer is the human in slot 1
// who never acknowledges unless a test says so.
class Store : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        lan = std::make_unique<nettest::Lan>(*dev);
        m = &lan->add("Mara");
        lan->open(*m, "Mara");
        peer = std::make_unique<nettest::Peer>();
        NetGame& g = m->ng();
        g.netState = kNetRunning;
        g.players[0].slot = 0;
        g.players[0].state = kSlotInGame;
        g.players[1] = peer->asPlayer("Pia", 1, kSlotInGame, kPlayerHuman);
    }
    void TearDown() override {
        peer.reset();
        lan.reset();
        ModuleTest::TearDown();
    }
    // A DIRECT_CONNECT of the local record to slot 1 (guaranteed).
    void sendGuaranteed() {
        lan->on(*m, [] {
            const u32 block[2] = {0, 1};
            networkSendPacket(kDirectConnect, block);
        });
    }
    // Send passes of playerData, 50 ms apart.
    void passes(int count) {
        for (int i = 0; i < count; ++i) {
            lan->on(*m, [] { playerData(); });
            dev->clock.advance(50);
        }
    }
    void ack(int who, int type, int token) {
        Bytes a(4, 0);
        nettest::put16(a, 0, static_cast<u16>(who));
        a[2] = static_cast<u8>(type);
        a[3] = static_cast<u8>(token);
        peer->send(m->slot(0), nettest::packet(m->ng().gameId, kAck, a));
        lan->on(*m, [] { listen(); });
    }
    int used() const {
        int n = 0;
        for (const GuaranteedSlot& s : m->ng().store.slots) n += s.age != 0;
        return n;
    }
    std::unique_ptr<nettest::Lan> lan;
    Machine* m = nullptr;
    std::unique_ptr<nettest::Peer> peer;
};

TEST_F(Store, TheThirtyThirdPacketGoesOutUnguaranteed) {
    for (int i = 0; i < 33; ++i) sendGuaranteed();
    const auto got = peer->drain();
    ASSERT_EQ(got.size(), 33u);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(got[static_cast<size_t>(i)][5], i) << "token";
        EXPECT_EQ(got[static_cast<size_t>(i)][6], 0) << "reply to slot 0";
    }
    EXPECT_EQ(got[32][5], 0);
    EXPECT_EQ(got[32][6], 17);
    EXPECT_TRUE(m->logged("networkGPPush:  ERROR!!! no place for packet type 6!\n"));
    EXPECT_EQ(used(), 32);
}

TEST_F(Store, ALostAckIsResentEveryTwentyFivePassesAndGivenUpAfterTheNinth) {
    sendGuaranteed();
    peer->drain();
    for (int resend = 1; resend <= 9; ++resend) {
        passes(24);
        EXPECT_TRUE(peer->drain().empty()) << "before resend " << resend;
        passes(1);
        const auto got = peer->drain();
        ASSERT_EQ(got.size(), 1u) << "resend " << resend;
        EXPECT_EQ(got[0][4], kDirectConnect);
        EXPECT_EQ(got[0][5], 0) << "a resent copy is not acknowledged";
        EXPECT_EQ(got[0][6], 17);
        EXPECT_EQ(used(), resend < 9 ? 1 : 0);
    }
    EXPECT_TRUE(m->logged("[to=1:type=6] RE"));
    EXPECT_TRUE(
        m->logged("networkGPUpdate:  ERROR!!! timedout on packet 0, of type 6, sent to 1!\n"));
    passes(50);
    EXPECT_TRUE(peer->drain().empty());
}

TEST_F(Store, OnePacketIsResentPerPass) {
    sendGuaranteed();
    sendGuaranteed();
    passes(25);
    EXPECT_EQ(peer->drain().size(), 2u + 1u);
    passes(1);
    EXPECT_EQ(peer->drain().size(), 1u) << "the second waited a pass";
}

TEST_F(Store, OnlyTheMatchingAckFreesItsSlot) {
    sendGuaranteed();
    ASSERT_EQ(used(), 1);
    ack(1, kScriptData, 0);  // another type
    EXPECT_TRUE(m->logged("networkGPPop:  ERROR!!! packet 0: [type 28/6], [who 1/1]!\n"));
    ack(1, kDirectConnect, 1);   // another slot of the store
    ack(1, kDirectConnect, 32);  // no slot of the store
    EXPECT_TRUE(m->logged("32 at 3 out of range"));
    EXPECT_EQ(used(), 1);
    ack(1, kDirectConnect, 0);
    EXPECT_EQ(used(), 0);
}

TEST_F(Store, TheStoreKeepsAtMost506Bytes) {
    lan->on(*m, [] {
        std::vector<u8> data(507, 1);
        u8 token = 99;
        EXPECT_EQ(networkGPPush(1, kScriptData, data.data(), 507, &token), 0);
        EXPECT_EQ(networkGPPush(1, kScriptData, data.data(), 506, &token), 1);
        EXPECT_EQ(token, 0);
        EXPECT_EQ(networkGPPush(17, kScriptData, data.data(), 10, &token), 0);
        EXPECT_EQ(networkGPPush(-1, kScriptData, data.data(), 10, &token), 0);
        EXPECT_EQ(networkGPPush(1, kMessage, data.data(), 10, &token), 0) << "not guaranteed";
        EXPECT_EQ(networkGPAck(17, kDirectConnect, 0), 0);
        EXPECT_EQ(networkGPAck(1, kMessage, 0), 0);
        networkGPRegister(kDirectConnect);
        networkGPRegister(kOptions);
    });
    EXPECT_TRUE(m->logged("networkGPPush:  ERROR!!! can't sendTo 17 for type 28 of size 10.\n"));
    EXPECT_TRUE(m->logged("networkGPPush:  ERROR!!! can't sendTo -1 for type 28 of size 10.\n"));
    EXPECT_TRUE(m->logged("networkGPAck:  can't replyTo 17 for token 0 of type 6.\n"));
    EXPECT_TRUE(m->logged("networkGPRegister:  type=6 already registered!\n"));
    EXPECT_TRUE(m->logged(
        "networkGPRegister:  ERROR!!! no room for packet type 42!  expand MAX_GP_TYPES from 2.\n"));
}

std::vector<int> g_otherFlushes;
void otherFlush(int, int count, int, const u8*) { g_otherFlushes.push_back(count); }

TEST_F(Store, TheDamageQueueFlushesAtSixtyAndTypeZeroFlushesAll) {
    g_otherFlushes.clear();
    // The item counts of the damage lists that reached the peer.
    auto lists = [&] {
        std::vector<int> counts;
        for (const Bytes& p : peer->drain())
            if (p[4] == kDamageShipList) counts.push_back(p[7] | (p[8] << 8));
        return counts;
    };
    lan->on(*m, [&] {
        const u8 item[8] = {1, 17, 0, 0, 0, 1, 10, 0};
        for (int i = 0; i < 59; ++i) EXPECT_EQ(networkPQ(kDamageShip, item), 1);
        EXPECT_TRUE(lists().empty());
        networkPQ(kDamageShip, item);
        EXPECT_EQ(lists(), std::vector<int>{60});
        networkPQ(kDamageShip, item);  // the 61st starts a new list
        EXPECT_EQ(networkPQFlush(kDamageShip), 1);
        EXPECT_EQ(lists(), std::vector<int>{1});
        EXPECT_EQ(networkPQFlush(kDamageShip), 0) << "empty";

        EXPECT_EQ(networkPQRegister(kOptions, 20, otherFlush), 1);
        EXPECT_EQ(networkPQRegister(kMessage, 0, otherFlush), 0);
        EXPECT_EQ(networkPQRegister(kMessage, 484, otherFlush), 0);
        const u8 option[20] = {};
        networkPQ(kOptions, option);
        networkPQ(kDamageShip, item);
        EXPECT_EQ(networkPQFlush(0), 1);
        EXPECT_EQ(lists(), std::vector<int>{1});
        EXPECT_EQ(g_otherFlushes, std::vector<int>{1});
        EXPECT_EQ(networkPQ(kMessage, option), 0);
        EXPECT_EQ(networkPQFind(kOptions), 1);
    });
    EXPECT_TRUE(m->logged("networkPQ:  No index found for type 18.\n"));
    // Closed: no table.
    lan->on(*m, [] {
        networkClose();
        EXPECT_EQ(networkPQFlush(0), 0);
    });
}

// Three machines on the hub: Mara the master in slot 0, Bob in 1, Cid in 2.
class StoreOnTheHub : public nettest::HubTest {
protected:
    // The token of the machine's stored packet of that type; -1 when none.
    static int tokenOf(Machine& m, int type) {
        const std::vector<GuaranteedSlot>& slots = m.ng().store.slots;
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].age != 0 && slots[i].type == type) return static_cast<int>(i);
        return -1;
    }
    // Sends the packet from the machine's own port to the slot's node.
    void sendFrom(Machine& m, int slot, const Bytes& bytes) {
        lan->on(m, [&] {
            const PlayerRecord& to = m.slot(slot);
            CommAddress a;
            std::memcpy(a.network, to.network, 4);
            std::memcpy(a.node, to.node, 6);
            a.socket = to.socket;
            int length = static_cast<int>(bytes.size());
            EXPECT_EQ(m.ng().driver.send(&a, bytes.data(), &length), kCommOk);
        });
    }
};

// A player cannot have the master acknowledge in another player's name: the
// ACK would free the other player's stored packet, which would then never
// be sent again.
TEST_F(StoreOnTheHub, AGuaranteedPacketNamesOnlyItsSendersSlotForTheAck) {
    game({"Mara", "Bob", "Cid"});
    Machine& mara = *machines[0];
    Machine& bob = *machines[1];
    Machine& cid = *machines[2];
    // Cid's data for Mara; its first copy is lost.
    dev->network.failSend = host::NetStatus::NetworkDown;
    lan->on(cid, [] { networkSendScriptData("Mara", "from Cid"); });
    dev->network.failSend = host::NetStatus::Ok;
    const int token = tokenOf(cid, kScriptData);
    ASSERT_GE(token, 0);
    // Bob's data for Mara, naming Cid's slot and token for the ACK.
    Bytes data(kScriptDataBytes, 0);
    data[0] = 0;
    data[1] = 1;
    data[2] = 1;
    nettest::putText(data, 3, "from Bob");
    sendFrom(bob, 0,
             nettest::packet(mara.ng().gameId, kScriptData, data, static_cast<u8>(token), 2));
    lan->run(100);
    EXPECT_TRUE(mara.logged("listen:  dropped type 28 (reply slot 2 is not the sender's).\n"))
        << mara.log;
    EXPECT_EQ(heard(mara, kEventScriptData, "from Bob"), 0);
    EXPECT_EQ(tokenOf(cid, kScriptData), token) << "Cid still keeps its packet";
    // Cid's packet is sent again and heard.
    lan->run(3000);
    EXPECT_EQ(heard(mara, kEventScriptData, "from Cid"), 1);
    EXPECT_EQ(heard(bob, kEventScriptData, "from Cid"), 0);
}

}  // namespace
