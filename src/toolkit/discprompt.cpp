#include "toolkit/discprompt.h"

#include <cstdio>
#include <cstring>

#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "media/sound.h"
#include "script/intfade.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "toolkit/window.h"

namespace {

constexpr u32 kDiscPollInterval = 500;  // between two tests of the drive
constexpr u32 kPassWait = 10;           // the longest wait of one pass

// True when the drive is to be tested on this pass: the first time, then
// at most every poll interval.
bool driveTestDue(bool* tested, u32* last) {
    const u32 now = host::ticks();
    if (*tested && now - *last < kDiscPollInterval) return false;
    *tested = true;
    *last = now;
    return true;
}

// The end of a pass: a short wait for input, so that the loop does not
// spin while an Escape is still answered at once.
void endPass() { host::clock().waitForInput(kPassWait); }

constexpr int kPromptFont = 104;
constexpr int kPromptWidth = 640;
constexpr int kPromptHeight = 480;
constexpr u32 kPromptWindowFlags = 20;  // stay on top, modal
constexpr char kPromptWindow[] = "cdwindow";
constexpr u32 kPromptTextFlags = 0x2000000;  // transparent line background
constexpr float kPromptFadeMs = 500.0f;

// What the prompt put up, for taking it down again.
struct DiscPromptScreen {
    bool shown = false;
    int window = -1;          // the script window's slot
    int previousWindow = -1;  // the script window current before
    u8* picture = nullptr;
    u8 savedPalette[kPaletteBytes] = {};
};

void reportPaletteStack(int ok) {
    if (!ok) debug_printf("%s\n", color_get_error());
}

// The full-screen "insert the disc" picture, faded in from black.
void showDiscPrompt(int disc, DiscPromptScreen* screen) {
    // The picture of the disc in the player's language.
    static const char kLanguages[] = "efgis";
    const int layout = kb_get_layout();
    const char language[2] = {kLanguages[layout >= 0 && layout < 5 ? layout : 0], 0};
    char name[32];
    std::snprintf(name, sizeof name, "CD%d%s.gfx", disc, language);
    int width = 0, height = 0;
    screen->picture = pictureLoad(name, &width, &height);

    std::memcpy(screen->savedPalette, color_get_palette(), kPaletteBytes);
    reportPaletteStack(color_push_palette());

    screen->previousWindow = windowGetCurrent();
    screen->window = windowCreate(kPromptWindow, 0, 0, kPromptWidth, kPromptHeight,
                                  color_inverse_map[0], kPromptWindowFlags);
    if (screen->window >= 0) windowSelectIndex(screen->window);
    mouse_hide();
    screen->shown = true;
    if (screen->window < 0) return;

    if (screen->picture) {
        color_build_inverse_map(pictureGetPalette(), nullptr);
        // Copied as it is when it has the window's size, else resampled.
        windowDrawPicture(screen->picture, width, height, width);
    } else {
        const FontScope font(kPromptFont);
        char text[32];
        std::snprintf(text, sizeof text, "Insert CD %d", disc);
        const int tw = text_width(text), th = text_height();
        wm_print(windowGetCurrentId(), text, tw, kPromptWidth / 2 - tw / 2,
                 kPromptHeight / 2 - th / 2, color_inverse_map[31] | kPromptTextFlags);
    }
    color_set_black_palette();
    windowRefresh();
    intlibFadeInNoPoll(kPromptFadeMs);
}

void hideDiscPrompt(DiscPromptScreen* screen) {
    if (!screen->shown) return;
    if (screen->window >= 0) {
        intlibFadeOutNoPoll(kPromptFadeMs);
        windowDelete(kPromptWindow);
        windowSelectIndex(screen->previousWindow);
    }
    reportPaletteStack(color_pop_palette());
    windowRefresh();
    color_set_palette(screen->savedPalette);
    mouse_show();
    if (screen->picture) TRACKED_FREE(screen->picture);
    screen->picture = nullptr;
}

}  // namespace

int waitForDisc(int disc, int cannotCancel, DiscPollFn poll, const char* argument) {
    input_disable_background();
    // The prompt needs the window system; without it only the poll runs.
    DiscPromptScreen screen;
    if (wm_is_initialized()) showDiscPrompt(disc, &screen);
    const int result = poll ? poll(disc, cannotCancel, argument) : 0;
    hideDiscPrompt(&screen);
    input_enable_background();
    return result;
}

int discPollCallback(int disc, int cannotCancel, const char*) {
    bool tested = false;
    u32 last = 0;
    for (;;) {
        const int event = input_get_event();
        if (!cannotCancel && event == keycode::kEscape) return 0;
        soundUpdate();
        if (driveTestDue(&tested, &last) && isDiscInDrive(disc)) {
            input_flush_events();
            return 1;
        }
        endPass();
    }
}

int moviePollCallback(int, int cannotCancel, const char* name) {
    for (;;) {
        const int event = input_get_event();
        if (!cannotCancel && event == keycode::kEscape) return 0;
        if (moviesDirHasEntry(name)) return 1;
        endPass();
    }
}
