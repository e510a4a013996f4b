// A fixture for the star map and the stations built on it: the station
// fixture on a 640 x 480 screen with the colour cube, the game's scene
// loading, the map's hot-spot objects ("npx" ... "xbox", written by the
// object-directory writer, each a box in a colour of its own with the
// animations "select" and "plotcourse"), the star systems installed with
// three catalogued systems written by the system writer (Kessra at the
// galaxy's first place with a sun, two planets and a moon; Brandt in the
// same sector; Orvel in sector 3,2,1), a galaxy grid of a few classed
// sectors, and icon pictures for ships and bodies.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "station_fixture.h"

struct Sprite3D;

namespace stationtest {

// Where the catalogued systems lie.
constexpr i32 kKessraSector[3] = {0, 0, 0};
constexpr i32 kKessraSystem[3] = {0, 0, 0};
constexpr i32 kBrandtSystem[3] = {4, 4, 4};
constexpr i32 kOrvelSector[3] = {3, 2, 1};
constexpr i32 kOrvelSystem[3] = {5, 6, 7};

// The colour-cube index of levels 0-5 per channel.
u8 cubeColour(int r, int g, int b);

// Writes the hot-spot objects below the directory's "objects".
void writeHotSpotObjects(testsupport::TempDir& dir);
// A picture "gfx/<name>.pcx" in the colour cube's palette.
void writeCubePicture(testsupport::TempDir& dir, const std::string& name, int width, int height,
                      const std::function<u8(int x, int y)>& pixel);
// An animation "anims/<name>.flc" of two frames of diagonal stripes in the
// colour and black, without colour chunks.
void writeStripes(testsupport::TempDir& dir, const std::string& name, int width, int height,
                  u8 colour);

class MapTest : public StationTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A ship with an icon (a green square with a hole in the middle).
    ShipRecord* iconShip(const char* name, Point3D at);
    // The sector map of a sector (the space world's), as a vector.
    static std::vector<i32> sectorMap(const i32 sector[3]);

    // The mouse at a point relative to a view at (viewX, viewY), with the
    // left button down or up, as the last input poll left it.
    void mouseAt(int viewX, int viewY, int x, int y, bool down);
    // A Shift key held or let go.
    static void shift(bool down);
};

}  // namespace stationtest
