// Bad packets through the receive loop: each is dropped with its debug
// line, the slots stay as they were, and the next packet is handled.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "krx/core/textfield.h"
#include "lan.h"
#include "net/nettraffic.h"
#include "packets.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "support/reset_all.h"

namespace {

using nettest::Bytes;
using nettest::put16;
using nettest::put32;

// A machine in a running game (its own slot 0) and a peer that is the
// master in slot 1 and also simulates a robot in slot 2; both fly ships,
// so that every good packet reaches the ship model. The probe, a
// PLAYER_DATA of slot 1, stores a level of its own in Pia's second
// resource; the other PLAYER_DATA of the tests store theirs in the first.
class PacketChecks : public testsupport::ModuleTest {
protected:
    // Builds the LAN, the peer and the ships once per test. setTable comes last because it needs
    // all of them, and the cases call it again to undo what a packet changed.
    void SetUp() override {
        ModuleTest::SetUp();
        lan = std::make_unique<nettest::Lan>(*dev);
        victim = &lan->add("Vera");
        lan->open(*victim, "Vera");
        peer = std::make_unique<nettest::Peer>();
        // Taken after open, so the record carries this machine's real node. setTable copies it
        // back into slot 0 each time.
        self = victim->slot(0);
        self.slot = 0;
        self.state = kSlotInGame;
        // Index 0 is Pia's ship and index 1 the robot's, one less than the slots 1 and 2 they fly
        // in.
        for (int i = 0; i < 2; ++i) {
            ships[i] = shipAlloc();
            copyTextField(ships[i]->name, i ? "Bot" : "Pia");
        }
        // The order matters: Hull becomes resource 0, which a zeroed PLAYER_DATA addresses, and
        // Impulse resource 1, which the probe addresses.
        for (const char* name : {"Hull", "Impulse"}) {
            ShipResource* r = resourceCreate(name, 100, 1.0f, 0, 0, nullptr, nullptr);
            shipAddResource(ships[0], r);
            r->ship = ships[0];
        }
        setTable();
    }
    void TearDown() override {
        // The Lan was built on the base fixture's dev, so it and the peer have to go before the
        // base tears down.
        peer.reset();
        lan.reset();
        ModuleTest::TearDown();
    }
    // The victim's table as every case starts from.
    void setTable() {
        NetGame& g = victim->ng();
        // Starts at 1, since slot 0 gets the saved record. Clearing the whole range also removes
        // players that an earlier packet put into a free slot.
        for (int i = 1; i < kNetSlots; ++i) g.players[static_cast<size_t>(i)] = PlayerRecord{};
        g.players[0] = self;
        g.players[1] =
            peer->asPlayer("Pia", 1, kSlotInGame, kPlayerHuman | kPlayerMaster | kPlayerTeamA);
        // Made by the same peer, so the robot shares the master's node, and that node may send
        // data for slot 1 and slot 2. Slots from 3 up stay free.
        g.players[2] = peer->asPlayer("Bot", 2, kSlotInGame, 0);
        g.netState = kNetRunning;
        g.playerCount = 3;
        // Drops all ship pointers first. This machine's own slot 0 is left without a ship.
        g.ships = {};
        g.ships[1] = ships[0];
        g.ships[2] = ships[1];
    }
    // Pia's levels before a probe: the first resource's a mark, the
    // second's none.
    void arm() {
        // Both start values differ from what a packet would store: a plain playerData writes level
        // 0 over the mark, and the probes count up from 1, so -1 matches none of them.
        ships[0]->resources[0]->currentLevel = kMark;
        ships[0]->resources[1]->currentLevel = -1;
    }
    // Compares with the number of the latest probe, so a level left by an earlier probe does not
    // pass for this one.
    bool probeHandled() const { return ships[0]->resources[1]->currentLevel == probes; }
    // The probe was handled and no other PLAYER_DATA of slot 1 was.
    bool probeHandledAlone() const {
        // If a bad PLAYER_DATA of slot 1 were taken, its zeroed fields would set Hull from 555 to
        // 0 and this would fail, even with the probe handled.
        return probeHandled() && ships[0]->resources[0]->currentLevel == kMark;
    }
    u32 gameId() const { return victim->game->gameId; }
    // Sends the packet from the peer, then a PLAYER_DATA of slot 1; the
    // victim's receive loop runs once. What the victim logged meanwhile.
    std::string deliver(const Bytes& bytes, bool withProbe = true) {
        // Cleared first, so the returned text belongs to this delivery alone.
        victim->log.clear();
        peer->send(victim->slot(0), bytes);
        // Queued behind the tested packet before the loop runs, so one listen() has to get past
        // the first packet to reach the probe.
        if (withProbe) peer->send(victim->slot(0), probe());
        lan->on(*victim, [] { listen(); });
        return victim->log;
    }
    Bytes probe() {
        Bytes p = playerData(1);
        put16(p, 52, 1);  // the second resource
        // Each probe carries a new level, which probeHandled then looks for.
        put32(p, 56, static_cast<u32>(++probes));
        return nettest::packet(gameId(), kPlayerData, p);
    }
    // All fields but the slot are zero, which means resource 0 at level 0. The probe starts from
    // these bytes and changes the resource at 52 and the level at 56.
    static Bytes playerData(int slot) {
        Bytes p(72, 0);
        p[0] = static_cast<u8>(slot);
        return p;
    }
    // Encodes the records to their wire form, so tables compare byte by byte over the encoded
    // fields, without padding or fields that exist only in memory.
    Bytes tableBytes() const {
        Bytes b;
        for (const PlayerRecord& r : victim->game->players) {
            u8 out[kPlayerRecordBytes];
            playerRecordEncode(r, out);
            b.insert(b.end(), out, out + kPlayerRecordBytes);
        }
        return b;
    }
    // A valid payload of each type as the peer (slot 1, the master) sends
    // it to the victim (slot 0), from the wire layouts.
    Bytes valid(int type) const {
        const u8* node = peer->node();
        const Bytes own =
            nettest::record("Pia", 1, kSlotInGame, kPlayerHuman | kPlayerMaster, node);
        // The tests change one thing in these payloads, so everything else in them must pass the
        // checks. Slot 1 is named where a packet speaks for its sender, and slots that do not
        // matter stay 0.
        switch (type) {
            case kGameQuery:
                return nettest::record("Pia", -1, kSlotLocal, kPlayerHuman, node);
            case kPep:
                // The master's record begins at byte 84, behind the game id and the texts at 4 and
                // 36, which is why the slot rows for announcements use 84 + 68.
                return nettest::announcement(
                    gameId(), nettest::record("Pia", 1, kSlotJoining, kPlayerMaster, node));
            case kPregameAbort:
                return nettest::announcement(gameId(), nettest::record("Pia", 1, 0, 0, node));
            case kConnect:
                return nettest::record("Pia", -1, kSlotJoining, kPlayerHuman, node);
            case kConnectSucceed: {
                Bytes b(8, 0);
                put32(b, 0, gameId());
                // Slot 3, the first one free in setTable, as in the DIRECT_CONNECT record for
                // "Ned".
                put16(b, 4, 3);
                return b;
            }
            case kDirectConnect:
                return nettest::record("Ned", 3, kSlotConnected, kPlayerHuman, node);
            case kStartGame:
                return Bytes(4, 0);
            case kSyncDone:
                return Bytes(8, 0);
            case kAntiPep:
            case kSync:
            case kDisconnect:
            case kForceDisconnect:
            case kIDied:
            case kAbdicate:
            case kCorination:
                return own;
            case kPlayerData:
                return playerData(1);
            case kZeltorFire:
            case kPhotonFire:
            case kCloakUsed: {
                Bytes b(6, 0);
                // The acting ship's slot. The second slot field, at 4, stays 0, which its range of
                // 0 to 15 allows.
                put16(b, 0, 1);
                return b;
            }
            case kZeltorFireAt:
            case kPhotonFireAt: {
                Bytes b(28, 0);
                put16(b, 0, 1);
                return b;
            }
            case kMessage: {
                Bytes b(204, 0);
                put16(b, 0, 1);
                nettest::putText(b, 4, "hello");
                return b;
            }
            case kAlertChange:
            case kDisabling: {
                Bytes b(8, 0);
                // Here the slot is a 32-bit field at byte 4, not the leading 16-bit one of the
                // firing packets.
                put32(b, 4, 1);
                return b;
            }
            case kGeometryLoss: {
                Bytes b(204, 0);
                put16(b, 0, 1);
                // Names a resource that SetUp gave to Pia's ship, so the handler finds it.
                nettest::putText(b, 4, "Hull");
                return b;
            }
            case kTractor: {
                Bytes b(12, 0);
                // Two different ships, Pia's in slot 1 and the robot's in slot 2.
                put32(b, 0, 1);
                put32(b, 4, 2);
                return b;
            }
            case kWarpGfx:
            case kWarpQss: {
                Bytes b(28, 0);
                b[0] = 1;
                return b;
            }
            case kDamageShip: {
                Bytes b(8, 0);
                b[0] = 1;
                // 17 is the highest value this field takes, one more than the ship's slot in the
                // byte before it.
                b[1] = 17;
                return b;
            }
            case kScriptData: {
                Bytes b(203, 0);
                b[1] = 1;
                nettest::putText(b, 3, "data");
                return b;
            }
            case kAiAction: {
                Bytes b(72, 0);
                put16(b, 2, 1);
                return b;
            }
            case kDamageShipList: {
                Bytes b(10, 0);
                // The count comes first, then 8 bytes per item: one item makes 2 + 8 = 10 bytes. A
                // changed length must be matched by the count.
                put16(b, 0, 1);
                b[2] = 1;
                b[3] = 17;
                return b;
            }
            case kNamedPhoton:
            case kNamedZeltor: {
                Bytes b(56, 0);
                nettest::putText(b, 0, "Drone");
                return b;
            }
            case kDamageResource: {
                Bytes b(40, 0);
                put16(b, 2, 1);
                return b;
            }
            case kTargeting: {
                Bytes b(8, 0);
                put16(b, 4, 1);
                return b;
            }
            case kProbe: {
                Bytes b(6, 0);
                put16(b, 2, 1);
                put16(b, 4, 2);
                return b;
            }
            case kNamedProbe: {
                Bytes b(38, 0);
                put16(b, 2, 1);
                return b;
            }
            case kAck: {
                Bytes b(4, 0);
                put16(b, 0, 1);
                b[2] = kDirectConnect;
                return b;
            }
            case kJipUpdate: {
                Bytes b(256, 0);
                // Eight records of 32 bytes, each opening with its own index, so record 7 starts
                // at byte 224 with the value 7.
                for (int i = 0; i < 8; ++i) b[static_cast<size_t>(32 * i)] = static_cast<u8>(i);
                return b;
            }
            case kShipUpdate: {
                Bytes b(32, 0);
                b[0] = 1;
                // The tractor target at its upper limit, 18.
                b[2] = 18;
                return b;
            }
            case kStateList:
                return Bytes(17, kSlotInGame);
            case kOptions: {
                Bytes b(204, 0);
                put16(b, 0, 1);
                return b;
            }
        }
        // A type without a case would get an empty payload. The test that shortens each payload
        // calls pop_back on it, so a new packet type needs a case with at least one byte here.
        return {};
    }
    // Each bad packet is dropped with its line; the table stays; the probe
    // behind it is handled.
    void expectDropped(const std::string& what, const Bytes& bytes, const std::string& line) {
        setTable();
        // Taken after setTable and before the delivery, so any difference later comes from the
        // tested packet or the probe.
        const Bytes before = tableBytes();
        arm();
        const std::string log = deliver(bytes);
        // An empty line leaves the log unchecked. The table and the probe are still compared.
        if (!line.empty()) {
            EXPECT_NE(log.find(line), std::string::npos) << what << "\n" << log;
        }
        EXPECT_EQ(tableBytes(), before) << what;
        // Shows two things at once: the loop went on after the bad packet, and a bad PLAYER_DATA
        // of slot 1 left no trace on the ship.
        EXPECT_TRUE(probeHandledAlone()) << what << ": the next packet, alone";
    }

