// The game-flow operations: arguments to calls or errors, the mission
// flags, the difficulty bits, the custom-mission query, the check of a
// saved game before it loads, the score with
// the dialog option scores, the game date and the script timer.
#include "scriptops_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/dialog.h"
#include "frontend/key.h"
#include "frontend/menulists.h"
#include "game/gameloop.h"
#include "game/scriptops/intflow.h"
#include "script/export.h"
#include "script/intship.h"
#include "shell/paths.h"
#include "shell/settings.h"
#include "ship/core/ship.h"
#include "space/world/gameclock.h"
#include "space/world/starsys.h"
#include "station/objectives.h"
#include "station/scriptkey.h"
#include "support/saved_game.h"

namespace scriptopstest {

namespace {

// Adds to the shared fixture a single ship and a text snapshot of the state the operations change
// behind the interpreter. A test can take the snapshot before and after running a script body and
// see at once whether anything moved, instead of checking objective lists and key lists field by
// field.
class IntflowTest : public GameOpsTest {
protected:
    void SetUp() override {
        GameOpsTest::SetUp();
        keyReset();  // the bridge's own key list, as at the game's start
    }
    // A ship with a script handle; its handle as the assembler's literal.
    std::string makeShip(const char* name) {
        // The record is kept in the member so that stations() and the test can look at the same
        // ship the script names. The handle is cast to i32 because the assembler takes a decimal
        // literal, and a handle with its top bit set has to be written as a negative number.
        ship = shipAlloc();
        std::strcpy(ship->name, name);
        return std::to_string(static_cast<i32>(interpretGetShipHandle(ship)));
    }
    // The ship's objectives and the script key set, as text.
    std::string stations() const {
        // A missing list and a list with no entries give different texts on purpose:
        // shipdeleteobjective on the last entry leaves "empty list;", while shipdeleteobjectives
        // leaves "no objectives;". Entries read name:text:state:visible, so a ship with one fresh
        // objective gives "o1:Start:1:1;".
        std::string s;
        if (const ShipObjectives* list = commGetObjectives(ship)) {
            if (list->count == 0) s += "empty list;";
            for (int i = 0; i < list->count; ++i) {
                const ObjectiveEntry& e = list->entries[i];
                s += std::string(e.name) + ":" + e.text + ":" + std::to_string(e.state) + ":" +
                     std::to_string(e.visible) + ";";
            }
        } else {
            s += "no objectives;";
        }
        // A null title means that no script key list has been started, and then nothing is added.
        // A started list without keys still adds its title, which is how the scriptkeystart case
        // sees "keys Keys".
        if (const char* title = keyScriptTitle()) {
            s += std::string("keys ") + title;
            int count = 0;
            const ScriptKey* keys = keyScriptKeys(&count);
            for (int i = 0; i < count; ++i) {
                char key[128];
                // The tag is printed because a key carries either a word or a number: "word" comes
                // out as 9001 with its text, 42 as C001 with its decimal value. The temporary
                // string from to_string lives until the whole call ends, so its c_str() is valid
                // here. Output past 127 characters would be cut off.
                std::snprintf(key, sizeof key, " %d,%s,%u,%04X,%s,%g,%g,%g", keys[i].key,
                              keys[i].label, keys[i].procedure, keys[i].tag,
                              keys[i].text ? keys[i].text : std::to_string(keys[i].value).c_str(),
                              keys[i].red, keys[i].green, keys[i].blue);
                s += key;
            }
        }
        return s;
    }

