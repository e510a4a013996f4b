/*
 * Runs the modem driver against a scripted modem that records command text in wire and the bytes
 * sent once connected in data. connect() only sends the set-up commands and, given a phone number,
 * the dial command. The connection comes about later, when repeated calls of status() read the
 * modem's CONNECT. From then on send and receive exchange frames with CRC-16, until disconnect()
 * or a lost carrier ends the session.
 */
#include "net/comm/modem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm_test_support.h"
#include "host/headless/serial_fakes.h"

namespace {

using commtest::bytesOf;
using commtest::frame;
using commtest::logText;

// The driver on a scripted modem in port 2, on the fake clock.
class ModemTest : public commtest::CommTest {
protected:
    void SetUp() override {
        CommTest::SetUp();
        // Ports are counted from 0 here, so index 1 is port 2. The modem is a member of the
        // fixture and keeps its record after the driver has closed the port, which lets tests
        // inspect it afterwards.
        dev->serial.plug(1, [this] { return modem.open(); });
        ASSERT_EQ(commSelectDriver(kCommModem, &driver), kCommOk);
        ASSERT_EQ(driver.init(), kCommOk);
    }
    // Polls until connected or the limit of polls; the count of polls.
    int pollUntilConnected(int limit = 20) {
        // A success gives at least 1 and running out of polls gives -1, so callers test for more
        // than 0.
        for (int i = 1; i <= limit; ++i)
            if (driver.status()) return i;
        return -1;
    }
    host::headless::ScriptedModem modem;
    CommDriver driver;
};

TEST_F(ModemTest, DialsInTheDialogueOrderAndConnectsAtConnect) {
    driver.settings.phone = "5551234";
    driver.settings.initString = "AT&F\r\n";
    ASSERT_EQ(driver.connect(), kCommOk);
    // The init string's "\r\n" goes out as a single "\r", and the dial command comes last, once
    // the set-up is through.
    EXPECT_EQ(modem.wire, "AT\rAT\rATZ\rATS0=0\r\rAT&F\rATDT5551234\r");
    EXPECT_TRUE(modem.dtr());
    EXPECT_TRUE(modem.hardwareFlow());
    const u32 dialled = dev->clock.now();
    EXPECT_EQ(driver.status(), 0);  // leftover replies, no CONNECT yet
    EXPECT_GT(pollUntilConnected(), 0);
    EXPECT_GE(dev->clock.now() - dialled, modem.dialDelayMs);
    EXPECT_TRUE(logged("Connected at 28800\n"));
    EXPECT_EQ(driver.status(), 1);

    // Frames with CRC-16 both ways.
    int length = 4;
    ASSERT_EQ(driver.send(nullptr, bytesOf("ping").data(), &length), kCommOk);
    EXPECT_EQ(modem.data, frame(bytesOf("ping"), commCrc16));
    // The incoming frame has sequence 7 though none came before it: the driver doesn't insist that
    // a peer starts at 0.
    modem.feed(frame(bytesOf("pong"), commCrc16, 7));
    u8 buffer[kCommMaxPacket];
    std::string got;
    // One call needn't yield a whole frame; until it is complete, receive succeeds with length 0.
    for (int i = 0; i < 3 && got.empty(); ++i) {
        ASSERT_EQ(driver.receive(buffer, &length), kCommOk);
        got.assign(buffer, buffer + length);
    }
    EXPECT_EQ(got, "pong");

    // Hanging up drops DTR.
    EXPECT_EQ(driver.disconnect(), kCommOk);
    EXPECT_EQ(modem.hangups(), 1);
    EXPECT_FALSE(modem.isOpen());
    EXPECT_EQ(driver.status(), 0);
}

// Frames on the modem line written out byte by byte from the layout, with
// CRC-16/XMODEM check words worked out apart from the driver.
TEST_F(ModemTest, FramesMatchTheLayoutByteForByte) {
    driver.settings.phone = "1";
    ASSERT_EQ(driver.connect(), kCommOk);
    ASSERT_GT(pollUntilConnected(), 0);
    int length = 4;
    ASSERT_EQ(driver.send(nullptr, bytesOf("ping").data(), &length), kCommOk);
    // DA, sequence 0, length 4, header CRC 0x7EE4, data CRC 0x73EB, "ping".
    EXPECT_EQ(modem.data, (std::vector<u8>{0xDA, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0xE4, 0x7E,
                                           0xEB, 0x73, 'p', 'i', 'n', 'g'}));

    // Sequence 0x12345678 lies low byte first as 78 56 34 12, then length 4, header CRC 0x2596 and
    // data CRC 0xC14B.
    std::vector<u8> wire = {0xDA, 0x78, 0x56, 0x34, 0x12, 0x04, 0x00, 0x96,
                            0x25, 0x4B, 0xC1, 'p',  'o',  'n',  'g'};
    // 512 bytes 0-255 twice: header CRC 0x8ED4, data CRC 0x40DA.
    const std::vector<u8> full = {0xDA, 0x0D, 0x0C, 0x0B, 0x0A, 0x00, 0x02, 0xD4, 0x8E, 0xDA, 0x40};
    wire.insert(wire.end(), full.begin(), full.end());
    std::string data;
    // The payload runs through all byte values, so it also contains 0xDA, which must not be taken
    // for the start of a new frame.
    for (int i = 0; i < 512; ++i) data.push_back(static_cast<char>(i & 0xFF));
    wire.insert(wire.end(), data.begin(), data.end());
    // Both frames arrive in one piece, so the driver has to keep what follows the first for a
    // later call.
    modem.feed(wire);
    std::vector<std::string> got;
    u8 buffer[kCommMaxPacket];
    for (int i = 0; i < 6 && got.size() < 2; ++i) {
        ASSERT_EQ(driver.receive(buffer, &length), kCommOk);
        if (length > 0) got.emplace_back(buffer, buffer + length);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"pong", data}));
}

