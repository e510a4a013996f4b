/*
 * Runs the engineering panel, where the player picks a power user of the ship, switches it, sets
 * its power level, changes the alert, toggles emergency power and starts the transporter. The
 * panel is a set-up step, a repeated pass and a tear-down step that share one module record.
 * Button callbacks mostly leave selections and flags behind, and the next pass turns them into a
 * chosen resource, readouts and button states. The slider works through two callbacks that are
 * held idle while nothing is chosen. The emergency power, list, label and readout functions also
 * work from their arguments, apart from the module's emergency flag.
 */
#include "station/engineer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "engine3d/lw.h"
#include "engine3d/view.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/mouse.h"
#include "krx/ui/button.h"
#include "krx/ui/wm.h"
#include "shell/pcx.h"
#include "ship/bridge/dispbuf.h"
#include "ship/bridge/readout.h"
#include "ship/bridge/scrollbox.h"
#include "ship/control/alert.h"
#include "ship/control/shipsound.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "station/damctrl.h"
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

constexpr u32 kReadoutFlags = 0x600008A;  // the same in colour 138
constexpr int kReadoutWidth = 40;         // unscaled
constexpr int kReadoutHeight = 10;        // unscaled
constexpr int kReadoutLimit = 999;        // per cent
constexpr u32 kGaugeParameter = 8192;
// The value 20 in each 5-bit channel: 20 x 1024 + 20 x 32 + 20 = 0x5294.
constexpr u16 kInterfaceGrey = 0x5294;  // 15-bit light grey
constexpr u32 kEmergencyLink = kLinkSecondary;
constexpr u32 kSoundFlags = 6, kSoundType = 8;

// The word is compared for equality with the ship's flags under kShipAlertMask. Animated rows need
// a display buffer that lives as long as the alert shows; the others are drawn once as a still
// picture.
struct AlertRow {
    u32 word;
    const char* file;
    bool animated;
};
// By index: 0 red, 1 yellow, 2 green.
constexpr AlertRow kAlerts[3] = {{kEngineerRedAlert, "eng_red.flc", true},
                                 {kEngineerYellowAlert, "eng_yel.flc", true},
                                 {kEngineerGreenAlert, "grna001.gfx", false}};

// Everything the open panel owns. The pointers are owning, so they must be released before the
// record is overwritten, as engineerReset does.
struct EngineerModule {
    EngineerShared shared;
    // The index of the resource the slider may act on, or -1 when the slider must read zero and
    // ignore moves. panelPass copies it from shared.selected, so it follows a new selection within
    // the pass.
    int sliderLive = -1;
    int emergency = 0;
    // The alert word last drawn. panelPass redraws when the ship's word differs from it.
    u32 alertShown = 0;
    DisplayBuffer* alertBuffer = nullptr;
    // The transporter animation.
    bool transRunning = false;
    // Raised by the animation's end callback and consumed by engineerTransporterStep.
    bool transFinished = false;
    int transWindow = -1;
    DisplayBuffer* transBuffer = nullptr;
    int transMode = 1;
    // Runs parallel to shared.list: entry i is the button of list[i], so both must be built and
    // freed together.
    int* buttonIds = nullptr;
    StationImage buttons;
    StationImage knob;
    ScrollBox* slider = nullptr;
    DisplayBuffer* gauges[2] = {};
    DisplayBuffer* icon = nullptr;
    DisplayBuffer* idle = nullptr;
    // The gauge holds the address of this field, not a copy, so it must stay at a fixed place
    // while the gauge exists; panelPass refreshes the value.
    float health = 0.0f;  // the second gauge's value
    u8 palette[kPaletteBytes] = {};
    int savedFont = 0;
    int powerDirty = 0;
};

EngineerModule g_eng;

// ---- the panel's pieces -----------------------------------------------------------------

void addButton(const char* name, int x, int y, int w, int h, u32 flags, i32 code, const char* down,
               const char* up) {
    systemsAddScaledButton(name, x, y, w, h, flags, code, down, up, engineerButtonHandler);
}

void setButton(const char* name, int on, u32 mode) {
    // A name with no button gives no positive id and the call does nothing, so callers need not
    // know which buttons were created.
    const int id = windowGetButtonId(name);
    if (id > 0) button_set_state(id, on ? 1 : 0, mode);
}

