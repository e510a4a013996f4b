#include "shell/event.h"

#include <map>

#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"

namespace {

enum class ListId : u8 { None, Main, Pending };

struct TimedEvent {
    EventCallback callback;
    void* argument;
    u32 deadline;  // tick when due; while paused the remaining milliseconds
    const char* file;
    int line;
    TimedEvent* next;
    TimedEvent* previous;
    // Bookkeeping.
    EventHandle handle;
    ListId list;
    bool running;  // its callback is running now
    bool removed;  // removed while running: freed when the callback returns
};

struct EventList {
    TimedEvent* head = nullptr;
    TimedEvent* tail = nullptr;
};

struct EventState {
    EventList main;
    EventList pending;  // events added while the main list runs
    int updating = 0;   // depth of eventUpdate calls (a callback may poll)
    bool paused = false;
    std::map<EventHandle, TimedEvent*> live;
    EventHandle lastHandle = kNoEvent;
    // Neighbours in the main list whose first is due later than the second.
    // None while the list is in deadline order, which a pause can break
    // (an overdue event's remaining time wraps round).
    int mainDescents = 0;
};

EventState g_events;

// ---- Building blocks ----

TimedEvent* eventAlloc() {
    auto* event = static_cast<TimedEvent*>(TRACKED_CALLOC(1, sizeof(TimedEvent)));
    event->list = ListId::None;
    return event;
}

EventHandle newHandle() {
    EventHandle h = g_events.lastHandle;
    do {
        ++h;
    } while (h == kNoEvent || g_events.live.count(h));
    g_events.lastHandle = h;
    return h;
}

using Events = IList<TimedEvent, &TimedEvent::next, &TimedEvent::previous>;

int descent(const TimedEvent* first, const TimedEvent* second) {
    return first && second && first->deadline > second->deadline ? 1 : 0;
}

int countDescents(const EventList& list) {
    int count = 0;
    for (const TimedEvent* e = list.head; e; e = e->next) count += descent(e, e->next);
    return count;
}

void linkAfter(EventList& list, TimedEvent* after, TimedEvent* event) {
    if (&list == &g_events.main) {
        const TimedEvent* next = after ? after->next : list.head;
        g_events.mainDescents +=
            descent(after, event) + descent(event, next) - descent(after, next);
    }
    Events::insertAfter(list.head, list.tail, after, event);
}

void unlinkFrom(EventList& list, TimedEvent* event) {
    if (&list == &g_events.main) {
        const TimedEvent* previous = event->previous;
        const TimedEvent* next = event->next;
        g_events.mainDescents +=
            descent(previous, next) - descent(previous, event) - descent(event, next);
    }
    Events::unlink(list.head, list.tail, event);
    event->list = ListId::None;
}

// Behind every event from the head on that is due at or before it, so
// events with equal deadlines run in the order they were inserted. In a
// list in deadline order that is the last event due at or before it, found
// from the tail, where a new event usually goes.
void insertMain(TimedEvent* event) {
    TimedEvent* after = nullptr;
    if (g_events.mainDescents == 0) {
        after = g_events.main.tail;
        while (after && after->deadline > event->deadline) after = after->previous;
    } else {
        for (TimedEvent* e = g_events.main.head; e && e->deadline <= event->deadline; e = e->next)
            after = e;
    }
    linkAfter(g_events.main, after, event);
    event->list = ListId::Main;
}

// While the due events run, new ones wait at the end of the pending list,
// keeping their order.
void eventInsert(TimedEvent* event) {
    if (g_events.updating > 0) {
        linkAfter(g_events.pending, g_events.pending.tail, event);
        event->list = ListId::Pending;
        return;
    }
    insertMain(event);
}

// False (with the "not found" line) when the event is in no list.
bool eventUnlink(TimedEvent* event) {
    switch (event->list) {
        case ListId::Main:
            unlinkFrom(g_events.main, event);
            return true;
        case ListId::Pending:
            unlinkFrom(g_events.pending, event);
            return true;
        case ListId::None:
            break;
    }
    debug_printf("Event %s,%d not found in any list\n", event->file ? event->file : "?",
                 event->line);
    return false;
}

void eventFree(TimedEvent* event) {
    // A removed event left the table when it was removed.
    if (!event->removed) g_events.live.erase(event->handle);
    if (event->argument) TRACKED_FREE(event->argument);
    TRACKED_FREE(event);
}

TimedEvent* find(EventHandle handle) {
    auto it = g_events.live.find(handle);
    return it == g_events.live.end() ? nullptr : it->second;
}

void reportUnknown(EventHandle handle) {
    debug_printf("Event handle %u not found in any list\n", static_cast<unsigned>(handle));
}

u32 deadlineFor(u32 delay) { return g_events.paused ? delay : host::ticks() + delay; }

void freeList(EventList& list) {
    while (TimedEvent* e = list.head) {
        unlinkFrom(list, e);
        eventFree(e);
    }
}

void shiftDeadlines(EventList& list, u32 by, bool subtract) {
    for (TimedEvent* e = list.head; e; e = e->next)
        e->deadline = subtract ? e->deadline - by : e->deadline + by;
}

}  // namespace

