/*
 * Runs the damage control panel and shares out repair time among a ship's damageable systems. Each
 * entry has a repair time T between 500 and three times its nominal time B, shown by a slider that
 * stands higher the shorter T is. Sliders and arrow keys both end in engineerSetDCPriority, which
 * moves the other unlocked entries the opposite way, and engineerDCNormalise then brings the sum
 * of T back to the sum of B. The entry list belongs to engineerShared() and is freed and rebuilt,
 * while locks and saved times stay in g_dc by list position. Saved times return through a
 * countdown that the drawing and the slider callback step.
 */
#include "station/damctrl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/lw.h"
#include "engine3d/view.h"
#include "host/clock.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/mouse.h"
#include "krx/ui/button.h"
#include "shell/pcx.h"
#include "ship/bridge/dispbuf.h"
#include "ship/bridge/scrollbox.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "station/engineer.h"
#include "station/objint.h"
#include "station/systems.h"
#include "toolkit/hooks.h"
#include "toolkit/mousemgr.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/winregion.h"
#include "toolkit/wintext.h"

namespace {

constexpr u32 kTransparentText = 0x2000000;
constexpr int kPanelRowHeight = 16;
constexpr int kFirstRow = 116;
constexpr int kKeyRight = 333;
constexpr int kKeyLeft = 331;
constexpr float kArrowStep = 0.05f;
constexpr int kResetSteps = 4;
constexpr int kRestoreSteps = 4;

// The locks, saved times and countdowns in values outlive the panel; the pictures, buttons,
// sliders and display buffers are made by setUpDamagePanel and released by tearDownDamagePanel.
struct DamageControlModule {
    DamageControlValues values;
    bool listActive = false;
    std::vector<ScrollBox*> sliders;
    StationImage knob;
    StationImage bar;
    StationImage buttons;
    int* buttonIds = nullptr;
    DisplayBuffer* icon = nullptr;
    DisplayBuffer* idle = nullptr;
    DisplayBuffer* background = nullptr;
    u8 palette[kPaletteBytes] = {};
    int savedFont = 0;
};

DamageControlModule g_dc;

EngineerShared& shared() { return engineerShared(); }

// The span of repair times an entry's slider covers: 3B - 500.
double span(const ShipResource* r) {
    // With B = 1000 the span is 2500: position 1 means T = 500, position 0 means T = 3000, and the
    // nominal T = 1000 stands at 0.8. A B below about 167 gives a negative span, for which the
    // position and limit functions return 0.
    return 3.0 * static_cast<double>(r->repairTimeNominal) - kFastestRepair;
}

double slowest(const ShipResource* r) { return 3.0 * static_cast<double>(r->repairTimeNominal); }

// The index found here is also the entry's place in the lock and saved tables; -1 means the
// resource is not listed.
int indexOf(const ShipResource* r) {
    const EngineerShared& s = shared();
    for (int i = 0; i < s.count; ++i)
        if (s.list[i] == r) return i;
    return -1;
}

// An index outside the table counts as unlocked, including the -1 that indexOf gives for an
// unlisted resource.
bool locked(int index) {
    return index >= 0 && index < kDamageControlEntries && g_dc.values.locks[index] != 0;
}

bool destroyed(const ShipResource* r) { return (r->flags & kResDestroyed) != 0; }

// Calls fn for every unlocked entry other than `r`.
template <typename Fn>
void eachOtherUnlocked(const ShipResource* r, Fn fn) {
    // Null places are skipped, but a destroyed entry still counts among the others.
    const EngineerShared& s = shared();
    for (int i = 0; i < s.count; ++i)
        if (s.list[i] && s.list[i] != r && !locked(i)) fn(s.list[i]);
}

// Room the others have to slow down (U) and to speed up (D).
double roomToSlow(const ShipResource* r) {
    double u = 0.0;
    eachOtherUnlocked(r, [&](ShipResource* e) { u += slowest(e) - e->repairTime; });
    return u;
}

double roomToSpeed(const ShipResource* r) {
    double d = 0.0;
    eachOtherUnlocked(r, [&](ShipResource* e) { d += e->repairTime - kFastestRepair; });
    return d;
}

float unitFraction(double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); }

