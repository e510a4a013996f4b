// Guaranteed delivery and the packing queues of the current netgame.
//
// The guaranteed store keeps a copy of every addressed packet of a
// guaranteed type (DIRECT_CONNECT, SCRIPT_DATA) until its receiver sends
// ACK, resending it every 25 send passes and giving up after the 9th
// resend. A resent copy goes out with token 0 and reply slot 17, so it is
// not acknowledged: receivers drop copies they already have. The packing
// queues collect small fixed-size items of one type and hand them to their
// flush routine together.
#pragma once

#include "host/types.h"
#include "net/netgame.h"

constexpr int kGuaranteedResendAge = 26;  // an age of 26: 25 passes since it went out
constexpr int kGuaranteedMaxResends = 9;

// ---- the guaranteed store ------------------------------------------------
// Creates n zeroed slots (once per netgame; a second call does nothing).
void networkGPInit(int n);
void networkGPRegister(int type);
int networkGPIsGuaranteed(int type);
// Stores an outgoing packet for `destination` (a record's slot field):
// 1 with *token its slot, or 0 (not guaranteed, resending, a bad
// destination, a payload over 506 bytes, or no free slot).
int networkGPPush(int destination, int type, const u8* payload, int length, u8* token);
// After every received packet: sends the ACK of a guaranteed one to its
// reply slot. 1 sent.
int networkGPAck(int replySlot, int type, int token);
void networkSendAck(int replySlot, int type, int token);
// Frees slot `token` when it holds `type` for `who`: 1, else 0.
int networkGPPop(int who, int type, int token);
// The resend step, once per send pass.
void networkGPUpdate();
void networkResend(int destination, int type, const u8* payload, int length);
void networkGPFree(int index);
void networkGPExit();
void listenACK(const u8* packet, int length);

// ---- the packing queues ------------------------------------------------
void networkPQInit();
// Appends a queue of items of `itemSize` bytes (1 to 483) for `type`.
int networkPQRegister(int type, int itemSize, PackingFlush flush);
// Adds an item; a queue that reaches its capacity is flushed at once.
// 1, or 0 when no queue has the type.
int networkPQ(int type, const u8* item);
// The queue's index, or -1.
int networkPQFind(int type);
// Type 0 flushes every queue (1); otherwise 1 when the queue held items.
int networkPQFlush(int type);
void networkPQFree();
