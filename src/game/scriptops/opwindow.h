// What the script operations share about the script windows: the
// program's own window, and the scaling of the scripts' 640 x 480 design
// space to the screen.
#pragma once

#include "host/types.h"

struct ScriptProgram;

// Makes the program's window (its windowIndex) the current script window,
// when that slot is in use.
void opSelectProgramWindow(ScriptProgram* program);

// A design x or width: (screen width x value + 639) / 640, and a design y
// or height: (screen height x value + 479) / 480, in unsigned 32-bit
// arithmetic (rounded up; a negative value wraps as it always did).
int opScaleX(i32 value);
int opScaleY(i32 value);
