/*
 * Translates between the two names of a ship, in both directions, through one table held for the
 * whole program. Either look-up goes through lookUp, which has aliases() fill the table from the
 * file on the first call with a name. Results point into that table, so shipAliasReset makes them
 * invalid.
 */
#include "ship/core/shipalias.h"

#include <strings.h>

#include "host/process.h"
#include "krx/files/db.h"
#include "shell/gamefile.h"

namespace {

struct Alias {
    std::string load;
    std::string shipClass;
};

struct AliasState {
    bool read = false;
    std::vector<Alias> aliases;  // the lines with a colon, in file order
};

AliasState g_alias;

// The value "a:b:c" gives load name "a" and class "b".
const std::vector<Alias>& aliases() {
    if (g_alias.read) return g_alias.aliases;
    for (const std::string& line : netfaceReadAliasFile(kShipAliasFile)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string shipClass = line.substr(colon + 1);
        shipClass = shipClass.substr(0, shipClass.find(':'));
        // When a further colon follows the class, the cut above has already dropped the line end.
        if (!shipClass.empty() && shipClass.back() == '\n') shipClass.pop_back();
        g_alias.aliases.push_back({line.substr(0, colon), std::move(shipClass)});
    }
    g_alias.read = true;
    return g_alias.aliases;
}

// Looks the name up: by load name for its class, or by class for its
// load name.
const char* lookUp(const char* name, std::string Alias::*key, std::string Alias::*result) {
    // A null name comes back before the table is touched, so it does not cause a read.
    if (!name) return name;
    for (const Alias& alias : aliases())
        if (strcasecmp((alias.*key).c_str(), name) == 0) return (alias.*result).c_str();
    return name;
}

}  // namespace

const char* netmiscLoadnameToShipclass(const char* loadName) {
    return lookUp(loadName, &Alias::load, &Alias::shipClass);
}

const char* netmiscShipclassToLoadname(const char* shipClass) {
    return lookUp(shipClass, &Alias::shipClass, &Alias::load);
}

std::vector<std::string> netfaceReadAliasFile(const char* fileName) {
    DbFile* file = openKeyValueFile(fileName ? fileName : "");
    // The exit comes before a reader is built on a null file.
    if (!file) host::exitProcess(1);
    std::vector<std::string> lines;
    KeyValueReader reader(file);
    std::string value;
    while (static_cast<int>(lines.size()) < kAliasLines && reader.find("alias", &value))
        lines.push_back(value);
    db_fclose(file);
    return lines;
}

void shipAliasReset() { g_alias = AliasState{}; }
