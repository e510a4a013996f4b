// Whole network games between separate zor processes: each player's game is
// zor's own start-up (`gameMain`) on the headless back-end in a child
// process of its own, in its own copy of the built sample game with its
// call sign in "options.cfg", driven by scripted input on a fake clock that
// moves 10 ms a frame and waits for the wall clock and for the other
// players (so the players keep time with each other, however loaded the
// machine). The players meet over UDP on loopback, or over a
// serial cable made of two pseudo-terminals whose other ends this test
// joins. The host sets up a network mission on the multiplayer page, the
// joiners find its game by the host's call sign, the host starts it.
// In the test mission "Hand-over" (assembled into each copy of the game)
// the mission logs the players and each network event; the master leaves
// and hands over, the others follow. In the sample's "Duel" two players
// face each other from their bridges, talk on the chat line and fight
// until one is destroyed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <set>
#include <sstream>
#include <thread>

#include "app/wholegame_fixture.h"
#include "asm/script_asm.h"
#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "host/clock.h"
#include "host/headless/headless.h"
#include "host/netport.h"
#include "host/serialport.h"
#include "net/netsettings.h"
#include "png/png_writer.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "shell/steptrace.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace wholegame {
namespace {

using Clock = std::chrono::steady_clock;

// The set-up buttons: 150 x 20 at x 259, their middles.
constexpr int kButtonX = 334;
constexpr int kFirstButtonY = 298;   // Host, Select, Accept, Start
constexpr int kSecondButtonY = 322;  // Join
constexpr int kThirdButtonY = 346;   // Settings; on the IPX settings, Back
constexpr int kMultiplayerSlot = 4;
// The Duel's options on the host's wait screen: the rounds' slider (its
// left arrow) and the shields' button below it.
constexpr int kSliderLeftArrowX = 255;
constexpr int kSliderY = 115;
constexpr int kShieldsButtonY = 157;
constexpr u32 kFrameMs = 10;
constexpr auto kLongestRun = std::chrono::seconds(30);
constexpr auto kGiveUp = std::chrono::seconds(90);

enum class Link { Udp, Serial };
// The mission the host chooses: the test's own, or the sample's "Duel"
// (the first of the host's list).
enum class Mission { HandOver, Duel };

// The games of the tests use IPX channels of their own (UDP ports 25670 +
// channel), so that tests running side by side do not meet.
constexpr int kTwoPlayersChannel = 3;
constexpr int kThreePlayersChannel = 6;
constexpr int kDuelChannel = 4;
constexpr int kRoundsChannel = 5;

struct Player {
    std::string callSign;
    bool host;
};

// ---- what a player sees: the other ships ahead, and chosen frames ----

// Whether another ship stands in the view ahead of the player's ship: in
// front, within 25 degrees of the line of sight and 3000 units.
bool anotherShipAhead() {
    const ShipRecord* own = shipGetPlayer();
    if (!own || !own->object) return false;
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
        if (s == own || !s->object) continue;
        const Point3D d{s->object->position.x - own->object->position.x,
                        s->object->position.y - own->object->position.y,
                        s->object->position.z - own->object->position.z};
        Point3D r;
        vecMulMatrixTransposed(&d, &own->object->orientation, &r);
        const float reach = 0.47f * r.z;  // tan 25 degrees
        if (r.z > 0.0f && r.z < 3000.0f && std::fabs(r.x) < reach && std::fabs(r.y) < reach)
            return true;
    }
    return false;
}

// The longest stretch of game time in which another ship stayed ahead.
struct ViewWatch {
    bool on = false;
    bool ahead = false;
    u32 since = 0;
    u32 longest = 0;
    void frame(u32 now) {
        const bool seen = anotherShipAhead();
        if (seen && !ahead) since = now;
        if (seen) longest = std::max(longest, now - since);
        ahead = seen;
    }
};
ViewWatch g_view;