    std::unique_ptr<nettest::Lan> lan;
    nettest::Machine* victim = nullptr;
    std::unique_ptr<nettest::Peer> peer;
    PlayerRecord self;  // the victim's own record, in the game
    ShipRecord* ships[2] = {};
    static constexpr i32 kMark = 555;
    int probes = 0;  // the level of the last probe
};

TEST_F(PacketChecks, EveryValidPayloadPassesFromItsSender) {
    // The table's own payloads are good: what the cases below break is the
    // one thing each row changes.
    for (int type = 0; type < kPacketTypes; ++type) {
        // Valid packets really act, and a DISCONNECT or an abdication may change the table, so
        // each type starts from a fresh one.
        setTable();
        // Sent without a probe, because after a packet that was taken slot 1 need not be in the
        // state the probe relies on.
        const std::string log = deliver(nettest::packet(gameId(), type, valid(type)), false);
        EXPECT_EQ(log.find("dropped"), std::string::npos) << "type " << type << "\n" << log;
    }
}

TEST_F(PacketChecks, ShortHeadersUnknownTypesAndBadTokensAreDropped) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* line;
    };
    const Bytes good = nettest::packet(gameId(), kPlayerData, playerData(1));
    // The log gives the type in hex, so 43 appears as 2b and 255 as ff. The last two arguments of
    // packet are the token and the reply slot; 17 there means that no ACK is wanted, so 18 is the
    // first value beyond it.
    std::vector<Case> cases = {
        {"type 43", nettest::packet(gameId(), 43, {}),
         "network Error!  Invalid type passed (2b).\n"},
        {"type 255", nettest::packet(gameId(), 255, {}),
         "network Error!  Invalid type passed (ff).\n"},
        {"token 32", nettest::packet(gameId(), kPlayerData, playerData(1), 32, 1), "token 32"},
        {"reply slot 18", nettest::packet(gameId(), kPlayerData, playerData(1), 0, 18),
         "reply slot 18"},
    };
    // 1 to 6 bytes: no whole header. (A datagram without a packet never
    // leaves the driver.)
    for (size_t n = 1; n <= 6; ++n)
        cases.push_back({"a packet cut short", Bytes(good.begin(), good.begin() + n),
                         "listen:  dropped a packet of "});
    for (const Case& c : cases) expectDropped(c.what, c.bytes, c.line);
}

