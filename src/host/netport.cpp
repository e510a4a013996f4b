// The UDP datagram network and the registry of the installed network.
#include "host/netport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

DatagramNetwork* g_network = nullptr;

// The network number of every port: the ports of one broadcast domain are
// one network.
constexpr u8 kNetworkNumber[4] = {0, 0, 0, 1};

// Call it straight after the failing system call, since a later call could overwrite errno. Codes
// without a status of their own become Other; AddressUnreadable does not come from here, open()
// sets it itself.
NetStatus fromErrno(int error) {
    switch (error) {
        case EINVAL:
        case EAFNOSUPPORT:
            return NetStatus::InvalidArgument;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            return NetStatus::NoResources;
        case EMSGSIZE:
            return NetStatus::MessageTooLong;
        case EADDRNOTAVAIL:
            return NetStatus::AddressNotAvailable;
        case ENETDOWN:
        case ENETUNREACH:
            return NetStatus::NetworkDown;
        default:
            return NetStatus::Other;
    }
}

// Owns one descriptor, -1 meaning none. Declaring the moves removes the copies, so two objects
// never close the same descriptor, and open() can return early on failure without closing anything
// by hand.
class Socket {
public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(Socket&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Socket& operator=(Socket&& o) noexcept {
        // The old descriptor passes to `o` and is closed when `o` is destroyed, not here.
        std::swap(fd_, o.fd_);
        return *this;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

bool setFlag(int fd, int option) {
    const int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, option, &on, sizeof on) == 0;
}

// Takes dotted IPv4 text only; host names are not resolved. The result is in network byte order.
bool parseAddress(const std::string& text, in_addr* out) {
    return ::inet_pton(AF_INET, text.c_str(), out) == 1;
}

// Sends everything through the unicast socket, broadcasts included, so the source address a
// receiver sees is this port's node. The broadcast socket is only read.
class UdpPort final : public DatagramPort {
public:
    UdpPort(Socket unicast, Socket broadcast, sockaddr_in self, in_addr broadcastAddress,
            u16 socketNumber)
        : unicast_(std::move(unicast)),
          broadcast_(std::move(broadcast)),
          self_(self),
          broadcastAddress_(broadcastAddress),
          socket_(socketNumber) {}

    NetAddress address() const override {
        NetAddress a;
        std::memcpy(a.network, kNetworkNumber, 4);
        std::memcpy(a.node, &self_.sin_addr.s_addr, 4);  // network byte order
        std::memcpy(a.node + 4, &self_.sin_port, 2);
        a.socket = socket_;
        return a;
    }

    NetStatus sendTo(const NetAddress& to, const u8* data, size_t size) override {
        sockaddr_in dest{};
        dest.sin_family = AF_INET;
        // A broadcast takes its UDP port from the socket number, which is in host order and needs
        // htons. A single node already carries address and port in network order, and its socket
        // number is not used.
        if (isBroadcastNode(to.node)) {
            dest.sin_addr = broadcastAddress_;
            dest.sin_port = htons(to.socket);
        } else {
            std::memcpy(&dest.sin_addr.s_addr, to.node, 4);
            std::memcpy(&dest.sin_port, to.node + 4, 2);
        }
        const ssize_t sent = ::sendto(unicast_.fd(), data, size, 0,
                                      reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
        if (sent < 0) return fromErrno(errno);
        return NetStatus::Ok;
    }

    // The unicast socket is emptied before the broadcast one is looked at, so datagrams from the
    // two do not come out in order of arrival.
    bool receive(u8* buffer, size_t capacity, size_t* size, NetAddress* sender) override {
        // Non-blocking reads until one is taken or none is left; the
        // bytes-waiting query is not used (an empty datagram at the head
        // would report 0 and stall reception).
        for (const Socket* s : {&unicast_, &broadcast_}) {
            for (;;) {
                sockaddr_in from{};
                socklen_t fromSize = sizeof from;
                // MSG_TRUNC makes the return value the datagram's full length: 600 bytes read into
                // a 512-byte buffer give *size = 600 with 512 bytes stored. Callers must compare
                // *size with the capacity before using it as a count.
                const ssize_t n = ::recvfrom(s->fd(), buffer, capacity, MSG_DONTWAIT | MSG_TRUNC,
                                             reinterpret_cast<sockaddr*>(&from), &fromSize);
                if (n < 0) {
                    // ECONNREFUSED is the late echo of an earlier send to a closed port, not the
                    // state of the queue; datagrams may still wait behind it, so the read is
                    // repeated.
                    if (errno == EINTR || errno == ECONNREFUSED) continue;
                    break;  // none left (or an error: nothing to take)
                }
                // Ports on one machine can share the IP address, so the UDP port must match too. A
                // skipped datagram has already been written to `buffer`, which may therefore
                // change even when the result is false.
                if (from.sin_addr.s_addr == self_.sin_addr.s_addr &&
                    from.sin_port == self_.sin_port)
                    continue;  // our own broadcast
                *size = static_cast<size_t>(n);
                if (sender) {
                    // The sender's node is its unicast socket's address and
                    // port, as its own address() gives them.
                    *sender = NetAddress{};
                    std::memcpy(sender->network, kNetworkNumber, 4);
                    std::memcpy(sender->node, &from.sin_addr.s_addr, 4);
                    std::memcpy(sender->node + 4, &from.sin_port, 2);
                    // The datagram does not carry the sender's socket number, so this port's own
                    // is filled in. A reply still arrives, because sendTo() reaches a single node
                    // by the node alone.
                    sender->socket = socket_;
                }
                return true;
            }
        }
        return false;
    }

private:
    Socket unicast_;
    Socket broadcast_;
    sockaddr_in self_;
    in_addr broadcastAddress_;
    u16 socket_;
};

}  // namespace

const char* netStatusText(NetStatus status) {
    switch (status) {
        case NetStatus::Ok:
            return "no error";
        case NetStatus::InvalidArgument:
            return "invalid argument";
        case NetStatus::NoResources:
            return "out of sockets or buffers";
        case NetStatus::MessageTooLong:
            return "datagram too long";
        case NetStatus::AddressNotAvailable:
            return "address not available";
        case NetStatus::NetworkDown:
            return "network down";
        case NetStatus::NotReady:
            return "network not ready";
        case NetStatus::NotStarted:
            return "network not started";
        case NetStatus::AddressUnreadable:
            return "own address unreadable";
        case NetStatus::Other:
            break;
    }
    return "network error";
}

bool isBroadcastNode(const u8 node[kNodeBytes]) {
    for (int i = 0; i < kNodeBytes; ++i)
        if (node[i] != 0xFF) return false;
    return true;
}

// Writes *status on every path. Nothing is created until both configured addresses have parsed.
std::unique_ptr<DatagramPort> UdpNetwork::open(u16 socket, NetStatus* status) {
    auto fail = [status](NetStatus s) {
        *status = s;
        return nullptr;
    };
    in_addr local{}, broadcastAddress{};
    if (!parseAddress(config_.localAddress, &local) ||
        !parseAddress(config_.broadcastAddress, &broadcastAddress))
        return fail(NetStatus::InvalidArgument);

    // The unicast socket: its address and UDP port are the node.
    Socket unicast(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (unicast.fd() < 0) return fail(fromErrno(errno));
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr = local;
    // The port in `self` is still 0, so the system picks a free one and each open port gets a node
    // of its own.
    if (::bind(unicast.fd(), reinterpret_cast<sockaddr*>(&self), sizeof self) != 0)
        return fail(fromErrno(errno));
    socklen_t selfSize = sizeof self;
    // Reads back the port the system chose. Without it address() would report port 0 and receive()
    // could not recognise the port's own broadcasts.
    if (::getsockname(unicast.fd(), reinterpret_cast<sockaddr*>(&self), &selfSize) != 0)
        return fail(NetStatus::AddressUnreadable);
    // The system refuses a send to a broadcast address on a socket without this option.
    if (!setFlag(unicast.fd(), SO_BROADCAST)) return fail(fromErrno(errno));

    // The broadcast socket, shared by every port of the socket number.
    Socket broadcast(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (broadcast.fd() < 0) return fail(fromErrno(errno));
    // Both options must be set before the bind, or a second port on the same socket number could
    // not bind the UDP port. Their results are not checked.
    setFlag(broadcast.fd(), SO_REUSEADDR);
    setFlag(broadcast.fd(), SO_REUSEPORT);
    if (!setFlag(broadcast.fd(), SO_BROADCAST)) return fail(fromErrno(errno));
    sockaddr_in shared{};
    shared.sin_family = AF_INET;
    // Bound to any address, because a socket bound to one unicast address would not be given
    // datagrams sent to the broadcast address.
    shared.sin_addr.s_addr = htonl(INADDR_ANY);
    shared.sin_port = htons(socket);
    if (::bind(broadcast.fd(), reinterpret_cast<sockaddr*>(&shared), sizeof shared) != 0)
        return fail(fromErrno(errno));

    *status = NetStatus::Ok;
    return std::make_unique<UdpPort>(std::move(unicast), std::move(broadcast), self,
                                     broadcastAddress, socket);
}

DatagramNetwork& datagramNetwork() {
    static UdpNetwork fallback;
    return g_network ? *g_network : fallback;
}

// The pointer is not owned: the network must outlive its installation. Null brings back the
// loopback fallback.
void setDatagramNetwork(DatagramNetwork* network) { g_network = network; }

}  // namespace host
