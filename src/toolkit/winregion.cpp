/*
 * Builds mouse regions for the current script window and turns mouse state into events on them. A
 * region is begun, given points, closed and named through the index kept in its window slot; later
 * calls find it by name. Each frame the window under the mouse goes through two passes, one for
 * leaving and button events and one for entering, with every event sent through a Dispatch object.
 * That object compares the slot's region change counter after each call, so code that deletes
 * regions must raise the counter. Regions hold their owner program as a handle, looked up anew for
 * each procedure call.
 */
#include "toolkit/winregion.h"

#include <algorithm>

#include "host/clock.h"
#include "krx/input/mouse.h"
#include "krx/ui/wm.h"
#include "script/intrpret.h"
#include "toolkit/window.h"

namespace {

struct TrackState {
    // It is -1 when there is none, as at the start and for one frame after the mouse changes
    // windows.
    int previous = -1;  // slot of the window under the mouse in the last frame
    bool tracking = true;
};
TrackState g_track;

// Buttons of the event word, with a press counted while held.
constexpr int kLeftBits = kMouseLeftPress | kMouseLeftHeld;
constexpr int kRightBits = kMouseRightPress | kMouseRightHeld;
constexpr int kButtonBits = 0xF;

// The named region of the current window, or null.
Region* findNamed(WindowSlot* slot, const char* name) {
    // A null name matches nothing, so the setters built on this return 0 for it.
    if (!slot || !name) return nullptr;
    for (Region* r : slot->regions)
        if (r && windowNameEquals(r->name, name)) return r;
    return nullptr;
}

Region* currentNamed(const char* name) { return findNamed(windowCurrentUsed(), name); }

// Null when nothing has been begun, when the index no longer fits the array, or when the place has
// no region yet.
Region* building(WindowSlot* slot) {
    if (!slot || slot->buildingRegion < 0 ||
        slot->buildingRegion >= static_cast<int>(slot->regions.size()))
        return nullptr;
    return slot->regions[static_cast<size_t>(slot->buildingRegion)];
}

void deleteAt(WindowSlot* slot, size_t index) {
    regionDelete(slot->regions[index]);
    // The place is emptied rather than erased, so the other indices, buildingRegion among them,
    // stay valid. windowBeginRegion reuses the hole.
    slot->regions[index] = nullptr;
    // Tells a dispatch running on this window to stop before it touches the deleted region.
    ++slot->regionChanges;
}

void interrupt(u32 owner, i32 procedure) {
    // Zero means no owner or no procedure set, and nothing runs.
    if (!owner || !procedure) return;
    if (ScriptProgram* program = interpretProgramFromHandle(owner))
        interpretInterrupt(program, static_cast<u32>(procedure));
}

// One window's dispatch: every call is followed by a check that the
// window still has its regions as they were; when not, the dispatch ends.
class Dispatch {
public:
    // Create it before the first callback, because the counter taken here is what later checks
    // compare with. The index is kept instead of a pointer, and the slot is looked up again at
    // each check.
    explicit Dispatch(int index) : index_(index) {
        const WindowSlot* slot = windowSlotAt(index);
        changes_ = slot ? slot->regionChanges : 0;
    }

    bool stopped() const {
        const WindowSlot* slot = windowSlotAt(index_);
        return !slot || !slot->used() || slot->regions.empty() || slot->regionChanges != changes_;
    }