// Moves an entry's T by `share`, held to its limits; its visible
// sub-resources follow. What it reports is its change less the share
// (negative where a limit held it back), so the moved entry, less the sum
// of the reports, keeps the total.
double engineerDCShift(ShipResource* e, double share) {
    // With T = 600 and a share of -250 the entry wants 350, is held at 500 and reports +150; the
    // moved entry then ends 150 lower than its target, and the total is unchanged.
    const double wanted = static_cast<double>(e->repairTime) + share;
    const double taken = std::clamp(wanted, static_cast<double>(kFastestRepair), slowest(e));
    e->repairTime = static_cast<float>(taken);
    for (int i = 0; e->subResources && i < e->subCount; ++i)
        if (ShipResource* sub = e->subResources[i]; sub && !(sub->flags & kResHidden))
            sub->repairTime = e->repairTime;
    return taken - wanted;
}

// Whether the other unlocked entries have room to take delta.
bool engineerDCHasRoom(const ShipResource* r, double delta) {
    // A positive delta makes the moved entry faster, so the others must slow down by that much.
    // Both comparisons are strict: a move that would use up exactly all the room is refused, and
    // so is a delta of zero.
    if (delta == 0.0) return false;
    if (delta > 0.0 && !(delta < roomToSlow(r))) return false;
    if (delta < 0.0 && !(delta > -roomToSpeed(r))) return false;
    return true;
}

// Spreads delta over the other unlocked entries; false when it cannot.
bool engineerDCSpread(ShipResource* r, double delta, double* reported) {
    // The entries are counted first because each gets an equal share, delta / n; leaving at n == 0
    // also avoids the division by zero. The reported sum is written only on success, so the caller
    // has to initialise it.
    int n = 0;
    eachOtherUnlocked(r, [&](ShipResource*) { ++n; });
    if (n == 0) return false;
    if (!engineerDCHasRoom(r, delta)) return false;
    double sum = 0.0;
    eachOtherUnlocked(r, [&](ShipResource* e) { sum += engineerDCShift(e, delta / n); });
    *reported = sum;
    return true;
}

void setLockButton(int index, int on) {
    char name[24];
    std::snprintf(name, sizeof name, "sliderwin%d", index);
    // The name is the only link to the lock button, so it must match the one
    // engineerCreateDCSliders gives it. Without such a button, as when the panel is closed,
    // nothing is set.
    const int id = windowGetButtonId(name);
    if (id > 0) button_set_state(id, on, kButtonStateQuiet);
}

// Copies by list position and ignores locks, so a locked entry gets its saved time back too. The
// upper limit is kept at 500 or more because std::clamp needs its low limit not to exceed its high
// one: B = 100 would otherwise give 300.
void copySavedIntoList() {
    EngineerShared& s = shared();
    for (int i = 0; i < s.count && i < kDamageControlEntries; ++i) {
        ShipResource* e = s.list[i];
        const float saved = g_dc.values.saved[i];
        // An empty place was never saved (the last ship had fewer entries).
        if (e && saved > 0.0f)
            e->repairTime = static_cast<float>(
                std::clamp(static_cast<double>(saved), static_cast<double>(kFastestRepair),
                           std::max(slowest(e), static_cast<double>(kFastestRepair))));
    }
}

// ---- the panel ----------------------------------------------------------------------------

void addDamageButton(const char* name, int x, int y, int w, int h, u32 flags, i32 code,
                     const char* down, const char* up) {
    systemsAddScaledButton(name, x, y, w, h, flags, code, down, up, damageControlButtonHandler);
}

void setEntryButton(int index, int on, u32 mode) {
    // The id array stays null when buttons.gfx could not be loaded, and then there is no button to
    // set.
    if (g_dc.buttonIds && index >= 0 && index < shared().count)
        button_set_state(g_dc.buttonIds[index], on ? 1 : 0, mode);
}

