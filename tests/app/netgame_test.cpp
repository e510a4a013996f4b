// Whole network games between separate zor processes: each player's game is
// zor's own start-up (`gameMain`) on the headless back-end in a child
// process of its own, in its own copy of the built sample game with its
// call sign in "options.cfg", driven by scripted input on a fake clock that
// moves 10 ms a frame and waits for the wall clock and for the other
// players (so the players keep time with each other, however loaded the
// machine). The players meet over UDP on loopback, or over a
// serial cable made of two pseudo-terminals whose other ends this test
// joins. The host sets up the network mission "Duel" on the multiplayer
// page, the joiners find its game by the host's call sign, the host starts
// it; the mission logs the players and each network event; the master
// leaves and hands over, the others follow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <thread>

#include "app/wholegame_fixture.h"
#include "host/clock.h"
#include "host/headless/headless.h"
#include "host/netport.h"
#include "host/serialport.h"
#include "net/netsettings.h"
#include "shell/steptrace.h"

namespace wholegame {
namespace {

using Clock = std::chrono::steady_clock;

// The set-up buttons: 150 x 20 at x 259, their middles.
constexpr int kButtonX = 334;
constexpr int kFirstButtonY = 298;   // Host, Select, Accept, Start
constexpr int kSecondButtonY = 322;  // Join
constexpr int kThirdButtonY = 346;   // Settings; on the IPX settings, Back
constexpr int kMultiplayerSlot = 4;
constexpr u32 kFrameMs = 10;
constexpr auto kLongestRun = std::chrono::seconds(30);
constexpr auto kGiveUp = std::chrono::seconds(90);

enum class Link { Udp, Serial };

// The games of the tests use IPX channels of their own (UDP ports 25670 +
// channel), so that tests running side by side do not meet.
constexpr int kTwoPlayersChannel = 3;
constexpr int kThreePlayersChannel = 6;

struct Player {
    std::string callSign;
    bool host;
};

// ---- the child's clock: 10 ms a frame, never ahead of the wall clock ----
// nor more than kLeadMs ahead of another player's clock. Each player's
// clock is published in a page the processes share; a player that has
// ended stands at kEnded. A machine too loaded to keep the wall clock
// slows every player alike instead of letting one time out on another.

constexpr int kMostPlayers = 4;
constexpr u32 kLeadMs = 200;
constexpr u32 kEnded = 0xFFFFFFFFu;
// The longest a player waits for the others in one frame before it goes
// on anyway (one stuck outside its frame loop must not stop the rest).
constexpr auto kLongestHold = std::chrono::seconds(5);

struct SharedClocks {
    std::atomic<u32> now[kMostPlayers];
};
static_assert(std::atomic<u32>::is_always_lock_free);

struct Pace {
    u32 start = kStart;
    Clock::time_point wallStart;
    u32 last = kStart;
    SharedClocks* shared = nullptr;
    int self = 0;
    int players = 0;
};
Pace g_pace;

bool aheadOfAnother(u32 time) {
    for (int i = 0; i < g_pace.players; ++i) {
        if (i == g_pace.self) continue;
        const u32 other = g_pace.shared->now[i].load();
        if (other != kEnded && time > other + kLeadMs) return true;
    }
    return false;
}

// Publishes the player's time, then waits for the players behind and for
// the wall clock.
void keepPace(u32 target) {
    if (g_pace.shared) {
        g_pace.shared->now[g_pace.self].store(target);
        const Clock::time_point holdEnd = Clock::now() + kLongestHold;
        while (aheadOfAnother(target) && Clock::now() < holdEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_until(g_pace.wallStart +
                                  std::chrono::milliseconds(target - g_pace.start));
}

void paceFrame(const char* step) {
    if (std::strcmp(step, "interpretUpdate()") != 0) return;
    host::FakeClock& clock = host::headless::devices().clock;
    const u32 target = std::max(clock.now(), g_pace.last + kFrameMs);
    clock.set(target);
    g_pace.last = target;
    keepPace(target);
}

// The fake clock, whose waits also keep pace: a loop that waits for a
// packet by sleeping on the clock must not run through its time-out
// faster than the other players can answer.
class PacedClock final : public host::Clock {
public:
    u32 ticks() override { return fake().ticks(); }
    void sleep(u32 ms) override {
        fake().sleep(ms);
        keepPace(fake().now());
    }
    i64 wallSeconds() override { return fake().wallSeconds(); }

private:
    static host::FakeClock& fake() { return host::headless::devices().clock; }
};

// The lines of a game's debug log that its mission wrote.
std::vector<std::string> scriptLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    const std::string mark = "SCRIPT DEBUG: ";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(mark, 0) == 0) lines.push_back(line.substr(mark.size()));
    return lines;
}

std::set<std::string> playerLines(const std::vector<std::string>& lines) {
    std::set<std::string> players;
    for (const std::string& line : lines)
        if (line.rfind("player ", 0) == 0) players.insert(line);
    return players;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The player the logs give a slot.
std::string inSlot(const std::set<std::string>& players, int slot) {
    const std::string mark = " slot " + std::to_string(slot) + " ";
    for (const std::string& line : players) {
        const size_t at = line.find(mark);
        if (at != std::string::npos) return line.substr(7, at - 7);
    }
    return "";
}

// Holds the machine-wide lock of a UDP channel (a file in /tmp, since each
// test run has a temporary folder of its own); -1 without one.
int lockChannel(int channel) {
    const std::string path = "/tmp/zor-netgame-channel-" + std::to_string(channel) + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class NetworkGames : public WholeGame {
protected:
    struct Run {
        Player player;
        std::string directory;
        pid_t pid = -1;
        int status = -1;
        std::string log;
        std::vector<std::string> lines;
    };

    void TearDown() override {
        for (int fd : ptyMasters_) ::close(fd);
        WholeGame::TearDown();
    }

    // Plays the players to their ends; each run's debug log and status.
    std::vector<Run> play(const std::vector<Player>& players, Link link, int channel = 0) {
        std::vector<Run> runs;
        std::vector<std::string> devices;
        if (link == Link::Serial) {
            for (size_t i = 0; i < players.size(); ++i) {
                int master = -1, slave = -1;
                EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
                devices.emplace_back(::ttyname(slave));
                ::close(slave);
                ptyMasters_.push_back(master);
            }
        }
        for (size_t i = 0; i < players.size(); ++i) {
            directories_.push_back(std::make_unique<testsupport::TempDir>());
            Run r;
            r.player = players[i];
            r.directory = directories_.back()->path();
            copyBuiltGame(r.directory);
            std::ofstream(r.directory + "/options.cfg", std::ios::app)
                << "callsign = " << r.player.callSign << "\nserial = 1 19200\n";
            runs.push_back(r);
        }
        // Games on one UDP channel of this machine meet each other, so a run
        // of these tests from another checkout waits for the channel.
        const int channelLock = link == Link::Udp ? lockChannel(channel) : -1;
        // The players' clocks, in a page the child processes share.
        void* page = ::mmap(nullptr, sizeof(SharedClocks), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        EXPECT_NE(page, MAP_FAILED);
        auto* clocks = page == MAP_FAILED ? nullptr : new (page) SharedClocks{};
        EXPECT_LE(runs.size(), static_cast<size_t>(kMostPlayers));
        for (size_t i = 0; clocks && i < static_cast<size_t>(kMostPlayers); ++i)
            clocks->now[i].store(i < runs.size() ? kStart : kEnded);
        const Clock::time_point wallStart = Clock::now();
        for (size_t i = 0; i < runs.size(); ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                g_pace = Pace{kStart, wallStart,           kStart,
                              clocks, static_cast<int>(i), static_cast<int>(runs.size())};
                playChild(runs[i], link, channel, link == Link::Serial ? devices[i] : "");
            }
            runs[i].pid = pid;
        }
        // Waits for every player, joining the serial cable's two ends.
        size_t ended = 0;
        while (ended < runs.size()) {
            if (link == Link::Serial)
                relay();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (Run& r : runs) {
                if (r.pid <= 0) continue;
                int status = 0;
                if (::waitpid(r.pid, &status, WNOHANG) != r.pid) continue;
                r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                r.pid = -1;
                ++ended;
                if (clocks) clocks->now[&r - runs.data()].store(kEnded);
            }
            if (Clock::now() - wallStart > kGiveUp) {
                for (Run& r : runs)
                    if (r.pid > 0) ::kill(r.pid, SIGKILL);
                ADD_FAILURE() << "the players did not end";
                break;
            }
        }
        elapsed = Clock::now() - wallStart;
        if (clocks) ::munmap(page, sizeof(SharedClocks));
        if (channelLock >= 0) ::close(channelLock);
        for (Run& r : runs) {
            if (r.pid > 0) ::waitpid(r.pid, nullptr, 0);
            r.log = testsupport::readText(r.directory + "/zordbg.txt");
            r.lines = scriptLines(r.log);
        }
        return runs;
    }

    // The player's own process: its devices, network or serial port, input
    // and clock, then the game; it ends with the game's status.
    [[noreturn]] void playChild(const Run& r, Link link, int channel, const std::string& device) {
        programPath = r.directory + "/zor";
        prepareRun();
        static host::UdpNetwork udp;
        host::setDatagramNetwork(&udp);
        static host::TermiosSerialSystem serial;
        if (!device.empty()) serial.setDevicePath(0, device);
        host::setSerialSystem(&serial);
        script(r.player, link, channel);
        static PacedClock paced;
        host::setClock(&paced);
        setStepTraceSink(paceFrame);
        const int status = run({"-df"});
        if (g_pace.shared) g_pace.shared->now[g_pace.self].store(kEnded);
        // The channel the set-up screens chose, for the test to see.
        std::ofstream(r.directory + "/channel.txt") << netfaceGetIpxChannel();
        std::fflush(nullptr);
        ::_exit(status);
    }

    void down(u32 time) {
        dev->input.press(time, kDown);
        dev->input.release(time + 50, kDown);
    }

    // The clicks and keys of a player's set-up, on its fake clock.
    void script(const Player& p, Link link, int channel) {
        clickAt(kStart + 1000, kColumnX, columnY(kMultiplayerSlot));
        if (link == Link::Serial) {
            // The protocols' list: the serial cable is the third.
            down(kStart + 1500);
            down(kStart + 1700);
        } else {
            // The IPX channel, chosen in the settings' list.
            clickAt(kStart + 1300, kButtonX, kThirdButtonY);  // Settings
            for (int i = 0; i < channel; ++i) down(kStart + 1700 + 100 * static_cast<u32>(i));
            clickAt(kStart + 2700, kButtonX, kThirdButtonY);  // Back
        }
        if (p.host) {
            clickAt(kStart + 3000, kButtonX, kFirstButtonY);   // Host
            clickAt(kStart + 4000, kButtonX, kFirstButtonY);   // the mission: Select
            clickAt(kStart + 4500, kButtonX, kFirstButtonY);   // the call sign: Accept
            clickAt(kStart + 5000, kButtonX, kFirstButtonY);   // the ship: Accept
            clickAt(kStart + 16000, kButtonX, kFirstButtonY);  // Start
        } else {
            // The games screen searches every 2 s and lists what the last
            // search heard; the host's check of its game id (2 s from its
            // wait screen) hears no query.
            clickAt(kStart + 6000, kButtonX, kSecondButtonY);  // Join
            clickAt(kStart + 11500, kButtonX, kFirstButtonY);  // the game found: Select
            clickAt(kStart + 12000, kButtonX, kFirstButtonY);  // the call sign: Accept
            clickAt(kStart + 12500, kButtonX, kFirstButtonY);  // the ship: Accept
        }
    }

    // Passes what each end of the cable wrote to the other.
    void relay() {
        pollfd fds[2] = {{ptyMasters_[0], POLLIN, 0}, {ptyMasters_[1], POLLIN, 0}};
        if (::poll(fds, 2, 10) <= 0) return;
        u8 buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const ssize_t n = ::read(ptyMasters_[i], buffer, sizeof buffer);
            for (ssize_t done = 0; n > 0 && done < n;) {
                const ssize_t w =
                    ::write(ptyMasters_[1 - i], buffer + done, static_cast<size_t>(n - done));
                if (w <= 0) break;
                done += w;
            }
        }
    }

    // What every run must show: status 0, the same players and slots in
    // every log, the master leaving and the next slot taking over in the
    // others' logs.
    void expectAWholeGame(const std::vector<Run>& runs) {
        const std::set<std::string> players = playerLines(runs[0].lines);
        EXPECT_EQ(players.size(), runs.size()) << runs[0].log;
        const std::string next = inSlot(players, 1);
        EXPECT_FALSE(next.empty());
        for (const Run& r : runs) {
            SCOPED_TRACE(r.player.callSign);
            EXPECT_EQ(r.status, 0) << r.log;
            EXPECT_TRUE(has(r.lines, "started")) << r.log;
            EXPECT_EQ(playerLines(r.lines), players) << "every log, the same players and slots";
            EXPECT_TRUE(has(r.lines, "leaving"));
            if (r.player.host) {
                EXPECT_NE(r.log.find("Abdicating..."), std::string::npos);
            } else {
                EXPECT_TRUE(has(r.lines, "event 2 " + next)) << "the new master is the next slot";
            }
        }
        EXPECT_LT(elapsed, kLongestRun);
    }

    Clock::duration elapsed{};

private:
    std::vector<std::unique_ptr<testsupport::TempDir>> directories_;
    std::vector<int> ptyMasters_;
};

TEST_F(NetworkGames, TwoPlayersOverUdpJoinPlayAndHandOver) {
    const auto builtBefore = snapshotBuiltGame();
    const std::vector<Run> runs =
        play({{"Mara", true}, {"Ivo", false}}, Link::Udp, kTwoPlayersChannel);
    expectAWholeGame(runs);
    for (const Run& r : runs)
        EXPECT_EQ(testsupport::readText(r.directory + "/channel.txt"),
                  std::to_string(kTwoPlayersChannel));
    EXPECT_EQ(snapshotBuiltGame(), builtBefore) << "the built game directory is untouched";
    EXPECT_TRUE(snapshot(elsewhere.path()).empty());
}

TEST_F(NetworkGames, ThreePlayersOverUdp) {
    const std::vector<Run> runs =
        play({{"Mara", true}, {"Ivo", false}, {"Uma", false}}, Link::Udp, kThreePlayersChannel);
    expectAWholeGame(runs);
}

TEST_F(NetworkGames, TwoPlayersOnTheSerialCable) {
    const std::vector<Run> runs = play({{"Mara", true}, {"Ivo", false}}, Link::Serial);
    expectAWholeGame(runs);
}

}  // namespace
}  // namespace wholegame