// The ships a player's game holds at chosen times of its fake clock, one
// line for each time: how many ships there are (the external camera
// aside), how many of them have their shields on, and whether one of them
// is the player's (written as "ships.txt").
struct ShipWatch {
    std::vector<u32> times;  // in order
    size_t next = 0;
    std::string lines;
    void frame(u32 now) {
        for (; next < times.size() && now >= times[next]; ++next) {
            int ships = 0, shielded = 0;
            bool player = false;
            for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
                if (!s->object || strcasecmp(s->name, "external camera") == 0) continue;
                ++ships;
                if (s->shields && (s->shields->flags & kResOn)) ++shielded;
                player = player || s == shipGetPlayer();
            }
            lines += "ships " + std::to_string(ships) + " shielded " + std::to_string(shielded) +
                     " player " + std::to_string(player ? 1 : 0) + "\n";
        }
    }
};
ShipWatch g_ships;

// The part of a frame a shot keeps.
struct Crop {
    int x, y, width, height;
};
constexpr Crop kWholeFrame{0, 0, kWidth, kHeight};
// The middle of the bridge's view, where the other ship stands.
constexpr Crop kAhead{240, 160, 160, 80};
// The main menu's button column, its eight slots.
constexpr Crop kColumn{450, 97, 141, 259};

// Frames presented, by name: for each, the last one shown before its
// fake-clock time.
class FrameShots final : public host::Presenter {
public:
    struct Shot {
        u32 before;
        std::string name;
        std::vector<u16> frame;
        Crop crop = kWholeFrame;
        bool raw = false;  // the whole frame also as "shot-NAME.raw" (RGB 565)
    };
    std::vector<Shot> shots;  // in the order of their times
    // From this fake-clock time on, while `watched` gives a ship that is not
    // dying, every frame is kept as the last one before its loss (written as
    // "shot-before_loss.raw").
    u32 lossFrom = 0;
    ShipRecord* (*watched)() = nullptr;

    void modeChanged(int, int, int) override {}
    void present(const host::LockedSurface& front, const host::PaletteEntry*) override {
        if (front.width != kWidth || front.height != kHeight || front.format.bits != 16) return;
        const u32 now = host::headless::devices().clock.now();
        if (const ShipRecord* ship = watched && now >= lossFrom ? watched() : nullptr;
            ship && !(ship->flags & kShipDying)) {
            beforeLoss_.resize(static_cast<size_t>(kWidth) * kHeight);
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(&beforeLoss_[static_cast<size_t>(y) * kWidth],
                            front.pixels + static_cast<size_t>(y) * front.pitch,
                            kWidth * sizeof(u16));
        }
        while (next_ < shots.size() && now >= shots[next_].before) {
            shots[next_].frame = last_;
            ++next_;
        }
        // Only the frames shortly before a shot's time are kept.
        if (next_ >= shots.size() || now + 2000 < shots[next_].before) return;
        last_.resize(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&last_[static_cast<size_t>(y) * kWidth],
                        front.pixels + static_cast<size_t>(y) * front.pitch, kWidth * sizeof(u16));
    }
    // The shots as PNG files "shot-NAME.png" in a directory.
    void write(const std::string& directory) {
        for (Shot& shot : shots) {
            if (shot.frame.empty()) shot.frame = last_;
            if (shot.frame.empty()) continue;
            // Only the shot's part of the frame: the middle of a view holds
            // the other ship, while the stars around it shine with the
            // network's timing, which varies from run to run.
            const Crop& c = shot.crop;
            const std::vector<u8> png =
                pngwriter::encode565(shot.frame.data() + static_cast<size_t>(c.y) * kWidth + c.x,
                                     c.width, c.height, kWidth);
            std::ofstream(directory + "/shot-" + shot.name + ".png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()),
                       static_cast<std::streamsize>(png.size()));
            if (shot.raw) writeRaw(directory + "/shot-" + shot.name + ".raw", shot.frame);
        }
        if (!beforeLoss_.empty()) writeRaw(directory + "/shot-before_loss.raw", beforeLoss_);
    }

private:
    static void writeRaw(const std::string& path, const std::vector<u16>& frame) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(frame.data()),
                   static_cast<std::streamsize>(frame.size() * sizeof(u16)));
    }

    size_t next_ = 0;
    std::vector<u16> last_;
    std::vector<u16> beforeLoss_;
};
FrameShots g_shots;

// A whole frame a player's game wrote as "shot-NAME.raw" (empty when none).
std::vector<u16> rawFrame(const std::string& path) {
    const std::vector<u8> bytes = testsupport::readFile(path);
    std::vector<u16> frame(bytes.size() / sizeof(u16));
    std::memcpy(frame.data(), bytes.data(), frame.size() * sizeof(u16));
    return frame;
}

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
    if (g_view.on) g_view.frame(target);
    g_ships.frame(target);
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

