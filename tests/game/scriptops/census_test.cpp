// The census of operation words: with the script library installed as the
// game's start-up installs it, every word has its real handler; none
// stands in ("<name> not built") any longer.
#include "scriptops_fixture.h"

#include <string>

#include "script/intnames.h"

namespace scriptopstest {

namespace {

class CensusTest : public GameOpsTest {};

TEST_F(CensusTest, EveryWordHasItsOperation) {
    int real = 0;
    for (const OperationName& n : intlibOperationNames()) {
        EXPECT_FALSE(intlibIsStandIn(n.word)) << n.name << " not built";
        if (!intlibIsStandIn(n.word)) ++real;
    }
    EXPECT_EQ(real, static_cast<int>(intlibOperationNames().size()));
    // A word that runs says nothing of being built.
    EXPECT_EQ(errorOf("netIsMaster\n"), "");
}

}  // namespace

}  // namespace scriptopstest
