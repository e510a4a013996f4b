/*
 * Drives the serial driver through its function table, over a simulated cable instead of a real
 * port. Bytes the driver sends are taken off the far end and compared with frames built by the
 * test; bytes put in at the far end must come back as packets from the driver's receive. Between
 * them the tests cover checksums, port settings, error codes, framing, recovery from noise and
 * closing. The fixture selects and initialises the driver, but each test connects for itself, so
 * settings can be changed first.
 */
#include "net/comm/serial.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "comm_test_support.h"
#include "host/headless/serial_fakes.h"

namespace {

using commtest::bytesOf;
using commtest::frame;
using commtest::operator+;

// A frame with sequence 0 and the additive checksum. As the cases below use it, corrupt 1 spoils
// the header check and 2 the data check, while stated puts another length in the header than the
// text has: sumFrame("x", 0, 513) claims 513 bytes.
std::vector<u8> sumFrame(const std::string& text, int corrupt = 0, int stated = -1) {
    return frame(bytesOf(text), serialChecksum, 0, corrupt, stated);
}

// The driver on end 0 of a null-modem cable in port 2; the test is end 1.
class SerialTest : public commtest::CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        // Index 1 is port 2, as the device counts from 0. The end is opened by the callback when
        // the driver opens the port, not here.
        dev->serial.plug(1, [this] { return cable.openEnd(0); });
        ASSERT_EQ(commSelectDriver(kCommSerial, &driver), kCommOk);
        ASSERT_EQ(driver.init(), kCommOk);
    }
    void connect() { ASSERT_EQ(driver.connect(), kCommOk); }
    // No complete frame is not an error: the driver reports kCommOk with length 0, which becomes
    // an empty string here.
    std::string receive() {
        u8 buffer[kCommMaxPacket];
        int length = -1;
        EXPECT_EQ(driver.receive(buffer, &length), kCommOk);
        return std::string(buffer, buffer + length);
    }
    host::headless::NullModemCable cable;
    CommDriver driver;
};

TEST_F(SerialTest, ChecksAsSpecified) {
    // 97 + 98 + 99 = 294 = 0x126. The second argument is the starting value, and a length of 0
    // gives it back without reading the null data pointer.
    EXPECT_EQ(serialChecksum(3, 0, reinterpret_cast<const u8*>("abc")), 0x0126);
    EXPECT_EQ(serialChecksum(0, 0x55, nullptr), 0x55);
    // 0x31C3 is the usual check value for "123456789" with polynomial 0x1021 and a start of 0.
    EXPECT_EQ(commCrc16(9, 0, reinterpret_cast<const u8*>("123456789")), 0x31C3);
    EXPECT_EQ(commCrc16(0, 0x1234, nullptr), 0x1234);
}

TEST_F(SerialTest, PortZeroOpensPortTwoWithItsDefaults) {
    connect();
    EXPECT_TRUE(logged("portNum 2, portaddr 2f8, irq 3, baudRate 19200\n"));
    ASSERT_EQ(dev->serial.opened.size(), 1u);
    EXPECT_EQ(dev->serial.opened[0].index, 1);
    EXPECT_EQ(dev->serial.opened[0].settings.baud, 19200u);
    EXPECT_EQ(dev->serial.opened[0].settings.parity, 'N');
    EXPECT_TRUE(cable.dtr(0));
    EXPECT_TRUE(cable.hardwareFlow(0));
    EXPECT_EQ(driver.status(), 1);
}

TEST_F(SerialTest, SettingsAndOpenFailures) {
    struct Case {
        const char* what;
        u32 port;
        int failOpen;
        int code;
        const char* log;
    };
    const Case cases[] = {
        {"port 5", 5, host::kSerialOk, kCommInvalid, ""},
        {"no hardware", 4, host::kSerialOk, kCommNoHardware,
         "COMM: Opening serial port, no serial port present\n"},
        {"in use", 2, host::kSerialInUse, kCommResources,
         "COMM: Opening serial port, port in use\n"},
        {"illegal baud rate", 2, host::kSerialIllegalBaud, kCommInvalid, "illegal baud rate"},
    };
    // The same driver is used throughout, so each failed connect must leave the status at 0 and
    // the driver fit for the next try. Port 4 fails with no failure planned, simply because
    // nothing is plugged in there.
    for (const Case& c : cases) {
        commtest::logText().clear();
        driver.settings.port = c.port;
        dev->serial.failOpen = c.failOpen;
        EXPECT_EQ(driver.connect(), c.code) << c.what;
        EXPECT_TRUE(logged(c.log)) << c.what;
        EXPECT_EQ(driver.status(), 0) << c.what;
    }
    driver.settings = CommSettings{};
    driver.settings.port = 1;
    driver.settings.baud = 9600;
    dev->serial.plug(0, [this] { return cable.openEnd(0); });
    // failOpen still came from the last case, so this success also shows that a planned failure is
    // spent by one open.
    ASSERT_EQ(driver.connect(), kCommOk);
    EXPECT_TRUE(logged("portNum 1, portaddr 3f8, irq 4, baudRate 9600\n"));
}

