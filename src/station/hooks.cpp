/*
 * Connects the station code to the ship model and the AI, which reach it through tables of
 * function pointers. stationInstallHooks fills one table for each of them and hands over the
 * addresses. The small functions above it wrap a station call for a table entry or search the
 * stations' own table by name.
 */
#include "station/hooks.h"

#include "ai/hooks.h"
#include "host/files.h"
#include "ship/hooks.h"
#include "station/damctrl.h"
#include "station/engineer.h"
#include "station/objectives.h"
#include "station/scan.h"
#include "station/stations.h"
#include "station/systems.h"

namespace {

// The station function that a ship definition's System line names, found
// in the stations' table without regard to case.
StationFn findStationFunction(const char* name) {
    // A null name and an unknown one get the same answer, nullptr, so a caller has one case to
    // test. The first matching entry wins.
    if (!name) return nullptr;
    int count = 0;
    const StationEntry* table = stationFunctionTable(&count);
    for (int i = 0; i < count; ++i)
        if (host::equalNoCase(table[i].name, name)) return table[i].fn;
    return nullptr;
}

void deleteObjectives(ShipRecord* ship) { commDeleteObjectives(ship); }
void exitInterface() { systemsExitInterface(); }

}  // namespace

void stationInstallHooks() {
    // Static storage keeps both tables alive after this function returns, so the addresses passed
    // on below stay valid. Designated initializers must follow the order in which the struct
    // declares its fields, so a new hook goes in at its declared place.
    static constexpr ShipStationHooks kShip = {.emergencyPowerOff = engineerEmergencyPowerOff,
                                               .resetDC = engineerResetDC,
                                               .restoreDCValues = engineerRestoreDCValues,
                                               .markPowerDirty = engineerMarkPowerDirty,
                                               .holdDCValues = engineerHoldDCValues,
                                               .systemFilter = engineerSystemFilter,
                                               .targetName = scanGetTargetName,
                                               .initScanStrings = scanInitStrings,
                                               .shutdownScan = scanShutdown,
                                               .deleteObjectives = deleteObjectives,
                                               .interfaceActive = systemsIsActive,
                                               .exitInterface = exitInterface,
                                               .findStationFunction = findStationFunction};
    static constexpr AiStationHooks kAi = {.shieldSetPosition = shieldSetPosition,
                                           .shieldSetOrientation = shieldSetOrientation};
    shipSetStationHooks(&kShip);
    aiSetStationHooks(&kAi);
}
