// The RPF stream player on headless surfaces and the fake clock: the file
// format, frame pacing and dropping, the shown width, sprite streams, and
// written movies of every form shown byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/display.h"
#include "media/rpf.h"
#include "media/rpfsound.h"
#include "media_fixture.h"
#include "rpf/rpf_writer.h"

namespace {

using mediatest::MediaTest;
using rpfwriter::Chunk;
using rpfwriter::Record;

// A movie held in memory; the player gets its address as the file handle and readMem moves `at`
// along the bytes. `at` stays at or below the size of `bytes`.
struct MemFile {
    std::vector<u8> bytes;
    size_t at = 0;
};

// Reads the whole length or nothing: a short read returns 0 and leaves the position where it was.
// The test subtracts instead of adding `length` to `at`, so a huge length can't wrap round and
// pass.
int readMem(void* handle, void* buffer, u32 length) {
    auto* f = static_cast<MemFile*>(handle);
    if (f->bytes.size() - f->at < length) return 0;
    std::memcpy(buffer, f->bytes.data() + f->at, length);
    f->at += length;
    return 1;
}

struct ShowCall {
    int rowBytes, height, dirtyX, dirtyY, dirtyWidth, dirtyHeight, x, y;
};

// What the callbacks recorded. A show whose surface can't be locked adds to `calls` but not to
// `frames`, so the two may differ in length.
struct Shows {
    std::vector<ShowCall> calls;
    std::vector<std::vector<u8>> frames;  // the whole frame at each show
    std::vector<std::pair<int, int>> palettes;
    host::DisplayDevice* display = nullptr;
};
// Global because the show and palette callbacks carry no context argument. After each reset
// `display` must be set again before a step, since recordShow goes through it.
Shows g_shows;

void recordShow(host::SurfaceId surface, int rowBytes, int height, int dx, int dy, int dw, int dh,
                int x, int y) {
    // Recorded before the lock, so a show still counts when its pixels can't be read.
    g_shows.calls.push_back({rowBytes, height, dx, dy, dw, dh, x, y});
    host::LockedSurface locked;
    if (g_shows.display->lock(surface, locked, true) != host::Result::Ok) return;
    // Lines are taken at the surface's pitch but only rowBytes of each are kept, which leaves out
    // padding and lets a frame be compared with a tightly packed picture.
    std::vector<u8> frame;
    for (int line = 0; line < height; ++line)
        frame.insert(frame.end(), locked.pixels + size_t(line) * size_t(locked.pitch),
                     locked.pixels + size_t(line) * size_t(locked.pitch) + rowBytes);
    g_shows.frames.push_back(std::move(frame));
    g_shows.display->unlock(surface);
}

// Keeps the range alone; the colours themselves are read from rpfView().palette.
void recordPalette(const u8*, int first, int count) { g_shows.palettes.push_back({first, count}); }

class RpfTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        ASSERT_EQ(host::displaySystem().create(0, display), host::Result::Ok);
        // Clears what an earlier test recorded; the display pointer is then set before the player
        // can call recordShow.
        g_shows = Shows{};
        g_shows.display = display.get();
        rpfSetMemoryFuncs(std::malloc, std::free);
        rpfSetReadFunc(readMem);
        rpfSetSurface(display.get());
        // The last argument tells the player that the screen takes 16-bit frames;
        // TheShownWidthAndTheFit passes 0 there to have them refused.
        rpfSetScreen(640, 480, 480, 0, nullptr, 0, 0, nullptr, 1);
        rpfSetShowFunc(recordShow);
        rpfSetPaletteFunc(recordPalette);
    }
    // The player holds the raw display pointer from rpfSetSurface, so it is shut down and reset
    // while the display still exists.
    void TearDown() override {
        rpfShutdown();
        rpfReset();
        display.reset();
        MediaTest::TearDown();
    }
    // The movie goes into the member `file` because later steps go on reading through its address.
    // A position of -1, -1 centres the picture, and `trailing` tells whether the 4 bytes after the
    // last chunk are written.
    int open(const std::vector<Chunk>& chunks, int x = -1, int y = -1, bool trailing = true) {
        file = MemFile{rpfwriter::build(chunks, trailing)};
        return rpfOpen(&file, x, y, 0);
    }
    int open(const std::vector<Record>& records) { return open(std::vector<Chunk>{{0, records}}); }
    std::unique_ptr<host::DisplayDevice> display;
    MemFile file;
};

// Ends the records properly: a chunk whose records run out without an end record makes the step
// return kRpfBadRecord.
std::vector<Record> withEnd(std::vector<Record> r) {
    r.push_back(rpfwriter::endMovie());
    return r;
}

