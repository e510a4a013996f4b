#include "station/stations.h"

namespace {
constexpr StationEntry kStations[] = {
    {doNav, "doNav"},   {doHelm, "doHelm"}, {doScience, "doScience"},
    {doComm, "doComm"}, {doEng, "doEng"},
};
}  // namespace

void doNav(ShipRecord* /*ship*/) {}
void doHelm(ShipRecord* /*ship*/) {}
void doScience(ShipRecord* /*ship*/) {}
void doComm(ShipRecord* /*ship*/) {}
void doEng(ShipRecord* /*ship*/) {}

const StationEntry* stationFunctionTable(int* count) {
    if (count) *count = static_cast<int>(sizeof kStations / sizeof kStations[0]);
    return kStations;
}
