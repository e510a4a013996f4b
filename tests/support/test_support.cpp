/*
 * Provides temporary directories, whole-file reading and the comparison with stored reference
 * files. TempDir makes its directory on construction and builds each path below it;
 * compareWithReference reads through readFile and reports by its returned text, where empty means
 * success.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zor-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // mkdtemp writes the real name over the X's, hence the writable copy ending in a null. Without
    // a directory the test process stops at once.
    if (!::mkdtemp(buf.data())) std::abort();
    path_ = buf.data();
}

TempDir::~TempDir() {
    // With an error code remove_all reports a failure there, which is dropped, as a destructor
    // must not throw.
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string TempDir::file(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

std::string TempDir::write(std::string_view relative, std::string_view bytes) const {
    std::string p = file(relative);
    // Does nothing when the directories exist already.
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string TempDir::write(std::string_view relative, const std::vector<u8>& bytes) const {
    return write(relative,
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TempDir::mkdir(std::string_view relative) const { fs::create_directories(file(relative)); }

std::vector<u8> readFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readText(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream ss;
    // The stream is binary, so line endings arrive unchanged.
    ss << in.rdbuf();
    return ss.str();
}

std::string compareWithReference(const std::string& name, const std::vector<u8>& actual) {
    fs::path ref = fs::path(ZOR_REFERENCE_DIR) / name;
    const char* update = std::getenv("ZOR_UPDATE_REFERENCES");
    // Only the exact value "1" rewrites; the comparison is then skipped and counts as a match.
    if (update && std::string(update) == "1") {
        fs::create_directories(ref.parent_path());
        std::ofstream out(ref, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(actual.data()),
                  static_cast<std::streamsize>(actual.size()));
        return "";
    }
    if (!fs::exists(ref))
        return "reference " + ref.string() + " is missing (run with ZOR_UPDATE_REFERENCES=1)";
    if (readFile(ref.string()) == actual) return "";
    // Just the last part of the name is kept: "game/window_border.png" gives
    // "window_border.png.actual" in the current directory.
    fs::path out = fs::current_path() / (fs::path(name).filename().string() + ".actual");
    std::ofstream o(out, std::ios::binary | std::ios::trunc);
    o.write(reinterpret_cast<const char*>(actual.data()),
            static_cast<std::streamsize>(actual.size()));
    return "differs from reference " + ref.string() + "; actual written to " + out.string();
}

}  // namespace testsupport
