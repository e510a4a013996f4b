// A game directory of the test's own for the network's files: the current
// directory of the headless process, the file database over it, the string
// databases resolved into it, and every debug line kept.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "sdb/sdb_writer.h"
#include "shell/paths.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace nettest {

class GameDirTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
        ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
        stringsSetResolveHook(gameResolvePath);
        ASSERT_EQ(stringsInit(), 1);
        testsupport::captureDebugOutput();
    }
    void TearDown() override {
        debug_set_output(nullptr);
        ModuleTest::TearDown();
    }
    // A string database of entries (number, text), English.
    void strings(const std::string& name, const std::map<int, std::string>& entries) {
        std::vector<std::string> texts(entries.empty() ? 0 : entries.rbegin()->first + 1);
        for (const auto& [n, t] : entries) texts[static_cast<size_t>(n)] = t;
        std::string error;
        dir.write("Strings/" + name + "EN.SDB", sdbtool::writeStringDatabase(texts, &error));
        ASSERT_EQ(error, "");
    }
    static bool logged(const std::string& text) { return testsupport::debugLogHas(text); }

    testsupport::TempDir dir;
};

}  // namespace nettest
