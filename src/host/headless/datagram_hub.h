// The headless datagram network: an in-memory hub that joins the ports
// opened in one process. Nodes are handed out in order (127.0.0.1 with
// ports from 40000); a broadcast reaches every other port open on the same
// socket number, a unicast the port with that node. Datagrams wait in the
// receiving port's queue until taken.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "host/netport.h"

namespace host::headless {

class DatagramHub final : public DatagramNetwork {
public:
    DatagramHub();
    ~DatagramHub() override;
    NetStatus startup() override;
    NetStatus cleanup() override;
    std::unique_ptr<DatagramPort> open(u16 socket, NetStatus* status) override;

    // Test controls: the next open, startup or cleanup fails with the
    // status given (Ok: none fails).
    NetStatus failOpen = NetStatus::Ok;
    NetStatus failStartup = NetStatus::Ok;
    NetStatus failCleanup = NetStatus::Ok;
    NetStatus failSend = NetStatus::Ok;  // every send, while set
    int startups = 0;                    // startups not yet cleaned up
    int openPorts() const { return static_cast<int>(ports_.size()); }
    // The UDP-like port number of the next port opened (the last two bytes
    // of its node, after 127.0.0.1); ports count up from 40000.
    void setNextPort(u16 port) { nextPort_ = port; }

    class Port;

private:
    friend class Port;
    void deliver(const Port& from, const NetAddress& to, const u8* data, size_t size);
    void forget(Port* port);

    std::vector<Port*> ports_;
    u16 nextPort_ = 40000;
};

}  // namespace host::headless
