/*
 * Tests the process services: instance locks, message boxes, the current directory, page mapping,
 * exit hooks and end signals. Tests of the headless back-end install it and steer it through its
 * device object, while the native ones use NativeProcess or the free functions against the running
 * system. The page tests compare what the kernel reports as resident before and after a call, and
 * skip themselves where the kernel refuses to map ahead. The end request and the exit hooks are
 * state of the whole process, so tests clear them around their use.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/headless/headless.h"
#include "host/native_process.h"
#include "host/process.h"
#include "support/test_support.h"

namespace {

TEST(InstanceLock, HeadlessRefusesASecondHolder) {
    auto& dev = host::headless::install();
    EXPECT_TRUE(host::process().acquireInstanceLock("KRX95MUTEX"));
    EXPECT_FALSE(host::process().acquireInstanceLock("KRX95MUTEX"));
    // Locks are told apart by name, so holding one does not hinder another.
    EXPECT_TRUE(host::process().acquireInstanceLock("Other"));
    host::process().releaseInstanceLock("KRX95MUTEX");
    EXPECT_TRUE(host::process().acquireInstanceLock("KRX95MUTEX"));
    // Plays the part of another process, which the headless back-end cannot have for real.
    dev.process.holdElsewhere("Elsewhere");
    EXPECT_FALSE(host::process().acquireInstanceLock("Elsewhere"));
}

TEST(InstanceLock, NativeLocksAreSharedAcrossHolders) {
    // Two holders stand for two processes: the lock file is locked per open.
    host::NativeProcess first, second;
    // The process id keeps two runs of the tests at the same time from refusing each other's
    // locks.
    const std::string name = "zor-test-lock-" + std::to_string(::getpid());
    ASSERT_TRUE(first.acquireInstanceLock(name));
    EXPECT_FALSE(second.acquireInstanceLock(name));
    // Not even the holder gets the lock a second time, so one release is enough to free it.
    EXPECT_FALSE(first.acquireInstanceLock(name));
    first.releaseInstanceLock(name);
    EXPECT_TRUE(second.acquireInstanceLock(name));
}

// A native process whose program lies in a chosen directory.
class ProcessIn final : public host::NativeProcess {
public:
    explicit ProcessIn(std::string directory) : directory_(std::move(directory)) {}
    // Only the directory part matters to the lock; the file name is the same for every instance.
    std::string programPath() override { return directory_ + "/zor"; }

private:
    std::string directory_;
};

TEST(InstanceLock, NativeLocksAreKeyedToTheProgramsDirectory) {
    const std::string name = "zor-test-dirlock-" + std::to_string(::getpid());
    // The second directory's name merely extends the first one's, so a key that compared only a
    // prefix would mix them up.
    ProcessIn first("/games/zor"), sameDirectory("/games/zor"), second("/games/zor2");
    ASSERT_TRUE(first.acquireInstanceLock(name));
    EXPECT_FALSE(sameDirectory.acquireInstanceLock(name)) << "one copy in one directory";
    EXPECT_TRUE(second.acquireInstanceLock(name)) << "another directory holds its own lock";
    first.releaseInstanceLock(name);
    second.releaseInstanceLock(name);
}

TEST(MessageBox, HeadlessRecordsAndAnswers) {
    auto& dev = host::headless::install();
    // One answer is queued for two boxes: the first takes No, and the second finds the queue empty
    // and gets Yes.
    dev.process.answers.push_back(host::MessageBoxResult::No);
    // The headless box writes its title and text to stderr, which is captured to be checked below.
    testing::internal::CaptureStderr();
    EXPECT_EQ(host::process().messageBox("T", "first", host::MessageBoxKind::YesNo),
              host::MessageBoxResult::No);
    EXPECT_EQ(host::process().messageBox("T", "second", host::MessageBoxKind::YesNo),
              host::MessageBoxResult::Yes);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("T: first\n"), std::string::npos);
    // Stops the test here if a box is missing, since the next line indexes the second one.
    ASSERT_EQ(dev.process.shown.size(), 2u);
    EXPECT_EQ(dev.process.shown[1].text, "second");
}

// A box waits for its answer; a request to end while it waits closes it as
// its close button does, whatever answer was coming.
TEST(MessageBox, ARequestToEndClosesAnOpenBox) {
    struct Case {
        host::MessageBoxKind kind;
        // The answer already queued, and the result if the box is closed by a request instead. For
        // YesNo these are Yes and No, so the two ways of closing can be told apart; for Ok and
        // Stop they are equal, and only the clock and closedOnRequest show the difference.
        host::MessageBoxResult coming, closed;
    };
    using Kind = host::MessageBoxKind;
    using Result = host::MessageBoxResult;
    for (const Case& c :
         {Case{Kind::Ok, Result::Ok, Result::Ok}, Case{Kind::Stop, Result::Ok, Result::Ok},
          Case{Kind::OkCancel, Result::Ok, Result::Cancel},
          Case{Kind::YesNo, Result::Yes, Result::No}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        for (const bool request : {false, true}) {
            auto& dev = host::headless::install();
            dev.clock.set(1000);
            dev.process.answers.push_back(c.coming);
            dev.process.answerAfterMs = 2000;
            dev.process.whileOpen = [&](u32 openMs) {
                // Runs while messageBox waits, with the time the box has been open so far.
                if (request && openMs == 300) host::requestEnd();
            };
            testing::internal::CaptureStderr();
            EXPECT_EQ(host::process().messageBox("T", "open", c.kind),
                      request ? c.closed : c.coming);
            testing::internal::GetCapturedStderr();
            // The box opens at 1000. Unrequested, the answer comes after 2000 ms, at 3000; with a
            // request made 300 ms in, at 1300, the box is closed by 1301.
            EXPECT_EQ(dev.clock.now(), request ? 1301u : 3000u) << "open until answered or closed";
            ASSERT_EQ(dev.process.shown.size(), 1u);
            EXPECT_EQ(dev.process.shown[0].closedOnRequest, request);
            // The request is kept outside the installed devices, so the next pass would otherwise
            // begin with it still set.
            host::clearEndRequest();
        }
    }
    host::headless::uninstall();
}

TEST(CurrentDirectory, HeadlessIsVirtualAndChecked) {
    testsupport::TempDir tmp;
    tmp.mkdir("sub");
    host::headless::install();
    ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
    // A relative path is resolved against the virtual directory set just before.
    EXPECT_TRUE(host::process().setCurrentDirectory("sub"));
    EXPECT_EQ(host::process().currentDirectory(), tmp.path() + "/sub");
    EXPECT_FALSE(host::process().setCurrentDirectory("missing"));
    // A refused change leaves the directory as it was.
    EXPECT_EQ(host::process().currentDirectory(), tmp.path() + "/sub");
}

TEST(ProcessServices, NativeBasics) {
    host::NativeProcess p;
    EXPECT_NE(p.programPath().find("host_tests"), std::string::npos);
    // A missing answer becomes 0 and so fails the check too.
    EXPECT_GT(p.freeDiskSpace(".").value_or(0), 0u);
    EXPECT_FALSE(p.freeDiskSpace("/no/such/directory").has_value());
    EXPECT_FALSE(p.currentDirectory().empty());
}

int g_order[4];
int g_count = 0;
void hookA() { g_order[g_count++] = 1; }
void hookB() { g_order[g_count++] = 2; }
// Meant to run last of the three, since it prints the order that the earlier ones have recorded.
void hookC() {
    g_order[g_count++] = 3;
    std::fprintf(stderr, "order %d%d%d\n", g_order[0], g_order[1], g_order[2]);
}

// Anonymous memory of `pages` pages, unmapped at the end of the scope.
struct Mapping {
    // If mmap fails, at holds MAP_FAILED, not null, so users compare with that before touching the
    // memory.
    Mapping(size_t pages, int sharing)
        : bytes(pages * static_cast<size_t>(sysconf(_SC_PAGESIZE))),
          at(static_cast<u8*>(
              mmap(nullptr, bytes, PROT_READ | PROT_WRITE, sharing | MAP_ANONYMOUS, -1, 0))) {}
    ~Mapping() {
        if (at != MAP_FAILED) munmap(at, bytes);
    }
    // A copy would unmap the same pages a second time.
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    // Has to stay declared before at: members are initialized in this order, and the mmap call
    // uses bytes.
    size_t bytes;
    u8* at;
};

// Whether the system takes the advice to map pages ahead for reading or for
// writing (older kernels refuse it, and the pages then fault in one by one).
bool systemMapsAhead(bool forWriting = false) {
#if defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
    // Headers that know the advice do not prove that the running kernel does, so it is tried on
    // one page.
    Mapping probe(1, MAP_PRIVATE);
    return probe.at != MAP_FAILED &&
           madvise(probe.at, probe.bytes, forWriting ? MADV_POPULATE_WRITE : MADV_POPULATE_READ) ==
               0;
#else
    (void)forWriting;
    return false;
#endif
}

// The process's resident pages (the second field of /proc/self/statm).
long residentPages() {
    std::ifstream statm("/proc/self/statm");
    // If the file cannot be opened, the reads leave resident at -1.
    long size = 0, resident = -1;
    statm >> size >> resident;
    return resident;
}

// Mapped ahead for reading or for writing, memory keeps what it holds and
// stays writable.
TEST(MapPagesAhead, WhatTheMemoryHoldsStaysAndItStaysWritable) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct Way {
        const char* name;
        void (*map)(u8* at, size_t bytes);
    };
    const Way ways[] = {
        {"for reading", [](u8* at, size_t bytes) { host::mapPagesForReading(at, bytes); }},
        {"for writing", [](u8* at, size_t bytes) { host::mapPagesForWriting(at, bytes); }},
    };
    for (const Way& way : ways) {
        for (int sharing : {MAP_PRIVATE, MAP_SHARED}) {
            SCOPED_TRACE(std::string(way.name) +
                         (sharing == MAP_SHARED ? ", shared" : ", private"));
            Mapping m(16, sharing);
            ASSERT_NE(m.at, MAP_FAILED);
            std::vector<u8> expected(m.bytes, 0);
            // Fills the last 5 bytes of page 2, all of page 3 and the first 10 bytes of page 4, so
            // written data lies across page borders while the other pages are still untouched and
            // must read as zero.
            for (size_t i = 3 * page - 5; i < 4 * page + 10; ++i)
                m.at[i] = expected[i] = u8(i * 7 + 1);
            // An unaligned start and end; no whole page; nothing at all, and
            // no memory.
            way.map(m.at + 100, 12 * page + 7);
            way.map(m.at + 1, page - 2);
            way.map(m.at, 0);
            way.map(nullptr, page);
            EXPECT_EQ(std::memcmp(m.at, expected.data(), m.bytes), 0);
            // Writes to every page, including those that were only mapped for reading.
            std::memset(m.at, 0x5A, m.bytes);
            EXPECT_EQ(m.at[0], 0x5A);
            EXPECT_EQ(m.at[m.bytes - 1], 0x5A);
        }
    }
}

// What is resident after it is what a read of every page leaves (the
// zero page, where the system maps it for a read, is not resident).
TEST(MapPagesForReading, LeavesAsMuchResidentAsAReadOfEachPage) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (!systemMapsAhead()) GTEST_SKIP() << "the system cannot map pages ahead";
    for (int sharing : {MAP_PRIVATE, MAP_SHARED}) {
        SCOPED_TRACE(sharing == MAP_SHARED ? "shared" : "private");
        // Two equal mappings, because pages that were read once are already in place and could not
        // show what mapping ahead does.
        Mapping read(4096, sharing), mapped(4096, sharing);  // 16 MB of 4 kB pages
        ASSERT_NE(read.at, MAP_FAILED);
        ASSERT_NE(mapped.at, MAP_FAILED);
        long before = residentPages();
        unsigned sum = 0;
        // The volatile access keeps the compiler from dropping the reads, which are made for their
        // page faults.
        for (size_t i = 0; i < read.bytes; i += page)
            sum += *static_cast<volatile u8*>(read.at + i);
        const long byReads = residentPages() - before;
        before = residentPages();
        // The 1024 pages allowed below are a quarter of the mapping. For shared memory, where
        // reading brings in about 4096 pages, a call that did nothing would therefore be found
        // out.
        host::mapPagesForReading(mapped.at, mapped.bytes);
        const long byMapping = residentPages() - before;
        EXPECT_EQ(sum, 0u);
        // Apart from what the test's own run touches (a sanitizer's shadow
        // of the pages read, an eighth of them).
        EXPECT_NEAR(byMapping, byReads, 1024);
    }
}

TEST(MapPagesForReading, SharedMemoryIsMappedInOneGo) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (!systemMapsAhead()) GTEST_SKIP() << "the system cannot map pages ahead";
    Mapping m(16, MAP_SHARED);
    ASSERT_NE(m.at, MAP_FAILED);
    // mincore fills one byte for each page, and its lowest bit tells whether the page is resident.
    std::vector<unsigned char> in(16);
    ASSERT_EQ(mincore(m.at, m.bytes, in.data()), 0);
    EXPECT_EQ(in[5] & 1, 0);  // untouched shared memory has no page yet
    // Covers pages 1 to 14 whole; nothing is claimed about pages 0 and 15.
    host::mapPagesForReading(m.at + page, 14 * page);
    ASSERT_EQ(mincore(m.at, m.bytes, in.data()), 0);
    for (size_t i = 1; i < 15; ++i) EXPECT_EQ(in[i] & 1, 1) << "page " << i;
}

// The pages wholly inside the range are made; those reaching outside it,
// at either end, are left as they were.
TEST(MapPagesForWriting, MakesThePagesWhollyInsideOnly) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Asks about the advice for writing, which is a different one from that for reading.
    if (!systemMapsAhead(true)) GTEST_SKIP() << "the system cannot map pages ahead";
    for (int sharing : {MAP_PRIVATE, MAP_SHARED}) {
        SCOPED_TRACE(sharing == MAP_SHARED ? "shared" : "private");
        Mapping m(16, sharing);
        ASSERT_NE(m.at, MAP_FAILED);
        // The range starts one byte into page 1 and ends exactly where page 14 begins, so page 1
        // is left out for a single missing byte.
        host::mapPagesForWriting(m.at + page + 1, 13 * page - 1);  // pages 2 to 13 whole
        std::vector<unsigned char> in(16);
        ASSERT_EQ(mincore(m.at, m.bytes, in.data()), 0);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(in[i] & 1, i >= 2 && i <= 13 ? 1 : 0) << "page " << i;
    }
}

TEST(AllocatePages, ZeroedAndTakingMemoryOnlyWhereWritten) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // The 5 bytes over make a 33rd page, number 32, which the write to the last byte touches.
    const size_t bytes = 32 * page + 5;
    auto* at = static_cast<u8*>(host::allocatePages(bytes));
    ASSERT_NE(at, nullptr);
    at[10 * page + 3] = 7;
    at[bytes - 1] = 9;
    std::vector<unsigned char> in(33);
    // Has to come before the loop that reads every byte, since reading could bring in pages
    // itself. mincore also demands a page-aligned address, so its success shows that the block is
    // aligned.
    ASSERT_EQ(mincore(at, bytes, in.data()), 0);
    for (size_t i = 0; i < 33; ++i)
        EXPECT_EQ(in[i] & 1, i == 10 || i == 32 ? 1 : 0) << "page " << i;
    size_t nonZero = 0;
    for (size_t i = 0; i < bytes; ++i) nonZero += at[i] != 0;
    EXPECT_EQ(nonZero, 2u);
    host::freePages(at, bytes);
    // Null is accepted whatever the size.
    host::freePages(nullptr, page);
    EXPECT_EQ(host::allocatePages(0), nullptr);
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

TEST(EndSignalsDeathTest, TheFirstIsARequestTheSecondEndsTheProcess) {
    for (const int signal : {SIGTERM, SIGINT}) {
        // The child raises the signal twice. After the first it must still be alive to print, and
        // the second has to kill it by that very signal; if it survived, _Exit(0) would fail the
        // expectation.
        EXPECT_EXIT(
            {
                host::clearEndRequest();
                host::watchEndSignals();
                std::raise(signal);
                // Still here, with the request noted.
                std::fprintf(stderr, "requested %d\n", host::endRequested() ? 1 : 0);
                std::raise(signal);
                std::_Exit(0);  // not reached
            },
            testing::KilledBySignal(signal), "requested 1")
            << signal;
    }
    // What the children did is lost with them, so the parent's own flag is tested from a known
    // state.
    host::clearEndRequest();
    EXPECT_FALSE(host::endRequested());
    host::requestEnd();
    EXPECT_TRUE(host::endRequested());
    host::clearEndRequest();
}

}  // namespace
