// zorpack: builds a "data.dat"-style archive from a directory.
//
//   zorpack [-k auto|compressed|stored|blocks] [-r PATTERN=KIND]... DIR OUT
//
// Every file below DIR becomes a member named by its path below DIR
// (upper-cased, backslashes between components). -k sets the kind of every
// member not matched by a rule; "auto" (the default) packs files above
// 64 KB in blocks and the others compressed whole, or stored when
// compression does not pay. -r PATTERN=KIND gives the members that match a
// wildcard pattern a kind (on the file name, or on the whole path when the
// pattern holds a backslash or slash); the first matching rule wins.
#include <cstdio>
#include <string>

#include "common/tool_io.h"
#include "pack/archive_writer.h"

namespace {

int usage() {
    std::fprintf(
        stderr, "usage: zorpack [-k auto|compressed|stored|blocks] [-r PATTERN=KIND]... DIR OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    pack::PackOptions options;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        std::string opt = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (opt == "-k") {
            if (value == "auto") {
                options.automatic = true;
            } else if (pack::parseKind(value, &options.defaultKind)) {
                options.automatic = false;
            } else {
                return usage();
            }
        } else if (opt == "-r") {
            size_t eq = value.rfind('=');
            pack::KindRule rule;
            if (eq == std::string::npos || !pack::parseKind(value.substr(eq + 1), &rule.kind))
                return usage();
            rule.pattern = value.substr(0, eq);
            options.rules.push_back(rule);
        } else {
            return usage();
        }
    }
    if (argc - i != 2) return usage();
    std::vector<u8> archive;
    std::string error;
    if (!pack::packDirectory(argv[i], options, &archive, &error)) {
        std::fprintf(stderr, "zorpack: %s\n", error.c_str());
        return 1;
    }
    return toolio::writeOutput("zorpack", argv[i + 1], archive) ? 0 : 1;
}
