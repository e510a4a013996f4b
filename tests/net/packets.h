// Packets of the netgame built byte by byte from the wire layouts, for the
// tests: the header, player records, announcements, and a valid payload of
// every type; and bare hub ports that play other machines.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "host/netport.h"
#include "krx/core/textfield.h"
#include "net/comm/ipx.h"
#include "net/netgame.h"

namespace nettest {

using Bytes = std::vector<u8>;

inline void put16(Bytes& b, size_t at, u16 v) {
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
}
inline void put32(Bytes& b, size_t at, u32 v) {
    put16(b, at, static_cast<u16>(v));
    put16(b, at + 2, static_cast<u16>(v >> 16));
}
inline void putText(Bytes& b, size_t at, const std::string& text) {
    std::memcpy(b.data() + at, text.data(), text.size());
}
inline void putFloat(Bytes& b, size_t at, float f) {
    u32 bits;
    std::memcpy(&bits, &f, 4);
    put32(b, at, bits);
}
inline void putDouble(Bytes& b, size_t at, double d) {
    u64 bits;
    std::memcpy(&bits, &d, 8);
    put32(b, at, static_cast<u32>(bits));
    put32(b, at + 4, static_cast<u32>(bits >> 32));
}

// A 92-byte player record.
inline Bytes record(const std::string& name, i32 slot, i32 state, u32 flags, const u8* node,
                    const std::string& ship = "cls") {
    Bytes r(kPlayerRecordBytes, 0);
    putText(r, 0, name);
    putText(r, 32, ship);
    put32(r, 64, flags);
    put32(r, 68, static_cast<u32>(slot));
    put32(r, 72, static_cast<u32>(state));
    r[83] = 1;  // network number 0.0.0.1
    if (node) std::memcpy(r.data() + 84, node, 6);
    put16(r, 90, kIpxDefaultSocket);
    return r;
}

// A 176-byte game announcement.
inline Bytes announcement(u32 gameId, const Bytes& master, const std::string& script = "duel",
                          const std::string& mission = "duel.ndf", double speed = 0.5) {
    Bytes a(kAnnouncementBytes, 0);
    put32(a, 0, gameId);
    putText(a, 4, script);
    putText(a, 36, mission);
    put32(a, 68, 2);
    put32(a, 72, 16);
    putDouble(a, 76, speed);
    std::memcpy(a.data() + 84, master.data(), kPlayerRecordBytes);
    return a;
}

inline Bytes packet(u32 gameId, int type, const Bytes& payload, u8 token = 0, u8 reply = 17) {
    Bytes p = {static_cast<u8>(gameId),
               static_cast<u8>(gameId >> 8),
               static_cast<u8>(gameId >> 16),
               static_cast<u8>(gameId >> 24),
               static_cast<u8>(type),
               token,
               reply};
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// The IPX driver's datagram: sequence and length before the packet.
inline Bytes datagram(const Bytes& packetBytes) {
    Bytes d(6, 0);
    put16(d, 4, static_cast<u16>(packetBytes.size()));
    d.insert(d.end(), packetBytes.begin(), packetBytes.end());
    return d;
}

// A bare port of the hub on the netgame's socket: another machine.
class Peer {
public:
    Peer() {
        host::NetStatus s;
        port_ = host::datagramNetwork().open(kIpxDefaultSocket, &s);
    }
    const u8* node() const {
        node_ = port_->address();
        return node_.node;
    }
    host::NetAddress address() const { return port_->address(); }
    void send(const PlayerRecord& to, const Bytes& packetBytes) {
        host::NetAddress a;
        std::memcpy(a.network, to.network, 4);
        std::memcpy(a.node, to.node, 6);
        a.socket = to.socket;
        const Bytes d = datagram(packetBytes);
        port_->sendTo(a, d.data(), d.size());
    }
    // The packets that reached the port, without the driver's header.
    std::vector<Bytes> drain() {
        std::vector<Bytes> got;
        u8 buffer[600];
        size_t size = 0;
        while (port_->receive(buffer, sizeof buffer, &size))
            if (size >= 6) got.emplace_back(buffer + 6, buffer + std::min<size_t>(size, 600));
        return got;
    }
    // A record of this peer for a table.
    PlayerRecord asPlayer(const char* name, int slot, i32 state, u32 flags) const {
        PlayerRecord r;
        copyTextField(r.name, name);
        r.slot = slot;
        r.state = state;
        r.flags = flags;
        const host::NetAddress a = port_->address();
        std::memcpy(r.network, a.network, 4);
        std::memcpy(r.node, a.node, 6);
        r.socket = a.socket;
        return r;
    }

private:
    std::unique_ptr<host::DatagramPort> port_;
    mutable host::NetAddress node_;
};

}  // namespace nettest