// Needs the finished entry list, since each scroll box is given its resource and calls back into
// engineerGetDCSlider and engineerSetDCPriority. Row i stands at y = 116 + 16 * i, so row 3 is at
// 164; the box uses window pixels, while its lock button is scaled to the screen.
void engineerCreateDCSliders() {
    EngineerShared& s = shared();
    g_dc.sliders.assign(static_cast<size_t>(s.count), nullptr);
    if (!s.track.pixels) systemsLoadImage("dcslide.gfx", &s.track);
    u8* window = windowGetBuffer();
    const int pitch = windowGetWidth();
    for (int i = 0; i < s.count; ++i) {
        const int y = kFirstRow + kPanelRowHeight * i;
        const int x = 451;
        g_dc.sliders[static_cast<size_t>(i)] = createScrollBox(
            s.list[i], x, y, 159, 14, kScrollBoxAlwaysLimits, g_dc.knob.pixels, g_dc.knob.width,
            g_dc.knob.height, 0, s.track.pixels, s.track.width, s.track.height, s.track.pitch,
            window ? window + static_cast<size_t>(y) * pitch + x : nullptr, pitch,
            engineerGetDCSlider, engineerSetDCPriority);
        char name[24];
        std::snprintf(name, sizeof name, "sliderwin%d", i);
        windowAddButton(name, systemsScaleX(612), systemsScaleY(y), systemsScaleX(6),
                        systemsScaleY(14), 3);
        windowSetButtonGfx(name, "dclockdn.gfx", "dclockup.gfx", nullptr);
        windowSetButtonCallback(name, engineerDCLockToggle, i);
        // Locks outlast the panel, so the new button has to be pressed to match. The slider is
        // drawn here because engineerDrawDCPanel passes over locked rows unless a restore is
        // running.
        if (locked(i)) {
            setLockButton(i, 1);
            updateScrollBox(g_dc.sliders[static_cast<size_t>(i)]);
        }
    }
}

void engineerDeleteDCSliders() {
    debug_printf("Deleting DC Sliders\n");
    // Counts by the slider vector and not by the shared list, so exactly the rows that were
    // created are removed.
    for (size_t i = 0; i < g_dc.sliders.size(); ++i) {
        destroyScrollBox(g_dc.sliders[i]);
        char name[24];
        std::snprintf(name, sizeof name, "sliderwin%d", static_cast<int>(i));
        windowDeleteButton(name);
    }
    g_dc.sliders.clear();
    engineerFreeTrack();
}

void setUpDamagePanel(ShipRecord* ship) {
    EngineerShared& s = shared();
    // The submenu's list sits in the same shared place, so it is given up before the panel builds
    // its own.
    if (g_dc.listActive) engineerExitDC();
    s.sliderX = 353;
    s.sliderY = 181;
    s.sliderWidth = 232;
    s.sliderHeight = 16;
    s.ship = ship;
    s.selected = -1;
    s.panelOpen = true;
    g_dc.savedFont = windowGetFont();

    shipGameHooks().setStationView(nullptr);
    viewSetCurrent(nullptr);
    windowDeleteRegion(nullptr);
    color_push_palette();
    windowDisplayRawPicture("engdamag.gfx");
    systemsTakePicturePalette(g_dc.palette);
    systemsAddLeaveRegion();
    // The screen stays black while the panel is put together; the picture's palette, taken just
    // before, is set only after the first refresh at the end of the setup.
    color_set_black_palette();
    mouse_show();
    mouseLoad(kEngineerPointers);

    // The object view, system buttons and sliders below all take the shared list and count, so it
    // has to be built before them.
    engineerBuildDCList(ship);

    toolkitFrontendHooks().showInfobar();
    engineerDrawLabel(9, 101, kEngineerLabelFlags, 24, 119, 138, false);
    windowSetTextColor(0.0f, 0.0f, 0.0f);
    windowSetTextFlags(kTransparentText);
    engineerDrawLabel(7, 101, kEngineerLabelFlags, 485, 356, 85, true);
    engineerDrawLabel(11, 102, 0x60000C3, 67, 346, 190, false);
    windowResetTextStyle();

    objintOpen(ship, s.list, s.count, 62, 145, 199, 180, engineerInterfaceColour(),
               systemsStatusColor, systemsEmptyCallback, nullptr);

    systemsLoadImage("buttons.gfx", &g_dc.buttons);
    systemsLoadImage("dcchick.gfx", &g_dc.knob);
    systemsLoadImage("dcdmglvl.gfx", &g_dc.bar);
    // Without buttons.gfx neither the system buttons nor "GotoEnergy" are made; the rest of the
    // panel still works on the list.
    if (g_dc.buttons.pixels) {
        windowSetFont(101);
        systemsCreateSystemButtonsDefault(&g_dc.buttonIds, s.list, s.count, 294, 116, &g_dc.buttons,
                                          damageControlButtonHandler, 4133);
        addDamageButton("GotoEnergy", 574, 319, 53, 47, 32, kCodeOtherPanel, "ea_dn.gfx",
                        "ea_up.gfx");
    }
    addDamageButton("ActTrans", 12, 285, 40, 47, 0, kCodeTransporter, "trandnea.gfx",
                    "tranupea.gfx");
    addDamageButton("Reset", 500, 312, 63, 35, 0, kCodeReset, "Dcalrtdn.gfx", "Dcalrtup.gfx");
    if (const char* text = stringsGet(kGameStrings, 26)) {
        windowSetTextColor(0.0f, 0.0f, 0.0f);
        windowSetTextFlags(kTransparentText);
        windowDrawButtonText("Reset", text, 0, 2, 0, 2);
        windowResetTextStyle();
    }

    const int window = windowGetCurrentId();
    g_dc.icon = createFlicBuffer(window, "dc_icon.flc", 16, 338, 40, 26);
    g_dc.idle = createFlicBuffer(window, "tr_dam01.flc", 16, 133, 31, 148);
    g_dc.background = createFlicBuffer(window, "bgr.flc", 272, 315, 201, 53);

    engineerCreateDCSliders();

    windowRefresh();
    color_set_palette(g_dc.palette);
    systemsState().systemsScreenExitFlag = 0;
    // -1 stands for no choice; a selection left from an earlier screen would otherwise press one
    // of this panel's buttons in the first pass.
    systemsState().stationSelection = -1;
}