TEST_F(SerialTest, KitStatusesMapToCommCodes) {
    struct Case {
        int status;
        int code;
    };
    const Case cases[] = {
        {0, kCommOk},           {-2, kCommInvalid},        {-3, kCommResources},
        {-5, kCommNoMemory},    {-6, kCommNotInitialised}, {-7, kCommInvalid},
        {-14, kCommNoHardware}, {-25, kCommInvalid},       {-38, kCommInvalid},
        {-39, kCommResources},  {-1, kCommOther},          {host::kSerialTimeout, kCommOther},
    };
    // Several statuses share a code. Those without a mapping of their own, such as -1 and the
    // timeout (-50), become kCommOther and are logged by number and text.
    for (const Case& c : cases) EXPECT_EQ(serialMapError(c.status), c.code) << c.status;
    EXPECT_TRUE(logged("Greenleaf error (-1), unknown serial status\n"));
    EXPECT_TRUE(logged("Greenleaf error (-50), timed out\n"));
}

TEST_F(SerialTest, SendsAFrameTheOtherSideReads) {
    connect();
    int length = 5;
    ASSERT_EQ(driver.send(nullptr, bytesOf("hello").data(), &length), kCommOk);
    EXPECT_EQ(length, 5);
    length = 3;
    ASSERT_EQ(driver.send(nullptr, bytesOf("abc").data(), &length), kCommOk);
    const std::vector<u8> wire = cable.take(1);
    // The sequence number goes up by one with each frame sent, so the second frame carries 1.
    EXPECT_EQ(wire, frame(bytesOf("hello"), serialChecksum, 0) +
                        frame(bytesOf("abc"), serialChecksum, 1));
    // Back through the driver's receive.
    cable.send(1, wire);
    EXPECT_EQ(receive(), "hello");
    EXPECT_EQ(receive(), "abc");
    EXPECT_EQ(receive(), "");
}

// Frames written out byte by byte from the layout (check words worked out
// by hand): what the driver sends and what it must read from a peer.
TEST_F(SerialTest, FramesMatchTheLayoutByteForByte) {
    connect();
    int length = 3;
    ASSERT_EQ(driver.send(nullptr, bytesOf("abc").data(), &length), kCommOk);
    // DA, sequence 0, length 3, header sum 0x00DD, data sum 0x0126, "abc".
    EXPECT_EQ(cable.take(1), (std::vector<u8>{0xDA, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0xDD, 0x00,
                                              0x26, 0x01, 'a', 'b', 'c'}));

    // Words are stored low byte first: sequence 0x01020304, length 3. The header check adds up the
    // seven bytes before it: DA + 04 + 03 + 02 + 01 + 03 = E7.
    const std::vector<u8> small = {0xDA, 0x04, 0x03, 0x02, 0x01, 0x03, 0x00,
                                   0xE7, 0x00, 0x26, 0x01, 'a',  'b',  'c'};
    // 512 bytes 0-255 twice: header sum 0x010A, data sum 0xFF00.
    std::vector<u8> full = {0xDA, 0x0D, 0x0C, 0x0B, 0x0A, 0x00, 0x02, 0x0A, 0x01, 0x00, 0xFF};
    std::string data;
    for (int i = 0; i < 512; ++i) data.push_back(static_cast<char>(i & 0xFF));
    full.insert(full.end(), data.begin(), data.end());
    // Both frames arrive together, yet each receive gives just one. Their sequence numbers do not
    // follow on from each other, and the driver must accept them all the same.
    cable.send(1, small + full);
    EXPECT_EQ(receive(), "abc");
    EXPECT_EQ(receive(), data);
    EXPECT_EQ(receive(), "");
}

TEST_F(SerialTest, SendsRefuseBadLengthsAndBusyPorts) {
    connect();
    std::vector<u8> data(513, 0);
    // Valid lengths run from 1 to 512. The values on either side of that range and a negative one
    // must be refused before anything is written.
    for (int n : {0, 513, -1}) {
        int length = n;
        EXPECT_EQ(driver.send(nullptr, data.data(), &length), kCommBadLength) << n;
    }
    int length = 512;
    EXPECT_EQ(driver.send(nullptr, data.data(), &length), kCommOk);
    cable.setReady(0, false);
    length = 1;
    EXPECT_EQ(driver.send(nullptr, data.data(), &length), kCommNotReady);
    // Made ready again first, or the next send would stop at kCommNotReady and never reach the
    // planned write error.
    cable.setReady(0, true);
    cable.failWrites(0, host::kSerialTimeout);
    EXPECT_EQ(driver.send(nullptr, data.data(), &length), kCommOther);
    EXPECT_TRUE(logged("serialSend (packet), timed out\n"));
}

