// A tap between one machine's COMM driver and its packet layer, for tests
// that lose or reorder packets on their way: every packet the driver reads
// meets the test's rule first, which lets it through, drops it or holds it
// back. Held packets come, in the order they arrived, when the test
// releases them (before anything the driver still has). One tap per
// machine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "lan.h"
#include "net/comm/comm.h"
#include "net/netgame.h"

namespace nettest {

class Tap {
public:
    enum class Verdict { Pass, Drop, Hold };
    using Rule = std::function<Verdict(const u8* packet, int length, const CommAddress& from)>;

    Tap(Machine& m, Rule rule) : machine_(m), rule_(std::move(rule)) {
        EXPECT_EQ(on(m.game.get()), nullptr) << "one tap per machine";
        taps().push_back(this);
        CommDriver& d = m.ng().driver;
        receive_ = d.receive;
        source_ = d.source;
        d.receive = &Tap::receive;
        d.source = &Tap::source;
    }
    ~Tap() {
        CommDriver& d = machine_.ng().driver;
        if (d.receive == &Tap::receive) d.receive = receive_;
        if (d.source == &Tap::source) d.source = source_;
        taps().erase(std::find(taps().begin(), taps().end(), this));
    }
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;

    // The held packets come next.
    void release() {
        released_.insert(released_.end(), held_.begin(), held_.end());
        held_.clear();
    }
    int held() const { return static_cast<int>(held_.size()); }
    int dropped() const { return dropped_; }

private:
    struct Held {
        std::vector<u8> bytes;
        CommAddress from;
    };

    static std::vector<Tap*>& taps() {
        static std::vector<Tap*> all;
        return all;
    }
    // The tap on the machine whose netgame is the one given, or null.
    static Tap* on(const NetGame* game) {
        for (Tap* t : taps())
            if (t->machine_.game.get() == game) return t;
        return nullptr;
    }
    // The tap of the machine being run: its driver is the one reading.
    static Tap& current() { return *on(netgameCurrent()); }
    static int receive(u8* buffer, int* length) {
        Tap& t = current();
        if (!t.released_.empty()) {
            const Held h = std::move(t.released_.front());
            t.released_.pop_front();
            std::memcpy(buffer, h.bytes.data(), h.bytes.size());
            *length = static_cast<int>(h.bytes.size());
            t.from_ = h.from;
            return kCommOk;
        }
        for (;;) {
            const int err = t.receive_(buffer, length);
            if (err || *length <= 0) return err;
            CommAddress from;
            if (t.source_(&from) != kCommOk) from = CommAddress{};
            switch (t.rule_(buffer, *length, from)) {
                case Verdict::Pass:
                    t.from_ = from;
                    return kCommOk;
                case Verdict::Drop:
                    ++t.dropped_;
                    break;
                case Verdict::Hold:
                    t.held_.push_back({std::vector<u8>(buffer, buffer + *length), from});
                    break;
            }
        }
    }
    static int source(CommAddress* address) {
        *address = current().from_;
        return kCommOk;
    }

    Machine& machine_;
    Rule rule_;
    CommReceive receive_ = nullptr;
    CommSource source_ = nullptr;
    CommAddress from_;
    std::deque<Held> held_;
    std::deque<Held> released_;
    int dropped_ = 0;
};

}  // namespace nettest
