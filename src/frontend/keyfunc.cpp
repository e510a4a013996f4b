/*
 * Holds the handlers behind the numbered key functions and the table that maps each number to its
 * handler. Handlers take no arguments, so an axis, index, level or action is fixed as a template
 * parameter and every variant is a function of its own. Nearly all look up the player's ship on
 * each call and do nothing without one; the work itself is passed on to the ship, station,
 * submenu, script and network code. Submenu handlers also close the submenu, and what they need
 * from it must be read before that. The only state kept between calls is the handle of a pending
 * hail.
 */
#include "frontend/keyfunc.h"

#include <algorithm>
#include <string>

#include "engine3d/view.h"
#include "frontend/hooks.h"
#include "frontend/keybind.h"
#include "frontend/submenu.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/gfx/color.h"
#include "net/netchat.h"
#include "net/netsettings.h"
#include "net/network.h"
#include "script/intrpret.h"
#include "shell/config.h"
#include "shell/event.h"
#include "shell/settings.h"
#include "ship/bridge/screen.h"
#include "ship/bridge/target.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/combat/tractorbeam.h"
#include "ship/control/alert.h"
#include "ship/control/cloak.h"
#include "ship/control/comm.h"
#include "ship/control/control.h"
#include "ship/control/probe.h"
#include "ship/control/viewdir.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/warp.h"
#include "space/world/viewchain.h"
#include "station/engineer.h"
#include "station/scriptkey.h"
#include "station/stations.h"
#include "toolkit/controls.h"