TEST_F(RpfTest, TheHeaderAndTheChunksAsATable) {
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        int result;
    };
    // The smallest whole movie: a 26-byte header, one chunk with a single end record, and the 4
    // bytes after it. Cut to 29 bytes, it keeps the header but only 3 of the 4 bytes of the first
    // chunk's header.
    auto good = rpfwriter::build({{0, {rpfwriter::endMovie()}}});
    auto badVersion = good;
    // The check word changes along with the version, from 0x1133 to 0x1132, so the refusal comes
    // from the version number and not from a check that disagrees with it.
    badVersion[22] = 0x01;  // 0x0101
    badVersion[23] = 0x01;
    badVersion[24] = 0x32;  // 0x1132
    badVersion[25] = 0x11;
    auto badSignature = good;
    // One letter in the other case is enough, so the signature must match byte for byte.
    badSignature[3] = 'V';
    const Case cases[] = {
        {"a whole movie", good, 0},
        {"29 bytes", std::vector<u8>(good.begin(), good.begin() + 29), kRpfBadRecord},
        {"version 0x0101 with its check", badVersion, kRpfBadRecord},
        {"another signature", badSignature, kRpfBadRecord},
        {"no 4 bytes after the last chunk", rpfwriter::build({{0, {rpfwriter::endMovie()}}}, false),
         kRpfReadFailed},
    };
    // The last case fails already in rpfOpen, which shows that opening reads the first chunk
    // together with the 4 bytes that follow it.
    for (const Case& c : cases) {
        file = MemFile{c.bytes};
        EXPECT_EQ(rpfOpen(&file, 0, 0, 0), c.result) << c.what;
        rpfClose();
    }
    EXPECT_EQ(rpfStep(), kRpfNotOpen);
    EXPECT_FALSE(rpfView().open);

    // The file is a good one, so the missing display is the sole reason for the error. SetUp sets
    // the surface again for the next test.
    rpfSetSurface(nullptr);
    file = MemFile{good};
    EXPECT_EQ(rpfOpen(&file, 0, 0, 0), kRpfNoDisplay);
}

TEST_F(RpfTest, RecordsAsATable) {
    // Room for 2 x 1 blocks. The frame at x = 1 with a width of 2 would need a third column, 1 + 2
    // = 3.
    const auto buffers = rpfwriter::buffers(2, 1);
    struct Case {
        const char* what;
        std::vector<Chunk> chunks;
        int result;  // of the first step
    };
    // A map byte holds two 4-bit codes, so {0x11} covers both blocks of a 2 x 1 frame. The short
    // palette record names 2 entries, which need 6 bytes, but carries 3.
    const Case cases[] = {
        {"an unknown opcode is skipped by its length",
         {{0, {rpfwriter::raw(200, 0, std::vector<u8>(10, 7)), rpfwriter::show()}}},
         0},
        {"the next chunk after an end-of-chunk record",
         {{0, {rpfwriter::endChunk()}}, {0, withEnd({rpfwriter::show()})}},
         0},
        {"the end of the movie", {{0, {rpfwriter::endMovie()}}}, kRpfEnd},
        {"a timer shorter than its fields",
         {{0, {rpfwriter::raw(2, 0, {1, 0, 0, 0, 1}), rpfwriter::endMovie()}}},
         kRpfBadRecord},
        {"records running off the chunk", {{0, {rpfwriter::sync()}}}, kRpfBadRecord},
        {"a block-code frame of version 2",
         {{0,
           {buffers, rpfwriter::blockMap({0x11}), rpfwriter::frame(17, 0, 0, 2, 1, false, {}, 2)}}},
         kRpfBadRecord},
        {"a block-code frame without its map",
         {{0, {buffers, rpfwriter::frame(17, 0, 0, 2, 1, false, {})}}},
         kRpfBadRecord},
        {"a change-bit frame without its bits",
         {{0, {buffers, rpfwriter::blockMap({}), rpfwriter::frame(16, 0, 0, 2, 1, false, {})}}},
         kRpfBadRecord},
        {"the map does not outlive its chunk",
         {{0, {buffers, rpfwriter::blockMap({0x11}), rpfwriter::endChunk()}},
          {0, {rpfwriter::frame(17, 0, 0, 2, 1, false, {})}}},
         kRpfBadRecord},
        {"a frame past its buffers",
         {{0, {buffers, rpfwriter::blockMap({0x11}), rpfwriter::frame(17, 1, 0, 2, 1, false, {})}}},
         kRpfBadRecord},
        {"the last chunk without the bytes after it",
         {{0, {rpfwriter::endChunk()}}, {0, {rpfwriter::show()}}},
         kRpfReadFailed},
        {"a palette record shorter than its entries",
         {{0, {rpfwriter::raw(12, 0, {0, 0, 2, 0, 1, 2, 3})}}},
         kRpfBadRecord},
    };
    for (const Case& c : cases) {
        // Picks its case by the text of `what`, so the two strings must be changed together. That
        // case has two chunks because with a single one the open itself would fail, not the step.
        const bool trailing = std::string(c.what) != "the last chunk without the bytes after it";
        ASSERT_EQ(open(c.chunks, 0, 0, trailing), 0) << c.what;
        EXPECT_EQ(rpfStep(), c.result) << c.what;
        // Errors close the movie; the end leaves it open.
        EXPECT_EQ(rpfView().open, c.result == 0 || c.result == kRpfEnd) << c.what;
        rpfClose();
    }
    // A payload that passes its chunk.
    file = MemFile{rpfwriter::build({{0, {rpfwriter::raw(200, 0, {}), rpfwriter::endMovie()}}})};
    // Byte 30 is the low byte of the first record's length, after the 26-byte header and the
    // 4-byte chunk header. It now claims 50 payload bytes where only the 4 of the end record
    // follow.
    file.bytes[30] = 50;
    ASSERT_EQ(rpfOpen(&file, 0, 0, 0), 0);
    EXPECT_EQ(rpfStep(), kRpfBadRecord);
    // A change-bit frame's show in its own chunk is counted, not drawn.
    const auto cf = rpfwriter::changeBitsFromPicture(std::vector<u8>(128, 1), {}, 2, 1, 1, false);
    // The change bits and the map come before the frame that uses them; the table above has the
    // frame refused when either is absent.
    ASSERT_EQ(open(withEnd({rpfwriter::buffers(2, 1), rpfwriter::changeBits(cf.bits),
                            rpfwriter::blockMap(cf.map),
                            rpfwriter::frame(16, 0, 0, 2, 1, false, cf.data), rpfwriter::show()})),
              0);
    // The table's cases may have left shows here, and the check below needs to see this movie's
    // alone.
    g_shows.calls.clear();
    EXPECT_EQ(rpfStep(), 0);
    int shown = 0, dropped = 0;
    rpfGetFrameStats(&shown, &dropped);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(g_shows.calls.empty());
    // The unknown record: the show record starts 14 bytes after it.
    ASSERT_EQ(open({rpfwriter::raw(200, 0, std::vector<u8>(10, 7)), rpfwriter::show()}), 0);
    EXPECT_EQ(rpfStep(), 0);
    // The step stops just past the show record: 4 + 10 bytes for the unknown record, then 4 for
    // the show's header and 6 for its payload, 24 in all.
    EXPECT_EQ(rpfView().recordOffset, 14u + 4u + 6u);
}