TEST_F(ModemTest, ARingIsAnsweredAndOnlyConnectConnects) {
    ASSERT_EQ(driver.connect(), kCommOk);
    // Without a phone number the dialogue ends in a plain AT instead of a dial command, and the
    // driver waits for a call.
    EXPECT_EQ(modem.wire, "AT\rAT\rATZ\rATS0=0\r\rAT\r");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(driver.status(), 0);  // nothing but old replies
    modem.ring();
    EXPECT_EQ(driver.status(), 0);
    EXPECT_TRUE(logged("Answering..."));
    EXPECT_EQ(modem.commands.back(), "ATA");
    // A line with a rate in it isn't enough: CARRIER leaves the status at 0, and only the CONNECT
    // after it counts.
    modem.say("\r\nCARRIER 28800\r\n");
    EXPECT_EQ(driver.status(), 0);
    EXPECT_GT(pollUntilConnected(), 0);
    EXPECT_TRUE(modem.carrier());
}

// The rate is just the text after CONNECT. When it is missing the connection still stands, and the
// log line ends after the space.
TEST_F(ModemTest, ABareConnectLogsAnEmptyRate) {
    modem.dialReply = "CONNECT";
    modem.dialDelayMs = 0;
    driver.settings.phone = "1";
    ASSERT_EQ(driver.connect(), kCommOk);
    EXPECT_GT(pollUntilConnected(), 0);
    EXPECT_TRUE(logged("Connected at \n"));
}

TEST_F(ModemTest, LosingTheCarrierEndsTheConnection) {
    driver.settings.phone = "1";
    ASSERT_EQ(driver.connect(), kCommOk);
    ASSERT_GT(pollUntilConnected(), 0);
    // No other call is needed for the loss to be noticed: the next status() already gives 0.
    modem.dropCarrier();
    EXPECT_EQ(driver.status(), 0);
    EXPECT_EQ(driver.status(), 0);  // reads lines again, finds none
    // Disconnecting then only closes the port (no hang-up is needed).
    EXPECT_EQ(driver.disconnect(), kCommOk);
    EXPECT_EQ(modem.wire.back(), '\r');
    EXPECT_FALSE(modem.isOpen());
}

