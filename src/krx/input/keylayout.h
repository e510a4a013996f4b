// The keyboard layout tables: for each of the five layouts, the key code of
// every key index (scan code, plus 0x80 after an 0xE0 prefix) in each
// modifier state.
#pragma once

#include "host/types.h"

enum KeyLayout {
    kLayoutEnglish = 0,
    kLayoutFrench = 1,
    kLayoutGerman = 2,
    kLayoutItalian = 3,
    kLayoutSpanish = 4
};
constexpr int kKeyLayoutCount = 5;

// Columns of a row. The first cell is always -1 and never read.
enum KeyColumn {
    kColUnused = 0,
    kColPlain = 1,
    kColShift = 2,
    kColLeftAlt = 3,
    kColRightAlt = 4,
    kColCtrl = 5
};
constexpr int kKeyColumns = 6;
constexpr int kKeyRows = 256;

using KeyCodeTable = i16[kKeyRows][kKeyColumns];

// Alt with keypad 5, which has no BIOS code.
constexpr int kKeyAltKeypad5 = 9999;

// Fills the table for a layout (0..4): every cell -1, then the English
// rows, then the rows in which the layout differs. Other numbers give the
// English table.
void keylayoutBuild(int layout, KeyCodeTable& table);
