// The game met with damaged sample files: each file of the sample game
// directory in turn cut to half its length, then the game started as a
// player would (the main menu, Escape, the window closed). A format whose
// damage the game cannot go on without ends the program with its message
// and status 1; the others are survived (status 0), with the module's
// report where it makes one. Never a crash (the sanitizers watch) or a
// hang (the close ends it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/wholegame_fixture.h"
#include "host/process.h"

namespace wholegame {
namespace {

struct Damage {
    const char* file;     // below the game directory
    int status;           // how the program ends
    const char* message;  // in its output or its debug log (a regular expression)
};

std::ostream& operator<<(std::ostream& out, const Damage& d) { return out << d.file; }

const Damage kDamages[] = {
    // The platform library's fonts: either one left whole is enough for the
    // window system (the text starts with the first that loads).
    {"font0.fon", 0, ""},
    {"font8.fon", 0, ""},
    {"palettes/color.pal", 0, ""},
    {"font0.owm", 0, ""},
    {"strings/zor_en.sdb", 0, "stringsGet:  Bad length for String entry 499"},
    {"strings/scripten.sdb", 0, ""},
    {"zor.cfg", 0, ""},
    {"options.cfg", 0, ""},
    {"scripts/main.int", 0, ""},
    {"gfx/main.pcx", 0, ""},
    {"gfx/mainmenu.pcx", 0, ""},
    {"anims/biglogo.flc", 0, ""},
    {"pointers/default.mdf", 0, ""},
    {"pointers/vondrake.pcx", 0, ""},
    {"scripts/missions.txt", 0, ""},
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

// The debug log of the game under test, written to standard error.
std::string g_logPath;
void printLog() {
    std::ifstream log(g_logPath);
    std::string line;
    while (std::getline(log, line)) std::fprintf(stderr, "%s\n", line.c_str());
}

class DamagedFile : public WholeGame, public testing::WithParamInterface<Damage> {
protected:
    // The game with its debug log, which is then written to standard error
    // (also when a fatal error ends the process); its standard output goes
    // there too.
    [[noreturn]] void runAndReport() {
        dup2(2, 1);
        g_logPath = game.path() + "/zordbg.txt";
        host::addExitHook(printLog);
        const int result = run({"-df"});
        printLog();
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

// The files that only a flight opens: the same, with the mission "Fly"
// chosen first.
// A ship definition that cannot be read is survived (the script's
// loadship fails with its error); so are damage, shield, picture, screen
// and sound files.
const Damage kFlightDamages[] = {
    {"ships/shtl/shtl.shp", 0, ""},
    {"ships/shtl/shtl.dmg", 0, ""},
    {"ships/shtl/shield.sld", 0, ""},
    {"ships/shtl/shield.lwb", 0, ""},
    // A model or scene that cannot be read ends the game with its message.
    {"ships/shtl/high/shtl_main.lws", 1, "Badly formed objectmotion section"},
    {"ships/shtl/high/obj/hull.lwo", 1,
     "hull.lwo: damaged model file: chunk runs past the form(.|\n)*Couldn't find object hull.lwo"},
    {"ships/cam/cam.shp", 0, ""},
    {"scripts/fly.int", 0, ""},
    {"objects/ast1/ast1.obj", 1, "Couldn't load objects/ast1/ast1.obj"},
    {"objects/ast1/obj/ast1.lwo", 1, "Couldn't find object ast1.lwo"},
    {"objects/ast1/texture/rock.pcx", 0, ""},
    {"objects/crna/crna_def.lws", 1, "Couldn't find object crn"},
    {"screens/camview.sdf", 0, ""},
    {"sounds/zeltor.ozx", 0, ""},
};

class DamagedFlightFile : public DamagedFile {};

TEST_P(DamagedFlightFile, IsMetAsItsPartSays) {
    const Damage& d = GetParam();
    const std::string path = game.path() + "/" + d.file;
    ASSERT_TRUE(std::filesystem::exists(path));
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    chooseMission(kStart + 1151, kFlyRow);
    dev->input.press(kStart + 2500, kEscape);
    dev->input.release(kStart + 2600, kEscape);
    dev->input.close(kStart + 3500);
    EXPECT_EXIT(runAndReport(), testing::ExitedWithCode(d.status), d.message);
}

INSTANTIATE_TEST_SUITE_P(FlightFiles, DamagedFlightFile, testing::ValuesIn(kFlightDamages));

}  // namespace
}  // namespace wholegame
