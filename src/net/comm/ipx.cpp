/*
 * Carries packets as datagrams, each with a sequence number and a length in front of the payload.
 * ipxInit starts the network and sizes the ring, ipxConnect opens the port, and ipxDisconnect and
 * ipxExit undo these in turn. Sending goes straight to the port, while ipxReceive first moves
 * arrived datagrams into the ring and then hands out the oldest sound one. All of this works on
 * the state g_ipx points to, which commUseContext exchanges for each machine.
 */
#include "net/comm/ipx.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "krx/core/bytes.h"

// Outside the anonymous namespace: IpxState, which holds a ring of them, is
// declared in the header.
struct IpxRingEntry {
    u8 bytes[kIpxEntryBytes];
    int received;  // bytes of the datagram kept (at most kIpxEntryBytes)
    host::NetAddress from;
};

// A state is open only while it is initialised: ipxConnect requires initialised, and ipxExit
// clears both flags.
struct IpxState {
    bool initialised = false;
    bool open = false;
    std::unique_ptr<host::DatagramPort> port;
    host::NetAddress self;
    u16 socket = 0;
    u32 sequence = 0;
    std::vector<IpxRingEntry> ring;  // kIpxRingEntries once initialised
    int write = 0;
    int read = 0;
    // Needed because read and write are equal both when the ring is empty and when it is full.
    int held = 0;                 // entries between read and write
    host::NetAddress lastSender;  // of the packet handed out last
};

namespace {

IpxState g_ipxOwn;
IpxState* g_ipx = &g_ipxOwn;

// Moves what the port holds into the ring; when the ring is full the rest
// waits in the port.
void moveFromPort() {
    IpxState& g = *g_ipx;
    // The port is null after a disconnect; the loop then does nothing, and entries already in the
    // ring can still be handed out.
    while (g.port && g.held < kIpxRingEntries) {
        IpxRingEntry& e = g.ring[g.write];
        size_t size = 0;
        // The datagram is written straight into the free slot, and write and held move only on
        // success, so a failed receive adds no entry.
        if (!g.port->receive(e.bytes, sizeof e.bytes, &size, &e.from)) break;
        // The size is capped at the slot's, so later reads stay inside e.bytes.
        e.received = static_cast<int>(std::min<size_t>(size, sizeof e.bytes));
        g.write = (g.write + 1) % kIpxRingEntries;
        ++g.held;
    }
}

}  // namespace

int ipxMapError(host::NetStatus status) {
    using host::NetStatus;
    switch (status) {
        case NetStatus::Ok:
            return kCommOk;
        case NetStatus::InvalidArgument:
            return kCommInvalid;
        case NetStatus::NoResources:
            return kCommResources;
        case NetStatus::MessageTooLong:
            return kCommBadLength;
        case NetStatus::AddressNotAvailable:
        case NetStatus::NetworkDown:
            return kCommNetworkDown;
        case NetStatus::NotReady:
            return kCommNetNotReady;
        case NetStatus::NotStarted:
            return kCommNotInitialised;
        case NetStatus::AddressUnreadable:
            return kCommAddressUnreadable;
        case NetStatus::Other:
            break;
    }
    // Reached by Other and by a value outside the listed ones.
    return kCommOther;
}

int ipxInit() {
    IpxState& g = *g_ipx;
    if (g.initialised) return kCommAlreadySelected;
    g.sequence = 0;
    const host::NetStatus s = host::datagramNetwork().startup();
    // The state stays uninitialised on failure, so ipxInit can be tried again and ipxExit will not
    // call cleanup for a start that failed.
    if (s != host::NetStatus::Ok) return ipxMapError(s);
    // moveFromPort indexes the ring without a check, so the ring must have its full size before
    // initialised is set.
    g.ring.assign(kIpxRingEntries, IpxRingEntry{});
    g.write = g.read = g.held = 0;
    g.initialised = true;
    return kCommOk;
}

int ipxExit() {
    IpxState& g = *g_ipx;
    if (!g.initialised) return kCommNotInitialised;
    // Ending the network closes the socket too.
    g.port.reset();
    g.open = false;
    g.ring.clear();
    g.ring.shrink_to_fit();
    g.initialised = false;
    // The state is already cleared here, so even a failed cleanup leaves the driver ready for a
    // new ipxInit.
    return ipxMapError(host::datagramNetwork().cleanup());
}

int ipxConnect() {
    IpxState& g = *g_ipx;
    const u16 socket = commSettings().ipxSocket ? commSettings().ipxSocket : kIpxDefaultSocket;
    if (!g.initialised) return kCommNotInitialised;
    if (g.open) return kCommSocketOpen;
    host::NetStatus s = host::NetStatus::Ok;
    g.port = host::datagramNetwork().open(socket, &s);
    // A null port reported with status Ok becomes Other; otherwise the failure would return as
    // kCommOk.
    if (!g.port) return ipxMapError(s == host::NetStatus::Ok ? host::NetStatus::Other : s);
    // The address and socket are kept for broadcasts and ipxGetAddress, and remain after a
    // disconnect.
    g.self = g.port->address();
    g.socket = socket;
    g.open = true;
    return kCommOk;
}

