#include "net/netwatch.h"

#include <cstring>
#include <string>

#include "ai/flight/netmotion.h"
#include "host/clock.h"
#include "krx/core/debug.h"
#include "net/comm/comm.h"
#include "net/netcheck.h"
#include "net/netgame.h"
#include "net/netplayers.h"
#include "net/netproto.h"
#include "net/network.h"

namespace {

// The leaving master's wait: the netgame that waits for an heir, the slot
// it offered the role, and the slot that accepted. The rest of the program
// runs while the master waits, and its receive loop may be the one that
// reads the acceptance.
struct Abdication {
    NetGame* game = nullptr;
    int offered = -1;
    int heir = -1;
};
Abdication g_abdication;

// The leaving master's wait for the scope it is declared in, cleared when
// the scope ends, whichever way it ends.
class AbdicationScope {
public:
    AbdicationScope(int offered, int heir) {
        g_abdication = Abdication{netgameCurrent(), offered, heir};
    }
    ~AbdicationScope() { g_abdication = Abdication{}; }
    AbdicationScope(const AbdicationScope&) = delete;
    AbdicationScope& operator=(const AbdicationScope&) = delete;
};

i32 silenceOf(int slot) { return netgame().silence[static_cast<size_t>(slot)]; }
bool silent(int slot) { return silenceOf(slot) > kSilenceLimit; }
bool alive(int slot) { return silenceOf(slot) < kSilenceLimit; }

// Whether `ms` have passed on the host clock since the tick `since`.
bool hasPassed(u32 since, u32 ms) { return host::ticks() - since >= ms; }

// Whether this slave's watch counts the master silent: none in use, its
// word no longer alive (at the limit already: two machines' watches count a
// pass apart), or found silent and not heard from since.
bool masterSilent(int master) {
    return master == kNetNoPlayer || !alive(master) || netgame().silentMaster == master;
}

// A hand-over packet refused while the master is heard.
void refuseWhileHeard(const char* who, int master) {
    debug_printf("%s:  refused: the master %s(%d) is not silent.\n", who,
                 netPlayerName(netPlayer(master)).c_str(), master);
}

// A hand-over packet refused while the master that left may still name its
// heir.
void refuseWhileHeirMayBeNamed(const char* who, const PlayerRecord& record) {
    debug_printf("%s:  refused: %s(%d) while the master that left may still name its heir.\n", who,
                 netPlayerName(record).c_str(), record.slot);
}

// Whether the slot may be crowned here: a remote human in the game.
bool mayReign(int slot) {
    const PlayerRecord& r = netPlayer(slot);
    return netInGame(r.state) && (r.flags & kPlayerHuman) && !(r.flags & kPlayerLocal);
}

// Whether a hand-over record speaks for a real player: a remote human in
// the game, named as its slot. A stray packet crowns nobody.
bool speaksForPlayer(const PlayerRecord& record, const char* who) {
    const int slot = record.slot;
    const std::string name = netPlayerName(record);
    if (slot >= 0 && slot < kNetPlayerSlots && mayReign(slot)) {
        const PlayerRecord& r = netPlayer(slot);
        if (r.name[0] && netSameName(netPlayerName(r).c_str(), name.c_str())) return true;
    }
    debug_printf("%s:  refused: %s(%d) is no other player in the game.\n", who, name.c_str(), slot);
    return false;
}

// Whether the heir of a master that left may still be named.
bool heirMayBeNamed() {
    const NetGame& g = netgame();
    return g.masterLeft && !hasPassed(g.masterLeftAt, kAbdicateWaitMs);
}

// Whether the packet being handled came from the current master's node, or
// from the node of the master that left while its heir may be named.
bool fromMaster() {
    CommAddress from;
    if (netgame().driver.source(&from) != kCommOk) return false;
    return networkNodeSpeaksForMaster(from.node);
}

// Whether a claim is held: it came within the hand-over's wait, or the
// master has left since (a claim older than the wait then lapsed, in
// networkMasterLeft) and it waits to be decided.
bool claimHeld() {
    const NetGame& g = netgame();
    return g.claimant != kNetNoPlayer && (g.masterLeft || !hasPassed(g.claimedAt, kAbdicateWaitMs));
}

// Whether the role has been held here, by whoever holds it, for
// kSettlePasses since it last changed hands here.
bool settled() { return netgame().unsettledPasses == 0; }

// Holds the claim of the slot (judgeClaim chose it over the one held),
// keeping the time of a claim held already.
void holdClaim(int slot) {
    NetGame& g = netgame();
    if (claimHeld() && g.claimant == slot) return;
    g.claimant = slot;
    g.claimedAt = host::ticks();
}

// A T_CORINATION of the slot the leaving master offered the role: its
// acceptance. Another player's claim is no answer to that offer.
bool acceptsOffer(const PlayerRecord& record) {
    if (!speaksForPlayer(record, "abdicate")) return false;
    if (record.slot == g_abdication.offered) return true;
    debug_printf("abdicate:  refused: %s(%d) was not offered the throne.\n",
                 netPlayerName(record).c_str(), record.slot);
    return false;
}

void sendOwnRecord(int type, const void* block) {
    u32 destination;
    std::memcpy(&destination, block, sizeof destination);
    const int local = networkGetLocalSlot();
    if (destination >= static_cast<u32>(kNetPlayerSlots) || local == kNetNoLocalSlot) return;
    u8 payload[kPlayerRecordBytes];
    playerRecordEncode(netPlayer(local), payload);
    sendPacketSend(type, payload, kPlayerRecordBytes, netPlayer(static_cast<int>(destination)));
}

// Sends this machine's T_CORINATION to the slot.
void announceTo(int slot) {
    const u32 destination = static_cast<u32>(slot);
    networkSendPacket(kCorination, &destination);
}

// Sends the heir's T_CORINATION, from this machine's node, to every other
// human in the game but the heir; how many were sent.
int nameToOthers(int heir) {
    u8 payload[kPlayerRecordBytes];
    playerRecordEncode(netPlayer(heir), payload);
    int named = 0;
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if (i == heir || !mayReign(i)) continue;
        sendPacketSend(kCorination, payload, kPlayerRecordBytes, r);
        ++named;
    }
    return named;
}

