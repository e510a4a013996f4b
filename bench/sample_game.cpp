/*
 * Runs the whole game inside a benchmark process. The run function copies the sample game to a
 * temporary folder, points the headless host at it and calls gameMain, which blocks until the game
 * ends. Meanwhile the step watcher is the benchmark's way in: it can wait for isUp, then call
 * enterSpace and placeShip.
 */
#include "sample_game.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "engine3d/motion.h"
#include "game/gamemain.h"
#include "game/spaceflight.h"
#include "host/headless/headless.h"
#include "host/process.h"
#include "krx/gfx/color.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "space/world/gameclock.h"
#include "toolkit/window.h"

namespace fs = std::filesystem;

namespace samplegame {

namespace {

std::string tempDirectory(const std::string& prefix) {
    // mkdtemp overwrites the six X's in place, so the string must be writable and afterwards holds
    // the real folder name.
    std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

}  // namespace

bool isUp(std::string_view step) {
    // Searching backwards from position 0 can match only there, so this tests for a prefix; the
    // clock must also have reached 101000 (100000 + 1000).
    return step.rfind("keyDispatch", 0) == 0 &&
           host::headless::devices().clock.now() >= kStart + kEnterAt;
}

int run(const char* tag, StepTraceSink watch) {
    const std::string game = tempDirectory(std::string(tag) + "-game"),
                      elsewhere = tempDirectory(std::string(tag) + "-start");
    std::stringstream entries(ZOR_GAME_ENTRIES);
    for (std::string entry; std::getline(entries, entry, ',');)
        fs::copy(fs::path(ZOR_GAME_DIR) / entry, fs::path(game) / entry,
                 fs::copy_options::recursive);
    fs::remove(fs::path(game) / "scripts/main.int");

    host::headless::Devices& dev = host::headless::install();
    std::string program = game + "/zor";
    dev.process.setProgramPath(program);
    // The current directory is a separate, empty folder, so relative paths do not start out in the
    // game's copy.
    dev.process.setCurrentDirectory(elsewhere);
    dev.clock.set(kStart);
    setStepTraceSink(watch);
    char* args[] = {program.data()};
    const int result = gameMain(1, args);
    setStepTraceSink(nullptr);
    fs::remove_all(game);
    fs::remove_all(elsewhere);
    return result;
}

bool enterSpace() {
    if (windowCreate("flight", 0, 0, 640, 480, color_inverse_map[0], 0) == -1) return false;
    windowSelect("flight");
    spaceSetChrondel(0);
    gameEnterSpace();
    return gameInSpace() != 0;
}

ShipRecord* placeShip(const char* name, float x, float y, float z, float ax, float ay) {
    ShipRecord* ship = shipCreate(name, x, y, z);
    if (ship) objectSetRotation(ship->object, ax, ay, 0);
    return ship;
}

int benchMain(int argc, char** argv, const char* tag, StepTraceSink watch, const bool& done,
              const char* failure) {
    benchmark::Initialize(&argc, argv);
    const int result = run(tag, watch);
    // The flag is a reference, so this reads what the watcher set during the run; a game that
    // ended too early gives 1 whatever its own result.
    if (!done) {
        std::fprintf(stderr, "%s\n", failure);
        return 1;
    }
    return result;
}

}  // namespace samplegame