void setResourceButton(int index, int on, u32 mode) {
    // The buttons are missing when their picture failed to load, so the id table is tested as well
    // as the range.
    if (g_eng.buttonIds && index >= 0 && index < g_eng.shared.count)
        button_set_state(g_eng.buttonIds[index], on ? 1 : 0, mode);
}

// The list of power users other than the hull: the hull is hidden for the
// moment, so the usable list leaves it out.
void buildEngineeringList(ShipRecord* ship) {
    EngineerShared& s = g_eng.shared;
    engineerFreeList();
    ShipResource* hull = shipFindResource(ship, "Hull");
    const u32 hullFlags = hull ? hull->flags : 0;
    // From here to the restore below there must be no early return, or the hull would stay hidden
    // for the rest of the program.
    if (hull) hull->flags |= kResHidden;
    systemsGetUsableSystems(ship, &s.list, &s.count);
    // Drops entries that neither use power nor have a visible sub-resource that does.
    engineerFilterList(s.list, &s.count, engineerSystemTreeTest);
    // Puts back only the hidden bit, so a hull that was already hidden stays hidden and other flag
    // changes made meanwhile survive.
    if (hull) hull->flags = (hull->flags & ~kResHidden) | (hullFlags & kResHidden);
}

void drawLabels() {
    engineerDrawLabel(9, 101, kEngineerLabelFlags, 24, 119, 138, false);
    engineerDrawLabel(12, 101, kEngineerLabelFlags, 320, 356, 165, false);
    engineerDrawLabel(24, 101, kEngineerLabelFlags, 324, 225, 165, false);
    engineerDrawLabel(8, 101, kEngineerLabelFlags, 485, 356, 85, true);
    engineerDrawLabel(10, 102, kReadoutFlags, 64, 346, 190, false);
    engineerDrawLabel(17, 100, kReadoutFlags, 352, 138, 160, false);
    engineerDrawLabel(18, 100, kReadoutFlags, 352, 170, 160, false);
    engineerDrawLabel(19, 100, kReadoutFlags, 352, 202, 160, false);
}

// Makes an empty gauge at height y in the current window, or returns null. A buffer that can't be
// attached is destroyed here, so the caller only has to test the result.
DisplayBuffer* makeGauge(int y) {
    DisplayBuffer* gauge = createDisplayBuffer(-1, -1, -1);
    if (!gauge) return nullptr;
    if (!attachBufferToWindow(windowGetCurrentId(), gauge, 353, y, 232, 16)) {
        destroyDisplayBuffer(&gauge);
        return nullptr;
    }
    return gauge;
}

DisplayBuffer* makeFlic(const char* file, int x, int y, int w, int h) {
    return createFlicBuffer(windowGetCurrentId(), file, x, y, w, h);
}