TEST_F(PacketChecks, EachTypeAByteShortOrLongIsDropped) {
    for (int type = 0; type < kPacketTypes; ++type) {
        // Works for the list type too: its count stays 1, so 9 or 11 bytes no longer fit the 10
        // that the count asks for.
        Bytes shorter = valid(type);
        shorter.pop_back();
        Bytes longer = valid(type);
        longer.push_back(0);
        const std::string what = "type " + std::to_string(type);
        expectDropped(what + " short", nettest::packet(gameId(), type, shorter), "size ");
        expectDropped(what + " long", nettest::packet(gameId(), type, longer), "size ");
    }
}

TEST_F(PacketChecks, DamageListsHoldAtMostSixtyItemsWithinTheBytesRead) {
    auto list = [&](int n, int items) {
        // The room follows items while the count field takes n, so a list can claim more than it
        // carries.
        Bytes b(2 + 8 * static_cast<size_t>(items), 0);
        put16(b, 0, static_cast<u16>(n));
        for (int i = 0; i < items; ++i) {
            b[2 + 8 * static_cast<size_t>(i)] = 1;
            b[3 + 8 * static_cast<size_t>(i)] = 17;
        }
        return nettest::packet(gameId(), kDamageShipList, b);
    };
    // All 61 items are really there, so the length agrees with the count and the limit of sixty
    // alone must refuse it.
    expectDropped("n = 61", list(61, 61), "61 damage items");
    // Two items give 2 + 2 * 8 = 18 bytes, but a count of 3 needs 2 + 3 * 8 = 26.
    expectDropped("n past the data", list(3, 2), "size 18, expected 26");
    // One byte cannot hold the 16-bit count, so the size must be checked before the count is read.
    expectDropped("no count", nettest::packet(gameId(), kDamageShipList, {1}), "size 1");
    // Sixty pass.
    setTable();
    const std::string log = deliver(list(60, 60));
    EXPECT_EQ(log.find("dropped"), std::string::npos);
    int applied = 0;
    // Each applied item logs one such mark. Searching on from at + 1 keeps the loop from finding
    // the same one again.
    for (size_t at = log.find(" [0:0] "); at != std::string::npos; at = log.find(" [0:0] ", at + 1))
        ++applied;
    EXPECT_EQ(applied, 60) << "every item reached the ship";
}

