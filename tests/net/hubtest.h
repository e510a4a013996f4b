// A test of machines on the hub whose mission scripts hear their network
// events: the LAN, the event program, and the machines it opens.
#pragma once

#include <memory>
#include <string>

#include "events.h"
#include "lan.h"
#include "support/reset_all.h"

namespace nettest {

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
        return m;
    }
    // How often the machine's netgame raised the event with the text.
    static int heard(Machine& m, int event, const std::string& text) {
        return ScriptEvents::count(m.ng(), event, text);
    }

    std::unique_ptr<Lan> lan;
    std::unique_ptr<ScriptEvents> events;
};

}  // namespace nettest
