// The stations' function table: the station functions that the System
// lines of ship definitions name ("doNav", "doHelm", "doScience", "doComm",
// "doEng").
// STAND-IN until the stations are built: the functions do nothing; the
// entries that the key functions call with the ship and its system record
// their calls (stationStandInCalls). Listed under "Stand-ins" in
// docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

struct ShipRecord;
struct ShipSystem;

using StationFunction = void (*)(ShipRecord* ship);

struct StationEntry {
    StationFunction fn;
    char name[16];
};

void doNav(ShipRecord* ship);
void doHelm(ShipRecord* ship);
void doScience(ShipRecord* ship);
void doComm(ShipRecord* ship);
void doEng(ShipRecord* ship);

// The entries with the ship's system, as the key functions enter them;
// doDamageControl is the engineering system's damage-control station.
void doNav(ShipRecord* ship, ShipSystem* system);
void doHelm(ShipRecord* ship, ShipSystem* system);
void doScience(ShipRecord* ship, ShipSystem* system);
void doComm(ShipRecord* ship, ShipSystem* system);
void doEng(ShipRecord* ship, ShipSystem* system);
void doDamageControl(ShipRecord* ship, ShipSystem* system);
// Their calls ("doHelm(Helm)", with the system's name) since the reset.
const std::vector<std::string>& stationStandInCalls();
void stationStandInReset();

// The table, in order, and its length.
const StationEntry* stationFunctionTable(int* count);
