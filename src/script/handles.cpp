/*
 * Hands out script handles as 1-based positions in one shared table, so lookup by handle is an
 * index and lookup by pointer is a scan from the front. 0 is left free to mean no handle.
 */
#include "script/handles.h"

#include <vector>

namespace {

struct Entry {
    void* pointer;
    int kind;
};

struct HandleState {
    std::vector<Entry> entries;  // handle n is entry n - 1
};

HandleState g_handles;

}  // namespace

ScriptHandle interpretNewHandle(void* pointer, int kind) {
    g_handles.entries.push_back({pointer, kind});
    return static_cast<ScriptHandle>(g_handles.entries.size());
}

void interpretFreeHandle(void* pointer, int kind) {
    // Freed entries are blanked, not erased: erasing would shift the later entries and change what
    // their handles name.
    for (Entry& e : g_handles.entries)
        if (e.pointer == pointer && e.kind == kind) e = Entry{nullptr, 0};
}

ScriptHandle interpretGetHandle(const void* pointer) {
    for (size_t i = 0; i < g_handles.entries.size(); ++i)
        if (pointer && g_handles.entries[i].pointer == pointer) return static_cast<ScriptHandle>(i + 1);
    return 0;
}

void* interpretHandlePointer(ScriptHandle handle, int kind) {
    if (handle <= 0 || static_cast<size_t>(handle) > g_handles.entries.size()) return nullptr;
    const Entry& e = g_handles.entries[static_cast<size_t>(handle) - 1];
    return e.kind == kind ? e.pointer : nullptr;
}

void interpretHandlesReset() { g_handles = HandleState{}; }
