// Buttons of the script windows: named image buttons of the platform
// library on a script window's platform window, with images made (bevels)
// or loaded here, a disabled state of their own, script procedures of an
// owner program, one callback of the game with an argument, and press
// sounds. Buttons are found by name (in any case) in the current window.
//
// The platform button posts no codes; its four callbacks bring the events
// here. An event of an enabled button runs the owner's procedure (as an
// interrupt of that program) and then the callback; nothing touches the
// button or its window after the callback, which may delete them.
#pragma once

#include <vector>

#include "host/types.h"

struct ScriptProgram;
struct WindowSlot;

constexpr int kButtonNameSize = 32;  // 31 characters kept

// Flags of a window button.
constexpr u32 kWinButtonAdded = 0x1;
constexpr u32 kWinButtonDisabled = 0x2;
// Platform flag: transparent images, the up image is the hit mask.
constexpr u32 kWinButtonShaped = 0x20;

// Button event states.
constexpr int kButtonStatePress = 0;
constexpr int kButtonStateRelease = 1;
constexpr int kButtonStateEnter = 2;
constexpr int kButtonStateExit = 3;

using WindowButtonCallback = void (*)(i32 argument, int state);
using WindowSoundHook = void (*)();

struct WindowButton {
    i32 buttonId = -1;          // the platform button
    i32 width = 0, height = 0;  // window pixels, scaled
    i32 x = 0, y = 0;
    u32 flags = 0;
    u32 platformFlags = 0;
    char name[kButtonNameSize] = {};
    u32 owner = 0;  // program handle; 0 none
    // Images of width x height bytes; an empty hover image is none.
    std::vector<u8> down, up, hover;
    i32 procs[4] = {};       // by state: press, release, enter, exit; 0 none
    i32 rightProcs[2] = {};  // press, release; kept, never called
    WindowButtonCallback callback = nullptr;
    i32 argument = 0;
};

// 1 (0 without a current window); a button of the same name is replaced.
// A rectangle (times the scale) that does not lie inside the window makes
// a button without images or platform button: it shows nothing and is
// never hit, but calls on it succeed.
int windowAddButton(const char* name, int x, int y, int width, int height, u32 flags);
// A null name deletes every button of the window; 1, or 0 for an unknown
// name (1 without a window or buttons).
int windowDeleteButton(const char* name);
void windowEnableButton(const char* name, int on);
int windowGetButtonId(const char* name);
int windowSetButtonFlags(const char* name, u32 flags);
void windowSetButtonSounds(WindowSoundHook press, WindowSoundHook release,
                           WindowSoundHook disabled);
int windowSetButtonCallback(const char* name, WindowButtonCallback callback, i32 argument);
int windowSetButtonProcs(const char* name, ScriptProgram* program, int enter, int exit, int press,
                         int release);
int windowSetButtonRightProcs(const char* name, ScriptProgram* program, int press, int release);
// Pictures loaded remapped and resized into the images; names may be null,
// pictures that cannot be loaded are skipped.
int windowSetButtonGfx(const char* name, const char* down, const char* up, const char* hover);
// Pixels (each source may be null) resized into the images.
int windowSetButtonImages(const char* name, const u8* down, const u8* up, const u8* hover,
                          int width, int height, int pitch);
int windowSetButtonText(const char* name, const char* text);
// The text centred on the up and down images, the boxes moved by the
// given offsets.
int windowDrawButtonText(const char* name, const char* text, int downX, int downY, int upX,
                         int upY);
// The default look into each non-null image (pitch = width): raised up and
// hover images, a sunken down image. Lines are clipped to the image.
void windowDrawBevels(int width, int height, u8* up, u8* down, u8* hover);

// ---- for the window table ---------------------------------------------------------

// Rebuilds the buttons of a resized window on its new platform window.
void windowButtonsRebuild(WindowSlot* slot, int newWindowId, int newWidth, int newHeight);
// Clears the owner and the four procedures of every button the program owns.
void windowButtonsForgetProgram(const ScriptProgram* program);
// Forgets the sound hooks (tests).
void winbuttonReset();
