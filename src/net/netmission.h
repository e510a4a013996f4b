// Network mission files (".ndf", in the directory that gameResolvePath
// gives for the extension), on the current netgame, read as "key=value"
// lines (KeyValueReader, shell/gamefile.h).
//
// A file name, which may come from another machine, must be a plain file
// name (no '/', '\', ':' or ".."); otherwise nothing is read.
#pragma once

#include "host/types.h"

// What load_mission_data reads.
enum MissionData : int {
    kNdataName = 0,  // entry 0 of the mission string database, else `name`
    kNdataFile = 1,
    kNdataText = 2,  // entry 1 of the mission string database, else `text`
    kNdataTeamAName = 3,
    kNdataTeamBName = 4,
    kNdataTeamAMax = 5,
    kNdataTeamBMax = 6,  // `teamamax` too
    kNdataGameMax = 7,
    kNdataShips = 8,       // every `ship` line into the ship-choice list
    kNdataShipsTeamA = 9,  // `shipteama`
    kNdataShipsTeamB = 10,
    kNdataBadNames = 11,
    kNdataFlags = 13,    // every `flag` line into the netgame's rule flags
    kNdataOptions = 14,  // `option1` to `option4` in one pass into the option slots
};

// Reads one item of the mission file named like `fileName` with its
// extension replaced by "ndf": a text (kinds 0 to 7; a missing key reads as
// empty) in a buffer of the netgame that the next call overwrites, the
// same buffer for kinds 8 to 14, or null when the name is not a plain file
// name with an extension, the file cannot be opened or the kind is
// unknown (each logged).
const char* load_mission_data(const char* fileName, int kind);
// The most players of team 0x1000 or 0x2000 or, for another value, of the
// game, by the netgame's mission file; 16 when that is missing or the
// value is not a number other than 0.
int netfaceTeamMaximum(u32 team);
// The `file` of the last ".ndf" file whose mission name equals the name
// without regard to case, or an empty text.
const char* netfaceFindMissionFile(const char* missionName);
