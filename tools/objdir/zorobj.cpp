// zorobj: writes a space-object directory (definition, scenes, models).
//
//   zorobj DESCRIPTION ROOT      writes ROOT/objects/<dir>/...
//
// See objdir_writer.h for the description's form.
#include <cstdio>
#include <string>

#include "common/tool_io.h"
#include "objdir/objdir_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorobj DESCRIPTION ROOT\n");
        return 2;
    }
    std::string text;
    if (!toolio::readInput("zorobj", argv[1], &text)) return 1;
    objdirtool::ObjectDirectory dir;
    std::string error;
    if (!objdirtool::parse(text, &dir, &error) || !objdirtool::write(dir, argv[2], &error)) {
        toolio::fileError("zorobj", argv[1], error);
        return 1;
    }
    return 0;
}