EventHandle eventAdd(EventCallback callback, void* argument, u32 delay, const char* file,
                     int line) {
    TimedEvent* event = eventAlloc();
    event->callback = callback;
    event->argument = argument;
    event->deadline = deadlineFor(delay);
    event->file = file;
    event->line = line;
    event->handle = newHandle();
    g_events.live[event->handle] = event;
    eventInsert(event);
    return event->handle;
}

int eventRemove(EventHandle handle) {
    TimedEvent* event = find(handle);
    if (!event) {
        reportUnknown(handle);
        return 0;
    }
    if (event->list != ListId::None || !event->running) eventUnlink(event);
    if (event->running) {
        // Its callback is still using the argument: the update frees it.
        event->removed = true;
        g_events.live.erase(handle);
        return 1;
    }
    eventFree(event);
    return 1;
}

void eventReschedule(EventHandle handle, u32 delay, const char* file, int line) {
    TimedEvent* event = find(handle);
    if (!event) {
        reportUnknown(handle);
        return;
    }
    if (event->list != ListId::None || !event->running) eventUnlink(event);
    event->deadline = deadlineFor(delay);
    event->file = file;
    event->line = line;
    eventInsert(event);
}

void eventUpdate() {
    if (g_events.paused) return;
    ++g_events.updating;
    const u32 now = host::ticks();
    while (TimedEvent* event = g_events.main.head) {
        if (g_events.paused || event->deadline > now) break;
        unlinkFrom(g_events.main, event);
        event->running = true;
        if (event->callback) event->callback(event->argument);
        event->running = false;
        // An event its own callback rescheduled stays (in the pending list).
        if (event->removed || event->list == ListId::None) {
            if (event->list != ListId::None) eventUnlink(event);
            eventFree(event);
        }
    }
    --g_events.updating;
    // Added during this update (also by a nested one): into the main list,
    // so they can run at the next update at the earliest.
    while (TimedEvent* event = g_events.pending.head) {
        unlinkFrom(g_events.pending, event);
        insertMain(event);
    }
}

void eventPause(int pause) {
    if ((pause != 0) == g_events.paused) return;
    const u32 now = host::ticks();
    // The pending list is converted too: a callback may pause the game.
    shiftDeadlines(g_events.main, now, pause != 0);
    shiftDeadlines(g_events.pending, now, pause != 0);
    g_events.mainDescents = countDescents(g_events.main);
    g_events.paused = pause != 0;
}

void eventShutdown() {
    freeList(g_events.main);
    freeList(g_events.pending);
}

bool eventExists(EventHandle handle) { return find(handle) != nullptr; }

void eventCancel(EventHandle& event) {
    if (event != kNoEvent) eventRemove(event);
    event = kNoEvent;
}

u32 eventDeadline(EventHandle handle) {
    TimedEvent* event = find(handle);
    return event ? event->deadline : 0;
}

int eventCount() { return static_cast<int>(g_events.live.size()); }

void eventReset() {
    eventShutdown();
    g_events = EventState{};
}
