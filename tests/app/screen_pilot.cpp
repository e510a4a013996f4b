/*
 * Flies a ship by looking at presented frames and pressing keys on the headless input device.
 * Every frame goes on to the wrapped presenter first; a frame of the expected size and depth may
 * then be read into a queue of sights. Steering, speed and firing follow a sight that is at least
 * a reaction time old, never the newest frame directly. The held turn key, the last speed asked
 * for and the last bracket position persist between frames, so all key presses for turning go
 * through steer and all speed changes through setSpeed.
 */
#include "app/screen_pilot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/flight_keys.h"
#include "host/headless/headless.h"
#include "krx/gfx/screen.h"
#include "ship/bridge/display.h"

namespace wholegame {

void ScreenPilot::present(const host::LockedSurface& front, const host::PaletteEntry* palette) {
    inner_->present(front, palette);
    const u32 now = host::headless::devices().clock.now();
    if (now < from || off || front.width != kWidth || front.height != kHeight ||
        front.format.bits != 16)
        return;
    // The eyes take in a frame every so often.
    if (seen_.empty() || now >= seen_.back().at + kGlance) {
        frame_.resize(static_cast<size_t>(kWidth) * kHeight);
        // Row by row, because the surface's pitch may differ from the width of a row.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&frame_[static_cast<size_t>(y) * kWidth],
                        front.pixels + static_cast<size_t>(y) * front.pitch, kWidth * sizeof(u16));
        look(frame_, now);
    }
    // The hands act on what the eyes saw a reaction time ago.
    while (seen_.size() > 1 && seen_[1].at + kReaction <= now) seen_.pop_front();
    if (seen_.front().at + kReaction <= now) act(seen_.front(), now);
}

void ScreenPilot::look(const std::vector<u16>& frame, u32 now) {
    Sight s;
    s.at = now;
    // Any other target name leaves the distance empty, and act then treats the sight as having no
    // target and taps for another.
    if (readTargetName(frame) == "PATROL SHIP") s.distance = readRadarDistance(frame);
    if (s.distance) {
        const std::vector<u16> brackets = {
            video_pixel_table[shipDisplayColour(DisplayColour::FarMarker)],
            video_pixel_table[shipDisplayColour(DisplayColour::MiddleMarker)],
            video_pixel_table[shipDisplayColour(DisplayColour::NearMarker)]};
        s.bracket = readTargetBracket(frame, brackets);
        s.mark = readRadarMark(frame);
    }
    seen_.push_back(s);
}

void ScreenPilot::act(const Sight& s, u32 now) {
    if (!s.distance) {
        steer(now, 0, 0);
        setSpeed(now, 0);
        if (now >= nextTarget_) {
            tapKey(now, kPad0, kPilotTap);
            nextTarget_ = now + 500;
        }
        lastAt_ = 0;
        return;
    }
    const int d = *s.distance;
    // Close and nearly dead ahead: turn away at speed 3 for 1.5 seconds. The time is renewed while
    // the sights still show this, and it outranks aiming and firing.
    if (s.bracket && d < kBreakAway && std::abs(s.bracket->centreX() - kViewCentreX) < 60)
        breakUntil_ = now + 1500;
    if (now < breakUntil_) {
        steer(now, kPadRight, 0);
        setSpeed(now, 3);
        return;
    }
    if (s.bracket) {
        ++bracketed;
        aim(*s.bracket, s.at, now);
        const int dx = s.bracket->centreX() - kViewCentreX;
        const int dy = s.bracket->centreY() - kViewCentreY;
        // The tolerance is half the bracket, but at least 10 pixels: a bracket 60 wide allows 30
        // either side, one 12 wide still allows 10.
        const bool middle =
            std::abs(dx) <= std::max(10, (s.bracket->right - s.bracket->left) / 2) &&
            std::abs(dy) <= std::max(10, (s.bracket->bottom - s.bracket->top) / 2);
        if (middle && d <= kBeamReach && now >= nextBeam_) {
            tapKey(now, kAlt, kPilotTap);
            ++beams;
            nextBeam_ = now + 300;
        }
        if (middle && d <= kTorpedoReach && now >= nextTorpedo_) {
            tapKey(now, kCtrl, kPilotTap);
            ++torpedoes;
            nextTorpedo_ = now + 1500;
        }
        setSpeed(now, d > kTorpedoReach ? 1 : 0);
        return;
    }
    if (lastAt_ && s.at < lastAt_ + 1000) {
        // Just out of view: on the way it left by.
        if (std::abs(lastDx_) >= std::abs(lastDy_))
            steer(now, lastDx_ > 0 ? kPadRight : kPadLeft, 0);
        else
            steer(now, lastDy_ > 0 ? kPadUp : kPadDown, 0);
        setSpeed(now, 1);
        return;
    }
    lastAt_ = 0;
    // Out of view: toward its mark on the radar until it is ahead, then
    // up or down as its stalk rises or falls (too short to tell: up).
    const bool ahead = !s.mark || (s.mark->z >= 0 && std::abs(s.mark->x) <= 2);
    const u8 yaw = ahead ? 0 : s.mark->x >= 0 ? kPadRight : kPadLeft;
    // kPadUp lowers the nose, as in aim, so a mark below is met with kPadUp.
    const u8 pitch = !ahead ? 0 : s.mark && s.mark->up < 0 ? kPadUp : kPadDown;
    steer(now, yaw, pitch);
    setSpeed(now, 0);
}

