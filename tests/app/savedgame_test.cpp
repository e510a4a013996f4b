// Saved games that the game could not have made, written by the test into
// the first slot and loaded as a player would: from the title page, and
// from the menu over a flight. Each loads nothing: no script runs but the
// menu's, the save file stays as it was, a message box tells the player,
// and the menu goes on working (it quits the game).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/wholegame_fixture.h"
#include "asm/script_asm.h"
#include "host/headless/headless.h"
#include "script/export.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "shell/steptrace.h"
#include "ship/core/ship.h"

namespace wholegame {
namespace {

constexpr u8 kSpace = 0x39;
constexpr int kFlightLoadSlot = 0;  // the menu over a flight: Load Game
constexpr u32 kDeadline = kStart + 20000;

struct SavedVariable {
    const char* owner;
    const char* name;
    std::optional<int> number;  // an integer; else the text
    std::string text;
};

// A saved game as the game writes it: the exported variables' records.
std::vector<u8> savedGame(const std::vector<SavedVariable>& variables) {
    exportReset();
    for (const SavedVariable& v : variables) {
        exportDefineVariable(v.owner, v.name);
        if (v.number)
            exportSetVariableC(v.name, kTagInt, static_cast<u32>(*v.number));
        else
            exportSetVariableC(v.name, kTagHeapString, 0, v.text.c_str());
    }
    std::vector<u8> bytes = exportSaveBytes();
    exportReset();
    return bytes;
}

SavedVariable mission(std::string file) {
    return {"scripts\\main.int", "missionfile", {}, std::move(file)};
}
SavedVariable number(const char* name, int value) { return {"scripts\\m30x.int", name, value, ""}; }
const char* const kElements[] = {"custom0", "custom1", "custom2", "custom3", "custom4",
                                 "custom5", "custom6", "custom7", "custom8", "custom9"};
SavedVariable element(int i, const char* text) {
    return {"scripts\\m30x.int", kElements[i], {}, text};
}

// The created mission's teams as the game saves them, the shuttle (picked)
// against the patrol ship, the unused elements still 0, with a variable
// changed.
std::vector<SavedVariable> createdTeams(SavedVariable changed) {
    std::vector<SavedVariable> v = {mission("m30x.int"), element(0, "Aldebaran"), element(1, "0"),
                                    element(2, "Vesk"), element(3, "-1")};
    for (int i = 4; i < 10; ++i) v.push_back(number(kElements[i], 0));
    v.push_back(number("customcut", 2));
    v.push_back(number("customcount", 4));
    for (SavedVariable& s : v)
        if (std::string(s.name) == changed.name) s = changed;
    return v;
}

struct DamagedSave {
    const char* what;
    std::vector<SavedVariable> variables;  // "<elsewhere>" in the mission: that folder's path
};

std::ostream& operator<<(std::ostream& out, const DamagedSave& d) { return out << d.what; }

const DamagedSave kDamagedSaves[] = {
    {"a path outside the folder", {mission("../elsewhere/planted.int")}},
    {"an absolute path", {mission("<elsewhere>/planted.int")}},
    {"an unknown mission", {mission("planted.int")}},
    {"a count out of range", createdTeams(number("customcount", 100000))},
    {"an entry out of range", createdTeams(element(1, "5"))},
    {"a ship outside the catalogue", createdTeams(element(2, "planted"))},
};

const char* const kPlantedLine = "the planted script ran";

// Looks at the game once, when it has run to a time: the player's ship
// and the mission flown; a run that lost its way is ended.
struct Watch {
    u32 lookAt = 0;
    bool looked = false;
    bool player = false;
    std::string mission;
};
Watch* g_watch = nullptr;

void watchTheGame(const char*) {
    const u32 now = host::headless::devices().clock.now();
    endRunAfter(now, kDeadline);
    if (!g_watch || g_watch->looked || now < g_watch->lookAt) return;
    g_watch->looked = true;
    g_watch->player = shipGetPlayer() != nullptr;
    const char* text = nullptr;
    u16 tag = 0;
    u32 value = 0;
    if (exportGetVariable("missionfile", &tag, &value, &text) && text) g_watch->mission = text;
}

class SavedGames : public WholeGame, public testing::WithParamInterface<DamagedSave> {
protected:
    // Writes the damaged save into slot 0 of the game's list, and a script
    // that says it ran wherever the save's mission could lead.
    void SetUp() override {
        WholeGame::SetUp();
        std::vector<SavedVariable> variables = GetParam().variables;
        for (SavedVariable& v : variables) {
            const size_t at = v.text.find("<elsewhere>");
            if (at != std::string::npos) v.text.replace(at, 11, elsewhere.path());
        }
        save_ = savedGame(variables);
        const std::string folder = game.path() + "/savegame";
        std::filesystem::create_directories(folder);
        write(folder + "/saveg00.sav", save_);
        const std::string list = "0:a\n";
        write(folder + "/savegame.sav", std::vector<u8>(list.begin(), list.end()));

        intlibInstall();
        interpretInit();
        const std::string source =
            std::string(".main\n    push \"") + kPlantedLine + "\"\n    debug\n    quit\n.end\n";
        const scriptasm::AsmResult planted = scriptasm::assemble(
            source, "planted.asm", [](const std::string&) { return std::optional<std::string>(); });
        ASSERT_TRUE(planted.ok) << (planted.errors.empty() ? "" : planted.errors[0]);
        std::filesystem::create_directories(game.path() + "/elsewhere");
        for (const std::string& at :
             {game.path() + "/elsewhere/planted.int", game.path() + "/scripts/planted.int",
              elsewhere.path() + "/planted.int"})
            write(at, planted.image);
        prepareRun();
        std::filesystem::remove(game.path() + "/zordbg.txt");
    }