void setUpPanel(ShipRecord* ship) {
    EngineerShared& s = g_eng.shared;
    // The damage-control submenu builds its list in the same shared station list, so it has to
    // give that up before this panel builds its own.
    if (damageControlListActive()) engineerExitDC();
    s.selected = -1;
    s.ship = ship;
    // The slider's place is set before anything is drawn because the readouts take their column
    // from it: 353 - 40 = 313.
    s.sliderX = 353;
    s.sliderY = 184;
    s.sliderWidth = 232;
    s.sliderHeight = 16;
    s.panelOpen = true;
    // Saved before the system buttons change the font; tearDownPanel puts it back.
    g_eng.savedFont = windowGetFont();

    shipGameHooks().setStationView(nullptr);  // the space view closes
    viewSetCurrent(nullptr);
    windowDeleteRegion(nullptr);
    // The palette order matters. The old palette is pushed, the picture's own is copied out, and
    // the screen goes black while the panel is drawn; the copy is set only at the end, so the
    // panel appears complete.
    color_push_palette();
    windowDisplayRawPicture("engalloc.gfx");
    systemsTakePicturePalette(g_eng.palette);
    systemsAddLeaveRegion();
    color_set_black_palette();
    mouse_show();
    mouseLoad(kEngineerPointers);

    // The object view, the buttons and the slider below all use this list, so it comes first.
    buildEngineeringList(ship);
    drawLabels();
    objintOpen(ship, s.list, s.count, 63, 144, 198, 179, engineerInterfaceColour(),
               systemsStatusColor, systemsEmptyCallback, nullptr);

    systemsLoadImage("buttons.gfx", &g_eng.buttons);
    if (g_eng.buttons.pixels) {
        windowSetFont(101);
        systemsCreateSystemButtonsDefault(&g_eng.buttonIds, s.list, s.count, 324, 246,
                                          &g_eng.buttons, engineerButtonHandler, 37);
        addButton("GotoDamage", 574, 320, 52, 45, 32, kCodeOtherPanel, "damctrld.gfx",
                  "damctrlu.gfx");
    }
    // Clears the memory of the last visit, since the window has been drawn afresh and the alert
    // must be painted again.
    g_eng.alertShown = 0;
    engineerShowAlert(ship->flags & kShipAlertMask);
    addButton("GreenAlert", 573, 268, 54, 12, 32, kCodeGreenAlert, "grna_on.gfx", "grna_off.gfx");
    addButton("YellowAlert", 573, 280, 54, 12, 32, kCodeYellowAlert, "yloa_on.gfx", "yloa_off.gfx");
    addButton("RedAlert", 573, 292, 54, 12, 32, kCodeRedAlert, "reda_on.gfx", "reda_off.gfx");
    addButton("EngageSystem", 274, 226, 39, 57, 33, kCodeEngageSystem, "stdpwrdn.gfx",
              "stdpwrup.gfx");
    addButton("EmergencyPower", 274, 304, 40, 61, 33, kCodeEmergencyPower, "empowrdn.gfx",
              "empowrup.gfx");
    addButton("ActTrans", 12, 285, 40, 47, 0, kCodeTransporter, "trandnea.gfx", "tranupea.gfx");

    // Read back from the links themselves, because emergency power can still be connected from
    // before the panel opened.
    g_eng.emergency = engineerEmergencyPowerState(ship);

    g_eng.health = 0.0f;
    g_eng.gauges[0] = makeGauge(120);
    if (g_eng.gauges[0]) {
        attachCounterToBuffer(ship->primaryGenerator, g_eng.gauges[0]);
        attachBufferToThermometer("grnslide.gfx", g_eng.gauges[0], kGaugeParameter);
    }
    g_eng.gauges[1] = makeGauge(152);
    if (g_eng.gauges[1]) {
        attachFractionToBuffer(&g_eng.health, g_eng.gauges[1]);
        attachBufferToThermometer("grnslide.gfx", g_eng.gauges[1], kGaugeParameter);
    }

    // The track is loaded only when it isn't already in the shared record, which would otherwise
    // lose the pixels it holds.
    systemsLoadImage("chiq.gfx", &g_eng.knob);
    if (!s.track.pixels) systemsLoadImage("redslide.gfx", &s.track);
    u8* window = windowGetBuffer();
    const int pitch = windowGetWidth();
    // The box starts on the first list entry, or on none, but sliderLive is -1 until a selection
    // is made, so it reads zero. The window pointer is the slider's top left pixel: with a pitch
    // of 640 that is 184 x 640 + 353 = 118113 pixels in.
    g_eng.slider = createScrollBox(
        s.count > 0 ? s.list[0] : nullptr, s.sliderX, s.sliderY, s.sliderWidth, s.sliderHeight, 0,
        g_eng.knob.pixels, g_eng.knob.width, g_eng.knob.height, 0, s.track.pixels, s.track.width,
        s.track.height, s.track.pitch,
        window ? window + static_cast<size_t>(s.sliderY) * pitch + s.sliderX : nullptr, pitch,
        engineerPowerSliderRange, engineerPowerSliderSet);

    g_eng.icon = makeFlic("ea_icon.flc", 16, 339, 38, 26);
    g_eng.idle = makeFlic("tr_eng01.flc", 16, 133, 31, 148);

    windowRefresh();
    toolkitFrontendHooks().showInfobar();
    engineerDrawReadouts(nullptr);
    color_set_palette(g_eng.palette);
    // Both are cleared last: a leftover exit flag would end the first pass, and a leftover
    // selection would light a button nobody chose.
    systemsState().systemsScreenExitFlag = 0;
    systemsState().stationSelection = -1;
}

