// Crew reports: the table lookup up the parent chain, who is heard,
// duplicates, priorities and the quiet flag.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ship/core/crewmsg.h"
#include "ship/core/report.h"
#include "ship_fixture.h"

namespace shiptest {
namespace {

using Reports = ShipTest;

TEST_F(Reports, ALineBecomesTextAndAVoiceFile) {
    ShipRecord* ship = makeShip();
    ShipResource* r = addResource(ship, "Shields");
    // Without a player ship nobody hears the report, and the queue would stay empty.
    shipSetPlayerPointer(ship);
    shipAddCrewLine(ship, "Shields", kMsgDamaged, "Tactical", "Shields are down", "shdown");
    shipResourceReport(r, kMsgDamaged);
    const CrewReport* report = crewReportHead();
    ASSERT_NE(report, nullptr);
    // The text is built from the speaker, a colon, two spaces and the line; the voice name gets
    // ".msf" added.
    EXPECT_STREQ(report->text, "Tactical:  Shields are down");
    EXPECT_STREQ(report->voice, "shdown.msf");
    EXPECT_EQ(report->deadline, now() + 1000);
}

// A duplicate is the same message from the same resource. Another message from that resource is
// still queued, after the first.
TEST_F(Reports, DuplicatesAreQueuedOnce) {
    ShipRecord* ship = makeShip();
    ShipResource* r = addResource(ship, "Shields");
    speaks(ship, "Shields", {kMsgDamaged, kMsgCritical});
    shipResourceReport(r, kMsgDamaged);
    shipResourceReport(r, kMsgDamaged);
    shipResourceReport(r, kMsgCritical);
    EXPECT_EQ(reportIds(), (std::vector<int>{kMsgDamaged, kMsgCritical}));
}

// A report's priority is the message's own number plus the resource's: 5 + 5 = 10 for the weapon,
// 1 + 3 = 4 for the shields. The queue keeps the order of arrival, so the head is the weapon
// although the shields are to be played first.
TEST_F(Reports, PrioritiesAddTheResourcesBase) {
    ShipRecord* ship = makeShip();
    ShipResource* weapon = addResource(ship, "Zeltors");
    ShipResource* shields = addResource(ship, "Shields");
    weapon->reportPriority = 5;
    shields->reportPriority = 3;
    speaks(ship, "Zeltors", {kMsgDamaged});
    speaks(ship, "Shields", {kMsgCritical});
    shipResourceReport(weapon, kMsgDamaged);
    shipResourceReport(shields, kMsgCritical);
    const CrewReport* first = crewReportHead();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->priority, 10);
    EXPECT_EQ(first->next->priority, 4);  // played first: the lower number
    EXPECT_EQ(crewReportPriority(0), 65536);
    EXPECT_EQ(crewReportPriority(4), 90);
    EXPECT_EQ(crewReportPriority(17), 100);
}

// "Fore" has no lines, so the lookup climbs to "Shields", and the report then carries the parent
// as its resource. Code that reads the report sees the parent, not the part that was hit.
TEST_F(Reports, SubResourcesSpeakThroughTheirParentsTable) {
    ShipRecord* ship = makeShip();
    ShipResource* shields = addResource(ship, "Shields");
    ShipResource* fore = addResource(ship, "Fore", 10, 10, shields);
    speaks(ship, "Shields", {kMsgCritical, kMsgBelow50});
    shields->reportPriority = 3;
    shipResourceReport(fore, kMsgCritical);
    ASSERT_NE(crewReportHead(), nullptr);
    EXPECT_EQ(crewReportHead()->resource, shields);
    EXPECT_EQ(reportIds().size(), 1u);
}

// The lower number is the more urgent one. The parent's waiting report has 1 and the
// sub-resource's would have 10, so the latter is dropped even though its message is a different
// one.
TEST_F(Reports, AParentsMoreUrgentReportSuppressesASubResources) {
    ShipRecord* ship = makeShip();
    ShipResource* shields = addResource(ship, "Shields");
    ShipResource* fore = addResource(ship, "Fore", 10, 10, shields);
    fore->messages = nullptr;
    speaks(ship, "Shields", {kMsgCritical});
    // A line of its own for "Fore", so the drop cannot be put down to a missing text.
    shipAddCrewLine(ship, "Fore", kMsgBelow50, "Crew", "Fore weak", "v");
    shipResourceReport(shields, kMsgCritical);  // 0 + 1
    shipResourceReport(fore, kMsgBelow50);      // 1 < 0 + 10: dropped
    EXPECT_EQ(reportIds(), std::vector<int>{kMsgCritical});
}

// The steps build on each other: no player, then quiet, then a ship that is neither targeted nor
// friendly, then one targeted, then one friendly. Each condition is changed alone, so their order
// matters.
TEST_F(Reports, NobodyHearsWithoutAPlayerQuietOrAStrangeShip) {
    ShipRecord* player = makeShip("Player");
    ShipRecord* other = makeShip("Other");
    ShipResource* mine = addResource(player, "Comm");
    ShipResource* theirs = addResource(other, "Comm");
    shipAddCrewLine(player, "Comm", 3, "Crew", "Comm lost", "v");
    shipAddCrewLine(other, "Comm", 3, "Crew", "Their comm lost", "v");
    shipResourceReport(mine, 3);  // no player ship yet
    EXPECT_TRUE(reportIds().empty());
    shipSetPlayerPointer(player);
    {
        // Quiet lasts as long as this object lives, hence the inner block: at its closing brace
        // reports are let through again.
        CrewReportQuiet quiet;  // as while a ship is created
        shipResourceReport(mine, 3);
    }
    EXPECT_TRUE(reportIds().empty());
    shipResourceReport(theirs, 3);  // not targeted
    EXPECT_TRUE(reportIds().empty());
    TargetRecord target{1, 1, 0.0f, other};
    // The record lies on the stack, so the pointer must be set back to null before the ships are
    // freed; that also leaves the friendly flag as the sole reason to be heard next.
    player->target = &target;
    shipResourceReport(theirs, 3);
    EXPECT_EQ(reportIds().size(), 1u);
    player->target = nullptr;
    other->flags |= kShipFriendly;
    // The same report is still waiting, and without the flush the count of 1 would prove nothing.
    crewReportFlush();
    shipResourceReport(theirs, 3);
    EXPECT_EQ(reportIds().size(), 1u);
}

// A null ship adds the line to the global tables. The name is given as "zeltors" but found for
// "Zeltors", so case does not matter in the match.
TEST_F(Reports, ComputerShipsFallBackOnTheGlobalTables) {
    ShipRecord* player = makeShip("Player");
    ShipRecord* other = makeShip("Other");
    ShipResource* weapon = addResource(other, "Zeltors");
    // Makes the other ship heard at all; it is not the player's target.
    other->flags |= kShipFriendly;
    shipSetPlayerPointer(player);
    shipAddCrewLine(nullptr, "zeltors", kMsgDamaged, "Wing", "Their beams are out", "v");
    shipResourceReport(weapon, kMsgDamaged);
    ASSERT_NE(crewReportHead(), nullptr);
    EXPECT_STREQ(crewReportHead()->text, "Wing:  Their beams are out");
    // The player's own ship has no fallback.
    ShipResource* own = addResource(player, "Zeltors");
    // Clears the other ship's report, so that an empty queue shows the player's ship found no
    // line.
    crewReportFlush();
    shipResourceReport(own, kMsgDamaged);
    EXPECT_TRUE(reportIds().empty());
}

// Several lines may share an id, and repeated lookups must come to all of them. Thirty lookups for
// three lines leave ample room, whichever way the next line is picked; the set counts the distinct
// text numbers.
TEST_F(Reports, EveryLineOfAnIdIsReached) {
    ShipRecord* ship = makeShip();
    addResource(ship, "Warp");
    for (const char* text : {"one", "two", "three"})
        shipAddCrewLine(ship, "Warp", 4, "C", text, "v");
    CrewMessageTable* table = shipFindCrewTable(ship, "Warp");
    std::set<i16> seen;
    for (int i = 0; i < 30; ++i) seen.insert(crewMessageLookup(table, 4)->text);
    EXPECT_EQ(seen.size(), 3u);
    // The neighbours 3 and 5 have no lines, so the lookup must match the id exactly and not stop
    // at the nearest one.
    EXPECT_EQ(crewMessageLookup(table, 3), nullptr);
    EXPECT_EQ(crewMessageLookup(table, 5), nullptr);
    EXPECT_EQ(crewMessageLookup(nullptr, 4), nullptr);
    EXPECT_EQ(shipFindCrewTable(ship, "Cloak"), nullptr);
}

}  // namespace
}  // namespace shiptest
