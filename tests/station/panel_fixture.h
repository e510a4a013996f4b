// The engineering and damage-control panels on the object view's ship:
// their pictures (PCX from the picture writer: backgrounds with a palette
// of their own, button strips, knobs, tracks, the damage bar), their
// animations (FLC from the animation writer, without colour chunks), the
// "zor_" texts they draw, game fonts 100-103 of 3 x 5 glyphs (digits
// and signs as they look, letters as boxes), and the ship's power: a
// main generator feeding Engines and Sensors, a reserve generator with an
// emergency link to Engines, and a "Hull" resource that engineering leaves
// out. Panels run through their station entry; a test's steps run in the
// input poll of every pass, with the fake clock going on 40 ms a pass and
// the registered outputs drawn as the frame tick draws them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "objint_fixture.h"

struct ShipGenerator;
struct ShipSystem;

namespace stationtest {

// The texts of the panels and the bridge submenus.
const std::string& panelTexts();
// The game fonts 100-104 of 3 x 5 glyphs (digits and signs as they look,
// letters as boxes), written and loaded.
void installPanelFonts(testsupport::TempDir& dir);

class PanelTest : public ObjectViewTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the entry (doEng or doDamageControl) with the ship's
    // Engineering system; `step` is called in every pass's poll with the
    // pass number until it returns false, then Escape ends the panel.
    void runPanel(void (*entry)(ShipRecord*, ShipSystem*),
                  const std::function<bool(int pass)>& step);
    // The fullscreen window as a grey picture.
    std::vector<u8> panelPicture();

public:
    // One pass's poll: the clock, the outputs, the test's step.
    void tickPanel();

protected:
    ShipGenerator* main = nullptr;
    ShipGenerator* reserve = nullptr;
    ShipResource* hullResource = nullptr;
    ShipSystem* engineering = nullptr;
    int passes = 0;
};

}  // namespace stationtest
