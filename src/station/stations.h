// The stations' function table: the station functions that the System
// lines of ship definitions name ("doNav", "doHelm", "doScience", "doComm",
// "doEng").
// STAND-IN until the stations are built: the functions do nothing.
// Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

struct ShipRecord;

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

// The table, in order, and its length.
const StationEntry* stationFunctionTable(int* count);
