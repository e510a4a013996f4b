// Ship definition files (".shp"): the text that describes a ship class,
// read into a fresh ShipRecord: names and motion limits, generators,
// resources and sub-resources with their behaviours, bridge systems, power
// links, bridge screens, weapons, colours, death conditions, immunities,
// alert permissions, radar pictures and the AI's conditions. After the last
// line the standard resources are bound by name and the tables finished.
//
// The file is untrusted: every field is checked and cut to its size; a bad
// line is reported on the debug channel and the rest is read.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct RunImage;

constexpr int kDefLineSize = 256;     // 255 characters and the terminator
constexpr int kScreenLineSize = 255;  // 254 characters and the terminator
constexpr int kRadarNameSize = 16;
constexpr int kShieldSections = 6;           // fore, aft, starboard, port, top, bottom
constexpr i32 kTractorActivateDelay = 1076;  // ms, whatever the file says
constexpr u8 kNoClip = 255;

// Radar part kinds.
constexpr i32 kRadarPartSystem = 1;
constexpr i32 kRadarPartResource = 2;
// radarLoadPicture modes.
constexpr int kRadarPictureSection = 1;
constexpr int kRadarPictureShield = 2;  // pixels below 16 become 0

struct RadarPart {
    void* part;  // ShipSystem or ShipResource
    i32 kind;
};

struct RadarSection {
    char picture[kRadarNameSize];
    RunImage* runs;
    u8 colour;  // the damage display's current colour
    u16 width, height;
    RadarPart* parts;
    u16 partCount;
    u16 on;  // coloured even when none of its parts is active
};

struct RadarDisplay {
    char picture[kRadarNameSize];
    RunImage* runs;
    u16 width, height;
    RadarSection** sections;
    i32 sectionCount;
    RadarSection* shieldSections[kShieldSections];
};

// Reads the definition; when it cannot be opened the ship is named
// "External Camera" and nothing else is set.
void loadShipSystems(ShipRecord* ship, const char* fileName);
// One bridge screen definition file; every word calls its screen-building
// operation (ship/bridge/screen.h).
void shipReadScreenFile(ShipRecord* ship, const char* screenName, const char* fileName);
// Speeds x 20 and accelerations x 400, then the torpedo lifetime.
void shipConvertUnits(ShipRecord* ship);
void shipSetupShieldSections(ShipRecord* ship);
void radarLoadPicture(RadarSection* section, int mode);

// What a definition built beside the parts: the radar display, the clip
// and range tables.
void shipFreeRadar(ShipRecord* ship);
void shipFreeClips(ShipRecord* ship);