// Releases the panel in dependency order: the path, view and button calls still read the list, so
// engineerFreeList follows them. Cleared pointers turn later button updates into no-ops.
void tearDownPanel() {
    EngineerShared& s = g_eng.shared;
    windowDeleteRegion("leaveStation");
    win_register_remove_window(windowGetCurrentId());
    systemsRewindPaths(s.list, s.count);
    windowDeleteButton("GotoDamage");
    systemsFreeImage(&g_eng.buttons);
    for (const char* name :
         {"EmergencyPower", "EngageSystem", "GreenAlert", "YellowAlert", "RedAlert", "ActTrans"})
        windowDeleteButton(name);
    objintClose(s.list, s.count);
    systemsDeleteSystemButtons(s.list, g_eng.buttonIds, s.count);
    if (g_eng.buttonIds) TRACKED_FREE(g_eng.buttonIds);
    g_eng.buttonIds = nullptr;
    engineerFreeList();
    systemsFreeImage(&g_eng.knob);
    destroyScrollBox(g_eng.slider);
    g_eng.slider = nullptr;
    engineerFreeTrack();
    for (DisplayBuffer*& gauge : g_eng.gauges) destroyDisplayBuffer(&gauge);
    destroyDisplayBuffer(&g_eng.icon);
    destroyDisplayBuffer(&g_eng.idle);
    engineerTransporterStop();
    destroyDisplayBuffer(&g_eng.alertBuffer);
    windowDeleteButton(nullptr);
    windowSetFont(g_eng.savedFont);
    color_set_black_palette();
    // The palette pushed by setUpPanel is popped only when the station wasn't aborted; after an
    // abort the screen is left black here.
    if (!systemsState().systemsAbortFlag) color_pop_palette();
    g_eng.sliderLive = -1;
    s.selected = -1;
    s.panelOpen = false;
}

