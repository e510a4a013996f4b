#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "host/headless/headless.h"
#include "host/native_process.h"
#include "host/process.h"
#include "support/test_support.h"

namespace {

TEST(InstanceLock, HeadlessRefusesASecondHolder) {
    auto& dev = host::headless::install();
    EXPECT_TRUE(host::process().acquireInstanceLock("KRX95MUTEX"));
    EXPECT_FALSE(host::process().acquireInstanceLock("KRX95MUTEX"));
    EXPECT_TRUE(host::process().acquireInstanceLock("Other"));
    host::process().releaseInstanceLock("KRX95MUTEX");
    EXPECT_TRUE(host::process().acquireInstanceLock("KRX95MUTEX"));
    dev.process.holdElsewhere("Elsewhere");
    EXPECT_FALSE(host::process().acquireInstanceLock("Elsewhere"));
}

TEST(InstanceLock, NativeLocksAreSharedAcrossHolders) {
    // Two holders stand for two processes: the lock file is locked per open.
    host::NativeProcess first, second;
    const std::string name = "zor-test-lock-" + std::to_string(::getpid());
    ASSERT_TRUE(first.acquireInstanceLock(name));
    EXPECT_FALSE(second.acquireInstanceLock(name));
    EXPECT_FALSE(first.acquireInstanceLock(name));
    first.releaseInstanceLock(name);
    EXPECT_TRUE(second.acquireInstanceLock(name));
}

// A native process whose program lies in a chosen directory.
class ProcessIn final : public host::NativeProcess {
public:
    explicit ProcessIn(std::string directory) : directory_(std::move(directory)) {}
    std::string programPath() override { return directory_ + "/zor"; }

private:
    std::string directory_;
};

TEST(InstanceLock, NativeLocksAreKeyedToTheProgramsDirectory) {
    const std::string name = "zor-test-dirlock-" + std::to_string(::getpid());
    ProcessIn first("/games/zor"), sameDirectory("/games/zor"), second("/games/zor2");
    ASSERT_TRUE(first.acquireInstanceLock(name));
    EXPECT_FALSE(sameDirectory.acquireInstanceLock(name)) << "one copy in one directory";
    EXPECT_TRUE(second.acquireInstanceLock(name)) << "another directory holds its own lock";
    first.releaseInstanceLock(name);
    second.releaseInstanceLock(name);
}

TEST(MessageBox, HeadlessRecordsAndAnswers) {
    auto& dev = host::headless::install();
    dev.process.answers.push_back(host::MessageBoxResult::No);
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::process().messageBox("T", "first", host::MessageBoxKind::YesNo),
              host::MessageBoxResult::No);
    EXPECT_EQ(host::process().messageBox("T", "second", host::MessageBoxKind::YesNo),
              host::MessageBoxResult::Yes);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("T: first\n"), std::string::npos);
    ASSERT_EQ(dev.process.shown.size(), 2u);
    EXPECT_EQ(dev.process.shown[1].text, "second");
}

TEST(CurrentDirectory, HeadlessIsVirtualAndChecked) {
    testsupport::TempDir tmp;
    tmp.mkdir("sub");
    host::headless::install();
    ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
    EXPECT_TRUE(host::process().setCurrentDirectory("sub"));
    EXPECT_EQ(host::process().currentDirectory(), tmp.path() + "/sub");
    EXPECT_FALSE(host::process().setCurrentDirectory("missing"));
    EXPECT_EQ(host::process().currentDirectory(), tmp.path() + "/sub");
}

TEST(ProcessServices, NativeBasics) {
    host::NativeProcess p;
    EXPECT_NE(p.programPath().find("host_tests"), std::string::npos);
    EXPECT_GT(p.freeDiskSpace(".").value_or(0), 0u);
    EXPECT_FALSE(p.freeDiskSpace("/no/such/directory").has_value());
    EXPECT_FALSE(p.currentDirectory().empty());
}

int g_order[4];
int g_count = 0;
void hookA() { g_order[g_count++] = 1; }
void hookB() { g_order[g_count++] = 2; }
void hookC() {
    g_order[g_count++] = 3;
    std::fprintf(stderr, "order %d%d%d\n", g_order[0], g_order[1], g_order[2]);
}

TEST(ExitProcessDeathTest, RunsHooksLatestFirstThenExits) {
    EXPECT_EXIT(
        {
            host::clearExitHooks();
            host::addExitHook(hookC);
            host::addExitHook(hookB);
            host::addExitHook(hookA);
            host::exitProcess(3);
        },
        testing::ExitedWithCode(3), "order 123");
}

}  // namespace