TEST_F(ModemTest, ASilentModemGivesNoHardware) {
    modem.silent = true;
    const u32 start = dev->clock.now();
    EXPECT_EQ(driver.connect(), kCommNoHardware);
    // The driver waits at least five seconds of the fake clock for an answer. It then closes the
    // port, without which the second connect couldn't succeed.
    EXPECT_GE(dev->clock.now() - start, 5000u);
    EXPECT_FALSE(modem.isOpen());  // given back
    modem.silent = false;
    EXPECT_EQ(driver.connect(), kCommOk);
}

TEST_F(ModemTest, DisconnectWhileDiallingStopsTheDial) {
    driver.settings.phone = "5551234";
    ASSERT_EQ(driver.connect(), kCommOk);
    const size_t sent = modem.wire.size();
    EXPECT_EQ(driver.disconnect(), kCommOk);
    // A lone carriage return is all that is sent to break off the dial. There is no connection
    // yet, so no hang-up is counted.
    EXPECT_EQ(modem.wire.substr(sent), "\r");
    EXPECT_EQ(modem.hangups(), 0);
    EXPECT_FALSE(modem.isOpen());
    EXPECT_EQ(driver.disconnect(), kCommOk);  // never opened now: nothing to do
}

// Only the serial driver's init restarts the frame count: the modem's
// frames count on through a second session.
TEST_F(ModemTest, TheFrameCountRunsOnAcrossSessions) {
    driver.settings.phone = "1";
    for (const char* text : {"a", "b"}) {
        // SetUp has already initialised the first session. The second follows a shutdown, so it
        // needs an init of its own, but no new select.
        if (text[0] == 'b') {
            ASSERT_EQ(driver.init(), kCommOk);
        }
        ASSERT_EQ(driver.connect(), kCommOk);
        ASSERT_GT(pollUntilConnected(), 0);
        modem.data.clear();
        int length = 1;
        ASSERT_EQ(driver.send(nullptr, bytesOf(text).data(), &length), kCommOk);
        // The first session's frame has sequence 0 and the second session's has 1.
        EXPECT_EQ(modem.data, frame(bytesOf(text), commCrc16, text[0] == 'a' ? 0 : 1)) << text;
        ASSERT_EQ(driver.disconnect(), kCommOk);
        ASSERT_EQ(driver.shutdown(), kCommOk);
    }
}

TEST_F(ModemTest, TheLifeCycleRefusesOutOfTurn) {
    EXPECT_EQ(driver.init(), kCommAlreadySelected);
    EXPECT_EQ(driver.flush(), kCommNotInitialised);
    int length = 0;
    u8 buffer[kCommMaxPacket] = {};
    // The length is checked before the state: 0 is refused as a bad length even while closed, and
    // 1 gets as far as the missing connection. Unlike the IPX driver, this one doesn't send empty
    // packets.
    EXPECT_EQ(driver.send(nullptr, buffer, &length), kCommBadLength);
    length = 1;
    EXPECT_EQ(driver.send(nullptr, buffer, &length), kCommNotReady);
    driver.settings.port = 9;
    EXPECT_EQ(driver.connect(), kCommInvalid);
    // Port 0 is accepted and leads to the modem plugged in at index 1, while 9 is refused as
    // invalid.
    driver.settings.port = 0;
    ASSERT_EQ(driver.connect(), kCommOk);
    EXPECT_EQ(driver.connect(), kCommResources);
    EXPECT_EQ(driver.shutdown(), kCommOk);  // closes the port still waiting
    EXPECT_FALSE(modem.isOpen());
    EXPECT_EQ(driver.shutdown(), kCommNotInitialised);
    EXPECT_EQ(driver.disconnect(), kCommNotInitialised);
    EXPECT_EQ(driver.connect(), kCommNotInitialised);
    EXPECT_EQ(modemMapError(-39), kCommResources);
}

}  // namespace
