// Writer of mouse-pointer descriptions (".mdf"): a still pointer is one
// line "PICTURE HOTX HOTY"; an animation is a line "anim COUNT SECONDS"
// followed by one such line per frame. Picture names hold no blanks and
// every line stays within the 78 characters the reader takes.
#pragma once

#include <string>
#include <vector>

namespace pointerwriter {

constexpr size_t kMaxLine = 78;
constexpr int kMaxFrames = 255;

struct Frame {
    std::string picture;  // e.g. "ring00.mou"
    int hotX = 0;
    int hotY = 0;
};

// The description's text (lines end in CR LF); empty with a message when a
// name holds a blank, a line is too long or the frame count is out of
// range.
std::string writeStill(const Frame& frame, std::string* error);
std::string writeAnimation(const std::vector<Frame>& frames, double cycleSeconds,
                           std::string* error);

// Reads "PICTURE:HOTX:HOTY" (the command line's form of a frame).
bool parseFrame(const std::string& text, Frame* out);

}  // namespace pointerwriter