// The lines of a game's debug log that its mission wrote. Such a line can
// follow on the same line a note of the network's that ends without a line
// break ("NC[0:56] " for a packet that came before its sender's ship).
std::vector<std::string> scriptLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    const std::string mark = "SCRIPT DEBUG: ";
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find(mark); at != std::string::npos)
            lines.push_back(line.substr(at + mark.size()));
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
    std::vector<Run> play(const std::vector<Player>& players, Link link, int channel = 0,
                          Mission mission = Mission::HandOver) {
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
            installTestMission(r.directory);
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
                playChild(runs[i], static_cast<int>(i), link, channel, mission,
                          link == Link::Serial ? devices[i] : "");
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
            if (Clock::now() - wallStart > giveUp) {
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
    [[noreturn]] void playChild(const Run& r, int index, Link link, int channel, Mission mission,
                                const std::string& device) {
        programPath = r.directory + "/zor";
        prepareRun();
        static host::UdpNetwork udp;
        host::setDatagramNetwork(&udp);
        static host::TermiosSerialSystem serial;
        if (!device.empty()) serial.setDevicePath(0, device);
        host::setSerialSystem(&serial);
        script(r.player, link, channel, mission);
        if (flight) flight(index);
        if (!g_shots.shots.empty()) dev->display.setPresenter(&g_shots);
        static PacedClock paced;
        host::setClock(&paced);
        setStepTraceSink(paceFrame);
        const int status = run({"-df"});
        if (g_pace.shared) g_pace.shared->now[g_pace.self].store(kEnded);
        g_shots.write(r.directory);
        std::ofstream(r.directory + "/inview.txt") << g_view.longest;
        std::ofstream(r.directory + "/ships.txt") << g_ships.lines;
        // The channel the set-up screens chose, for the test to see.
        std::ofstream(r.directory + "/channel.txt") << netfaceGetIpxChannel();
        std::fflush(nullptr);
        ::_exit(status);
    }

    void down(u32 time) { key(time, kDown); }

    // The power menu (E) opened at `time` on its first item, the shields.
    void openPowerShields(u32 time) {
        key(time, 0x12);
        key(time + 500, 0x02);
    }

    // The test mission "Hand-over" in a copy of the game: its mission file
    // and its script.
    static void installTestMission(const std::string& directory) {
        std::ofstream(directory + "/scripts/handover.ndf")
            << "name=Hand-over\nfile=handover.int\ntext=The master leaves, another takes over.\n"
               "gamemax=4\nship=Aldebaran\nship=Vesk\nflag=open\nflag=anarchy\n"
               "flag=norobots\n";
        // Every operation word a mnemonic, as for the sample's scripts.
        intlibInstall();
        interpretInit();
        const scriptasm::AsmResult script = scriptasm::assemble(
            testsupport::readText(std::string(ZOR_TEST_SOURCE_DIR) + "/app/handover.asm"),
            "handover.asm");
        ASSERT_TRUE(script.ok) << (script.errors.empty() ? "" : script.errors[0]);
        std::ofstream(directory + "/scripts/handover.int", std::ios::binary)
            .write(reinterpret_cast<const char*>(script.image.data()),
                   static_cast<std::streamsize>(script.image.size()));
    }

    // The players' keys are held 50 ms.
    void key(u32 time, u8 code) { WholeGame::key(time, code, 50); }

    // The clicks and keys of a player's set-up, on its fake clock.
    void script(const Player& p, Link link, int channel, Mission mission) {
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
            clickAt(kStart + 3000, kButtonX, kFirstButtonY);  // Host
            // The missions in the order of their names: "Duel", "Hand-over".
            if (mission == Mission::HandOver) down(kStart + 3400);
            clickAt(kStart + 4000, kButtonX, kFirstButtonY);  // the mission: Select
            clickAt(kStart + 4500, kButtonX, kFirstButtonY);  // the call sign: Accept
            clickAt(kStart + 5000, kButtonX, kFirstButtonY);  // the ship: Accept
            // The Duel's options on the wait screen: the rounds' slider (it
            // starts at a best of 3) held at its left arrow, which steps on
            // until it stops at a single round; the shields' button (up at
            // first) pressed to take them down.
            if (duel.oneRound) {
                moveTo(kStart + 7000, kSliderLeftArrowX, kSliderY);
                dev->input.mouseButtons(kStart + 7050, true, false);
                dev->input.mouseButtons(kStart + 10000, false, false);
            }
            if (duel.shieldsDown) clickAt(kStart + 12000, kButtonX, kShieldsButtonY);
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
    Clock::duration giveUp = kGiveUp;
    // The options the host sets for the Duel; the mission's own otherwise.
    struct DuelOptions {
        bool oneRound = false;
        bool shieldsDown = false;
    } duel;
    // More input for a player's child (by its index), after its set-up.
    std::function<void(int)> flight;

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

// PC set-1 scan codes of the flight's keys.
constexpr u8 kKeypadStar = 0x37;  // the next target
constexpr u8 kAlt = 0x38;         // fire the beams
constexpr u8 kTab = 0x0F;         // the main display: the radar, the target's or the own damage
constexpr u8 kHello[] = {0x23, 0x12, 0x26, 0x26, 0x18};
constexpr u8 kT = 0x14;  // the resource a menu shows turned on or off
// The line of a resource the power menu shows: its name and its state.
constexpr Area kPowerLine{kMainPanel.x, kMainPanel.y, kMainPanel.width, 12};

// Times of the duel, from the start of the fake clock.
constexpr u32 kPowerMenu = kStart + 24000;
constexpr u32 kShotsOfTheViews = kStart + 30000;
constexpr u32 kChat = kStart + 40000;
// The line shows for 3 s on the sender's screen, then is sent and shows on
// the others'.
constexpr u32 kShotOfTheChat = kChat + 5000;
constexpr u32 kFireFrom = kChat + 9000;
constexpr int kBeamShots = 30;
constexpr u32 kBeamEvery = 900;
constexpr u32 kQuit = kFireFrom + kBeamShots * kBeamEvery + 10000;
// The duel's menu: the slot of Quit Mission in its column.
constexpr int kQuitMissionSlot = 2;
constexpr u32 kShotOfTheMenu = kQuit + 700;
constexpr u32 kQuitMission = kQuit + 800;

// The sample's "Duel" between two players, as they see it: every set-up
// screen (the host sets the duel to a single round, and leaves the shields
// up), then each player's bridge with the other's shuttle ahead for more
// than half a minute, both ships' shields on; the joiner's chat line shows
// on the host's screen;
// the host's beams destroy the joiner's ship, whose player goes back to the
// main menu while the host has won and flies on; the host's Escape opens
// the menu of a network mission (Options, Resume, Quit Mission, Quit Game),
// whose Quit Mission leaves the duel for the main menu; both then quit.
// The consoles show the damage as it comes in: the host's target frame
// (the other player's ship) and the joiner's own damage (Tab) change from
// before the first hit to the frame before the loss, the shield ring fading
// and sections of the silhouette turning yellow or red; once the joiner's
// ship is gone, the host's target frame is empty again.
TEST_F(NetworkGames, TwoPlayersFightTheDuel) {
    flight = [this](int index) {
        using Shot = FrameShots::Shot;
        g_view.on = true;
        g_ships.times = {kShotsOfTheViews};
        openPowerShields(kPowerMenu);
        if (index == 0) {
            g_shots.shots = {Shot{kStart + 1290, "protocol", {}},
                             Shot{kStart + 2650, "settings", {}},
                             Shot{kStart + 2990, "protocol_again", {}},
                             Shot{kStart + 3990, "games_host", {}},
                             Shot{kStart + 4490, "callsign_host", {}},
                             Shot{kStart + 4990, "ship_host", {}},
                             Shot{kStart + 15990, "wait_host", {}},
                             Shot{kPowerMenu + 1200, "power", {}, kWholeFrame, true},
                             Shot{kShotsOfTheViews, "view_host", {}, kAhead},
                             Shot{kShotOfTheChat, "chat_host", {}},
                             Shot{kFireFrom - 1500, "no_target", {}, kWholeFrame, true},
                             Shot{kFireFrom - 100, "before_hits", {}, kWholeFrame, true},
                             Shot{kQuit - 100, "after_loss", {}, kWholeFrame, true},
                             Shot{kShotOfTheMenu, "menu_host", {}, kColumn}};
            // The other player's ship, up to its loss.
            g_shots.lossFrom = kFireFrom;
            g_shots.watched = [] {
                for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
                    if (s != shipGetPlayer() && s->object && strcasecmp(s->name, "external camera"))
                        return s;
                return static_cast<ShipRecord*>(nullptr);
            };
            // The other ship targeted, then the beams fired at it.
            key(kFireFrom - 1000, kKeypadStar);
            for (int i = 0; i < kBeamShots; ++i)
                key(kFireFrom + static_cast<u32>(i) * kBeamEvery, kAlt);
            // Escape: the duel's menu; Quit Mission, confirmed with C, leaves
            // the duel for the main menu, whose quit page ends the game.
            key(kQuit, kEscape);
            clickAt(kQuitMission, kColumnX, columnY(kQuitMissionSlot));
            key(kQuitMission + 700, kC);
            quitFromTitle(kQuitMission + 5000);
        } else {
            g_shots.shots = {Shot{kStart + 11490, "games_joiner", {}},
                             Shot{kStart + 11990, "callsign_joiner", {}},
                             Shot{kStart + 12490, "ship_joiner", {}},
                             Shot{kStart + 15990, "wait_joiner", {}},
                             Shot{kPowerMenu + 1200, "power", {}, kWholeFrame, true},
                             Shot{kShotsOfTheViews, "view_joiner", {}, kAhead},
                             Shot{kFireFrom - 100, "before_hits", {}, kWholeFrame, true}};
            // The own damage on the main display, watched up to the loss.
            key(kShotsOfTheViews + 1000, kTab);
            g_shots.lossFrom = kFireFrom;
            // (Lost, the view passes outside: the player's ship is another.)
            g_shots.watched = [] {
                static ShipRecord* own = nullptr;
                static bool lost = false;
                if (!own) own = shipGetPlayer();
                lost = lost || shipGetPlayer() != own;
                return lost ? nullptr : own;
            };
            key(kChat, kEnter);
            for (size_t i = 0; i < sizeof kHello; ++i)
                key(kChat + 300 + 150 * static_cast<u32>(i), kHello[i]);
            key(kChat + 1200, kEnter);
            // Back on the main menu after the loss: its quit page.
            quitFromTitle(kQuit + 500);
        }
    };
    giveUp = std::chrono::seconds(600);
    duel.oneRound = true;
    const std::vector<Run> runs =
        play({{"Mara", true}, {"Ivo", false}}, Link::Udp, kDuelChannel, Mission::Duel);
    ASSERT_EQ(runs.size(), 2u);
    const Run& host = runs[0];
    const Run& joiner = runs[1];
    for (const Run& r : runs) {
        SCOPED_TRACE(r.player.callSign);
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_TRUE(has(r.lines, "started")) << r.log;
        EXPECT_TRUE(has(r.lines, "rounds 1 shields 1")) << r.log;
        EXPECT_EQ(playerLines(r.lines).size(), 2u) << r.log;
        EXPECT_GE(std::stoul("0" + testsupport::readText(r.directory + "/inview.txt")), 30000u)
            << "ms of game time with the other ship ahead";
        EXPECT_EQ(testsupport::readText(r.directory + "/ships.txt"),
                  "ships 2 shielded 2 player 1\n");
        EXPECT_EQ(readConsoleText(rawFrame(r.directory + "/shot-power.raw"), kPowerLine),
                  "SHIELDS: ON");
        EXPECT_TRUE(has(r.lines, "out Ivo")) << r.log;
        EXPECT_FALSE(has(r.lines, "out Mara")) << r.log;
        // Each player's own shots: a missing one fails as a wrong one does.
        const std::vector<const char*> names =
            r.player.host
                ? std::vector<const char*>{"protocol",   "settings",      "protocol_again",
                                           "games_host", "callsign_host", "ship_host",
                                           "wait_host",  "view_host",     "chat_host",
                                           "menu_host"}
                : std::vector<const char*>{"games_joiner", "callsign_joiner", "ship_joiner",
                                           "wait_joiner", "view_joiner"};
        for (const char* name : names) {
            const std::string file = r.directory + "/shot-" + name + ".png";
            if (!std::filesystem::exists(file)) {
                ADD_FAILURE() << "no shot " << name;
                continue;
            }
            EXPECT_MATCHES_REFERENCE(std::string("app/duel_") + name + ".png",
                                     testsupport::readFile(file));
        }
    }
    EXPECT_TRUE(has(host.lines, "won")) << host.log;
    EXPECT_FALSE(has(joiner.lines, "won")) << joiner.log;
    // The damage displays of the joiner's ship: the host's target frame and
    // the joiner's own damage, before the first hit and just before the loss.
    for (const auto& [r, panel] : {std::pair{&host, kTargetPanel}, {&joiner, kMainPanel}}) {
        SCOPED_TRACE(r->player.callSign);
        const std::map<u16, int> before =
            coloursIn(rawFrame(r->directory + "/shot-before_hits.raw"), panel);
        const std::map<u16, int> lost =
            coloursIn(rawFrame(r->directory + "/shot-before_loss.raw"), panel);
        ASSERT_FALSE(before.empty() || lost.empty()) << "no shot before the hits or the loss";
        const u16 ring = ringColour(before);
        ASSERT_NE(ring, 0) << "the shield ring at full health";
        const int full = before.at(ring);
        EXPECT_LT(lost.count(ring) ? lost.at(ring) : 0, full) << "shield sections hit";
        EXPECT_EQ(warmPixels(before), 0) << "every section green";
        EXPECT_GT(warmPixels(lost), 0) << "sections below 75% health";
    }
    EXPECT_EQ(coloursIn(rawFrame(host.directory + "/shot-after_loss.raw"), kTargetPanel),
              coloursIn(rawFrame(host.directory + "/shot-no_target.raw"), kTargetPanel))
        << "the target frame lets go of the ship lost";
    // The host left the duel through Quit Mission, which closed its part of
    // the network game (its quit from the main menu then ended the game).
    const size_t quitMission = host.log.find("SCRIPT DEBUG: quit mission");
    ASSERT_NE(quitMission, std::string::npos) << host.log;
    EXPECT_NE(host.log.find("network closed", quitMission), std::string::npos) << host.log;
    EXPECT_TRUE(std::filesystem::exists(host.directory + "/shot-menu_host.png"))
        << "the duel's menu was shown";
    EXPECT_NE(joiner.log.find("network closed"), std::string::npos) << "the loser left the game";
}

// ---- a duel of rounds without shields ----

// Times of a duel of three rounds: in each round one player destroys its
// own ship through the chat line ("self destruct", which takes effect once
// the line has shown for 3 s). A round ends 3 s after its loss and the
// next begins 4 s later.
constexpr u32 kFirstLoss = kStart + 28000;  // the chat line opened
constexpr u32 kRoundLength = 24000;
constexpr u8 kSelfDestruct[] = {0x1F, 0x12, 0x26, 0x21, 0x39, 0x20, 0x12,
                                0x1F, 0x14, 0x13, 0x16, 0x2E, 0x14};
constexpr u32 kDuelOver = kFirstLoss + 2 * kRoundLength + 12000;

// The sample's "Duel" with the host's shields down and the rounds left as
// they are (a best of 3): the joiner loses the first round, the host the
// second, the joiner the third, and the host has won. Every round every
// ship is made anew on both machines, one of them the player's, and none
// has its shields on: the power menu shows them off, its T does not turn
// them on, and neither damage display has a shield ring.
TEST_F(NetworkGames, ThreeRoundsWithTheShieldsDown) {
    flight = [this](int index) {
        using Shot = FrameShots::Shot;
        for (u32 round = 0; round < 3; ++round)
            g_ships.times.push_back(kFirstLoss + round * kRoundLength - 2000);
        // The power menu's shields, which the player then tries to turn on;
        // the other ship targeted and the main display stepped on to its
        // damage: both displays of the first round.
        g_shots.shots = {Shot{kFirstLoss - 5800, "power", {}, kWholeFrame, true},
                         Shot{kFirstLoss - 1000, "displays", {}, kWholeFrame, true}};
        openPowerShields(kFirstLoss - 7000);
        key(kFirstLoss - 5500, kT);
        key(kFirstLoss - 4000, kKeypadStar);
        key(kFirstLoss - 3500, kTab);
        for (u32 round = 0; round < 3; ++round) {
            if (static_cast<int>(round % 2) == index) continue;
            const u32 at = kFirstLoss + round * kRoundLength;
            key(at, kEnter);
            for (size_t i = 0; i < sizeof kSelfDestruct; ++i)
                key(at + 300 + 150 * static_cast<u32>(i), kSelfDestruct[i]);
            key(at + 2500, kEnter);
        }
        if (index == 0) {
            key(kDuelOver + 3000, kEscape);
            clickAt(kDuelOver + 3800, kColumnX, columnY(kQuitMissionSlot));
            key(kDuelOver + 4500, kC);
            quitFromTitle(kDuelOver + 9000);
        } else {
            quitFromTitle(kDuelOver + 12000);
        }
    };
    giveUp = std::chrono::seconds(600);
    duel.shieldsDown = true;
    const std::vector<Run> runs =
        play({{"Mara", true}, {"Ivo", false}}, Link::Udp, kRoundsChannel, Mission::Duel);
    ASSERT_EQ(runs.size(), 2u);
    for (const Run& r : runs) {
        SCOPED_TRACE(r.player.callSign);
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_TRUE(has(r.lines, "rounds 3 shields 0")) << r.log;
        for (const char* line : {"round 1", "round 2", "round 3", "round 1 won by Mara",
                                 "round 2 won by Ivo", "round 3 won by Mara"})
            EXPECT_TRUE(has(r.lines, line)) << line << "\n" << r.log;
        EXPECT_EQ(testsupport::readText(r.directory + "/ships.txt"),
                  "ships 2 shielded 0 player 1\nships 2 shielded 0 player 1\n"
                  "ships 2 shielded 0 player 1\n");
        EXPECT_EQ(readConsoleText(rawFrame(r.directory + "/shot-power.raw"), kPowerLine),
                  "SHIELDS: OFF");
        const std::vector<u16> displays = rawFrame(r.directory + "/shot-displays.raw");
        for (const Area& panel : {kMainPanel, kTargetPanel}) {
            EXPECT_EQ(readConsoleText(displays, Area{panel.x, panel.y + 28, panel.width, 30}, true),
                      "SHUTTLE");
            EXPECT_EQ(ringColour(coloursIn(displays, panel)), 0) << "no shield ring";
        }
    }
    EXPECT_TRUE(has(runs[0].lines, "won")) << runs[0].log;
    EXPECT_FALSE(has(runs[1].lines, "won")) << runs[1].log;
    EXPECT_NE(runs[1].log.find("network closed"), std::string::npos) << "the loser went home";
}

// ---- leaving the duel through its menu ----

// The first player leaves the duel; the other, told so, leaves after its
// report has gone, alone in the duel by then.
constexpr u32 kFirstLeaves = kStart + 24000;
constexpr u32 kOtherLeaves = kFirstLeaves + 7000;
// From a player's Escape: the main menu's shot (the pointer back where the
// title page has it), New Game, and the first flight's quit from its menu.
constexpr u32 kMenuShotAfter = 5000;
constexpr u32 kNewGameAfter = 6500;
constexpr u32 kFlightQuitAfter = 12500;
// The crew's report in the middle of the bridge's view, while it shows.
constexpr Crop kReportBox{170, 204, 300, 72};
constexpr u32 kReportShotAfter = 3500;
// The title page's animations (the logo, the menu's icon and its corner),
// whose frames go with the time the menu has been open.
constexpr Crop kTitleAnimations[] = {{118, 167, 218, 174}, {52, 60, 24, 24}, {450, 369, 141, 52}};

// A frame with the title page's animations as another frame shows them.
std::vector<u16> withAnimationsOf(std::vector<u16> frame, const std::vector<u16>& other) {
    for (const Crop& c : kTitleAnimations)
        for (int y = c.y; y < c.y + c.height; ++y) {
            const size_t at = static_cast<size_t>(y) * kWidth + static_cast<size_t>(c.x);
            std::copy_n(other.begin() + static_cast<std::ptrdiff_t>(at), c.width,
                        frame.begin() + static_cast<std::ptrdiff_t>(at));
        }
    return frame;
}

struct DuelExit {
    const char* name;
    int first;    // the player who leaves first: 0 the host, 1 the joiner
    int channel;  // of its own, so that the cases can run side by side
};
void PrintTo(const DuelExit& c, std::ostream* out) { *out << c.name; }

class DuelExits : public NetworkGames, public ::testing::WithParamInterface<DuelExit> {
protected:
    // Escape, Quit Mission and C from `time`; the main menu's shot, then New
    // Game, and the first flight quit from its menu (Quit, then C).
    void leaveTheDuel(u32 time) {
        key(time, kEscape);
        clickAt(time + 800, kColumnX, columnY(kQuitMissionSlot));
        key(time + 1500, kC);
        moveTo(time + 3000, kWidth / 2, kHeight / 2);
        g_shots.shots.push_back(
            FrameShots::Shot{time + kMenuShotAfter, "menu", {}, kWholeFrame, true});
        clickAt(time + kNewGameAfter, kColumnX, columnY(kNewGameSlot));
        key(time + kFlightQuitAfter, kEscape);
        clickAt(time + kFlightQuitAfter + 900, kColumnX, columnY(kQuitSlot));
        key(time + kFlightQuitAfter + 1800, kC);
    }
};

// A duel left through its menu on each side in turn: the player who leaves
// first and then the other come back to the main menu as the game starts
// with it (the title page's reference, its animations aside), and each
// flies the first flight from it. The player left behind is told by the
// crew that the other has left and the duel is won, whether the host or
// the joiner left.
TEST_P(DuelExits, QuitMissionOnEachSideBringsBackTheMainMenuAndTellsTheOther) {
    const DuelExit& c = GetParam();
    flight = [this, c](int index) {
        if (index != c.first)
            g_shots.shots.push_back(
                FrameShots::Shot{kFirstLeaves + kReportShotAfter, "report", {}, kReportBox});
        leaveTheDuel(index == c.first ? kFirstLeaves : kOtherLeaves);
    };
    giveUp = std::chrono::seconds(600);
    const std::vector<Run> runs =
        play({{"Mara", true}, {"Ivo", false}}, Link::Udp, c.channel, Mission::Duel);
    ASSERT_EQ(runs.size(), 2u);
    // The title page as the game starts, here: its animations' frames.
    prepareRun();
    catcher.catchBefore = kStart + 3000;
    quitFromTitle(kStart + 4000);
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(catcher.frame.size(), static_cast<size_t>(kWidth) * kHeight);
    EXPECT_MATCHES_REFERENCE("app/title_page.png", framePng());

    const Run& first = runs[static_cast<size_t>(c.first)];
    const Run& other = runs[static_cast<size_t>(1 - c.first)];
    for (const Run& r : runs) {
        SCOPED_TRACE(r.player.callSign);
        EXPECT_EQ(r.status, 0) << r.log;
        EXPECT_TRUE(has(r.lines, "started")) << r.log;
        const size_t quitMission = r.log.find("SCRIPT DEBUG: quit mission");
        ASSERT_NE(quitMission, std::string::npos) << r.log;
        EXPECT_NE(r.log.find("network closed", quitMission), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("Copying mission 1 data files", quitMission), std::string::npos)
            << "New Game flew the first flight";
        std::vector<u16> menu = rawFrame(r.directory + "/shot-menu.raw");
        ASSERT_EQ(menu.size(), catcher.frame.size()) << "no shot of the main menu";
        menu = withAnimationsOf(std::move(menu), catcher.frame);
        EXPECT_MATCHES_REFERENCE("app/title_page.png",
                                 pngwriter::encode565(menu.data(), kWidth, kHeight, kWidth));
    }
    EXPECT_TRUE(has(other.lines, "event 3 " + first.player.callSign)) << other.log;
    EXPECT_TRUE(has(other.lines, "won")) << other.log;
    EXPECT_FALSE(has(first.lines, "won")) << first.log;
    EXPECT_MATCHES_REFERENCE(std::string("app/duel_") + c.name + "_report.png",
                             testsupport::readFile(other.directory + "/shot-report.png"));
}

INSTANTIATE_TEST_SUITE_P(Duel, DuelExits,
                         ::testing::Values(DuelExit{"host_leaves", 0, 7},
                                           DuelExit{"joiner_leaves", 1, 8}),
                         [](const ::testing::TestParamInfo<DuelExit>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace wholegame
