// A fixture for the ship model: headless host devices with a fake clock, a
// temporary game directory made current, every ship module reset, the
// debug channel captured, and helpers that build ships, generators and
// powered resources.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "host/headless/headless.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "support/debug_capture.h"
#include "support/script_trace.h"
#include "support/test_support.h"

struct Object3D;
struct ScriptProgram;

namespace shiptest {

using testsupport::debugLog;
using testsupport::traces;
void resetShipModules();

// The disable callbacks' calls (ship, 1 disabled / 0 enabled) since
// watchDisabling registered the recorder (the ship list's reset drops it).
struct DisableEvent {
    ShipRecord* ship;
    int disabled;
};
std::vector<DisableEvent>& disableEvents();
void watchDisabling();

// A model part of `polygons` triangles over three points.
Object3D* makePart(int polygons, const std::vector<Point3D>& points = {});

class ShipTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    bool logHas(const std::string& text) const {
        return debugLog().find(text) != std::string::npos;
    }

    // Every module back to the start, the game directory's database open.
    void restart();
    // Moves the fake clock in 1 ms steps to `time`, running due events.
    void runUntil(u32 time);
    u32 now() const { return dev->clock.now(); }

    ShipRecord* makeShip(const char* name = "Test");
    // A generator of `output` units at rate 1.0 as the ship's primary one.
    ShipGenerator* addGenerator(ShipRecord* ship, i32 output = 1000, float rate = 1.0f);
    // An enabled, off resource of the ship with one connected primary link
    // of maximum `linkMax` to the ship's primary generator (made when
    // missing). Its activation delay is 0 unless the test sets one.
    ShipResource* addResource(ShipRecord* ship, const char* name, i32 capacity = 100,
                              i32 linkMax = 200, ShipResource* parent = nullptr);
    // Makes the ship the player's and gives the resource a line for each id.
    void speaks(ShipRecord* ship, const char* resource, const std::vector<int>& ids);
    // The ids of the queued reports, oldest first.
    std::vector<int> reportIds() const;

    // Starts the interpreter (once per test), assembles and starts a
    // program. Its operation "trace" records the value it pops ("i:5",
    // "s:abc", testsupport::describe) in traces().
    ScriptProgram* script(const std::string& source);
    // A procedure of the program as a handler.
    ScriptHandler handler(ScriptProgram* program, const char* procedure);

    testsupport::TempDir dir;
    host::headless::Devices* dev = nullptr;
    std::vector<Object3D*> parts;
};

}  // namespace shiptest
