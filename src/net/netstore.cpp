/*
 * Two services of the current netgame live here. Packets of registered types are copied into
 * numbered slots; the slot number serves as the token, and an ACK carrying it frees the slot,
 * while the update pass sends overdue copies again. Small items of one type gather in a buffer
 * until it fills or is flushed, and then go to that queue's flush routine. Both keep their state
 * in the netgame object. networkGPInit has to run before types are registered, and networkPQInit
 * before queues are.
 */
#include "net/netstore.h"

#include <cstring>

#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "net/network.h"

namespace {

constexpr int kAckBytes = 4;

GuaranteedStore& store() { return netgame().store; }
PackingQueues& queues() { return netgame().queues; }

// Hands the gathered items over in one call. A queue without a flush routine just loses them,
// because the count is already back at 0.
void flushQueue(PackingQueue& q) {
    const int count = static_cast<int>(q.count);
    // Emptied first: a flush routine that queues again starts a new list.
    q.count = 0;
    if (q.flush) q.flush(q.type, count, static_cast<int>(q.itemSize), q.buffer.data());
}

}  // namespace

// ---- the guaranteed store -----------------------------------------------

void networkGPInit(int n) {
    GuaranteedStore& s = store();
    if (s.state != kStoreAbsent) return;
    // A count of 0 or less leaves a ready store without slots, so a push then reports that there
    // is no place.
    s.slots.assign(static_cast<size_t>(n > 0 ? n : 0), GuaranteedSlot{});
    // Clears the type list as well: a type registered before this call would be forgotten.
    std::memset(s.types, 0, sizeof s.types);
    s.state = kStoreReady;
    debug_printf("networkGPInit:  stackSize=%d max_gp_types =%d\n", n, kMaxGuaranteedTypes);
}

void networkGPRegister(int type) {
    GuaranteedStore& s = store();
    if (networkGPIsGuaranteed(type)) {
        debug_printf("networkGPRegister:  type=%d already registered!\n", type);
        return;
    }
    for (u8& entry : s.types) {
        if (entry == 0) {
            entry = static_cast<u8>(type);
            debug_printf("networkGPRegister:  adding %d.\n", type);
            return;
        }
    }
    debug_printf(
        "networkGPRegister:  ERROR!!! no room for packet type %d!  expand MAX_GP_TYPES from "
        "%d.\n",
        type, kMaxGuaranteedTypes);
}

int networkGPIsGuaranteed(int type) {
    // Zero marks a free entry in the list, so type 0 would otherwise match an unused entry and
    // count as guaranteed.
    if (type <= 0) return 0;
    for (u8 entry : store().types)
        if (entry == type) return 1;
    return 0;
}

int networkGPPush(int destination, int type, const u8* payload, int length, u8* token) {
    GuaranteedStore& s = store();
    // While networkGPUpdate sends a copy the state is kStoreResending, and this refusal keeps that
    // copy from taking a second slot.
    if (s.state != kStoreReady || !networkGPIsGuaranteed(type)) return 0;
    if (destination < 0 || destination >= kNetNoPlayer) {
        debug_printf("networkGPPush:  ERROR!!! can't sendTo %d for type %d of size %d.\n",
                     destination, type, length);
        return 0;
    }
    // The store keeps at most 506 bytes of a packet: a longer one would
    // not fit its slot.
    if (length < 0 || length > kGuaranteedDataBytes) {
        debug_printf("networkGPPush:  ERROR!!! packet type %d of size %d is too long to keep.\n",
                     type, length);
        return 0;
    }
    for (size_t i = 0; i < s.slots.size(); ++i) {
        GuaranteedSlot& slot = s.slots[i];
        if (slot.age != 0) continue;
        // Age 0 means free and 1 means just sent. Twenty-five update passes bring it from 1 to 26,
        // when the copy is due again.
        slot.age = 1;
        slot.resends = 0;
        slot.length = static_cast<u32>(length);
        slot.destination = static_cast<u8>(destination);
        slot.type = static_cast<u8>(type);
        if (length > 0) std::memcpy(slot.data, payload, static_cast<size_t>(length));
        *token = static_cast<u8>(i);
        return 1;
    }
    debug_printf("networkGPPush:  ERROR!!! no place for packet type %d!\n", type);
    return 0;
}

int networkGPAck(int replySlot, int type, int token) {
    if (store().state == kStoreAbsent || !networkGPIsGuaranteed(type)) return 0;
    if (replySlot < 0 || replySlot >= kNetNoPlayer) {
        debug_printf("networkGPAck:  can't replyTo %d for token %d of type %d.\n", replySlot, token,
                     type);
        return 0;
    }
    networkSendAck(replySlot, type, token);
    return 1;
}

void networkSendAck(int replySlot, int type, int token) {
    if (replySlot < 0 || replySlot >= kNetSlots) return;
    const int who = networkGetLocalSlot();
    debug_printf("ACK [token=%d:type=%d:who=%d] ", token, type, who);
    u8 payload[kAckBytes];
    // The ACK's four bytes are this machine's slot (16 bits, low byte first), the type and the
    // token; listenACK reads them back in that order.
    storeLe16(payload, static_cast<u16>(who));
    payload[2] = static_cast<u8>(type);
    payload[3] = static_cast<u8>(token);
    sendPacketSend(kAck, payload, kAckBytes, netgame().players[static_cast<size_t>(replySlot)]);
}