// Every slot field, by the role the layouts give it.
struct SlotField {
    int type;
    // Counted from the start of the payload, behind the packet header.
    int offset;
    int width;  // 1, 2 or 4 bytes
    // Both ends are included. Signed reading applies to the 2 and 4 byte fields, so -1 can be
    // allowed there, while a single byte is never negative.
    int low, high;
};
// One row per field, and a packet type with several slot fields has several rows. The upper ends
// differ by role: 15, 16, 17 or 18. A row with equal ends allows one value, as with the -1 of a
// CONNECT that has no slot yet.
const SlotField kSlotFields[] = {
    // Records: the slot field at 68.
    {kGameQuery, 68, 4, -1, 15},
    {kAntiPep, 68, 4, -1, 15},
    {kConnect, 68, 4, -1, -1},
    {kDirectConnect, 68, 4, 0, 15},
    {kSync, 68, 4, 0, 15},
    {kDisconnect, 68, 4, -1, 15},
    {kForceDisconnect, 68, 4, -1, 16},
    {kIDied, 68, 4, 0, 16},
    {kAbdicate, 68, 4, 0, 15},
    {kCorination, 68, 4, 0, 15},
    // Announcements: the master's record at 84.
    {kPep, 84 + 68, 4, -1, 15},
    {kPregameAbort, 84 + 68, 4, -1, 15},
    {kConnectSucceed, 4, 2, 0, 15},
    {kPlayerData, 0, 1, 0, 16},
    {kZeltorFire, 0, 2, 0, 16},
    {kZeltorFire, 4, 2, 0, 15},
    {kPhotonFire, 0, 2, 0, 16},
    {kPhotonFire, 4, 2, 0, 15},
    {kZeltorFireAt, 0, 2, 0, 16},
    {kZeltorFireAt, 4, 2, 0, 15},
    {kPhotonFireAt, 0, 2, 0, 16},
    {kPhotonFireAt, 4, 2, 0, 15},
    {kMessage, 0, 2, 0, 15},
    {kMessage, 2, 2, 0, 15},
    {kAlertChange, 4, 4, 0, 16},
    {kGeometryLoss, 0, 2, 0, 16},
    {kGeometryLoss, 2, 2, 0, 15},
    {kTractor, 0, 4, 0, 16},
    {kTractor, 4, 4, 0, 16},
    {kTractor, 8, 4, 0, 15},
    {kCloakUsed, 0, 2, 0, 16},
    {kCloakUsed, 4, 2, 0, 15},
    {kWarpGfx, 0, 1, 0, 16},
    {kWarpGfx, 1, 1, 0, 15},
    {kWarpQss, 0, 1, 0, 16},
    {kWarpQss, 1, 1, 0, 15},
    {kDamageShip, 0, 1, 0, 16},
    {kDamageShip, 1, 1, 0, 17},
    {kScriptData, 0, 1, 0, 15},
    {kScriptData, 1, 1, 0, 15},
    {kAiAction, 0, 2, 0, 15},
    {kAiAction, 2, 2, 0, 16},
    {kDamageShipList, 2, 1, 0, 16},
    {kDamageShipList, 3, 1, 0, 17},
    {kDisabling, 4, 4, 0, 16},
    {kNamedPhoton, 34, 2, 0, 15},
    {kNamedZeltor, 34, 2, 0, 15},
    {kDamageResource, 0, 2, 0, 15},
    {kDamageResource, 2, 2, 0, 16},
    {kTargeting, 4, 2, 0, 16},
    {kTargeting, 6, 2, 0, 15},
    {kProbe, 0, 2, 0, 15},
    {kProbe, 2, 2, 0, 16},
    {kProbe, 4, 2, 0, 16},
    {kNamedProbe, 0, 2, 0, 15},
    {kNamedProbe, 2, 2, 0, 16},
    {kAck, 0, 2, 0, 16},
    {kJipUpdate, 0, 1, 0, 0},  // record i describes slot i
    {kJipUpdate, 32 * 7, 1, 7, 7},
    {kJipUpdate, 2, 1, 0, 18},  // a tractor target
    {kShipUpdate, 0, 1, 0, 16},
    {kShipUpdate, 2, 1, 0, 18},
    {kOptions, 0, 2, 0, 15},
    {kOptions, 2, 2, 0, 15},
};