void tearDownDamagePanel() {
    EngineerShared& s = shared();
    win_register_remove_window(windowGetCurrentId());
    systemsRewindPaths(s.list, s.count);
    windowDeleteRegion("leaveStation");
    windowDeleteButton("GotoEnergy");
    systemsFreeImage(&g_dc.buttons);
    windowDeleteButton("ActTrans");
    windowDeleteButton("Reset");
    windowSetFont(g_dc.savedFont);
    // The sliders, the object view and the system buttons refer to the listed resources, so all
    // three are taken down before engineerFreeList drops the list and its count.
    engineerDeleteDCSliders();
    objintClose(s.list, s.count);
    systemsDeleteSystemButtons(s.list, g_dc.buttonIds, s.count);
    if (g_dc.buttonIds) TRACKED_FREE(g_dc.buttonIds);
    g_dc.buttonIds = nullptr;
    engineerFreeList();
    systemsFreeImage(&g_dc.knob);
    systemsFreeImage(&g_dc.bar);
    destroyDisplayBuffer(&g_dc.icon);
    destroyDisplayBuffer(&g_dc.idle);
    destroyDisplayBuffer(&g_dc.background);
    engineerTransporterStop();
    windowDeleteButton(nullptr);
    color_set_black_palette();
    // Matches the color_push_palette of the setup; on an abort the pushed palette is left where it
    // is.
    if (!systemsState().systemsAbortFlag) color_pop_palette();
    s.selected = -1;
    s.panelOpen = false;
}

void drawDisabledNotice() {
    const ShipRecord* ship = shared().ship;
    const int x = 170, y = 120;
    // The area is blacked out in every pass, which clears the text of the last brightness and also
    // removes the notice once the ship is no longer disabled.
    windowFillRect(x, y, 100, 10, 0.0f, 0.0f, 0.0f);
    if (ship && (ship->flags & kShipDisabled)) {
        if (const char* text = stringsGet(kGameStrings, 27)) {
            // The red level climbs from 0 to 30 within 1000 ticks and starts again: at tick 500 it
            // is 15. Shifted by 10 it is the red part of a 15-bit colour, which the map turns into
            // a palette index.
            const int level = static_cast<int>(static_cast<float>(host::ticks() % 1000) * 0.031f);
            const u32 red = color_inverse_map[(level & 31) << 10];
            windowDrawTextFont(text, 100, x, y, kEngineerLabelFlags | red, 100);
        }
    }
    windowRefreshRect(x, y, x + 100, y + 16);
}

// One pass; false when the panel ends.
bool damagePanelPass() {
    EngineerShared& s = shared();
    SystemsState& st = systemsState();
    // Picking comes before drawing, so the panel shows this pass's selection; an abort ends the
    // pass before anything more is drawn or changed.
    engineerTransporterStep();
    const int state = objintPickResource(s.list, s.count, &st.stationSelection);
    if (st.systemsAbortFlag) return false;
    // A choice made in the object view or by a system button arrives here as a list index; it
    // becomes the button selection that the arrow keys act on.
    if (st.stationSelection != -1) {
        setEntryButton(st.stationSelection, 1, kButtonStateQuiet);
        st.stationButtonSelection = st.stationSelection;
    }
    // Dragging or releasing in the object view gives up the selection, so the arrow keys then have
    // no entry to move.
    if ((state == kObjintDrag || state == kObjintRelease) && st.stationButtonSelection != -1) {
        setEntryButton(st.stationButtonSelection, 0, kButtonStatePost);
        st.stationButtonSelection = -1;
    }
    s.selected = st.stationButtonSelection;
    engineerDrawDCPanel();
    drawDisabledNotice();
    const int key = systemsCheckEscape();
    if (st.systemsAbortFlag) return false;
    engineerDCArrowKey(key);
    // Keeps one system button pressed at a time by releasing every checked one except the selected
    // entry's.
    if (s.selected != -1)
        for (int i = 0; i < s.count; ++i)
            if (i != s.selected && g_dc.buttonIds && button_is_checked(g_dc.buttonIds[i]))
                setEntryButton(i, 0, kButtonStatePost);
    windowRefresh();
    return !st.systemsScreenExitFlag;
}

}  // namespace

