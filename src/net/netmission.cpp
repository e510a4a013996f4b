#include "net/netmission.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "host/process.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "net/netcheck.h"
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
constexpr RuleWord kRuleWords[] = {
    {"closed", kNetClosedGame, 1}, {"open", kNetClosedGame, 0}, {"teams", kNetTeamGame, 1},
    {"anarchy", kNetTeamGame, 0},  {"robots", kNetRobots, 1},   {"norobots", kNetRobots, 0},
};

const char* const kSingleKeys[] = {"name",      "file",     "text",     "teamaname",
                                   "teambname", "teamamax", "teamamax", "gamemax"};
const char* const kListKeys[] = {"ship", "shipteama", "shipteamb", "badname"};
const char* const kOptionKeys[] = {"option1", "option2", "option3", "option4"};

// Reads a mission file line by line from where it stands.
class LineReader {
public:
    explicit LineReader(DbFile* file) : file_(file) {}
    // The value of the next line whose key is `key`; false at the end.
    bool find(const char* key, std::string* value) {
        char buffer[kNdfLineChars + 1];
        while (db_fgets(buffer, sizeof buffer, file_))
            if (matches(buffer, key, value)) return true;
        return false;
    }

private:
    static bool matches(const char* line, const char* key, std::string* value) {
        while (*line && std::isspace(static_cast<unsigned char>(*line))) ++line;
        if (!*line) return false;
        const char* eq = std::strchr(line, '=');
        if (!eq) return false;
        const size_t keyLength = static_cast<size_t>(eq - line);
        if (keyLength != std::strlen(key) || strncasecmp(line, key, keyLength) != 0) return false;
        const char* start = eq + 1;
        const char* end = std::strchr(start, '=');
        std::string v = end ? std::string(start, end) : std::string(start);
        if (!end && !v.empty() && v.back() == '\n') v.pop_back();
        *value = std::move(v);
        return true;
    }

    DbFile* file_;
};

NetGame& ng() { return netgame(); }

// Opens a mission or alias file by its name from the data; null when it
// cannot be opened (logged).
DbFile* openMissionFile(const char* name) {
    const char* resolved = gameResolvePath(name);
    errno = 0;
    DbFile* file = db_fopen(resolved, "r");
    if (!file)
        debug_printf("netface load_mission_data: error opening %s (errno=%d)\n", resolved, errno);
    return file;
}

void setResult(const std::string& text) {
    copyTextField(ng().missionData, kMissionTextBytes, text.c_str());
}

void readRuleFlags(LineReader& reader) {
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

void readOptions(LineReader& reader) {
    // One pass: each option line must stand after the one before it.
    bool searching = true;
    for (int i = 0; i < 4; ++i) {
        std::string value;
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
    copyTextField(ng().missionName, kMissionTextBytes, name.c_str());
    if (name.size() >= kMissionTextBytes || !netPlainFileName(name.c_str()) ||
        !netPlainFileName(database.c_str())) {
        debug_printf("load_mission_data: refused file [%s] of type %d.\n", name.c_str(), kind);
        return nullptr;
    }
    if (kind < kNdataName || kind > kNdataOptions || kind == 12) {
        debug_printf("netface: undefined data type in load_mission_data\n");
        return nullptr;
    }
    DbFile* file = openMissionFile(name.c_str());
    if (!file) return nullptr;
    LineReader reader(file);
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
    db_fclose(file);
    return ng().missionData;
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
    char* found = ng().missionFound;
    found[0] = 0;
    if (!missionName) return found;
    const std::vector<std::string> files =
        gameListFiles(gameResolvePath("*.ndf"), host::PathOrigin::Game);
    for (const std::string& f : files) {
        const char* name = load_mission_data(f.c_str(), kNdataName);
        if (!name || strcasecmp(name, missionName) != 0) continue;
        const char* script = load_mission_data(f.c_str(), kNdataFile);
        if (script) copyTextField(found, kMissionTextBytes, script);
    }
    return found;
}

std::vector<std::string> netfaceReadAliasFile(const char* fileName) {
    DbFile* file = openMissionFile(fileName ? fileName : "");
    if (!file) host::exitProcess(1);
    std::vector<std::string> lines;
    LineReader reader(file);
    std::string value;
    while (static_cast<int>(lines.size()) < kAliasLines && reader.find("alias", &value))
        lines.push_back(value);
    db_fclose(file);
    return lines;
}
