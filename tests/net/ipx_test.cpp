/*
 * Tests the IPX driver through the calls of its CommDriver, with raw datagram ports standing in
 * for other machines. The fixture selects, initialises and connects the driver before a test body
 * runs. A test then either sends bytes from a bare port to selfAddress() and reads them with
 * receive(), or sends through the driver and looks at what drain() finds on the bare ports. On the
 * wire a packet is a four-byte sequence and a two-byte length, both low byte first, then the
 * payload. The last two tests put real UDP in place of the in-memory hub, and for that the driver
 * must be shut down and started again.
 */
#include "net/comm/ipx.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
    // A stated length of -1 means the true one. Any other lets the header disagree with the
    // payload: datagram(bytesOf("abcd"), 10) says 10 but carries four bytes.
    const u16 n =
        static_cast<u16>(statedLength >= 0 ? statedLength : static_cast<int>(payload.size()));
    // The length goes low byte first, so 512 is written 00 02. Only the lowest sequence byte can
    // be set here, which covers sequences 0 to 255.
    std::vector<u8> d = {sequence, 0, 0, 0, static_cast<u8>(n), static_cast<u8>(n >> 8)};
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// Other machines are played by bare ports of the network.
class IpxTest : public commtest::CommTest {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests may take a connected
    // driver and a filled self for granted. The address is asked for last, after connect() has
    // opened the socket.
    void SetUp() override {
        CommTest::SetUp();
        ASSERT_EQ(commSelectDriver(kCommIpx, &driver), kCommOk);
        ASSERT_EQ(driver.init(), kCommOk);
        ASSERT_EQ(driver.connect(), kCommOk);
        ASSERT_EQ(ipxGetAddress(&self), kCommOk);
    }
    // Members are destroyed only after TearDown has ended, so the ports are dropped by hand to
    // have them closed before the base class does its part.
    void TearDown() override {
        bare.clear();
        CommTest::TearDown();
    }
    // Opens on whichever network is set at the time, the hub or UDP. The returned reference
    // survives later calls, since the vector moves only the owning pointers when it grows; it ends
    // with bare.clear().
    host::DatagramPort& barePort(u16 socket = kIpxDefaultSocket) {
        host::NetStatus s;
        bare.push_back(host::datagramNetwork().open(socket, &s));
        return *bare.back();
    }
    // The same address in the network layer's type, so that bare ports can send straight to the
    // driver.
    host::NetAddress selfAddress() const {
        host::NetAddress a;
        std::memcpy(a.network, self.network, 4);
        std::memcpy(a.node, self.node, 6);
        a.socket = self.socket;
        return a;
    }
    // Takes all that waits on the port, so a second drain shows only what came after the first.
    // The buffer of 600 bytes holds the largest packet the driver sends, 6 + 512 = 518.
    static std::vector<std::vector<u8>> drain(host::DatagramPort& port) {
        std::vector<std::vector<u8>> got;
        u8 buffer[600];
        size_t size;
        while (port.receive(buffer, sizeof buffer, &size)) got.emplace_back(buffer, buffer + size);
        return got;
    }
    // Makes one call of the driver's receive. An empty string means length 0, which the tests use
    // as the sign that nothing more is waiting. The check is an EXPECT because an ASSERT can't be
    // used in a function that returns a value.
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
    // The two refusals differ: a second connect finds the socket open, a second init finds the
    // driver already in use.
    EXPECT_EQ(driver.connect(), kCommSocketOpen);
    EXPECT_EQ(driver.init(), kCommAlreadySelected);
}

