// Saved games that the game could not have made, written by the test into
// the first slot and loaded as a player would: from the title page, and
// from the menu over a flight. Each loads nothing: no script runs but the
// menu's, the save file stays as it was, a message box over the load page
// tells the player, and the menu goes on working (it quits the game). After
// the two saves whose variables the load could not all have stored as the
// game does, a created mission still starts in the same session, and the
// game's own save of it loads. A damaged save that replaces an approved
// one just before the load reads it loads nothing either.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/wholegame_fixture.h"
#include "asm/script_asm.h"
#include "frontend/mainmenu.h"
#include "host/headless/headless.h"
#include "script/export.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "shell/steptrace.h"
#include "ship/core/ship.h"
#include "support/saved_game.h"

namespace wholegame {
namespace {

constexpr u8 kSpace = 0x39;
constexpr u8 kA = 0x1E;
constexpr int kResumeSlot = 5;      // the menu over a flight: Resume
constexpr int kFlightLoadSlot = 0;  // the menu over a flight: Load Game
constexpr u32 kDeadline = kStart + 20000;

using testsupport::SavedRecord;

SavedRecord mission(std::string file) {
    return {"scripts\\main.int", "missionfile", {}, std::move(file)};
}
SavedRecord number(const char* name, int value) { return {"scripts\\m30x.int", name, value, ""}; }
const char* const kElements[] = {"custom0", "custom1", "custom2", "custom3", "custom4",
                                 "custom5", "custom6", "custom7", "custom8", "custom9"};
SavedRecord element(int i, const char* text) {
    return {"scripts\\m30x.int", kElements[i], {}, text};
}

// The created mission's teams as the game saves them, the shuttle (picked)
// against the patrol ship, the unused elements still 0, with a variable
// changed.
std::vector<SavedRecord> createdTeams(SavedRecord changed) {
    std::vector<SavedRecord> v = {mission("m30x.int"), element(0, "Aldebaran"), element(1, "0"),
                                  element(2, "Vesk"), element(3, "-1")};
    for (int i = 4; i < 10; ++i) v.push_back(number(kElements[i], 0));
    v.push_back(number("customcut", 2));
    v.push_back(number("customcount", 4));
    for (SavedRecord& s : v)
        if (s.name == changed.name) s = changed;
    return v;
}

// The created mission's teams after as many variables of the main script
// as the table holds: no room is left for the mission's own.
std::vector<SavedRecord> afterAFullTable() {
    std::vector<SavedRecord> v;
    for (int i = 0; i < kExportSlots; ++i)
        v.push_back({"scripts\\main.int", "v" + std::to_string(i), 1, ""});
    for (SavedRecord& s : createdTeams(mission("m30x.int"))) v.push_back(std::move(s));
    return v;
}

struct DamagedSave {
    const char* what;
    std::vector<SavedRecord> variables;  // "<elsewhere>" in the mission: that folder's path
    const char* reason;                  // what the refusal logs
};

std::ostream& operator<<(std::ostream& out, const DamagedSave& d) { return out << d.what; }

// Two saves whose variables the load could not all store as the game
// does: the table would fill before the created mission's, and a variable
// of the created mission kept for a program that is not the game's.
const DamagedSave kUnstorableSaves[] = {
    {"a table too full for the mission", afterAFullTable(), "its variables cannot all be stored: "},
    {"a variable kept for another program", createdTeams({"evil.int", "custom0", {}, "Aldebaran"}),
     "custom0 is kept for \"evil.int\", no program of the game"},
};

const DamagedSave kDamagedSaves[] = {
    {"a path outside the folder",
     {mission("../elsewhere/planted.int")},
     "the game has no mission \"../elsewhere/planted.int\""},
    {"an absolute path", {mission("<elsewhere>/planted.int")}, "the game has no mission \"/"},
    {"an unknown mission", {mission("planted.int")}, "the game has no mission \"planted.int\""},
    {"a count out of range", createdTeams(number("customcount", 100000)),
     "teams ending at 2 and 100000"},
    {"an entry out of range", createdTeams(element(1, "5")), "custom1 \"5\" picks no ship"},
    {"a ship outside the catalogue", createdTeams(element(2, "planted")),
     "custom2 \"planted\" is no ship of the catalogue"},
    kUnstorableSaves[0],
    kUnstorableSaves[1],
};

const char* const kPlantedLine = "the planted script ran";

// Looks at the game once, when it has run to a time: the player's ship
// and the mission flown.
struct Watch {
    u32 lookAt = 0;
    bool looked = false;
    std::string player;           // the player's ship's name, empty for none
    std::set<std::string> ships;  // every ship in space
    std::string mission;
    int page = -1;  // the menu's page, -1 with the menu closed
};
std::vector<Watch*> g_watches;
// A run that lost its way is ended after this time.
u32 g_deadline = kDeadline;

void watchTheGame(const char*) {
    const u32 now = host::headless::devices().clock.now();
    endRunAfter(now, g_deadline);
    for (Watch* watch : g_watches) {
        if (watch->looked || now < watch->lookAt) continue;
        watch->looked = true;
        if (const ShipRecord* player = shipGetPlayer()) watch->player = player->name;
        for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
            watch->ships.insert(s->name);
        const char* text = nullptr;
        u16 tag = 0;
        u32 value = 0;
        if (exportGetVariable("missionfile", &tag, &value, &text) && text) watch->mission = text;
        if (menuIsOpen()) watch->page = menuCurrentPage();
    }
}

class SavedGames : public WholeGame, public testing::WithParamInterface<DamagedSave> {
protected:
    // Writes the damaged save into slot 0 of the game's list, and a script
    // that says it ran wherever the save's mission could lead.
    void SetUp() override {
        WholeGame::SetUp();
        std::vector<SavedRecord> variables = GetParam().variables;
        for (SavedRecord& v : variables) {
            const size_t at = v.text.find("<elsewhere>");
            if (at != std::string::npos) v.text.replace(at, 11, elsewhere.path());
        }
        save_ = testsupport::savedGameBytes(variables);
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

    // Runs the game as set up, ended by `deadline` should it lose its way;
    // what the debug log says.
    std::string play(std::vector<Watch*> watches, u32 deadline = kDeadline) {
        g_watches = std::move(watches);
        g_deadline = deadline;
        setStepTraceSink(watchTheGame);
        status_ = run({"-df"});
        setStepTraceSink(nullptr);
        g_watches.clear();
        return testsupport::readText(game.path() + "/zordbg.txt");
    }

    // Nothing loaded, the player told, the save kept, the game quit from
    // the menu.
    void expectRefused(const std::string& log, size_t starts) {
        EXPECT_EQ(status_, 0);
        EXPECT_NE(log.find(std::string("The saved game 0 is refused: ") + GetParam().reason),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find(kPlantedLine), std::string::npos) << "no script of the save's runs";
        EXPECT_EQ(missionStarts(log), starts) << "no mission starts from the save";
        EXPECT_EQ(testsupport::readText(game.path() + "/savegame/saveg00.sav"),
                  std::string(save_.begin(), save_.end()))
            << "the save file is kept as it was";
    }

    // The first flight from the title page's mission list, then its menu's
    // load page with the save of slot 0 picked (the arrows, then a rest).
    void pickTheSaveInFlight() {
        chooseMission(kStart + 1151, kFlyRow);
        key(kStart + 5000, kEscape);
        clickAt(kStart + 5900, kColumnX, columnY(kFlightLoadSlot));
        key(kStart + 6800, kDown);
    }

    static size_t missionStarts(const std::string& log) {
        size_t starts = 0;
        for (size_t at = log.find("Setting current mission"); at != std::string::npos;
             at = log.find("Setting current mission", at + 1))
            ++starts;
        return starts;
    }

    std::vector<u8> save_;
    int status_ = -1;
};

// From the title page: the load page's first slot; the message box over
// the page, read and closed with the space bar; the load page again, whose
// Escape leads to the quit page.
TEST_P(SavedGames, FromTheTitlePageLoadNothingAndTellThePlayer) {
    clickAt(kStart + 1500, kColumnX, columnY(kLoadSlot));
    key(kStart + 2400, kDown);
    catcher.catchBefore = kStart + 5000;
    key(kStart + 6000, kSpace);
    quitFromTitle(kStart + 8000);
    expectRefused(play({}), 0);
    EXPECT_MATCHES_REFERENCE("app/savedgame_refused.png", framePng());
}

// From the menu over the first flight: the message box over the load
// page, which is up again once the box is closed, then the menu's quit;
// the flight goes on, still the same mission.
TEST_P(SavedGames, FromAFlightLoadNothingAndTheFlightGoesOn) {
    pickTheSaveInFlight();
    key(kStart + 10000, kSpace);
    clickAt(kStart + 12900, kColumnX, columnY(kQuitSlot));
    key(kStart + 13800, kC);
    Watch watch;
    watch.lookAt = kStart + 11000;
    expectRefused(play({&watch}), 1);
    ASSERT_TRUE(watch.looked);
    EXPECT_EQ(watch.page, kPageLoad) << "the load page up again after the box";
    EXPECT_EQ(watch.player, "Aldebaran") << "the flight went on";
    EXPECT_EQ(watch.mission, "fly.int") << "the flight's variables kept";
}

// After the refusal on the title page, in the same session: a mission
// made on the create-mission page starts (its script defines the
// variables the save held), a game saved in it into the second slot
// loads from the menu over its flight, and the mission starts again with
// its teams.
using AfterARefusal = SavedGames;
TEST_P(AfterARefusal, ACreatedMissionStartsAndItsSaveLoads) {
    clickAt(kStart + 1500, kColumnX, columnY(kLoadSlot));
    key(kStart + 2400, kDown);
    key(kStart + 6000, kSpace);
    // "Create a mission": the shuttle against the patrol ship, the shuttle
    // flown.
    createMission(kStart + 9000, false);
    // Saved into the second slot, named "a"; then the flight resumes.
    saveInFlight(kStart + 16000, 1, kA);
    clickAt(kStart + 19900, kColumnX, columnY(kResumeSlot));
    // Loaded from the second slot.
    key(kStart + 21400, kEscape);
    clickAt(kStart + 22300, kColumnX, columnY(kFlightLoadSlot));
    key(kStart + 23200, kDown);
    key(kStart + 23400, kDown);
    // Flown a while, then the menu quits the game.
    key(kStart + 28000, kEscape);
    clickAt(kStart + 28900, kColumnX, columnY(kQuitSlot));
    key(kStart + 29800, kC);
    Watch created, loaded;
    created.lookAt = kStart + 15000;
    loaded.lookAt = kStart + 27000;
    const std::string log = play({&created, &loaded}, kStart + 40000);
    EXPECT_EQ(status_, 0);
    EXPECT_NE(log.find(std::string("The saved game 0 is refused: ") + GetParam().reason),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("External variable"), std::string::npos) << log;
    EXPECT_EQ(log.find("The saved game 1 is refused"), std::string::npos) << log;
    ASSERT_TRUE(created.looked && loaded.looked);
    EXPECT_EQ(created.player, "Aldebaran") << "the created mission started, the shuttle flown";
    EXPECT_EQ(created.mission, "m30x.int");
    EXPECT_EQ(loaded.player, "Aldebaran") << "the loaded mission started";
    EXPECT_EQ(loaded.ships, created.ships) << "the same teams in space";
    EXPECT_TRUE(loaded.ships.count("Vesk")) << "the other team's patrol ship";
    EXPECT_EQ(loaded.mission, "m30x.int");
    EXPECT_EQ(missionStarts(log), 2u) << "the created mission, then the loaded one";
    EXPECT_FALSE(testsupport::readFile(game.path() + "/savegame/saveg01.sav").empty());
}

// "a path outside the folder": APathOutsideTheFolder
std::string caseName(const testing::TestParamInfo<DamagedSave>& info) {
    std::string name;
    bool word = true;
    for (const char* c = info.param.what; *c; ++c) {
        const auto b = static_cast<unsigned char>(*c);
        if (std::isalnum(b)) name += static_cast<char>(word ? std::toupper(b) : b);
        word = !std::isalnum(b);
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Damaged, SavedGames, testing::ValuesIn(kDamagedSaves), caseName);
INSTANTIATE_TEST_SUITE_P(Unstorable, AfterARefusal, testing::ValuesIn(kUnstorableSaves), caseName);

// A save of the scene that the load page approves, and that another writer
// replaces with a damaged one just before `loadexports` reads it (a hook of
// the test around the game's own operation). The load checks what it
// reads and stores nothing of it; the menus' load procedures leave the
// player where they were: on the title page's menu, or in the flight, not
// in the first flight anew.
std::string g_slotFile;
std::vector<u8> g_replacement;
OpcodeHandler g_gameLoadExports = nullptr;

void replaceThenLoad(ScriptProgram* program) {
    std::ofstream(g_slotFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(g_replacement.data()),
               static_cast<std::streamsize>(g_replacement.size()));
    g_gameLoadExports(program);
}

// At every step: the game watched, and the hook kept around the game's
// `loadexports` (registered at its start).
void watchAndReplace(const char* step) {
    watchTheGame(step);
    const int word = interpretOpcodeWord("loadexports");
    if (word < 0 || interpretOpcodeHandler(static_cast<u16>(word)) == replaceThenLoad) return;
    g_gameLoadExports = interpretOpcodeHandler(static_cast<u16>(word));
    interpretRegisterOperation(static_cast<u16>(word), "loadexports", replaceThenLoad);
}

class ReplacedAfterTheCheck : public SavedGames {
protected:
    void SetUp() override {
        SavedGames::SetUp();
        g_slotFile = game.path() + "/savegame/saveg00.sav";
        g_replacement = save_;
        write(g_slotFile, testsupport::savedGameBytes({mission("scene.int")}));
    }

    // Runs the game with the hook; what the debug log says. The refusal is
    // the load's: the load page approved the save.
    std::string playReplacing(Watch* watch) {
        g_watches = {watch};
        g_deadline = kDeadline;
        setStepTraceSink(watchAndReplace);
        status_ = run({"-df"});
        setStepTraceSink(nullptr);
        g_watches.clear();
        const std::string log = testsupport::readText(game.path() + "/zordbg.txt");
        EXPECT_NE(log.find("saveg00.sav, nothing is changed. op_loadexports"), std::string::npos)
            << log;
        return log;
    }
};

// From the title page: the load page's first slot; the message box of the
// main menu's script, closed with the space bar; the title page again,
// whose Escape leads to the quit page.
TEST_P(ReplacedAfterTheCheck, FromTheTitlePageTheMenuShowsAgain) {
    clickAt(kStart + 1500, kColumnX, columnY(kLoadSlot));
    key(kStart + 2400, kDown);
    key(kStart + 6000, kSpace);
    quitFromTitle(kStart + 9000);
    Watch watch;
    watch.lookAt = kStart + 8000;
    expectRefused(playReplacing(&watch), 0);
    ASSERT_TRUE(watch.looked);
    EXPECT_EQ(watch.page, kPageTitle);
    EXPECT_EQ(watch.player, "") << "no flight";
}

// From the menu over the first flight: the message box of the flight's
// script, closed with the space bar; the flight goes on, still the same
// mission, and its menu quits the game.
TEST_P(ReplacedAfterTheCheck, FromAFlightTheFlightGoesOn) {
    pickTheSaveInFlight();
    key(kStart + 10000, kSpace);
    key(kStart + 12000, kEscape);
    clickAt(kStart + 12900, kColumnX, columnY(kQuitSlot));
    key(kStart + 13800, kC);
    Watch watch;
    watch.lookAt = kStart + 11000;
    expectRefused(playReplacing(&watch), 1);
    ASSERT_TRUE(watch.looked);
    EXPECT_EQ(watch.page, -1) << "the menu closed";
    EXPECT_EQ(watch.player, "Aldebaran") << "the flight went on";
    EXPECT_EQ(watch.mission, "fly.int") << "the flight's mission kept";
}

// A save the check refuses, and one whose variables loadexports itself
// could not all store.
INSTANTIATE_TEST_SUITE_P(Replaced, ReplacedAfterTheCheck,
                         testing::Values(kDamagedSaves[0], kUnstorableSaves[0]), caseName);

}  // namespace
}  // namespace wholegame
