// lwstool: writes a LightWave scene file from a text description.
//   lwstool DESCRIPTION.txt OUTPUT.lws
// The description language is listed in lws_writer.h; for example
//   frames 0 9
//   fps 10
//   object hull
//   key 0 0 0 0 0 0 0
//   key 9 0 0 50 90 0 0
// makes a ten-frame clip of one object moving and turning.
#include <cstdio>
#include <string>

#include "common/tool_io.h"
#include "lws/lws_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lwstool DESCRIPTION.txt OUTPUT.lws\n");
        return 2;
    }
    std::string text;
    if (!toolio::readInput("lwstool", argv[1], &text)) return 1;
    lwswriter::Scene scene;
    std::string error;
    if (!lwswriter::parseDescription(text, scene, &error)) {
        toolio::fileError("lwstool", argv[1], error);
        return 1;
    }
    if (!lwswriter::writeFile(scene, argv[2])) {
        std::fprintf(stderr, "lwstool: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
