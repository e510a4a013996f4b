// zorsdb: builds a string database (.SDB) from a text listing.
//
//   zorsdb LISTING.txt OUT.SDB
//
// See sdb_writer.h for the listing's form.
#include <cstdio>
#include <string>

#include "common/tool_io.h"
#include "sdb/sdb_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorsdb LISTING OUT.SDB\n");
        return 2;
    }
    std::string text;
    if (!toolio::readInput("zorsdb", argv[1], &text)) return 1;
    std::vector<std::string> texts;
    std::string error;
    if (!sdbtool::parseListing(text, &texts, &error)) {
        toolio::fileError("zorsdb", argv[1], error);
        return 1;
    }
    std::vector<u8> bytes = sdbtool::writeStringDatabase(texts, &error);
    if (bytes.empty()) {
        std::fprintf(stderr, "zorsdb: %s\n", error.c_str());
        return 1;
    }
    return toolio::writeOutput("zorsdb", argv[2], bytes) ? 0 : 1;
}
