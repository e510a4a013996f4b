/*
 * Holds one set of script-defined key choices and carries it from building to display to
 * selection. A set is started, filled key by key and then shown, either through the station's hook
 * with a closing timer or as a submenu on the bridge. All steps share one module record, whose
 * building flag stays set while the set is shown and falls only when it is cleared. Clearing is
 * the common end for a choice and for a timeout, and it gives the scripts their key handlers back.
 */
#include "station/scriptkey.h"

#include <string>

#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "shell/event.h"
#include "ship/bridge/screen.h"
#include "ship/core/ship.h"
#include "station/frontlink.h"
#include "station/systems.h"
#include "toolkit/history.h"

namespace {

constexpr u32 kSubmenuPanelMode = 8;  // the bridge interface that shows submenus

struct ScriptKeyModule {
    ScriptKey* keys = nullptr;  // tracked array of `count`
    int count = 0;
    char* title = nullptr;  // tracked copy
    bool building = false;
    ScriptKeysHook hook = nullptr;
    EventHandle closeTimer = kNoEvent;  // clears a set shown by a station
};
ScriptKeyModule g_keys;

// Without a linked depth function the depth counts as 1, the value that starting, adding and
// showing require.
int stackDepth() {
    auto depth = stationFrontLink().keyStackDepth;
    return depth ? depth() : 1;
}

void cancelCloseTimer() {
    if (g_keys.closeTimer != kNoEvent) eventRemove(g_keys.closeTimer);
    g_keys.closeTimer = kNoEvent;
}

void closeTimerDue(void*) {
    // The handle is forgotten first, so that the clear below does not try to remove the event that
    // is now running.
    g_keys.closeTimer = kNoEvent;
    keyScriptClear();
}

// Leaves a null array and a zero count, so the next add grows from nothing and a second call does
// no harm.
void freeKeys() {
    for (int i = 0; i < g_keys.count; ++i) {
        TRACKED_FREE(g_keys.keys[i].label);
        if (g_keys.keys[i].text) TRACKED_FREE(g_keys.keys[i].text);
    }
    if (g_keys.keys) TRACKED_FREE(g_keys.keys);
    g_keys.keys = nullptr;
    g_keys.count = 0;
}

void freeTitle() {
    if (g_keys.title) TRACKED_FREE(g_keys.title);
    g_keys.title = nullptr;
}

float unit(float value) {
    // Written as a negated test because every comparison with NaN is false, which sends NaN to 0
    // as well.
    if (!(value > 0.0f)) return 0.0f;  // also NaN
    return value > 1.0f ? 1.0f : value;
}

void showOnBridge() {
    ShipRecord* player = shipGetPlayer();
    if (!player || !shipFindInterfaceByMode(player, kSubmenuPanelMode)) return;
    const StationFrontLink& link = stationFrontLink();
    if (!link.keyAllocList || !link.keyInstall || !link.keySubmenuOpen) return;
    cancelCloseTimer();
    if (link.keySubmenuPrepare) link.keySubmenuPrepare(g_keys.title);
    KeyList* list = link.keyAllocList(kKeyCodeCount);
    if (!list) return;
    if (link.keyRecordInstalls) link.keyRecordInstalls();
    for (int i = 0; i < g_keys.count && i < kScriptKeyLimit; ++i) {
        const ScriptKey& k = g_keys.keys[i];
        // The fourth key, i = 3, takes slot 147.
        const int slot = kScriptKeyFirstSlot + i;
        if (link.keySetFunctionItem)
            link.keySetFunctionItem(slot, k.label, keyScriptColour(k.red, k.green, k.blue));
        // The script's key indexes the list: a code outside it binds nothing.
        if (k.key >= 0 && k.key < kKeyCodeCount)
            link.keyInstall(list, k.key, slot);
        else
            debug_printf("Script key %d out of range\n", k.key);
    }
    link.keySubmenuOpen(list, 1);
}

}  // namespace

// Five bits per channel, red highest, fractions cut off: (0.5, 1, 0) gives 15, 31, 0 and so 15360
// + 992 = 16352.
u16 keyScriptColour(float red, float green, float blue) {
    const int r = static_cast<int>(unit(red) * 31.0f);
    const int g = static_cast<int>(unit(green) * 31.0f);
    const int b = static_cast<int>(unit(blue) * 31.0f);
    return static_cast<u16>((r << 10) | (g << 5) | b);
}