bool anyOf(int state, std::initializer_list<int> states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

// One pass of the panel; false when it ends.
bool panelPass() {
    EngineerShared& s = g_eng.shared;
    SystemsState& st = systemsState();
    ShipRecord* ship = s.ship;
    // Catches alert changes made anywhere, and also corrects the picture if the ship didn't take
    // the alert that engineerSetAlert asked for.
    if ((ship->flags & kShipAlertMask) != g_eng.alertShown)
        engineerShowAlert(ship->flags & kShipAlertMask);
    engineerTransporterStep();
    // Window buttons post no codes here: a posted change redraws the
    // button, and the panel's own state already follows it.
    setButton("EmergencyPower", g_eng.emergency, kButtonStatePost);

    // The selection goes in and out by address: a system button may have set it, and the call may
    // change it.
    const int state = objintPickResource(s.list, s.count, &st.stationSelection);
    if (st.systemsAbortFlag || st.systemsScreenExitFlag) return false;

    if (st.stationSelection != -1) {
        // Lights exactly the selected entry's button and puts the others out.
        for (int i = 0; i < s.count; ++i)
            setResourceButton(i, i == st.stationSelection, kButtonStateQuiet);
        st.stationButtonSelection = st.stationSelection;
    }
    // The button selection waits until the object view is showing, and only then becomes the
    // chosen resource. It is used once: an index past the list's end is dropped without changing
    // the choice.
    if (state == kObjintShowing && st.stationButtonSelection != -1) {
        if (st.stationButtonSelection < s.count) {
            setScrollBoxContent(g_eng.slider, s.list[st.stationButtonSelection]);
            s.selected = st.stationButtonSelection;
        }
        st.stationButtonSelection = -1;
    } else if (anyOf(state, {kObjintFlyOut, kObjintDrag, kObjintRelease, kObjintFree})) {
        // Once the view leaves its resource, nothing is chosen, so the engage button and the
        // resource's own button go up.
        setButton("EngageSystem", 0, kButtonStatePost);
        if (s.selected != -1) {
            setResourceButton(s.selected, 0, kButtonStatePost);
            s.selected = -1;
        }
    }

    systemsCheckEscape();
    if (st.systemsAbortFlag || st.systemsScreenExitFlag) return false;

    // However many power changes were marked since the last pass, they cost one window refresh.
    if (g_eng.powerDirty) {
        g_eng.powerDirty = 0;
        windowRefresh();
    }
    ShipResource* chosen = s.selected >= 0 && s.selected < s.count ? s.list[s.selected] : nullptr;
    if (chosen) {
        // Makes the slider callbacks live before updateScrollBox runs at the end of the pass.
        g_eng.sliderLive = s.selected;
        g_eng.health = chosen->health;
        engineerDrawReadouts(chosen);
        setButton("EngageSystem", (chosen->flags & kResOn) != 0, kButtonStatePost);
        for (int i = 0; i < s.count; ++i)
            if (i != s.selected && g_eng.buttonIds && button_is_checked(g_eng.buttonIds[i]))
                setResourceButton(i, 0, kButtonStatePost);
    } else {
        engineerDrawReadouts(nullptr);
        g_eng.sliderLive = -1;
        g_eng.health = 0.0f;
        // Repaints the slider's place with a tenth of its width to spare on the right: x from 353
        // to 353 + 232 + 23 = 608, y from 184 to 200.
        windowRefreshRect(s.sliderX, s.sliderY, s.sliderX + s.sliderWidth + s.sliderWidth / 10,
                          s.sliderY + s.sliderHeight);
    }
    updateScrollBox(g_eng.slider);
    return true;
}

// ---- alerts -----------------------------------------------------------------------------

void engineerSetAlert(i32 code) {
    ShipRecord* ship = g_eng.shared.ship;
    int row = -1;
    switch (code) {
        case kCodeGreenAlert:
            row = 2;
            break;
        case kCodeYellowAlert:
            row = 1;
            break;
        case kCodeRedAlert:
            row = 0;
            break;
        default:
            debug_printf("engineering:  ERR2! No alert level set for ship %s!!!!\n",
                         ship ? ship->name : "");
            return;
    }
    // The ship is asked first, then the new picture is drawn at once rather than on the next pass.
    // The rows are indexes into kAlerts and must keep its order.
    if (ship) shipRequestAlert(ship, kAlerts[row].word);
    engineerShowAlert(kAlerts[row].word);
    windowRefresh();
}

// ---- the transporter --------------------------------------------------------------------

void transporterEnded() {
    // Only raises flags, because it is called from the very buffer that has to go;
    // engineerTransporterStep destroys that buffer on the next pass.
    g_eng.transFinished = true;
    g_eng.transRunning = false;
}

// The buffer goes before the window it draws in. The id returns to -1, so a second call deletes no
// window.
void dropAnimation() {
    destroyDisplayBuffer(&g_eng.transBuffer);
    if (g_eng.transWindow > 0) wm_delete(g_eng.transWindow);
    g_eng.transWindow = -1;
}

// The transport itself, once the transporter is on: the use behaviour
// again, and the beam-out animation when it answers 0; the transporter
// then goes off.
void transportStep(ShipResource* transporter) {
    if (transporter->use && transporter->use(transporter) == 0 && g_eng.shared.panelOpen) {
        // Any earlier animation is dropped first, since the record holds only one window and one
        // buffer. With the panel closed the use behaviour still runs, but no window is made.
        dropAnimation();
        const int w = 31, h = 148;
        g_eng.transWindow = wm_create(17, 133, w, h, 0, 4);
        if (g_eng.transWindow > 0) {
            wm_show(g_eng.transWindow);
            g_eng.transBuffer = createFlicBuffer(
                g_eng.transWindow, g_eng.transMode == 2 ? "tr_dam02.flc" : "tr_eng02.flc", 0, 0, w,
                h);
            setBufferFlicEndCallback(g_eng.transBuffer, transporterEnded);
            clearBufferFlicFlags(g_eng.transBuffer, 1);
            g_eng.transRunning = true;
            g_eng.transFinished = false;
        }
    }
    // Reached on every path, so the transporter goes off whether or not the use succeeded or an
    // animation started.
    shipTurnOffResource(transporter);
}

// The resource list of a ship, sub-resources after their parent.
template <typename Visit>
void eachResource(ShipResource* const* list, int count, Visit visit) {
    // A null list counts as empty and null entries are skipped. The visitor is copied at each
    // level of sub-resources, so one that counts must capture its counter by reference.
    for (int i = 0; list && i < count; ++i) {
        ShipResource* r = list[i];
        if (!r) continue;
        visit(r);
        eachResource(r->subResources, r->subCount, visit);
    }
}

void playAtPlayer(ShipRecord* ship, const char* sound) {
    if (ship == shipGetPlayer())
        shipPlaySound(ship, sound, nullptr, kSoundFlags, kSoundType, 1, nullptr, nullptr, nullptr);
}

}  // namespace