// ---- the panel ------------------------------------------------------------------------------

void damageControlInterface(ShipRecord* ship, ShipSystem* /*system*/) {
    systemsRunStation(ship, setUpDamagePanel, damagePanelPass, tearDownDamagePanel);
}

void damageControlButtonHandler(i32 code, int event) {
    SystemsState& st = systemsState();
    if (event == 0) {
        switch (code) {
            case kCodeTransporter:
                engineerTransporterAnimation(2);
                break;
            case kCodeReset:
                engineerDCStartReset();
                break;
            case kCodeNothing:
            case kCodeOtherPanel:
                break;
            default:
                // Codes other than the named ones are list indices from the system buttons; the
                // next pass picks the index up.
                st.stationSelection = code;
                st.stationButtonSelection = code;
                break;
        }
    } else if (event == 1 && code == kCodeOtherPanel) {
        // damagePanelPass returns false on this flag, which ends the panel.
        st.systemsScreenExitFlag = 1;
        st.systemsDamageControlMode = 0;
        st.systemsLeaveFlag = 0;
    }
}

void engineerDCLockToggle(i32 index, int /*event*/) {
    if (index < 0 || index >= kDamageControlEntries) return;
    char name[24];
    std::snprintf(name, sizeof name, "sliderwin%d", index);
    // The lock is read from the button and not flipped, so table and button cannot drift apart if
    // the callback runs twice.
    g_dc.values.locks[index] = button_is_checked(windowGetButtonId(name)) ? 1 : 0;
}

u16 engineerDCBarColour(const ShipResource* r, u32 ticks) {
    if (!r || destroyed(r)) return 0;
    // The bar shows the worst damage of the entry itself or of a direct sub-resource that is
    // neither hidden nor destroyed, so one badly hit part colours the whole row.
    float worst = 1.0f - r->health;
    for (int i = 0; r->subResources && i < r->subCount; ++i) {
        const ShipResource* sub = r->subResources[i];
        if (sub && !(sub->flags & (kResHidden | kResDestroyed)))
            worst = std::max(worst, 1.0f - sub->health);
    }
    // Squaring the health makes light damage show early. Health 0.5 gives h = 0.75, so red is full
    // and green 0.5, packed as 31 and 15 in five bits each; full health gives plain green and h =
    // 0.5 yellow.
    const float h = 1.0f - (1.0f - worst) * (1.0f - worst);
    float red = h <= 0.5f ? 2.0f * h : 1.0f;
    float green = h < 0.5f ? 1.0f : 1.0f - 2.0f * (h - 0.5f);
    // A resource that is not enabled and has less than about 0.32 health pulses in red, climbing
    // from dark to full every 500 ticks.
    if (!(r->flags & kResEnabled) && h > 0.9f) {
        green = 0.0f;
        red = static_cast<float>((ticks * 2u) % 1000u) * 0.001f;
    }
    const int r5 = std::clamp(static_cast<int>(red * 31.0f), 0, 31);
    const int g5 = std::clamp(static_cast<int>(green * 31.0f), 0, 31);
    return static_cast<u16>((r5 << 10) | (g5 << 5));
}

