// Test main: death tests re-run the executable, which is safe with the
// sanitizers and with module state held in globals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

constexpr const char* kRunFolderVariable = "ZOR_TEST_RUN_DIR";

// One folder of the run under the system's temporary folder, made the
// temporary folder (TMPDIR) and the runtime folder (XDG_RUNTIME_DIR, where
// the single-instance locks go) of the run and of every process it starts,
// and removed with all it holds when the run ends. A process that ends inside a
// test (a death test's new run of this executable, a child the test
// starts) never removes its own temporary directories: they go with the
// run's folder. A process started with the folder already set is such a
// child and keeps its parent's.
class RunFolder {
public:
    RunFolder() {
        const char* inherited = std::getenv(kRunFolderVariable);
        if (inherited && *inherited) return;
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zor-test-run-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) return;  // the tests' folders go where they would
        path_ = buf.data();
        ::setenv("TMPDIR", path_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
        ::setenv(kRunFolderVariable, path_.c_str(), 1);
    }
    ~RunFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    RunFolder folder;
    testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
