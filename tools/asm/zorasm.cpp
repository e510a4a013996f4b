// zorasm: assembles a script source into a compiled .int program.
//   zorasm input.zs [-o output.int]
// A file named by `.include` is read from the including file's directory,
// never from outside the input's. Errors name the file and line; the exit
// status is 1 on any error.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "asm/script_asm.h"
#include "common/tool_io.h"
#include "script/intlib.h"
#include "script/intrpret.h"

namespace {

int usage() {
    std::fputs("usage: zorasm input [-o output.int]\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (argv[i][0] == '-' || !input.empty())
            return usage();
        else
            input = argv[i];
    }
    if (input.empty()) return usage();
    if (output.empty()) {
        output = input;
        const size_t dot = output.find_last_of('.');
        const size_t slash = output.find_last_of('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            output.erase(dot);
        output += ".int";
    }
    std::string source;
    if (!toolio::readWholeFile(input.c_str(), &source)) {
        std::fprintf(stderr, "zorasm: cannot read %s\n", input.c_str());
        return 1;
    }

    // Registers every operation word, the script library's and the game's
    // included, so all their names are mnemonics.
    intlibInstall();
    interpretInit();
    const std::filesystem::path directory = std::filesystem::path(input).parent_path();
    const scriptasm::AsmResult result =
        scriptasm::assemble(source, input, [&](const std::string& name) {
            std::string text;
            if (!toolio::readWholeFile((directory / name).c_str(), &text))
                return std::optional<std::string>();
            return std::optional<std::string>(std::move(text));
        });
    for (const std::string& e : result.errors) std::fprintf(stderr, "%s\n", e.c_str());
    if (!result.ok) return 1;

    if (!toolio::writeWholeFile(output.c_str(), result.image)) {
        std::fprintf(stderr, "zorasm: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
