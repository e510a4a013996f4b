#include "game/scriptops/savecheck.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "frontend/menucreate.h"
#include "frontend/menulists.h"
#include "game/gameloop.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "script/export.h"
#include "script/intrpret.h"
#include "shell/gamefile.h"
#include "shell/paths.h"
#include "ship/core/shipalias.h"

namespace {

struct SavecheckState {
    std::optional<i32> loaded;  // the slot of the last load, when it loaded
};

SavecheckState g_savecheck;

// The created mission keeps its teams' elements in ten variables: at most
// eight ships and the two picked indexes.
constexpr int kCustomElements = kCreateMaxShips + 2;

// An owner without regard to case, as the table compares owners.
std::string lowered(std::string_view name) {
    std::string k(name);
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

// The records in file order, and by name (a later record of a name wins,
// as it does when loading).
class SavedRecords {
public:
    explicit SavedRecords(std::span<const u8> bytes) {
        ByteReader header(bytes);
        const u32 stated = header.le32();
        const int read =
            exportReadRecords(bytes, [this](const ExportRecord& r) { records_.push_back(r); });
        whole_ = header.ok() && static_cast<u32>(read) == stated;
        for (size_t i = 0; i < records_.size(); ++i) byName_[exportNameKey(records_[i].name)] = i;
    }
    bool whole() const { return whole_; }
    const std::vector<ExportRecord>& all() const { return records_; }
    const ExportRecord* find(std::string_view name) const {
        const auto it = byName_.find(exportNameKey(name));
        return it == byName_.end() ? nullptr : &records_[it->second];
    }

private:
    std::vector<ExportRecord> records_;
    std::map<std::string, size_t> byName_;
    bool whole_ = false;
};

// The game's own programs by the name each is loaded under, which is the
// owner it gives the variables it defines (owners compare without regard
// to case); each program's identifiers are read when first asked for.
class GamePrograms {
public:
    explicit GamePrograms(const std::vector<std::string>& missions) {
        add(kMainScriptFile);
        for (const std::string& mission : missions) add(mission.c_str());
    }
    bool known(const std::string& owner) const { return programs_.count(lowered(owner)) != 0; }
    // Whether the owner's identifiers name the variable (a program that
    // cannot be read names none).
    bool names(const std::string& owner, const std::string& variable) {
        Program& program = programs_.at(lowered(owner));
        if (!program.read) {
            program.read = true;
            std::vector<u8> image;
            if (readWholeFile(program.file.c_str(), &image))
                for (const std::string& name : interpretImageIdentifiers(image))
                    program.identifiers.insert(exportNameKey(name));
        }
        return program.identifiers.count(exportNameKey(variable)) != 0;
    }

private:
    struct Program {
        std::string file;
        bool read = false;
        std::set<std::string> identifiers;
    };
    void add(const char* file) {
        const std::string loaded = interpretMapName(file);
        programs_.try_emplace(lowered(loaded), Program{loaded, false, {}});
    }
    std::map<std::string, Program> programs_;
};

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A ship element: the load name of a catalogue ship, as the create-mission
// page hands it over (its class name turned back into a load name).
bool catalogueShip(const std::string& name, const std::vector<std::string>& titles) {
    for (const std::string& title : titles) {
        const std::string made =
            netmiscShipclassToLoadname(netmiscLoadnameToShipclass(title.c_str()));
        if (name == title || name == made) return true;
    }
    return false;
}

// Whether every record is kept for a program of the game that defines
// it; empty when so.
std::string ownersFault(const SavedRecords& saved, const std::vector<std::string>& missions) {
    GamePrograms programs(missions);
    for (const ExportRecord& record : saved.all()) {
        const std::string kept = record.name + " is kept for " + quoted(record.owner);
        if (!programs.known(record.owner)) return kept + ", no program of the game";
        if (!programs.names(record.owner, record.name)) return kept + ", which does not define it";
    }
    return {};
}

// The teams of the created mission; empty when they are as the page makes
// them.
std::string teamsFault(const SavedRecords& saved) {
    const ExportRecord* count = saved.find("customcount");
    const ExportRecord* cut = saved.find("customcut");
    if (!count || !cut || count->tag != kTagInt || cut->tag != kTagInt)
        return "the created mission's teams are not integers";
    const i32 end = static_cast<i32>(count->value);
    const i32 split = static_cast<i32>(cut->value);
    // Each team: its ships, then the picked index.
    const i32 ships1 = split - 1;
    const i32 ships2 = end - split - 1;
    if (split < 2 || split > kCustomElements || end < 4 || end > kCustomElements || ships1 < 1 ||
        ships2 < 1 || ships1 + ships2 > kCreateMaxShips)
        return "teams ending at " + std::to_string(split) + " and " + std::to_string(end);
    // The catalogue's titles, read once for every ship element.
    std::vector<std::string> titles;
    menuReadFileList(kShipCatalogueFile, &titles, nullptr, nullptr, 0);
    for (i32 i = 0; i < end; ++i) {
        const std::string name = "custom" + std::to_string(i);
        const ExportRecord* element = saved.find(name);
        if (!element || element->tag != kTagHeapString) return name + " is not a text";
        const bool picked = i == split - 1 || i == end - 1;
        if (!picked) {
            if (!catalogueShip(element->text, titles))
                return name + " " + quoted(element->text) + " is no ship of the catalogue";
            continue;
        }
        const i32 ships = i == split - 1 ? ships1 : ships2;
        bool known = element->text == "-1";
        for (i32 index = 0; index < ships && !known; ++index)
            known = element->text == std::to_string(index);
        if (!known) return name + " " + quoted(element->text) + " picks no ship of its team";
    }
    return {};
}

// The slot's file as one reading found it, and why it may not load (empty
// when it may); a refusal is logged.
struct SlotRead {
    bool opened = false;
    std::vector<u8> bytes;
    std::string fault;
};

SlotRead readSlot(i32 slot) {
    SlotRead read;
    const std::string name = saveSlotFile(slot);
    if (!readWholeFile(name.c_str(), &read.bytes, &read.opened))
        read.fault = name + (read.opened ? " cannot be read" : " cannot be opened");
    else
        read.fault = savedGameFault(read.bytes);
    if (!read.fault.empty())
        debug_printf("The saved game %d is refused: %s.\n", slot, read.fault.c_str());
    return read;
}

}  // namespace

std::string savedGameFault(std::span<const u8> bytes) {
    const SavedRecords saved(bytes);
    if (!saved.whole()) return "its records are cut short or damaged";
    if (const std::string fault = exportRecordsFault(saved.all()); !fault.empty())
        return "its variables cannot all be stored: " + fault;
    const std::vector<std::string> listed = menuListedMissions();
    if (const std::string fault = ownersFault(saved, listed); !fault.empty()) return fault;
    const ExportRecord* mission = saved.find("missionfile");
    if (!mission) return {};
    if (mission->tag != kTagHeapString) return "its mission is not a text";
    if (mission->text.empty()) return {};
    // Listed as it stands, the case too.
    if (!isPlainFileName(mission->text.c_str()) ||
        std::find(listed.begin(), listed.end(), mission->text) == listed.end())
        return "the game has no mission " + quoted(mission->text);
    if (mission->text == kCustomMissionFile) return teamsFault(saved);
    return {};
}

bool savedGameSlotLoadable(i32 slot) { return readSlot(slot).fault.empty(); }

SavedGameLoad savedGameSlotLoad(i32 slot) {
    g_savecheck.loaded.reset();
    const SlotRead read = readSlot(slot);
    if (!read.opened) return SavedGameLoad::Unopened;
    if (!read.fault.empty() || exportLoadBytes(read.bytes) < 0) return SavedGameLoad::Refused;
    g_savecheck.loaded = slot;
    return SavedGameLoad::Loaded;
}

bool savedGameSlotLoaded(i32 slot) { return g_savecheck.loaded == slot; }

void savecheckReset() { g_savecheck = {}; }
