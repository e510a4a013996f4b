/*
 * Keeps message texts in a deque and, separately, one timer handle per line on display. Messages
 * enter through historyAddMessage; they count as displayed once historyStartDisplayTimer or
 * historyShowLines has started timers for them. Each timer that fires runs popLine, which shortens
 * the shown count and redraws the info bar through the front-end hook. historyInit or
 * historySetLimits must first provide slots, since with none no timer starts.
 */
#include "toolkit/history.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "krx/core/alloc.h"
#include "shell/event.h"
#include "toolkit/hooks.h"

namespace {

constexpr float kShortestSeconds = 0.5f;
constexpr float kLongestSeconds = 10.0f;

struct HistoryState {
    std::deque<std::string> messages;  // newest first
    int limit = 0;
    std::vector<EventHandle> slots;  // capacity = the most lines shown; oldest first
    int shown = 0;
    int displayMs = kHistoryDefaultMs;
    int defaultMs = kHistoryDefaultMs;
};
HistoryState g_history;

void popLine(void*) { historyPopDisplayLine(); }

// A line's timer may have run already (lines can outlive theirs when the
// display time changed); only a live one is removed.
void cancel(EventHandle event) {
    if (event != kNoEvent && eventExists(event)) eventRemove(event);
}

// Removes live events before their handles are wiped, because afterwards nothing could find them.
// The number of slots stays as it was.
void cancelShown() {
    for (int i = 0; i < g_history.shown; ++i) cancel(g_history.slots[static_cast<size_t>(i)]);
    std::fill(g_history.slots.begin(), g_history.slots.end(), kNoEvent);
    g_history.shown = 0;
}

// The comparison is made in double because 2147483647 has no exact float value; 2.5 gives 2500,
// and larger times are held at the int maximum.
int toMs(float seconds) {
    const double ms = static_cast<double>(seconds) * 1000.0;
    return ms >= 2147483647.0 ? 2147483647 : static_cast<int>(ms);
}

// Each string is a separate allocation beside the pointer array, which is why historyFreeLines
// needs the count.
char** copies(const std::string* first, int count) {
    if (count <= 0) return nullptr;
    auto** lines = static_cast<char**>(TRACKED_MALLOC(sizeof(char*) * static_cast<size_t>(count)));
    for (int i = 0; i < count; ++i) lines[i] = TRACKED_STRDUP(first[i].c_str());
    return lines;
}

// Copies of the newest n messages, oldest first.
char** newest(int n, int* count) {
    const int available = static_cast<int>(g_history.messages.size());
    n = std::min(n, available);  // more shown than kept: only what there is
    std::vector<std::string> lines(g_history.messages.begin(),
                                   g_history.messages.begin() + std::max(n, 0));
    // With messages C, B, A (newest first) and n = 2, the slice is C, B and the caller gets B, C.
    std::reverse(lines.begin(), lines.end());
    if (count) *count = std::max(n, 0);
    return copies(lines.data(), n);
}

}  // namespace

void historyInit(int maxShown, int limit, float seconds) {
    cancelShown();
    g_history.messages.clear();
    g_history.limit = limit;
    // Below one second, the time last accepted by historySetLimits applies, or the built-in
    // default if there was none.
    g_history.displayMs = seconds >= 1.0f ? toMs(seconds) : g_history.defaultMs;
    g_history.slots.assign(static_cast<size_t>(std::max(maxShown, 0)), kNoEvent);
}

void historyAddMessage(const char* text) {
    g_history.messages.emplace_front(text ? text : "");
    historyTrim();
}

void historyTrim() {
    // One removal per added message is enough, because the limit never falls while messages are
    // held. With limit 3 the third message drops the oldest and leaves two; with limit 1 even the
    // new message goes.
    if (static_cast<int>(g_history.messages.size()) >= g_history.limit &&
        !g_history.messages.empty())
        g_history.messages.pop_back();
}

int historyShowLines(int n) {
    if (n <= 0) return 0;
    for (int i = 0; i < n; ++i) historyStartDisplayTimer();
    return n;
}

void historyStartDisplayTimer() {
    std::vector<EventHandle>& slots = g_history.slots;
    if (slots.empty()) return;
    const EventHandle event = EVENT_ADD(popLine, nullptr, static_cast<u32>(g_history.displayMs));
    if (g_history.shown < static_cast<int>(slots.size())) {
        slots[static_cast<size_t>(g_history.shown++)] = event;
        return;
    }
    // All in use: the oldest line's timer goes at once.
    cancel(slots.front());
    // The shown count stays at the capacity: the handles move down one place and the new one takes
    // the freed last slot.
    std::move(slots.begin() + 1, slots.end(), slots.begin());
    slots.back() = event;
}

void historyPopDisplayLine() {
    std::vector<EventHandle>& slots = g_history.slots;
    if (g_history.shown <= 0) return;
    // No event is removed here, as this normally runs from the oldest line's own timer. With three
    // shown, slots 1 and 2 move to 0 and 1, and slot 2 is emptied.
    std::move(slots.begin() + 1, slots.begin() + g_history.shown, slots.begin());
    slots[static_cast<size_t>(--g_history.shown)] = kNoEvent;
    toolkitFrontendHooks().showInfobar();
}

char** historyGetAll(int* count) {
    return newest(static_cast<int>(g_history.messages.size()), count);
}

char** historyGetDisplayed(int* count) { return newest(g_history.shown, count); }

void historyFreeLines(char** lines, int count) {
    if (!lines) return;
    for (int i = 0; i < count; ++i) TRACKED_FREE(lines[i]);
    TRACKED_FREE(lines);
}

double historyGetDisplayTime() { return g_history.displayMs * 0.001; }

void historySetLimits(int maxShown, int limit, float seconds) {
    // Slots and limit can grow here but not shrink, so running timers and stored messages are
    // kept.
    if (maxShown > static_cast<int>(g_history.slots.size()))
        g_history.slots.resize(static_cast<size_t>(maxShown), kNoEvent);
    if (limit > g_history.limit) g_history.limit = limit;
    if (seconds >= kShortestSeconds && seconds <= kLongestSeconds) {
        g_history.displayMs = toMs(seconds);
        g_history.defaultMs = g_history.displayMs;
    } else {
        // A time outside 0.5 to 10 seconds leaves defaultMs alone, so a later historyInit can
        // still return to the last accepted time.
        g_history.displayMs = kHistoryDefaultMs;
    }
}

void historyClear() {
    cancelShown();
    g_history.messages.clear();
    toolkitFrontendHooks().showInfobar();
}

void historyShutdown() {
    historyClear();
    g_history.messages.shrink_to_fit();
    g_history.slots.clear();
    g_history.slots.shrink_to_fit();
}

int historyMessageCount() { return static_cast<int>(g_history.messages.size()); }
int historyShownCount() { return g_history.shown; }
int historyDisplayMs() { return g_history.displayMs; }

// Unlike historyClear, this neither removes events nor redraws the info bar.
void historyReset() { g_history = HistoryState{}; }