// No sync records here, so the timer records alone decide when the player waits. The test doesn't
// move the clock itself; the movement it sees comes from the player's waiting.
TEST_F(RpfTest, ARepeatedPeriodDoesNotWait) {
    ASSERT_EQ(
        open(withEnd({rpfwriter::timer(100000, 1), rpfwriter::show(), rpfwriter::timer(100000, 1),
                      rpfwriter::show(), rpfwriter::timer(50000, 1), rpfwriter::show()})),
        0);
    const u32 start = dev->clock.now();
    ASSERT_EQ(rpfStep(), 0);
    EXPECT_EQ(rpfView().period, 100000u);
    // The clock counts milliseconds and `due` microseconds, hence the factor of 1000.
    EXPECT_EQ(rpfView().due, (start + 100) * 1000u);
    ASSERT_EQ(rpfStep(), 0);
    EXPECT_EQ(dev->clock.now(), start);  // the same period: no wait
    ASSERT_EQ(rpfStep(), 0);
    EXPECT_EQ(dev->clock.now(), start + 100);  // a new one waits for the due time
    // The new due time counts from the old one: start + 100 ms plus the new period of 50 ms.
    EXPECT_EQ(rpfView().due, (start + 150) * 1000u);
}

// Each step runs to the next show, so the clock is moved between steps to make the coming show
// late.
TEST_F(RpfTest, LateFramesAreDroppedButNeverTwiceRunning) {
    std::vector<Record> r = {rpfwriter::timer(100000, 1)};
    for (int i = 0; i < 3; ++i) {
        r.push_back(rpfwriter::sync());
        r.push_back(rpfwriter::show());
    }
    r.push_back(rpfwriter::sync());
    // The second argument is a palette count of 5. Dropping this show would lose the palette
    // change, so it is drawn although it is late.
    r.push_back(rpfwriter::show(0, 5));  // late, but changes the palette
    r.push_back(rpfwriter::sync());
    r.push_back(rpfwriter::show());
    r.push_back(rpfwriter::show());  // no synchronisation between
    ASSERT_EQ(open(withEnd(r)), 0);
    struct Step {
        u32 late;  // ms the clock moves before the step
        // The running total of dropped shows, not whether this one was dropped.
        int dropped;
    };
    // Show 1 is on time and show 2 is dropped. Show 3 is late too but follows a drop, so it is
    // drawn; show 4 is drawn for its palette; show 5 is dropped. Show 6 has no sync of its own and
    // goes the way of show 5 although the clock stood still.
    const Step steps[] = {{0, 0}, {300, 1}, {300, 1}, {300, 1}, {300, 2}, {0, 3}};
    for (const Step& s : steps) {
        dev->clock.advance(s.late);
        ASSERT_EQ(rpfStep(), 0);
        int shown = 0, dropped = 0;
        rpfGetFrameStats(&shown, &dropped);
        EXPECT_EQ(dropped, s.dropped) << "after " << shown << " shows";
    }
    int shown = 0, dropped = 0;
    rpfGetFrameStats(&shown, &dropped);
    // Dropped shows count as shown too: 6 counted, of which shows 1, 3 and 4 reached the callback.
    EXPECT_EQ(shown, 6);
    EXPECT_EQ(g_shows.calls.size(), 3u);
    EXPECT_EQ(rpfStep(), kRpfEnd);
}

