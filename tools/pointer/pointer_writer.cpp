/*
 * Builds the text of pointer descriptions and reads frames in their command-line form. writeStill
 * and writeAnimation share frameLine, which checks one frame and appends its line; an animation
 * starts with a line for count and time. An empty string can stand for failure because a finished
 * description holds at least one line.
 */
#include "pointer/pointer_writer.h"

#include <cmath>
#include <cstdio>

#include "common/line_reader.h"

namespace pointerwriter {

namespace {

bool frameLine(const Frame& f, std::string* out, std::string* error) {
    if (f.picture.empty() || f.picture.find_first_of(" \t\r\n") != std::string::npos) {
        *error = "picture names must be non-empty and hold no blanks";
        return false;
    }
    std::string line = f.picture + " " + std::to_string(f.hotX) + " " + std::to_string(f.hotY);
    // Measured before CR LF is added, so the limit counts the text alone and 78 characters still
    // pass.
    if (line.size() > kMaxLine) {
        *error = "line longer than 78 characters: " + line;
        return false;
    }
    *out += line + "\r\n";
    return true;
}

}  // namespace

std::string writeStill(const Frame& frame, std::string* error) {
    std::string out;
    return frameLine(frame, &out, error) ? out : std::string();
}

std::string writeAnimation(const std::vector<Frame>& frames, double cycleSeconds,
                           std::string* error) {
    if (frames.empty() || frames.size() > static_cast<size_t>(kMaxFrames)) {
        *error = "an animation has 1 to 255 frames";
        return {};
    }
    // The comparison alone would let a NaN through, as it is not less than 0.
    if (!std::isfinite(cycleSeconds) || cycleSeconds < 0) {
        *error = "the cycle time must be a number of seconds, 0 or more";
        return {};
    }
    char head[64];
    // %g keeps six significant digits; 12 frames over 1.5 seconds give "anim 12 1.5".
    std::snprintf(head, sizeof head, "anim %d %g\r\n", static_cast<int>(frames.size()),
                  cycleSeconds);
    std::string out = head;
    for (const Frame& f : frames)
        if (!frameLine(f, &out, error)) return {};
    return out;
}

bool parseFrame(const std::string& text, Frame* out) {
    // "ring00.mou:3:4" splits at its first two colons, so a picture name cannot hold one. out is
    // written only when both numbers are read.
    const size_t a = text.find(':');
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos || a == 0) return false;
    const std::string_view view(text);
    Frame f{text.substr(0, a), 0, 0};
    if (!toolio::parseInteger(view.substr(a + 1, b - a - 1), &f.hotX) ||
        !toolio::parseInteger(view.substr(b + 1), &f.hotY))
        return false;
    *out = f;
    return true;
}

}  // namespace pointerwriter
