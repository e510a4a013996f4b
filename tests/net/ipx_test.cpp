#include "net/comm/ipx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "comm_test_support.h"
#include "host/netport.h"

namespace {

using commtest::bytesOf;
using commtest::operator+;

// A datagram as the driver sends it (sequence 0 unless given).
std::vector<u8> datagram(const std::vector<u8>& payload, int statedLength = -1, u8 sequence = 0) {
    const u16 n =
        static_cast<u16>(statedLength >= 0 ? statedLength : static_cast<int>(payload.size()));
    std::vector<u8> d = {sequence, 0, 0, 0, static_cast<u8>(n), static_cast<u8>(n >> 8)};
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// Other machines are played by bare ports of the network.
class IpxTest : public commtest::CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        ASSERT_EQ(commSelectDriver(kCommIpx, &driver), kCommOk);
        ASSERT_EQ(driver.init(), kCommOk);
        ASSERT_EQ(driver.connect(), kCommOk);
        ASSERT_EQ(ipxGetAddress(&self), kCommOk);
    }
    void TearDown() override {
        bare.clear();
        CommTest::TearDown();
    }
    host::DatagramPort& barePort(u16 socket = kIpxDefaultSocket) {
        host::NetStatus s;
        bare.push_back(host::datagramNetwork().open(socket, &s));
        return *bare.back();
    }
    host::NetAddress selfAddress() const {
        host::NetAddress a;
        std::memcpy(a.network, self.network, 4);
        std::memcpy(a.node, self.node, 6);
        a.socket = self.socket;
        return a;
    }
    static std::vector<std::vector<u8>> drain(host::DatagramPort& port) {
        std::vector<std::vector<u8>> got;
        u8 buffer[600];
        size_t size;
        while (port.receive(buffer, sizeof buffer, &size)) got.emplace_back(buffer, buffer + size);
        return got;
    }
    std::string receive() {
        u8 buffer[kCommMaxPacket];
        int length = -1;
        EXPECT_EQ(driver.receive(buffer, &length), kCommOk);
        return std::string(buffer, buffer + length);
    }
    CommDriver driver;
    CommAddress self;
    std::vector<std::unique_ptr<host::DatagramPort>> bare;
};

TEST_F(IpxTest, SocketZeroOpensTheDefaultSocket) {
    EXPECT_EQ(self.socket, kIpxDefaultSocket);
    EXPECT_EQ(driver.status(), 1);
    EXPECT_EQ(driver.connect(), kCommSocketOpen);
    EXPECT_EQ(driver.init(), kCommAlreadySelected);
}

TEST_F(IpxTest, SendsCheckTheirLength) {
    host::DatagramPort& other = barePort();
    std::vector<u8> data(513, 1);
    int length = 513;
    EXPECT_EQ(driver.send(nullptr, data.data(), &length), kCommBadLength);
    length = -1;
    EXPECT_EQ(driver.send(nullptr, data.data(), &length), kCommBadLength);
    EXPECT_TRUE(drain(other).empty());
    length = 0;
    EXPECT_EQ(driver.send(nullptr, nullptr, &length), kCommOk);
    EXPECT_EQ(length, kIpxHeaderBytes);
    const auto got = drain(other);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (std::vector<u8>{0, 0, 0, 0, 0, 0}));
    length = 512;
    EXPECT_EQ(driver.send(nullptr, data.data(), &length), kCommOk);
    EXPECT_EQ(length, 518);
    // The second datagram since init: sequence 1, length 512.
    EXPECT_EQ(drain(other)[0], std::vector<u8>({1, 0, 0, 0, 0, 2}) + std::vector<u8>(512, 1));
}

