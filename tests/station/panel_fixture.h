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
#include "support/test_support.h"

struct ShipGenerator;
struct ShipSystem;

namespace stationtest {

// Pictures and animations in the palette of every panel picture (a
// 6 x 6 x 6 colour cube, then greys): a cube colour from levels 0-5; a
// PCX picture "gfx/<name>.pcx" of the pixels given; a solid 8 x 8 one; an
// FLC "anims/<name>.flc" of two frames of stripes, without colour chunks.
u8 cube(int r, int g, int b);
// Fills 256 RGB entries with that palette.
void cubePalette(u8* palette);
void writePicture(testsupport::TempDir& dir, const std::string& name, int width, int height,
                  const std::function<u8(int x, int y)>& pixel);
void writeSolid(testsupport::TempDir& dir, const std::string& name, u8 colour);
void writeAnimation(testsupport::TempDir& dir, const std::string& name, int width, int height,
                    u8 colour);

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
    // The same with a ship and system of the test's choice.
    void runStation(void (*entry)(ShipRecord*, ShipSystem*), ShipRecord* station,
                    ShipSystem* system, const std::function<bool(int pass)>& step);
    // The fullscreen window as a grey picture.
    std::vector<u8> panelPicture();
    // Runs the entry on `station` and deletes `deleted` (deleteShipParts)
    // in the poll of the third pass; `step` runs in the passes before.
    // The station must end at once, without a pass more, and leave
    // nothing behind (expectNoStationLeft).
    void expectDeletionEndsStation(void (*entry)(ShipRecord*, ShipSystem*), ShipRecord* station,
                                   ShipSystem* system, ShipRecord* deleted,
                                   const std::function<void(int pass)>& step = nullptr);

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
