// A ship's death handler that says a crew message in a box: the box's wait
// runs whole frames inside the frame whose ship update called the handler.
// The ship stays in the ship list, its record whole, until that update has
// finished with it, and goes at its end.
#include "winops_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "frontend/message.h"
#include "game/gameloop.h"
#include "krx/input/input.h"
#include "script/intlib.h"
#include "script/intship.h"
#include "ship/combat/damage.h"
#include "ship/combat/death.h"
#include "ship/core/ship.h"

namespace scriptopstest {

namespace {

// The frames that ran while the message's box was up, and how many of them
// found the ship in the ship list.
struct BoxFrames {
    int frames = 0;
    int shipListed = 0;
};
BoxFrames g_box;

void watchDeathBox() {
    if (mmGetMessageBox() < 0) return;
    ++g_box.frames;
    if (shipCount() == 1) ++g_box.shipListed;
}

class ShipDeathTest : public WinOpsTest {
protected:
    void SetUp() override {
        WinOpsTest::SetUp();
        g_box = {};
        // A box that waits a second for its end (not only a line logged).
        mmSetHistoryMode(0);
        intlibSetSayMsgTimeout(1);
    }
    void TearDown() override {
        input_remove_background(watchDeathBox);
        input_remove_background(frameProcess);
        dev->clock.setAutoAdvance(0);
        WinOpsTest::TearDown();
    }
};

// The frame tick, with the clock running on.
void tick(ShipRecord*) { frameProcess(); }

TEST_F(ShipDeathTest, AHandlersMessageRunsFramesWhileTheShipStaysListed) {
    const struct {
        const char* what;
        void (*prepare)(ShipRecord*);
        // The handler's word, its arguments and what it does before its
        // message.
        const char* word;
        const char* arguments;
        const char* first;
        // What calls the handler.
        void (*event)(ShipRecord*);
    } cases[] = {
        // The death's last step in the frame's ship update: the break-up
        // marks the ship deleted and calls the handler.
        {"broken up",
         [](ShipRecord* s) {
             shipKill(s);
             s->deathElapsed = s->deathTotal;
         },
         "shipdeathhandler", "h", "", tick},
        // The crew's death in the ship update calls the handler on a ship
        // that stays; the handler deletes it.
        {"crew dead, deleted by its handler", [](ShipRecord* s) { s->flags |= kShipCrewDead; },
         "shipdeathhandler", "h", "get h\ndeleteobject", tick},
        // A hit outside the ship update: its handler deletes the ship, and
        // the damage goes on to the ship's areas after the handler.
        {"hit, deleted by its handler", [](ShipRecord*) {}, "shipdamagehandler",
         "h, amount, kind, attacker", "get h\ndeleteobject",
         [](ShipRecord* s) {
             Hit hit;
             hit.amount = 10;
             hit.area = 1;
             hit.weaponKind = kWeaponBeam;
             shipDamage(s, hit);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_box = {};
        traced().clear();
        ShipRecord* ship = shipAlloc();
        std::strcpy(ship->name, "Valiant");
        ship->object = objectCreate();
        const std::string handle = std::to_string(static_cast<i32>(interpretGetShipHandle(ship)));
        ScriptProgram* p = run(std::string(".proc said(") + c.arguments + ")\n" + c.first +
                               "\npush \"Kirk\"\npush \"She is lost\"\npush \"empty\"\n"
                               "mmSayMessage\npush 1\noptrace\n.end\n"
                               ".main\npush " +
                               handle + "\npush said\n" + c.word + "\n.end\n");
        ASSERT_NE(p, nullptr);
        ASSERT_FALSE(p->flags & kProgFailed) << wintest::debugLog();
        c.prepare(ship);

        input_add_background(frameProcess);
        input_add_background(watchDeathBox);
        dev->clock.setAutoAdvance(5);
        c.event(ship);
        input_remove_background(watchDeathBox);
        input_remove_background(frameProcess);
        EXPECT_EQ(traced(), std::vector<std::string>{"i:1"}) << "the handler ran to its end";
        EXPECT_GT(g_box.frames, 0) << "the box's wait ran frames";
        EXPECT_EQ(g_box.shipListed, g_box.frames) << "no frame inside the handler freed the ship";
        EXPECT_EQ(mmGetMessageBox(), -1);
        frameProcess();
        dev->clock.setAutoAdvance(0);
        EXPECT_EQ(shipCount(), 0) << "an update outside the handler freed the ship";
    }
}

}  // namespace

}  // namespace scriptopstest
