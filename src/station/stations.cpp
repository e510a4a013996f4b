#include "station/stations.h"

#include "ship/core/resource.h"

namespace {
constexpr StationEntry kStations[] = {
    {doNav, "doNav"},   {doHelm, "doHelm"}, {doScience, "doScience"},
    {doComm, "doComm"}, {doEng, "doEng"},
};

std::vector<std::string> g_calls;

void record(const char* entry, const ShipSystem* system) {
    g_calls.push_back(std::string(entry) + "(" + (system ? system->name : "") + ")");
}
}  // namespace

void doNav(ShipRecord* /*ship*/) {}
void doHelm(ShipRecord* /*ship*/) {}
void doScience(ShipRecord* /*ship*/) {}
void doComm(ShipRecord* /*ship*/) {}
void doEng(ShipRecord* /*ship*/) {}

void doNav(ShipRecord* /*ship*/, ShipSystem* system) { record("doNav", system); }
void doHelm(ShipRecord* /*ship*/, ShipSystem* system) { record("doHelm", system); }
void doScience(ShipRecord* /*ship*/, ShipSystem* system) { record("doScience", system); }
void doComm(ShipRecord* /*ship*/, ShipSystem* system) { record("doComm", system); }
void doEng(ShipRecord* /*ship*/, ShipSystem* system) { record("doEng", system); }
void doDamageControl(ShipRecord* /*ship*/, ShipSystem* system) {
    record("doDamageControl", system);
}
const std::vector<std::string>& stationStandInCalls() { return g_calls; }
void stationStandInReset() { g_calls.clear(); }

const StationEntry* stationFunctionTable(int* count) {
    if (count) *count = static_cast<int>(sizeof kStations / sizeof kStations[0]);
    return kStations;
}