TEST_F(RpfTest, TheShownWidthAndTheFit) {
    struct Case {
        const char* what;
        // The source columns that go to 4 screen columns: 4 shows the row unscaled, 3 widens it to
        // 4/3.
        int stretch;
        u16 widthBlocks, heightBlocks;
        bool hi;
        int result;
        int shownWidth, columns, x, dirtyX, dirtyWidth;
    };
    // The shown width stays 4 short of the full row, as in 640 - 4 = 636. At 4/3, 480 bytes become
    // 640, again shown as 636, which takes 636 x 3 / 4 = 477 source columns. A row of 648 rounds
    // down to 640 and fits, while 656 is already a multiple of 16; 61 block rows make 488 lines,
    // over the 480 of the screen.
    const Case cases[] = {
        {"a 640-byte row", 4, 80, 2, false, 0, 636, 636, 0, 0, 0},
        {"a 480-byte row at 4/3", 3, 60, 2, false, 0, 636, 477, 0, 0, 636},
        {"a 320-pixel row centred", 4, 40, 2, false, 0, 316, 316, 160, 0, 0},
        {"a 16-bit 320-pixel row centred, in bytes", 4, 40, 2, true, 0, 636, 636, 2 * 160, 0, 0},
        {"a 648-byte row fits (the fit rounds down to 16)", 4, 81, 2, false, 0, 636, 636, 0, 0, 0},
        {"a 656-byte row does not fit", 4, 82, 2, false, kRpfDoesNotFit, 0, 0, 0, 0, 0},
        {"61 block rows do not fit", 4, 2, 61, false, kRpfDoesNotFit, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        rpfSetStretch(c.stretch);
        // Starts each case with no recorded shows, so calls[0] below belongs to this case.
        g_shows = Shows{};
        g_shows.display = display.get();
        ASSERT_EQ(open(withEnd({rpfwriter::buffers(c.widthBlocks, c.heightBlocks, 1, c.hi),
                                rpfwriter::show()})),
                  0);
        EXPECT_EQ(rpfStep(), c.result) << c.what;
        // A refused movie has no width or show to compare; the zeros in its row are fillers.
        if (c.result == 0) {
            EXPECT_EQ(rpfView().shownWidth, c.shownWidth) << c.what;
            EXPECT_EQ(rpfView().sourceColumns, c.columns) << c.what;
            ASSERT_EQ(g_shows.calls.size(), 1u) << c.what;
            EXPECT_EQ(g_shows.calls[0].x, c.x & ~3) << c.what;
            EXPECT_EQ(g_shows.calls[0].dirtyX, c.dirtyX) << c.what;
            EXPECT_EQ(g_shows.calls[0].dirtyWidth, c.dirtyWidth) << c.what;
            // No position is given to open, so the picture is centred: 2 block rows are 16 lines,
            // and (480 - 16) / 2 = 232.
            EXPECT_EQ(g_shows.calls[0].y, (480 - c.heightBlocks * 8) / 2) << c.what;
        }
        rpfClose();
    }
    // 16-bit frames need the hi-colour screen.
    rpfSetStretch(4);
    // With the stretch back at 4 and a picture of 2 x 2 blocks, which fits easily, the pixel depth
    // is the one thing left to refuse.
    rpfSetScreen(640, 480, 480, 0, nullptr, 0, 0, nullptr, 0);
    ASSERT_EQ(open(withEnd({rpfwriter::buffers(2, 2, 1, true)})), 0);
    EXPECT_EQ(rpfStep(), kRpfDoesNotFit);
}

TEST_F(RpfTest, PaletteRecords) {
    // The entries not listed are false, so the packed record carries entries 0 and 2 and skips
    // entry 1.
    const bool changed[256] = {true, false, true};
    u8 packed[768] = {};
    packed[0] = 1, packed[1] = 2, packed[2] = 3, packed[6] = 7, packed[7] = 8, packed[8] = 9;
    // The records run in this order within one step, and the second packed record writes over
    // entry 0 of the first.
    ASSERT_EQ(open(withEnd({rpfwriter::ramps(10, 2, 3, 20, 3, 1),
                            rpfwriter::paletteEntries(254, {1, 2, 3, 4, 5, 6, 7, 8, 9}),
                            rpfwriter::packedPalette(packed, changed),
                            rpfwriter::raw(13, 0, {0xFF, 9, 9, 9, 1, 1}), rpfwriter::buffers(2, 1),
                            rpfwriter::show(3, 4)})),
              0);
    ASSERT_EQ(rpfStep(), 0);
    const u8* p = rpfView().palette;
    auto entry = [&](int i) { return std::vector<u8>{p[i * 3], p[i * 3 + 1], p[i * 3 + 2]}; };
    // Ramp A: 2 rows x 3 columns from 10: red by row, blue by column x 5 / 8.
    EXPECT_EQ(entry(10), (std::vector<u8>{0, 0, 0}));
    // Entries run along the columns first, so 12 is row 0, column 2: full blue, 63 x 5 / 8 = 39.
    EXPECT_EQ(entry(12), (std::vector<u8>{0, 0, 39}));
    // Entry 14 is 10 + 3 + 1, so row 1, column 1: full red in the last of 2 rows, and half blue,
    // 31 x 5 / 8 = 19.
    EXPECT_EQ(entry(14), (std::vector<u8>{63, 0, 19}));
    // Ramp B: 3 rows x 1 column from 20: green by row, blue 0 (one column).
    EXPECT_EQ(entry(21), (std::vector<u8>{0, 31, 0}));
    EXPECT_EQ(entry(22), (std::vector<u8>{0, 63, 0}));
    EXPECT_EQ(entry(254), (std::vector<u8>{1, 2, 3}));
    EXPECT_EQ(entry(255), (std::vector<u8>{4, 5, 6}));  // entry 256 not written
    // The packed record, then one that ends before its entries do.
    EXPECT_EQ(entry(0), (std::vector<u8>{9, 9, 9}));
    // The first packed record doesn't mark entry 1, and the second has just 2 of its 3 bytes. An
    // incomplete entry is left as it was, and the step still succeeds, unlike a short record of
    // opcode 12.
    EXPECT_EQ(entry(1), (std::vector<u8>{0, 0, 0}));
    EXPECT_EQ(entry(2), (std::vector<u8>{7, 8, 9}));
    // The palette records make no callback themselves; the one call comes from the show and passes
    // on its range.
    EXPECT_EQ(g_shows.palettes, (std::vector<std::pair<int, int>>{{3, 4}}));
}

TEST_F(RpfTest, TheMovieSoundThroughThePlayer) {
    std::unique_ptr<host::SoundDevice> sound;
    ASSERT_EQ(host::soundSystem().open(sound), host::SoundResult::Ok);
    const std::vector<Record> records = {
        rpfwriter::timer(100000, 1),
        rpfwriter::soundSetup(0, 8000, 2000),
        rpfwriter::soundData(1, 4, {1, 2, 3, 4}),
        rpfwriter::soundData(2, 4, {9, 9, 9, 9}),  // another track: dropped
        rpfwriter::silence(1, 4),
        rpfwriter::sync(),
        rpfwriter::show()};
    // Without a sound device the movie keeps the timer's pace, silently.
    rpfSetSoundObject(nullptr);
    ASSERT_EQ(open(withEnd(records)), 0);
    const u32 start = dev->clock.now();
    // Without a sound device the set-up record is no error, whereas a device that refuses the
    // set-up ends the movie, as the last case here shows.
    ASSERT_EQ(rpfStep(), 0);
    EXPECT_EQ(dev->clock.now(), start + 125);
    EXPECT_EQ(rpfSoundView().buffer, nullptr);
    rpfClose();
    // With one: the buffer takes track 0's blocks and starts at the sync.
    rpfSetSoundObject(sound.get());
    ASSERT_EQ(open(withEnd(records)), 0);
    ASSERT_EQ(rpfStep(), 0);
    auto* b = dev->sound.lastBuffer();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->size(), 3000u);
    // The four 9s of the other track would stand between the data and the silence had they been
    // taken. Silence is 0x80, the midpoint of unsigned 8-bit samples.
    EXPECT_EQ(std::vector<u8>(b->data().begin(), b->data().begin() + 8),
              (std::vector<u8>{1, 2, 3, 4, 0x80, 0x80, 0x80, 0x80}));
    EXPECT_TRUE(b->playing());
    rpfClose();
    EXPECT_EQ(rpfSoundView().buffer, nullptr);
    // A sound set-up the device refuses ends the movie.
    ASSERT_EQ(open(withEnd({rpfwriter::soundSetup(0, 8000, 0), rpfwriter::show()})), 0);
    EXPECT_EQ(rpfStep(), kRpfSoundFailed);
    // The player holds a raw pointer to `sound`, which is destroyed when this test returns, before
    // TearDown shuts the player down.
    rpfSetSoundObject(nullptr);
}

