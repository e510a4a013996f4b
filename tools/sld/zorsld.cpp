// zorsld: writes the shield neighbour file of a shield mesh described for
// lwobtool.
//
//   zorsld DESCRIPTION OUT.sld
#include <cstdio>
#include <string>

#include "common/tool_io.h"
#include "lwob/lwob_writer.h"
#include "sld/sld_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorsld DESCRIPTION OUT.sld\n");
        return 2;
    }
    std::string text;
    if (!toolio::readInput("zorsld", argv[1], &text)) return 1;
    lwobwriter::Model model;
    std::string error;
    if (!lwobwriter::parseDescription(text, model, &error)) {
        toolio::fileError("zorsld", argv[1], error);
        return 1;
    }
    return toolio::writeOutput("zorsld", argv[2], sldtool::encodeForModel(model)) ? 0 : 1;
}
