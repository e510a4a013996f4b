/*
 * Serves the sound layer's file hooks from byte vectors in memory, and sets up and takes down the
 * media tests. A handle is an index into g_open; the hooks check it through openAt and look the
 * bytes up by name in memoryFiles(). Both tables outlive a test, so SetUp and TearDown clear them
 * to keep one test's files out of the next. A name must be in memoryFiles() before it can be
 * opened.
 */
#include "media_fixture.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "krx/core/debug.h"
#include "media/sound.h"
#include "support/debug_capture.h"

namespace mediatest {

namespace {

struct OpenFile {
    std::string name;
    size_t position = 0;
    bool used = false;
};
std::vector<OpenFile> g_open;

OpenFile* openAt(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= g_open.size()) return nullptr;
    return g_open[static_cast<size_t>(handle)].used ? &g_open[static_cast<size_t>(handle)]
                                                    : nullptr;
}

int memOpen(const char* name, int) {
    if (!name || !memoryFiles().count(name)) return -1;
    // The lowest free slot is taken before the table grows, so open handles keep their index: with
    // 0 and 2 in use, the next open returns 1.
    size_t i = 0;
    while (i < g_open.size() && g_open[i].used) ++i;
    if (i == g_open.size()) g_open.emplace_back();
    g_open[i] = OpenFile{name, 0, true};
    return static_cast<int>(i);
}

void memClose(int handle) {
    if (OpenFile* f = openAt(handle)) f->used = false;
}

int memRead(int handle, void* buffer, int count) {
    OpenFile* f = openAt(handle);
    if (!f || count <= 0) return 0;
    const auto& data = memoryFiles()[f->name].data;
    // A seek may leave the position past the end; this test keeps the unsigned subtraction from
    // wrapping, and such a read returns 0.
    const size_t n =
        f->position < data.size() ? std::min(data.size() - f->position, size_t(count)) : 0;
    if (n) std::memcpy(buffer, data.data() + f->position, n);
    f->position += n;
    return static_cast<int>(n);
}

int memSeek(int handle, int offset, int origin) {
    OpenFile* f = openAt(handle);
    if (!f) return -1;
    const auto size = static_cast<i64>(memoryFiles()[f->name].data.size());
    // Origin 1 counts from the position, 2 from the end, anything else from the start. With 100
    // bytes, origin 2 and offset -10 give 90; a result below 0 becomes 0.
    const i64 base = origin == 1 ? static_cast<i64>(f->position) : origin == 2 ? size : 0;
    f->position = static_cast<size_t>(std::max<i64>(0, base + offset));
    return static_cast<int>(f->position);
}

int memTell(int handle) {
    OpenFile* f = openAt(handle);
    return f ? static_cast<int>(f->position) : -1;
}

int memLength(int handle) {
    OpenFile* f = openAt(handle);
    if (!f) return -1;
    const MemoryFile& m = memoryFiles()[f->name];
    return m.unknownLength ? INT_MAX / 2 : static_cast<int>(m.data.size());
}

}  // namespace

std::map<std::string, MemoryFile>& memoryFiles() {
    static std::map<std::string, MemoryFile> files;
    return files;
}

int memoryOpens() {
    return static_cast<int>(
        std::count_if(g_open.begin(), g_open.end(), [](const OpenFile& f) { return f.used; }));
}

void useMemoryFiles() {
    soundSetDefaultFileIO(memOpen, memClose, memRead, nullptr, memSeek, memTell, memLength);
}

void MediaTest::SetUp() {
    ModuleTest::SetUp();
    memoryFiles().clear();
    g_open.clear();
    ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
    testsupport::captureDebugOutput();
}

void MediaTest::TearDown() {
    debug_set_output(nullptr);
    ModuleTest::TearDown();
    memoryFiles().clear();
    g_open.clear();
}

}  // namespace mediatest
