// A fixture for the bridge stations: the script windows' fixture (an
// 800 x 600 window system, scripted input on the fake clock) with a
// "fullscreen" script window of 640 x 480, the string database "zor_"
// written from a listing by the string-database writer, the readable font
// as font 8, the sound layer on the null device with the stations'
// background sounds, and the layers above the stations faked
// (upper_fake.h). Ships are made with a 3D object and resources to order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "toolkit/window_fixture.h"

namespace stationtest {

// The English texts of the scan readouts and system states.
const std::string& readoutTexts();

class StationTest : public wintest::WindowFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes "zor_" from a listing (replacing the one written at start).
    void useTexts(const std::string& listing);
    // A palette with a colour cube, so red, green, blue and yellow are
    // colours of their own; the inverse table built for it.
    void useColourCube();

    // A ship with a 3D object of the radius at the position.
    ShipRecord* makeShip(const char* name, float x = 0.0f, float y = 0.0f, float z = 0.0f,
                         float radius = 10.0f);
    // A resource without a power need (its efficiency is its health while
    // it is on) with the flags, of the ship or of a parent.
    ShipResource* addResource(ShipRecord* ship, const char* name, u32 flags, float health = 1.0f,
                              ShipResource* parent = nullptr);
    // Enabled, on sensors of that efficiency, bound as the ship's.
    ShipResource* giveSensors(ShipRecord* ship, float efficiency = 1.0f);
    // The ship deleted as the ship model deletes it inside a frame tick:
    // its delete callbacks (which may take it out of the ship list), then
    // its hail list and its parts freed (resources with their camera
    // paths, systems, generators). The record stays for the test and goes
    // with the other ships at its end.
    void deleteShipParts(ShipRecord* ship);
    // A station has ended and left nothing behind: no screen up, no
    // interface ship, no object view, no background sound, no button in
    // the fullscreen window.
    static void expectNoStationLeft();

    // The readout area (514, 219) 110 x 112 of the fullscreen window as a
    // grey picture.
    std::vector<u8> readoutPicture();

    int fullscreen = -1;

private:
    std::vector<ShipRecord*> deletedShips_;
};

}  // namespace stationtest