// Lets `ms` pass on the host clock, the program's pass running meanwhile.
void letPass(u32 ms) {
    const u32 start = host::ticks();
    while (!hasPassed(start, ms)) {
        networkPass();
        host::clock().sleep(1);
    }
}

// This machine takes the master role and announces it.
void assumeThrone() {
    networkClearOldMaster();
    networkSetMaster();
    switchRobotControl();
    debug_printf("Master has chosen me to assume the throne!\n");
    const int local = networkGetLocalSlot();
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if (i == local || r.state < kSlotInGame || !(r.flags & kPlayerHuman)) continue;
        announceTo(i);
    }
    if (local != kNetNoLocalSlot)
        networkDoCallback(kEventNewMaster, netPlayerName(netPlayer(local)).c_str());
}

// A packet read during the hand-over: a T_CORINATION of this game that
// passes the packet layer's checks and speaks for a player.
bool acceptsThrone(const u8* packet, int length, int* slot) {
    if (length != kHeaderBytes + kPlayerRecordBytes) return false;
    const PacketHeader h = packetHeaderDecode(packet);
    if (h.gameId != netgame().gameId || h.type != kCorination) return false;
    CommAddress from;
    if (netgame().driver.source(&from) != kCommOk) from = CommAddress{};
    if (const char* why = netCheckPacket(packet, length, from)) {
        debug_printf("abdicate:  dropped T_CORINATION (%s).\n", why);
        return false;
    }
    const PlayerRecord record = playerRecordDecode(packet + kHeaderBytes);
    if (!acceptsOffer(record)) return false;
    *slot = record.slot;
    return true;
}

