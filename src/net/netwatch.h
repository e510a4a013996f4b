// The master's silence watch and the hand-over of the master role, on the
// current netgame.
//
// - Every machine counts, per remote slot in the game, the send passes
//   since that slot's last PLAYER_DATA (its silence word).
// - The master expels a human that falls silent.
// - A slave replaces a master that falls silent (or that it finds nowhere
//   in use): the first live human in slot order other than the master is
//   chosen; the others send it ABDICATE, and a lone survivor crowns itself.
// - A master that leaves offers the role to each player in slot order and
//   takes the T_CORINATION of the player offered alone. It then names that
//   heir to the others (the heir's record in a T_CORINATION from its own
//   node) a few times over, and sends its DISCONNECT.
// - A new master announces itself with T_CORINATION (a claim) and takes
//   the robots.
// - ABDICATE and T_CORINATION count only when their record names a remote
//   human in the game by its own slot and name.
// - A slave takes ABDICATE from its master, or from another player once its
//   watch counts the master silent and no heir may still be named.
// - A slave crowns at once the heir its master names (also a master that
//   left, for the hand-over's wait after its DISCONNECT), the player it
//   offered the role, and a claim from a slot before its master's. It holds
//   any other claim while its master is heard or may still name an heir,
//   and crowns it once the master has fallen silent or left without
//   naming one.
// - Of two claims the earlier slot wins, on every machine alike, so all
//   end with the same master whatever the order of the packets: a slave
//   holds the earliest claim, and crowns it before a named heir of a later
//   slot. A master that hears a claim from a later slot keeps the role and
//   announces it again to the claimant; one that hears a claim from an
//   earlier slot steps down, crowns that player and names it to the
//   others.
// - A master that hears ABDICATE keeps its role and announces it again to
//   the sender.
// - Every robot answers to the master: at each hand-over the robots take
//   the new master's address, the new master simulates them, and a master
//   that steps down follows them again.
#pragma once

#include "host/types.h"

// A slot is silent above this many passes and alive below it; a word of
// exactly the limit is neither.
constexpr i32 kSilenceLimit = 350;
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
// noted of that master.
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