void keySubmenuStart(const char* title) {
    if (stackDepth() != 1 || g_keys.building) {
        debug_printf("not adding key, already in a submenu\n");
        return;
    }
    freeKeys();
    freeTitle();
    g_keys.title = TRACKED_STRDUP(title ? title : "");
    intlibSetKeysEnabled(0);
    g_keys.building = true;
}

int keySubmenuAdd(int key, const char* label, ScriptProgram* program, u32 procedure, u16 tag,
                  u32 value, const char* text, float red, float green, float blue) {
    if (g_keys.count >= kScriptKeyLimit || stackDepth() != 1 || !g_keys.building) return 0;
    g_keys.keys = static_cast<ScriptKey*>(
        TRACKED_REALLOC(g_keys.keys, static_cast<size_t>(g_keys.count + 1) * sizeof(ScriptKey)));
    ScriptKey& k = g_keys.keys[g_keys.count++];
    // Clears the grown memory, so text is null and value 0 unless the tag below fills them;
    // freeKeys relies on that null.
    k = ScriptKey{};
    k.key = key;
    k.label = TRACKED_STRDUP(label ? label : "");
    // A handle: a key chosen after its program ended calls nothing.
    k.program = interpretProgramHandle(program);
    k.procedure = procedure;
    k.tag = tag;
    const u16 kind = tag & kTagMask;
    if (kind == kTagString)
        k.text = TRACKED_STRDUP(text ? text : "");
    else if (kind == kTagInt || kind == kTagFloat)
        k.value = value;
    k.red = red;
    k.green = green;
    k.blue = blue;
    return 1;
}

void keySubmenuShow() {
    if (g_keys.count < 1 || stackDepth() != 1 || !g_keys.building) return;
    if (systemsIsActive() && g_keys.hook) {
        g_keys.hook(g_keys.keys, g_keys.title, g_keys.count);
        cancelCloseTimer();
        const double ms = historyGetDisplayTime() * 1000.0;
        // The display time is in seconds, so 2.5 becomes 2500 ms; a negative time becomes 0 before
        // the unsigned cast.
        g_keys.closeTimer = EVENT_ADD(closeTimerDue, nullptr, ms > 0.0 ? static_cast<u32>(ms) : 0);
        return;
    }
    showOnBridge();
}

void keySetScriptKeysHook(ScriptKeysHook hook) { g_keys.hook = hook; }

void keyScriptSelect(int n) {
    if (n >= 0 && n < g_keys.count) {
        // The call may clear the set: what it needs is copied first.
        const ScriptKey k = g_keys.keys[n];
        // The struct copy shares its text pointer with the set, so the characters need a copy of
        // their own to outlive a clear during the call.
        const std::string text = k.text ? k.text : "";
        ScriptProgram* program = interpretProgramFromHandle(k.program);
        auto call = stationFrontLink().keyScriptCall;
        if (!program)
            debug_printf("Script key %d: its program has ended\n", n);
        else if (call)
            call(program, k.procedure, k.tag, k.value, k.text ? text.c_str() : nullptr);
    }
    // Runs even when n is out of range or the program has ended, so any selection closes the set.
    keyScriptClear();
    cancelCloseTimer();
}

void keyScriptClear() {
    // A clear before the display time is up takes the timer with it.
    cancelCloseTimer();
    if (g_keys.count > 0) {
        freeKeys();
        freeTitle();
        // Told only when keys existed, and after they are freed, so the hook must not touch the
        // array it was given earlier.
        if (g_keys.hook) g_keys.hook(nullptr, nullptr, 0);
    }
    g_keys.building = false;
    intlibSetKeysEnabled(1);
}

// The building flag decides, since clearing a set without keys leaves its title allocated until
// the next start or reset.
const char* keyScriptTitle() { return g_keys.building ? g_keys.title : nullptr; }

const ScriptKey* keyScriptKeys(int* count) {
    if (count) *count = g_keys.count;
    return g_keys.keys;
}

void keyScriptReset() {
    freeKeys();
    freeTitle();
    g_keys = ScriptKeyModule{};
}
