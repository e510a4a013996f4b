// The README's keys for flying the first flight (PC set-1 scan codes), as
// the fight tests' pilots press them, and how long a pilot's tap holds one.
#pragma once

#include "host/types.h"

namespace wholegame {

// Keypad * takes the patrol ship as the target, keypad 0 the next target;
// the keypad's arrows turn and pitch the shuttle.
constexpr u8 kPadStar = 0x37, kPadLeft = 0x4B, kPadRight = 0x4D, kPadUp = 0x48, kPadDown = 0x50;
constexpr u8 kPad0 = 0x52;
// Alt fires the beams, Ctrl the torpedoes; the digits 1-9 (from kDigit1 on)
// set the speed and the key ` stops.
constexpr u8 kAlt = 0x38, kCtrl = 0x1D, kDigit1 = 0x02, kStop = 0x29;
constexpr u32 kPilotTap = 40;  // ms from a pilot's press to its release

}  // namespace wholegame