// A stream of 8-bit frames for the sprite tests.
std::vector<u8> spriteMovie(std::vector<Record> extra = {}) {
    // Two blocks of a single colour each, so one pixel from each block tells whether the frame was
    // drawn.
    const auto f = rpfwriter::blockCodes({{14, {0x21}}, {14, {0x22}}}, false);
    std::vector<Record> r = {rpfwriter::buffers(2, 1, 1, false, 1)};
    // The extra records stand before the frame, so a hook that stops on one of them ends the step
    // with nothing drawn.
    r.insert(r.end(), extra.begin(), extra.end());
    r.push_back(rpfwriter::blockMap(f.map));
    r.push_back(rpfwriter::frame(17, 0, 0, 2, 1, false, f.data));
    r.push_back(rpfwriter::show(0, 0, 0, 0));
    r.push_back(rpfwriter::endMovie());
    return rpfwriter::build({{0, r}});
}

int g_hookCalls = 0;
// Returns 0 to let the step go on; opcode 99 gives 77, a value that can be recognised when the
// step hands it back.
int hook(int opcode, int, const u8*, u32) {
    ++g_hookCalls;
    return opcode == 99 ? 77 : 0;
}

TEST_F(RpfTest, SpriteStreamsSwapTheirStateAndLeaveTheMainMovie) {
    // Two shows, so that the main movie still has one to play after the sprite stream has run.
    ASSERT_EQ(open(withEnd({rpfwriter::buffers(4, 2), rpfwriter::show(), rpfwriter::show()})), 0);
    ASSERT_EQ(rpfStep(), 0);
    // A copy taken before the sprite stream opens, to be compared field by field once it has
    // stepped.
    const RpfView before = rpfView();

    MemFile sprite{spriteMovie({rpfwriter::raw(98, 0, {}), rpfwriter::timer(1, 1)})};
    g_hookCalls = 0;
    RpfSpriteStream* s = rpfSpriteOpen(readMem, &sprite, hook);
    ASSERT_NE(s, nullptr);
    host::SurfaceId surface = 0;
    int rowBytes = 0, height = 0;
    ASSERT_EQ(rpfSpriteStep(s, &surface, &rowBytes, &height), 0);
    // Opcode 98 and the timer go to the hook; the buffers, map, frame and show records are handled
    // by the stream itself.
    EXPECT_EQ(g_hookCalls, 2);  // the records it does not handle itself
    EXPECT_EQ(rowBytes, 16);
    EXPECT_EQ(height, 8);
    host::LockedSurface locked;
    ASSERT_EQ(display->lock(surface, locked, true), host::Result::Ok);
    // Pixels 0 and 8 of the first line lie in the first and second block.
    EXPECT_EQ(locked.pixels[0], 0x21);
    EXPECT_EQ(locked.pixels[8], 0x22);
    display->unlock(surface);
    EXPECT_EQ(rpfSpriteStep(s, &surface, &rowBytes, &height), kRpfEnd);

    // A sprite step works on the player's own state, so the main movie's surfaces, sizes and place
    // in its chunk must be back afterwards.
    const RpfView after = rpfView();
    EXPECT_EQ(after.current, before.current);
    EXPECT_EQ(after.previous, before.previous);
    EXPECT_EQ(after.widthBlocks, before.widthBlocks);
    EXPECT_EQ(after.heightBlocks, before.heightBlocks);
    EXPECT_EQ(after.recordOffset, before.recordOffset);
    EXPECT_EQ(rpfStep(), 0);  // the main movie goes on
    rpfSpriteClose(s);

    // A hook's result ends the step.
    MemFile stopped{spriteMovie({rpfwriter::raw(99, 0, {})})};
    s = rpfSpriteOpen(readMem, &stopped, hook);
    // The step ends at the record of opcode 99, ahead of the frame, so there is no surface to ask
    // for.
    EXPECT_EQ(rpfSpriteStep(s, nullptr, nullptr, nullptr), 77);
    rpfSpriteClose(s);
}

