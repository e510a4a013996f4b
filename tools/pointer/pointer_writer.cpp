#include "pointer/pointer_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pointerwriter {

namespace {

bool frameLine(const Frame& f, std::string* out, std::string* error) {
    if (f.picture.empty() || f.picture.find_first_of(" \t\r\n") != std::string::npos) {
        *error = "picture names must be non-empty and hold no blanks";
        return false;
    }
    std::string line = f.picture + " " + std::to_string(f.hotX) + " " + std::to_string(f.hotY);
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
    if (!std::isfinite(cycleSeconds) || cycleSeconds < 0) {
        *error = "the cycle time must be a number of seconds, 0 or more";
        return {};
    }
    char head[64];
    std::snprintf(head, sizeof head, "anim %d %g\r\n", static_cast<int>(frames.size()),
                  cycleSeconds);
    std::string out = head;
    for (const Frame& f : frames)
        if (!frameLine(f, &out, error)) return {};
    return out;
}

bool parseFrame(const std::string& text, Frame* out) {
    size_t a = text.find(':');
    size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos || a == 0) return false;
    char* end = nullptr;
    long x = std::strtol(text.c_str() + a + 1, &end, 10);
    if (end != text.c_str() + b) return false;
    long y = std::strtol(text.c_str() + b + 1, &end, 10);
    if (*end || end == text.c_str() + b + 1) return false;
    out->picture = text.substr(0, a);
    out->hotX = static_cast<int>(x);
    out->hotY = static_cast<int>(y);
    return true;
}

}  // namespace pointerwriter