int ipxDisconnect() {
    IpxState& g = *g_ipx;
    if (!g.initialised) return kCommNotInitialised;
    if (!g.open) return kCommSocketClosed;
    g.port.reset();
    g.open = false;
    return kCommOk;
}

int ipxSend(const CommAddress* address, const u8* data, int* length) {
    IpxState& g = *g_ipx;
    if (!length) return kCommInvalid;
    if (*length < 0 || *length > kCommMaxPacket) return kCommBadLength;
    if (!data && *length > 0) return kCommInvalid;
    if (!g.open) return kCommSocketClosed;
    host::NetAddress to;
    if (address) {
        std::memcpy(to.network, address->network, 4);
        std::memcpy(to.node, address->node, 6);
        to.socket = address->socket;
    } else {
        // Without an address the packet is a broadcast: this station's network, the node of all
        // 0xFF bytes, and the socket number opened here, so peers must listen on the same number.
        std::memcpy(to.network, g.self.network, 4);
        std::memset(to.node, 0xFF, 6);
        to.socket = g.socket;
    }
    u8 datagram[kIpxHeaderBytes + kCommMaxPacket];
    // The number advances with each datagram built, even when sendTo then fails.
    storeLe32(datagram, g.sequence++);
    storeLe16(datagram + 4, static_cast<u16>(*length));
    if (*length > 0) std::memcpy(datagram + kIpxHeaderBytes, data, static_cast<size_t>(*length));
    // On success *length becomes this size, header included: a 100-byte payload returns 100 +
    // kIpxHeaderBytes. Callers must set the length again before the next send.
    const int size = kIpxHeaderBytes + *length;
    const host::NetStatus s = g.port->sendTo(to, datagram, static_cast<size_t>(size));
    if (s != host::NetStatus::Ok) return ipxMapError(s);
    *length = size;
    return kCommOk;
}

int ipxReceive(u8* buffer, int* length) {
    IpxState& g = *g_ipx;
    if (!buffer || !length) return kCommInvalid;
    *length = 0;
    if (!g.initialised) return kCommNotInitialised;
    // New arrivals join behind the entries already held, so packets come out in the order the port
    // delivered them.
    moveFromPort();
    while (g.held > 0) {
        IpxRingEntry& e = g.ring[g.read];
        g.read = (g.read + 1) % kIpxRingEntries;
        --g.held;
        // Damaged datagrams are dropped and the next one is tried: a
        // header cut short, a length past 512 or past what arrived, and an
        // empty payload (no packet is empty).
        const int payload = e.received - kIpxHeaderBytes;
        // The length field is read only when a whole header arrived; -1 makes the test below fail.
        // A stated 40 with 60 bytes present yields 40, while a stated 40 with 30 present is
        // dropped.
        const int stated = payload >= 0 ? loadLe16(e.bytes + 4) : -1;
        if (stated > 0 && stated <= kCommMaxPacket && stated <= payload) {
            std::memcpy(buffer, e.bytes + kIpxHeaderBytes, static_cast<size_t>(stated));
            *length = stated;
            // Set only for a packet handed out, and before the entry is cleared below.
            g.lastSender = e.from;
        }
        e = IpxRingEntry{};
        if (*length > 0) break;
    }
    return kCommOk;
}

int ipxFlush() {
    IpxState& g = *g_ipx;
    if (!g.open) return kCommSocketClosed;
    // Empties the ring only; datagrams still in the port arrive with the next ipxReceive.
    for (IpxRingEntry& e : g.ring) e = IpxRingEntry{};
    g.write = g.read = g.held = 0;
    return kCommOk;
}

int ipxIsOpen() { return g_ipx->open ? 1 : 0; }

// Before the first successful ipxConnect this gives the default address of a new state.
int ipxGetAddress(CommAddress* address) {
    if (!address) return kCommInvalid;
    std::memcpy(address->network, g_ipx->self.network, 4);
    std::memcpy(address->node, g_ipx->self.node, 6);
    address->socket = g_ipx->self.socket;
    return kCommOk;
}

// Meaningful after an ipxReceive that returned a packet; a call that finds none leaves the earlier
// sender in place.
int ipxGetSender(CommAddress* address) {
    if (!address) return kCommInvalid;
    const host::NetAddress& from = g_ipx->lastSender;
    std::memcpy(address->network, from.network, 4);
    std::memcpy(address->node, from.node, 6);
    address->socket = from.socket;
    return kCommOk;
}

namespace {

// Gives the port back and ends the network's use when it was started.
void release(IpxState& state) {
    // Read first, because the assignment below wipes the flag. That assignment also gives the port
    // back before the network is ended.
    const bool started = state.initialised;
    state = IpxState{};
    if (started) host::datagramNetwork().cleanup();
}

}  // namespace

IpxState* ipxCreateState() { return new IpxState; }

void ipxDestroyState(IpxState* state) {
    if (!state) return;
    // Falls back to the layer's own state, so g_ipx is not left pointing at freed memory.
    if (g_ipx == state) g_ipx = &g_ipxOwn;
    release(*state);
    delete state;
}

void ipxUseState(IpxState* state) { g_ipx = state ? state : &g_ipxOwn; }

// Releases the layer's own state only; states made by ipxCreateState keep their ports and rings
// until destroyed.
void ipxReset() {
    g_ipx = &g_ipxOwn;
    release(g_ipxOwn);
}
