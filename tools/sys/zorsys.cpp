// zorsys: writes star-system files and the galaxy grid.
//
//   zorsys DESCRIPTION OUT.sys
//   zorsys --grid LISTING OUT.qad
//
// See sys_writer.h for the description's and the listing's form.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/tool_io.h"
#include "sys/sys_writer.h"

int main(int argc, char** argv) {
    const bool grid = argc == 4 && !std::strcmp(argv[1], "--grid");
    if (argc != 3 && !grid) {
        std::fprintf(stderr, "usage: zorsys DESCRIPTION OUT.sys | zorsys --grid LISTING OUT.qad\n");
        return 2;
    }
    const char* input = grid ? argv[2] : argv[1];
    const char* output = grid ? argv[3] : argv[2];
    std::string text;
    if (!toolio::readInput("zorsys", input, &text)) return 1;
    std::string error;
    std::vector<u8> bytes;
    if (grid) {
        std::vector<u8> cells;
        if (!systool::parseGrid(text, &cells, &error)) {
            toolio::fileError("zorsys", input, error);
            return 1;
        }
        bytes = systool::writeGrid(cells);
    } else {
        systool::System system;
        if (!systool::parseSystem(text, &system, &error)) {
            toolio::fileError("zorsys", input, error);
            return 1;
        }
        bytes = systool::writeSystem(system);
    }
    return toolio::writeOutput("zorsys", output, bytes) ? 0 : 1;
}
