// Whole-file reads and writes for the command-line tools.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace toolio {

inline bool readWholeFile(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

inline bool writeWholeFile(const char* path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

inline bool writeWholeFile(const char* path, const std::vector<u8>& bytes) {
    const char* data = reinterpret_cast<const char*>(bytes.data());
    return writeWholeFile(path, std::string_view(data, bytes.size()));
}

// The same, telling the user on failure ("TOOL: cannot read PATH").
inline bool readInput(const char* tool, const char* path, std::string* out) {
    if (readWholeFile(path, out)) return true;
    std::fprintf(stderr, "%s: cannot read %s\n", tool, path);
    return false;
}

// An input's error, "TOOL: PATH: MESSAGE" (a description's message names
// its line: "TOOL: PATH: line N: WHAT"); false.
inline bool fileError(const char* tool, const char* path, const std::string& message) {
    std::fprintf(stderr, "%s: %s: %s\n", tool, path, message.c_str());
    return false;
}

template <class Bytes>
bool writeOutput(const char* tool, const char* path, const Bytes& bytes) {
    if (writeWholeFile(path, bytes)) return true;
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path);
    return false;
}

}  // namespace toolio
