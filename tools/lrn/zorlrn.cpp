// zorlrn: builds a learned-weight file (.lrn) from a text listing.
//
//   zorlrn LISTING.txt OUT.lrn
//
// See lrn_writer.h for the listing's form.
#include <cstdio>
#include <string>

#include "common/tool_io.h"
#include "lrn/lrn_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorlrn LISTING OUT.lrn\n");
        return 2;
    }
    std::string text;
    if (!toolio::readInput("zorlrn", argv[1], &text)) return 1;
    std::vector<lrntool::Record> records;
    std::string error;
    if (!lrntool::parseListing(text, &records, &error)) {
        toolio::fileError("zorlrn", argv[1], error);
        return 1;
    }
    return toolio::writeOutput("zorlrn", argv[2], lrntool::writeLearningFile(records)) ? 0 : 1;
}
