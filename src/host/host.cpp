// The registry of installed host devices, the ordered process exit and the
// requests to end.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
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

// Holds plain pointers without owning them: an installed device must outlive its use here, or be
// replaced first.
struct HostState {
    Clock* clock = nullptr;
    Process* process = nullptr;
    std::vector<ExitHook> exitHooks;
};

HostState& state() {
    // Built on first use, so static initialisers in other files can already call the registry.
    static HostState s;
    return s;
}

// The type the language lets a signal handler write to.
volatile std::sig_atomic_t g_endRequested = 0;

void noteEndSignal(int signal) {
    if (g_endRequested) {
        // Asked again: the program did not take the first request.
        std::signal(signal, SIG_DFL);
        // The signal is blocked while its handler runs, so the default action takes effect when
        // this handler returns.
        std::raise(signal);
        return;
    }
    g_endRequested = 1;
}

}  // namespace

i64 Clock::wallSeconds() { return static_cast<i64>(std::time(nullptr)); }

// Returns the time before stepping: at 100 with a step of 5, two calls give 100 and then 105.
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

MessageBoxResult closedBoxAnswer(MessageBoxKind kind) {
    switch (kind) {
        case MessageBoxKind::OkCancel:
            return MessageBoxResult::Cancel;
        case MessageBoxKind::YesNo:
            return MessageBoxResult::No;
        default:
            return MessageBoxResult::Ok;
    }
}

// The loop itself never sleeps, so any waiting between passes has to happen inside `pass`. An end
// request is noticed before the next pass.
MessageBoxResult waitForBoxAnswer(MessageBoxKind kind, const BoxPass& pass) {
    for (;;) {
        if (endRequested()) return closedBoxAnswer(kind);
        if (const std::optional<MessageBoxResult> answer = pass()) return *answer;
    }
}

void addExitHook(ExitHook hook) { state().exitHooks.push_back(hook); }

void clearExitHooks() { state().exitHooks.clear(); }

void exitProcess(int status) {
    // Hooks may add further hooks; take them one at a time from the end.
    auto& hooks = state().exitHooks;
    while (!hooks.empty()) {
        ExitHook h = hooks.back();
        // Removed before it runs, so a hook that itself calls exitProcess continues with the
        // remaining hooks instead of starting over.
        hooks.pop_back();
        h();
    }
    // _Exit skips static destructors, atexit handlers and stdio flushing, so buffered output must
    // be written here.
    std::fflush(nullptr);
    std::_Exit(status);
}

void watchEndSignals() {
    struct sigaction action {};
    action.sa_handler = noteEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // an interrupted read or write goes on
    for (int signal : {SIGTERM, SIGINT}) sigaction(signal, &action, nullptr);
}

bool endRequested() { return g_endRequested != 0; }
void requestEnd() { g_endRequested = 1; }
void clearEndRequest() { g_endRequested = 0; }

void releaseFreeMemory() { malloc_trim(0); }

void allocateFromOneHeap() { mallopt(M_ARENA_MAX, 1); }

void* allocatePages(size_t bytes) {
    // mmap refuses a zero length; callers see null for that as for any failure.
    if (bytes == 0) return nullptr;
    void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return at == MAP_FAILED ? nullptr : at;
}

void freePages(void* at, size_t bytes) {
    if (at) munmap(at, bytes);
}

void mapPagesForReading(const void* at, size_t bytes) {
#ifdef MADV_POPULATE_READ
    if (!at || bytes == 0) return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounds down because madvise needs a page-aligned start. With 4096-byte pages, 0x100 bytes at
    // 0x1234 give from 0x1000 to 0x1334, which covers the page they lie in.
    const auto from = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(at) + bytes;
    // Older systems refuse the advice (EINVAL): the pages fault in as before.
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
#else
    (void)at, (void)bytes;
#endif
}

void mapPagesForWriting(void* at, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    if (!at || bytes == 0) return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounds inwards, so only pages wholly inside the range are populated: 0x3000 bytes at 0x1234
    // give 0x2000 to 0x4000. A range holding no whole page ends with to <= from and is skipped.
    const auto from = (reinterpret_cast<uintptr_t>(at) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(at) + bytes) & ~(page - 1);
    // Older systems refuse the advice (EINVAL): the pages fault in as before.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)at, (void)bytes;
#endif
}

}  // namespace host
