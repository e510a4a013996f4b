// Machines of one test process joined over the in-memory hub: each has its
// own netgame (with its own transports), its own game clock and its own
// log. The network's waiting loops run the LAN's pass, which moves the
// fake clock on and lets every other machine take its frame.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "net/netgame.h"
#include "net/netproto.h"
#include "net/network.h"
#include "space/world/gameclock.h"

namespace nettest {

constexpr u32 kPassMs = 10;

struct Machine {
    std::string name;
    std::unique_ptr<NetGame> game;
    i32 clockDelta = 0;  // its game clock minus the tick in fiftieths, while not current
    std::string log;
    bool running = false;  // on the stack: the passes of others leave it alone
    bool frozen = false;   // gone quiet: it takes no pass (its port still hears)

    NetGame& ng() { return *game; }
    PlayerRecord& slot(int i) { return game->players[static_cast<size_t>(i)]; }
    bool logged(const std::string& text) const { return log.find(text) != std::string::npos; }
    // The slot whose record holds the human and the local flag.
    int localSlot() const {
        for (int i = 0; i < kNetPlayerSlots; ++i) {
            const u32 f = game->players[static_cast<size_t>(i)].flags;
            if ((f & kPlayerHuman) && (f & kPlayerLocal)) return i;
        }
        return kNetNoLocalSlot;
    }
};

class Lan {
public:
    explicit Lan(host::headless::Devices& dev) : dev_(dev) {
        current() = this;
        debug_set_output(sink);
        networkSetPassHook([this] { pass(); });
    }
    ~Lan() {
        debug_set_output(nullptr);
        networkSetPassHook(nullptr);
        netgameMakeCurrent(nullptr);
        current() = nullptr;
    }

    // A machine with a closed netgame.
    Machine& add(const std::string& name) {
        auto m = std::make_unique<Machine>();
        m->name = name;
        m->game = NetGame::forAnotherMachine();
        m->clockDelta = -static_cast<i32>(dev_.clock.now() / 20);
        machines_.push_back(std::move(m));
        return *machines_.back();
    }

    // Runs fn as machine m: its netgame, its game clock, its log.
    template <class F>
    auto on(Machine& m, F fn) {
        Machine* previous = active_;
        const bool wasRunning = m.running;
        if (previous) leave(*previous);
        enter(m);
        m.running = true;
        struct Restore {
            Lan* lan;
            Machine* m;
            Machine* previous;
            bool wasRunning;
            ~Restore() {
                m->running = wasRunning;
                lan->leave(*m);
                if (previous) lan->enter(*previous);
                lan->active_ = previous;
            }
        } restore{this, &m, previous, wasRunning};
        active_ = &m;
        return fn();
    }

    // One pass: the clock moves on and every machine not on the stack and
    // not frozen takes its frame (playerData: the receive loop and, while
    // its game runs, its send pass); then the test's own step, if any.
    void pass() {
        dev_.clock.advance(kPassMs);
        for (auto& m : machines_)
            if (!m->running && !m->frozen) on(*m, [] { playerData(); });
        if (everyPass) everyPass();
    }
    void run(u32 ms) {
        for (u32 t = 0; t < ms; t += kPassMs) pass();
    }

    // Opens a netgame over IPX on m with the player's name.
    void open(Machine& m, const char* name) {
        on(m, [&] {
            ASSERT_EQ(initNetwork(kCommIpx), nullptr);
            copyTextField(m.slot(0).name, name);
        });
    }
    void host(Machine& m) {
        on(m, [] { networkSetMaster(); });
    }
    void search(Machine& m) {
        on(m, [] { networkOpenGame(); });
        run(100);
    }
    // The joiner asks the master of its first listed game, and the answers
    // arrive.
    void join(Machine& m, int index = 0) {
        on(m, [&] { networkSendConnect(index); });
        run(100);
    }

    std::function<void()> everyPass;

private:
    static Lan*& current() {
        static Lan* lan = nullptr;
        return lan;
    }
    static int sink(const char* text) {
        Lan* lan = current();
        if (lan && lan->active_) lan->active_->log += text;
        return 1;
    }
    u32 tickChrondel() const { return dev_.clock.now() / 20; }
    void enter(Machine& m) {
        netgameMakeCurrent(m.game.get());
        spaceSetChrondel(static_cast<i32>(tickChrondel()) + m.clockDelta);
    }
    void leave(Machine& m) {
        m.clockDelta = spaceGetChrondel() - static_cast<i32>(tickChrondel());
        netgameMakeCurrent(nullptr);
    }

    host::headless::Devices& dev_;
    std::vector<std::unique_ptr<Machine>> machines_;
    Machine* active_ = nullptr;
};

}  // namespace nettest
