// Script key sets: a mission script offers the player up to ten choices
// bound to keys, each with a label, a procedure of the script, one argument
// and a label colour; on the bridge they become a submenu through the
// script item slots 144-153 of the key-function table, while a station
// with a keys hook is up that station shows them.
// Stand-in until the module is built: the script operations' calls are
// recorded in keyScriptStandIn().calls and keySubmenuAdd returns what a
// test sets; keyScriptKeys answers the keys a test sets, keyScriptClear
// records its call and forgets them. Listed under "Stand-ins" in
// docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

struct ScriptProgram;

struct ScriptKey {
    int key;      // the key code that chooses it
    char* label;  // the label's text
    u32 program;  // handle of the script program that added it
    u32 procedure;
    u16 tag;     // the argument's value tag: string, float or integer
    u32 value;   // an integer, or a float's bits
    char* text;  // a string argument's text, else null
    float red, green, blue;
};

// "scriptkeystart": a new set with its title.
void keySubmenuStart(const char* title);
// "scriptkeyadd": 1 added, 0 refused. `text` is a string argument's text
// (the script's own copy goes once the operation returns).
int keySubmenuAdd(int key, const char* label, ScriptProgram* program, u32 procedure, u16 tag,
                  u32 value, const char* text, float red, float green, float blue);
// Shows the set.
void keySubmenuShow();
// Frees the set.
void keyScriptClear();
// The keys of the set and their count (the bridge's script item slots).
const ScriptKey* keyScriptKeys(int* count);

struct ScriptKeyStandIn {
    std::vector<std::string> calls;
    int addResult = 0;
    std::vector<ScriptKey> keys;  // what keyScriptKeys answers
};
ScriptKeyStandIn& keyScriptStandIn();
void keyScriptReset();
