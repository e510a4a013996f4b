/*
 * Records scripted keys and mouse input on a fake clock, plays them back and compares what the
 * game sees. The usual path is rec_start(), polling, rec_stop() with one more poll to carry it
 * out, a restart of the input modules, then rec_play() and polling until the callback reports the
 * end. Hand-built byte streams show which recordings are refused, and a file in memory whose
 * writes can be made to fail exercises the buffered writing. The callback's flags are globals that
 * have to be cleared before a new playback.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/process.h"
#include "input_fixture.h"
#include "krx/core/bytes.h"
#include "krx/files/db.h"
#include "krx/input/keylayout.h"
#include "pack/archive_writer.h"
#include "support/test_support.h"

namespace {

using inputtest::InputFixture;
using inputtest::mouse;
using inputtest::Seen;

bool g_done = false;
int g_doneCalls = 0;
// Given to rec_play() as a plain function pointer, so it reports through globals. The count shows
// that the end is reported once and not on several polls.
void onDone() {
    g_done = true;
    ++g_doneCalls;
}

// The recordings' bytes as events, read through the file database.
std::vector<RecorderEvent> parse(const std::vector<u8>& bytes) {
    std::vector<RecorderEvent> out;
    // The stream reads straight from the vector, which is not written to because the mode is "rb";
    // that is why the const can be cast away. The vector must outlive the reading.
    std::FILE* stream = fmemopen(const_cast<u8*>(bytes.data()), bytes.size(), "rb");
    DbFile* f = stream ? dbAdoptStream(stream, "rb") : nullptr;
    if (!f) {
        // When adopting fails, the stream is still this function's to close. The caller then gets
        // an empty list.
        if (stream) std::fclose(stream);
        return out;
    }
    // Reading stops at the first event that fails, so a damaged tail shows up as a shorter list
    // and not as an error.
    RecorderEvent e;
    while (rec_read_event(&e, f)) out.push_back(e);
    db_fclose(f);
    return out;
}

// Recordings are game paths: a temporary game directory, opened as the
// file database.
class Recorder : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        g_done = false;
        g_doneCalls = 0;
        // The directory is set before the database is opened on it, so that relative names such as
        // session.rec land in the temporary directory.
        ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
        ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    }

    // Starts the input modules again, as a later run of the program would.
    void restart() {
        // The order matters: the old state is shut down and reset before the test mouse is linked
        // and the input started. The layout is back to English afterwards, and the game directory
        // is opened again.
        input_exit();
        inputtest::resetModules();
        inputtest::linkTestMouse();
        ASSERT_EQ(input_init(0), 0);
        ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    }

    // Polls every `step` ms until the playback has ended.
    std::vector<Seen> playUntilDone(u32 step = 10) {
        // The limit of 5000 polls lets a playback that never ends fail the test and not hang it.
        // g_done is not cleared here, so a second playback in one test has to clear it first.
        std::vector<Seen> out;
        for (int i = 0; i < 5000 && !g_done; ++i) {
            const int e = input_get_event();
            if (e != -1) {
                Seen s{e, dev->clock.now(), 0, 0};
                input_get_event_position(&s.x, &s.y);
                out.push_back(s);
            }
            dev->clock.advance(step);
        }
        return out;
    }

    // Recording and playback start at different clock times, so times are counted from the first
    // event: 1020 and 1045 become 0 and 25. An empty list has no first event and is returned as it
    // is.
    static std::vector<Seen> relative(std::vector<Seen> v) {
        if (v.empty()) return v;
        const u32 t0 = v[0].time;
        for (Seen& s : v) s.time -= t0;
        return v;
    }

    std::vector<RecorderEvent> readBack() { return parse(testsupport::readFile(tmp.file(path))); }

    void stopRecording() {
        // rec_stop() just asks for the stop; the file is finished and the state idle after the
        // following poll.
        rec_stop();
        input_get_event();  // the next poll carries the stop out
        ASSERT_EQ(rec_get_state(), kRecIdle);
    }

    testsupport::TempDir tmp;
    std::string path = "session.rec";
};

TEST_F(Recorder, PlaybackGivesTheSameEventsAndTiming) {
    dev->clock.set(1000);
    ASSERT_EQ(rec_start(path.c_str()), 1);
    EXPECT_EQ(rec_get_state(), kRecRecording);
    tap(1020, 0x1E);
    script().mouseMove(1045, 12, -5);
    tap(1045, 0x30);
    chord(1100, 0x2A, 0x2E);
    script().mouseButtons(1150, true, false);
    script().mouseMove(1160, 3, 3);
    script().mouseButtons(1180, false, false);
    script().press(1200, 0x20);  // held: repeats
    script().mouseMove(1300, -100, 40);
    script().release(1850, 0x20);
    tap(1900, 0xC8);
    const std::vector<Seen> recorded = run(2000);
    stopRecording();
    ASSERT_EQ(recorded.size(), 9u);

    restart();
    // The mouse is moved away first. The recorded positions can match again only if the start
    // marker puts it back where the recording began.
    mouse().x = 5;
    mouse().y = 7;
    dev->clock.set(90000);
    // Real input during playback never reaches the game.
    tap(90100, 0x10);
    // This movement and the clicks below fall inside the playback, which starts at 90000, so they
    // would show up as extra events or shifted positions if they were let through.
    script().mouseMove(90100, 50, 50);
    script().mouseButtons(90200, true, false);
    script().mouseButtons(90210, false, false);
    ASSERT_EQ(rec_play(path.c_str(), 0, onDone), 1);
    EXPECT_EQ(rec_get_state(), kRecPlaying);
    const std::vector<Seen> played = playUntilDone();
    EXPECT_TRUE(g_done);
    EXPECT_EQ(g_doneCalls, 1);
    EXPECT_EQ(rec_get_state(), kRecIdle);
    EXPECT_EQ(relative(played), relative(recorded));
}

TEST_F(Recorder, PlaybackKeepsTheRecordedPaceWhenPolledFaster) {
    dev->clock.set(500);
    ASSERT_EQ(rec_start(path.c_str()), 1);
    tap(520, 0x1E);
    tap(700, 0x30);
    tap(1300, 0x2E);
    // Recorded with a poll every 20 ms and played with one every millisecond, 20 times as often.
    // Events played by poll number alone would come far too early.
    const auto recorded = run(1400, 20);
    stopRecording();
    ASSERT_EQ(recorded.size(), 3u);

    restart();
    dev->clock.set(7000);
    ASSERT_EQ(rec_play(path.c_str(), 0, onDone), 1);
    // Polling every millisecond: the playback waits to keep the pace.
    const auto played = playUntilDone(1);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(relative(played), relative(recorded));
}

TEST_F(Recorder, FileHoldsTheStartMarkerAndTheRawBytes) {
    kb_set_layout(kLayoutItalian);
    dev->clock.set(100);
    ASSERT_EQ(rec_start(path.c_str()), 1);
    // An extended key is stored as the two raw bytes it sends, 0xE0 and then 0x48, which is 0xC8
    // without its top bit. Hence one press makes two key events.
    script().press(105, 0xC8);
    script().mouseMove(110, 4, -4);
    run(120);
    stopRecording();
    const auto events = readBack();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].type, kRecEventStart);
    EXPECT_EQ(events[0].time, 0u);
    EXPECT_EQ(events[0].poll, 0u);
    EXPECT_EQ(events[0].data[0], 320);
    EXPECT_EQ(events[0].data[1], 240);
    EXPECT_EQ(events[0].data[2], kLayoutItalian);
    EXPECT_EQ(events[1].type, kRecEventKey);
    EXPECT_EQ(events[1].data[0], 0xE0);
    EXPECT_EQ(events[2].data[0], 0x48);
    // The key and the mouse change of one poll share its number.
    EXPECT_EQ(events[1].poll, 2u);
    EXPECT_EQ(events[3].poll, 2u);
    EXPECT_EQ(events[3].type, kRecEventMouse);
    // Times count from the start of the recording: the poll at 110 is 10 ms after 100. It also
    // picks up the key pressed at 105.
    EXPECT_EQ(events[3].time, 10u);
    EXPECT_EQ(events[3].data[0], 4);
    EXPECT_EQ(events[3].data[1], -4);
    EXPECT_EQ(events[3].data[2], 0);
    // 24-byte marker, two 14-byte keys, a 24-byte mouse change.
    EXPECT_EQ(testsupport::readFile(tmp.file(path)).size(), 24u + 14 + 14 + 24);
}

TEST_F(Recorder, PlaybackSwitchesToTheRecordedLayoutAndRestoresIt) {
    kb_set_layout(kLayoutGerman);
    ASSERT_EQ(rec_start(path.c_str()), 1);
    tap(10, 0x15);
    // This key gives no event of its own: it is an accent that joins the next key, e, into 0xE9.
    // Three taps therefore make two events.
    tap(20, 0x0D);
    tap(30, 0x12);
    const auto recorded = run(60);
    stopRecording();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[0].code, 'z');
    EXPECT_EQ(recorded[1].code, 0xE9);

    restart();
    // The run starts in English, so the same raw bytes give 'z' and 0xE9 only if the playback
    // switches to the layout in the start marker.
    ASSERT_EQ(kb_get_layout(), kLayoutEnglish);
    ASSERT_EQ(rec_play(path.c_str(), 0, onDone), 1);
    const auto played = playUntilDone();
    EXPECT_EQ(relative(played), relative(recorded));
    EXPECT_EQ(kb_get_layout(), kLayoutEnglish);
}

TEST_F(Recorder, OnlyAStartMarkerEndsRightAfterIt) {
    DbFile* f = db_fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    RecorderEvent start;
    start.type = kRecEventStart;
    start.data[0] = 100;
    start.data[1] = 50;
    start.data[2] = kLayoutSpanish;
    ASSERT_EQ(rec_write_event(&start, f), 1);
    db_fclose(f);
    ASSERT_EQ(rec_play(path.c_str(), 0, onDone), 1);
    input_get_event();  // plays the marker
    EXPECT_EQ(kb_get_layout(), kLayoutSpanish);
    EXPECT_EQ(mouse().x, 100);
    EXPECT_EQ(mouse().y, 50);
    EXPECT_EQ(mouse().hidden, 0);
    input_get_event();  // finds the end and asks for the stop
    // Reaching the end just adds the stop request to the playing state. The callback and the
    // return to the old layout come with the next poll.
    EXPECT_EQ(rec_get_state(), kRecPlaying | kRecStopRequest);
    EXPECT_FALSE(g_done);
    input_get_event();
    EXPECT_TRUE(g_done);
    EXPECT_EQ(rec_get_state(), kRecIdle);
    EXPECT_EQ(kb_get_layout(), kLayoutEnglish);
}

TEST_F(Recorder, StartAndPlayWaitForTheMouseButtons) {
    script().mouseButtons(0, true, false);
    script().mouseButtons(300, false, false);
    dev->clock.set(10);
    // The press has to be read before rec_start() so that there is a held button to wait for. The
    // wait itself moves the clock on to the release at 300.
    input_get_event();
    ASSERT_EQ(rec_start(path.c_str()), 1);
    EXPECT_GE(dev->clock.now(), 300u);
    stopRecording();
    script().mouseButtons(400, false, true);
    script().mouseButtons(650, false, false);
    dev->clock.set(400);
    input_get_event();
    ASSERT_EQ(rec_play(path.c_str(), 0, onDone), 1);
    EXPECT_GE(dev->clock.now(), 650u);
}

TEST_F(Recorder, RealKeyStopsPlaybackWhenAsked) {
    ASSERT_EQ(rec_start(path.c_str()), 1);
    // Taps at 10, 40 and so on up to 400 make 14 events, enough that the playback is still running
    // when the real key arrives.
    for (u32 t = 10; t <= 400; t += 30) tap(t, 0x1E);
    const auto recorded = run(450);
    stopRecording();
    ASSERT_EQ(recorded.size(), 14u);

    restart();
    dev->clock.set(1000);
    tap(1105, 0x30);  // a real key: stops the playback, and is itself dropped
    ASSERT_EQ(rec_play(path.c_str(), kRecStopOnKey, onDone), 1);
    const auto played = playUntilDone();
    EXPECT_TRUE(g_done);
    EXPECT_LT(played.size(), recorded.size());
    for (const Seen& s : played) EXPECT_EQ(s.code, 'a');
    // Played to the end, the recording would last until about 1400. Ending by 1150 shows that the
    // key at 1105 cut it short.
    EXPECT_LE(dev->clock.now(), 1150u);
}

TEST_F(Recorder, RealMouseStopsPlaybackWhenAsked) {
    ASSERT_EQ(rec_start(path.c_str()), 1);
    for (u32 t = 10; t <= 400; t += 30) tap(t, 0x1E);
    run(450);
    stopRecording();
    for (int options : {kRecStopOnMove, kRecStopOnButton}) {
        restart();
        // SetUp() clears the flag once per test, but this loop plays twice; left set, it would end
        // playUntilDone() before its first poll.
        g_done = false;
        const u32 t0 = dev->clock.now() + 10;
        dev->clock.set(t0);
        if (options == kRecStopOnMove)
            script().mouseMove(t0 + 100, 1, 0);
        else
            script().mouseButtons(t0 + 100, false, true);
        ASSERT_EQ(rec_play(path.c_str(), options, onDone), 1);
        playUntilDone();
        EXPECT_TRUE(g_done);
        // The real input comes 100 ms in, which leaves three polls of 10 ms to notice it and carry
        // out the stop.
        EXPECT_LE(dev->clock.now(), t0 + 130) << options;
    }
}

TEST_F(Recorder, ARecordingPlaysFromAnArchiveAndNamesStayInTheGameDirectory) {
    dev->clock.set(1000);
    ASSERT_EQ(rec_start(path.c_str()), 1);
    tap(1020, 0x1E);
    tap(1100, 0x30);
    const auto recorded = run(1200);
    stopRecording();
    // The recording packed into the game's archive, the loose file gone.
    std::string error;
    const std::vector<u8> archive = pack::buildArchive(
        {{"demos\\first.rec", testsupport::readFile(tmp.file(path)), pack::MemberKind::Compressed}},
        &error);
    ASSERT_FALSE(archive.empty()) << error;
    tmp.write("data.dat", archive);
    // With the loose file deleted, the playback can only come from the archive. The name is then
    // given in capitals to show that case does not matter.
    std::remove(tmp.file(path).c_str());
    restart();
    dbReset();
    ASSERT_GE(db_open_database("data.dat", nullptr, nullptr), 0);
    ASSERT_EQ(rec_play("DEMOS\\FIRST.REC", 0, onDone), 1);
    EXPECT_EQ(relative(playUntilDone()), relative(recorded));
    // Names that climb out of the game directory are refused.
    dbReset();
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    testsupport::TempDir outside;
    // Goes up to the parent and down into another temporary directory, using the last part of its
    // path.
    const std::string up = "..\\" + outside.path().substr(outside.path().rfind('/') + 1);
    EXPECT_EQ(rec_start((up + "\\escape.rec").c_str()), 0);
    EXPECT_EQ(rec_start("..\\escape.rec"), 0);
    EXPECT_EQ(rec_play((up + "\\escape.rec").c_str(), 0, onDone), 0);
    EXPECT_FALSE(std::filesystem::exists(outside.file("escape.rec")));
    EXPECT_EQ(rec_get_state(), kRecIdle);
}

TEST_F(Recorder, BusyRecorderRefusesToStartAgain) {
    EXPECT_EQ(rec_play("missing.rec", 0, onDone), 0);
    EXPECT_EQ(rec_get_state(), kRecIdle);
    EXPECT_EQ(rec_start("no\\such\\dir\\x.rec"), 0);
    EXPECT_EQ(rec_get_state(), kRecIdle);
    ASSERT_EQ(rec_start(path.c_str()), 1);
    // A second start and a playback are both refused while a recording runs, and the running one
    // goes on until it is stopped normally.
    EXPECT_EQ(rec_start(path.c_str()), 0);
    EXPECT_EQ(rec_play(path.c_str(), 0, onDone), 0);
    stopRecording();
    EXPECT_EQ(rec_update(), 0);
    EXPECT_EQ(rec_flush(), 0);  // no file
}

// ---- damaged recordings ----

std::vector<u8> marker(u32 layout = 0) {
    ByteWriter w;
    for (u32 v : {1u, 0u, 0u, 10u, 20u, layout}) w.be32(v);
    return w.data();
}
// A key record is 14 bytes, big-endian: type 2, time and poll in four bytes each, then the raw
// byte in two. The two bytes allow the test of a value above 0xFF.
std::vector<u8> keyRecord(u32 time, u32 poll, u16 byte) {
    ByteWriter w;
    w.be32(2);
    w.be32(time);
    w.be32(poll);
    w.be16(byte);
    return w.data();
}
// A mouse record is 24 bytes: type 3, time, poll, the movement 1 and -1 (0xFFFFFFFF as a signed
// word), and the buttons.
std::vector<u8> mouseRecord(u32 time, u32 poll, u32 buttons) {
    ByteWriter w;
    for (u32 v : {3u, time, poll, 1u, 0xFFFFFFFFu, buttons}) w.be32(v);
    return w.data();
}
std::vector<u8> join(std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(Recorder, DamagedRecordingsAreRefused) {
    const std::vector<u8> good = join({marker(), keyRecord(5, 1, 0x1E), mouseRecord(9, 2, 1)});
    std::vector<u8> truncated = good;
    // One byte off the end leaves the last mouse record with 23 of its 24 bytes, while the records
    // before it are whole.
    truncated.pop_back();
    const struct {
        const char* what;
        std::vector<u8> bytes;
    } cases[] = {
        {"empty", {}},
        {"truncated record", truncated},
        {"half a type", join({marker(), {0, 0}})},
        {"unknown type", join({marker(), {0, 0, 0, 9}, keyRecord(1, 1, 1)})},
        {"no start marker", join({keyRecord(5, 1, 0x1E), marker()})},
        {"layout out of range", join({marker(5), keyRecord(5, 1, 0x1E)})},
        {"key beyond a byte", join({marker(), keyRecord(5, 1, 0x100)})},
        {"unknown buttons", join({marker(), mouseRecord(5, 1, 4)})},
        {"time going back", join({marker(), keyRecord(50, 1, 0x1E), keyRecord(40, 2, 0x9E)})},
        {"poll going back", join({marker(), keyRecord(50, 3, 0x1E), keyRecord(60, 2, 0x9E)})},
        {"huge time after a small one",
         join({marker(), keyRecord(0x7FFFFFF0u, 1, 0x1E), keyRecord(3, 2, 0x9E)})},
    };
    // Every case is turned down by rec_play() itself, before a single event is played, and the
    // recorder stays idle.
    for (const auto& c : cases) {
        tmp.write("bad.rec", c.bytes);
        EXPECT_EQ(rec_play("bad.rec", 0, onDone), 0) << c.what;
        EXPECT_EQ(rec_get_state(), kRecIdle) << c.what;
    }
    // The good one plays, and a second start marker begins a new segment.
    tmp.write("good.rec", join({good, marker(2), keyRecord(1, 1, 0x15)}));
    // The second segment starts again at time 1 and poll 1 after 9 and 2, so the check against
    // going back begins anew at a marker. The layout from before the first marker is the one
    // restored.
    EXPECT_EQ(rec_play("good.rec", 0, onDone), 1);
    playUntilDone();
    EXPECT_TRUE(g_done);
    EXPECT_EQ(kb_get_layout(), kLayoutEnglish);
}

TEST_F(Recorder, TimesThatLeapAheadDoNotStallThePlayback) {
    // Times rising by about 25 days over two polls: each poll waits a
    // second at most, and the events still play at their polls.
    tmp.write("leap.rec",
              join({marker(), keyRecord(0x7FFFFF00u, 2, 0x1E), keyRecord(0x7FFFFF10u, 3, 0x9E)}));
    dev->clock.set(1000);
    ASSERT_EQ(rec_play("leap.rec", 0, onDone), 1);
    const auto played = playUntilDone(10);
    EXPECT_TRUE(g_done);
    // The two records are the press and release of one key, and the release gives no event.
    EXPECT_EQ(played.size(), 1u);
    EXPECT_LT(dev->clock.now(), 1000u + 5000u);
}

TEST_F(Recorder, EventsReadAndWriteRejectUnknownTypesAndShortFiles) {
    DbFile* f = db_fopen("e.rec", "wb");
    ASSERT_NE(f, nullptr);
    RecorderEvent bad;
    // Types run from 1 to 3. The file's bytes below begin with the key event, so the refused one
    // left nothing behind.
    bad.type = 4;
    EXPECT_EQ(rec_write_event(&bad, f), 0);
    RecorderEvent key;
    key.type = kRecEventKey;
    key.time = 0x01020304;
    key.poll = 7;
    key.data[0] = 0xAB;
    EXPECT_EQ(rec_write_event(&key, f), 1);
    db_fclose(f);
    EXPECT_EQ(testsupport::readFile(tmp.file("e.rec")),
              (std::vector<u8>{0, 0, 0, 2, 1, 2, 3, 4, 0, 0, 0, 7, 0, 0xAB}));
    f = db_fopen("e.rec", "rb");
    RecorderEvent back;
    EXPECT_EQ(rec_read_event(&back, f), 1);
    EXPECT_EQ(back.time, 0x01020304u);
    EXPECT_EQ(back.data[0], 0xAB);
    EXPECT_EQ(rec_read_event(&back, f), 0);
    db_fclose(f);
}

// ---- writing failures ----

// A file whose writes fail while `failing` is set.
struct FlakyFile {
    std::vector<u8> bytes;
    // Where the next write goes; a seek moves it without touching the bytes.
    size_t pos = 0;
    bool failing = false;
    int failures = 0;
};
// Global because the opener receives nothing but a name and a mode. The bytes outlive the closed
// stream, which lets a test parse them after the recording has stopped.
FlakyFile g_flaky;

DbFile* openFlaky(const char*, const char* mode) {
    if (mode[0] != 'w') return nullptr;
    g_flaky.bytes.clear();
    g_flaky.pos = 0;
    cookie_io_functions_t io{};
    io.write = [](void*, const char* buf, size_t n) -> ssize_t {
        if (g_flaky.failing) {
            ++g_flaky.failures;
            return -1;
        }
        // The buffer grows only when a write runs past its end, so writing after a seek back
        // replaces the old bytes in place and keeps what follows.
        if (g_flaky.bytes.size() < g_flaky.pos + n) g_flaky.bytes.resize(g_flaky.pos + n);
        std::memcpy(g_flaky.bytes.data() + g_flaky.pos, buf, n);
        g_flaky.pos += n;
        return static_cast<ssize_t>(n);
    };
    // The C library expects the new position to be written back through `offset`, for all three
    // starting points.
    io.seek = [](void*, off64_t* offset, int whence) -> int {
        if (whence == SEEK_SET)
            g_flaky.pos = static_cast<size_t>(*offset);
        else if (whence == SEEK_CUR)
            g_flaky.pos = static_cast<size_t>(static_cast<off64_t>(g_flaky.pos) + *offset);
        else
            g_flaky.pos = static_cast<size_t>(static_cast<off64_t>(g_flaky.bytes.size()) + *offset);
        *offset = static_cast<off64_t>(g_flaky.pos);
        return 0;
    };
    std::FILE* stream = fopencookie(&g_flaky, "w", io);
    return stream ? dbAdoptStream(stream, "wb") : nullptr;
}

class RecorderFlush : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
        g_flaky = FlakyFile{};
        // From here on rec_start() writes to memory, and the name it is given is ignored.
        recSetFileOpener(openFlaky);
    }
};

TEST_F(RecorderFlush, FailedFlushNeverOverrunsTheBufferAndStopsTheRecording) {
    ASSERT_EQ(rec_start("flaky"), 1);
    g_flaky.failing = true;
    // Three times the buffer's size arrives while no write succeeds, so events must be dropped at
    // some point for the buffer to hold.
    for (int i = 0; i < 3 * kRecBufferEvents; ++i) recAddKeyEvent(i & 0x7F);
    EXPECT_GT(g_flaky.failures, 0);
    // The failure asks for a stop but does not carry it out in the middle of adding an event; the
    // following rec_update() does.
    EXPECT_EQ(rec_get_state(), kRecRecording | kRecStopRequest);
    rec_update();
    EXPECT_EQ(rec_get_state(), kRecIdle);
}

TEST_F(RecorderFlush, RetriedFlushWritesEveryEventOnce) {
    ASSERT_EQ(rec_start("flaky"), 1);
    constexpr int kKeys = 5000;
    for (int i = 0; i < kKeys; ++i) {
        // Writes fail during a single key and work again from the next. The recording goes on, and
        // the later flush has to write the kept events without losing or repeating one.
        if (i == kRecFlushAt - 1) g_flaky.failing = true;  // the first flush fails
        if (i == kRecFlushAt) g_flaky.failing = false;
        recAddKeyEvent(i & 0xFF);
    }
    EXPECT_GT(g_flaky.failures, 0);
    EXPECT_EQ(rec_get_state(), kRecRecording);
    rec_stop();
    rec_update();
    const auto events = parse(g_flaky.bytes);
    ASSERT_EQ(events.size(), static_cast<size_t>(kKeys + 1));
    EXPECT_EQ(events[0].type, kRecEventStart);
    for (int i = 0; i < kKeys; ++i) ASSERT_EQ(events[i + 1].data[0], i & 0xFF) << i;
}

TEST_F(RecorderFlush, ExitWritesTheBufferedEvents) {
    ASSERT_EQ(rec_start("flaky"), 1);
    for (int i = 0; i < 10; ++i) recAddKeyEvent(i);
    // The hook writes and closes without waiting for another poll: ten keys and the start marker
    // make 11 events.
    recExitHook();
    EXPECT_EQ(rec_get_state(), kRecIdle);
    EXPECT_EQ(parse(g_flaky.bytes).size(), 11u);
}

using RecorderExit = InputFixture;

TEST_F(RecorderExit, ExitOfTheProcessKeepsARunningRecording) {
    // Death tests run in a fresh copy of the program: the file needs a name
    // both copies know, in the test's working directory (the build's).
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    const std::string file = host::process().currentDirectory() + "/recorder_exit_test.rec";
    // A file left by an earlier run would let the check below succeed even if this run wrote
    // nothing.
    std::remove(file.c_str());
    EXPECT_EXIT(
        {
            rec_start("recorder_exit_test.rec");
            for (int i = 0; i < 10; ++i) kb_key_event(0x1E);
            host::exitProcess(0);
        },
        testing::ExitedWithCode(0), "");
    // The child process has ended without calling rec_stop(), so these events reached the file
    // through the exit alone.
    const std::vector<RecorderEvent> events = parse(testsupport::readFile(file));
    std::remove(file.c_str());
    ASSERT_EQ(events.size(), 11u);
    EXPECT_EQ(events[10].data[0], 0x1E);
}

}  // namespace