EngineerShared& engineerShared() { return g_eng.shared; }

void engineerFreeList() {
    EngineerShared& s = g_eng.shared;
    if (s.list) TRACKED_FREE(s.list);
    s.list = nullptr;
    s.count = 0;
}

void engineerFreeTrack() { systemsFreeImage(&g_eng.shared.track); }

// ---- the panel ------------------------------------------------------------------------------

void engineerInterface(ShipRecord* ship, ShipSystem* /*system*/) {
    // panelPass answers false to ask for the end of the panel, on an abort or a screen exit.
    systemsRunStation(ship, setUpPanel, panelPass, tearDownPanel);
}

void engineerButtonHandler(i32 code, int event) {
    // Other event numbers are ignored, so the cases below can treat anything but 0 as 1.
    if (event != 0 && event != 1) return;
    EngineerShared& s = g_eng.shared;
    SystemsState& st = systemsState();
    switch (code) {
        case kCodeEmergencyPower:
            // Both events toggle from the module's flag, not from the button. If no link was found
            // the flag stays 0, and the next pass puts the button back up.
            if (g_eng.emergency)
                engineerEmergencyPowerOff(s.ship);
            else
                engineerEmergencyPowerOn(s.ship);
            break;
        case kCodeEngageSystem: {
            ShipResource* chosen =
                s.selected >= 0 && s.selected < s.count ? s.list[s.selected] : nullptr;
            if (!chosen) {
                if (event == 0) setButton("EngageSystem", 0, kButtonStatePost);  // springs back
            } else if (event == 0) {
                // This button carries a state: event 0 turns the chosen resource on and event 1
                // turns it off.
                shipTurnOnResource(chosen);
            } else {
                shipTurnOffResource(chosen);
            }
            break;
        }
        case kCodeGreenAlert:
        case kCodeYellowAlert:
        case kCodeRedAlert:
            if (event == 1) engineerSetAlert(code);
            break;
        case kCodeTransporter:
            engineerTransporterAnimation(1);
            break;
        case kCodeNothing:
            break;
        case kCodeOtherPanel:
            if (event == 1) {
                // The exit flag ends panelPass at its next check; the mode flag selects damage
                // control, and the leave flag is cleared because the player is changing panels.
                st.systemsScreenExitFlag = 1;
                st.systemsDamageControlMode = 1;
                st.systemsLeaveFlag = 0;
            }
            break;
        default:
            // Any other code is taken as an index into the list. It goes into both selections: one
            // drives the object view and the lit button, the other waits to become the chosen
            // resource.
            st.stationSelection = code;
            st.stationButtonSelection = code;
            break;
    }
}

int engineerPowerSliderRange(ShipResource* resource, i32* a, i32* b, i32* range, i32* upper,
                             i32* lower) {
    i32 requested = 0, need = 0, powered = 0, limit = 0, spare = 0;
    i32 value = getResourceReadout(resource, &requested, &need, &powered, &limit, &spare);
    if (!resource) value = 0;
    // With nothing chosen the slider reads zero although the box still holds a resource. The range
    // and the upper limit are passed on unchanged.
    if (g_eng.sliderLive == -1) {
        requested = need = 0;
        value = 0;
    }
    if (a) *a = requested;
    if (b) *b = need;
    if (range) *range = powered;
    if (upper) *upper = limit;
    if (lower) *lower = 0;
    return value;
}

void engineerPowerSliderSet(ShipResource* resource, int value) {
    // A move counts only for a live selection that is switched on; otherwise the level is left
    // alone.
    if (g_eng.sliderLive == -1 || !resource || !(resource->flags & kResOn)) return;
    setResourceLevel(resource, value);
}

void engineerDrawLabel(int entry, int font, u32 flags, int x, int y, int width, bool centred) {
    const char* text = stringsGet(kGameStrings, entry);
    if (!text) return;
    if (centred) {
        const FontScope scope(font);
        // Measured in the label's own font, which is set for this block only. For a width of 85
        // and a text of 45, x moves right by 20; a text wider than the field keeps its left edge.
        const int w = text_width ? text_width(text) : 0;
        x += std::max(0, (width - w) / 2);
    }
    windowDrawTextFont(text, width, x, y, flags, font);
}