// Reads until an acceptance comes or kAbdicateWaitMs pass; the slot that
// accepted, or -1.
int waitForHeir() {
    const u32 start = host::ticks();
    while (!hasPassed(start, kAbdicateWaitMs)) {
        if (g_abdication.heir >= 0) return g_abdication.heir;
        u8 packet[kCommMaxPacket];
        int length = 0;
        const int err = netgame().driver.receive(packet, &length);
        if (err) debug_printf("abdicate: commERR %d\n", err);
        if (err || length <= 0) {
            // The rest of the program goes on meanwhile; an idle poll waits
            // a millisecond rather than spin.
            networkPass();
            host::clock().sleep(1);
            continue;
        }
        int slot = -1;
        if (acceptsThrone(packet, length, &slot)) return slot;
    }
    return g_abdication.heir;
}

// Waits for the acceptance of the player offered the role; its slot, or -1.
int awaitAcceptance(int offered) {
    const AbdicationScope waiting(offered, -1);
    return waitForHeir();
}

// The scan of a slave whose master is silent (or missing: 17): the first
// human in slot order other than the master decides. Whether one decided.
bool chooseSuccessor(int master) {
    const int local = networkGetLocalSlot();
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if (i == master || !(r.flags & kPlayerHuman)) continue;
        if (i == local) {
            if (networkCountHumansInGame() >= 3) {
                debug_printf(
                    "checkTickerTimeout:  Someone else has to convince you to assume the "
                    "throne, Taberlin.\n");
            } else {
                debug_printf(
                    "checkTickerTimeout:  Since i'm the last one left, I'll be the "
                    "master.\n");
                assumeThrone();
            }
            return true;
        }
        if (netInGame(r.state) && alive(i)) {
            debug_printf("Sending treasonous abdication to %s(%d).\n", netPlayerName(r).c_str(), i);
            // Searchers drop the silent master's game.
            if (master != kNetNoPlayer) {
                const u32 silentMaster = static_cast<u32>(master);
                networkSendPacket(kAntiPep, &silentMaster);
            }
            const u32 successor = static_cast<u32>(i);
            networkSendPacket(kAbdicate, &successor);
            netgame().offeredTo = i;
            return true;
        }
    }
    return false;
}

// The slave takes the slot as its master.
void crown(int slot) {
    debug_printf("The great %s assumes the throne!\n", netPlayerName(netPlayer(slot)).c_str());
    networkClearOldMaster();
    netPlayer(slot).flags |= kPlayerMaster;
    switchRobotControl();
    networkDoCallback(kEventNewMaster, netPlayerName(netPlayer(slot)).c_str());
}

// The leaving master tells the other players whom it handed the role: the
// heir's T_CORINATION, passed on with the heir's record, kNamingSends times
// kNamingIntervalMs apart (a datagram may be lost). They crown the heir at
// once, whatever the order of its own claim and others' (a claim held from
// an earlier slot still comes first).
void nameHeir(int heir) {
    // The heir's coronation read meanwhile answers nothing.
    const AbdicationScope naming(heir, heir);
    for (int n = 0; n < kNamingSends; ++n) {
        if (n > 0) letPass(kNamingIntervalMs);
        // Nobody else to tell: the master leaves at once.
        if (nameToOthers(heir) == 0) break;
    }
}

// This machine took the role in a hand-over still open and hears the claim
// of an earlier slot, which wins: it crowns that player, and names it to the
// others, who may have crowned this machine.
void stepDown(int winner) {
    debug_printf("listenCORINATION:  %s(%d) comes first in slot order: stepping down.\n",
                 netPlayerName(netPlayer(winner)).c_str(), winner);
    networkClearMaster();
    crown(winner);
    nameToOthers(winner);
}

// ---- what a claim to the master role gets ----