TEST_F(RpfTest, SpriteStreamsRefuseWhatTheyCannotShow) {
    struct Case {
        const char* what;
        std::vector<Record> records;
        int result;
    };
    const Case cases[] = {
        {"16-bit frames",
         {rpfwriter::buffers(2, 1, 1, true), rpfwriter::show()},
         kRpfBuffersFailed},
        {"two fields", {rpfwriter::buffers(2, 1, 2), rpfwriter::show()}, kRpfBuffersFailed},
        {"a direct-draw show", {rpfwriter::buffers(2, 1), rpfwriter::show(0, 0, 1)}, kRpfBadRecord},
        {"a block-code frame of version 2",
         {rpfwriter::buffers(2, 1), rpfwriter::blockMap({0x11}),
          rpfwriter::frame(17, 0, 0, 2, 1, false, {}, 2)},
         kRpfBadRecord},
    };
    // The open succeeds for these movies because it doesn't look into their records; the first
    // step refuses them. A stream whose step failed still has to be closed.
    for (const Case& c : cases) {
        MemFile f{rpfwriter::build({{0, c.records}})};
        RpfSpriteStream* s = rpfSpriteOpen(readMem, &f, nullptr);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(rpfSpriteStep(s, nullptr, nullptr, nullptr), c.result) << c.what;
        rpfSpriteClose(s);
    }
    // Forty bytes are enough for a header, so it is the missing signature that makes the open
    // return null.
    MemFile bad{std::vector<u8>(40, 0)};
    EXPECT_EQ(rpfSpriteOpen(readMem, &bad, nullptr), nullptr);
    // The same cut makes rpfOpen fail at once, but a sprite stream opens and reports it from the
    // first step, so its chunk is read later.
    MemFile cut{rpfwriter::build({{0, {rpfwriter::endMovie()}}}, false)};
    RpfSpriteStream* s = rpfSpriteOpen(readMem, &cut, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rpfSpriteStep(s, nullptr, nullptr, nullptr), kRpfReadFailed);
    rpfSpriteClose(s);
}

// ---- Written movies shown byte for byte ----

std::vector<u8> picture(int widthBlocks, int lines, int bpp, int seed) {
    // One byte per pixel, or two in 16-bit movies, with no padding: the layout in which recordShow
    // keeps its frames.
    std::vector<u8> p(size_t(widthBlocks) * 8 * size_t(lines) * size_t(bpp));
    // The first half holds runs of 64 equal bytes. The pattern depends on nothing but the position
    // and the seed, so equal seeds give equal pictures.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<u8>(((i / 64) * 13 + seed * 29) & 0x7F);
    // Some flat blocks, and the rest varied.
    for (size_t i = p.size() / 2; i < p.size(); ++i) p[i] = static_cast<u8>((i * 7 + seed) & 0x7F);
    return p;
}