TEST_F(IpxTest, BroadcastsReachEveryOtherPortOfTheSocket) {
    host::DatagramPort& a = barePort();
    host::DatagramPort& b = barePort();
    host::DatagramPort& elsewhere = barePort(kIpxDefaultSocket + 1);
    int length = 3;
    ASSERT_EQ(driver.send(nullptr, bytesOf("abc").data(), &length), kCommOk);
    EXPECT_EQ(drain(a), std::vector<std::vector<u8>>{datagram(bytesOf("abc"))});
    EXPECT_EQ(drain(b), std::vector<std::vector<u8>>{datagram(bytesOf("abc"))});
    EXPECT_TRUE(drain(elsewhere).empty());
    EXPECT_EQ(receive(), "");  // never to itself

    // A unicast reaches its target only.
    CommAddress to;
    const host::NetAddress target = b.address();
    std::memcpy(to.network, target.network, 4);
    std::memcpy(to.node, target.node, 6);
    to.socket = target.socket;
    length = 2;
    ASSERT_EQ(driver.send(&to, bytesOf("hi").data(), &length), kCommOk);
    EXPECT_TRUE(drain(a).empty());
    EXPECT_EQ(drain(b).size(), 1u);
}

TEST_F(IpxTest, NothingWaitingGivesLengthZero) {
    u8 buffer[kCommMaxPacket];
    int length = 99;
    EXPECT_EQ(driver.receive(buffer, &length), kCommOk);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(driver.receive(nullptr, &length), kCommInvalid);
}

TEST_F(IpxTest, DamagedDatagramsAreDropped) {
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    const Case cases[] = {
        {"5 bytes", {1, 2, 3, 4, 5}},
        {"nothing at all", {}},
        {"length 513", datagram(std::vector<u8>(513, 9))},
        {"length past the data", datagram(bytesOf("abcd"), 10)},
        {"empty payload", datagram({})},
    };
    host::DatagramPort& other = barePort();
    for (const Case& c : cases) {
        other.sendTo(selfAddress(), c.bytes.data(), c.bytes.size());
        const auto good = datagram(bytesOf("good"));
        other.sendTo(selfAddress(), good.data(), good.size());
        EXPECT_EQ(receive(), "good") << c.what;
        EXPECT_EQ(receive(), "") << c.what;
    }
    // A payload of 512 bytes is whole.
    const auto full = datagram(std::vector<u8>(512, 'z'));
    other.sendTo(selfAddress(), full.data(), full.size());
    EXPECT_EQ(receive(), std::string(512, 'z'));
}

TEST_F(IpxTest, SeventyWaitingComeOutInOrder) {
    host::DatagramPort& other = barePort();
    for (int i = 0; i < 70; ++i) {
        const auto d = datagram(bytesOf("p" + std::to_string(i)));
        other.sendTo(selfAddress(), d.data(), d.size());
    }
    for (int i = 0; i < 70; ++i) EXPECT_EQ(receive(), "p" + std::to_string(i)) << i;
    EXPECT_EQ(receive(), "");
}

TEST_F(IpxTest, FlushEmptiesTheRing) {
    host::DatagramPort& other = barePort();
    const auto d = datagram(bytesOf("old"));
    for (int i = 0; i < 3; ++i) other.sendTo(selfAddress(), d.data(), d.size());
    EXPECT_EQ(receive(), "old");  // the other two wait in the ring
    EXPECT_EQ(driver.flush(), kCommOk);
    EXPECT_EQ(receive(), "");
}

TEST_F(IpxTest, TheLifeCycleRefusesOutOfTurn) {
    EXPECT_EQ(driver.disconnect(), kCommOk);
    EXPECT_EQ(driver.status(), 0);
    EXPECT_EQ(driver.disconnect(), kCommSocketClosed);
    EXPECT_EQ(driver.flush(), kCommSocketClosed);
    int length = 1;
    EXPECT_EQ(driver.send(nullptr, bytesOf("x").data(), &length), kCommSocketClosed);
    dev->network.failOpen = host::NetStatus::NoResources;
    EXPECT_EQ(driver.connect(), kCommResources);
    EXPECT_EQ(driver.shutdown(), kCommOk);
    EXPECT_EQ(driver.shutdown(), kCommNotInitialised);
    EXPECT_EQ(driver.connect(), kCommNotInitialised);
    dev->network.failStartup = host::NetStatus::NotReady;
    EXPECT_EQ(driver.init(), kCommNetNotReady);
}

