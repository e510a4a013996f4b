// The datagram network: ports with the semantics of IPX datagram sockets.
//
// A port is opened on a socket number. Its address is a network number
// (constant), a six-byte node and the socket number; a datagram is sent to
// a node and socket, or to the node FF FF FF FF FF FF, which reaches every
// other port open on that socket number. A port never receives what it
// sent itself. Receiving never waits: it takes the next waiting datagram,
// or reports that none is left.
//
// Back-ends: UDP (the node is the IPv4 address of the port's own unicast
// socket followed by its UDP port; broadcasts go to a broadcast socket that
// every port binds, with address reuse, on UDP port = socket number, by way
// of the loopback broadcast address or the local network's when
// configured), and the headless in-memory hub that joins ports of one
// process.
#pragma once

#include <memory>
#include <string>

#include "host/types.h"

namespace host {

// Why an operation of the network failed.
enum class NetStatus {
    Ok,
    InvalidArgument,
    NoResources,  // out of sockets or buffers
    MessageTooLong,
    AddressNotAvailable,
    NetworkDown,
    NotReady,           // the network system is not ready
    NotStarted,         // the network system was not started
    AddressUnreadable,  // the port's own address could not be read
    Other,
};

const char* netStatusText(NetStatus status);

constexpr int kNodeBytes = 6;

struct NetAddress {
    u8 network[4] = {};
    u8 node[kNodeBytes] = {};
    u16 socket = 0;
};

bool isBroadcastNode(const u8 node[kNodeBytes]);

class DatagramPort {
public:
    virtual ~DatagramPort() = default;
    virtual NetAddress address() const = 0;
    // Sends one datagram to the node and socket (node FF x 6: every other
    // port of that socket number).
    virtual NetStatus sendTo(const NetAddress& to, const u8* data, size_t size) = 0;
    // Takes the next waiting datagram: true with its first `capacity` bytes
    // copied, *size its length (which may be 0, or larger than the
    // capacity) and, when `from` is given, the address of the port that
    // sent it; false when none is waiting.
    virtual bool receive(u8* buffer, size_t capacity, size_t* size, NetAddress* from = nullptr) = 0;
};

class DatagramNetwork {
public:
    virtual ~DatagramNetwork() = default;
    virtual NetStatus startup() = 0;
    virtual NetStatus cleanup() = 0;
    // Opens a port on the socket number; null with *status on failure.
    virtual std::unique_ptr<DatagramPort> open(u16 socket, NetStatus* status) = 0;
};

// UDP over the machine's network stack. The defaults keep every datagram
// on loopback.
class UdpNetwork final : public DatagramNetwork {
public:
    struct Config {
        std::string localAddress = "127.0.0.1";  // where the unicast sockets bind
        std::string broadcastAddress = "127.255.255.255";
    };
    UdpNetwork() = default;
    explicit UdpNetwork(Config config) : config_(std::move(config)) {}
    void configure(Config config) { config_ = std::move(config); }
    NetStatus startup() override { return NetStatus::Ok; }
    NetStatus cleanup() override { return NetStatus::Ok; }
    std::unique_ptr<DatagramPort> open(u16 socket, NetStatus* status) override;

private:
    Config config_;
};

// The installed network; before a back-end installs one, UDP on loopback.
DatagramNetwork& datagramNetwork();
void setDatagramNetwork(DatagramNetwork* network);

}  // namespace host