    // Each returns false when the dispatch has to end.
    bool left(Region* r, int code) {
        // A missing callback counts as success, so the next step of a chain still runs. After a
        // false result the region may be deleted, and callers must not touch it.
        if (RegionCallback callback = r->callback) {
            callback(r, r->argument, code);
            if (stopped()) return false;
        }
        return true;
    }
    bool right(Region* r, int code) {
        if (RegionCallback callback = r->rightCallback) {
            callback(r, r->rightArgument, code);
            if (stopped()) return false;
        }
        return true;
    }
    bool procedure(Region* r, i32 number) {
        interrupt(r->owner, number);
        return !stopped();
    }
    bool leave(Region* r) {
        // The short circuit matters: r->leaveProc is read only if both callbacks left the regions
        // unchanged.
        return left(r, kRegionLeave) && right(r, kRegionLeave) && procedure(r, r->leaveProc);
    }

private:
    int index_;
    i32 changes_;
};

// What the tracking pass does for one region; false ends the dispatch.
bool trackRegion(Dispatch& d, Region* r, int x, int y, int buttons, bool* active) {
    if (!regionContainsPoint(r, x, y)) {
        if (r->inside) {
            // Cleared before the calls, so a callback that starts another dispatch does not cause
            // a second leave event.
            r->inside = 0;
            *active = true;
            if (!d.leave(r)) return false;
        }
        // Bits go only once the button is up. A press inside that is released outside gives no
        // release event, while dragging out and back in with the button down can still end in one.
        if ((r->buttons & kLeftBits) && !(buttons & kLeftBits)) r->buttons &= ~kLeftBits;
        if ((r->buttons & kRightBits) && !(buttons & kRightBits)) r->buttons &= ~kRightBits;
        r->inside = 0;
        return true;
    }
    if (!r->inside) {
        // Set when the mouse arrives with a button down that this region has not seen pressed, as
        // when a drag began elsewhere.
        r->ignore = !(r->buttons & kButtonBits) && (buttons & kButtonBits) ? 1 : 0;
        // Only marks the region; the event itself is sent in the second pass. Ignored regions are
        // marked too, so they still get it.
        r->entered = 1;
        r->inside = 1;
        *active = true;
    } else if (!(buttons & kButtonBits)) {
        // All buttons are up, so the next press counts.
        r->ignore = 0;
    }
    // Returns before the buttons are stored, so the foreign press leaves no trace and its end does
    // not look like a release.
    if (r->ignore) return true;

    const int before = r->buttons;
    // Stored before any callback, since the region may not exist afterwards.
    r->buttons = buttons;
    auto pressed = [&](int bit) { return (buttons & bit) && !(before & bit); };
    auto released = [&](int bit) { return (before & bit) && !(buttons & bit); };
    const u32 now = host::ticks();
    // One chain, so a region gets at most one button event per frame, with the left button tested
    // first.
    if (pressed(kMouseLeftPress)) {
        *active = true;
        if (!d.left(r, kRegionPress) || !d.procedure(r, r->pressProc)) return false;
        r->repeatDeadline = now + kRegionRepeatMs;
    } else if (pressed(kMouseLeftHeld)) {
        // The signed difference survives the tick counter wrapping. A press 16 ticks before the
        // wrap has its deadline at 234; 8 ticks before the wrap the difference is -242, so it
        // still waits.
        if (static_cast<i32>(now - r->repeatDeadline) < 0) {
            // Dropping the bit makes the hold look new again next frame. Once the deadline has
            // passed the bit stays, so a hold gives a single held event.
            r->buttons &= ~kMouseLeftHeld;  // tried again next frame
        } else {
            *active = true;
            if (!d.left(r, kRegionHeld)) return false;
        }
    } else if (released(kMouseLeftPress)) {
        *active = true;
        if (!d.left(r, kRegionRelease) || !d.procedure(r, r->releaseProc)) return false;
    } else if (pressed(kMouseRightPress)) {
        *active = true;
        if (!d.right(r, kRegionPress) || !d.procedure(r, r->rightPressProc)) return false;
    } else if (pressed(kMouseRightHeld)) {
        if (static_cast<i32>(now - r->repeatDeadline) < 0) {
            r->buttons &= ~kMouseRightHeld;
        } else {
            *active = true;
            if (!d.right(r, kRegionHeld)) return false;
        }
    } else if (released(kMouseRightPress)) {
        *active = true;
        if (!d.right(r, kRegionRelease) || !d.procedure(r, r->rightReleaseProc)) return false;
    }
    return true;
}

// The tracking pass, then the enter pass; the region count is read afresh
// for every region.
int processWindow(int index, int screenX, int screenY, int word) {
    WindowSlot* slot = windowSlotAt(index);
    if (!slot || !slot->used()) return 0;
    Rect rect{};
    if (wm_get_rect(slot->windowId, &rect) != 0) return 0;
    // Regions use window coordinates: a mouse at 150, 90 over a window at 100, 50 is tested at 50,
    // 40.
    const int x = screenX - rect.left, y = screenY - rect.top;
    int buttons = word;
    // Without this the press bit would vanish when the word changes from press to held, and the
    // region would get a release while the button is still down.
    if (word & kMouseLeftHeld) buttons |= kMouseLeftPress;
    if (word & kMouseRightHeld) buttons |= kMouseRightPress;

    Dispatch d(index);
    bool active = false;
    // Indexing instead of iterators lets a callback begin a new region, which may move the array
    // without raising the change counter.
    for (size_t i = 0; !d.stopped() && i < slot->regions.size(); ++i) {
        Region* r = slot->regions[i];
        // A stop can only follow a callback or procedure check, so something did happen and 1 is
        // right. Enter marks not yet handled stay set for the next dispatch of this window.
        if (r && !trackRegion(d, r, x, y, buttons, &active)) return 1;
    }
    for (size_t i = 0; !d.stopped() && i < slot->regions.size(); ++i) {
        Region* r = slot->regions[i];
        if (!r || !r->entered) continue;
        // Cleared first, both to send the event once and because the region may be gone after the
        // calls.
        r->entered = 0;
        active = true;
        if (!d.left(r, kRegionEnter) || !d.right(r, kRegionEnter) || !d.procedure(r, r->enterProc))
            break;
    }
    return active ? 1 : 0;
}

// The script window under the mouse's hot spot, or -1.
int windowUnderMouse(int* x, int* y) {
    mouse_get_position(x, y);
    return windowFindById(wm_find_at(*x, *y));
}

}  // namespace

