// The zor executable: installs the SDL back-end and runs the program entry,
// which ends the process through the host's ordered exit. SIGTERM and
// SIGINT end the game as its quit does (host::watchEndSignals).
#include "game/gamemain.h"
#include "host/process.h"
#include "host/sdl/sdl.h"
#include "krx/core/entry.h"

int main(int argc, char** argv) {
    host::watchEndSignals();
    if (!host::sdl::install()) return 1;
    // Runs last of the exit hooks, after the display is released.
    host::addExitHook(host::sdl::uninstall);
    entryRun(argc, argv, gameMain);
}