void ScreenPilot::aim(const Bracket& b, u32 at, u32 now) {
    const int dx = b.centreX() - kViewCentreX, dy = b.centreY() - kViewCentreY;
    if (lastAt_ && at > lastAt_) {
        const float dt = static_cast<float>(at - lastAt_) / 1000.0f;
        driftX_ = 0.6f * driftX_ + 0.4f * static_cast<float>(dx - lastDx_) / dt;
        driftY_ = 0.6f * driftY_ + 0.4f * static_cast<float>(dy - lastDy_) / dt;
    } else {
        driftX_ = driftY_ = 0.0f;
    }
    lastAt_ = at;
    lastDx_ = dx;
    lastDy_ = dy;
    // Keypad 6 turns right: the bracket drifts left.
    const auto key = [](float drift, float wanted, u8 less, u8 more) -> u8 {
        return drift > wanted + kDriftLetBe ? less : drift < wanted - kDriftLetBe ? more : 0;
    };
    // The wanted drift is opposite in sign to the offset, bringing the bracket back to the centre.
    // With dx = 50 it is negative, so a bracket drifting well above that gets kPadRight.
    const u8 yaw = key(driftX_, -kDriftPerPixel * static_cast<float>(dx), kPadRight, kPadLeft);
    const u8 pitch = key(driftY_, -kDriftPerPixel * static_cast<float>(dy), kPadUp, kPadDown);
    // Only one key is held at a time, so the axis with the larger offset is served first.
    if (std::abs(dx) >= std::abs(dy))
        steer(now, yaw, pitch);
    else
        steer(now, pitch, yaw);
}

void ScreenPilot::steer(u32 now, u8 first, u8 second) {
    const u8 want = first ? first : second;
    const auto axis = [](u8 key) { return key == kPadLeft || key == kPadRight ? 1 : key ? 2 : 0; };
    // During the coast requests are dropped, not queued; act asks again on later frames.
    if (now < coastUntil_) return;
    // Changing between yaw and pitch lets go and coasts first, while a reversal on the same axis
    // swaps keys at once.
    if (turning_ && want && axis(turning_) != axis(want)) {
        host::headless::devices().input.release(now, turning_);
        turning_ = 0;
        coastUntil_ = now + kCoast;
        return;
    }
    if (turning_ == want) return;
    if (turning_) host::headless::devices().input.release(now, turning_);
    if (want) host::headless::devices().input.press(now, want);
    turning_ = want;
}

void ScreenPilot::setSpeed(u32 now, int speed) {
    // A change within 500 ms of the last is ignored and must be asked for again.
    if (speed == speed_ || now < nextSpeed_) return;
    tapKey(now, speed ? static_cast<u8>(kDigit1 + speed - 1) : kStop, kPilotTap);
    speed_ = speed;
    nextSpeed_ = now + 500;
}

}  // namespace wholegame