namespace {

// Share of the forward acceleration that thrusting backwards along axis 2 gets.
constexpr float kReverseThrust = 0.5f;
constexpr u32 kObjectivesMode = 0x400;
// Each mask pairs a settled state with the transition leading to it, so cloakToggle can reverse a
// change that is still under way.
constexpr u32 kCloakedStates = kShipCloaking | kShipCloaked;
constexpr u32 kUncloakedStates = kShipDecloaking | kShipVisible;
// The interface modes that cycleInterface may step through.
constexpr u32 kTabModes = 0x1 | 0x2 | 0x4;

// The forward speeds of slots 81-90, as fractions of MaxVelocity; slots
// 100-109 set the same backwards.
constexpr float kSpeeds[10] = {0.1f,        0.2f,  0.25f, 1.0f / 3.0f, 0.5f,
                               2.0f / 3.0f, 0.75f, 0.8f,  0.9f,        1.0f};

// Shared by commItem, which schedules the hail, hailNow, which runs it, and keyFunctionsReset,
// which cancels it.
struct KeyFunctionsState {
    EventHandle hail = kNoEvent;  // the pending use of the Comm resource
};

KeyFunctionsState g_functions;

// ---- motion ---------------------------------------------------------------------------------

template <int Axis, int Sign>
void thrust() {
    ShipRecord* ship = shipGetPlayer();
    if (!ship) return;
    // An impulse resource that is switched off blocks thrust; a ship without one is not blocked.
    if (ship->impulse && !(ship->impulse->flags & kResOn)) return;
    float step = ship->maxAcceleration[Axis];
    if (Sign < 0) {
        step = -step;
        // Only backward thrust is weakened: with a maxAcceleration[2] of 10 the step is 10
        // forwards and -5 backwards, while axes 0 and 1 push equally both ways.
        if (Axis == 2) step *= kReverseThrust;
    }
    // The change is built as a full vector with one non-zero component, so a single call serves
    // all three axes.
    float change[3] = {0.0f, 0.0f, 0.0f};
    change[Axis] = step;
    shipChangeVelocity(ship, change[0], change[1], change[2]);
}

// Each call adds one step of the axis's maximum angular acceleration to the current rate, so
// repeated calls build up the turn. Unlike thrust, this does not depend on the impulse resource.
template <int Axis, int Sign>
void turn() {
    ShipRecord* ship = shipGetPlayer();
    if (!ship) return;
    const float step = ship->maxAngularAcceleration[Axis];
    shipSetAngularVelocity(ship, Axis, ship->angularVelocity[Axis] + (Sign > 0 ? step : -step));
    // Records that the player steered during this pass; thrust and the speed keys leave no such
    // mark.
    keyMarkRotationTouched();
}

// Clears the velocity on all three axes but leaves the angular velocity alone, so a turning ship
// keeps turning. Slot 91's stop clears only component 2.
void fullStop() {
    ShipRecord* ship = shipGetPlayer();
    if (!ship) return;
    for (float& v : ship->velocity) v = 0.0f;
}

// Sets component 2 of the velocity at once, without acceleration or an impulse check, and keeps
// any sideways drift. With a maxVelocity of 80, speed<4, 1> gives 80 * 0.5 = 40 and speed<4, -1>
// gives -40.
template <int Index, int Sign>
void speed() {
    ShipRecord* ship = shipGetPlayer();
    if (ship) ship->velocity[2] = ship->maxVelocity * kSpeeds[Index] * static_cast<float>(Sign);
}

// Ends forward or backward motion only; sideways and vertical velocity stay.
void stop() {
    if (ShipRecord* ship = shipGetPlayer()) ship->velocity[2] = 0.0f;
}

// ---- the view -------------------------------------------------------------------------------

void zoomIn() {
    View3D* view = viewCurrent();
    // At the limit already, so the view is not set again.
    if (!view || !(view->fieldOfView > kFieldOfViewMin)) return;
    // A narrower field of view magnifies: 60 becomes 45, and the last step is cut off at the
    // minimum.
    viewSetFieldOfView(view, std::max(view->fieldOfView * 0.75f, kFieldOfViewMin));
}

// Widens by 4/3, the inverse of zoomIn's 0.75, so 45 goes back to 60. The pair cancels out only
// while neither step is cut off at a limit.
void zoomOut() {
    View3D* view = viewCurrent();
    if (!view || !(view->fieldOfView < kFieldOfViewMax)) return;
    viewSetFieldOfView(view, std::min(view->fieldOfView * (4.0f / 3.0f), kFieldOfViewMax));
}

void fieldOfViewReset() {
    if (View3D* view = viewCurrent()) viewSetFieldOfView(view, kFieldOfViewReset);
}

// The bridge's full view and back, while its first screen shows; the
// choice goes into the option word and "options.cfg".
void fullViewToggle() {
    ShipRecord* ship = shipGetPlayer();
    // Works only while the ship's active screen level is the first one; on a deeper level the key
    // does nothing and the stored option stays as it was.
    if (!ship || ship->screens != &ship->screenLevels[0]) return;
    const BridgeScreen* current = ship->screens->current;
    // A level without a current screen compares as an empty name and so matches neither screen
    // below.
    const char* name = current ? current->name : "";
    bool full = false;
    const char* next = nullptr;
    if (host::equalNoCase(name, "Mainview")) {
        next = "Fullview";
        full = true;
    } else if (host::equalNoCase(name, "Fullview")) {
        next = "Mainview";
    }
    if (next) {
        shipSelectScreen(ship, next);
        // The new screen is entered right away only when the ship's object is part of the view;
        // otherwise it is just selected.
        if (viewContains(shipGetObject3D(ship))) shipEnterBridgeScreen(ship, color_table_palette);
    }
    full ? optionsSetFlag(kOptFullscreen) : optionsClearFlag(kOptFullscreen);
    writeConfigLine(kOptionsFile, full ? "fullscreen = 1\n" : "fullscreen = 0\n");
}

template <int Direction>
void viewDirection() {
    if (shipGetPlayer()) shipSetViewDirection(Direction);
}

void shipCycleCamera() {
    if (shipGetPlayer()) shipStepCameraMode();
}

// ---- stations -------------------------------------------------------------------------------

using StationEntryFn = void (*)(ShipRecord* ship, ShipSystem* system);

// The station switches of the stations submenu: the system by name on the
// player's ship, then its station.
template <StationEntryFn Entry>
void enterStation(const char* systemName) {
    // Runs before the checks, so the stations submenu closes even when there is no ship or the
    // named system is missing.
    keyResetSubmenu();
    ShipRecord* ship = shipGetPlayer();
    if (!ship) return;
    ShipSystem* system = shipFindSystem(ship, systemName);
    if (!system) return;
    // The beep sounds only once the system is found, so a refused switch is silent.
    playBeepreSound();
    Entry(ship, system);
}

// These wrappers supply the system name, since a string literal cannot be a template argument.
// Science and the library share the "Science" system, damage control and engineering the
// "Engineering" system; only the entry function tells them apart.
void toNavigation() { enterStation<doNav>("Navigation"); }
void toHelm() { enterStation<doHelm>("Helm"); }
void toScience() { enterStation<doScience>("Science"); }
void toCommunications() { enterStation<doComm>("Communications"); }
void toLibrary() { enterStation<doLibrary>("Science"); }
void toDamageControl() { enterStation<doDamageControl>("Engineering"); }
void toEngineering() { enterStation<doEng>("Engineering"); }

// ---- the ship's systems -----------------------------------------------------------------------

void quit() { frontendGameHooks().quit(); }

// Scans the target: the Sensors resource's use behaviour, then (when it
// was used) the ship's scan handler.
void scan() {
    ShipRecord* ship = shipGetPlayer();
    ShipResource* sensors = ship ? ship->sensors : nullptr;
    if (!sensors || !sensors->use) return;
    // A result of 0 counts as used; any other value skips the scan handler.
    if (sensors->use(sensors) == 0) shipCallScanHandler(ship);
}

// Adapts an action that takes a ship to the table's argument-free handlers and supplies the null
// check, so such actions may rely on a valid ship.
template <void (*Action)(ShipRecord*)>
void onPlayer() {
    if (ShipRecord* ship = shipGetPlayer()) Action(ship);
}

// Has exactly the signature onPlayer expects of its action.
void useProbe(ShipRecord* ship) { shipUseProbe(ship); }

// The objectives panel and back: the interface that can show mode 0x400.
void objectivesToggle() {
    debug_printf("Objectives Menu\n");
    ShipRecord* ship = shipGetPlayer();
    if (!ship) return;
    BridgeInterface* face = shipFindInterfaceByMode(ship, kObjectivesMode);
    if (!face || !(face->validModes & kObjectivesMode)) return;
    if (face->currentMode != kObjectivesMode) {
        shipSetInterfaceMode(face->name, kObjectivesMode);
        return;
    }
    // Leaving the panel needs another mode to go to. Bits outside kModeMask are dropped first
    // because they are not modes; if nothing remains, the panel stays as it is.
    const u32 others = face->validModes & kModeMask & ~kObjectivesMode;
    // Adding 1 to the complement gives the two's complement negative, and the AND keeps the lowest
    // set bit: 0x6 yields 0x2.
    if (others) shipSetInterfaceMode(face->name, others & (~others + 1));  // the lowest bit
}

// Takes effect only when the ship has an interface offering the submenu panel mode.
void emergencyPower() {
    ShipRecord* ship = shipGetPlayer();
    if (ship && shipFindInterfaceByMode(ship, kSubmenuPanelMode)) engineerEmergencyPowerOn(ship);
}

void cycleInterface() {
    if (shipGetPlayer()) shipCycleInterfaceMode("main", 1, kTabModes);
}

// A ship still cloaking is turned back to decloaking and the other way round. A ship in none of
// the four states is left alone.
void cloakToggle(ShipRecord* ship) {
    if (ship->flags & kCloakedStates)
        shipDecloak(ship);
    else if (ship->flags & kUncloakedStates)
        shipCloak(ship);
}

template <bool On>
void shieldsSwitch() {
    ShipRecord* ship = shipGetPlayer();
    if (!ship) return;
    // A ship without a shields resource skips the switch, but the submenu still closes.
    if (ship->shields) On ? shipTurnOnResource(ship->shields) : shipTurnOffResource(ship->shields);
    keyResetSubmenu();
}

// The adjust submenu's resource on or off.
template <bool On>
void submenuResourceSwitch() {
    // The resource belongs to the open submenu, so it is fetched before the reset below closes
    // that submenu.
    if (ShipResource* resource = keySubmenuResource())
        On ? shipTurnOnResource(resource) : shipTurnOffResource(resource);
    keyResetSubmenu();
}

// The submenu reset matters when the alert was picked from its submenu; these slots can also be
// bound to keys of their own.
template <u32 Level>
void alert() {
    ShipRecord* ship = shipGetPlayer();
    if (!ship) return;
    shipRequestAlert(ship, Level);
    keyResetSubmenu();
}

// The weapons submenu's items: manual fire of a weapon is its targeting
// mode.
template <void (*Toggle)(ShipRecord*)>
void manualToggle() {
    ShipRecord* ship = shipGetPlayer();
    if (!ship) return;
    Toggle(ship);
    keyResetSubmenu();
}

// ---- submenu items ----------------------------------------------------------------------------

template <int Item>
void shieldFacing() {
    keyShieldFacing(Item);
}
template <int Item>
void powerItem() {
    keyPowerItem(Item);
}
template <int Item>
void damageControlItem() {
    keyDamageControlItem(Item);
}
template <int Item>
void subtargetItem() {
    keySubtargetItem(Item);
}

void scrollDown() { keySubmenuScroll(1); }
void scrollUp() { keySubmenuScroll(0); }

// The hail opens at the next timed-event pass: the Comm resource's use
// behaviour on the player's ship.
void hailNow(void* /*argument*/) {
    // The event has fired, so its handle is dropped before anything else and commItem will not try
    // to remove it.
    g_functions.hail = kNoEvent;
    // Ship and resource are looked up afresh because either may have changed since the selection
    // was made.
    ShipRecord* ship = shipGetPlayer();
    ShipResource* comm = ship ? ship->comm : nullptr;
    if (comm && comm->use) comm->use(comm);
}

// Communications target item: entry `Item` of the Comm resource's list.
template <int Item>
void commItem() {
    ShipRecord* ship = shipGetPlayer();
    ShipResource* comm = ship ? ship->comm : nullptr;
    const auto* list = comm ? static_cast<const CommList*>(comm->kindData) : nullptr;
    // A key beyond the list is ignored and the submenu stays open: with 3 entries, items 0-2 work
    // and 3-9 do nothing.
    if (!list || Item >= list->count) return;
    shipSetCommSelection(ship, Item);
    // A later selection replaces a hail that has not opened yet.
    if (g_functions.hail != kNoEvent && eventExists(g_functions.hail))
        eventRemove(g_functions.hail);
    g_functions.hail = kNoEvent;
    keyResetSubmenu();
    // The handle is kept so that a later selection or keyFunctionsReset can cancel the hail before
    // it opens.
    g_functions.hail = EVENT_ADD(hailNow, nullptr, 0);
}

// Script key item: the set's record `Item` is copied, the submenu closed
// (which frees the set), then its procedure called.
template <int Item>
void scriptItem() {
    int count = 0;
    const ScriptKey* keys = keyScriptKeys(&count);
    // An empty set has nothing to choose, so the submenu closes; a key past the end of a filled
    // set, below, leaves it open.
    if (!keys || count < 1) {
        keyResetSubmenu();
        return;
    }
    if (Item >= count) return;
    const ScriptKey key = keys[Item];
    // Copying the record copies only the text pointer, and the characters go away with the set, so
    // they need a copy of their own.
    const std::string text = key.text ? key.text : "";
    keyResetSubmenu();
    // The record holds a handle, not a pointer, so a program that ended while the submenu was open
    // shows up here as null.
    ScriptProgram* program = interpretProgramFromHandle(key.program);
    if (!program) {
        debug_printf("Script key %d: its program has ended\n", Item);
        return;
    }
    // After the reset key.text serves only as a null test, and the characters come from the copy.
    // A record without text thus passes null, not an empty string.
    keyScriptCall(program, key.procedure, key.tag, key.value, key.text ? text.c_str() : nullptr);
}

// Chat macros, while a network game runs.
template <int Macro>
void playMacro() {
    if (networkIsOpen()) netchatPlayMacro(Macro);
}
template <int Macro>
void recordMacro() {
    if (networkIsOpen()) netchatRecordMacro(Macro);
}

// ---- the table ------------------------------------------------------------------------------

constexpr KeySlot kNoSlot = {nullptr, -1, kListNone};

// An entry's position is its function number, the one stored in binding files, so inserting,
// removing or reordering entries would make saved keys trigger other functions. The kNoSlot
// entries keep unused numbers occupied. For example, entry 85 is speed<4, 1> and entry 104 is
// speed<4, -1>. Too many entries fail to compile, but too few would leave zeroed ones at the end
// without an error.
constexpr KeySlot kSlots[kKeyFunctionCount] = {
    {zoomIn, 425, kListAscii},
    {zoomOut, 426, kListAscii},
    {fieldOfViewReset, 427, kListAscii},
    {thrust<2, 1>, 428, kListDirect},
    {thrust<2, -1>, 429, kListDirect},
    {turn<2, 1>, 430, kListDirect},
    {turn<2, -1>, 431, kListDirect},
    {thrust<1, 1>, 432, kListShift},
    {thrust<1, -1>, 433, kListShift},
    {thrust<0, -1>, 434, kListShift},
    {thrust<0, 1>, 435, kListShift},
    {turn<0, 1>, 436, kListDirect},
    {turn<0, -1>, 437, kListDirect},
    {turn<1, -1>, 438, kListDirect},
    {turn<1, 1>, 439, kListDirect},
    {fullStop, 440, kListDirect},
    {onPlayer<shipTargetNextShip>, 441, kListAscii},
    {onPlayer<shipTargetPrevShip>, 442, kListAscii},
    {onPlayer<shipNextSubtarget>, 446, kListDirect},
    {keyFireSecondary, 447, kListDirect},
    {keyFirePrimary, 448, kListDirect},
    {onPlayer<shipToggleTractor>, 449, kListAscii},
    {onPlayer<warpEngage>, 451, kListAscii},
    kNoSlot,  // 23
    {fullViewToggle, 455, kListAscii},
    {toNavigation, 462, kListNone},
    {toHelm, 463, kListNone},
    {toScience, 464, kListNone},
    {toCommunications, 465, kListNone},
    {toLibrary, 466, kListNone},
    {toDamageControl, 467, kListNone},
    {toEngineering, 468, kListNone},
    {quit, 456, kListNone},
    {keyExitMission, -1, kListNone},
    {keyShowHelp, 454, kListAscii},
    {scan, 457, kListAscii},
    {onPlayer<shipUseTransporter>, 450, kListAscii},
    kNoSlot,  // 37
    kNoSlot,  // 38
    {objectivesToggle, 461, kListAscii},
    {keyShieldsSubmenu, 495, kListAscii},
    {keyDamageControlSubmenu, 491, kListAscii},
    {keyPowerSubmenu, 492, kListAscii},
    {keyCommSubmenu, 493, kListAscii},
    {keyAlertSubmenu, 494, kListAscii},
    {keyStationsSubmenu, 496, kListAscii},
    {keySubtargetSubmenu, 479, kListAscii},
    {emergencyPower, 490, kListAscii},
    {keyResetSubmenu, -1, kListNone},
    {keySubmenuValueUp, 469, kListNone},
    {keySubmenuValueDown, 470, kListNone},
    kNoSlot,  // 51
    kNoSlot,  // 52
    {shieldsSwitch<true>, 471, kListNone},
    {shieldsSwitch<false>, 472, kListNone},
    {shieldFacing<0>, 473, kListNone},
    {shieldFacing<1>, 474, kListNone},
    {shieldFacing<2>, 475, kListNone},
    {shieldFacing<3>, 476, kListNone},
    {shieldFacing<4>, 477, kListNone},
    {shieldFacing<5>, 478, kListNone},
    {powerItem<0>, -1, kListNone},
    {powerItem<1>, -1, kListNone},
    {powerItem<2>, -1, kListNone},
    {powerItem<3>, -1, kListNone},
    {powerItem<4>, -1, kListNone},
    {powerItem<5>, -1, kListNone},
    {powerItem<6>, -1, kListNone},
    {powerItem<7>, -1, kListNone},
    {powerItem<8>, -1, kListNone},
    {powerItem<9>, -1, kListNone},
    {damageControlItem<0>, -1, kListNone},
    {damageControlItem<1>, -1, kListNone},
    {damageControlItem<2>, -1, kListNone},
    {damageControlItem<3>, -1, kListNone},
    {damageControlItem<4>, -1, kListNone},
    {damageControlItem<5>, -1, kListNone},
    {damageControlItem<6>, -1, kListNone},
    {damageControlItem<7>, -1, kListNone},
    {damageControlItem<8>, -1, kListNone},
    {damageControlItem<9>, -1, kListNone},
    {speed<0, 1>, -1, kListAscii},
    {speed<1, 1>, -1, kListAscii},
    {speed<2, 1>, -1, kListAscii},
    {speed<3, 1>, -1, kListAscii},
    {speed<4, 1>, -1, kListAscii},
    {speed<5, 1>, -1, kListAscii},
    {speed<6, 1>, -1, kListAscii},
    {speed<7, 1>, -1, kListAscii},
    {speed<8, 1>, -1, kListAscii},
    {speed<9, 1>, -1, kListAscii},
    {stop, -1, kListAscii},
    {subtargetItem<0>, -1, kListNone},
    {subtargetItem<1>, -1, kListNone},
    {subtargetItem<2>, -1, kListNone},
    {subtargetItem<3>, -1, kListNone},
    {subtargetItem<4>, -1, kListNone},
    {subtargetItem<5>, -1, kListNone},
    {subtargetItem<6>, -1, kListNone},
    {subtargetItem<7>, -1, kListNone},
    {speed<0, -1>, -1, kListAscii},
    {speed<1, -1>, -1, kListAscii},
    {speed<2, -1>, -1, kListAscii},
    {speed<3, -1>, -1, kListAscii},
    {speed<4, -1>, -1, kListAscii},
    {speed<5, -1>, -1, kListAscii},
    {speed<6, -1>, -1, kListAscii},
    {speed<7, -1>, -1, kListAscii},
    {speed<8, -1>, -1, kListAscii},
    {speed<9, -1>, -1, kListAscii},
    {submenuResourceSwitch<true>, 480, kListNone},
    {submenuResourceSwitch<false>, 481, kListNone},
    {alert<kShipGreenAlert>, 484, kListAscii},
    {alert<kShipYellowAlert>, 485, kListAscii},
    {alert<kShipRedAlert>, 486, kListAscii},
    {onPlayer<useProbe>, 458, kListAscii},
    {onPlayer<shipToggleRadarRange>, 459, kListAscii},
    {onPlayer<shipTargetNext>, 443, kListDirect},
    {onPlayer<shipTargetPrev>, 444, kListDirect},
    {onPlayer<shipTargetNearest>, 445, kListDirect},
    {cycleInterface, 460, kListAscii},
    {onPlayer<cloakToggle>, 452, kListAscii},
    {commItem<0>, -1, kListNone},
    {commItem<1>, -1, kListNone},
    {commItem<2>, -1, kListNone},
    {commItem<3>, -1, kListNone},
    {commItem<4>, -1, kListNone},
    {commItem<5>, -1, kListNone},
    {commItem<6>, -1, kListNone},
    {commItem<7>, -1, kListNone},
    {commItem<8>, -1, kListNone},
    {commItem<9>, -1, kListNone},
    {onPlayer<shipToggleDisabling>, 453, kListAscii},
    {keyWeaponsSubmenu, 497, kListAscii},
    {manualToggle<shipToggleBeamTargeting>, 482, kListAscii},
    {manualToggle<shipToggleTorpedoTargeting>, 483, kListAscii},
    {playMacro<0>, -1, kListAscii},
    {playMacro<1>, -1, kListAscii},
    {playMacro<2>, -1, kListAscii},
    {playMacro<3>, -1, kListAscii},
    {recordMacro<0>, -1, kListAscii},
    {recordMacro<1>, -1, kListAscii},
    {recordMacro<2>, -1, kListAscii},
    {recordMacro<3>, -1, kListAscii},
    {scriptItem<0>, -1, kListNone},
    {scriptItem<1>, -1, kListNone},
    {scriptItem<2>, -1, kListNone},
    {scriptItem<3>, -1, kListNone},
    {scriptItem<4>, -1, kListNone},
    {scriptItem<5>, -1, kListNone},
    {scriptItem<6>, -1, kListNone},
    {scriptItem<7>, -1, kListNone},
    {scriptItem<8>, -1, kListNone},
    {scriptItem<9>, -1, kListNone},
    {scrollDown, -1, kListNone},
    {scrollUp, -1, kListNone},
    {viewDirection<2>, 674, kListAscii},
    {viewDirection<0>, 675, kListAscii},
    {viewDirection<1>, 676, kListAscii},
    {viewDirection<3>, 677, kListAscii},
    {shipCycleCamera, 678, kListAscii},
};

}  // namespace

// The table is constant, so a list type changed by remapping has to be kept in a copy elsewhere.
const KeySlot* keySlotTable() { return kSlots; }

void keyFirePrimary() {
    ShipRecord* ship = shipGetPlayer();
    if (!ship || !keyFireKeysEnabled()) return;
    // Only the aft view fires aft; every other view direction, the side views included, fires
    // forward.
    const int direction = shipGetViewDirection() == kViewAft ? kFireAft : kFireForward;
    shipPlayerFire(ship, kFirePrimary | direction);
}

// Follows the same rules as keyFirePrimary and differs only in the weapon flag combined with the
// direction.
void keyFireSecondary() {
    ShipRecord* ship = shipGetPlayer();
    if (!ship || !keyFireKeysEnabled()) return;
    const int direction = shipGetViewDirection() == kViewAft ? kFireAft : kFireForward;
    shipPlayerFire(ship, kFireSecondary | direction);
}

// Cancels a hail still waiting, so it cannot open after the reset, and then clears the state.
// Calling it with nothing pending is harmless.
void keyFunctionsReset() {
    if (g_functions.hail != kNoEvent && eventExists(g_functions.hail))
        eventRemove(g_functions.hail);
    g_functions = KeyFunctionsState{};
}
