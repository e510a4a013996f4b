// The modem wait banner and the ship damage picture, on a running window
// system.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "net/netbanner.h"
#include "net/netgame.h"
#include "pcx/pcx_writer.h"
#include "sdb/sdb_writer.h"
#include "shell/paths.h"
#include "ship/core/ship.h"
#include "toolkit/window_fixture.h"

namespace {

// What the driver stub below reports. The pass hook raises it in the middle of a wait, so it goes
// back to false in SetUp and before each case, or the next wait would find a connection at once.
bool g_connected = false;
int connectionStatus() { return g_connected ? 1 : 0; }

// Goes through the slots by name instead of calling windowSelect, which would change the current
// window underneath the banner while it waits.
bool bannerShown() {
    for (int i = 0; i < kWindowSlots; ++i) {
        const WindowSlot* s = windowSlotAt(i);
        if (s && s->used() && windowNameEquals(s->name, "wait banner")) return true;
    }
    return false;
}

// The array and each string are separate tracked allocations. No null closes the list, so the
// caller hands over the count beside it.
char** copies(std::initializer_list<const char*> texts) {
    auto** list = static_cast<char**>(TRACKED_MALLOC(sizeof(char*) * texts.size()));
    int i = 0;
    for (const char* t : texts) list[i++] = TRACKED_STRDUP(t);
    return list;
}

class Banner : public wintest::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (db_current() < 0) {
            ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
        }
        // Large enough for the highest index set below, 594. All other entries stay empty strings.
        std::vector<std::string> texts(600);
        texts[405] = "Connecting";
        texts[406] = "Esc gives up";
        texts[407] = "Cancelled";
        texts[594] = "No answer";
        std::string error;
        dir.write("Strings/ZOR_EN.SDB", sdbtool::writeStringDatabase(texts, &error));
        // The hook and the written file must both be there before stringsInit, which looks the
        // database up through them.
        stringsSetResolveHook(gameResolvePath);
        ASSERT_EQ(stringsInit(), 1);
        g_connected = false;
        netgame().driver.status = connectionStatus;
        // The minute of waiting must not look like a loop that never ends.
        wmtest::watchdogDeadline() = dev->clock.now() + 10 * kBannerTimeoutMs;
    }
    void TearDown() override {
        // The hook captures locals of the test body by reference, and those are gone by now, so it
        // must be removed before anything runs another pass.
        networkSetPassHook(nullptr);
        WindowFixture::TearDown();
    }
};

// waitBanner returns only when the wait is over, so the test acts from the network pass hook,
// which runs during the wait.
TEST_F(Banner, WaitsForTheConnectionEscOrAMinute) {
    struct Case {
        const char* what;
        u32 connectAt;  // 0: never
        u32 escAt;      // 0: never
        int result;
        const char* reason;
        u32 lasted;
    };
    const Case cases[] = {
        {"connected", 300, 0, 0, "", 300},
        {"Esc", 0, 200, 1, "Cancelled", 200},
        {"another key does nothing", 500, 0, 0, "", 500},
        {"a minute of silence", 0, 0, 1, "No answer", kBannerTimeoutMs},
    };
    for (const Case& c : cases) {
        g_connected = false;
        const u32 start = dev->clock.now();
        bool shown = false;
        networkSetPassHook([&] {
            // Time moves only in steps of 10 ms per pass, so t runs 10, 20, 30 and so on, and the
            // equality tests below meet 100 and 200 exactly.
            dev->clock.advance(10);
            const u32 t = dev->clock.now() - start;
            // Latched, because the window is already gone when waitBanner returns.
            shown = shown || bannerShown();
            if (c.connectAt && t >= c.connectAt) g_connected = true;
            if (c.escAt && t == c.escAt) input_push_key(27);
            // Sent in each case without Esc, so the silent minute also shows that an ordinary key
            // does not end the wait.
            if (!c.escAt && t == 100) input_push_key('x');
        });
        char reason[32] = "unchanged";
        EXPECT_EQ(waitBanner(reason, sizeof reason), c.result) << c.what;
        if (c.result) {
            EXPECT_STREQ(reason, c.reason) << c.what;
        }
        EXPECT_GE(dev->clock.now() - start, c.lasted) << c.what;
        // Two passes of slack: a connection at 300 must end the wait between 300 and 320.
        EXPECT_LE(dev->clock.now() - start, c.lasted + 20) << c.what;
        EXPECT_TRUE(shown) << c.what;
        EXPECT_FALSE(bannerShown()) << c.what << ": deleted";
    }
    EXPECT_NE(wintest::debugLog().find("waiting for connection..."), std::string::npos);
    EXPECT_NE(wintest::debugLog().find("waitBanner: Cancelled\n"), std::string::npos);
    EXPECT_NE(wintest::debugLog().find("done.\n"), std::string::npos);
}

TEST_F(Banner, TheDamagePictureIsShadedIntoTheWindow) {
    // One ship whose files lie under FTR. The drawing call below asks for "fighter" in small
    // letters, so the lookup must not depend on case.
    shipSetCatalogue(copies({"ftr"}), copies({"Fighter"}), copies({"FTR"}), 1);
    // A 2 x 2 picture of the brightness levels 0, 64, 128, 254.
    pcxwriter::Picture picture;
    picture.width = 2;
    picture.height = 2;
    picture.pixels = {0, 64, 128, 254};
    std::string error;
    dir.write("ships/FTR/damage/FTR.pcx", pcxwriter::encode(picture, {}, &error));
    ASSERT_EQ(error, "");
    const int index = windowCreate("ships", 0, 0, 40, 30, 0, 0);
    ASSERT_GE(index, 0);
    windowSelect("ships");
    const u32 green = 0x03E0;
    const u8 shade = color_inverse_map[green];
    // Scaled to 4 x 4 and cut at the window's right edge.
    netfaceDrawDamagePicture("fighter", 38, 2, 4, 4, green);
    // The table row for this shade. A picture level is halved to index it, so level 128 reads
    // entry 64.
    const u8* intensity = &color_intensity_table[shade][0];
    // Each source pixel covers 2 x 2. The window ends at x = 39, so just source column 0 shows:
    // level 0 in rows 2 and 3, level 128 in rows 4 and 5. Levels 64 and 254 fall in the cut
    // columns 40 and 41.
    EXPECT_EQ(pixel(index, 38, 2), intensity[0]);
    EXPECT_EQ(pixel(index, 39, 2), intensity[0]);
    EXPECT_EQ(pixel(index, 38, 4), intensity[128 >> 1]);
    EXPECT_EQ(pixel(index, 39, 5), intensity[128 >> 1]);
    EXPECT_EQ(pixel(index, 37, 2), 0) << "left of the box";
    // A ship without its picture leaves the box black.
    windowFillRect(0, 0, 40, 30, 1.0f, 1.0f, 1.0f);
    const u8 white = pixel(index, 5, 5);
    netfaceDrawDamagePicture("nobody", 4, 4, 8, 8, green);
    // (5, 5) lies inside the 8 x 8 box that starts at (4, 4) and turns black, while (3, 3) lies
    // outside and keeps the white fill.
    EXPECT_EQ(pixel(index, 5, 5), color_inverse_map[0]);
    EXPECT_EQ(pixel(index, 3, 3), white);
    EXPECT_NE(wintest::debugLog().find("ERR: couldn't load file = nobody, dir = , path = "),
              std::string::npos);
}

}  // namespace