void engineerDrawDCPanel() {
    EngineerShared& s = shared();
    DamageControlValues& v = g_dc.values;
    // The countdowns advance by drawing, so a reset or restore goes on over the following passes.
    // With no restore pending the hold is dropped, and engineerDCNormalise may save again.
    if (v.resetCountdown) engineerDCResetStep();
    if (v.restoreCountdown)
        engineerDCRestoreStep();
    else
        v.hold = false;
    const bool restoring = v.restoreCountdown > 0;
    u8* window = windowGetBuffer();
    const int pitch = windowGetWidth(), height = windowGetHeight();
    // Read once for all rows, so that pulsing bars keep in step.
    const u32 now = host::ticks();
    for (int i = 0; i < s.count; ++i) {
        ShipResource* r = s.list[i];
        if (!r) continue;
        const int row = kPanelRowHeight * i;
        float position = engineerDCSliderPosition(r);
        if (destroyed(r)) {
            // The lock has to go first, because engineerSetDCPriority leaves a locked entry alone.
            if (i < kDamageControlEntries) v.locks[i] = 0;
            position = 0.0f;
            if (r->repairTime != kFastestRepair) engineerSetDCPriority(r, 0);
        }
        engineerDrawReadoutField(411, 118 + row, position);
        const int bx = 282, by = kFirstRow + row;
        // The bar is copied straight into the window buffer, so a row that would pass the right or
        // lower edge is left out.
        if (window && g_dc.bar.pixels && bx + g_dc.bar.width <= pitch &&
            by + g_dc.bar.height <= height) {
            const u8 colour = color_inverse_map[engineerDCBarColour(r, now)];
            bitmapCopyShaded(g_dc.bar.pixels, g_dc.bar.width, g_dc.bar.height,
                             window + static_cast<size_t>(by) * pitch + bx, pitch, colour);
        }
        // A locked slider does not move, so it is redrawn only while a restore may be changing its
        // time.
        if (i < static_cast<int>(g_dc.sliders.size()) && !(locked(i) && !restoring))
            updateScrollBox(g_dc.sliders[static_cast<size_t>(i)]);
    }
}

void engineerDCArrowKey(int key) {
    if (key != kKeyRight && key != kKeyLeft) return;
    EngineerShared& s = shared();
    const int index = systemsState().stationButtonSelection;
    if (index < 0 || index >= s.count || locked(index) || !s.list[index]) return;
    int unlocked = 0;
    for (int i = 0; i < s.count; ++i)
        if (!locked(i)) ++unlocked;
    // With a single unlocked entry there is no other to take the difference, so the key does
    // nothing.
    if (unlocked < 2) return;
    ShipResource* r = s.list[index];
    const float step = key == kKeyRight ? kArrowStep : -kArrowStep;
    // From 0.8 the right key leads to 0.85; with B = 1000 that is T = 875 instead of 1000, and the
    // others together become 125 slower.
    const float p = std::clamp(engineerDCSliderPosition(r) + step, 0.0f, 1.0f);
    engineerSetDCPriority(r, static_cast<int>(p * static_cast<float>(kDamageControlScale)));
}

// ---- the list -------------------------------------------------------------------------------

int engineerSystemFilter(const ShipResource* resource) {
    // Keeps a resource that has areas, is named "shields" in any case, or has such a resource at
    // any depth below it; a null one is dropped.
    if (!resource) return 0;
    if (resource->areaCount > 0 || host::equalNoCase(resource->name, "shields")) return 1;
    for (int i = 0; resource->subResources && i < resource->subCount; ++i)
        if (engineerSystemFilter(resource->subResources[i])) return 1;
    return 0;
}

void engineerBuildDCList(ShipRecord* ship) {
    EngineerShared& s = shared();
    // The shared list is replaced, so the old one is released first and pointers into it must not
    // be kept across this call.
    engineerFreeList();
    systemsGetUsableSystems(ship, &s.list, &s.count);
    engineerFilterList(s.list, &s.count, engineerSystemFilter);
    if (s.count > kDamageControlEntries) {
        // The lock and saved tables have 20 places.
        debug_printf("Damage control: ship %s has %d damageable resources, listing the first %d\n",
                     ship ? ship->name : "", s.count, kDamageControlEntries);
        s.count = kDamageControlEntries;
    }
}

// Builds the list without opening the panel; the flag tells setUpDamagePanel that this list must
// be dropped first. engineerExitDC is its counterpart.
void engineerInitDC(ShipRecord* ship) {
    g_dc.listActive = true;
    debug_printf("initing DC\n");
    engineerBuildDCList(ship);
}

void engineerExitDC() {
    g_dc.listActive = false;
    debug_printf("exiting DC\n");
    engineerFreeList();
}

bool damageControlListActive() { return g_dc.listActive; }

// ---- the allocation -------------------------------------------------------------------------

