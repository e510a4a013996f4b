/*
 * Checks datagram ports by running the same expectations over an in-memory hub and over real UDP,
 * so that the two stay interchangeable. Each parameterized test makes its own network, picks a
 * random socket number and opens its ports through the fixture, then sends from one port and
 * drains another. Separate tests at the end cover what belongs to one back-end: a refused UDP
 * configuration, and the hub's planned failures and port count.
 */
#include "host/netport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/headless/datagram_hub.h"

namespace {

// The same expectations over the in-memory hub and over UDP on loopback.
struct Network {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    std::function<std::unique_ptr<host::DatagramNetwork>()> make;
};

class NetportTest : public testing::TestWithParam<Network> {
protected:
    void SetUp() override {
        network = GetParam().make();
        std::random_device seed;
        // Gives 20000 to 39999, so that socket + 1, which one test also opens, still fits in a
        // u16.
        socket = static_cast<u16>(20000 + seed() % 20000);  // apart from other runs
    }
    // The status starts as Other, so an open that never writes it fails the check. The check does
    // not stop the test, and the port may then be null.
    std::unique_ptr<host::DatagramPort> open(u16 number) {
        host::NetStatus s = host::NetStatus::Other;
        auto port = network->open(number, &s);
        EXPECT_EQ(s, host::NetStatus::Ok);
        return port;
    }
    static std::vector<std::string> drain(host::DatagramPort& port) {
        std::vector<std::string> got;
        char buffer[64];
        size_t size = 0;
        // Size is that of the whole datagram even when the buffer was too short, so the text is
        // cut to the 64 bytes really held.
        while (port.receive(reinterpret_cast<u8*>(buffer), sizeof buffer, &size))
            got.emplace_back(buffer, std::min(size, sizeof buffer));
        return got;
    }
    static void send(host::DatagramPort& from, const host::NetAddress& to,
                     const std::string& text) {
        EXPECT_EQ(from.sendTo(to, reinterpret_cast<const u8*>(text.data()), text.size()),
                  host::NetStatus::Ok);
    }
    // Outlives the ports, which are locals of the test bodies.
    std::unique_ptr<host::DatagramNetwork> network;
    u16 socket = 0;
};

TEST_P(NetportTest, BroadcastsReachTheOtherPortsOfTheSocketOnly) {
    auto a = open(socket), b = open(socket), c = open(socket), other = open(socket + 1);
    const host::NetAddress self = a->address();
    EXPECT_EQ(self.socket, socket);
    // Ports on one socket differ by their node, which is what lets a unicast pick one of them.
    EXPECT_NE(std::memcmp(self.node, b->address().node, 6), 0);
    host::NetAddress everyone = self;
    // A node of six 0xFF bytes addresses every node; the network and socket stay those of the
    // sender.
    std::memset(everyone.node, 0xFF, 6);
    send(*a, everyone, "all");
    EXPECT_EQ(drain(*b), std::vector<std::string>{"all"});
    EXPECT_EQ(drain(*c), std::vector<std::string>{"all"});
    EXPECT_TRUE(drain(*a).empty());  // never to itself
    EXPECT_TRUE(drain(*other).empty());
    send(*b, c->address(), "to c");
    EXPECT_EQ(drain(*c), std::vector<std::string>{"to c"});
    EXPECT_TRUE(drain(*a).empty());
}

TEST_P(NetportTest, EachDatagramNamesItsSendersAddress) {
    auto a = open(socket), b = open(socket), c = open(socket);
    host::NetAddress everyone = c->address();
    std::memset(everyone.node, 0xFF, 6);
    send(*a, c->address(), "unicast");
    send(*b, everyone, "broadcast");
    // The datagrams must also come out in the order they were sent, a's before b's.
    for (const host::DatagramPort* sender : {a.get(), b.get()}) {
        u8 buffer[16];
        size_t size = 0;
        host::NetAddress from;
        ASSERT_TRUE(c->receive(buffer, sizeof buffer, &size, &from));
        EXPECT_EQ(std::memcmp(from.node, sender->address().node, 6), 0);
        EXPECT_EQ(std::memcmp(from.network, sender->address().network, 4), 0);
    }
}

TEST_P(NetportTest, AnEmptyDatagramDoesNotStallTheQueue) {
    auto a = open(socket), b = open(socket);
    send(*a, b->address(), "");
    send(*a, b->address(), "next");
    // The empty datagram has to be received as a success of size 0; reported as a failure, it
    // would end the drain before "next".
    EXPECT_EQ(drain(*b), (std::vector<std::string>{"", "next"}));
}

TEST_P(NetportTest, ALongDatagramReportsItsWholeSize) {
    auto a = open(socket), b = open(socket);
    send(*a, b->address(), std::string(100, 'x'));
    u8 buffer[10];
    size_t size = 0;
    ASSERT_TRUE(b->receive(buffer, sizeof buffer, &size));
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(buffer[9], 'x');
    // The 90 bytes that did not fit are dropped and do not come back as a second datagram.
    EXPECT_FALSE(b->receive(buffer, sizeof buffer, &size));
}

INSTANTIATE_TEST_SUITE_P(
    Backends, NetportTest,
    testing::Values(Network{"hub", [] { return std::make_unique<host::headless::DatagramHub>(); }},
                    Network{"udp", [] { return std::make_unique<host::UdpNetwork>(); }}),
    [](const testing::TestParamInfo<Network>& info) { return std::string(info.param.name); });

TEST(NetportUdpTest, ABadConfigurationIsRefused) {
    host::UdpNetwork udp({"not an address", "127.255.255.255"});
    // Starts as Ok, so the refusal has to write its own status as well as return null.
    host::NetStatus s = host::NetStatus::Ok;
    EXPECT_EQ(udp.open(25000, &s), nullptr);
    EXPECT_EQ(s, host::NetStatus::InvalidArgument);
}

TEST(NetportHubTest, FailuresAsPlanned) {
    host::headless::DatagramHub hub;
    hub.failOpen = host::NetStatus::NoResources;
    host::NetStatus s = host::NetStatus::Ok;
    EXPECT_EQ(hub.open(1, &s), nullptr);
    EXPECT_EQ(s, host::NetStatus::NoResources);
    EXPECT_EQ(hub.cleanup(), host::NetStatus::NotStarted);
    EXPECT_EQ(hub.startup(), host::NetStatus::Ok);
    EXPECT_EQ(hub.cleanup(), host::NetStatus::Ok);
    // The planned failure no longer applies here, and the port opens although the hub has been
    // cleaned up.
    auto port = hub.open(1, &s);
    EXPECT_EQ(hub.openPorts(), 1);
    // Destroying the handle is what closes the port; there is no separate call.
    port.reset();
    EXPECT_EQ(hub.openPorts(), 0);
}

}  // namespace