// A T_CORINATION that speaks for a player (the claimant), or the claim this
// slave holds.
struct Claim {
    int slot = kNetNoPlayer;
    bool holdsRole = false;  // the claimant's record says it is master
    bool named = false;      // the master's node sent it: the heir it names
};

enum class Ruling {
    None,          // the claimant is the master here already
    StepDown,      // this master crowns the claimant and names it to the others
    Answer,        // this master keeps the role and announces it to the claimant
    Keep,          // this master keeps the role and says nothing
    Crown,         // this slave crowns `slot`
    HoldForHeard,  // this slave holds `slot` while its master is heard
    HoldForHeir,   // this slave holds `slot` while the master that left may name its heir
};

struct Verdict {
    Ruling ruling;
    int slot;
};

// The claim to decide on of the claimant's and the one held: the held one
// when it still counts and comes first in slot order. Every machine decides
// between the claims of one hand-over by slot order, so all end with the
// same master whichever claim each heard first.
int firstClaim(int slot) {
    const int held = netgame().claimant;
    return claimHeld() && held <= slot && mayReign(held) ? held : slot;
}

// What the claim gets here: rules 10 to 18 of netwatch.h, in their order.
Verdict judgeClaim(const Claim& claim) {
    if (netLocalIsMaster()) {
        const bool earlier = claim.slot < networkGetLocalSlot();
        if (earlier && !settled()) return {Ruling::StepDown, claim.slot};   // 10
        if (earlier && claim.holdsRole) return {Ruling::Keep, claim.slot};  // 11
        return {Ruling::Answer, claim.slot};                                // 12
    }
    const int master = networkGetMasterSlot();
    if (claim.slot == master) return {Ruling::None, claim.slot};                          // 13
    const int first = firstClaim(claim.slot);                                             // 18
    if (claim.named || claim.slot == netgame().offeredTo) return {Ruling::Crown, first};  // 14
    if (!masterSilent(master)) {
        if (claim.slot < master && !settled()) return {Ruling::Crown, first};  // 15
        return {Ruling::HoldForHeard, first};
    }
    if (heirMayBeNamed()) return {Ruling::HoldForHeir, first};  // 16
    return {Ruling::Crown, first};                              // 17
}

// A T_CORINATION held back, taken when judgeClaim crowns it now (the master
// has fallen silent, or has left and its heir can no longer be named).
// Whether it was.
bool takeHeldClaim() {
    NetGame& g = netgame();
    if (g.claimant == kNetNoPlayer) return false;
    if (!claimHeld()) {
        g.claimant = kNetNoPlayer;
        return false;
    }
    const Verdict verdict = judgeClaim(Claim{g.claimant});
    if (verdict.ruling != Ruling::Crown) return false;
    g.claimant = kNetNoPlayer;
    if (!mayReign(verdict.slot)) return false;
    crown(verdict.slot);
    return true;
}

}  // namespace

void networkTickSilence() {
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if (netInGame(r.state) && !(r.flags & kPlayerLocal))
            ++netgame().silence[static_cast<size_t>(i)];
    }
}

int networkGetMasterSlot() {
    for (int i = 0; i < kNetPlayerSlots; ++i)
        if (netPlayer(i).state != kSlotFree && (netPlayer(i).flags & kPlayerMaster)) return i;
    return kNetNoPlayer;
}

int networkCountHumansInGame() {
    int n = 0;
    for (int i = 0; i < kNetPlayerSlots; ++i)
        if ((netPlayer(i).flags & kPlayerHuman) && netInGame(netPlayer(i).state)) ++n;
    return n;
}

void networkClearOldMaster() {
    for (int i = 0; i < kNetPlayerSlots; ++i) netPlayer(i).flags &= ~kPlayerMaster;
    NetGame& g = netgame();
    g.unsettledPasses = kSettlePasses;
    g.masterMissing = 0;
    g.silentMaster = kNetNoPlayer;
    g.offeredTo = kNetNoPlayer;
    g.claimant = kNetNoPlayer;
    g.masterLeft = false;
}

