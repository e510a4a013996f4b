// What a ship's sensors make of a target, as text: the name a target
// shows, the band of a distance as the ship's sensors see it (over the
// distance and range band of ship/core/range.h), the heading of a ship, and the scan readouts of
// the science station: a ship's, with one formatter per kind of system, and a celestial body's with
// its physical data and description lines. Texts are entries of the string database "zor_" by
// number; the description tables (string numbers) are filled at start-up by scanInitStrings.
// Beside them, two setters that keep a ship's shield object on the ship.
//
// Every readout line is at most kScanLineSize - 1 characters: longer texts
// (a long translation) are cut.
#pragma once

#include "engine3d/math3d.h"
#include "host/types.h"
#include "ship/core/range.h"

constexpr int kScanLineSize = 40;
constexpr int kScanBodyLines = 6;

struct ShieldRecord;
struct ShipRecord;
struct ShipResource;
struct SpaceObject;

// The band as the ship's sensors see it: 11 without an enabled "Sensors"
// resource, 10 when it is off or useless, else the band of the squared
// distance over the sensors' efficiency squared.
int scanSensorBand(const ShipRecord* ship, float distanceSquared);
// The target's name as the ship's sensors report it: "" for a null ship or
// target; strings 69 (no sensors), 70 (sensors off or useless); a body's
// name; a ship's name when it is always shown, else its class within the
// sensors' reach, else string 71; string 72 for another kind.
const char* scanGetTargetName(const ShipRecord* ship, const void* target, int kind,
                              float distanceSquared);
// The solar-system class text of the table; an index outside it warns and
// uses entry 0.
const char* scanSolarSystemClassName(int index);
// "%03d-mark-%d" of the ship's bearing and elevation in degrees; "" for a
// null ship or object.
const char* scanHeadingText(const ShipRecord* ship);
// The five physical-data and description lines of a body, then a sixth
// (empty); module buffers that the next call overwrites.
const char* const* scanBodyLines(const SpaceObject* object);
// The type number of a celestial object's data, the low byte of its
// packed body word (0-7 a star's spectral index, 8 on planets and moons),
// -1 without data.
int scanBodyType(const SpaceObject* object);
// high = value >> 8, middle = (value >> 4) & 15, low = value & 15.
void scanSplitPacked(u32 value, u32* high, u32* middle, u32* low);

// ---- the readouts ---------------------------------------------------------------
// A readout as it is printed into the rectangle (514, 219) 110 x 112 of the
// current window in font 8: the title centred on its own line, then lines
// 0, 1 ... (at y = 231 + 10 n), each in the text colour that is current
// when it is printed.
struct ScanReadoutLine {
    char text[kScanLineSize];
    int row;
    int justification;  // 0 left, 2 centred
    bool setColour;     // the colour below becomes the text colour first
    float red, green, blue;
    bool resetStyle;  // the text style goes back to its defaults afterwards
};
constexpr int kScanReadoutLines = 16;
struct ScanReadout {
    char title[kScanLineSize];
    ScanReadoutLine lines[kScanReadoutLines];
    int count;
};
// The readout of a ship: `systems` are the target's selectable systems
// and `selected` the index of the one to describe (-1 none).
void scanShipReadout(const ShipRecord* observer, const ShipRecord* target,
                     ShipResource* const* systems, int count, int selected, ScanReadout* out);
void scanCelestialReadout(const ShipRecord* observer, const SpaceObject* target, ScanReadout* out);
// Fills the readout area black and prints the readout (font 8, the font
// put back afterwards).
void scanDrawReadout(const ScanReadout* readout);
// Both steps.
void scanShipText(const ShipRecord* observer, const ShipRecord* target,
                  ShipResource* const* systems, int count, int selected);
void scanCelestialText(const ShipRecord* observer, const SpaceObject* target);

// ---- the shield object ---------------------------------------------------------
// Keep a ship's shield object on the ship: its position, or its nine
// orientation values. Nothing for a null record or a record without an
// object.
void shieldSetPosition(ShieldRecord* shield, const Point3D& position);
void shieldSetOrientation(ShieldRecord* shield, const Matrix3& orientation);

// Start-up: fills the description tables. Shutdown: nothing to free.
void scanInitStrings();
void scanShutdown();
// The tables emptied (tests).
void scanReset();