// ---- building -------------------------------------------------------------------------

int windowBeginRegion(int points) {
    WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    // The first empty place is reused before the array grows.
    auto hole = std::find(slot->regions.begin(), slot->regions.end(), nullptr);
    if (hole == slot->regions.end()) hole = slot->regions.insert(hole, nullptr);
    slot->buildingRegion = static_cast<i32>(hole - slot->regions.begin());
    // One extra point for the closing copy that windowEndRegion adds: four corners need five.
    // Without a positive count the place stays null and the first added point creates the region.
    if (points > 0) *hole = regionCreate(points + 1);
    return 1;
}

int windowAddRegionPoint(int x, int y, int scaled) {
    WindowSlot* slot = windowCurrentUsed();
    if (!slot || slot->buildingRegion < 0 ||
        slot->buildingRegion >= static_cast<int>(slot->regions.size()))
        return 0;
    // A reference to the place in the array, so a region created here is stored in the slot.
    Region*& region = slot->regions[static_cast<size_t>(slot->buildingRegion)];
    if (!region) region = regionCreate(1);
    if (scaled) {
        x = windowScaleCoord(x, slot->scaleX);
        y = windowScaleCoord(y, slot->scaleY);
    }
    regionAddPoint(region, x, y);
    return 1;
}

int windowEndRegion() {
    WindowSlot* slot = windowCurrentUsed();
    Region* region = building(slot);
    if (!region || region->pointCount <= 0) return 0;
    // Repeats the first point to close the outline. The bounds come last because they need all the
    // points.
    regionAddPoint(region, region->points[0].x, region->points[0].y);
    regionComputeBounds(region);
    // The index stays set in the slot, so windowNameRegion can still name the region after it is
    // closed.
    return slot->buildingRegion;
}

int windowNameRegion(const char* name) {
    WindowSlot* slot = windowCurrentUsed();
    Region* region = building(slot);
    if (!region) return 0;
    for (size_t i = 0; i < slot->regions.size(); ++i) {
        Region* other = slot->regions[i];
        // Names are kept unique within a window: an older region with this name is deleted. The
        // region itself is skipped, so giving it its own name again is harmless.
        if (other && other != region && windowNameEquals(other->name, name)) {
            deleteAt(slot, i);
            break;
        }
    }
    regionAddName(region, name);
    return 1;
}

// ---- settings -------------------------------------------------------------------------

int windowSetRegionCallback(const char* name, RegionCallback callback, i32 argument) {
    Region* r = currentNamed(name);
    if (!r) return 0;
    r->callback = callback;
    r->argument = argument;
    return 1;
}

int windowSetRegionProcs(const char* name, ScriptProgram* program, int enter, int leave, int press,
                         int release) {
    Region* r = currentNamed(name);
    if (!r) return 0;
    // A region has one owner for all six procedures, so a call here or to
    // windowSetRegionRightProcs from another program changes the owner of both sets.
    r->owner = interpretProgramHandle(program);
    r->enterProc = enter;
    r->leaveProc = leave;
    r->pressProc = press;
    r->releaseProc = release;
    return 1;
}

int windowSetRegionRightProcs(const char* name, ScriptProgram* program, int press, int release) {
    Region* r = currentNamed(name);
    if (!r) return 0;
    r->owner = interpretProgramHandle(program);
    r->rightPressProc = press;
    r->rightReleaseProc = release;
    return 1;
}

int windowSetRegionFlags(const char* name, u32 flags) {
    Region* r = currentNamed(name);
    if (!r) return 0;
    regionSetFlags(r, flags);
    return 1;
}

