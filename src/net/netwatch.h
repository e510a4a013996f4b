// The master's silence watch and the hand-over of the master role, on the
// current netgame.
//
// Every machine counts, per remote slot in the game, the send passes since
// that slot's last PLAYER_DATA (its silence word). The master expels a
// human that falls silent; the slaves replace a master that falls silent:
// the first live human in slot order other than the master becomes the new
// master (the others send it ABDICATE; a lone survivor crowns itself). A
// slave that finds no master in use counts that as the master's silence. A
// master that leaves offers the role to each player in turn first. The new
// master announces itself with T_CORINATION and takes the ball robot.
//
// ABDICATE and T_CORINATION count only when the record they carry names a
// remote human in the game by its own slot and name. A slave takes ABDICATE
// from its master, or from another player once its watch counts the master
// silent; it takes T_CORINATION from the player it offered the role, or
// once it counts the master silent. A leaving master takes the T_CORINATION
// of the player it offered the role alone, and passes it on to the other
// players, who crown that heir. A T_CORINATION held back while the master
// is heard is taken when, within the hand-over's wait, the master leaves or
// falls silent (the named heir's may be lost); a later claim does not
// replace one held. A master that hears ABDICATE keeps its role and
// announces it again to the sender.
#pragma once

#include "host/types.h"

// A slot is silent above this many passes and alive below it; a word of
// exactly the limit is neither.
constexpr i32 kSilenceLimit = 350;
// How long the leaving master waits for each player's T_CORINATION.
constexpr u32 kAbdicateWaitMs = 2000;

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
// Hands the ball robot to the current master: its address becomes the
// master's, and on the master it becomes local (simulated here).
void switchRobotControl();
// Clears the master flag of the slot that holds it, and what the watch
// noted of that master.
void networkClearOldMaster();
// A PLAYER_DATA of the slot: its silence word starts again, and a master
// found silent is heard again.
void networkHeardFrom(int slot);

void listenABDICATE(const u8* packet, int length);
void listenCORINATION(const u8* packet, int length);
// The argument block is the u32 destination slot; the payload is the local
// player's record.
void sendABDICATE(const void* block);
void sendCORINATION(const void* block);
