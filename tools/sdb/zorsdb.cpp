// zorsdb: builds a string database (.SDB) from a text listing.
//
//   zorsdb LISTING.txt OUT.SDB
//
// See sdb_writer.h for the listing's form.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "sdb/sdb_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorsdb LISTING OUT.SDB\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "zorsdb: cannot read %s\n", argv[1]);
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> texts;
    std::string error;
    if (!sdbtool::parseListing(text.str(), &texts, &error)) {
        std::fprintf(stderr, "zorsdb: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::vector<u8> bytes = sdbtool::writeStringDatabase(texts, &error);
    if (bytes.empty()) {
        std::fprintf(stderr, "zorsdb: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "zorsdb: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
