// The game operations' start-up: the script handles see real ship and
// space records, and the ship model's events reach the scripts' handlers.
#include "scriptops_fixture.h"

#include <cstring>
#include <string>

#include "script/intnames.h"
#include "script/intship.h"
#include "ship/core/ship.h"

namespace scriptopstest {

namespace {

using IntextraTest = GameOpsTest;

TEST_F(IntextraTest, ShipsAreNamedByHandleAndTheirEventsReachTheScripts) {
    ShipRecord* ship = shipAlloc();
    std::strcpy(ship->name, "Valiant");
    const u32 handle = interpretGetShipHandle(ship);
    EXPECT_EQ(handle, kTagShip | 1);
    EXPECT_EQ(interpretFindObjHandle("VALIANT"), handle);
    EXPECT_EQ(interpretGetShip(handle), ship);
    EXPECT_EQ(interpretIsShipActive(handle), 1);

    ScriptProgram* p = start(R"(
.proc died(h)
    push "died"
    trace
    get h
    trace
.end
.proc hurt(h, amount, kind, attacker)
    get amount
    trace
.end
.main
    push 0
    push died
    shipdeathhandler
    push 0
    push hurt
    shipdamagehandler
.end
)");
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    shipCallDiedCallbacks(ship);
    shipCallDamageCallbacks(ship, 25, 1, nullptr);
    EXPECT_EQ(traces(), (std::vector<std::string>{
                            "s:died", "i:" + std::to_string(static_cast<i32>(handle)), "i:25"}));
    shipDelete(ship);
    EXPECT_EQ(interpretIsShipActive(handle), 0);
}

TEST_F(IntextraTest, GameOperationsKeepTheirWordsNames) {
    // Every word registered by the game's code under the name the library
    // gave it, so the assembler's mnemonics stay those of the table.
    for (u16 word = 0x80A1; word <= 0x8194; ++word) {
        if (word >= 0x80B8 && word <= 0x80BD) continue;  // the fixture's test words
        const char* expected = intlibOperationName(word);
        if (!expected) continue;
        ASSERT_NE(interpretOpcodeName(word), nullptr) << std::hex << word;
        EXPECT_STREQ(interpretOpcodeName(word), expected) << std::hex << word;
    }
}

}  // namespace

}  // namespace scriptopstest
