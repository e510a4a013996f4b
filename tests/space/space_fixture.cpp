/*
 * Brings a space test up on a headless host inside a temporary directory, takes it down again, and
 * writes the small data files the tests load. writeObject reads the definition it is given to find
 * out which scenes the object needs and has writeScene make them. Both place a scene through
 * sceneFileFor, so the check for an existing scene and the write agree on the path.
 */
#include "space_fixture.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "script/intrpret.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/scene_loading.h"

namespace spacetest {

void debugToStderr() {
    debug_set_output([](const char* text) { return std::fputs(text, stderr); });
}

void resetSpaceModules() { testsupport::resetAllModules(); }

void SpaceTest::SetUp() {
    dev = &host::headless::install();
    ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
    resetSpaceModules();
    dbReset();
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    testsupport::captureDebugOutput();
    // Data names are mapped as the game maps them; scenes load their
    // models as the ship module's hook does.
    testsupport::installGameSceneLoading();
}

void SpaceTest::TearDown() {
    // Modules are reset while the host, the database and the debug output are still in place; the
    // host goes last.
    resetSpaceModules();
    debug_set_output(nullptr);
    dbReset();
    host::headless::uninstall();
}

namespace {

// Where the scene loader reads the file of a name: the mapped list name
// and the name's directory, then the scene name with ".lws".
std::string sceneFileFor(const std::string& name) {
    // For "near/n.sco" the directory is "near/", the list name "n.sco" and the stem "n", giving
    // the mapped path of "n.sco", then "near/n.lws". A name without a dot, such as "n", is mapped
    // as "n.scs". The stem ends at the first dot.
    const size_t slash = name.find_last_of("/\\");
    const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash) + "/";
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = file.find('.');
    const std::string list = dot == std::string::npos ? file + ".scs" : file;
    const std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    return std::string(gameResolvePath(list.c_str())) + directory + stem + ".lws";
}

std::string trimmed(const std::string& s) {
    // If a character other than a blank exists, the second search finds one as well, so testing
    // the first result is enough.
    const size_t a = s.find_first_not_of(" \t\r");
    const size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

void SpaceTest::writeScene(const std::string& name, int frames, int framesPerSecond) const {
    // LastFrame is inclusive: one frame gives FirstFrame 0 and LastFrame 0.
    dir.write(sceneFileFor(name),
              "LWSC\n1\n\nFirstFrame 0\nLastFrame " + std::to_string(frames - 1) +
                  "\nFrameStep 1\nFramesPerSecond " + std::to_string(framesPerSecond) + "\n");
}

void SpaceTest::writeObject(const std::string& directory, const std::string& text) const {
    dir.write("objects/" + directory + "/" + directory + ".obj", text);
    std::vector<std::string> files, levels;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a line break ends at the end of the text; at then passes the size
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string key = trimmed(line.substr(0, colon));
        // Keys match in any case, while values keep theirs because they become file names.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string value = trimmed(line.substr(colon + 1));
        // A usable value has a colon of its own: "default:n.lws" passes, "background" is skipped.
        const size_t second = value.find(':');
        if (second == std::string::npos) continue;
        if (key == "range") levels.push_back(value.substr(0, second) + "/");
        if (key != "animation") continue;
        std::string file = value.substr(second + 1);
        // Cuts off further fields; without another colon the find gives npos and the whole text
        // stays.
        file = file.substr(0, file.find(':'));
        if (!file.empty() && file[0] == '-') file.erase(0, 1);
        const size_t dot = file.rfind('.');
        if (dot == std::string::npos) continue;  // names another animation
        files.push_back(file.substr(0, dot) + ".sco");
    }
    // Without a range line one empty level makes the loop below run once, with the bare file
    // names.
    if (levels.empty()) levels.push_back("");
    for (const std::string& level : levels)
        for (const std::string& file : files)
            if (testsupport::readFile(dir.file(sceneFileFor(level + file))).empty())
                writeScene(level + file, 1);
}

}  // namespace spacetest
