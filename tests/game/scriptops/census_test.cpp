// The census of operation words: with the script library installed as the
// game's start-up installs it, every word has its real handler but the
// network-play operations, which still stand in ("<name> not built").
#include "scriptops_fixture.h"

#include <set>
#include <string>

#include "script/intnames.h"

namespace scriptopstest {

namespace {

class CensusTest : public GameOpsTest {};

TEST_F(CensusTest, OnlyTheNetworkPlayWordsStandIn) {
    // The network-play group: built with network play, standing in until
    // then (a word built leaves the list of stand-ins, not this one).
    const std::set<std::string> networkPlay = {
        "netWaitSync",
        "netDisconnectHandler",
        "netIsMaster",
        "netEnumPlayers",
        "netEnumShips",
        "netAddShip",
        "registerNetJoinCallback",
        "NetTossInfoHanlder",
        "netTossInfo",
        "netRegisterRobot",
        "netRegisterBall",
        "netIsHuman",
        "billboardInsert",
        "billboardUpdate",
        "billboardColor",
        "billboardDelete",
        "netMasterName",
        "NetMasterHandler",
        "netSetTeam",
        "netGetTeam",
        "netGetSlot",
        "netGetNumPlayers",
        "netShutdownHandler",
        "netGetPregameDataType",
        "netGetPregameData",
    };
    int real = 0;
    for (const OperationName& n : intlibOperationNames()) {
        if (!intlibIsStandIn(n.word)) {
            ++real;
            continue;
        }
        EXPECT_TRUE(networkPlay.count(n.name)) << n.name << " not built";
        // A stand-in says so when it runs.
        if (networkPlay.count(n.name)) {
            EXPECT_EQ(errorOf(std::string(n.name) + "\n"), std::string(n.name) + " not built");
        }
    }
    EXPECT_GE(real, 294);
}

}  // namespace

}  // namespace scriptopstest