TEST_F(RpfTest, WrittenMoviesOfEveryFormShowTheirPictures) {
    struct Case {
        const char* what;
        int form;
        bool hi;
        int fields;
    };
    const Case cases[] = {
        {"8-bit block codes", 17, false, 1},
        {"16-bit block codes", 17, true, 1},
        {"8-bit map-first, two fields", 6, false, 2},
        {"16-bit map-first", 6, true, 1},
        {"8-bit change bits", 16, false, 1},
        {"16-bit change bits, two fields", 16, true, 2},
    };
    const int w = 4, h = 2;
    for (const Case& c : cases) {
        const int bpp = c.hi ? 2 : 1;
        // Each field adds its own set of lines: 2 block rows give 16 lines with one field and 32
        // with two.
        const int lines = h * 8 * c.fields;
        // The first two are equal until a byte is changed below, which exercises blocks kept from
        // the frame before. The third differs from the second in every byte.
        std::vector<std::vector<u8>> pictures = {
            picture(w, lines, bpp, 1), picture(w, lines, bpp, 1), picture(w, lines, bpp, 2)};
        // The second picture changes one block only.
        pictures[1][3] = 0x55;
        std::vector<Record> r = {rpfwriter::buffers(w, h, static_cast<u16>(c.fields), c.hi)};
        // The picture the player holds when it decodes the next one. It is empty for the first,
        // which has nothing to refer to.
        std::vector<u8> before;
        for (const auto& pic : pictures) {
            if (c.form == 17) {
                // Without a swap the frame is drawn over the last one, while the map-first form
                // below swaps and takes its unchanged blocks from the previous frame.
                const auto f = rpfwriter::blockCodesFromPicture(pic, before, w, h, c.hi);
                r.push_back(rpfwriter::blockMap(f.map));
                r.push_back(rpfwriter::frame(17, 0, 0, w, h, false, f.data));
            } else if (c.form == 6) {
                r.push_back(rpfwriter::frame(
                    6, 0, 0, w, h, true,
                    rpfwriter::mapFirstFromPicture(pic, before, w, h, c.fields, c.hi)));
            } else {
                const auto f = rpfwriter::changeBitsFromPicture(pic, before, w, h, c.fields, c.hi);
                r.push_back(rpfwriter::changeBits(f.bits));
                r.push_back(rpfwriter::blockMap(f.map));
                r.push_back(rpfwriter::frame(16, 0, 0, w, h, false, f.data));
            }
            // A show after change bits in its chunk is counted, not drawn:
            // such frames are shown from the next chunk.
            if (c.form == 16) r.push_back(rpfwriter::endChunk());
            r.push_back(rpfwriter::show());
            r.push_back(rpfwriter::endChunk());
            before = pic;
        }
        std::vector<Chunk> chunks;
        Chunk current;
        for (const Record& rec : r) {
            current.records.push_back(rec);
            // Opcode 1 ends a chunk, so the flat list is cut after each such record. The
            // change-bit form gets two chunks per picture, one with the frame and one with its
            // show.
            if (rec.opcode == 1) {
                chunks.push_back(current);
                current = Chunk{};
            }
        }
        // The last chunk holds just the end of the movie, which is what the step after the last
        // picture runs into.
        current.records.push_back(rpfwriter::endMovie());
        chunks.push_back(current);
        g_shows = Shows{};
        g_shows.display = display.get();
        ASSERT_EQ(open(chunks), 0) << c.what;
        for (size_t i = 0; i < pictures.size(); ++i) ASSERT_EQ(rpfStep(), 0) << c.what << " " << i;
        EXPECT_EQ(rpfStep(), kRpfEnd) << c.what;
        // Stops here on a wrong count, because the loop below indexes both lists.
        ASSERT_EQ(g_shows.frames.size(), pictures.size()) << c.what;
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(g_shows.frames[i], pictures[i]) << c.what << " " << i;
    }
}

// Movies made byte by byte from the file layout, not by our writer: the
// header, chunks of records, and the three frame forms in both depths.
struct HandMovie {
    std::vector<u8> bytes;
    std::vector<u8> chunk;  // the chunk being made
    HandMovie() {
        const char sig[] = "Morvandel RPF File";
        bytes.assign(sig, sig + 18);
        // Completes the 26-byte header in little-endian words: 26 is its own length, 0x0100 the
        // version and 0x1133 the check. The signature goes in without its terminating zero.
        bytes.insert(bytes.end(), {0x1A, 0x00, 26, 0, 0x00, 0x01, 0x33, 0x11});
    }
    // A record: u16 payload length, opcode, version, payload.
    void record(u8 opcode, u8 version, const std::vector<u8>& payload) {
        // The length is stored low byte first and leaves out the 4 bytes of the record's own
        // header.
        chunk.insert(chunk.end(), {u8(payload.size()), u8(payload.size() >> 8), opcode, version});
        chunk.insert(chunk.end(), payload.begin(), payload.end());
    }
    // Ends the chunk: u16 body length, u16 type, the body.
    void endChunk() {
        // Written once the records are known, because the length stands before the body. It
        // doesn't count these 4 bytes either.
        bytes.insert(bytes.end(), {u8(chunk.size()), u8(chunk.size() >> 8), 0x34, 0x12});
        bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        chunk.clear();
    }
    // Frame record fields 0-12: two unread words, x, y, width, height, flags.
    static std::vector<u8> frame(u8 w, u8 h, u8 flags, const std::vector<u8>& data) {
        // The 0xEE bytes fill the two words the player doesn't read. Bit 0 of the flags asks for
        // the swap.
        std::vector<u8> p = {0xEE, 0xEE, 0xEE, 0xEE, 0, 0, 0, 0, w, 0, h, 0, flags, 0};
        p.insert(p.end(), data.begin(), data.end());
        return p;
    }
};