void networkMasterLeft(int slot) {
    if (slot < 0 || slot >= kNetPlayerSlots) return;
    NetGame& g = netgame();
    // A claim that came longer ago than the hand-over's wait lapses.
    if (!claimHeld()) g.claimant = kNetNoPlayer;
    g.masterLeft = true;
    std::memcpy(g.leftMasterNode, netPlayer(slot).node, sizeof g.leftMasterNode);
    g.masterLeftAt = host::ticks();
}

bool networkNodeSpeaksForMaster(const u8 node[6]) {
    return netIsMasterNode(node) ||
           (heirMayBeNamed() && netSameNode(node, netgame().leftMasterNode));
}

void networkHeardFrom(int slot) {
    if (slot < 0 || slot >= kNetSlots) return;
    netgame().silence[static_cast<size_t>(slot)] = 0;
    if (netgame().silentMaster == slot) netgame().silentMaster = kNetNoPlayer;
}

void checkTickerTimeout() {
    networkTickSilence();
    if (netgame().unsettledPasses > 0) --netgame().unsettledPasses;
    if (netLocalIsMaster()) {
        for (int i = 0; i < kNetPlayerSlots; ++i) {
            const PlayerRecord& r = netPlayer(i);
            // A joiner in progress sends nothing until its update came.
            if (!netInGame(r.state) || (r.flags & kPlayerLocal) || !(r.flags & kPlayerHuman) ||
                !silent(i) || (r.eventFlags & kEventJoinedInProgress))
                continue;
            debug_printf("checkTickerTimeout:  Master invokes EXTREME SANCTION on player %s(%d)!  ",
                         netPlayerName(r).c_str(), i);
            networkForceDisconnect(i);
        }
        return;
    }
    if (takeHeldClaim()) return;
    const int master = networkGetMasterSlot();
    if (master == kNetNoPlayer) {
        debug_printf("checkTickerTimeout:  WARNING! Master's Avatar not found!!\n");
        // A missing master counts as a silent one.
        if (++netgame().masterMissing <= kSilenceLimit) return;
        debug_printf("checkTickerTimeout:  PANIC!  No master's Avatar in a while!\n");
    } else {
        netgame().masterMissing = 0;
        if (!silent(master)) return;
        debug_printf(
            "checkTickerTimeout:  PANIC!  Haven't heard from the master's Avatar %s(%d) in a "
            "while!\n",
            netPlayerName(netPlayer(master)).c_str(), master);
        netgame().silentMaster = master;
    }
    // The watch acts again only after another full silence.
    if (!chooseSuccessor(master)) return;
    if (master == kNetNoPlayer)
        netgame().masterMissing = 0;
    else
        netgame().silence[static_cast<size_t>(master)] = 0;
}

void abdicate() {
    const int local = networkGetLocalSlot();
    if (local == kNetNoLocalSlot) return;
    const u32 self = static_cast<u32>(local);
    networkSendPacket(kAntiPep, &self);
    debug_printf("Abdicating...");
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if ((r.flags & kPlayerLocal) || r.state < kSlotInGame) continue;
        debug_printf("Offering %s...", netPlayerName(r).c_str());
        const u32 destination = static_cast<u32>(i);
        networkSendPacket(kAbdicate, &destination);
        const int heir = awaitAcceptance(i);
        if (heir >= 0) {
            debug_printf("Your throne is accepted by %s.\n",
                         netPlayerName(netPlayer(heir)).c_str());
            networkClearMaster();
            nameHeir(heir);
            return;
        }
        debug_printf("timeout.\n");
    }
    debug_printf("No player found to accept the mantle...\n");
}

