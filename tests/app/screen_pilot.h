// A player's hands and eyes in the first flight, following the README's
// advice with its keys, from what each presented frame shows and nothing
// else (the name under the target's damage, the radar's distance and its
// mark, the bracket in the view), a reaction time after it was shown:
// keypad 0 until the patrol ship is the target; in view, it is kept in the
// bracket's middle with the keypad, one turning key at a time; out of view
// the shuttle turns toward its mark on the radar; speed 1 while it keeps
// beyond 2,000 units, else stopped (the flight starts with it nearer, so
// the shuttle waits for it and does not cross the asteroids); the beams
// fire with it in the bracket's middle within 1,000 units and the
// torpedoes within 2,000; within 600 units of a run at the nose the
// shuttle turns aside at speed 3.
#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "app/wholegame_fixture.h"
#include "host/soft_display.h"

namespace wholegame {

// Passes every presented frame on to `inner` and acts on what it shows.
class ScreenPilot final : public host::Presenter {
public:
    explicit ScreenPilot(host::Presenter* inner) : inner_(inner) {}
    void modeChanged(int w, int h, int bits) override { inner_->modeChanged(w, h, bits); }
    void present(const host::LockedSurface& front, const host::PaletteEntry* palette) override;

    u32 from = 0;                                 // fake-clock time the hands go on the keys
    bool off = false;                             // the hands are off the keys
    int bracketed = 0, beams = 0, torpedoes = 0;  // frames acted on with the bracket, shots

private:
    static constexpr u32 kReaction = 120;  // ms
    static constexpr u32 kGlance = 10;     // ms from one frame taken in to the next
    static constexpr int kBeamReach = 1000, kTorpedoReach = 2000, kBreakAway = 600;
    static constexpr float kDriftPerPixel = 2.0f;  // 1/s: the drift wanted toward the middle
    static constexpr float kDriftLetBe = 30.0f;    // pixels a second
    static constexpr u32 kCoast = 500;             // ms with no turning key, on a change of axis

    struct Sight {
        u32 at = 0;
        std::optional<int> distance;  // with the patrol ship the target
        std::optional<Bracket> bracket;
        std::optional<RadarMark> mark;
    };

    void look(const std::vector<u16>& frame, u32 now);
    void act(const Sight& s, u32 now);
    // Keeps the bracket drifting toward the middle of the view, the faster
    // the further off it is: its drift is smoothed from sight to sight.
    void aim(const Bracket& b, u32 at, u32 now);
    // One turning key at a time, the first wanted if any: the game keeps a
    // turn going while another turning key is held, so a change of axis
    // lets go and waits for the turn to fade.
    void steer(u32 now, u8 first, u8 second);
    // 0 stops (the key `), 1 to 9 the digits.
    void setSpeed(u32 now, int speed);

    host::Presenter* inner_;
    std::vector<u16> frame_;  // the frame taken in last
    std::deque<Sight> seen_;
    u8 turning_ = 0;  // the turning key held
    int speed_ = -1;
    u32 coastUntil_ = 0, breakUntil_ = 0;
    u32 nextTarget_ = 0, nextBeam_ = 0, nextTorpedo_ = 0, nextSpeed_ = 0;
    u32 lastAt_ = 0;  // when the bracket was last acted on
    int lastDx_ = 0, lastDy_ = 0;
    float driftX_ = 0.0f, driftY_ = 0.0f;
};

}  // namespace wholegame
