/*
 * Connects the front end to the layers on both sides of it through structs of function pointers.
 * Calls up into the game go through one table, g_game, which starts with harmless defaults and is
 * replaced or restored as a whole by frontendSetGameHooks. For the layers below,
 * frontendInstallHooks fills one constant table per layer and hands each to that layer's setter.
 * Small adapters in between give front-end functions the exact signatures those tables need.
 */
#include "frontend/hooks.h"

#include "ai/kernel/agent.h"
#include "frontend/credits.h"
#include "frontend/dialogmedia.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "frontend/menupages.h"
#include "frontend/message.h"
#include "frontend/optwidgets.h"
#include "frontend/submenu.h"
#include "media/hooks.h"
#include "media/movie.h"
#include "net/hooks.h"
#include "shell/hooks.h"
#include "ship/hooks.h"
#include "station/frontlink.h"
#include "toolkit/hooks.h"

namespace {

int notInSpace() { return 0; }
void nothing() {}
int noSteering() { return 0; }
void noPause(int /*on*/) {}
void noToggle(int /*joystick*/) {}
// Ignores the slot and answers 1, unlike the zero answers above, because 0 here would mean a
// refused save.
int anySave(int /*slot*/) { return 1; }

// Every member is filled, so callers can call through the defaults without testing for null. The
// initializers must keep the order in which the struct declares its members.
constexpr FrontendGameHooks kGameDefaults = {.inSpace = notInSpace,
                                             .enterSpace = nothing,
                                             .leaveSpace = nothing,
                                             .quit = nothing,
                                             .joystickEnabled = noSteering,
                                             .pause = noPause,
                                             .closeSpaceView = nothing,
                                             .toggleJoystick = noToggle,
                                             .savedGameLoadable = anySave};

// Built from a constant, so it already holds the defaults before any run-time initializer in the
// program can call a hook.
FrontendGameHooks g_game = kGameDefaults;

// Gives the ship's logMessage hook a plain one-argument function; any result of mmLogMessage is
// dropped.
void logLine(const char* text) { mmLogMessage(text); }

// The mission options' slider is the options' own.
void* netSliderCreate(const char* label, int x, int y, void (*moved)(int), int position) {
    return optionsCreateSlider(label, x, y, moved, position);
}
// The cast from void* is unchecked, so the handle must be one that netSliderCreate returned; the
// same holds for polling.
void netSliderDelete(void* slider) { optionsDeleteSlider(static_cast<OptionsSlider*>(slider)); }
void netSliderPoll(void* slider) { optionsPollSlider(static_cast<OptionsSlider*>(slider)); }

// The set-up screens' list: the menu's shared list, its bar and list
// following each other.
void netListCreate(int x, int y, const char* const* items, int count, void (*onSelect)(int)) {
    // No handle comes back: the caller's onSelect is placed between the two callbacks that keep
    // bar and list in step, so the argument order matters.
    menuScrollListCreate(x, y, items, count, menuListFollowsScroll, onSelect, menuScrollFollowsList,
                         nullptr);
}

}  // namespace

void frontendSetGameHooks(const FrontendGameHooks* hooks) {
    // Copies the struct, so the caller's may go away afterwards. Nothing is merged: a member left
    // null in *hooks stays null and does not fall back to its default.
    g_game = hooks ? *hooks : kGameDefaults;
}
// Refers to g_game itself, so a kept reference sees later installs, while a copied one does not.
const FrontendGameHooks& frontendGameHooks() { return g_game; }

// Touches only the calls into the game; tables already installed in the lower layers stay.
void frontendHooksReset() { frontendSetGameHooks(nullptr); }

// The tables are static, so the pointers passed to the setters remain valid after this function
// returns.
void frontendInstallHooks() {
    static constexpr ShellFrontendHooks kShell = {.setMovieVolume = movieSetVolume,
                                                  .setAIDifficulty = SetAIDifficulty};
    // joystickGetRawPosition is overloaded, and the type of the joystickButtons member decides
    // which form is taken.
    static constexpr ToolkitFrontendHooks kToolkit = {.joystickButtons = joystickGetRawPosition,
                                                      .showInfobar = infobarShow,
                                                      .enableKeyDispatch = keyEnableDispatch,
                                                      .runCredits = creditsRun};
    static constexpr MediaFrontendHooks kMedia = {.messageQueueStep = mmUpdate,
                                                  .dialogFlags = dialogGetFlags};
    // keyEnableDispatch and infobarShow also stand in the toolkit's table, so a change to their
    // signatures must suit both.
    static constexpr ShipFrontendHooks kShip = {.enableKeyDispatch = keyEnableDispatch,
                                                .suspendKeyDispatch = keySuspendDispatch,
                                                .sayMessage = mmSayMessage,
                                                .logMessage = logLine,
                                                .infobarSuppressed = mmInfobarSuppressed,
                                                .showInfobar = infobarShow};
    static constexpr StationFrontLink kStation = {.infobarClose = infobarClose,
                                                  .keySetFireKeysEnabled = keySetFireKeysEnabled,
                                                  .keyStackDepth = keyStackDepth,
                                                  .keySubmenuPrepare = keySubmenuPrepare,
                                                  .keyAllocList = keyAllocList,
                                                  .keyRecordInstalls = keyRecordInstalls,
                                                  .keySetFunctionItem = keySetFunctionItem,
                                                  .keyInstall = keyInstall,
                                                  .keySubmenuOpen = keySubmenuOpen,
                                                  .keyScriptCall = keyScriptCall};
    static constexpr NetFrontendHooks kNet = {.addButton = menuAddButton,
                                              .listCreate = netListCreate,
                                              .listSetItems = menuScrollListSetItems,
                                              .listSelect = menuScrollListSelect,
                                              .listDestroy = menuScrollListDestroy,
                                              .sayMessage = mmSayMessage,
                                              .setHistoryMode = mmSetHistoryMode,
                                              .createSlider = netSliderCreate,
                                              .deleteSlider = netSliderDelete,
                                              .pollSlider = netSliderPoll};
    shellSetFrontendHooks(&kShell);
    netSetFrontendHooks(&kNet);
    toolkitSetFrontendHooks(&kToolkit);
    shipSetFrontendHooks(&kShip);
    mediaSetFrontendHooks(&kMedia);
    // Takes the table itself where the setters above take an address, so null cannot be passed
    // here.
    stationSetFrontLink(kStation);
}