void switchRobotControl() {
    const int master = networkGetMasterSlot();
    if (master == kNetNoPlayer) return;
    const PlayerRecord& m = netPlayer(master);
    // The machine that ran the robots is the master replaced, which leaves,
    // has fallen silent or steps down: the ball robot and every other one
    // move.
    for (int i = 0; i < kNetSlots; ++i) {
        PlayerRecord& r = netPlayer(i);
        if ((r.flags & kPlayerHuman) || r.state < kSlotInGame) continue;
        std::memcpy(r.network, m.network, sizeof r.network);
        std::memcpy(r.node, m.node, sizeof r.node);
        debug_printf("switchRobotControl:  appointing [%s] to [%s].\n", networkFormatPlayer(r),
                     networkFormatPlayer(m));
        ShipRecord* ship = netgame().ships[static_cast<size_t>(i)];
        if (netLocalIsMaster()) {
            r.flags |= kPlayerLocal;
            // The ship is simulated here from now on.
            if (ship) FreeShipNetMotion(ship);
        } else if (r.flags & kPlayerLocal) {
            // This machine stepped down: the ship follows the new master's
            // data again.
            r.flags &= ~kPlayerLocal;
            if (ship) ResetShipNetMotion(ship);
        }
    }
    networkPrintPlayers();
}

void listenABDICATE(const u8* packet, int) {
    const PlayerRecord record = playerRecordDecode(packet + kHeaderBytes);
    if (netLocalIsMaster()) {
        debug_printf("listenABDICATE:  the master keeps its throne.\n");
        // A player whose watch lost this master chose it: it hears the
        // coronation again.
        if (speaksForPlayer(record, "listenABDICATE")) announceTo(record.slot);
        return;
    }
    if (!speaksForPlayer(record, "listenABDICATE")) return;
    // A coronation held back is taken first when the master has gone since.
    takeHeldClaim();
    // The master hands its role over; another player only once the master
    // has fallen silent here, or has left and can no longer name its heir.
    const int master = networkGetMasterSlot();
    if (record.slot != master && !masterSilent(master)) {
        refuseWhileHeard("listenABDICATE", master);
        return;
    }
    if (record.slot != master && heirMayBeNamed()) {
        refuseWhileHeirMayBeNamed("listenABDICATE", record);
        return;
    }
    assumeThrone();
}

void listenCORINATION(const u8* packet, int) {
    const PlayerRecord record = playerRecordDecode(packet + kHeaderBytes);
    // The heir's acceptance, read by the receive loop of a pass while the
    // leaving master waits for it.
    if (g_abdication.game && g_abdication.game == netgameCurrent()) {
        if (g_abdication.heir < 0 && acceptsOffer(record)) g_abdication.heir = record.slot;
        return;
    }
    if (!speaksForPlayer(record, "listenCORINATION")) return;
    const Claim claim{record.slot, (record.flags & kPlayerMaster) != 0, fromMaster()};
    const Verdict verdict = judgeClaim(claim);
    switch (verdict.ruling) {
        case Ruling::None:
            // The heir's own word after the leaving master's naming.
            return;
        case Ruling::StepDown:
            stepDown(verdict.slot);
            return;
        case Ruling::Answer:
        case Ruling::Keep:
            debug_printf("ERROR:  this king has heard of treasonous %s's T_CORINATION!",
                         netPlayerName(record).c_str());
            if (verdict.ruling == Ruling::Answer) announceTo(record.slot);
            return;
        case Ruling::Crown:
            crown(verdict.slot);
            return;
        case Ruling::HoldForHeard:
            refuseWhileHeard("listenCORINATION", networkGetMasterSlot());
            holdClaim(verdict.slot);
            return;
        case Ruling::HoldForHeir:
            refuseWhileHeirMayBeNamed("listenCORINATION", record);
            holdClaim(verdict.slot);
            return;
    }
}

void sendABDICATE(const void* block) { sendOwnRecord(kAbdicate, block); }
void sendCORINATION(const void* block) { sendOwnRecord(kCorination, block); }
