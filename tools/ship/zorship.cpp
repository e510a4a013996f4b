// zorship: writes the ship model's data files.
//   zorship dmg DESCRIPTION OUT.dmg [--polygons N,N,...]
//   zorship class DESCRIPTION GAMEDIR   (a ship class directory, its screen
//                                         files and the sub-target order)
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/tool_io.h"
#include "def_writer.h"
#include "ship_writer.h"

namespace {

// Exit status 2 marks a wrong command line; the commands return 1 for failures in their work.
int usage() {
    std::fprintf(stderr,
                 "usage: zorship dmg DESCRIPTION OUT.dmg [--polygons N,N,...]\n"
                 "       zorship class DESCRIPTION GAMEDIR\n");
    return 2;
}

// atoi stops at the comma, so "12,6,8" gives 12, 6 and 8. A trailing comma adds no entry, while an
// empty item before a comma counts as 0.
std::vector<int> parseCounts(const char* text) {
    std::vector<int> counts;
    for (const char* p = text; *p;) {
        counts.push_back(std::atoi(p));
        p = std::strchr(p, ',');
        if (!p) break;
        ++p;
    }
    return counts;
}

int writeDmgCommand(int argc, char** argv) {
    if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--polygons") == 0)) return usage();
    std::string description;
    if (!toolio::readInput("zorship", argv[2], &description)) return 1;
    std::string error;
    const shipwriter::DmgFile file = shipwriter::parseDmgDescription(description, &error);
    // The check must be skipped after a parse error: the parser then returns a file without parts,
    // which passes the check, and the empty result would overwrite the error.
    if (error.empty() && argc == 6)
        error = shipwriter::checkDmgAgainstModel(file, parseCounts(argv[5]));
    if (!error.empty()) {
        toolio::fileError("zorship", argv[2], error);
        return 1;
    }
    // Reached just when parsing and checking succeeded, so a bad description does not touch the
    // output file.
    if (!toolio::writeWholeFile(argv[3], shipwriter::writeDmg(file))) {
        std::fprintf(stderr, "zorship: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}

// The whole description is parsed before the first write, so an error in it leaves the game
// directory alone. A failed write, however, stops midway and leaves the earlier files in place.
int writeClassCommand(int argc, char** argv) {
    if (argc != 4) return usage();
    std::string description;
    if (!toolio::readInput("zorship", argv[2], &description)) return 1;
    std::string error;
    const auto files = shipwriter::parseClassDescription(description, &error);
    if (!error.empty()) {
        toolio::fileError("zorship", argv[2], error);
        return 1;
    }
    for (const auto& [path, text] : files) {
        const std::filesystem::path out = std::filesystem::path(argv[3]) / path;
        std::error_code ec;
        // The error_code form reports failure through ec instead of throwing; a directory that
        // already exists is no error, so files can share one.
        std::filesystem::create_directories(out.parent_path(), ec);
        if (ec || !toolio::writeWholeFile(out.string().c_str(), text)) {
            std::fprintf(stderr, "zorship: cannot write %s\n", out.string().c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "dmg") == 0) return writeDmgCommand(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "class") == 0) return writeClassCommand(argc, argv);
    return usage();
}
