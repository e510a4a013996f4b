// The registry of installed host devices and the ordered process exit.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <vector>

#include "host/clock.h"
#include "host/native_process.h"
#include "host/process.h"

namespace host {

namespace {

struct HostState {
    Clock* clock = nullptr;
    Process* process = nullptr;
    std::vector<ExitHook> exitHooks;
};

HostState& state() {
    static HostState s;
    return s;
}

}  // namespace

i64 Clock::wallSeconds() { return static_cast<i64>(std::time(nullptr)); }

u32 FakeClock::ticks() {
    u32 t = now_;
    now_ += autoStep_;
    return t;
}

Clock& clock() {
    static FakeClock fallback;
    return state().clock ? *state().clock : fallback;
}

void setClock(Clock* c) { state().clock = c; }

Process& process() {
    static NativeProcess fallback;
    return state().process ? *state().process : fallback;
}

void setProcess(Process* p) { state().process = p; }

void reportToStderr(std::string_view title, std::string_view text) {
    std::cerr << title << ": " << text;
    if (text.empty() || text.back() != '\n') std::cerr << '\n';
    std::cerr.flush();
}

void addExitHook(ExitHook hook) { state().exitHooks.push_back(hook); }

void clearExitHooks() { state().exitHooks.clear(); }

void exitProcess(int status) {
    // Hooks may add further hooks; take them one at a time from the end.
    auto& hooks = state().exitHooks;
    while (!hooks.empty()) {
        ExitHook h = hooks.back();
        hooks.pop_back();
        h();
    }
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace host
