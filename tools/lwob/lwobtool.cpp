// lwobtool: writes a LightWave object file from a text description.
//   lwobtool DESCRIPTION.txt OUTPUT.lwo
// The description language is listed in lwob_writer.h; for example
//   ship 40 2 1
// makes a ship hull of length 40 with two beam mounts and one torpedo tube.
#include <cstdio>
#include <string>

#include "common/tool_io.h"
#include "lwob/lwob_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lwobtool DESCRIPTION.txt OUTPUT.lwo\n");
        return 2;
    }
    std::string text;
    if (!toolio::readInput("lwobtool", argv[1], &text)) return 1;
    lwobwriter::Model model;
    std::string error;
    if (!lwobwriter::parseDescription(text, model, &error)) {
        toolio::fileError("lwobtool", argv[1], error);
        return 1;
    }
    if (!lwobwriter::writeFile(model, argv[2])) {
        std::fprintf(stderr, "lwobtool: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