void windowSetRegionUserData(const char* name, intptr_t value) {
    if (Region* r = currentNamed(name)) regionSetUserData(r, value);
}

int windowRegionExists(const char* name) { return currentNamed(name) ? 1 : 0; }

int windowDeleteRegion(const char* name) {
    WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    if (!name) {
        // Succeeds even when the window has no regions.
        windowRegionsFree(slot);
        return 1;
    }
    for (size_t i = 0; i < slot->regions.size(); ++i) {
        Region* r = slot->regions[i];
        if (r && windowNameEquals(r->name, name)) {
            deleteAt(slot, i);
            return 1;
        }
    }
    return 0;
}

int windowRegionCallProc(const char* name, int n) {
    Region* r = currentNamed(name);
    if (!r) return 0;
    Dispatch d(windowGetCurrent());
    if (n >= 0 && n <= kRegionHeld) {
        // The order must match event codes 0 to 3. Code 4, held, has no entry and runs the
        // callback only.
        const i32 procs[] = {r->pressProc, r->releaseProc, r->enterProc, r->leaveProc};
        if (d.left(r, n) && n < kRegionHeld) d.procedure(r, procs[n]);
    } else if (n > kRegionHeld) {
        // An n of 5 gives code 0, the right press, and 6 the right release. Higher ones reach the
        // right callback but no procedure.
        const int code = n - (kRegionHeld + 1);
        if (d.right(r, code) && code <= kRegionRelease)
            d.procedure(r, code == kRegionPress ? r->rightPressProc : r->rightReleaseProc);
    }
    return 1;
}

// ---- tracking ---------------------------------------------------------------------------

void windowTrackMouse() {
    if (!g_track.tracking) return;
    int x = 0, y = 0;
    const int index = windowUnderMouse(&x, &y);
    if (index < 0) return;  // the previous window stays remembered
    const int word = mouse_get_buttons();

    WindowSlot* previous = windowSlotAt(g_track.previous);
    if (previous && g_track.previous != index && previous->used()) {
        // The window the mouse left: its regions are left.
        Dispatch d(g_track.previous);
        for (size_t i = 0; !d.stopped() && i < previous->regions.size(); ++i) {
            Region* r = previous->regions[i];
            if (!r || !r->inside) continue;
            r->inside = 0;
            // The old window stays remembered, so its remaining regions get their leave events
            // next frame. The new window waits until then.
            if (!d.leave(r)) return;
        }
        // The new window is still processed below, but is remembered only from the next frame on.
        g_track.previous = -1;
    } else {
        g_track.previous = index;
    }
    processWindow(index, x, y, word);
}

int windowProcessRegionMouse(int window, int x, int y, int buttons) {
    return processWindow(window, x, y, buttons);
}

int windowTrackMouseNow() {
    int x = 0, y = 0;
    const int index = windowUnderMouse(&x, &y);
    WindowSlot* slot = windowSlotAt(index);
    if (!slot) return 0;
    // No leave events are sent for this; the regions simply count as not yet entered.
    for (Region* r : slot->regions)
        if (r) r->inside = 0;
    return processWindow(index, x, y, mouse_get_buttons());
}

void windowSetMouseTracking(bool on) { g_track.tracking = on; }
bool windowMouseTracking() { return g_track.tracking; }

// ---- for the window table -----------------------------------------------------------------

void windowRegionsFree(WindowSlot* slot) {
    for (Region* r : slot->regions)
        if (r) regionDelete(r);
    slot->regions.clear();
    slot->regions.shrink_to_fit();
    // Adding points, closing and naming now fail until another region is begun.
    slot->buildingRegion = -1;
    // Stops a dispatch on this window even if regions are added again before its next check.
    ++slot->regionChanges;
}

void windowRegionsForgetProgram(const ScriptProgram* program) {
    const u32 handle = interpretProgramHandle(program);
    // Owner 0 marks regions without a program, and a zero handle would match them all.
    if (!handle) return;
    for (int i = 0; i < kWindowSlots; ++i)
        for (Region* r : windowSlotAt(i)->regions)
            if (r && r->owner == handle) {
                // Callbacks stay, and the change counter is not raised: a running dispatch goes
                // on, and its procedure calls for these regions do nothing.
                r->owner = 0;
                r->pressProc = r->releaseProc = r->enterProc = r->leaveProc = 0;
                r->rightPressProc = r->rightReleaseProc = 0;
            }
}

void winregionReset() { g_track = TrackState{}; }