TEST_F(PacketChecks, SlotFieldsHoldTheRangeOfTheirRole) {
    for (const SlotField& f : kSlotFields) {
        // Chosen around the limits: -2 is one below the lowest allowed -1, 16 and 17 separate the
        // ranges that end at 15, 16 and 17, and 255 is the largest byte.
        for (const int value : {-2, 16, 17, 255}) {
            Bytes payload = valid(f.type);
            // The cast keeps the two's complement bits, and the narrower writes below take the low
            // part of them: -2 becomes 254 in one byte and stays -2 in two.
            const u32 bits = static_cast<u32>(value);
            if (f.width == 1) payload[static_cast<size_t>(f.offset)] = static_cast<u8>(bits);
            if (f.width == 2) put16(payload, static_cast<size_t>(f.offset), static_cast<u16>(bits));
            if (f.width == 4) put32(payload, static_cast<size_t>(f.offset), bits);
            // The value as the field holds it.
            const i64 held = f.width == 1   ? static_cast<u8>(bits)
                             : f.width == 2 ? static_cast<i16>(bits)
                                            : value;
            const std::string what = "type " + std::to_string(f.type) + " field at " +
                                     std::to_string(f.offset) + " = " + std::to_string(value);
            const Bytes bytes = nettest::packet(gameId(), f.type, payload);
            // Judged by the value the receiver reads. For -2 in a byte field of 0 to 16 that is
            // 254, too high; in a 16-bit field it is -2, too low. 16 passes in a field that ends
            // at 16.
            if (held < f.low || held > f.high) {
                expectDropped(what, bytes, "out of range");
            } else {
                setTable();
                // A value in range may still be refused for another reason, such as a free slot or
                // this machine's own, so only the range message must be absent.
                EXPECT_EQ(deliver(bytes).find("out of range"), std::string::npos) << what;
            }
        }
    }
}