void engineerDrawReadoutField(int x, int y, float value) {
    // The box is blacked out first, so a blank value erases the old number and a shorter text
    // leaves no remains.
    windowFillRect(x, y, kReadoutWidth, kReadoutHeight, 0.0f, 0.0f, 0.0f);
    char text[16];
    engineerReadoutText(value, text, sizeof text);
    if (text[0]) windowDrawTextFont(text, kReadoutWidth, x, y, kReadoutFlags, 100);
    windowRefreshRect(x, y, x + kReadoutWidth - 1, y + kReadoutHeight - 1);
}

// Writes a fraction as three digits and a per cent sign, cutting the decimals: 0.5 gives 050% and
// 12.0 gives 999%. The limit is tested before the conversion to int, so a huge value can't
// overflow it.
void engineerReadoutText(float value, char* text, int size) {
    if (size <= 0) return;
    text[0] = '\0';
    if (!(value >= 0.0f)) return;  // negative (or not a number): blank
    const float percent = value * 100.0f;
    const int shown =
        percent >= static_cast<float>(kReadoutLimit) ? kReadoutLimit : static_cast<int>(percent);
    std::snprintf(text, static_cast<size_t>(size), "%03d%%", shown);
}

float engineerPowerUse(const ShipRecord* ship) {
    // No generator gives -1, which the readout shows as blank, unlike a generator with no
    // capacity, which shows 000%.
    const ShipGenerator* power = ship ? ship->primaryGenerator : nullptr;
    if (!power) return -1.0f;
    // A power source of no capacity reads 0.
    if (power->output <= 0) return 0.0f;
    return static_cast<float>(power->unitsInUse) / static_cast<float>(power->output);
}

void engineerDrawReadouts(ShipResource* resource) {
    const EngineerShared& s = g_eng.shared;
    // The resource's own ship is preferred for the power figure; the panel's ship serves when
    // nothing is chosen or the resource has no ship.
    const ShipRecord* owner = resource && resource->ship ? resource->ship : s.ship;
    const float used = engineerPowerUse(owner);
    float level = -1.0f;
    // A level of 30 out of 40 gives 0.75, shown as 075%. A listed parent may have no capacity of
    // its own, only sub-resources that do, so its efficiency stands in and nothing is divided by
    // zero.
    if (resource)
        level = resource->capacity != 0
                    ? static_cast<float>(resource->level) / static_cast<float>(resource->capacity)
                    : getResourceEfficiency(resource);
    const int x = s.sliderX - kReadoutWidth;
    engineerDrawReadoutField(x, 120, used);
    engineerDrawReadoutField(x, 152, resource ? resource->health : -1.0f);
    engineerDrawReadoutField(x, s.sliderY, level);
}

void engineerShowAlert(u32 alert) {
    const AlertRow* row = nullptr;
    for (const AlertRow& r : kAlerts)
        if (r.word == alert) row = &r;
    // An unknown word leaves both the picture and alertShown as they were.
    if (!row) return;
    // The old animation must go first, or it could go on drawing over a still picture.
    destroyDisplayBuffer(&g_eng.alertBuffer);
    if (row->animated)
        g_eng.alertBuffer = createFlicBuffer(windowGetCurrentId(), row->file, 569, 220, 62, 49);
    else
        windowDrawPictureAt(row->file, 569, 220, 62, 49);
    g_eng.alertShown = alert;
}

// ---- emergency power ------------------------------------------------------------------------

void engineerEmergencyPowerOn(ShipRecord* ship) {
    if (!ship) return;
    int links = 0;
    eachResource(ship->resources, ship->resourceCount, [&](ShipResource* r) {
        // Only resources queued for repair get emergency power; their sub-resources are tested
        // separately by their own flag.
        if (!(r->flags & kResRepairQueued)) return;
        for (int i = 0; r->links && i < r->linkCount; ++i) {
            PowerLink* link = r->links[i];
            if (!link || !(link->flags & kEmergencyLink)) continue;
            powerLinkConnect(link);
            ++links;
        }
    });
    // With no such link the state stays off and no sound is played.
    if (links == 0) return;
    g_eng.emergency = 1;
    playAtPlayer(ship, "emerpowr");
}