TEST_F(RpfTest, AHandMadeEightBitMovieShowsItsFrames) {
    HandMovie m;
    // Chunk 1: a 2 x 1 block frame; block codes 14 (fill 0x21) and 15
    // (checkerboard 5, 6).
    m.record(5, 0, {2, 0, 1, 0});
    // The low half of the byte belongs to the first block: 0xFE gives 14 to block 0 and 15 to
    // block 1.
    m.record(15, 0, {0xFE});
    // The data follows block order: one byte for the fill, then two for the checkerboard, with 5
    // where x + y is even.
    m.record(17, 3, HandMovie::frame(2, 1, 0, {0x21, 0x05, 0x06}));
    m.record(7, 0, {0, 0, 0, 0});
    m.record(1, 0, {});
    m.endChunk();
    // Chunk 2: map-first after a swap: block 0 raw pixels 0..63, block 1
    // copied from the previous frame 8 bytes to its left (0xC000 - 8).
    std::vector<u8> data = {0x00, 0x00, 0xF8, 0xBF};
    for (int i = 0; i < 64; ++i) data.push_back(u8(i));
    // The flag of 1 swaps the buffers, so the picture of chunk 1 becomes the previous frame that
    // block 1 copies from.
    m.record(6, 0, HandMovie::frame(2, 1, 1, data));
    m.record(7, 0, {0, 0, 0, 0});
    m.record(1, 0, {});
    m.endChunk();
    // Chunk 3: change bits 0, 1 (then the end mark): only block 1 takes
    // part, with map word 0 and 64 raw pixels of 0x44.
    m.record(14, 0, {0x00, 0x60});
    m.record(15, 0, {0x00, 0x00});
    // No swap here, so block 0 keeps the pixels of chunk 2, and the data holds block 1 alone.
    m.record(16, 0, HandMovie::frame(2, 1, 0, std::vector<u8>(64, 0x44)));
    m.record(7, 0, {0, 0, 0, 0});  // after change bits: counted, not drawn
    m.record(1, 0, {});
    m.endChunk();
    // This show, in a chunk without change bits, is the one that draws the frame of chunk 3.
    m.record(7, 0, {0, 0, 0, 0});
    m.record(0, 0, {});
    m.endChunk();
    m.bytes.insert(m.bytes.end(), 4, 0);  // the header of no next chunk

    file = MemFile{m.bytes};
    ASSERT_EQ(rpfOpen(&file, 0, 0, 0), 0);
    // Four show records take four steps, although the one that follows the change bits draws
    // nothing and leaves three recorded frames.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(rpfStep(), 0) << i;
    EXPECT_EQ(rpfStep(), kRpfEnd);
    int shown = 0, dropped = 0;
    rpfGetFrameStats(&shown, &dropped);
    EXPECT_EQ(shown, 4);
    ASSERT_EQ(g_shows.frames.size(), 3u);
    auto at = [&](int frame, int x, int y) {
        return g_shows.frames[size_t(frame)][size_t(y * 16 + x)];
    };
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(at(0, x, y), 0x21) << x << ", " << y;
            EXPECT_EQ(at(0, 8 + x, y), ((x + y) & 1) ? 0x06 : 0x05) << x << ", " << y;
            EXPECT_EQ(at(1, x, y), y * 8 + x) << x << ", " << y;
            // The copy reaches 8 bytes to the left, into block 0 of the previous frame, so it
            // finds the fill and not the checkerboard that stood in this place.
            EXPECT_EQ(at(1, 8 + x, y), 0x21) << x << ", " << y;
            EXPECT_EQ(at(2, x, y), y * 8 + x) << x << ", " << y;
            EXPECT_EQ(at(2, 8 + x, y), 0x44) << x << ", " << y;
        }
    }
}

TEST_F(RpfTest, AHandMadeSixteenBitMovieShowsItsFrames) {
    HandMovie m;
    // 2 x 1 blocks, one field, 16-bit pixels (version 2).
    m.record(5, 2, {2, 0, 1, 0, 1, 0, 1, 0});
    // Block codes 14 (fill 0x1234) and 3 with B = 0 from the motion bytes:
    // the block 8 pixels to its left. Motion bytes at offset 4.
    m.record(15, 0, {0x3E});
    // The data opens with the offset of the motion bytes, 4, counted from its own start. The fill
    // 0x1234 follows, low byte first, and the single motion byte 0 stands at offset 4.
    m.record(17, 3, HandMovie::frame(2, 1, 0, {0x04, 0x00, 0x34, 0x12, 0x00}));
    m.record(7, 1, {0, 0, 0, 0, 0, 0});
    // Map-first after a swap: block 0 raw words 0x0100 + i, block 1 from
    // the previous frame 16 bytes to its left (2 w - 0x18000, w = 0xBFF8).
    std::vector<u8> data = {0x00, 0x00, 0xF8, 0xBF};
    // Each word is i in the low byte and 1 in the high byte, which makes 0x0100 + i.
    for (int i = 0; i < 64; ++i) data.insert(data.end(), {u8(i), 0x01});
    m.record(6, 0, HandMovie::frame(2, 1, 1, data));
    m.record(7, 1, {0, 0, 0, 0, 0, 0});
    m.record(0, 0, {});
    m.endChunk();
    m.bytes.insert(m.bytes.end(), 4, 0);

    file = MemFile{m.bytes};
    ASSERT_EQ(rpfOpen(&file, 0, 0, 0), 0);
    // Both shows are in one chunk; a step returns at each, and the next goes on from there.
    ASSERT_EQ(rpfStep(), 0);
    ASSERT_EQ(rpfStep(), 0);
    EXPECT_EQ(rpfStep(), kRpfEnd);
    ASSERT_EQ(g_shows.frames.size(), 2u);
    auto at = [&](int frame, int x, int y) {
        // A line is 2 blocks x 8 pixels x 2 bytes = 32 bytes, with the low byte of each pixel
        // first.
        const u8* p = g_shows.frames[size_t(frame)].data() + size_t(y * 32 + x * 2);
        return p[0] | (p[1] << 8);
    };
    for (int y = 0; y < 8; ++y) {
        // Block 1 copies the fill of block 0 in the same frame, so the whole line has one colour.
        for (int x = 0; x < 16; ++x) EXPECT_EQ(at(0, x, y), 0x1234) << x << ", " << y;
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(at(1, x, y), 0x0100 + y * 8 + x) << x << ", " << y;
            EXPECT_EQ(at(1, 8 + x, y), 0x1234) << x << ", " << y;
        }
    }
}

}  // namespace
