// Helpers shared by the test executables.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace testsupport {

// A fresh directory under the system's temporary folder, removed with all
// its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // Host path of a file inside the directory ('/' separated).
    std::string file(std::string_view relative) const;
    // Writes a file (creating parent directories) and returns its host path.
    std::string write(std::string_view relative, std::string_view bytes) const;
    std::string write(std::string_view relative, const std::vector<u8>& bytes) const;
    void mkdir(std::string_view relative) const;

private:
    std::string path_;
};

std::vector<u8> readFile(const std::string& hostPath);
std::string readText(const std::string& hostPath);

// Compares bytes with the reference file tests/reference/<name>. Pictures
// are compared as the PNG bytes of the project's own writer
// (tools/png/png_writer.h: pngwriter::encodeGrey for an 8-bit buffer's
// indices, encode565 for a 16-bit buffer, encodeRgb), which a picture's
// pixels fix byte for byte. With the
// environment variable ZOR_UPDATE_REFERENCES=1 the reference is rewritten
// instead. On a mismatch the actual bytes are written beside the test
// executable as <name>.actual. Returns a failure message, or "" on a match.
std::string compareWithReference(const std::string& name, const std::vector<u8>& actual);

}  // namespace testsupport

#define EXPECT_MATCHES_REFERENCE(name, bytes) \
    EXPECT_EQ("", ::testsupport::compareWithReference((name), (bytes)))
