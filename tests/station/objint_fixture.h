// A ship for the object view: a hull box (200 x 100 x 400: the 3D
// library's depths resolve beyond 128 units) with an engine box as its
// child, written by the LightWave object writer and loaded, and three
// records: "Hull plating" (the hull's side that faces the view's start, no
// camera path), "Engines" (the engine box, a camera path from
// (0, 0, -600) to (0, 0, -400)) and "Sensors" (the hull's far side, a
// camera path from straight behind the model, (-600, 0, 0), to
// (-400, 0, 0)). Paths are written by the scene writer and loaded as the
// ship model loads them.
#pragma once

#include <string>
#include <vector>

#include "station_fixture.h"

struct LwScene;

namespace stationtest {

// What the colour function was asked: "Hull plating:1" ...
std::vector<std::string>& colourCalls();
constexpr u8 kBaseColour = 100;
constexpr u8 kHighlightColour = 150;
// Records its call; kHighlightColour when highlighted, else kBaseColour.
u8 colourOf(const ShipResource* record, int highlighted);

Object3D* pathCamera(const LwScene* path);

class ObjectViewTest : public StationTest {
protected:
    static constexpr int kViewX = 100, kViewY = 80, kViewWidth = 200, kViewHeight = 150;
    static constexpr int kPlating = 0, kEngines = 1, kBehind = 2;

    void SetUp() override;
    void TearDown() override;

    // A camera path of five frames from `from` in steps of `step`, facing
    // along `heading` degrees (0: +z).
    LwScene* writePath(const std::string& name, Point3D from, Point3D step, float heading);
    // The colour bytes of an object's polygons; of the view's copy of a
    // model node.
    static std::vector<u8> colours(const Object3D* object);
    u8 copyColour(const Object3D* modelNode, int polygon) const;

    ShipRecord* ship = nullptr;
    Object3D* hull = nullptr;
    Object3D* engine = nullptr;
    int platingPolygon = -1;  // the hull's +x side
    int farPolygon = -1;      // its -x side
    LwScene* enginesPath = nullptr;
    LwScene* behindPath = nullptr;
    std::vector<ShipResource*> records;
};

}  // namespace stationtest
