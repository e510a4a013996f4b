/*
 * Joins the ports of one process by copying each datagram sent straight into the queues of the
 * ports it is meant for. The caller of open owns the port, while the hub keeps a raw pointer to it
 * for delivery. Sending runs through deliver to put on each matching port, and receive later takes
 * from that port's own queue. Hub and port may be destroyed in either order, because each cuts the
 * other's link to it.
 */
#include "host/headless/datagram_hub.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace host::headless {

class DatagramHub::Port final : public DatagramPort {
public:
    Port(DatagramHub* hub, NetAddress address) : hub_(hub), address_(address) {}
    ~Port() override {
        if (hub_) hub_->forget(this);
    }

    NetAddress address() const override { return address_; }

    NetStatus sendTo(const NetAddress& to, const u8* data, size_t size) override {
        // The hub pointer is null once the hub is gone. Datagrams already queued can still be
        // received then.
        if (!hub_) return NetStatus::NetworkDown;
        if (hub_->failSend != NetStatus::Ok) return hub_->failSend;
        // A datagram that matches no port is dropped, and the sender still gets Ok.
        hub_->deliver(*this, to, data, size);
        return NetStatus::Ok;
    }

    bool receive(u8* buffer, size_t capacity, size_t* size, NetAddress* from) override {
        if (queue_.empty()) return false;
        const Datagram& datagram = queue_.front();
        // A small buffer cuts the datagram: with capacity 4 and 10 bytes queued, 4 are copied,
        // *size becomes 10, and the other 6 go with the pop.
        const size_t n = std::min(capacity, datagram.bytes.size());
        if (n > 0) std::memcpy(buffer, datagram.bytes.data(), n);
        *size = datagram.bytes.size();
        if (from) *from = datagram.from;
        queue_.pop_front();
        return true;
    }

    void put(const NetAddress& from, const u8* data, size_t size) {
        queue_.push_back(
            Datagram{from, std::vector<u8>(size ? data : nullptr, size ? data + size : nullptr)});
    }
    void detach() { hub_ = nullptr; }

private:
    DatagramHub* hub_;
    struct Datagram {
        NetAddress from;
        std::vector<u8> bytes;
    };
    NetAddress address_;
    std::deque<Datagram> queue_;
};

DatagramHub::DatagramHub() = default;

DatagramHub::~DatagramHub() {
    // Ports that outlive the hub no longer reach it.
    for (Port* port : ports_) port->detach();
}

NetStatus DatagramHub::startup() {
    const NetStatus s = std::exchange(failStartup, NetStatus::Ok);
    if (s == NetStatus::Ok) ++startups;
    return s;
}

NetStatus DatagramHub::cleanup() {
    const NetStatus s = std::exchange(failCleanup, NetStatus::Ok);
    // A planned failure leaves the count of startups as it was, so a repeated cleanup can still
    // succeed.
    if (s != NetStatus::Ok) return s;
    if (startups == 0) return NetStatus::NotStarted;
    --startups;
    return NetStatus::Ok;
}

std::unique_ptr<DatagramPort> DatagramHub::open(u16 socket, NetStatus* status) {
    *status = std::exchange(failOpen, NetStatus::Ok);
    if (*status != NetStatus::Ok) return nullptr;
    NetAddress a;
    a.network[3] = 1;
    a.node[0] = 127;
    a.node[3] = 1;
    // Port 40000 is 0x9C40, so node bytes 4 and 5 become 0x9C and 0x40.
    const u16 port = nextPort_++;
    a.node[4] = static_cast<u8>(port >> 8);
    a.node[5] = static_cast<u8>(port);
    a.socket = socket;
    auto p = std::make_unique<Port>(this, a);
    ports_.push_back(p.get());
    return p;
}

void DatagramHub::deliver(const Port& from, const NetAddress& to, const u8* data, size_t size) {
    const NetAddress self = from.address();
    const bool broadcast = isBroadcastNode(to.node);
    for (Port* port : ports_) {
        const NetAddress a = port->address();
        if (std::memcmp(a.node, self.node, kNodeBytes) == 0) continue;  // never to itself
        // A broadcast compares only the socket, a unicast only the node.
        if (broadcast ? a.socket == to.socket : std::memcmp(a.node, to.node, kNodeBytes) == 0)
            port->put(self, data, size);
    }
}

void DatagramHub::forget(Port* port) {
    ports_.erase(std::remove(ports_.begin(), ports_.end(), port), ports_.end());
}

}  // namespace host::headless
