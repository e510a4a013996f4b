// A fixture for the key functions: headless devices on a fake clock, a
// temporary game directory made current with its file database, every
// module of the front end and below reset, the debug channel captured;
// string databases, ship classes (written by the ship data writer, as
// "zorship class" writes them) and script programs on demand; keys pressed
// and released through the keyboard's scan-code stream.
#pragma once

#include <string>
#include <vector>

#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/script_trace.h"
#include "support/test_support.h"

struct ScriptProgram;
struct ShipRecord;
struct View3D;

namespace fronttest {

using testsupport::debugLog;
// What the scripts' "keytrace" operation recorded ("i:5", "f:0.5", "s:abc",
// "h:abc" for a heap string).
using testsupport::traces;

// The fire command's calls since recordFire put a recorder in place of the
// AI's fire routine (the module reset puts the routine back).
struct FireCall {
    ShipRecord* ship;
    int mask;
};
std::vector<FireCall>& fireCalls();
void recordFire();

// A ship class in the class directory and definition `dir` (display
// name `name`): Impulse, Comm, Sensors and Shields, a one-box model.
// `extraShp` adds definition lines, `withImpulse` false leaves the Impulse
// resource out.
std::string shipClass(const std::string& name = "Keyboard", const std::string& extraShp = "",
                      bool withImpulse = true, const std::string& dir = "kbd");

// The bridge submenus' entry points called since the test began, as the
// submenu's trace names them ("keyStationsSubmenu()").
std::vector<std::string>& submenuCalls();

class FrontendTest : public testsupport::ModuleTest {
protected:
    void SetUp() override;
    void TearDown() override;

    bool logHas(const std::string& text) const { return testsupport::debugLogHas(text); }

    // The "zor_" database of the listing ("425=Zoom in" lines), opened.
    void writeStrings(const std::string& listing);
    // Writes the class's files into the game directory; the catalogue is
    // scanned again.
    void writeClass(const std::string& description);
    // A ship of the definition, made the player's ship. Its motion figures
    // (the definition's, in the game's units) are set to round numbers:
    // MaxVelocity 200, MaxAcceleration 2 4 8, MaxAngularVelocity 50 on
    // every axis, MaxAngularAcceleration 1 2 3.
    ShipRecord* playerShip(const char* definition = "kbd");
    static void roundFigures(ShipRecord* ship);
    // A bridge panel "main" on the ship's current screen that can show the
    // submenus (modes 1 and 8), so that a submenu really opens.
    static void givePanel(ShipRecord* ship);
    // A current 3D view (for the field of view).
    View3D* openView(float fieldOfView);

    // Starts the interpreter (once per test), assembles and starts a
    // program.
    ScriptProgram* script(const std::string& source);

    // A key of the keyboard (its set-1 scan code; extended keys + 0x80)
    // goes down or up.
    void press(int scan);
    void release(int scan);
    // The fake clock moved forward to `time` (never back).
    void at(u32 time);
    u32 now() const;
    // The fake clock moved on by `ms` in 10 ms steps, running the timed
    // events at each.
    void runEvents(u32 ms);

    testsupport::TempDir dir;
    std::vector<View3D*> views;
    std::vector<std::vector<u8>> viewBuffers;
};

}  // namespace fronttest
