// The checks every received packet passes before its handler runs: one row
// per packet type in a table (netcheck.cpp).
//
// - The header: token below 32, reply slot 0..17. A guaranteed packet
//   names its sender's own slot for the ACK: a remote human's slot whose
//   node sent it (before the master's record arrives, a joiner takes any
//   free slot from the master it asked to join).
// - The exact payload size of the type; DAMAGE_SHIP_LIST holds 2 + 8n bytes
//   with n at most 60.
// - Every slot field within the range of its role: a player 0..15, a ship's
//   slot 0..16, an attacker 0..16 or 17 (none), a tractor target 0..18, a
//   record not yet assigned -1, a record -1..15 (-1..16 where the ball robot
//   may be meant).
// - Every text field terminated within its size; names used as file names
//   (ship classes, scripts, mission files) hold no '/', '\', ':' or "..".
// - Every float finite.
// - The sender: a packet that only the master sends must come from the
//   current master's node (before the master's record is known: from the
//   master this machine asked to join), and OPTIONS also names the
//   master's slot as its sender; a packet about a player's slot from
//   that slot's own node (a robot's from the master's, which simulates
//   it, or from the node it holds only while that node is a human player
//   in the game: a node in no slot has no say over any ship; the heir's
//   T_CORINATION also from the master's, which names its heir as it
//   leaves, and from the node of a master that left while its heir may
//   still be named); a packet that carries its sender's own record from
//   the node the record names; a shot of a ship without a slot, named,
//   from the node of a human player in the game or the master's. No
//   packet speaks for a slot of this machine.
#pragma once

#include "host/types.h"
#include "net/comm/comm.h"
#include "net/netwire.h"

constexpr int kMaxGuaranteedToken = 31;
constexpr int kDamageItemBytes = wire::damage::layout.bytes;
constexpr int kMaxDamageItems = 60;

// Null when the packet (header and payload, `length` bytes, type below 43)
// may be dispatched; otherwise why it is refused.
const char* netCheckPacket(const u8* packet, int length, const CommAddress& from);

// Whether the node is the one the current netgame takes the master's
// packets from; false for every node when there is none (this machine is
// the master, or knows none yet, or the master it knew has left and no
// other holds the role yet).
bool netIsMasterNode(const u8 node[6]);

// Run after each handled packet: once a record in use holds the master
// flag, the node this machine asked to join no longer stands in for the
// master. That master may leave later, and its node, in no slot, must not
// keep the role.
void netEndJoinFallback();
