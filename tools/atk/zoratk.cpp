// zoratk: attack-point files (".atk") from a text listing, and back.
//
//   zoratk write LISTING OUT.atk
//   zoratk dump FILE.atk            (the listing on standard output)
//
// See atk_writer.h for the listing's form.
#include <cstdio>
#include <cstring>
#include <string>

#include "atk/atk_writer.h"
#include "common/tool_io.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: zoratk write LISTING OUT.atk\n       zoratk dump FILE.atk\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        std::string text;
        if (!toolio::readInput("zoratk", argv[2], &text)) return 1;
        atktool::File file;
        std::string error;
        if (!atktool::parseListing(text, &file, &error)) {
            toolio::fileError("zoratk", argv[2], error);
            return 1;
        }
        return toolio::writeOutput("zoratk", argv[3], atktool::encode(file)) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0) {
        std::string bytes;
        if (!toolio::readInput("zoratk", argv[2], &bytes)) return 1;
        atktool::File file;
        std::string error;
        const bool whole =
            atktool::decode(std::vector<u8>(bytes.begin(), bytes.end()), &file, &error);
        std::fputs(atktool::listing(file).c_str(), stdout);
        if (!whole) {
            toolio::fileError("zoratk", argv[2], error);
            return 1;
        }
        return 0;
    }
    return usage();
}
