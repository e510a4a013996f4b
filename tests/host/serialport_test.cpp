/*
 * Checks a serial port over a real pseudo-terminal, so the kernel's terminal code is in the path
 * while the clock is a fake one. SetUp makes the pair and gives port 0 the terminal side's path; a
 * test then opens that port and talks to it through the peer descriptor. The fixture keeps its own
 * terminal descriptor open until TearDown, so the loss of carrier in these tests comes from
 * closing the peer.
 */
#include "host/serialport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/clock.h"

namespace {

// A pseudo-terminal pair: the port opens the terminal side by its path,
// the test plays the other machine on the controlling side.
class SerialPortTest : public testing::Test {
protected:
    void SetUp() override {
        host::setClock(&clock);
        clock.setAutoAdvance(1);
        ASSERT_EQ(::openpty(&peer, &terminal, nullptr, nullptr, nullptr), 0);
        system.setDevicePath(0, ::ttyname(terminal));
    }
    void TearDown() override {
        // A test that closes the peer itself sets it to -1, which keeps this from closing a
        // descriptor number twice.
        if (peer >= 0) ::close(peer);
        ::close(terminal);
        // The clock is a member of the fixture, so the global pointer to it has to go before the
        // fixture does.
        host::setClock(nullptr);
    }
    std::unique_ptr<host::SerialPort> open(host::SerialSettings settings = {}) {
        int status = -99;
        auto port = system.open(0, settings, &status);
        EXPECT_EQ(status, host::kSerialOk);
        return port;
    }
    // Reads n bytes from the peer, waiting for each at most a second.
    std::vector<u8> peerRead(size_t n) {
        std::vector<u8> got;
        while (got.size() < n) {
            pollfd p{peer, POLLIN, 0};
            // A timeout (0) or an error (-1) ends the loop with what has arrived so far, so
            // missing bytes show as a failed comparison and not as a hang.
            if (::poll(&p, 1, 1000) <= 0) break;
            u8 buffer[512];
            const ssize_t r = ::read(peer, buffer, sizeof buffer);
            if (r <= 0) break;
            got.insert(got.end(), buffer, buffer + r);
        }
        return got;
    }
    host::FakeClock clock;
    host::TermiosSerialSystem system;
    int peer = -1;
    int terminal = -1;
};

TEST_F(SerialPortTest, EveryByteValuePassesBothWays) {
    auto port = open();
    ASSERT_TRUE(port);
    // All 256 values matter because a terminal in its usual line mode would act on some of them,
    // such as turning a carriage return into a newline.
    std::vector<u8> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<u8>(i);
    int written = 0;
    EXPECT_TRUE(port->ready());
    ASSERT_EQ(port->write(all.data(), 256, 1000, &written), host::kSerialOk);
    EXPECT_EQ(written, 256);
    EXPECT_EQ(peerRead(256), all);

    ASSERT_EQ(::write(peer, all.data(), all.size()), 256);
    std::vector<u8> got;
    // The bytes may come in several pieces; the limit of 100 rounds ends the test if some do not
    // come at all.
    for (int tries = 0; tries < 100 && got.size() < 256; ++tries) {
        port->waitForInput(1000);
        u8 buffer[300];
        const int n = port->read(buffer, sizeof buffer);
        got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(got, all);
    u8 none;
    EXPECT_EQ(port->read(&none, 1), 0);  // nothing more: no wait
}

TEST_F(SerialPortTest, ThePeersCloseIsCarrierLoss) {
    auto port = open();
    ASSERT_TRUE(port);
    port->setDtr(true);  // recorded only on a pseudo-terminal
    port->setHardwareFlow(true);
    EXPECT_TRUE(port->carrier());
    EXPECT_TRUE(port->drained());
    EXPECT_EQ(port->clear(), host::kSerialOk);
    ::close(peer);
    peer = -1;
    EXPECT_FALSE(port->carrier());
    u8 buffer[4];
    EXPECT_EQ(port->read(buffer, sizeof buffer), 0);
    EXPECT_EQ(port->close(), host::kSerialOk);
    EXPECT_FALSE(port->carrier());
}

TEST_F(SerialPortTest, OpenRefusesWhatItCannotUse) {
    struct Case {
        const char* what;
        int index;
        std::string path;
        u32 baud;
        int status;
    };
    const Case cases[] = {
        {"index past the ports", 4, "", 19200, host::kSerialInvalidPort},
        {"negative index", -1, "", 19200, host::kSerialInvalidPort},
        {"no such device", 1, "/nonexistent/ttyZ", 19200, host::kSerialNoHardware},
        {"not a terminal", 1, "/dev/null", 19200, host::kSerialNoHardware},
        {"an illegal baud rate", 0, "", 12345, host::kSerialIllegalBaud},
    };
    for (const Case& c : cases) {
        // An empty path leaves the port as it was: port 0 keeps the working pseudo-terminal, so in
        // the last row the baud rate is the sole reason to refuse.
        if (!c.path.empty()) system.setDevicePath(c.index, c.path);
        host::SerialSettings s;
        s.baud = c.baud;
        int status = 0;
        EXPECT_EQ(system.open(c.index, s, &status), nullptr) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
    }
    EXPECT_STREQ(host::serialStatusText(host::kSerialIllegalBaud), "illegal baud rate");
}

}  // namespace
