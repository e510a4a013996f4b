#pragma once

#include <string_view>

#include "host/types.h"
#include "shell/steptrace.h"

struct ShipRecord;

// The game run as zor runs it, through its own start-up over a copy of the
// built sample game directory in a temporary folder, on the headless
// back-end. The copy lacks its main script, so the game idles in its own
// main loop (the menu's loop would hold it), where a benchmark's step
// watcher sets up what it measures and ends the game.
namespace samplegame {

constexpr u32 kStart = 100000;  // the fake clock when the game starts
constexpr u32 kEnterAt = 1000;  // ms after the start: the game is up

// Whether the main loop is at its key dispatch with the game up.
bool isUp(std::string_view step);

// Runs the game with the watcher on every step; the copy (in folders named
// "<tag>-game-..." and "<tag>-start-...") goes at the end. The game's
// result.
int run(const char* tag, StepTraceSink watch);

// A benchmark program's main: Google Benchmark takes its arguments, then
// `run`; when `done` is still false after it, the failure line goes to
// standard error and the result is 1.
int benchMain(int argc, char** argv, const char* tag, StepTraceSink watch, const bool& done,
              const char* failure);

// Space entered as the sample script's flight enters it: the 640x480
// script window "flight" made and selected, the game date at 0, space
// flight started (the current location is the sample system). Whether the
// game is in space.
bool enterSpace();

// A ship of the catalogue at a point of the current location, turned by
// the angles about X and Y; null when it cannot be made.
ShipRecord* placeShip(const char* name, float x, float y, float z, float ax, float ay);

// While it lives (and `unwatched` holds), the steps run as the game runs
// them, with no step recorded: a recorded step costs a call each and makes
// the collision pass call shipCollidePair for every pair. The watcher is
// put back when it goes.
class UnwatchedSteps {
public:
    UnwatchedSteps(StepTraceSink watch, bool unwatched = true)
        : watch_(watch), unwatched_(unwatched) {
        if (unwatched_) setStepTraceSink(nullptr);
    }
    ~UnwatchedSteps() {
        if (unwatched_) setStepTraceSink(watch_);
    }
    UnwatchedSteps(const UnwatchedSteps&) = delete;
    UnwatchedSteps& operator=(const UnwatchedSteps&) = delete;

private:
    StepTraceSink watch_;
    bool unwatched_;
};

}  // namespace samplegame