float engineerDCSliderPosition(const ShipResource* r) {
    // Null, destroyed and spanless entries stand at 0. T above 3B is held at 0 as well, while a T
    // below 500 would give more than 1.
    if (!r || destroyed(r) || span(r) <= 0.0) return 0.0f;
    return static_cast<float>(
        std::max(0.0, 1.0 - (static_cast<double>(r->repairTime) - kFastestRepair) / span(r)));
}

float engineerDCUpperLimit(const ShipResource* r) {
    if (!r || span(r) <= 0.0) return 0.0f;
    // The entry can gain only what the others can lose. With three entries at B = T = 1000 the
    // others can slow by 4000 in all, so the limit comes out at 2.4 and is cut to 1.
    const double u = roomToSlow(r);
    return unitFraction(1.0 - (static_cast<double>(r->repairTime) - u - kFastestRepair) / span(r));
}

float engineerDCLowerLimit(const ShipResource* r) {
    if (!r || span(r) <= 0.0) return 0.0f;
    // In the same example the others can speed up by 500 each, so T can grow to 2000 at most and
    // the lower limit is 0.4.
    const double d = roomToSpeed(r);
    return unitFraction(1.0 - (static_cast<double>(r->repairTime) + d - kFastestRepair) / span(r));
}

int engineerGetDCSlider(ShipResource* resource, i32* a, i32* b, i32* range, i32* upper,
                        i32* lower) {
    // Reading a slider also steps a pending restore, on the same countdown as engineerDrawDCPanel,
    // so the steps can be used up in fewer than four passes.
    if (g_dc.values.restoreCountdown)
        engineerDCRestoreStep();
    else
        g_dc.values.hold = false;
    const float scale = static_cast<float>(kDamageControlScale);
    if (a) *a = 0;
    if (b) *b = 0;
    if (range) *range = kDamageControlScale;
    if (upper) *upper = static_cast<i32>(engineerDCUpperLimit(resource) * scale);
    if (lower) *lower = static_cast<i32>(engineerDCLowerLimit(resource) * scale);
    return static_cast<i32>(engineerDCSliderPosition(resource) * scale);
}

void engineerSetDCPriority(ShipResource* r, int position) {
    if (!r) return;
    if (locked(indexOf(r))) return;
    // The position counts in steps of 1e-7, so 10,000,000 is full speed. A destroyed entry is sent
    // to 0, the slowest time, whatever was asked for.
    const double p = destroyed(r) ? 0.0 : static_cast<double>(position) * 1e-7;
    const double target = (1.0 - p) * span(r) + kFastestRepair;
    // Compared as float because that is how the time is stored; a slider that has not moved then
    // changes nothing and saves nothing.
    if (static_cast<float>(target) == r->repairTime) return;
    const double delta = static_cast<double>(r->repairTime) - target;
    double reported = 0.0;
    // With three entries at B = T = 1000, position 0.6 gives a target of 1500 and a delta of -500;
    // the other two go to 750 each and the sum stays 3000. If the others cannot take the delta,
    // the entry keeps its time.
    if (engineerDCSpread(r, delta, &reported))
        r->repairTime = static_cast<float>(target - reported);
    engineerDCNormalise();
}

void engineerDCNormalise() {
    EngineerShared& s = shared();
    DamageControlValues& v = g_dc.values;
    v.valid = true;
    // Locked entries count in both sums but are never chosen to take the correction.
    double sumBase = 0.0, sumTime = 0.0;
    ShipResource* smallest = nullptr;
    ShipResource* largest = nullptr;
    for (int i = 0; i < s.count; ++i) {
        ShipResource* e = s.list[i];
        if (!e) continue;
        sumBase += e->repairTimeNominal;
        sumTime += e->repairTime;
        if (locked(i)) continue;
        if (!smallest || e->repairTime < smallest->repairTime) smallest = e;
        if (!largest || e->repairTime > largest->repairTime) largest = e;
    }
    // A sum 10 too high is taken off the slowest unlocked entry, a sum 10 too low is added to the
    // fastest. If all are locked, the difference stays.
    const double difference = sumBase - sumTime;
    if (smallest) {
        ShipResource* e = difference <= 0.0 ? largest : smallest;
        e->repairTime = static_cast<float>(e->repairTime + difference);
    }
    // During a hold the saved times must survive, since they are what the restore copies back.
    // Otherwise the table is cleared first, so that places beyond this list read as never saved.
    if (v.hold) return;
    std::fill(std::begin(v.saved), std::end(v.saved), 0.0f);
    for (int i = 0; i < s.count && i < kDamageControlEntries; ++i)
        if (s.list[i]) v.saved[i] = s.list[i]->repairTime;
}

