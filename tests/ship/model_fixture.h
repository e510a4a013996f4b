// Ships with models: a small class "tst" written from one class description
// (definition, hull and turret models for two ranges, scenes of three
// clips, shield, damage areas, damaged parts and debris), the scene and
// picture hooks the game installs, and the ship module started.
#pragma once

#include <string>

#include "ship_fixture.h"

struct LwScene;

namespace shiptest {

// The class description of "tst"; `extraShp` lines are added to its
// definition (before "end").
std::string testClassText(const std::string& extraShp = "");

// The first range scene's parts by name ("hull.lwo", "turret.lwo").
Object3D* partNamed(const LwScene* scene, const char* name);

class ModelShipTest : public ShipTest {
protected:
    void SetUp() override;
    // Every module back to the start, then the hooks and the ship module
    // as SetUp leaves them.
    void restartModels();

    // Writes the files of a class description into the game directory and
    // scans the catalogue again.
    void writeClass(const std::string& description);
    // A 16 x 16 picture at a path of the game directory.
    void writePicture(const std::string& path);
    void installHooks();
    // A ship of the class "tst".
    ShipRecord* makeModelShip(float x = 0.0f, float y = 0.0f, float z = 0.0f);
};

}  // namespace shiptest
