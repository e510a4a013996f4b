// The key page of the options (page 16 of the main menu): a full-screen
// window "key remap" listing every bound key function with its key in two
// columns, 11 pixels a row, a selection bar moved by the arrow keys (Left
// and Right jump between the columns) or the mouse. Enter or a click on a
// row waits for the new key, blinking the row; Esc while waiting keeps
// the key. The "Defaults" button puts the keyboard layout's defaults back,
// "Done" and Esc go back to the video page.
//
// The page works on lists of its own, read from "custom.kbf", else from
// the layout's default file, else the built-in defaults. Leaving it writes
// them to "custom.kbf"; in flight they are the keys at once.
#pragma once

#include <vector>

#include "frontend/keybind.h"

// The page's callbacks (the main menu's page table).
int optionsKeymapInit();
int optionsKeymapUpdate(int key);
int optionsKeymapExit();

// The key the player gives for a row: its key code, scan code (-1 for a
// key without one) and whether a Shift key was held. Reserved keys are
// ignored while waiting; Esc answers the row's own key.
struct KeyChoice {
    int key = -1;
    int scan = -1;
    int shifted = 0;
};
KeyChoice getUserKeyChoice(int row);

// Layout of the rows: half the rows (rounded up) in the left column, the
// rest in the right one.
constexpr int kKeyRowsTop = 102;
constexpr int kKeyRowHeight = 11;
constexpr int kKeyColumnLeft = 58;
constexpr int kKeyColumnWidth = 240;

// While the page is open (tests): its rows, the selected row, its lists.
const std::vector<KeyBinding>& optionsKeymapRows();
int optionsKeymapSelection();
const KeyList* optionsKeymapList(int listType);

// Frees the page's rows and lists (tests).
void optionsKeymapReset();