    // Null until makeShip() runs. stations() reads it, so a test has to make its ship before it
    // takes a snapshot.
    ShipRecord* ship = nullptr;
};

// One row runs one body and states both outcomes. Rows that expect an error leave `call` empty,
// which also checks that the failed operation left the objectives, script keys and exit callback
// as they were.
struct Case {
    std::string body;
    std::string call;   // the stand-in's log line or what changed, "" for none
    std::string error;  // the script error, "" for none
};

// Operands are pushed in argument order, so argument 1 is the first push: in the first row the
// text "x" is the second push and the message names arg 2. Messages are compared whole, so each
// expected text has to match the operation's own wording and spelling to the letter.
TEST_F(IntflowTest, ArgumentsBecomeCallsOrErrors) {
    const std::string ship = makeShip("Valiant");
    const Case cases[] = {
        {"push 1\npush \"x\"\npush 3\npush 4\npush 5\npush 6\nmainmenu", "",
         "Invalid arg 2 given to mainmenu"},
        {"push 1\npush 2\npush 3\npush 4\npush 5.0\npush 6\nmainmenu", "",
         "Invalid arg 5 given to mainmenu"},
        {"push 1\npush 2\npush 3\npush 4\npush 5\npush \"v\"\npush 7.0\nmainmenubutton", "",
         "Invalid arg 6 given to mainmenubutton"},
        {"push 1.0\npausegame", "", "invalid arg 1 to pausegame"},
        {"push 3\ndebug", "", "Non string passed to debug (use a sentence!)."},
        {"push \"m1\"\npush 1\nsetmissionavalible", "", ""},
        {"push 1\npush 1\nsetmissionavalible", "", "Invalid arg1 passed to setmissionavalible."},
        {"push \"m1\"\npush \"1\"\nsetmissionavalible", "",
         "Invalid arg2 passed to setmissionavalible."},
        {"push 7\nSetExitMissionCallback", "exit-mission callback 7", ""},
        {"push \"7\"\nSetExitMissionCallback", "", "Invalid arg 1 given to SetExitMissionCallback"},
        {"push " + ship + "\npush \"o1\"\npush \"Find it\"\npush 1\nshipaddobjective",
         "o1:Find it:1:1;", ""},
        {"push " + ship + "\npush \"o1\"\npush \"Find it\"\npush 1.0\nshipaddobjective", "",
         "Invalid arg 4 to shipaddobjective"},
        {"push 1.0\npush 2\npush \"t\"\npush 1\nshipaddobjective", "",
         "Invalid arg 2 to shipaddobjective"},  // every failing test: the first in table order
        {"push 0\npush \"o1\"\npush \"t\"\npush 1\nshipaddobjective", "",
         "Invalid ship passed to shipaddobjective"},
        {"push " + ship + "\npush \"o1\"\nshipdeleteobjective", "empty list;", ""},
        {"push -1073741815\npush \"o1\"\nshipdeleteobjective", "",
         "Invalid ship passed to shipdeleteobjective"},  // beyond the table
        {"push " + ship + "\npush \"o1\"\npush 2\nsetobjectivestate", "o1:Start:2:1;", ""},
        {"push " + ship + "\npush 5\npush 2\nsetobjectivestate", "",
         "Invalid arg 2 to setobjectivestate"},
        {"push -1\npush \"o1\"\npush 2\nsetobjectivestate", "",
         "Invalid ship passed to shipsetobjectivestate"},
        {"push " + ship + "\npush \"o1\"\npush 0\nsetobjectivevisible", "o1:Start:1:0;", ""},
        {"push \"s\"\npush \"o1\"\npush 0\nsetobjectivevisible", "",
         "Invalid arg 1 to setobjectivevisisble"},
        {"push " + ship + "\nshipdeleteobjectives", "no objectives;", ""},
        {"push 0.5\nshipdeleteobjectives", "", "invalid arg 1 to shipdeleteobjectives"},
        {"push 0\nshipdeleteobjectives", "", "Invalid ship passed to shipdeleteobjectives"},
        {"push 1.5\nincrementScore", "", "Error in incrementScore: non-integer score."},
        {"push \"9\"\nsetscore", "", "Error in setscore: non-integer score."},
        {"push 1.5\nsetChrondel", "", "Error in getChrondel: non-integer date."},
        {"push \"p\"\nsetdefaultentercall", "", "Invalid arg 1 to setdefaultentercall"},
        {"push \"p\"\nsetdefaultexitcall", "", "Invalid arg 1 to setdefaultexitcall"},
        {"push 5\npush 1\nregsolarsystementer", "", "Invalid arg 1 to reg.solarsystem"},
        {"push \"Sol\"\npush \"p\"\nregsolarsystemexit", "", "Invalid arg 2 to reg.solarsystem"},
        {"push \"Keys\"\nscriptkeystart", "o1:Start:1:1;keys Keys", ""},
        {"push 1\nscriptkeystart", "", "Invalid arg1 passed to scriptkeystart."},
        {"push \"K\"\nscriptkeystart\npush 65\npush \"Alpha\"\npush 3\npush \"word\"\npush "
         "1\npush 0.5\npush 0\nscriptkeyadd",
         "o1:Start:1:1;keys K 65,Alpha,3,9001,word,1,0.5,0", ""},
        {"push \"K\"\nscriptkeystart\npush 65\npush \"Alpha\"\npush 3\npush 42\npush 1\npush "
         "1\npush 1\nscriptkeyadd",
         "o1:Start:1:1;keys K 65,Alpha,3,C001,42,1,1,1", ""},
        {"push \"A\"\npush \"Alpha\"\npush 3\npush 0\npush 1\npush 1\npush 1\nscriptkeyadd", "",
         "Invalid arg1 passed to scriptkeyadd"},
        {"push 65\npush \"Alpha\"\npush 3.0\npush 0\npush 1\npush 1\npush 1\nscriptkeyadd", "",
         "Invaild arg3 passed to scriptkeyadd"},
        {"push 65\npush \"Alpha\"\npush 3\npush 0\npush 1\npush \"g\"\npush 1\nscriptkeyadd", "",
         "Invalid type given to scriptkeyadd"},
        {"scriptkeyshow", "", ""},  // nothing to show
        {"push 1\npush 0\nqueryengine", "", "Invalid arg1 passed to queryengine"},
        {"push \"createHandles\"\npush 0.0\nqueryengine", "", "Invalid arg2 passed to queryengine"},
    };
    // The local `ship` is the handle's text and hides the member of the same name, which is why
    // the loop reaches the record through this->ship.
    for (const Case& c : cases) {
        // The callback outlives a script run, so without this reset the row that sets procedure 7
        // would make every later row report an exit-mission callback.
        keySetExitMissionCallback(nullptr, 0);
        // Each case starts from one objective and no script keys.
        commDeleteObjectives(this->ship);
        // The starting entry has state 1 and is visible, so its snapshot is "o1:Start:1:1;".
        // Adding "o1" again with the text "Find it" gives "o1:Find it:1:1;", which shows that a
        // known name has its text replaced and gets no second entry.
        commAddObjective(this->ship, "o1", "Start", 1);
        keyScriptClear();
        // Taken after the reset and before the body runs, so a difference later can come from the
        // body alone.
        const std::string before = stations();
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
        std::vector<std::string> calls;
        u32 procedure = 0;
        // The program is not asked for, hence the null; the return value tells whether a callback
        // is set, and the procedure number is what the row expects.
        if (keyExitMissionCallback(nullptr, &procedure))
            calls.push_back("exit-mission callback " + std::to_string(procedure));
        const std::string after = stations();
        if (after != before) calls.push_back(after);
        // The last entry wins: a changed snapshot is appended after the callback line and would
        // hide it. A row can therefore state one effect, and a body that changes both would need a
        // wider check.
        const std::string call = calls.empty() ? "" : calls.back();
        EXPECT_EQ(call, c.call) << c.body;
    }
}

// The mission list's flags: the listed mission marked in any case, an
// unlisted one changing nothing.
TEST_F(IntflowTest, SetMissionAvailableMarksTheListedMission) {
    // Each line is a file name and a title, and the flags read back below follow the order of
    // these lines. The second name is in capitals so that the lower-case "m1.int" has to match
    // without regard to case.
    dir.write("scripts/missions.txt", "a.int:First\nM1.INT:Second\nc.int:Third\n");
    // Any nonzero operand counts as yes: 5 is pushed, yet the flag read back is 1. The name not in
    // the list, on the next line, raises no script error and leaves all three flags alone.
    EXPECT_EQ(errorOf("push \"m1.int\"\npush 5\nsetmissionavalible"), "");
    EXPECT_EQ(errorOf("push \"zz.int\"\npush 1\nsetmissionavalible"), "");
    EXPECT_EQ(menuMissionFlags(), (std::vector<u8>{0, 1, 0}));
    EXPECT_EQ(errorOf("push \"M1.int\"\npush 0\nsetmissionavalible"), "");
    EXPECT_EQ(menuMissionFlags(), (std::vector<u8>{0, 0, 0}));
}

TEST_F(IntflowTest, DifficultyVersionAndQuery) {
    // The flags are cleared before each combination because optionsSetFlag adds to what is there.
    // With neither bit the result is 0, with 0x800 alone it is 3, and with 0x200 and 0x800
    // together it is 1, so 0x200 takes precedence.
    optionsClearFlag(~0u);  // no option set, the defaults' difficulty too
    EXPECT_EQ(traced("getdifficulty"), "i:0");
    optionsSetFlag(0x200 | 0x800);
    EXPECT_EQ(traced("getdifficulty"), "i:1");
    optionsClearFlag(~0u);
    optionsSetFlag(0x800);
    EXPECT_EQ(traced("getdifficulty"), "i:3");
    EXPECT_EQ(traced("getversion"), "h:1.15");

    // No custom mission has been started: both team arrays are -1.
    const struct {
        // Upper case is used once to show that the command's case does not matter. The last row
        // gives a command the engine does not know.
        const char* body;
        const char* result;
    } queries[] = {
        {"push \"createHandles\"\npush 0\nqueryengine", "i:-1"},
        {"push \"CREATEHANDLES\"\npush 1\nqueryengine", "i:-1"},
        {"push \"createHandles\"\npush 2\nqueryengine", "i:-1"},
        {"push \"makeShips\"\npush 0\nqueryengine", "i:-1"},
    };
    for (const auto& q : queries) EXPECT_EQ(traced(q.body), q.result) << q.body;
    // Every query above gives the same -1, so the results cannot tell an unknown command from a
    // team that is not set. The logged line makes that difference visible.
    EXPECT_TRUE(debugHas("Don't understand command to QueryEngine.\n"));
}

// A saved game checked before it loads ("checkSavedGame" with its slot):
// 1 only for what the game itself saves, the mission one of its missions
// by a plain name, the created mission's teams as its page makes them,
// every variable kept for the program of the game that defines it and
// room in the table for all of them.
using testsupport::SavedRecord;

// A variable kept for the program of the game that defines it: the created
// mission's for the custom mission, the others for the main script.
std::string ownerOf(const std::string& name) {
    return name.starts_with("custom") ? "scripts\\m30x.int" : "scripts\\main.int";
}
// A text record leaves the number field at its default and fills the last one; integer() does the
// reverse. Both take the owner from the name, so a row that needs a wrong owner has to go through
// keptFor().
SavedRecord text(const std::string& name, std::string value) {
    return {ownerOf(name), name, {}, std::move(value)};
}
SavedRecord integer(const std::string& name, int value) { return {ownerOf(name), name, value, ""}; }
// Works on its own copy, so the record passed in keeps its proper owner.
SavedRecord keptFor(SavedRecord v, std::string owner) {
    v.owner = std::move(owner);
    return v;
}

// Ten names are enough for eight ships and the two picked indexes. The same array names the
// records in a save and the variables that the custom mission's program defines, so the two cannot
// drift apart.
constexpr const char* kCustomNames[] = {"custom0", "custom1", "custom2", "custom3", "custom4",
                                        "custom5", "custom6", "custom7", "custom8", "custom9"};
// The other variables of the test's main script, as many as the table
// holds.
std::string otherName(int i) { return "v" + std::to_string(i); }

// The created mission's teams: ships by load name, then the picked index,
// per team.
std::vector<SavedRecord> teams(const std::vector<std::string>& team1,
                               const std::vector<std::string>& team2) {
    // For {"Aldebaran", "0"} and {"Vesk", "-1"} this gives missionfile, then custom0 to custom3
    // holding those four texts in order, then customcut 2 and customcount 4: seven records in all.
    std::vector<SavedRecord> v{text("missionfile", "m30x.int")};
    int i = 0;
    for (const auto* team : {&team1, &team2})
        for (const std::string& element : *team) {
            // There is no name for an eleventh element, so it is dropped while i still counts it.
            // The nine-ship row depends on this: it stores ten entries but a customcount of 11,
            // which is the number the refusal reports.
            if (i < 10) v.push_back(text(kCustomNames[i], element));
            ++i;
        }
    // The cut is the index just past the first team's picked index, which is also where the second
    // team begins.
    v.push_back(integer("customcut", static_cast<int>(team1.size())));
    v.push_back(integer("customcount", i));
    return v;
}

// Replaces the whole record, owner included, wherever the name matches. A name that is not in the
// save changes nothing, so a mistyped name would quietly test the unchanged save.
std::vector<SavedRecord> with(std::vector<SavedRecord> v, const SavedRecord& changed) {
    for (SavedRecord& s : v)
        if (s.name == changed.name) s = changed;
    return v;
}

// The save with `count` of the main script's other variables before its
// own.
std::vector<SavedRecord> afterOthers(int count, const std::vector<SavedRecord>& saved) {
    // The others come first, so the table's free places are used up before the created mission's
    // own variables are reached.
    std::vector<SavedRecord> v;
    for (int i = 0; i < count; ++i) v.push_back(integer(otherName(i), i));
    v.insert(v.end(), saved.begin(), saved.end());
    return v;
}

std::string mappedScriptName(const char* name) { return gameResolvePath(name); }

TEST_F(IntflowTest, SavedGamesAreCheckedBeforeTheyLoad) {
    interpretSetMapNameHook(mappedScriptName);
    // fly.int is listed here but no program is written for it. A save may name it as its mission,
    // yet a variable kept for it is refused, because no definition can be found there.
    dir.write("scripts/missions.txt", "fly.int:Fly\nscene.int:Scene\nm30x.int:Create a mission\n");
    dir.write("scripts/cship.int", "1:Aldebaran\n2:Vesk\n");
    // The programs whose variables a save keeps: the main script, with its
    // mission and the other variables, and the custom mission's.
    std::string mainSource = ".extvar missionfile, Level\n";
    // The main program defines more of these than any row stores, so the row with one variable too
    // many is refused for lack of room and not because its owner fails to define a variable.
    for (int i = 0; i < kExportSlots; ++i) mainSource += ".extvar " + otherName(i) + "\n";
    writeProgram("scripts/main.int", mainSource + ".main\n.end\n");
    std::string customSource = ".extvar customcut, customcount\n";
    for (const char* name : kCustomNames) customSource += ".extvar " + std::string(name) + "\n";
    writeProgram("scripts/m30x.int", customSource + ".main\n.end\n");
    std::string aliases = gameResolvePath("alias.qlf");
    // The resolved path may contain backslashes, and dir.write needs the folders separated by
    // slashes to put the file where the game will look.
    for (char& c : aliases)
        if (c == '\\') c = '/';
    dir.write(aliases, "alias=Aldebaran:Shuttle\n");
    const std::string file = slotPath(0);
    // The smallest valid pair of teams, one ship and one picked index each. Most of the refused
    // rows change a single record of it, so the reason logged can come from that change alone.
    const std::vector<SavedRecord> oneEach = teams({"Aldebaran", "0"}, {"Vesk", "-1"});
    const std::vector<std::string> five = {"Vesk", "Vesk", "Vesk", "Vesk", "Vesk"};
    std::vector<std::string> fiveAndPick = five;
    fiveAndPick.push_back("-1");
    // Kept as a named string because the rows store its c_str(), which has to stay valid until the
    // loop is done.
    const std::string teamsEnd = "the created mission's teams are not integers";
    // As many others as leave room for the created mission's variables.
    const int others = kExportSlots - static_cast<int>(oneEach.size());
    // The rows mark out the limits. Each team needs a ship and an index, so ends of 2 and 4 pass,
    // while 1 and 4 or 3 and 4 fail; ten entries pass and eleven fail. An index is -1 or a
    // position in its own team: "0" suits a team of one, "1" does not. For the last two rows,
    // `others` is 1013 - 7 = 1006, and one more makes 1007 + 7 = 1014.
    const struct {
        const char* what;
        std::vector<SavedRecord> saved;
        const char* refusal;  // the reason logged, or null: it loads
    } cases[] = {
        {"no mission named", {integer("Level", 3)}, nullptr},
        {"no mission flown", {text("missionfile", "")}, nullptr},
        {"the first flight", {text("missionfile", "fly.int")}, nullptr},
        {"the scene", {text("missionfile", "scene.int")}, nullptr},
        {"the created mission", oneEach, nullptr},
        {"eight ships, 5 and 3", teams(fiveAndPick, {"Aldebaran", "Vesk", "Vesk", "2"}), nullptr},
        {"one ship and seven",
         teams({"Vesk", "-1"}, {"Vesk", "Vesk", "Vesk", "Vesk", "Vesk", "Vesk", "Aldebaran", "6"}),
         nullptr},
        {"a path outside the folder",
         {text("missionfile", "../elsewhere/planted.int")},
         "the game has no mission \"../elsewhere/planted.int\""},
        {"a path with backslashes",
         {text("missionfile", "..\\fly.int")},
         "the game has no mission \"..\\fly.int\""},
        {"an absolute path",
         {text("missionfile", "/tmp/planted.int")},
         "the game has no mission \"/tmp/planted.int\""},
        {"a drive", {text("missionfile", "c:fly.int")}, "the game has no mission \"c:fly.int\""},
        {"an unknown mission",
         {text("missionfile", "planted.int")},
         "the game has no mission \"planted.int\""},
        {"a mission in another case",
         {text("missionfile", "FLY.INT")},
         "the game has no mission \"FLY.INT\""},
        {"a mission that is a number", {integer("missionfile", 5)}, "its mission is not a text"},
        {"a count out of range", with(oneEach, integer("customcount", 100000)),
         "teams ending at 2 and 100000"},
        {"a negative count", with(oneEach, integer("customcount", -4)), "teams ending at 2 and -4"},
        {"nine ships", teams(fiveAndPick, {"Vesk", "Vesk", "Vesk", "Vesk", "-1"}),
         "teams ending at 6 and 11"},
        {"an empty first team", teams({"-1"}, {"Vesk", "Aldebaran", "0"}),
         "teams ending at 1 and 4"},
        {"an empty second team", teams({"Vesk", "Aldebaran", "0"}, {"-1"}),
         "teams ending at 3 and 4"},
        {"a cut past the count", with(oneEach, integer("customcut", 5)), "teams ending at 5 and 4"},
        {"a count that is text", with(oneEach, text("customcount", "4")), teamsEnd.c_str()},
        {"an entry out of range", with(oneEach, text("custom1", "1")),
         "custom1 \"1\" picks no ship of its team"},
        {"an index not as the page writes it", with(oneEach, text("custom1", "00")),
         "custom1 \"00\" picks no ship of its team"},
        {"an index below -1", with(oneEach, text("custom3", "-2")),
         "custom3 \"-2\" picks no ship of its team"},
        {"a ship outside the catalogue", with(oneEach, text("custom2", "planted")),
         "custom2 \"planted\" is no ship of the catalogue"},
        {"a ship that is a number", with(oneEach, integer("custom0", 1)), "custom0 is not a text"},
        // Every record kept for the program that defines it: the owner of a
        // variable already in the table keeps it, but a new one would keep
        // the variable from its own program.
        {"an owner that is no program of the game",
         with(oneEach, keptFor(text("custom0", "Aldebaran"), "evil.int")),
         "custom0 is kept for \"evil.int\", no program of the game"},
        {"an owner in another case",
         with(oneEach, keptFor(text("custom0", "Aldebaran"), "SCRIPTS\\M30X.INT")), nullptr},
        {"a mission's program under a plain name",
         with(oneEach, keptFor(text("custom0", "Aldebaran"), "m30x.int")),
         "custom0 is kept for \"m30x.int\", no program of the game"},
        {"an owner that does not define it",
         with(oneEach, keptFor(text("custom0", "Aldebaran"), "scripts\\main.int")),
         "custom0 is kept for \"scripts\\main.int\", which does not define it"},
        {"a listed mission that cannot be read",
         {keptFor(text("missionfile", ""), "scripts\\fly.int")},
         "missionfile is kept for \"scripts\\fly.int\", which does not define it"},
        // Room in the table for every variable.
        {"a save that fills the table", afterOthers(others, oneEach), nullptr},
        {"one variable more than the table holds", afterOthers(others + 1, oneEach),
         "its variables cannot all be stored: 1014 new variables, room for 1013"},
    };
    for (const auto& c : cases) {
        // Room is counted against what the table already holds, so it has to be empty for the row
        // that fills it exactly to pass and for the next to report room for 1013.
        exportReset();
        const std::vector<u8> bytes = testsupport::savedGameBytes(c.saved);
        dir.write(file, std::string(bytes.begin(), bytes.end()));
        // Clears the log so that a refusal found below belongs to this row and not to an earlier
        // one with the same reason.
        clearDebug();
        EXPECT_EQ(traced("push \"checkSavedGame\"\npush 0\nqueryengine"), c.refusal ? "i:0" : "i:1")
            << c.what;
        if (c.refusal) {
            EXPECT_TRUE(debugHas("The saved game 0 is refused: " + std::string(c.refusal) + ".\n"))
                << c.what << ": " << debugText();
            // A refused save has no good form to cut short, so the truncation check below runs for
            // accepted saves alone.
            continue;
        }
        // Cut short, it is refused.
        dir.write(file, std::string(bytes.begin(), bytes.end() - 3));
        // The same bytes less the last three: the content was accepted a moment ago, so the
        // missing end is the sole cause of the refusal.
        EXPECT_EQ(traced("push \"checkSavedGame\"\npush 0\nqueryengine"), "i:0") << c.what;
        EXPECT_TRUE(debugHas("is refused: its records are cut short or damaged.\n")) << c.what;
    }
    // A slot without a file.
    EXPECT_EQ(traced("push \"CHECKSAVEDGAME\"\npush 7\nqueryengine"), "i:0");
    // No file was written for slot 7, so the check answers 0 and logs the file name, with the slot
    // as two digits, instead of raising a script error.
    EXPECT_TRUE(debugHas("saveg07.sav cannot be opened.\n")) << debugText();
}

// The main script's two saved variables as the table holds them.
std::string mainVariables() {
    // The mission's text comes back through the fourth argument and Level's number through the
    // third. A null text is shown as "-", so a variable without text cannot be mistaken for an
    // empty one.
    const char* mission = nullptr;
    u16 tag = 0;
    u32 value = 0;
    exportGetVariable("missionfile", &tag, &value, &mission);
    const std::string missionText = mission ? mission : "-";
    exportGetVariable("Level", &tag, &value);
    return "missionfile=" + missionText + " Level=" + std::to_string(static_cast<i32>(value));
}

// A save replaced after its check, as another writer could replace it:
// `loadexports` reads the file once, checks what it read and stores only
// that, so nothing of the replacement is stored, and "savedGameLoaded"
// tells the scripts so; the save as checked loads.
TEST_F(IntflowTest, ASaveReplacedAfterItsCheckLoadsNothing) {
    interpretSetMapNameHook(mappedScriptName);
    dir.write("scripts/missions.txt", "fly.int:Fly\nscene.int:Scene\n");
    writeProgram("scripts/main.int", ".extvar missionfile, Level\n.main\n.end\n");
    const std::string file = slotPath(0);
    const std::vector<u8> checked =
        testsupport::savedGameBytes({text("missionfile", "fly.int"), integer("Level", 3)});
    // Level comes first here, and in the other replacements too, so that a sound record stands
    // before the faulty one. A loader that stored records as it read them would leave Level at 7
    // before it met the fault.
    const std::vector<u8> cut =
        testsupport::savedGameBytes({integer("Level", 7), text("missionfile", "fly.int")});
    const struct {
        const char* what;
        std::vector<u8> replacement;  // empty: the file removed
        const char* refusal;          // the reason logged
    } cases[] = {
        {"a foreign owner",
         testsupport::savedGameBytes(
             {integer("Level", 7), keptFor(text("missionfile", "fly.int"), "evil.int")}),
         "missionfile is kept for \"evil.int\", no program of the game"},
        {"a mission outside the folder",
         testsupport::savedGameBytes(
             {integer("Level", 7), text("missionfile", "../elsewhere/planted.int")}),
         "the game has no mission \"../elsewhere/planted.int\""},
        {"the records before a cut", std::vector<u8>(cut.begin(), cut.end() - 3),
         "its records are cut short or damaged"},
        {"the file removed", {}, "savegame\\saveg00.sav cannot be opened"},
    };
    for (const auto& c : cases) {
        // The table starts with values found in no save: scene.int and 1, against fly.int and 3 in
        // the checked save and 7 in the replacements. The final values therefore show which
        // source, if any, was stored.
        exportReset();
        exportDefineVariable("scripts\\main.int", "missionfile");
        exportSetVariableC("missionfile", kTagHeapString, 0, "scene.int");
        exportDefineVariable("scripts\\main.int", "Level");
        exportSetVariableC("Level", kTagInt, 1);
        dir.write(file, std::string(checked.begin(), checked.end()));
        clearDebug();
        // The check has to pass first, while the good file is in place; the swap that follows then
        // stands between the check and the load.
        EXPECT_EQ(traced("push \"checkSavedGame\"\npush 0\nqueryengine"), "i:1") << c.what;
        if (c.replacement.empty())
            std::filesystem::remove(dir.file(file));
        else
            dir.write(file, std::string(c.replacement.begin(), c.replacement.end()));
        // The load and the question about it run in one program. The refusal reaches the script as
        // a 0 from the query, so a script has to ask before it goes on with the loaded state.
        EXPECT_EQ(traced("push 0\nloadexports\npush \"savedGameLoaded\"\npush 0\nqueryengine"),
                  "i:0")
            << c.what;
        EXPECT_EQ(mainVariables(), "missionfile=scene.int Level=1") << c.what;
        EXPECT_TRUE(debugHas("The saved game 0 is refused: " + std::string(c.refusal) + ".\n"))
            << c.what << ": " << debugText();
    }
    // The table still holds scene.int and 1 from the last row, so fly.int and 3 afterwards prove
    // that an accepted load overwrites variables already defined.
    dir.write(file, std::string(checked.begin(), checked.end()));
    EXPECT_EQ(traced("push 0\nloadexports\npush \"savedGameLoaded\"\npush 0\nqueryengine"), "i:1");
    EXPECT_EQ(mainVariables(), "missionfile=fly.int Level=3");
    // The answer is tied to the slot: slot 0 has just loaded, yet asking about slot 1 gives 0.
    EXPECT_EQ(traced("push \"savedGameLoaded\"\npush 1\nqueryengine"), "i:0")
        << "another slot was not loaded";
}

TEST_F(IntflowTest, ScoreWrapsAndTakesTheChosenOptionsScores) {
    EXPECT_EQ(traced("getscore"), "i:0");
    // A conversation whose one option, of score 5, is taken by itself.
    ScriptProgram* p = start(".main\n.end\n");
    // The replies and the option have to be added between sayStart and sayEnd, which runs the
    // conversation. The option leads to the reply named "end", and its 5 is added to a score that
    // was 0.
    sayStart(p);
    sayReply(nullptr, "Hail");
    sayAddScoredOptionGoto("Yes", "end", 5);
    sayReply("end", "Bye");
    EXPECT_EQ(sayEnd(-1), -1);
    EXPECT_EQ(traced("getscore"), "i:5");
    // Adding 1 to 2147483647, the largest 32-bit signed value, wraps to the smallest and raises no
    // script error. The next line shows plain addition across zero: -3 + 10 = 7.
    EXPECT_EQ(traced("push 2147483647\nsetscore\npush 1\nincrementScore\ngetscore"),
              "i:-2147483648");
    EXPECT_EQ(traced("push -3\nsetscore\npush 10\nincrementScore\ngetscore"), "i:7");
}

TEST_F(IntflowTest, DateTimerAndShellCalls) {
    // Read back once through the script and once through the game's own clock, to show that the
    // operation sets the shared date and not a copy of its own.
    EXPECT_EQ(traced("push 5000\nsetChrondel\ngetChrondel"), "i:5000");
    EXPECT_EQ(spaceGetChrondel(), 5000);

    // The clock counts milliseconds and the operation answers in whole seconds, so 7000 gives 7.
    devices->clock.set(7000);
    EXPECT_EQ(traced("timerelapsed"), "i:7");  // from time 0 before any start
    EXPECT_EQ(traced("timerstart\ntimerelapsed"), "i:0");
    // One millisecond short of four seconds still gives 3: the remainder is dropped, not rounded.
    devices->clock.advance(3999);
    EXPECT_EQ(traced("timerelapsed"), "i:3");

    EXPECT_EQ(errorOf("push 1\npausegame"), "");
    EXPECT_EQ(gamePaused(), 1);
    EXPECT_EQ(errorOf("push 0\npausegame"), "");
    EXPECT_EQ(gamePaused(), 0);
    // The operation raises a request flag and returns, so the test can go on running scripts after
    // it.
    EXPECT_EQ(errorOf("quit"), "");
    EXPECT_EQ(gameQuitRequested(), 1);

    clearDebug();
    EXPECT_EQ(errorOf("push \"hello\"\ndebug\noptionsinterface"), "");
    EXPECT_TRUE(debugHas("SCRIPT DEBUG: hello\n"));
    EXPECT_TRUE(debugHas("optionsinterface:  unused function.\n"));
}

TEST_F(IntflowTest, StarSystemCallsAreStoredWithTheProgram) {
    // Procedures are numbered from 1 in the order they appear, so `in` is 1 and `out` is 2, the
    // numbers expected below. Two different procedures are used so that swapped enter and exit
    // hooks would be noticed.
    ScriptProgram* p = start(
        ".proc in()\n.end\n.proc out()\n.end\n.main\npush in\n"
        "setdefaultentercall\npush out\nsetdefaultexitcall\n.end\n");
    ASSERT_FALSE(p->flags & kProgFailed) << debugText();
    u32 enterProgram, enterProcedure, exitProgram, exitProcedure;
    // Fills all four values, which are not initialised before. The hooks keep the program as a
    // handle, so it has to be turned back into a pointer before it is compared with p.
    spaceGetDefaultHooks(&enterProgram, &enterProcedure, &exitProgram, &exitProcedure);
    EXPECT_EQ(interpretProgramFromHandle(enterProgram), p);
    EXPECT_EQ(enterProcedure, 1u);
    EXPECT_EQ(interpretProgramFromHandle(exitProgram), p);
    EXPECT_EQ(exitProcedure, 2u);
}

}  // namespace

}  // namespace scriptopstest
