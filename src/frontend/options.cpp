/*
 * Prepares what the options pages share and clears it away again. optionsOpen copies the labels
 * and settles the preview ship before a page asks for either; optionsClosing undoes this, guided
 * by what optionsOpen noted in g_options about whether the game was already in space.
 */
#include "frontend/options.h"

#include <array>
#include <string>

#include "frontend/hooks.h"
#include "frontend/joystick.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "ship/bridge/screen.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"

namespace {

// The "zor_" entries of the labels: graphics, sound, controls.
constexpr int kLabelEntries[kOptionsLabelCount] = {194, 197, 226, 199, 225, 583,
                                                   581, 210, 211, 582, 213, 214};

struct OptionsState {
    bool open = false;
    bool fromSpaceFlight = false;
    // Tells a label that was not found from one that is empty, as both leave an empty string in
    // `labels`.
    std::array<bool, kOptionsLabelCount> cached{};
    std::array<std::string, kOptionsLabelCount> labels;
    ShipRecord* preview = nullptr;
};

OptionsState g_options;

void freeLabels() {
    g_options.cached.fill(false);
    for (std::string& label : g_options.labels) label.clear();
}

}  // namespace

void optionsOpen() {
    for (int i = 0; i < kOptionsLabelCount; ++i) {
        const char* text = stringsGet("zor_", kLabelEntries[i]);
        g_options.cached[static_cast<size_t>(i)] = text != nullptr;
        g_options.labels[static_cast<size_t>(i)] = text ? text : "";
    }
    g_options.open = true;
    // Asked before enterSpace below, which would otherwise make every opening look like one from
    // flight.
    g_options.fromSpaceFlight = frontendGameHooks().inSpace() != 0;
    if (g_options.fromSpaceFlight) {
        g_options.preview = shipGetPlayer();
        return;
    }
    frontendGameHooks().enterSpace();
    const char* definition = shipGetCatalogueName(kOptionsPreviewClass);
    g_options.preview = definition ? shipCreate(definition, 0.0f, 0.0f, 0.0f) : nullptr;
    if (!g_options.preview)
        debug_printf("Options: no preview ship of the class %s\n", kOptionsPreviewClass);
    shipMakePlayer(g_options.preview);
}

void optionsClosing() {
    joystickClosePrompt();
    freeLabels();
    g_options.preview = nullptr;
    // Remembered before the flag is cleared, so that leaveSpace runs once for an enterSpace and a
    // second closing does not leave space again.
    const bool wasOpen = g_options.open;
    g_options.open = false;
    if (g_options.fromSpaceFlight) {
        debug_printf("optionsClosing: from sim.\n");
        return;
    }
    debug_printf("optionsClosing: from outside sim.\n");
    if (wasOpen) frontendGameHooks().leaveSpace();
}

const char* optionsLabel(int index) {
    if (index < 0 || index >= kOptionsLabelCount || !g_options.cached[static_cast<size_t>(index)])
        return nullptr;
    // The pointer leads into the cached string and is good only until the labels are freed or
    // opened anew.
    return g_options.labels[static_cast<size_t>(index)].c_str();
}

ShipRecord* optionsPreviewShip() { return g_options.preview; }

void optionsModuleReset() { g_options = OptionsState{}; }
