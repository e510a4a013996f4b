#include "space/world/gameclock.h"

#include "space_fixture.h"

namespace {

using spacetest::SpaceTest;

class GameClockTest : public SpaceTest {};

TEST_F(GameClockTest, BeforeAnySetTheDateIsTheTickInFiftiethsLessTheBase) {
    dev->clock.set(1000000);  // 50000 fiftieths
    EXPECT_EQ(spaceGetChrondel(), 50000 - 86400000);
}

TEST_F(GameClockTest, ASetDateCountsOnFiftyASecond) {
    dev->clock.set(123457);
    spaceSetChrondel(1000);
    EXPECT_EQ(spaceGetChrondel(), 1000);
    dev->clock.advance(2000);
    EXPECT_EQ(spaceGetChrondel(), 1100);
}

TEST_F(GameClockTest, TheDateFallsBackOnlyWhenTheTickWraps) {
    struct Case {
        u32 setAt;
        u32 readAt;
        i32 expected;
        const char* what;
    };
    const Case cases[] = {
        // Past 59.65 hours of uptime (where t x 20 would overflow) the date
        // still counts on.
        {214748000u, 214748000u + 1000u, 50, "t x 20 passing 2^32"},
        {4294967000u, 4294967100u, 5, "set just before the tick wraps"},
    };
    for (const Case& c : cases) {
        dev->clock.set(c.setAt);
        spaceSetChrondel(0);
        dev->clock.set(c.readAt);
        EXPECT_EQ(spaceGetChrondel(), c.expected) << c.what;
    }
    // Across the wrap of the tick itself the date falls back by the
    // fiftieths of a whole tick range (2^32 / 20 = 214748364.8).
    dev->clock.set(4294967000u);
    spaceSetChrondel(0);
    dev->clock.set(4294967000u + 1000u);  // wraps to 704
    EXPECT_EQ(spaceGetChrondel(), 704 / 20 - 4294967000 / 20);
}

}  // namespace
