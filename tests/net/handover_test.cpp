// The hand-over of the master role when its packets are lost or come out of
// order, and what the node of a master that left may still do: the heir the
// leaving master names is the master everywhere whatever another player
// claims, and the robots the master ran answer to the new master alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "hubtest.h"
#include "net/netplayers.h"
#include "net/netproto.h"
#include "net/netwatch.h"
#include "net/netwire.h"
#include "net/network.h"
#include "tap.h"

namespace {

using nettest::Machine;
using nettest::netMotionOf;
using nettest::Tap;

int occurrences(const std::string& log, const std::string& text) {
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

class HandOver : public nettest::HubTest {
protected:
    // Mara the master, Ann, Bob and Cid in a running game.
    void fourPlayers(bool ball = false) { game({"Mara", "Ann", "Bob", "Cid"}, ball); }
    Machine& mara() { return *machines[0]; }
    Machine& ann() { return *machines[1]; }
    Machine& bob() { return *machines[2]; }
    Machine& cid() { return *machines[3]; }

    // A tap's rule that drops the packets of the type from Mara's node, as
    // the machine knows it, and lets the rest through.
    static Tap::Rule dropFromMara(Machine& m, int type) {
        std::array<u8, 6> mara;
        std::memcpy(mara.data(), m.slot(0).node, mara.size());
        return [=](const u8* p, int n, const CommAddress& from) {
            const bool drop =
                n >= kHeaderBytes && p[4] == type && netSameNode(from.node, mara.data());
            return drop ? Tap::Verdict::Drop : Tap::Verdict::Pass;
        };
    }
    // The machine takes the role as an offer from its master in the slot
    // gives it (come late, or twice): it believes itself master and
    // announces itself.
    void takeTheRole(Machine& m, int master) {
        lan->on(m, [master] {
            u8 packet[kHeaderBytes + kPlayerRecordBytes];
            PacketHeader header;
            header.gameId = netgame().gameId;
            header.type = kAbdicate;
            packetHeaderEncode(header, packet);
            playerRecordEncode(netgame().players[static_cast<size_t>(master)],
                               packet + kHeaderBytes);
            listenABDICATE(packet, static_cast<int>(sizeof packet));
        });
        ASSERT_TRUE(isMaster(m)) << m.log;
    }
    // Bob claims the role every 100 ms: his T_CORINATION to each other
    // player, the master included.
    void bobClaimsEvery100ms() {
        int pass = 0;
        lan->everyPass = [this, pass]() mutable {
            if (pass++ % 10 != 0) return;
            lan->on(bob(), [] {
                for (const u32 to : {0u, 1u, 3u}) networkSendPacket(kCorination, &to);
            });
        };
    }
};

// ---- the heir the leaving master names ------------------------------------

// How the leaving master's naming of its heir reaches Cid.
enum class Naming { InOrder, AfterTheDisconnect, LostOnce };

struct NamingCase {
    const char* what;
    Naming naming;
};
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.what; }

class NamedHeir : public HandOver, public ::testing::WithParamInterface<NamingCase> {};

// Bob claims the role every 100 ms, from before Mara leaves until long
// after; Mara hands the role to Ann and names her to the others as she
// leaves. Whatever way the naming reaches Cid, Ann is the one master.
TEST_P(NamedHeir, TheHeirIsTheMasterWhateverAnotherPlayerClaims) {
    const NamingCase& c = GetParam();
    fourPlayers();
    u8 maraNode[6];
    std::memcpy(maraNode, cid().slot(0).node, sizeof maraNode);
    int namings = 0;
    Tap tap(cid(), [&](const u8* p, int n, const CommAddress& from) {
        if (n < kHeaderBytes || p[4] != kCorination || !netSameNode(from.node, maraNode))
            return Tap::Verdict::Pass;
        ++namings;
        if (c.naming == Naming::AfterTheDisconnect) return Tap::Verdict::Hold;
        if (c.naming == Naming::LostOnce && namings == 1) return Tap::Verdict::Drop;
        return Tap::Verdict::Pass;
    });
    bobClaimsEvery100ms();
    lan->run(300);
    lan->on(mara(), [] { networkClose(); });
    ASSERT_TRUE(mara().logged("Your throne is accepted by Ann.\n")) << mara().log;
    // Bob claims again meanwhile.
    lan->run(300);
    ASSERT_EQ(cid().slot(0).state, kSlotFree) << "Cid took Mara's DISCONNECT";
    if (c.naming == Naming::AfterTheDisconnect) {
        ASSERT_GT(tap.held(), 0);
        EXPECT_TRUE(
            cid().logged("listenCORINATION:  refused: Bob(2) while the master that left may "
                         "still name its heir.\n"))
            << cid().log;
        tap.release();
    }
    lan->run(3000);
    lan->everyPass = nullptr;

    EXPECT_GT(namings, 0);
    EXPECT_TRUE(isMaster(ann()));
    for (Machine* m : {&ann(), &bob(), &cid()}) {
        SCOPED_TRACE(m->name);
        EXPECT_EQ(masterSlots(*m), std::vector<int>{1});
        EXPECT_EQ(heard(*m, kEventNewMaster, "Bob"), 0);
        EXPECT_EQ(isMaster(*m), m == &ann());
    }
    EXPECT_EQ(heard(cid(), kEventNewMaster, "Ann"), 1);
    EXPECT_TRUE(cid().logged("listenCORINATION:  refused: the master Ann(1) is not silent.\n"))
        << "Bob's claims go on, refused";
}

INSTANTIATE_TEST_SUITE_P(Naming, NamedHeir,
                         ::testing::Values(NamingCase{"in order", Naming::InOrder},
                                           NamingCase{"after the DISCONNECT and a pass",
                                                      Naming::AfterTheDisconnect},
                                           NamingCase{"lost once and resent", Naming::LostOnce}),
                         [](const ::testing::TestParamInfo<NamingCase>& info) {
                             switch (info.param.naming) {
                                 case Naming::InOrder:
                                     return std::string("InOrder");
                                 case Naming::AfterTheDisconnect:
                                     return std::string("AfterTheDisconnect");
                                 case Naming::LostOnce:
                                     return std::string("LostOnce");
                             }
                             return std::string();
                         });

// A master that names nobody as it leaves (a build before the naming, or
// every naming lost): the heir's own T_CORINATION, held while the master
// was heard, still makes it the master once the master has left.
TEST_F(HandOver, AMasterThatNamesNoHeirStillHandsOver) {
    fourPlayers();
    Tap tap(cid(), dropFromMara(cid(), kCorination));
    lan->on(mara(), [] { networkClose(); });
    ASSERT_TRUE(mara().logged("Your throne is accepted by Ann.\n")) << mara().log;
    lan->run(3000);
    EXPECT_GT(tap.dropped(), 0);
    EXPECT_TRUE(cid().logged("listenCORINATION:  refused: the master Mara(0) is not silent.\n"))
        << "Ann's coronation came while Mara was heard\n"
        << cid().log;
    for (Machine* m : {&ann(), &bob(), &cid()}) {
        SCOPED_TRACE(m->name);
        EXPECT_EQ(masterSlots(*m), std::vector<int>{1});
        EXPECT_EQ(isMaster(*m), m == &ann());
    }
    EXPECT_EQ(heard(cid(), kEventNewMaster, "Ann"), 1);
}

// ---- two claims, every naming lost ----------------------------------------

// When the claimant, a player that takes the role besides the heir, takes
// it.
enum class Claim {
    WhileTheHeirIsOffered,  // the heir busy: Cid and the claimant hear the claim first
    AsTheHeirAccepts,       // in the pass the heir takes the role: the two claims cross
    AfterTheHeirsClaim,     // the heir's T_CORINATION reached everyone first
    AfterTheWait,           // the claimant missed the hand-over; Cid crowned a master
};

// What else of the T_CORINATIONs to Cid is lost, besides Mara's namings.
enum class CidLoses {
    Nothing,
    ClaimantsClaims,  // every claim of the claimant
    HeirsStepDown,    // the heir's naming of the claimant as it steps down
    LaterWord,        // both, once Cid has taken Mara's DISCONNECT
};

struct ClaimCase {
    const char* name;
    int heir;  // the slot that accepts Mara's offer: 1 (Ann) or 2 (Bob)
    Claim claim;
    int namingAt;  // ms after the DISCONNECT at which Cid reads the namings; -1: lost
    CidLoses cidLoses = CidLoses::Nothing;
};
void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

class TwoClaims : public HandOver, public ::testing::WithParamInterface<ClaimCase> {
protected:
    // The name in the new-master event the machine raised last ("": none).
    static std::string lastNewMaster(Machine& m) {
        std::string last;
        for (const nettest::HeardEvent& h : nettest::heardEvents())
            if (h.game == m.game.get() && h.event == kEventNewMaster) last = h.text;
        return last;
    }
    // While the machine believes itself master, its T_CORINATION to every
    // other player every 100 ms.
    void claimEvery100ms(Machine& m) {
        if (!isMaster(m) || claimPass_++ % 10 != 0) return;
        lan->on(m, [] {
            for (int to = 0; to < kNetPlayerSlots; ++to) {
                const PlayerRecord& r = netgame().players[static_cast<size_t>(to)];
                if (!netInGame(r.state) || !(r.flags & kPlayerHuman) || (r.flags & kPlayerLocal))
                    continue;
                const u32 destination = static_cast<u32>(to);
                networkSendPacket(kCorination, &destination);
            }
        });
    }
    // Runs the passes until Cid has taken Mara's DISCONNECT; the tick it did.
    u32 cidTakesTheDisconnect() {
        for (int n = 0; n < 1000 && cid().slot(0).state != kSlotFree; ++n) lan->pass();
        EXPECT_EQ(cid().slot(0).state, kSlotFree);
        return cid().ng().masterLeftAt;
    }

private:
    int claimPass_ = 0;
};

// Mara leaves and hands the role to the heir; every naming she sends is
// lost, and the claimant takes the role too and claims it every 100 ms
// while it believes itself master. Ann, in the earlier slot, is the one
// master on every machine, whichever of the two Mara chose and in whatever
// order the claims arrive; Bob, who took the role too, steps down.
TEST_P(TwoClaims, EveryMachineEndsWithTheEarlierSlotAsMaster) {
    const ClaimCase& c = GetParam();
    fourPlayers(true);
    Machine& heir = c.heir == 1 ? ann() : bob();
    Machine& claimant = c.heir == 1 ? bob() : ann();
    const char* heirName = c.heir == 1 ? "Ann" : "Bob";
    // The nodes of Mara, the heir and the claimant.
    u8 node[3][6];
    for (int i = 0; i < 3; ++i) std::memcpy(node[i], cid().slot(i).node, sizeof node[i]);
    const u8* maraNode = node[0];
    const u8* heirNode = node[c.heir];
    const u8* claimantNode = node[3 - c.heir];
    // Whether the packet is of the type and from the node; a T_CORINATION's
    // record names a slot at byte 68.
    auto is = [](const u8* p, int n, const CommAddress& from, int type, const u8* sender) {
        return n >= kHeaderBytes + kPlayerRecordBytes && p[4] == type &&
               netSameNode(from.node, sender);
    };
    auto namedSlot = [](const u8* p) { return static_cast<int>(p[kHeaderBytes + 68]); };
    bool claimed = false;
    // The namings are lost (Cid's held, when the row reads them late); when
    // Bob is the heir, Mara's offer to Ann is lost too. For the claims to
    // cross, the claimant reads the heir's once it has claimed the role.
    auto rule = [&](Machine* m) {
        const bool onCid = m == &cid();
        const bool holdNamings = onCid && c.namingAt >= 0;
        const bool offerLost = m == &ann() && c.heir == 2;
        const bool cross = m == &claimant && c.claim == Claim::AsTheHeirAccepts;
        return [=, this, &claimed](const u8* p, int n, const CommAddress& from) {
            if (is(p, n, from, kCorination, maraNode))
                return holdNamings ? Tap::Verdict::Hold : Tap::Verdict::Drop;
            if (offerLost && is(p, n, from, kAbdicate, maraNode)) return Tap::Verdict::Drop;
            if (cross && !claimed && is(p, n, from, kCorination, heirNode))
                return Tap::Verdict::Hold;
            const CidLoses loses = onCid ? c.cidLoses : CidLoses::Nothing;
            const bool losing = loses != CidLoses::LaterWord || cid().slot(0).state == kSlotFree;
            const bool claimsLost =
                losing && (loses == CidLoses::ClaimantsClaims || loses == CidLoses::LaterWord);
            const bool stepDownLost =
                losing && (loses == CidLoses::HeirsStepDown || loses == CidLoses::LaterWord);
            if ((claimsLost && is(p, n, from, kCorination, claimantNode)) ||
                (stepDownLost && is(p, n, from, kCorination, heirNode) && namedSlot(p) != c.heir))
                return Tap::Verdict::Drop;
            return Tap::Verdict::Pass;
        };
    };
    Tap annTap(ann(), rule(&ann()));
    Tap bobTap(bob(), rule(&bob()));
    Tap cidTap(cid(), rule(&cid()));
    Tap& claimantTap = &claimant == &ann() ? annTap : bobTap;

    const std::string offered = std::string("Offering ") + heirName + "...";
    const std::string accepted = std::string("Your throne is accepted by ") + heirName + ".\n";
    if (c.claim == Claim::WhileTheHeirIsOffered) heir.frozen = true;
    if (c.claim == Claim::AfterTheWait) claimant.frozen = true;
    u32 claimedAt = 0;
    lan->everyPass = [&] {
        if (claimed) {
            claimEvery100ms(claimant);
            if (heir.frozen && dev->clock.now() - claimedAt >= 300) heir.frozen = false;
            return;
        }
        const bool now = (c.claim == Claim::WhileTheHeirIsOffered && mara().logged(offered)) ||
                         (c.claim == Claim::AsTheHeirAccepts && isMaster(heir)) ||
                         (c.claim == Claim::AfterTheHeirsClaim && mara().logged(accepted));
        if (!now) return;
        claimed = true;
        claimedAt = dev->clock.now();
        takeTheRole(claimant, 0);
        claimantTap.release();
    };
    lan->on(mara(), [] { networkClose(); });
    ASSERT_TRUE(mara().logged(accepted)) << mara().log;
    ASSERT_FALSE(heir.frozen);

    const u32 left = cidTakesTheDisconnect();
    if (c.namingAt >= 0) {
        // Cid reads the namings exactly so long after the DISCONNECT.
        const u32 at = left + static_cast<u32>(c.namingAt);
        while (dev->clock.now() + nettest::kPassMs < at) lan->pass();
        dev->clock.advance(at - dev->clock.now());
        ASSERT_GT(cidTap.held(), 0);
        ASSERT_EQ(masterSlots(cid()), std::vector<int>{}) << "nothing decided yet";
        cidTap.release();
        lan->on(cid(), [] { listen(); });
        if (c.namingAt < static_cast<int>(kAbdicateWaitMs)) {
            EXPECT_EQ(masterSlots(cid()), std::vector<int>{1}) << "the naming counts";
        } else {
            EXPECT_TRUE(cid().logged("listen:  dropped type 21 (")) << cid().log;
            EXPECT_EQ(masterSlots(cid()), std::vector<int>{}) << "the naming comes too late";
        }
    }
    if (c.claim == Claim::AfterTheWait) {
        lan->run(kAbdicateWaitMs + 1000);
        ASSERT_EQ(masterSlots(cid()), std::vector<int>{c.heir}) << cid().log;
        lose(claimant);
        claimant.frozen = false;
        claimed = true;
        claimedAt = dev->clock.now();
        takeTheRole(claimant, 0);
    }
    lan->run(3000);
    lan->everyPass = nullptr;

    ASSERT_TRUE(claimed);
    EXPECT_TRUE(
        bob().logged("listenCORINATION:  Ann(1) comes first in slot order: stepping "
                     "down.\n"))
        << bob().log;
    for (Machine* m : {&ann(), &bob(), &cid()}) {
        SCOPED_TRACE(m->name);
        EXPECT_EQ(masterSlots(*m), std::vector<int>{1});
        EXPECT_EQ(isMaster(*m), m == &ann());
        EXPECT_EQ(lastNewMaster(*m), "Ann");
        EXPECT_EQ(heard(*m, kEventNewMaster, "Ann"), 1);
        // The ball answers to Ann, whose machine simulates it.
        const PlayerRecord& ball = m->slot(kNetBallSlot);
        EXPECT_TRUE(netSameNode(ball.node, m->slot(1).node));
        EXPECT_EQ((ball.flags & kPlayerLocal) != 0, m == &ann());
        EXPECT_EQ(netMotionOf(m->ng().ships[kNetBallSlot]) == nullptr, m == &ann());
    }
    EXPECT_EQ(cid().slot(0).state, kSlotFree);
}

INSTANTIATE_TEST_SUITE_P(
    Claims, TwoClaims,
    ::testing::Values(
        // Ann the heir, Bob the claimant after her in slot order.
        ClaimCase{"AnnHeirBobClaimsFirst", 1, Claim::WhileTheHeirIsOffered, -1},
        ClaimCase{"AnnHeirClaimsCross", 1, Claim::AsTheHeirAccepts, -1},
        ClaimCase{"AnnHeirBobClaimsAfterHer", 1, Claim::AfterTheHeirsClaim, -1},
        ClaimCase{"AnnHeirBobClaimsAfterTheWait", 1, Claim::AfterTheWait, -1},
        // Bob the heir (Ann never heard her offer), Ann the claimant before
        // him in slot order.
        ClaimCase{"BobHeirAnnClaimsFirst", 2, Claim::WhileTheHeirIsOffered, -1},
        ClaimCase{"BobHeirClaimsCross", 2, Claim::AsTheHeirAccepts, -1},
        ClaimCase{"BobHeirAnnClaimsAfterHim", 2, Claim::AfterTheHeirsClaim, -1},
        ClaimCase{"BobHeirAnnClaimsAfterTheWait", 2, Claim::AfterTheWait, -1},
        // Cid, who crowned Bob, hears of Ann only from Bob as he steps
        // down, or only from Ann herself.
        ClaimCase{"BobHeirAnnUnheardByCid", 2, Claim::AfterTheWait, -1, CidLoses::ClaimantsClaims},
        ClaimCase{"BobHeirStepDownLostToCid", 2, Claim::AfterTheWait, -1, CidLoses::HeirsStepDown},
        // Cid reads the namings at the end of the wait: the last
        // millisecond they count, and the first they do not.
        ClaimCase{"NamingAt1999ms", 1, Claim::WhileTheHeirIsOffered, 1999},
        ClaimCase{"NamingAt2000ms", 1, Claim::WhileTheHeirIsOffered, 2000},
        // Cid holds Ann's claim when the naming of Bob comes, and hears
        // nothing more of the two.
        ClaimCase{"BobNamedAt1999msAnnHeld", 2, Claim::WhileTheHeirIsOffered, 1999,
                  CidLoses::LaterWord}),
    [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

// ---- a claim nobody asked for ---------------------------------------------

class SettledMaster : public HandOver {
protected:
    // Mara hands the role to Bob (her offer to Ann is lost) and leaves; Bob
    // then holds it past the hand-over on every machine.
    void bobSettles() {
        fourPlayers();
        Tap offerLost(ann(), dropFromMara(ann(), kAbdicate));
        lan->on(mara(), [] { networkClose(); });
        ASSERT_TRUE(mara().logged("Your throne is accepted by Bob.\n")) << mara().log;
        lan->run(50 * (kSettlePasses + 10));
        for (Machine* m : {&ann(), &bob(), &cid()})
            ASSERT_EQ(masterSlots(*m), std::vector<int>{2}) << m->name;
    }
    // Ann's T_CORINATION to the slots.
    void annClaims(const std::vector<u32>& to) {
        lan->on(ann(), [&] {
            for (const u32 slot : to) networkSendPacket(kCorination, &slot);
        });
    }
};

struct StrayCase {
    const char* name;
    std::vector<u32> to;  // the slots Ann's claim reaches: Bob 2, Cid 3
};
void PrintTo(const StrayCase& c, std::ostream* os) { *os << c.name; }

class StrayClaim : public SettledMaster, public ::testing::WithParamInterface<StrayCase> {};

// Ann, in a slot before Bob's, claims the role once while Bob is heard and
// settled: he keeps it on every machine and answers her. Once Bob has
// fallen silent, the same claim is crowned.
TEST_P(StrayClaim, TheMasterKeepsTheRoleWhileHeardThenItIsCrowned) {
    const StrayCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(bobSettles());
    const bool toBob = std::find(c.to.begin(), c.to.end(), 2u) != c.to.end();
    const bool toCid = std::find(c.to.begin(), c.to.end(), 3u) != c.to.end();
    annClaims(c.to);
    lan->run(1000);
    for (Machine* m : {&ann(), &bob(), &cid()}) {
        SCOPED_TRACE(m->name);
        EXPECT_EQ(masterSlots(*m), std::vector<int>{2});
        EXPECT_EQ(isMaster(*m), m == &bob());
        EXPECT_EQ(heard(*m, kEventNewMaster, "Ann"), 0);
    }
    EXPECT_EQ(bob().logged("listenCORINATION:  Ann(1) comes first in slot order"), false);
    EXPECT_EQ(bob().logged("ERROR:  this king has heard of treasonous Ann's T_CORINATION!"), toBob)
        << bob().log;
    EXPECT_EQ(cid().logged("listenCORINATION:  refused: the master Bob(2) is not silent.\n"), toCid)
        << cid().log;

    // Bob falls silent on Cid's machine: his word there reaches the limit,
    // before the watch chooses a successor of its own.
    bob().frozen = true;
    while (cid().ng().silence[2] < kSilenceLimit) lan->pass();
    annClaims({2, 3});
    lan->pass();
    EXPECT_EQ(masterSlots(cid()), std::vector<int>{1}) << cid().log;
    EXPECT_EQ(heard(cid(), kEventNewMaster, "Ann"), 1);
    EXPECT_FALSE(cid().logged("Sending treasonous abdication")) << "crowned by the claim";
}

INSTANTIATE_TEST_SUITE_P(Claims, StrayClaim,
                         ::testing::Values(StrayCase{"ToTheSlave", {3}},
                                           StrayCase{"ToTheMaster", {2}},
                                           StrayCase{"ToBoth", {2, 3}}),
                         [](const ::testing::TestParamInfo<StrayCase>& info) {
                             return std::string(info.param.name);
                         });

// Ann takes the role herself once Bob is settled (an offer that came too
// late) and claims it. Bob keeps it, and does not answer her: Ann, in the
// earlier slot, keeps it by slot order whatever she hears, and the two
// would answer each other without end.
TEST_F(SettledMaster, TwoMastersDoNotAnswerEachOtherWithoutEnd) {
    ASSERT_NO_FATAL_FAILURE(bobSettles());
    u8 node[3][6];
    for (int i = 0; i < 3; ++i) std::memcpy(node[i], cid().slot(i).node, sizeof node[i]);
    // The T_CORINATIONs each of the two reads from the other.
    int annReads = 0, bobReads = 0;
    auto count = [&](int& reads, const u8* other) {
        return [&reads, other](const u8* p, int n, const CommAddress& from) {
            if (n >= kHeaderBytes && p[4] == kCorination && netSameNode(from.node, other)) ++reads;
            return Tap::Verdict::Pass;
        };
    };
    Tap annTap(ann(), count(annReads, node[2]));
    Tap bobTap(bob(), count(bobReads, node[1]));
    ASSERT_NO_FATAL_FAILURE(takeTheRole(ann(), 2));
    lan->run(1000);
    EXPECT_EQ(bobReads, 1) << "Ann's announcement";
    EXPECT_EQ(annReads, 0) << bob().log;
    EXPECT_TRUE(isMaster(bob()));
    for (Machine* m : {&bob(), &cid()}) EXPECT_EQ(masterSlots(*m), std::vector<int>{2}) << m->name;
}

// ---- the robots of a master that left -----------------------------------

// What a node sends for a robot's slot as if it ran the robot: its motion,
// a torpedo, a hit on it; and a shot of a ship of no slot.
void speakForRobots(const std::vector<int>& robots, const std::vector<int>& to) {
    namespace w = wire;
    for (const int d : to) {
        const PlayerRecord& destination = netgame().players[static_cast<size_t>(d)];
        for (const int r : robots) {
            u8 motion[w::playerData::layout.bytes] = {};
            wirePut(motion, w::playerData::slot, r);
            sendPacketSend(kPlayerData, motion, sizeof motion, destination);
            u8 torpedo[w::shipEvent::layout.bytes] = {};
            wirePut(torpedo, w::shipEvent::slot, r);
            wirePut(torpedo, w::shipEvent::destination, d);
            sendPacketSend(kPhotonFire, torpedo, sizeof torpedo, destination);
            u8 hit[w::damage::layout.bytes] = {};
            wirePut(hit, w::damage::victim, r);
            wirePut(hit, w::damage::attacker, kNetNoPlayer);
            wirePut(hit, w::damage::amount, 50);
            sendPacketSend(kDamageShip, hit, sizeof hit, destination);
        }
        u8 shot[w::namedShot::layout.bytes] = {};
        wirePutText(shot, w::namedShot::name, "Drone");
        wirePut(shot, w::namedShot::destination, d);
        sendPacketSend(kNamedPhoton, shot, sizeof shot, destination);
    }
}

// Mara's mission runs two robots besides the ball. She hands the role to
// Ann while Bob is busy (what reached him of the hand-over is lost) and
// leaves, her port still open; her node then speaks for each robot, to
// Ann and Cid, who crowned Ann, and to Bob, who knows no master yet, and
// again once Bob has crowned Ann. All of it is refused, and the robots
// fly on under Ann.
TEST_F(HandOver, TheRobotsOfAMasterThatLeftAnswerToTheNewMasterAlone) {
    fourPlayers(true);
    lan->on(mara(), [] {
        EXPECT_EQ(networkRegisterRobot("Rex", "cls"), 1);
        EXPECT_EQ(networkRegisterRobot("Max", "cls"), 1);
    });
    lan->run(100);
    for (Machine* m : machines)
        for (const char* robot : {"Rex", "Max"}) fly(*m, robot);
    lan->run(500);
    const std::vector<int> robots = {4, 5, kNetBallSlot};
    for (Machine* m : {&ann(), &bob(), &cid()}) {
        for (const int r : robots) {
            ASSERT_EQ(m->slot(r).state, kSlotInGame) << m->name << " slot " << r;
            ASSERT_FALSE(m->slot(r).flags & kPlayerLocal) << m->name << " slot " << r;
        }
        ASSERT_TRUE(netSameNode(m->slot(4).node, m->slot(0).node)) << "Mara runs Rex";
    }

    bob().frozen = true;
    lan->on(mara(), [] { abdicate(); });
    ASSERT_TRUE(mara().logged("Your throne is accepted by Ann.\n")) << mara().log;
    lose(bob());
    lan->on(mara(), [] {
        for (const u32 to : {1u, 2u, 3u}) {
            const u32 block[2] = {to, 0};
            networkSendPacket(kDisconnect, block);
        }
    });
    mara().frozen = true;
    bob().frozen = false;
    lan->pass();
    ASSERT_EQ(bob().slot(0).state, kSlotFree);
    ASSERT_EQ(masterSlots(bob()), std::vector<int>{}) << "Bob knows no master yet";
    ASSERT_EQ(masterSlots(cid()), std::vector<int>{1});

    const std::vector<Machine*> others = {&ann(), &bob(), &cid()};
    auto maraSpeaks = [&](const char* when) {
        for (Machine* m : others) m->log.clear();
        lan->on(mara(), [&] { speakForRobots(robots, {1, 2, 3}); });
        lan->pass();
        for (Machine* m : others) {
            SCOPED_TRACE(std::string(when) + ": " + m->name);
            for (const int type : {kPhotonFire, kDamageShip, kNamedPhoton})
                EXPECT_FALSE(m->logged("LISTEN: heard type " + std::to_string(type) + "\n"))
                    << m->log;
            for (const int type : {kPlayerData, kPhotonFire, kDamageShip})
                EXPECT_EQ(
                    occurrences(m->log, "listen:  dropped type " + std::to_string(type) + " ("),
                    static_cast<int>(robots.size()))
                    << type << "\n"
                    << m->log;
            EXPECT_TRUE(m->logged("listen:  dropped type 32 (not from a player in the game)"))
                << m->log;
        }
    };
    maraSpeaks("Bob before his crowning");
    lan->run(50 * (kSilenceLimit + 10));
    ASSERT_EQ(masterSlots(bob()), std::vector<int>{1}) << bob().log;
    maraSpeaks("everyone after the crowning");

    // Ann flies the robots now; the others take their motion from her.
    for (const int r : robots) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(ann().slot(r).flags & kPlayerLocal);
        EXPECT_EQ(netMotionOf(ann().ng().ships[static_cast<size_t>(r)]), nullptr);
        for (Machine* m : {&bob(), &cid()}) {
            EXPECT_TRUE(netSameNode(m->slot(r).node, m->slot(1).node)) << m->name;
            EXPECT_LT(m->ng().silence[static_cast<size_t>(r)], 10)
                << m->name << " hears Ann's robot";
        }
    }
}

}  // namespace