// Lengths of 0 to 512 pass; 513 and -1 are refused before anything reaches the wire. A refused
// send uses up no sequence number either: the first good one below still carries 0.
TEST_F(IpxTest, SendsCheckTheirLength) {
    host::DatagramPort& other = barePort();
    std::vector<u8> data(513, 1);
    int length = 513;
    EXPECT_EQ(driver.send(nullptr, data.data(), &length), kCommBadLength);
    length = -1;
    EXPECT_EQ(driver.send(nullptr, data.data(), &length), kCommBadLength);
    EXPECT_TRUE(drain(other).empty());
    // With length 0 the data pointer may be null, and the bare header goes out. The length is also
    // an output: on success it becomes the bytes sent with the header, so 0 turns into 6 and 512
    // into 518.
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
    // A null destination means a broadcast on the driver's own socket number, so the port one
    // number higher must hear nothing.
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
    // Both ports were drained after the broadcast, so whatever is found now can only come from the
    // unicast.
    EXPECT_TRUE(drain(a).empty());
    EXPECT_EQ(drain(b).size(), 1u);
}

// An idle line is no error: the call succeeds and overwrites the old length, here 99, with 0. A
// null buffer is refused even when there is nothing to copy.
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
    // Each case breaks one rule: 5 bytes can't hold the 6-byte header, 513 is one above the
    // largest payload, a stated 10 exceeds the 4 bytes present, and a length of 0 is dropped on
    // receipt although the driver itself may send it.
    const Case cases[] = {
        {"5 bytes", {1, 2, 3, 4, 5}},
        {"nothing at all", {}},
        {"length 513", datagram(std::vector<u8>(513, 9))},
        {"length past the data", datagram(bytesOf("abcd"), 10)},
        {"empty payload", datagram({})},
    };
    host::DatagramPort& other = barePort();
    for (const Case& c : cases) {
        // The good datagram is queued behind the damaged one, and a single receive must return it.
        // So the driver has to skip bad input within the call and not report it as an empty line.
        // The second receive shows that the damaged one left nothing behind.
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

// All 70 are sent before the first receive, so the order has to survive the queueing. The numbered
// texts, p0 to p69, would show a lost, doubled or swapped packet.
TEST_F(IpxTest, SeventyWaitingComeOutInOrder) {
    host::DatagramPort& other = barePort();
    for (int i = 0; i < 70; ++i) {
        const auto d = datagram(bytesOf("p" + std::to_string(i)));
        other.sendTo(selfAddress(), d.data(), d.size());
    }
    for (int i = 0; i < 70; ++i) EXPECT_EQ(receive(), "p" + std::to_string(i)) << i;
    EXPECT_EQ(receive(), "");
}

// Both datagrams are queued before the first receive, so source() must answer for the packet last
// handed out and not for the latest arrival. The two are alike byte for byte, sequence included,
// so only the sending port tells them apart, and neither may be dropped as a repeat of the other.
TEST_F(IpxTest, EachPacketNamesItsSender) {
    host::DatagramPort& a = barePort();
    host::DatagramPort& b = barePort();
    const auto d = datagram(bytesOf("x"));
    a.sendTo(selfAddress(), d.data(), d.size());
    b.sendTo(selfAddress(), d.data(), d.size());
    for (const host::DatagramPort* sender : {&a, &b}) {
        ASSERT_EQ(receive(), "x");
        CommAddress from;
        ASSERT_EQ(driver.source(&from), kCommOk);
        EXPECT_EQ(std::memcmp(from.node, sender->address().node, 6), 0);
    }
}

TEST_F(IpxTest, EachContextHasItsOwnDriver) {
    // The fixture's driver runs in the layer's own context; a second
    // machine in this process selects and connects one of its own.
    {
        CommContext other;
        // Selecting, connecting and asking for the address act on the current context, so it has
        // to be switched before the second driver is set up.
        commUseContext(&other);
        CommDriver second;
        ASSERT_EQ(commSelectDriver(kCommIpx, &second), kCommOk);
        ASSERT_EQ(second.init(), kCommOk);
        ASSERT_EQ(second.connect(), kCommOk);
        CommAddress secondAddress;
        ASSERT_EQ(ipxGetAddress(&secondAddress), kCommOk);
        EXPECT_NE(std::memcmp(secondAddress.node, self.node, 6), 0);
        int length = 5;
        ASSERT_EQ(second.send(&self, bytesOf("hello").data(), &length), kCommOk);
        // Null selects the layer's own context again. The fixture's driver can then receive what
        // the second one sent.
        commUseContext(nullptr);
        EXPECT_EQ(receive(), "hello");
        EXPECT_EQ(commCurrentDriver(), &driver);
        commUseContext(&other);
        // The layer keeps the address of the caller's CommDriver, not a copy, so comparing
        // pointers tells which driver is current.
        EXPECT_EQ(commCurrentDriver(), &second);
        EXPECT_EQ(dev->network.openPorts(), 2);
    }
    // The context gave its port back, and the layer's own context is
    // current again.
    EXPECT_EQ(dev->network.openPorts(), 1);
    EXPECT_EQ(commCurrentDriver(), &driver);
}

TEST_F(IpxTest, FlushEmptiesTheRing) {
    host::DatagramPort& other = barePort();
    const auto d = datagram(bytesOf("old"));
    // All three arrive before the first receive, so the flush has to discard packets the driver
    // has had the chance to take in but hasn't handed out.
    for (int i = 0; i < 3; ++i) other.sendTo(selfAddress(), d.data(), d.size());
    EXPECT_EQ(receive(), "old");  // the other two wait in the ring
    EXPECT_EQ(driver.flush(), kCommOk);
    EXPECT_EQ(receive(), "");
}

// Walks down from connected to closed to shut down and checks which code each state gives to a
// call that doesn't fit it.
TEST_F(IpxTest, TheLifeCycleRefusesOutOfTurn) {
    EXPECT_EQ(driver.disconnect(), kCommOk);
    EXPECT_EQ(driver.status(), 0);
    EXPECT_EQ(driver.disconnect(), kCommSocketClosed);
    EXPECT_EQ(driver.flush(), kCommSocketClosed);
    int length = 1;
    EXPECT_EQ(driver.send(nullptr, bytesOf("x").data(), &length), kCommSocketClosed);
    // A failed open leaves the driver initialised but closed, which is why the shutdown that
    // follows still succeeds.
    dev->network.failOpen = host::NetStatus::NoResources;
    EXPECT_EQ(driver.connect(), kCommResources);
    EXPECT_EQ(driver.shutdown(), kCommOk);
    EXPECT_EQ(driver.shutdown(), kCommNotInitialised);
    EXPECT_EQ(driver.connect(), kCommNotInitialised);
    // A startup failure comes out of init() with its own code. No new select is needed after a
    // shutdown: init() may be called again on the same driver.
    dev->network.failStartup = host::NetStatus::NotReady;
    EXPECT_EQ(driver.init(), kCommNetNotReady);
}

TEST_F(IpxTest, NetworkErrorsMapToCommCodes) {
    using host::NetStatus;
    struct Case {
        NetStatus status;
        int code;
    };
    // The mapping can't be reversed: AddressNotAvailable and NetworkDown both become
    // kCommNetworkDown.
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
    // The table above tests the function alone; this shows that a failing send really passes
    // through the mapping.
    dev->network.failSend = NetStatus::NetworkDown;
    int length = 1;
    EXPECT_EQ(driver.send(nullptr, bytesOf("x").data(), &length), kCommNetworkDown);
}

TEST_F(IpxTest, RandomDatagramsNeverReadOutOfBounds) {
    host::DatagramPort& other = barePort();
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        // Sizes run from 0 to 559, so they fall on both sides of the 6-byte header and of the
        // 518-byte maximum.
        std::vector<u8> bytes(random() % 560);
        for (u8& b : bytes) b = static_cast<u8>(random());
        // Two random bytes give a length of 0 to 512 in only 513 of 65536 cases, so nearly all
        // datagrams would fail that first check. Every third round, if there is a header, states 0
        // to 599 instead to get further into the driver.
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
    // The bare ports and the driver's port were opened on the hub, so they are given up before the
    // network is exchanged.
    bare.clear();
    ASSERT_EQ(driver.shutdown(), kCommOk);
    host::UdpNetwork udp;
    host::setDatagramNetwork(&udp);
    // Puts the hub back even when an ASSERT leaves the test early. It is declared after udp and so
    // is destroyed first; the global setting never points to a network that is gone.
    struct Restore {
        host::DatagramNetwork* hub;
        ~Restore() { host::setDatagramNetwork(hub); }
    } restore{&dev->network};
    // A socket number of this run, so runs side by side do not meet.
    std::random_device seed;
    // Gives 20000 to 39999. A number other than zero is used as it stands instead of the default
    // socket.
    driver.settings.ipxSocket = static_cast<u16>(20000 + seed() % 20000);
    ASSERT_EQ(driver.init(), kCommOk);
    ASSERT_EQ(driver.connect(), kCommOk);
    ASSERT_EQ(ipxGetAddress(&self), kCommOk);
    // Over UDP the node begins with the IPv4 address, which on loopback starts with 127.
    EXPECT_EQ(self.node[0], 127);
    host::DatagramPort& a = barePort(driver.settings.ipxSocket);
    host::DatagramPort& b = barePort(driver.settings.ipxSocket);

    a.sendTo(selfAddress(), nullptr, 0);
    const auto one = datagram(bytesOf("one"));
    a.sendTo(selfAddress(), one.data(), one.size());
    host::NetAddress everyone = a.address();
    // A node of six 0xFF bytes is the broadcast address; network and socket stay those of port a.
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

    // These ports come from the local udp, which is destroyed before TearDown would clear them.
    bare.clear();
    EXPECT_EQ(driver.shutdown(), kCommOk);
}

// A peer that shares nothing with the driver: plain UDP sockets, the node
// read as the IPv4 address then the UDP port, both in network byte order,
// and datagrams written out byte by byte.
TEST_F(IpxTest, SpeaksToAPlainUdpPeer) {
    bare.clear();
    ASSERT_EQ(driver.shutdown(), kCommOk);
    host::UdpNetwork udp;
    host::setDatagramNetwork(&udp);
    struct Restore {
        host::DatagramNetwork* hub;
        ~Restore() { host::setDatagramNetwork(hub); }
    } restore{&dev->network};
    std::random_device seed;
    const u16 socketNumber = static_cast<u16>(20000 + seed() % 20000);
    driver.settings.ipxSocket = socketNumber;
    ASSERT_EQ(driver.init(), kCommOk);
    ASSERT_EQ(driver.connect(), kCommOk);
    ASSERT_EQ(ipxGetAddress(&self), kCommOk);
    EXPECT_EQ(self.socket, socketNumber);

    // Closes the descriptor on every way out, a failed ASSERT included.
    struct Fd {
        int fd;
        ~Fd() { ::close(fd); }
    };
    const int on = 1;
    // The peer's own socket, and its listener on the socket number.
    Fd peer{::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0)};
    sockaddr_in peerAddress{};
    peerAddress.sin_family = AF_INET;
    peerAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at 0, so the system picks a free one, and getsockname below reads back
    // which.
    ASSERT_EQ(::bind(peer.fd, reinterpret_cast<sockaddr*>(&peerAddress), sizeof peerAddress), 0);
    socklen_t size = sizeof peerAddress;
    ASSERT_EQ(::getsockname(peer.fd, reinterpret_cast<sockaddr*>(&peerAddress), &size), 0);
    // Without this option the system refuses to send to a broadcast address.
    ASSERT_EQ(::setsockopt(peer.fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on), 0);
    Fd listener{::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0)};
    ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(listener.fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    sockaddr_in shared{};
    shared.sin_family = AF_INET;
    shared.sin_addr.s_addr = htonl(INADDR_ANY);
    shared.sin_port = htons(socketNumber);
    // The driver already listens on this number, so the two reuse options had to be set before
    // this bind.
    ASSERT_EQ(::bind(listener.fd, reinterpret_cast<sockaddr*>(&shared), sizeof shared), 0);

    // Unicast to the node's address and port.
    sockaddr_in node{};
    node.sin_family = AF_INET;
    // The address is put together high byte first: 127, 0, 0, 1 gives 0x7F000001. The port works
    // the same way, so 0x9C, 0x40 is 40000.
    node.sin_addr.s_addr = htonl(static_cast<u32>(self.node[0] << 24 | self.node[1] << 16 |
                                                  self.node[2] << 8 | self.node[3]));
    node.sin_port = htons(static_cast<u16>(self.node[4] << 8 | self.node[5]));
    const u8 unicast[] = {0x05, 0x00, 0x00, 0x00, 0x03, 0x00, 'x', 'y', 'z'};
    ASSERT_EQ(::sendto(peer.fd, unicast, sizeof unicast, 0, reinterpret_cast<sockaddr*>(&node),
                       sizeof node),
              static_cast<ssize_t>(sizeof unicast));
    // A broadcast to the socket number.
    sockaddr_in everyone = shared;
    everyone.sin_addr.s_addr = htonl(0x7FFFFFFF);
    // The header states 2 but three bytes follow. The surplus 0xEE is cut off and "hi" is
    // delivered, whereas a length beyond the data would drop the datagram.
    const u8 broadcast[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 'h', 'i', 0xEE};
    ASSERT_EQ(::sendto(peer.fd, broadcast, sizeof broadcast, 0,
                       reinterpret_cast<sockaddr*>(&everyone), sizeof everyone),
              static_cast<ssize_t>(sizeof broadcast));
    std::vector<std::string> got;
    // The unicast and the broadcast may come out in either order, hence the sort. The third call
    // must find nothing, which gives the empty string that sorts first.
    for (int i = 0; i < 3; ++i) got.push_back(receive());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"", "hi", "xyz"}));

    // The driver's broadcast reaches the listener from the driver's node.
    int length = 2;
    ASSERT_EQ(driver.send(nullptr, bytesOf("ok").data(), &length), kCommOk);
    u8 buffer[64];
    sockaddr_in from{};
    ssize_t n = 0;
    do {  // the peer's own broadcast came first
        // recvfrom overwrites size with the length of the address, so it is set afresh for each
        // call. The loop also ends when nothing is left, as the socket doesn't block and n is then
        // -1.
        size = sizeof from;
        n = ::recvfrom(listener.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                       &size);
    } while (n > 0 && from.sin_port == peerAddress.sin_port);
    ASSERT_EQ(n, 8);
    EXPECT_EQ(std::vector<u8>(buffer, buffer + n),
              (std::vector<u8>{0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 'o', 'k'}));
    // The broadcast leaves from the driver's own address and port, not from the shared number, so
    // a receiver can read the sender's node off the datagram.
    EXPECT_EQ(from.sin_addr.s_addr, node.sin_addr.s_addr);
    EXPECT_EQ(from.sin_port, node.sin_port);

    // A unicast to the peer's node: its address and port as written.
    CommAddress to;
    std::memcpy(to.network, self.network, 4);
    const u32 ip = ntohl(peerAddress.sin_addr.s_addr);
    const u16 port = ntohs(peerAddress.sin_port);
    const u8 peerNode[6] = {static_cast<u8>(ip >> 24),  static_cast<u8>(ip >> 16),
                            static_cast<u8>(ip >> 8),   static_cast<u8>(ip),
                            static_cast<u8>(port >> 8), static_cast<u8>(port)};
    std::memcpy(to.node, peerNode, 6);
    to.socket = socketNumber;
    length = 1;
    ASSERT_EQ(driver.send(&to, bytesOf("u").data(), &length), kCommOk);
    // The packet arrives at the peer's own port although to.socket names the shared number: for a
    // unicast the node alone decides. Its 7 bytes are the header and one of payload, with sequence
    // 1 as the second send since init.
    EXPECT_EQ(::recv(peer.fd, buffer, sizeof buffer, 0), 7);
    EXPECT_EQ(std::vector<u8>(buffer, buffer + 7),
              (std::vector<u8>{0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 'u'}));
    EXPECT_EQ(driver.shutdown(), kCommOk);
}

}  // namespace