    static void write(const std::string& path, const std::vector<u8>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Runs the game as set up; what the debug log says.
    std::string play(Watch* watch) {
        g_watch = watch;
        setStepTraceSink(watchTheGame);
        status_ = run({"-df"});
        setStepTraceSink(nullptr);
        g_watch = nullptr;
        return testsupport::readText(game.path() + "/zordbg.txt");
    }

    // Nothing loaded, the player told, the save kept, the game quit from
    // the menu.
    void expectRefused(const std::string& log, size_t missionStarts) {
        EXPECT_EQ(status_, 0);
        EXPECT_NE(log.find("The saved game 0 is refused: "), std::string::npos) << log;
        EXPECT_EQ(log.find(kPlantedLine), std::string::npos) << "no script of the save's runs";
        size_t starts = 0;
        for (size_t at = log.find("Setting current mission"); at != std::string::npos;
             at = log.find("Setting current mission", at + 1))
            ++starts;
        EXPECT_EQ(starts, missionStarts) << "no mission starts from the save";
        EXPECT_EQ(testsupport::readText(game.path() + "/savegame/saveg00.sav"),
                  std::string(save_.begin(), save_.end()))
            << "the save file is kept as it was";
    }

    std::vector<u8> save_;
    int status_ = -1;
};

// From the title page: the load page's first slot; the message box, read
// and closed with the space bar; the title page's menu again, which quits.
TEST_P(SavedGames, FromTheTitlePageLoadNothingAndTellThePlayer) {
    clickAt(kStart + 1500, kColumnX, columnY(kLoadSlot));
    key(kStart + 2400, kDown);
    catcher.catchBefore = kStart + 5000;
    key(kStart + 6000, kSpace);
    quitFromTitle(kStart + 8000);
    expectRefused(play(nullptr), 0);
    EXPECT_MATCHES_REFERENCE("app/savedgame_refused.png", framePng());
}

// From the menu over the first flight: the flight goes on, still the same
// mission, and its menu quits the game.
TEST_P(SavedGames, FromAFlightLoadNothingAndTheFlightGoesOn) {
    chooseMission(kStart + 1151, kFlyRow);
    key(kStart + 5000, kEscape);
    clickAt(kStart + 5900, kColumnX, columnY(kFlightLoadSlot));
    key(kStart + 6800, kDown);
    key(kStart + 10000, kSpace);
    key(kStart + 12000, kEscape);
    clickAt(kStart + 12900, kColumnX, columnY(kQuitSlot));
    key(kStart + 13800, kC);
    Watch watch;
    watch.lookAt = kStart + 11000;
    expectRefused(play(&watch), 1);
    ASSERT_TRUE(watch.looked);
    EXPECT_TRUE(watch.player) << "the flight went on";
    EXPECT_EQ(watch.mission, "fly.int") << "the flight's variables kept";
}

INSTANTIATE_TEST_SUITE_P(Damaged, SavedGames, testing::ValuesIn(kDamagedSaves),
                         [](const testing::TestParamInfo<DamagedSave>& info) {
                             // "a path outside the folder": APathOutsideTheFolder
                             std::string name;
                             bool word = true;
                             for (const char* c = info.param.what; *c; ++c) {
                                 const auto b = static_cast<unsigned char>(*c);
                                 if (std::isalnum(b))
                                     name += static_cast<char>(word ? std::toupper(b) : b);
                                 word = !std::isalnum(b);
                             }
                             return name;
                         });

}  // namespace
}  // namespace wholegame