TEST_F(IpxTest, NetworkErrorsMapToCommCodes) {
    using host::NetStatus;
    struct Case {
        NetStatus status;
        int code;
    };
    const Case cases[] = {
        {NetStatus::Ok, kCommOk},
        {NetStatus::InvalidArgument, kCommInvalid},
        {NetStatus::NoResources, kCommResources},
        {NetStatus::MessageTooLong, kCommBadLength},
        {NetStatus::AddressNotAvailable, kCommNetworkDown},
        {NetStatus::NetworkDown, kCommNetworkDown},
        {NetStatus::NotReady, kCommNetNotReady},
        {NetStatus::NotStarted, kCommNotInitialised},
        {NetStatus::AddressUnreadable, kCommAddressUnreadable},
        {NetStatus::Other, kCommOther},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ipxMapError(c.status), c.code) << host::netStatusText(c.status);
    dev->network.failSend = NetStatus::NetworkDown;
    int length = 1;
    EXPECT_EQ(driver.send(nullptr, bytesOf("x").data(), &length), kCommNetworkDown);
}

TEST_F(IpxTest, RandomDatagramsNeverReadOutOfBounds) {
    host::DatagramPort& other = barePort();
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        std::vector<u8> bytes(random() % 560);
        for (u8& b : bytes) b = static_cast<u8>(random());
        if (bytes.size() >= 6 && round % 3 == 0) {
            const u16 n = static_cast<u16>(random() % 600);
            bytes[4] = static_cast<u8>(n);
            bytes[5] = static_cast<u8>(n >> 8);
        }
        other.sendTo(selfAddress(), bytes.data(), bytes.size());
        const std::string got = receive();
        EXPECT_LE(got.size(), static_cast<size_t>(kCommMaxPacket));
    }
}

// Three ports on loopback UDP: the driver's and two bare ones; an empty
// datagram at the head of the driver's queue does not stall reception.
TEST_F(IpxTest, WorksOverUdpOnLoopback) {
    bare.clear();
    ASSERT_EQ(driver.shutdown(), kCommOk);
    host::UdpNetwork udp;
    host::setDatagramNetwork(&udp);
    struct Restore {
        host::DatagramNetwork* hub;
        ~Restore() { host::setDatagramNetwork(hub); }
    } restore{&dev->network};
    // A socket number of this run, so runs side by side do not meet.
    std::random_device seed;
    driver.settings.ipxSocket = static_cast<u16>(20000 + seed() % 20000);
    ASSERT_EQ(driver.init(), kCommOk);
    ASSERT_EQ(driver.connect(), kCommOk);
    ASSERT_EQ(ipxGetAddress(&self), kCommOk);
    EXPECT_EQ(self.node[0], 127);
    host::DatagramPort& a = barePort(driver.settings.ipxSocket);
    host::DatagramPort& b = barePort(driver.settings.ipxSocket);

    a.sendTo(selfAddress(), nullptr, 0);
    const auto one = datagram(bytesOf("one"));
    a.sendTo(selfAddress(), one.data(), one.size());
    host::NetAddress everyone = a.address();
    std::memset(everyone.node, 0xFF, 6);
    const auto two = datagram(bytesOf("two"));
    b.sendTo(everyone, two.data(), two.size());
    EXPECT_EQ(receive(), "one");
    EXPECT_EQ(receive(), "two");
    EXPECT_EQ(receive(), "");
    EXPECT_EQ(drain(a), std::vector<std::vector<u8>>{two});  // b's broadcast, not its own

    int length = 5;
    ASSERT_EQ(driver.send(nullptr, bytesOf("hello").data(), &length), kCommOk);
    EXPECT_EQ(drain(a).size(), 1u);
    EXPECT_EQ(drain(b).size(), 1u);
    EXPECT_EQ(receive(), "");

    bare.clear();
    EXPECT_EQ(driver.shutdown(), kCommOk);
}

}  // namespace
