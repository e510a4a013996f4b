// A test of machines on the hub whose mission scripts hear their network
// events: the LAN, the event program, and the machines it opens.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ai/flight/netmotion.h"
#include "ai/flight/shipagent.h"
#include "events.h"
#include "krx/core/textfield.h"
#include "lan.h"
#include "net/netplayers.h"
#include "net/netproto.h"
#include "ship/core/ship.h"
#include "support/reset_all.h"

namespace nettest {

// The network motion record of a ship's agent, or null.
inline const NetMotionRecord* netMotionOf(const ShipRecord* ship) {
    const auto* agent = static_cast<const RShipIA*>(ship->ai);
    return agent ? agent->netMotion.get() : nullptr;
}

class HubTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        lan = std::make_unique<Lan>(*dev);
        events = std::make_unique<ScriptEvents>();
    }
    void TearDown() override {
        events.reset();
        lan.reset();
        ModuleTest::TearDown();
    }
    // A machine with an open netgame whose script hears its events.
    Machine& opened(const char* name) {
        Machine& m = lan->add(name);
        lan->open(m, name);
        lan->on(m, [&] { events->listen(); });
        machines.push_back(&m);
        return m;
    }
    // How often the machine's netgame raised the event with the text.
    static int heard(Machine& m, int event, const std::string& text) {
        return ScriptEvents::count(m.ng(), event, text);
    }
    static bool isMaster(Machine& m) { return (m.ng().typeFlags & kNetMaster) != 0; }
    // The slots 0..15 that hold the master flag on the machine.
    static std::vector<int> masterSlots(Machine& m) {
        std::vector<int> slots;
        for (int i = 0; i < kNetPlayerSlots; ++i)
            if (m.slot(i).flags & kPlayerMaster) slots.push_back(i);
        return slots;
    }
    // The master, then the players in slot order, the game started and
    // synchronised; every machine flies its player's ship and knows the
    // others' (a slot without a ship sends nothing and would fall silent).
    void game(const std::vector<const char*>& names, bool ball = false) {
        Machine& master = opened(names[0]);
        lan->on(master, [] { networkStorScriptInfo("duel", "duel.ndf"); });
        lan->host(master);
        for (size_t i = 1; i < names.size(); ++i) {
            Machine& j = opened(names[i]);
            lan->search(j);
            lan->join(j);
        }
        if (ball)
            for (Machine* m : machines)
                lan->on(*m, [] { EXPECT_EQ(networkRegisterBall("Ball", "ball"), 1); });
        lan->on(master, [] { networkStartgame(); });
        lan->run(100);
        for (Machine* m : machines) lan->on(*m, [] { EXPECT_EQ(networkWaitSync(), 1); });
        lan->run(100);
        for (Machine* m : machines) {
            ASSERT_EQ(m->ng().netState, kNetRunning) << m->name;
            for (size_t slot = 0; slot < names.size(); ++slot) fly(*m, names[slot]);
            if (ball) fly(*m, "Ball");
        }
        lan->run(1000);
        for (Machine* m : machines) ASSERT_FALSE(m->logged("PANIC")) << m->name;
    }
    // What reached the machine and waits in its port is lost.
    void lose(Machine& m) {
        lan->on(m, [] {
            u8 packet[kCommMaxPacket];
            int length = 0;
            while (netgame().driver.receive(packet, &length) == kCommOk && length > 0) {
            }
        });
    }
    ShipRecord* fly(Machine& on, const char* player) {
        ShipRecord* ship = shipAlloc();
        copyTextField(ship->name, player);
        lan->on(on, [&] { EXPECT_EQ(networkAddShip(ship, player), 1); });
        return ship;
    }

    std::unique_ptr<Lan> lan;
    std::unique_ptr<ScriptEvents> events;
    // The machines opened, in order.
    std::vector<Machine*> machines;
};

}  // namespace nettest
