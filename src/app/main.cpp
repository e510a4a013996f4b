// The zor executable: installs the SDL back-end and runs the game.
#include "host/sdl/sdl.h"

int main() {
    if (!host::sdl::install()) return 1;
    host::sdl::uninstall();
    return 0;
}
