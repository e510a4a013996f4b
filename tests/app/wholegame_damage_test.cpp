// The game met with damaged sample files: each file of the sample game
// directory in turn cut to half its length, then the game started as a
// player would (the start window, Escape, the window closed). A format the
// Parts make fatal ends the program with its message and status 1; the
// others are survived (status 0), with the module's report where it makes
// one. Never a crash (the sanitizers watch) or a hang (the close ends it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/wholegame_fixture.h"

namespace wholegame {
namespace {

struct Damage {
    const char* file;     // below the game directory
    int status;           // how the program ends
    const char* message;  // in its output or its debug log (a regular expression)
};

std::ostream& operator<<(std::ostream& out, const Damage& d) { return out << d.file; }

const Damage kDamages[] = {
    // The platform library's font: the window system cannot start.
    {"font0.fon", 1, "Error: Couldn't find/load text fonts"},
    {"palettes/color.pal", 0, ""},
    {"font0.owm", 0, ""},
    {"strings/zor_en.sdb", 0, "stringsGet:  Bad length for String entry 499"},
    {"strings/scripten.sdb", 0, ""},
    {"zor.cfg", 0, ""},
    {"options.cfg", 0, ""},
    {"scripts/main.int", 0, ""},
    {"gfx/title.pcx", 0, ""},
    {"gfx/btnup.pcx", 0, ""},
    {"gfx/flare1.pcx", 0, ""},
    {"gfx/phlk0001.pcx", 0, ""},
    {"gfx/explos/explos.cfg", 0, ""},
    {"gfx/explos/boom01.pcx", 0, ""},
    {"systems/kessra.sys", 0, "Installing systems: (.|\n)*Kessra"},
    {"systems/quadrant.dat", 0, "spaceReadQuadrantMap: systems.quadrant.dat is too short"},
    {"objects/pl8/pl8.obj", 0, ""},
    {"ships/shtl/shtl.shp", 0, ""},
    {"ships/suborder.txt", 0, ""},
};

class DamagedFile : public WholeGame, public testing::WithParamInterface<Damage> {
protected:
    // The game with its debug log, which is then written to standard error;
    // its standard output goes there too.
    [[noreturn]] void runAndReport() {
        dup2(2, 1);
        const int result = run({"-df"});
        std::ifstream log(game.path() + "/zordbg.txt");
        std::string line;
        while (std::getline(log, line)) std::fprintf(stderr, "%s\n", line.c_str());
        std::exit(result);
    }
};

TEST_P(DamagedFile, IsMetAsItsPartSays) {
    const Damage& d = GetParam();
    const std::string path = game.path() + "/" + d.file;
    ASSERT_TRUE(std::filesystem::exists(path));
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    dev->input.press(kStart + 1500, kEscape);
    dev->input.release(kStart + 1600, kEscape);
    dev->input.close(kStart + 2500);
    EXPECT_EXIT(runAndReport(), testing::ExitedWithCode(d.status), d.message);
}

INSTANTIATE_TEST_SUITE_P(SampleFiles, DamagedFile, testing::ValuesIn(kDamages));

}  // namespace
}  // namespace wholegame