void engineerDCStartReset() {
    // The first step runs at once, which leaves three for the next draws.
    g_dc.values.resetCountdown = kResetSteps;
    engineerDCResetStep();
}

void engineerDCResetStep() {
    DamageControlValues& v = g_dc.values;
    if (v.resetCountdown < 1) {
        v.resetCountdown = 0;
        return;
    }
    --v.resetCountdown;
    EngineerShared& s = shared();
    // All places of the table are unlocked, also those beyond the current list, but only listed
    // rows have a button to release.
    for (int i = 0; i < kDamageControlEntries; ++i) {
        v.locks[i] = 0;
        if (i < s.count) setLockButton(i, 0);
    }
    for (int i = 0; i < s.count; ++i)
        if (s.list[i]) s.list[i]->repairTime = s.list[i]->repairTimeNominal;
    engineerDCNormalise();
}

void engineerDCRestoreStep() {
    DamageControlValues& v = g_dc.values;
    // The hold ends one call after the last copy, so the normalising in that copy does not yet
    // overwrite the saved times.
    if (v.restoreCountdown < 1) {
        v.restoreCountdown = 0;
        v.hold = false;
        return;
    }
    --v.restoreCountdown;
    // Nothing has been saved since engineerResetDC, so there is nothing to copy, though the
    // countdown has still gone down.
    if (!v.valid) return;
    copySavedIntoList();
    engineerDCNormalise();
}

int engineerIsDCLocked(ShipRecord* ship, const char* name) {
    EngineerShared& s = shared();
    // The tables are positional: an empty list is built as damage control
    // builds it, and freed again.
    const bool built = s.count == 0;
    if (built) engineerBuildDCList(ship);
    // The first entry with exactly this name decides, case included; a null name or no match gives
    // 0.
    int result = 0;
    for (int i = 0; name && i < s.count && i < kDamageControlEntries; ++i)
        if (s.list[i] && std::strcmp(s.list[i]->name, name) == 0) {
            result = g_dc.values.locks[i];
            break;
        }
    if (built) engineerFreeList();
    return result;
}

void engineerResetDC() {
    DamageControlValues& v = g_dc.values;
    std::fill(std::begin(v.locks), std::end(v.locks), 0);
    std::fill(std::begin(v.saved), std::end(v.saved), 0.0f);
    // Until engineerDCNormalise runs again, engineerRestoreDCValues returns without doing
    // anything.
    v.valid = false;
}

// Freezes the saved times for a later engineerRestoreDCValues. The restore has to come before the
// next panel draw or slider read, because either one drops the hold when no restore is counting.
void engineerHoldDCValues() { g_dc.values.hold = true; }

void engineerRestoreDCValues(ShipRecord* ship) {
    DamageControlValues& v = g_dc.values;
    if (!ship || host::equalNoCase(ship->name, "external camera") || !v.valid) return;
    // The times are copied once below and again in each later step, so changes made to them in
    // between are overwritten. The hold keeps the normalising from saving those changes.
    v.restoreCountdown = kRestoreSteps;
    v.hold = true;
    EngineerShared& s = shared();
    // A list a panel or the submenu holds stays theirs.
    const bool built = s.count == 0;
    if (built) engineerBuildDCList(ship);
    if (s.count == 0) {
        debug_printf("engineerRestoreDCValues: no resources for ship:%s\n!", ship->name);
        return;
    }
    copySavedIntoList();
    // The list may differ from the one the times were saved for, so the sum is brought back to the
    // nominal total.
    engineerDCNormalise();
    if (built) engineerFreeList();
}

DamageControlValues& damageControlValues() { return g_dc.values; }

void damageControlReset() {
    // Everything g_dc owns is released before the assignment at the end, which would otherwise
    // lose the pointers. The shared entry list is not touched here.
    for (ScrollBox* box : g_dc.sliders) destroyScrollBox(box);
    if (g_dc.buttonIds) TRACKED_FREE(g_dc.buttonIds);
    systemsFreeImage(&g_dc.knob);
    systemsFreeImage(&g_dc.bar);
    systemsFreeImage(&g_dc.buttons);
    destroyDisplayBuffer(&g_dc.icon);
    destroyDisplayBuffer(&g_dc.idle);
    destroyDisplayBuffer(&g_dc.background);
    g_dc = DamageControlModule{};
}
