/*
 * Selects a program's window as the current one and rounds design-space coordinates up to whole
 * screen pixels.
 */
#include "game/scriptops/opwindow.h"

#include "script/intrpret.h"
#include "toolkit/window.h"

namespace {

constexpr u32 kDesignWidth = 640;
constexpr u32 kDesignHeight = 480;

int scale(i32 value, int screen, u32 design) {
    const u32 v = static_cast<u32>(value);
    // On an 800-pixel-wide screen a design x of 1 gives (800 + 639) / 640 = 2.
    return static_cast<int>((static_cast<u32>(screen) * v + design - 1) / design);
}

}  // namespace

void opSelectProgramWindow(ScriptProgram* program) { windowSelectIndex(program->windowIndex); }

int opScaleX(i32 value) { return scale(value, windowGetScreenWidth(), kDesignWidth); }
int opScaleY(i32 value) { return scale(value, windowGetScreenHeight(), kDesignHeight); }