TEST_F(PacketChecks, TextsMustEndAndFileNamesStayPlain) {
    struct Case {
        const char* what;
        int type;
        int offset;
        int bytes;
        std::string fill;
        const char* line;
    };
    // Fills a 32-byte field to its last byte and leaves no room for the closing zero.
    const std::string unterminated32(32, 'A');
    // Ship, script and mission fields must be plain file names, so a missing end is reported there
    // as "not a file name"; other texts report "not terminated". The strings built with a length
    // of 6 carry their zeros along, so they do end and fail by their characters alone.
    const Case cases[] = {
        {"a record's name", kDirectConnect, 0, 32, unterminated32, "not terminated"},
        {"a record's ship", kDirectConnect, 32, 32, unterminated32, "not a file name"},
        {"a ship with a slash", kDirectConnect, 32, 6, std::string("a/b\0\0\0", 6),
         "not a file name"},
        {"a ship with a backslash", kIDied, 32, 6, std::string("a\\b\0\0\0", 6), "not a file name"},
        {"a ship with a colon", kSync, 32, 6, std::string("c:x\0\0\0", 6), "not a file name"},
        {"a ship with ..", kConnect, 32, 6, std::string("..\0\0\0\0", 6), "not a file name"},
        {"the announced script", kPep, 4, 32, unterminated32, "not a file name"},
        {"the announced mission", kPep, 36, 8, std::string("..\\x.ndf"), "not a file name"},
        {"the master's name", kPregameAbort, 84, 32, unterminated32, "not terminated"},
        {"a chat line", kMessage, 4, 200, std::string(200, 'm'), "not terminated"},
        {"script data", kScriptData, 3, 200, std::string(200, 'd'), "not terminated"},
        {"a resource name", kGeometryLoss, 4, 32, unterminated32, "not terminated"},
        {"a ship's name", kNamedZeltor, 0, 32, unterminated32, "not terminated"},
        {"a target name", kNamedProbe, 6, 32, unterminated32, "not terminated"},
        {"a resource to damage", kDamageResource, 8, 32, unterminated32, "not terminated"},
        {"an order's target", kAiAction, 8, 32, unterminated32, "not terminated"},
        {"an order word", kAiAction, 40, 32, unterminated32, "not terminated"},
    };
    for (const Case& c : cases) {
        Bytes payload = valid(c.type);
        // Overwrites just this field of a valid payload, so no other check can be the one that
        // refuses the packet.
        nettest::putText(payload, static_cast<size_t>(c.offset), c.fill);
        expectDropped(c.what, nettest::packet(gameId(), c.type, payload), c.line);
    }
}

