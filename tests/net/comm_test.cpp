/*
 * Checks that the transport layer lets one driver be selected at a time and sends its log to a
 * replaceable printer. A test selects a kind into its own CommDriver record, which the layer fills
 * with entry points and then refers to by address. Later selections are refused until that record
 * is deselected.
 */
#include "net/comm/comm.h"

#include <gtest/gtest.h>

#include <string>

#include "comm_test_support.h"
#include "net/comm/ipx.h"

namespace {

using commtest::logText;
using CommLayerTest = commtest::CommTest;

TEST_F(CommLayerTest, OneDriverIsSelectedAtATime) {
    CommDriver a, b;
    EXPECT_EQ(commSelectDriver(kCommIpx, &a), kCommOk);
    EXPECT_EQ(a.kind, kCommIpx);
    EXPECT_EQ(a.send, ipxSend);
    EXPECT_EQ(a.status, ipxIsOpen);
    EXPECT_EQ(commCurrentDriver(), &a);
    EXPECT_EQ(commSelectDriver(kCommSerial, &b), kCommAlreadySelected);
    EXPECT_EQ(commDeselectDriver(&a), kCommOk);
    // Deselecting turns the record back into the empty driver, so its entry points can still be
    // called and answer with an error.
    EXPECT_EQ(a.kind, kCommNone);
    EXPECT_EQ(a.init, commNoneInit);
    EXPECT_EQ(commCurrentDriver(), nullptr);
    EXPECT_EQ(commDeselectDriver(&a), kCommNotInitialised);
    // A kind outside the table is refused.
    EXPECT_EQ(commSelectDriver(4, &b), kCommInvalid);
    // Read as a signed number this is -1, which a check of the upper bound alone would let
    // through.
    EXPECT_EQ(commSelectDriver(0xFFFFFFFF, &b), kCommInvalid);
    EXPECT_EQ(commCurrentDriver(), nullptr);
}

TEST_F(CommLayerTest, TheEmptyDriverRefusesEverything) {
    CommDriver d;
    ASSERT_EQ(commSelectDriver(kCommNone, &d), kCommOk);
    EXPECT_EQ(d.init(), kCommNoTransport);
    for (CommCall entry : {d.shutdown, d.connect, d.disconnect, d.flush, d.status})
        EXPECT_EQ(entry(), kCommNotInitialised);
    u8 buffer[kCommMaxPacket];
    int length = 3;
    EXPECT_EQ(d.send(nullptr, buffer, &length), kCommNotInitialised);
    EXPECT_EQ(d.receive(buffer, &length), kCommNotInitialised);
}

TEST_F(CommLayerTest, SettingsComeFromTheSelectedRecord) {
    EXPECT_EQ(commSettings().port, 0u);
    CommDriver d;
    d.settings.port = 3;  // cleared by the selection
    ASSERT_EQ(commSelectDriver(kCommSerial, &d), kCommOk);
    EXPECT_EQ(d.settings.port, 0u);
    d.settings.baud = 9600;
    // The baud rate was changed after the selection, so commSettings reads the record in place,
    // not a copy.
    EXPECT_EQ(commSettings().baud, 9600u);
}

TEST_F(CommLayerTest, LogLinesAreCutAt255Characters) {
    commLog("%s=%d\n", "x", 5);
    EXPECT_EQ(logText(), "x=5\n");
    logText().clear();
    commLog("%s", std::string(400, 'a').c_str());
    EXPECT_EQ(logText(), std::string(255, 'a'));
    commSetLogPrinter(nullptr);
    logText().clear();
    commLog("nothing");
    EXPECT_EQ(logText(), "");
}

}  // namespace
