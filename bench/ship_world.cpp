/*
 * Sets up a temporary game directory from a class description and starts the parts needed to
 * create ships from it. The constructor writes the files and makes their folder current before
 * opening the database and scanning the catalogue. Stepping is separate: startClock opens the
 * first step, then each nextStep closes one and opens another.
 */
#include "ship_world.h"

#include <unistd.h>

#include <fstream>

#include "engine3d/lw.h"
#include "host/headless/headless.h"
#include "krx/files/db.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/core/catalog.h"
#include "ship/core/ship.h"
#include "ship/def_writer.h"

namespace {

constexpr unsigned kClockStart = 100000;

std::string mapName(const char* name) {
    const char* resolved = gameResolvePath(name);
    return resolved ? resolved : name;
}

}  // namespace

ShipBenchWorld::ShipBenchWorld(const std::string& name, const std::string& classDescription) {
    host::headless::install();
    dir = std::filesystem::temp_directory_path() /
          ("zor-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    for (const auto& [path, bytes] : shipwriter::parseClassDescription(classDescription, &error)) {
        const std::filesystem::path file = dir / path;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so each file is complete
        // before the database is opened.
        std::ofstream(file, std::ios::binary) << bytes;
    }
    host::process().setCurrentDirectory(dir.string());
    db_open_database(nullptr, nullptr, "");
    pictureSetNameHook(gameResolvePath);
    LwGameHooks hooks;
    hooks.mapName = mapName;
    hooks.frameDelta = gameGetFrameDelta;
    lwSetGameHooks(hooks);
    shipInit();
    shipScanCatalogue();
    gameResetFrameTimer();
}

ShipBenchWorld::~ShipBenchWorld() {
    shipExit();
    lwFreeScenes();
    std::filesystem::remove_all(dir);
}

void ShipBenchWorld::startClock() {
    host::headless::devices().clock.set(kClockStart);
    frameClockStart();
}

void ShipBenchWorld::nextStep(unsigned ms) {
    // The open step must end before the clock moves; the next then starts ms later.
    frameClockEndStep();
    host::headless::devices().clock.advance(ms);
    frameClockStart();
}
