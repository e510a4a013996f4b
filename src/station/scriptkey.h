// Script key sets: a mission script offers the player up to ten choices
// bound to keys (the answers of a hail, say), each with a label, a
// procedure of the script, one argument and a label colour. Shown while a
// station with a keys hook is up (the communications station), the set is
// handed to that station, which reports the chosen key with
// keyScriptSelect; it is cleared after the display time of a message line.
// On the bridge the keys become a submenu on the bridge panel through the
// script item slots 144-153 of the key-function table. While a set exists
// the scripts' own key handlers are off, so that the keys reach the key
// dispatcher. Choosing a key calls its procedure with its argument and
// clears the set.
#pragma once

#include "host/types.h"

struct ScriptProgram;

constexpr int kScriptKeyLimit = 10;
constexpr int kScriptKeyFirstSlot = 144;  // slots 144-153 of the key-function table
constexpr int kKeyCodeCount = 541;        // ASCII key codes 0-540

struct ScriptKey {
    int key;      // the key code that chooses it
    char* label;  // tracked copy
    u32 program;  // handle of the script program that added it
    u32 procedure;
    u16 tag;     // the argument's value tag: string, float or integer
    u32 value;   // an integer, or a float's bits
    char* text;  // a string argument's text (tracked copy), else null
    float red, green, blue;
};

// The station's display of a set: called with the keys, the title and the
// count, and with (null, null, 0) when the set is cleared.
using ScriptKeysHook = void (*)(const ScriptKey* keys, const char* title, int count);

// "scriptkeystart": a new set with its title, only on the bridge's own key
// list and while no set exists ("not adding key, already in a submenu\n"
// otherwise); the scripts' key handlers go off.
void keySubmenuStart(const char* title);
// "scriptkeyadd": 1 added, 0 refused (ten keys already, a submenu open,
// no set started). `text` is a string argument's text, copied.
int keySubmenuAdd(int key, const char* label, ScriptProgram* program, u32 procedure, u16 tag,
                  u32 value, const char* text, float red, float green, float blue);
// Shows the set: to the station's keys hook while a station is up, else as
// a submenu of the player's bridge panel.
void keySubmenuShow();
void keySetScriptKeysHook(ScriptKeysHook hook);
// Runs key n (when it exists) and clears the set.
void keyScriptSelect(int n);
// Frees the set (the keys hook is told) and turns the scripts' key
// handlers back on.
void keyScriptClear();
// The keys of the set and their count (the bridge's script item slots).
const ScriptKey* keyScriptKeys(int* count);
// The title of the set being built or shown; null when there is none.
const char* keyScriptTitle();
// A label colour as 15-bit RGB, each fraction held to 0..1 first.
u16 keyScriptColour(float red, float green, float blue);

// Everything freed, no hook (tests).
void keyScriptReset();