int networkGPPop(int who, int type, int token) {
    GuaranteedStore& s = store();
    if (token >= 0 && static_cast<size_t>(token) < s.slots.size()) {
        const GuaranteedSlot& slot = s.slots[static_cast<size_t>(token)];
        // Both the type and the receiver have to match the stored packet, so an ACK meant for
        // something else leaves the slot alone.
        if (slot.type == type && slot.destination == who) {
            networkGPFree(token);
            return 1;
        }
        debug_printf("networkGPPop:  ERROR!!! packet %d: [type %d/%d], [who %d/%d]!\n", token, type,
                     slot.type, who, slot.destination);
        return 0;
    }
    debug_printf("networkGPPop:  ERROR!!! packet %d: [type %d/-], [who %d/-]!\n", token, type, who);
    return 0;
}

void networkGPUpdate() {
    GuaranteedStore& s = store();
    if (s.state == kStoreAbsent) return;
    for (size_t i = 0; i < s.slots.size(); ++i) {
        GuaranteedSlot& slot = s.slots[i];
        if (slot.age == 0) continue;
        ++slot.age;
        if (slot.age < kGuaranteedResendAge) continue;
        // One resend per pass: the slots behind this one age next pass.
        s.state = kStoreResending;
        networkResend(slot.destination, slot.type, slot.data, static_cast<int>(slot.length));
        s.state = kStoreReady;
        slot.age = 1;
        // The ninth copy has already gone out here, so its slot is freed without another wait.
        // With no other slot due in between, that is 9 x 25 = 225 passes after the first send.
        if (++slot.resends >= kGuaranteedMaxResends) {
            debug_printf(
                "networkGPUpdate:  ERROR!!! timedout on packet %d, of type %d, sent to %d!\n",
                static_cast<int>(i), slot.type, slot.destination);
            networkGPFree(static_cast<int>(i));
        }
        return;
    }
}

void networkResend(int destination, int type, const u8* payload, int length) {
    debug_printf("[to=%d:type=%d] RE", destination, type);
    if (destination < 0 || destination >= kNetSlots) return;
    sendPacketSend(type, payload, length, netgame().players[static_cast<size_t>(destination)]);
}

void networkGPFree(int index) {
    GuaranteedStore& s = store();
    if (index < 0 || static_cast<size_t>(index) >= s.slots.size()) return;
    // Age 0 is what marks the slot free; the old bytes stay until networkGPPush writes over them.
    s.slots[static_cast<size_t>(index)].age = 0;
    s.slots[static_cast<size_t>(index)].resends = 0;
}

void networkGPExit() { store() = GuaranteedStore{}; }

void listenACK(const u8* packet, int /*length*/) {
    const u8* payload = packet + kHeaderBytes;
    networkGPPop(loadLe16(payload), payload[2], payload[3]);
}

// ---- the packing queues --------------------------------------------------

void networkPQInit() {
    PackingQueues& t = queues();
    // Protects queues registered already: a second call would otherwise clear them.
    if (t.created) return;
    t.created = true;
    t.queues.clear();
}

// Each type is to be registered once, since networkPQFind returns the first match and a second
// queue of the type would get no items.
int networkPQRegister(int type, int itemSize, PackingFlush flush) {
    PackingQueues& t = queues();
    if (!t.created) return 0;
    // A size of 0 would give no capacity (and divide by zero); one above
    // the packing size would not fit one item.
    if (itemSize <= 0 || itemSize > kPackingBytes ||
        static_cast<int>(t.queues.size()) >= kMaxPackingQueues) {
        debug_printf("networkPQRegister:  can't add type %d of item size %d.\n", type, itemSize);
        return 0;
    }
    PackingQueue q;
    q.type = static_cast<u16>(type);
    q.itemSize = static_cast<u32>(itemSize);
    // Whole items only: with 483 packing bytes, items of 20 bytes give a capacity of 24 and leave
    // 3 bytes unused.
    q.capacity = static_cast<u32>(kPackingBytes / itemSize);
    q.buffer.assign(q.capacity * q.itemSize, 0);
    q.flush = flush;
    t.queues.push_back(std::move(q));
    return 1;
}

int networkPQFind(int type) {
    const PackingQueues& t = queues();
    for (size_t i = 0; i < t.queues.size(); ++i)
        if (t.queues[i].type == type) return static_cast<int>(i);
    return -1;
}

int networkPQ(int type, const u8* item) {
    const int index = networkPQFind(type);
    if (index < 0) {
        debug_printf("networkPQ:  No index found for type %d.\n", type);
        return 0;
    }
    PackingQueue& q = queues().queues[static_cast<size_t>(index)];
    // There is room for one more because a queue that fills is flushed at once; `item` has to
    // supply itemSize bytes.
    std::memcpy(q.buffer.data() + q.count * q.itemSize, item, q.itemSize);
    if (++q.count >= q.capacity) flushQueue(q);
    return 1;
}

int networkPQFlush(int type) {
    PackingQueues& t = queues();
    if (!t.created) return 0;
    if (type == 0) {
        for (PackingQueue& q : t.queues)
            if (q.count > 0) flushQueue(q);
        return 1;
    }
    const int index = networkPQFind(type);
    if (index < 0) return 0;
    PackingQueue& q = t.queues[static_cast<size_t>(index)];
    if (q.count == 0) return 0;
    flushQueue(q);
    return 1;
}

// Items still waiting are discarded, not flushed, so networkPQFlush(0) has to come first when they
// matter.
void networkPQFree() { queues() = PackingQueues{}; }
