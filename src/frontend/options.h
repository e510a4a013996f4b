// The options screens' start and end (pages 13-16 of the main menu): the
// labels the pages show, and the preview ship. Opened outside a mission,
// the options enter space flight to show a ship of the class "KVS Orvessa"
// as the player's ship, and leave it again when they close; opened in
// flight, the player's own ship is the preview. The option word and the
// effects volume are the shell's settings (shell/settings.h).
#pragma once

#include "host/types.h"

struct ShipRecord;

constexpr int kOptionsLabelCount = 12;
constexpr const char* kOptionsPreviewClass = "KVS Orvessa";

// Caches the twelve labels and chooses (or makes) the preview ship.
void optionsOpen();
// Closes the joystick prompt, frees the labels and, when the options
// entered space flight, leaves it.
void optionsClosing();
// Label i of the pages, in the order: the six graphics buttons, the four
// sound buttons, the two controls buttons; null when not cached.
const char* optionsLabel(int index);
// The preview ship while the options are open, or null.
ShipRecord* optionsPreviewShip();

void optionsModuleReset();
