// Key bindings: the default bindings of the five keyboard layouts, the
// binding files (".kbf"), loading them on entering space flight, the names
// under which keys are shown, the binding rows and the remapping behind the
// key page of the options, and the key help screen.
//
// A binding file is text: '#' lines are comments, every other line holds
// "list key function" with list 1 the ASCII list (key codes 0-540), 2 the
// SHIFT list and 3 the DIRECT list (scan codes 0-267; note that the file's
// numbers 2 and 3 are the reverse of the list types), the function -1
// (unbound) or 0-160. Written files hold a header line and every entry of
// the ASCII, DIRECT and SHIFT lists in that order. The files live in the
// program directory: the player's "custom.kbf" and the layout's default
// file ("default.kbf", "defaultf.kbf", "defaultg.kbf", "defaulti.kbf",
// "defaults.kbf" for layouts 0-4).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/key.h"

constexpr int kBindingRowsMax = kAsciiListSize + 2 * kScanListSize;  // 1077
constexpr int kBindingTextSize = 40;                                 // 39 characters
constexpr const char* kCustomBindings = "custom.kbf";

// A row of the key page's list.
struct KeyBinding {
    char functionName[kBindingTextSize];
    char keyName[kBindingTextSize];
    int listType;  // the function's list type
    int keyCode;   // the index in its list
    int function;
};

// Installs the current layout's defaults into the three lists; list types
// stay as they are.
void keySetDefaults(KeyList* ascii, KeyList* direct, KeyList* shift);
// Entering space flight: the lists from "custom.kbf", else from the
// layout's default file, else the built-in defaults (then written to the
// default file, never to "custom.kbf"); the ASCII list pushed (depth 1)
// and dispatch on.
void keyLoadBindings();
// 1 when the file was opened and had at least one line (of any kind), else
// 0. Lines with a key outside their list or a function that is neither -1
// nor 0-160 are skipped; a bound function's list type becomes its list's.
int keyReadBindings(const char* path, KeyList* ascii, KeyList* direct, KeyList* shift);
// 1 written; 0 when the file could not be written. The file is written
// under a new name and then renamed over the old one.
int keyWriteBindings(const char* path, const KeyList* ascii, const KeyList* direct,
                     const KeyList* shift);
// One line "list key function".
void keyWriteList(std::FILE* file, int list, int code, int function);
// The current layout's default file, resolved.
std::string optionsDefaultKbfName();
// Frees the current lists, pushes the ASCII list (depth 1) and takes the
// DIRECT and SHIFT lists over.
void keyInstallLists(KeyList* ascii, KeyList* direct, KeyList* shift);

// The key page's rows of the three lists (at most 1077), ordered by the
// key groups; their count.
int keyBuildBindingList(std::vector<KeyBinding>* rows, const KeyList* ascii, const KeyList* direct,
                        const KeyList* shift);
void keySortBindingList(KeyBinding* rows, int count);
// Binds function `f` (its list type in *type, updated) to the key of ASCII
// code `a` and scan code `s` (-1: the key has none), with Shift held or
// not, swapping or moving the bindings it meets. A DIRECT or SHIFT
// function cannot take a key without a scan code: refused.
void keyRemap(int a, int s, int shifted, int f, int* type, KeyList* ascii, KeyList* shift,
              KeyList* direct);
// Keys the player cannot choose: the digits, F1, F3-F8, Shift with them,
// Enter, joystick buttons 1 and 2 and the layout's reverse-speed keys.
bool optionsKeyIsReserved(int code);

// Display names: a printable character as itself, special keys from the
// string database "zor_"; "???" for a key without a name.
std::string keyAsciiName(int code);
std::string keyScanName(int scan);
// The label of a function's first key ("%4s:  ", "<S>%4s:  " for the
// SHIFT list) and its name; false when it has no handler, no name or no
// key.
bool keyDescribeBinding(int function, std::string* label, std::string* name);
// What the help screen shows: the title (the name of key slot 34), and per
// group its name and per function its key label and name, each null when
// there is none (a function without a key has neither).
struct KeyHelpContents {
    std::string title;
    bool titled = false;
    std::vector<std::string> groupNames;
    std::vector<bool> groupNamed;
    std::vector<std::vector<std::string>> labels, names;
    std::vector<std::vector<bool>> described;
};
KeyHelpContents keyHelpContents();
// Key slot 34: the help screen of every group's functions and keys;
// nothing without a key list or groups.
void keyShowHelp();
