// The master's silence watch and the hand-over of the master role, on the
// current netgame. The rules, each with the function that applies it:
//
// The watch
// 1. Every machine counts, per remote slot in the game, the send passes
//    since that slot's last PLAYER_DATA: its silence word
//    (networkTickSilence; networkHeardFrom starts it again).
// 2. The master expels a human that falls silent (checkTickerTimeout).
// 3. A slave replaces a master that falls silent (or that it finds nowhere
//    in use): the first live human in slot order other than the master is
//    chosen; the others send it ABDICATE, and a lone survivor crowns itself
//    (checkTickerTimeout).
//
// Offers
// 4. ABDICATE and T_CORINATION count only when their record names a remote
//    human in the game by its own slot and name (speaksForPlayer, in
//    listenABDICATE and listenCORINATION).
// 5. A master that leaves offers the role to each player in slot order and
//    takes the T_CORINATION of the player offered alone. It then names that
//    heir to the others (the heir's record in a T_CORINATION from its own
//    node) a few times over, and sends its DISCONNECT (abdicate).
// 6. A slave takes ABDICATE from its master, or from another player once its
//    watch counts the master silent and no heir may still be named; a master
//    keeps its role and announces it again to the sender (listenABDICATE).
// 7. A new master announces itself with T_CORINATION (a claim) and takes
//    the robots (assumeThrone on the new master, crown on the others).
// 8. Every robot answers to the master: at each hand-over the robots take
//    the new master's address, the new master simulates them, and a master
//    that steps down follows them again (switchRobotControl).
//
// Claims: one function, judgeClaim in netwatch.cpp, decides what a claim
// gets, by these rules in this order; listenCORINATION carries out its
// verdict, and the watch and ABDICATE take a claim held once it crowns it.
// 9. Settled: the role is settled on a machine kSettlePasses send passes
//    after it last changed hands there (networkClearOldMaster starts the
//    count, checkTickerTimeout counts); before, the hand-over that gave it
//    is open there. A claim made in a hand-over but heard late comes from a
//    machine that did not run meanwhile (each reads its packets before it
//    sends its PLAYER_DATA), and a player silent that long has been
//    expelled (rule 2): a claim heard once the role is settled is one
//    nobody asked for.
// 10. On the master, a claim from an earlier slot while the role is not
//    settled (two players took it in one hand-over): the master steps
//    down, crowns that player and names it to the others.
// 11. On the master, the role settled, a claim from an earlier slot whose
//    record says it holds the role too: the master keeps the role and does
//    not answer (by slot order the claimant keeps its own whatever it
//    hears, and the two would answer each other without end).
// 12. On the master, any other claim: it keeps the role and announces it
//    again to the claimant.
// 13. On a slave, a claim from its master changes nothing (the heir's own
//    word after the leaving master named it).
// 14. On a slave, the heir its master names (also a master that left, for
//    the hand-over's wait after its DISCONNECT) and the player it offered
//    the role are crowned at once.
// 15. On a slave whose master is heard, a claim from a slot before the
//    master's is crowned at once while the role is not settled here; any
//    other claim is held.
// 16. On a slave whose master has left and may still name its heir, a claim
//    is held.
// 17. On a slave whose master has fallen silent, is missing, or has left
//    without naming an heir, the claim is crowned; so is a claim held then.
// 18. Of the claim heard and the claim held, the earlier slot is crowned or
//    held, on every machine alike, so all end with the same master whatever
//    the order of the packets (firstClaim). A claim is held for
//    kAbdicateWaitMs; when the master leaves within that time, until it is
//    decided (claimHeld, networkMasterLeft).
#pragma once

#include "host/types.h"

// A slot is silent above this many passes and alive below it; a word of
// exactly the limit is neither.
constexpr i32 kSilenceLimit = 350;
// The role is settled on a machine this many send passes after it last
// changed hands there (rule 9).
constexpr i32 kSettlePasses = kSilenceLimit;
// How long the leaving master waits for each player's T_CORINATION; and
// how long, once the master has left, a slave waits for the heir it names.
constexpr u32 kAbdicateWaitMs = 2000;
// The leaving master names its heir this many times, this far apart, and
// then leaves: a naming lost once is made good by the next.
constexpr int kNamingSends = 3;
constexpr u32 kNamingIntervalMs = 100;

// The silence watch, after each send pass of playerData.
void checkTickerTimeout();
// Adds 1 to the silence word of every remote slot 0..15 in the game.
void networkTickSilence();
// The first slot 0..15 in use with the master flag; 17 when none.
int networkGetMasterSlot();
// The humans of slots 0..15 in the game, the local player included.
int networkCountHumansInGame();
// The leaving master's hand-over (networkClose): each remote player in the
// game is offered the role and given 2 s to accept with T_CORINATION. The
// wait reads the port itself, dropping whatever else arrives, and runs the
// program's pass meanwhile; an acceptance that the pass's receive loop
// reads counts as well.
void abdicate();
// Hands every robot (the ball robot among them) to the current master:
// its address becomes the master's, and on the master it becomes local
// (simulated here).
void switchRobotControl();
// Clears the master flag of the slot that holds it, and what the watch
// noted of that master: the role changes hands here, and is settled again
// kSettlePasses send passes later.
void networkClearOldMaster();
// A PLAYER_DATA of the slot: its silence word starts again, and a master
// found silent is heard again.
void networkHeardFrom(int slot);
// The master's slot has left the game (its DISCONNECT): for the
// hand-over's wait its node may still name the heir.
void networkMasterLeft(int slot);
// Whether the node speaks for the master here: the current master's, or
// that of a master that left and may still name its heir.
bool networkNodeSpeaksForMaster(const u8 node[6]);

void listenABDICATE(const u8* packet, int length);
void listenCORINATION(const u8* packet, int length);
// The argument block is the u32 destination slot; the payload is the local
// player's record.
void sendABDICATE(const void* block);
void sendCORINATION(const void* block);
