// Multiplayer's functions for the layers below it, and its calls into the
// front end above it (the hook table of docs/ARCHITECTURE.md).
#pragma once

// Into the front end: the menu's look and shared list for the set-up
// screens, crew messages and their history for the chat, the options'
// slider for the mission options. The front end installs them; until then
// the defaults draw nothing, show nothing and make no slider.
struct NetFrontendHooks {
    // Gives an existing button of the current window the menu's look with
    // its label in the font (menuAddButton). Default: nothing.
    void (*addButton)(const char* name, const char* label, int font, int x, int y, int width,
                      int height);
    // The menu's shared scroll list at (x + 7, y + 5) with its scroll bar
    // and list following each other; onSelect gets the selected item
    // (menuScrollListCreate and its follow callbacks). The items stay the
    // caller's. Default: nothing.
    void (*listCreate)(int x, int y, const char* const* items, int count, void (*onSelect)(int));
    void (*listSetItems)(const char* const* items, int count);
    void (*listSelect)(int index);
    void (*listDestroy)();
    // A crew message said at once (mmSayMessage), and the history mode
    // (mmSetHistoryMode). Default: nothing, 0; nothing.
    int (*sayMessage)(const char* speaker, const char* text, const char* media, int timeout);
    void (*setHistoryMode)(int mode);
    // The options' slider over positions 0 to 99 with its label above it
    // at (x, y - 12); `moved` gets every new position, the start first
    // (optionsCreateSlider); its deletion and mouse poll. Default: no
    // slider (null), nothing.
    void* (*createSlider)(const char* label, int x, int y, void (*moved)(int), int position);
    void (*deleteSlider)(void* slider);
    void (*pollSlider)(void* slider);
};

// Null puts the defaults back; so does a null member.
void netSetFrontendHooks(const NetFrontendHooks* hooks);
const NetFrontendHooks& netFrontendHooks();
// Every hook of the network back to its default (tests).
void netHooksReset();

// Installs the network layer's queries and notices into the ship model's
// hooks.
void netInstallHooks();