void engineerEmergencyPowerOff(ShipRecord* ship) {
    if (!ship) return;
    int done = 0;
    eachResource(ship->resources, ship->resourceCount, [&](ShipResource* r) {
        // Unlike switching on, this ignores the repair flag, so links are also cut on resources
        // that have left the repair queue since.
        for (int i = 0; r->links && i < r->linkCount; ++i) {
            PowerLink* link = r->links[i];
            if (link && (link->flags & kEmergencyLink) && powerLinkDisconnect(link) == kLinkOk)
                ++done;
        }
    });
    // The state goes off even if nothing was disconnected; only the sound depends on a successful
    // disconnection.
    g_eng.emergency = 0;
    if (done > 0) playAtPlayer(ship, "powrdown");
}

int engineerEmergencyPowerState(const ShipRecord* ship) {
    if (!ship) return 0;
    // One connected emergency link anywhere in the tree is enough.
    int on = 0;
    eachResource(ship->resources, ship->resourceCount, [&](ShipResource* r) {
        for (int i = 0; r->links && i < r->linkCount; ++i) {
            const PowerLink* link = r->links[i];
            if (link && (link->flags & kEmergencyLink) && (link->flags & kLinkConnected)) on = 1;
        }
    });
    return on;
}

int engineerEmergencyPowerFlag() { return g_eng.emergency; }

// ---- lists ----------------------------------------------------------------------------------

int engineerSystemTreeTest(const ShipResource* resource) {
    // A hidden resource hides its whole branch, since its sub-resources aren't looked at.
    if (!resource || (resource->flags & kResHidden)) return 0;
    if (resource->capacity != 0) return 1;
    for (int i = 0; resource->subResources && i < resource->subCount; ++i)
        if (engineerSystemTreeTest(resource->subResources[i])) return 1;
    return 0;
}

void engineerFilterList(ShipResource** list, int* count, EngineerListTest test) {
    if (!list || !count || !test) return;
    int kept = 0;
    // Packs the list in place and keeps its order: A, B, C with B refused becomes A, C, null and a
    // count of 2. The array itself isn't reallocated, so its owner still frees the same pointer.
    for (int i = 0; i < *count; ++i)
        if (test(list[i])) list[kept++] = list[i];
    for (int i = kept; i < *count; ++i) list[i] = nullptr;
    *count = kept;
}

// ---- the transporter ------------------------------------------------------------------------

void engineerTransporterAnimation(int mode) {
    // One animation at a time: requests are ignored until the end callback or
    // engineerTransporterStop clears the flag.
    if (g_eng.transRunning) return;
    ShipResource* transporter = shipFindResource(g_eng.shared.ship, "Transporter");
    if (!transporter) return;
    // Stored before the transporter is switched on, because transportStep runs as a callback and
    // reads the mode from here: 2 picks one film, any other value the second.
    g_eng.transMode = mode;
    if (!(transporter->flags & kResOn))
        shipTurnOnResourceThen(transporter, transportStep);
    else if (transporter->use && transporter->use(transporter) == 0)
        transportStep(transporter);
}

void engineerTransporterStep() {
    // Called on each pass, but acts only once after an animation has ended.
    if (!g_eng.transFinished) return;
    dropAnimation();
    g_eng.transFinished = false;
}

void engineerTransporterStop() {
    // Unlike engineerTransporterStep this doesn't wait for the end, so tearDownPanel can cut a
    // running animation short.
    dropAnimation();
    g_eng.transRunning = false;
    g_eng.transFinished = false;
}

void engineerMarkPowerDirty() { g_eng.powerDirty = 1; }

u8 engineerInterfaceColour() { return color_inverse_map[kInterfaceGrey]; }

void engineerReset() {
    // Each owned object is released before the record is overwritten below, which would otherwise
    // lose the pointers. Window buttons, regions and the palette aren't touched here; those belong
    // to tearDownPanel.
    engineerTransporterStop();
    destroyDisplayBuffer(&g_eng.alertBuffer);
    for (DisplayBuffer*& gauge : g_eng.gauges) destroyDisplayBuffer(&gauge);
    destroyDisplayBuffer(&g_eng.icon);
    destroyDisplayBuffer(&g_eng.idle);
    destroyScrollBox(g_eng.slider);
    if (g_eng.buttonIds) TRACKED_FREE(g_eng.buttonIds);
    systemsFreeImage(&g_eng.buttons);
    systemsFreeImage(&g_eng.knob);
    engineerFreeTrack();
    engineerFreeList();
    g_eng = EngineerModule{};
}
