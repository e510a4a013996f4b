// zormdf: writes a mouse-pointer description (".mdf").
//
//   zormdf OUT.mdf PICTURE HOTX HOTY               a still pointer
//   zormdf --anim SECONDS OUT.mdf PICTURE:HOTX:HOTY...   an animation
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/line_reader.h"
#include "common/tool_io.h"
#include "pointer/pointer_writer.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: zormdf OUT.mdf PICTURE HOTX HOTY\n"
                 "       zormdf --anim SECONDS OUT.mdf PICTURE:HOTX:HOTY...\n");
    return 2;
}

}  // namespace

// Both forms only gather the text and the output name; the file is written at the very end, so a
// bad argument or frame stops the program before any output. Wrong usage exits with 2, other
// failures with 1.
int main(int argc, char** argv) {
    std::string text, error;
    const char* output = nullptr;
    // Five is the least count that leaves room for one frame. This test comes before the still
    // form, which also has five arguments.
    if (argc >= 5 && !std::strcmp(argv[1], "--anim")) {
        double seconds = 0;
        if (!toolio::parseDouble(argv[2], &seconds)) return usage();
        output = argv[3];
        std::vector<pointerwriter::Frame> frames;
        for (int i = 4; i < argc; ++i) {
            pointerwriter::Frame f;
            if (!pointerwriter::parseFrame(argv[i], &f)) {
                std::fprintf(stderr, "zormdf: bad frame \"%s\" (PICTURE:HOTX:HOTY)\n", argv[i]);
                // The message names the argument at fault, which the usage text could not do in a
                // long list of frames.
                return 1;
            }
            frames.push_back(f);
        }
        text = pointerwriter::writeAnimation(frames, seconds, &error);
    } else if (argc == 5) {
        output = argv[1];
        pointerwriter::Frame f{argv[2], 0, 0};
        if (!toolio::parseInteger(argv[3], &f.hotX) || !toolio::parseInteger(argv[4], &f.hotY))
            return usage();
        text = pointerwriter::writeStill(f, &error);
    } else {
        return usage();
    }
    // Both writers return an empty text on failure, so one check serves the two forms.
    if (text.empty()) {
        std::fprintf(stderr, "zormdf: %s\n", error.c_str());
        return 1;
    }
    return toolio::writeOutput("zormdf", output, text) ? 0 : 1;
}