TEST_F(SerialTest, FramesAreFoundInWhateverArrives) {
    const std::vector<u8> one = sumFrame("one");
    const std::vector<u8> two = sumFrame("two");
    struct Case {
        const char* what;
        std::vector<std::vector<u8>> chunks;  // one chunk arrives before each receive
        std::vector<std::string> received;
    };
    // A frame is 11 header bytes and its text, so "one" takes 14; the cuts at 3 and 12 fall inside
    // the header and inside the text, and the driver must keep the part it has. After a false or
    // damaged header the search has to go on close behind the sync byte: in the offset 2 case,
    // skipping a whole header would throw away the start of the real frame.
    const Case cases[] = {
        {"split over reads",
         {std::vector<u8>(one.begin(), one.begin() + 3),
          std::vector<u8>(one.begin() + 3, one.begin() + 12),
          std::vector<u8>(one.begin() + 12, one.end())},
         {"", "", "one"}},
        {"noise before", {bytesOf("noise\x01\x02") + one}, {"one"}},
        {"a sync byte in the noise", {std::vector<u8>{0xDA, 0xDA, 7} + one}, {"one"}},
        {"a bad data check, then a frame", {sumFrame("bad", 2) + two}, {"two"}},
        {"a bad header with a real frame at offset 2",
         {std::vector<u8>{0xDA, 0x55} + one},
         {"one"}},
        {"a bad header check", {sumFrame("bad", 1) + two}, {"two"}},
        {"two frames in one read", {one + two, {}}, {"one", "two"}},
        {"length 0", {frame({}, serialChecksum) + one}, {"one"}},
        {"length 513", {sumFrame("x", 0, 513) + one}, {"one"}},
        {"only noise", {bytesOf("just noise"), {}}, {"", ""}},
    };
    connect();
    for (const Case& c : cases) {
        // Drops what the case before left behind, such as plain noise, so that it cannot mix with
        // this one's bytes.
        ASSERT_EQ(driver.flush(), kCommOk);
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            // An empty chunk adds nothing to the line, so that receive must work from bytes the
            // driver already holds.
            cable.send(1, c.chunks[i]);
            EXPECT_EQ(receive(), c.received[i]) << c.what << ", call " << i;
        }
    }
}

TEST_F(SerialTest, RandomNoiseNeverBreaksTheLink) {
    connect();
    // A fixed seed, so a failing round can be repeated.
    std::mt19937 random(99);
    for (int round = 0; round < 400; ++round) {
        std::vector<u8> noise(random() % 700);
        // At least a quarter of the bytes are sync bytes, which makes many false frame starts.
        // Each round is 0 to 699 bytes, so noise can be longer than a whole packet.
        for (u8& b : noise) b = random() % 4 == 0 ? 0xDA : static_cast<u8>(random());
        cable.send(1, noise);
        EXPECT_LE(receive().size(), static_cast<size_t>(kCommMaxPacket));
    }
    // After any noise a frame still gets through: the noise's own tail is
    // dropped first.
    cable.send(1, std::vector<u8>(600, 0) + sumFrame("alive"));
    std::string got;
    // Several calls are allowed, since a receive may return empty while it is still clearing the
    // noise.
    for (int i = 0; i < 10 && got.empty(); ++i) got = receive();
    EXPECT_EQ(got, "alive");
}

TEST_F(SerialTest, DisconnectClosesThePort) {
    connect();
    EXPECT_TRUE(cable.isOpen(0));
    EXPECT_EQ(driver.disconnect(), kCommOk);
    EXPECT_TRUE(logged("SerialDisconnect... serialConnect = 1\nClosing port...\n"));
    EXPECT_FALSE(cable.isOpen(0));
    EXPECT_EQ(driver.status(), 0);
    // With the port closed there is nothing to flush, but the driver itself is still initialised,
    // so the connect below works without another init.
    EXPECT_EQ(driver.flush(), kCommNotInitialised);
    connect();
    // Shutdown without a disconnect must close the port by itself. After it even connect is
    // refused until the driver is initialised again.
    EXPECT_EQ(driver.shutdown(), kCommOk);
    EXPECT_FALSE(cable.isOpen(0));
    EXPECT_EQ(driver.shutdown(), kCommNotInitialised);
    EXPECT_EQ(driver.connect(), kCommNotInitialised);
    u8 buffer[kCommMaxPacket];
    // The driver is shut down here, yet the answer is kCommInvalid and not kCommNotInitialised:
    // the pointers are checked before the state.
    EXPECT_EQ(driver.receive(nullptr, nullptr), kCommInvalid);
    EXPECT_EQ(driver.receive(buffer, nullptr), kCommInvalid);
}

}  // namespace
