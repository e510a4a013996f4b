/*
 * Reads one item at a time from a network mission file into the current netgame. load_mission_data
 * checks the name, picks a reader by the kind's number and hands back the netgame's missionData
 * buffer. The two netface functions build on it: one turns the text into a player limit, the other
 * searches the mission files by name. These calls share that one buffer and also set missionName,
 * so a caller must use or copy the text before the next load.
 */
#include "net/netmission.h"

#include <strings.h>

#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "net/netgame.h"
#include "net/netmisc.h"
#include "net/netplayers.h"
#include "net/network.h"
#include "shell/gamefile.h"
#include "shell/paths.h"

namespace {

constexpr int kDefaultMaximum = kNetPlayerSlots;
constexpr u32 kRuleFlags = kNetClosedGame | kNetTeamGame | kNetRobots;

struct RuleWord {
    const char* word;
    u32 flag;
    int on;
};
// Each flag has two opposite words, one that sets it and one that clears it.
constexpr RuleWord kRuleWords[] = {
    {"closed", kNetClosedGame, 1}, {"open", kNetClosedGame, 0}, {"teams", kNetTeamGame, 1},
    {"anarchy", kNetTeamGame, 0},  {"robots", kNetRobots, 1},   {"norobots", kNetRobots, 0},
};

// Indexed by the MissionData number itself, so the order must follow the enum: kind 7 gives
// "gamemax". kListKeys is indexed from kNdataShips, so kind 8 reads its entry 0.
const char* const kSingleKeys[] = {"name",      "file",     "text",     "teamaname",
                                   "teambname", "teamamax", "teamamax", "gamemax"};
const char* const kListKeys[] = {"ship", "shipteama", "shipteamb", "badname"};
const char* const kOptionKeys[] = {"option1", "option2", "option3", "option4"};

void setResult(const std::string& text) {
    copyTextField(netgame().missionData, kMissionTextBytes, text.c_str());
}

void readRuleFlags(KeyValueReader& reader) {
    // The rule flags start cleared, so one that no line names stays off. Lines apply in file order
    // and the last word on a flag wins: "teams" followed by "anarchy" leaves kNetTeamGame clear.
    networkSetTypeFlag(kRuleFlags, 0);
    std::string value;
    while (reader.find("flag", &value)) {
        bool known = false;
        for (const RuleWord& w : kRuleWords)
            if (strcasecmp(value.c_str(), w.word) == 0) {
                networkSetTypeFlag(w.flag, w.on);
                known = true;
                break;
            }
        if (known) continue;
        debug_printf("NDATA_FLAG: erroneous flag %s.\n", value.c_str());
        debug_printf("valid netfile flags:  ");
        for (const RuleWord& w : kRuleWords) debug_printf("%s ", w.word);
        debug_printf("\n");
    }
}

void readOptions(KeyValueReader& reader) {
    // One pass: each option line must stand after the one before it.
    bool searching = true;
    for (int i = 0; i < 4; ++i) {
        std::string value;
        // After the first missing key nothing more is searched, and value is fresh each turn, so
        // the remaining slots are parsed from an empty text. Without an option2 line, slot 1 and
        // the slots after it get "", even if an option3 line exists.
        if (searching && !reader.find(kOptionKeys[i], &value)) searching = false;
        if (i < kOptionSlots)
            netmiscParseOptions(i, value.c_str());
        else if (!value.empty())
            debug_printf("load_mission_data:  %s ignored (%d option slots).\n", kOptionKeys[i],
                         kOptionSlots);
    }
}

}  // namespace

const char* load_mission_data(const char* fileName, int kind) {
    std::string name = fileName ? fileName : "";
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        debug_printf("load_mission_data: bad file [%s] of type %d.\n", name.c_str(), kind);
        return nullptr;
    }
    // The mission's own string database is named by the file without its
    // extension.
    std::string database = name.substr(0, dot);
    name = database + ".ndf";
    const size_t feed = name.rfind('\n');
    if (feed != std::string::npos) name.resize(feed);
    copyTextField(netgame().missionName, kMissionTextBytes, name.c_str());
    if (name.size() >= kMissionTextBytes || !isPlainFileName(name.c_str()) ||
        !isPlainFileName(database.c_str())) {
        debug_printf("load_mission_data: refused file [%s] of type %d.\n", name.c_str(), kind);
        return nullptr;
    }
    // 12 lies inside the range but has no reader; without this test it would fall through to the
    // last branch and be read as options.
    if (kind < kNdataName || kind > kNdataOptions || kind == 12) {
        debug_printf("netface: undefined data type in load_mission_data\n");
        return nullptr;
    }
    DbFile* file = openKeyValueFile(name.c_str());
    if (!file) return nullptr;
    KeyValueReader reader(file);
    // Keeps an earlier call's text from being returned when the key is missing or the kind yields
    // no text.
    setResult("");
    if (kind <= kNdataGameMax) {
        bool done = false;
        if (kind == kNdataName || kind == kNdataText) {
            const char* text = database.size() < kStringsNameSize
                                   ? stringsGet(database.c_str(), kind == kNdataName ? 0 : 1)
                                   : nullptr;
            if (text) {
                setResult(text);
                done = true;
            } else {
                debug_printf("NDATA:  WARNING! no [%s] string database found.\n", database.c_str());
            }
        }
        std::string value;
        if (!done && reader.find(kSingleKeys[kind], &value)) setResult(value);
    } else if (kind <= kNdataBadNames) {
        networkMarkShipChoice(nullptr);
        std::string value;
        while (reader.find(kListKeys[kind - kNdataShips], &value))
            networkMarkShipChoice(value.c_str());
    } else if (kind == kNdataFlags) {
        readRuleFlags(reader);
    } else {
        readOptions(reader);
    }
    // The returns above all happen while no file is open, so this single close is enough as long
    // as no branch returns early.
    db_fclose(file);
    return netgame().missionData;
}

int netfaceTeamMaximum(u32 team) {
    const char* file = networkGetMissionFile();
    if (!file || !file[0]) {
        debug_printf("ERROR! addPlovekScrollList can't find a valid script file.\n");
        return kDefaultMaximum;
    }
    int kind = kNdataGameMax;
    if (team == kPlayerTeamA) {
        kind = kNdataTeamAMax;
    } else if (team == kPlayerTeamB) {
        kind = kNdataTeamBMax;
    } else {
        debug_printf("netfaceTeamMaximum:  team %x, the game's maximum.\n", team);
    }
    const char* text = load_mission_data(file, kind);
    const int most = text ? textToInt(text) : 0;
    return most ? most : kDefaultMaximum;
}

const char* netfaceFindMissionFile(const char* missionName) {
    char* found = netgame().missionFound;
    found[0] = 0;
    if (!missionName) return found;
    const std::vector<std::string> files =
        gameListFiles(gameResolvePath("*.ndf"), host::PathOrigin::Game);
    for (const std::string& f : files) {
        const char* name = load_mission_data(f.c_str(), kNdataName);
        // The name lies in missionData, which the next load overwrites, so it is compared before
        // the script is read. The script is likewise copied out before the next file's turn. The
        // loop goes on after a match, which is why the last one wins.
        if (!name || strcasecmp(name, missionName) != 0) continue;
        const char* script = load_mission_data(f.c_str(), kNdataFile);
        if (script) copyTextField(found, kMissionTextBytes, script);
    }
    return found;
}