TEST_F(PacketChecks, FloatsMustBeFinite) {
    struct Case {
        int type;
        int offset;
        bool isDouble;
    };
    // Offsets of both widths: the fields at 20 of the aimed shots and at 48 of the named shots are
    // doubles, the others floats.
    const Case cases[] = {
        {kPlayerData, 4, false},   {kPlayerData, 48, false},  {kPlayerData, 68, false},
        {kZeltorFireAt, 8, false}, {kZeltorFireAt, 20, true}, {kPhotonFireAt, 16, false},
        {kPhotonFireAt, 20, true}, {kNamedPhoton, 36, false}, {kNamedPhoton, 48, true},
        {kNamedZeltor, 44, false}, {kNamedZeltor, 48, true},
    };
    for (const Case& c : cases) {
        // Both values survive the cast to float below, so one list serves both widths.
        for (const double bad :
             {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
            Bytes payload = valid(c.type);
            if (c.isDouble)
                nettest::putDouble(payload, static_cast<size_t>(c.offset), bad);
            else
                nettest::putFloat(payload, static_cast<size_t>(c.offset), static_cast<float>(bad));
            expectDropped("type " + std::to_string(c.type) + " at " + std::to_string(c.offset),
                          nettest::packet(gameId(), c.type, payload), "not finite");
        }
    }
}

TEST_F(PacketChecks, NoPeerSpeaksAsTheMasterOrForAnotherPlayer) {
    // A second node that holds no slot in the victim's table.
    nettest::Peer stranger;
    struct Case {
        const char* what;
        int type;
        Bytes payload;
        bool fromStranger;
        const char* line;
    };
    // valid() writes the peer's node into the record, so the same bytes that pass from the peer
    // must fail when the stranger sends them.
    Bytes strangersQuery = valid(kGameQuery);  // names the peer's node
    Bytes aboutVictim = valid(kPlayerData);
    aboutVictim[0] = 0;
    Bytes aboutFree = valid(kPlayerData);
    // setTable fills slots 0 to 2, so slot 5 has no player.
    aboutFree[0] = 5;
    Bytes ackAsVictim = valid(kAck);
    put16(ackAsVictim, 0, 0);
    Bytes damageToVictim = valid(kDamageShipList);
    // Byte 2 is the slot of the first item, right behind the 16-bit count.
    damageToVictim[2] = 0;
    // The stranger's packets have valid contents and fail by their sender. The peer's own packets
    // fail by the slot they name.
    const Case cases[] = {
        {"T_STARTGAME from a stranger", kStartGame, valid(kStartGame), true, "not from the master"},
        {"SYNC_DONE from a stranger", kSyncDone, valid(kSyncDone), true, "not from the master"},
        {"DIRECT_CONNECT from a stranger", kDirectConnect, valid(kDirectConnect), true,
         "not from the master"},
        {"FORCE_DISCONNECT from a stranger", kForceDisconnect, valid(kForceDisconnect), true,
         "not from the master"},
        {"STATE_LIST from a stranger", kStateList, valid(kStateList), true, "not from the master"},
        {"a stranger's PLAYER_DATA for slot 1", kPlayerData, valid(kPlayerData), true,
         "not from slot 1's node"},
        {"a stranger's DISCONNECT for slot 1", kDisconnect, valid(kDisconnect), true,
         "not from slot 1's node"},
        {"the robot's data from a stranger", kShipUpdate,
         [&] {
             Bytes b = valid(kShipUpdate);
             b[0] = 2;
             return b;
         }(),
         true, "not from slot 2's node"},
        {"a query naming another node", kGameQuery, strangersQuery, true,
         "not from the node of its record"},
        {"an announcement naming another node", kPep, valid(kPep), true,
         "not from the node of its record"},
        {"data about this machine's slot", kPlayerData, aboutVictim, false,
         "slot 0 is this machine's"},
        {"an ACK in this machine's name", kAck, ackAsVictim, false, "slot 0 is this machine's"},
        {"data about a free slot", kPlayerData, aboutFree, false, "slot 5 is free"},
        {"damage to this machine's ship", kDamageShipList, damageToVictim, false,
         "slot 0 is this machine's"},
    };
    for (const Case& c : cases) {
        // The same steps as expectDropped, written out because the tested packet may come from
        // another node than the probe.
        setTable();
        const Bytes before = tableBytes();
        arm();
        victim->log.clear();
        const Bytes bytes = nettest::packet(gameId(), c.type, c.payload);
        if (c.fromStranger)
            stranger.send(victim->slot(0), bytes);
        else
            peer->send(victim->slot(0), bytes);
        // Always from the peer, the owner of slot 1; from the stranger the probe itself would be
        // dropped.
        peer->send(victim->slot(0), probe());
        lan->on(*victim, [] { listen(); });
        EXPECT_NE(victim->log.find(c.line), std::string::npos) << c.what << "\n" << victim->log;
        EXPECT_EQ(tableBytes(), before) << c.what;
        EXPECT_TRUE(probeHandledAlone()) << c.what;
    }
    // The master's robot may also come from the master's node.
    setTable();
    Bytes robot = valid(kShipUpdate);
    // Slot 2 is the robot's. The stranger's packet with the same slot was refused above, so the
    // sending node makes the difference.
    robot[0] = 2;
    EXPECT_EQ(deliver(nettest::packet(gameId(), kShipUpdate, robot)).find("dropped"),
              std::string::npos);
}

// A guaranteed packet names its sender's own slot for the ACK, which frees
// the packet the token names in that slot's store.
TEST_F(PacketChecks, AGuaranteedPacketNamesItsSendersOwnSlotForTheAck) {
    struct Case {
        const char* what;
        u8 reply;
        const char* line;  // null: taken
    };
    // The packets differ in the reply slot alone. Slot 2 is on the sender's own node and is still
    // refused, because the node's player sits in slot 1.
    const Case cases[] = {
        {"the sender's slot", 1, nullptr},
        {"no ACK wanted", 17, nullptr},
        {"the robot the sender simulates", 2, "reply slot 2 is not the sender's"},
        {"this machine's slot", 0, "reply slot 0 is this machine's"},
        {"a free slot", 5, "reply slot 5 is free"},
    };
    for (const Case& c : cases) {
        const Bytes bytes = nettest::packet(gameId(), kScriptData, valid(kScriptData), 3, c.reply);
        if (c.line) {
            expectDropped(c.what, bytes, c.line);
        } else {
            setTable();
            // Being taken is the whole question here, so no probe follows.
            EXPECT_EQ(deliver(bytes, false).find("dropped"), std::string::npos) << c.what;
        }
    }
    // A joiner that has not yet heard of the master's slot takes the
    // master's packets with a slot it does not know, from that node alone.
    const Bytes direct = nettest::packet(gameId(), kDirectConnect, valid(kDirectConnect), 3, 5);
    setTable();
    // With the flag gone no slot is known as the master's, so the node in connectTarget has to
    // vouch for the packet.
    victim->slot(1).flags &= ~kPlayerMaster;
    victim->game->connectTargetSet = true;
    std::memcpy(victim->game->connectTarget, peer->node(), 6);
    EXPECT_EQ(deliver(direct, false).find("dropped"), std::string::npos);
    setTable();
    // setTable gives slot 1 its master flag back but does not touch connectTarget, so the known
    // master alone ends the exception.
    EXPECT_NE(deliver(direct, false).find("reply slot 5 is free"), std::string::npos)
        << "the master's slot is known";
}

TEST_F(PacketChecks, OtherGamesPassOnlyTheirQueriesAndConnects) {
    // A CONNECT of another game reaches the handler (a slave only logs);
    // a PLAYER_DATA of another game is dropped without a word.
    setTable();
    const Bytes connect = nettest::packet(gameId() + 1, kConnect, valid(kConnect));
    // The log line shows that the packet passed the game check and reached its handler.
    EXPECT_NE(deliver(connect, false).find("LISTEN: heard type 3\n"), std::string::npos);
    arm();
    const std::string log =
        deliver(nettest::packet(gameId() + 1, kPlayerData, playerData(1)), false);
    // Not even a "dropped" line may appear, so the whole log is compared.
    EXPECT_EQ(log, "");
    // The level would be 0 instead of the mark if the data had been stored.
    EXPECT_EQ(ships[0]->resources[0]->currentLevel, kMark);
}

TEST_F(PacketChecks, RandomBytesOverManySeedsAreSurvived) {
    // The generator starts anew from each seed, so a seed named in a failure leads back to its
    // packet.
    for (u32 seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        setTable();
        Bytes bytes;
        // 0 sends pure noise, 1 a proper header and size with random contents, and 2 a valid
        // payload with up to three bytes changed, which gets deepest into the handlers.
        const int kind = static_cast<int>(random() % 3);
        if (kind == 0) {
            // Any length, any bytes.
            bytes.resize(random() % 520);
            for (u8& b : bytes) b = static_cast<u8>(random());
        } else {
            // This game's header and a type's exact size, random fields;
            // or a valid payload with a few bytes changed.
            const int type = static_cast<int>(random() % kPacketTypes);
            Bytes payload = valid(type);
            if (kind == 1)
                for (u8& b : payload) b = static_cast<u8>(random());
            else
                for (int i = 0; i < 3 && !payload.empty(); ++i)
                    payload[random() % payload.size()] = static_cast<u8>(random());
            // Tokens run from 0 to 39 and reply slots from 0 to 19, so values that are refused,
            // such as 32 and 18, come up as well.
            bytes = nettest::packet(gameId(), type, payload, static_cast<u8>(random() % 40),
                                    static_cast<u8>(random() % 20));
        }
        victim->log.clear();
        peer->send(victim->slot(0), bytes);
        // Handled in a run of its own, before the probe is sent, so that the table can be put back
        // between the two.
        lan->on(*victim, [] { listen(); });
        // Put the table back before the probe: the packet may have been a
        // good one that changed it.
        setTable();
        arm();
        peer->send(victim->slot(0), probe());
        lan->on(*victim, [] { listen(); });
        // Asks for the probe alone, without expecting the random packet to be dropped: the receive
        // loop must still work after it.
        EXPECT_TRUE(probeHandled()) << "seed " << seed;
    }
}

}  // namespace
