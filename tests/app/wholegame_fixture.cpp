#include "app/wholegame_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "game/gameloop.h"
#include "game/gamemain.h"
#include "host/headless/headless.h"
#include "host/process.h"
#include "krx/gfx/screen.h"
#include "png/png_writer.h"
#include "shell/frameclock.h"
#include "shell/steptrace.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace fs = std::filesystem;

namespace wholegame {
namespace {

std::vector<std::string> gameEntries() {
    std::vector<std::string> entries;
    std::stringstream list(ZOR_GAME_ENTRIES);
    std::string entry;
    while (std::getline(list, entry, ','))
        if (!entry.empty()) entries.push_back(entry);
    return entries;
}

}  // namespace

void FrameCatcher::present(const host::LockedSurface& front, const host::PaletteEntry*) {
    ++presents;
    const u32 now = host::headless::devices().clock.now();
    if (now >= catchBefore || front.width != kWidth || front.height != kHeight ||
        front.format.bits != 16)
        return;
    frame.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&frame[static_cast<size_t>(y) * kWidth],
                    front.pixels + static_cast<size_t>(y) * front.pitch, kWidth * sizeof(u16));
    frameTime = now;
}

void FrameSeries::present(const host::LockedSurface& front, const host::PaletteEntry*) {
    const u32 now = host::headless::devices().clock.now();
    settle(now);
    if (front.width != kWidth || front.height != kHeight || front.format.bits != 16) return;
    last_.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&last_[static_cast<size_t>(y) * kWidth],
                    front.pixels + static_cast<size_t>(y) * front.pitch, kWidth * sizeof(u16));
}

void FrameSeries::settle(u32 now) {
    for (auto it = wanted_.begin(); it != wanted_.end();) {
        if (it->first > now) {
            ++it;
            continue;
        }
        if (!last_.empty()) {
            frames[it->second] = last_;
            if (const char* dump = std::getenv("ZOR_FRONT_DUMP")) {
                const std::vector<u8> png =
                    pngwriter::encode565(last_.data(), kWidth, kHeight, kWidth);
                std::ofstream(std::string(dump) + "/" + it->second + ".png", std::ios::binary)
                    .write(reinterpret_cast<const char*>(png.data()),
                           static_cast<std::streamsize>(png.size()));
            }
        }
        it = wanted_.erase(it);
    }
}

std::map<u16, int> coloursIn(const std::vector<u16>& frame, const Area& area) {
    std::map<u16, int> colours;
    if (frame.size() != static_cast<size_t>(kWidth) * kHeight) return colours;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            ++colours[frame[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]];
    return colours;
}

namespace {
// A colour's components on one scale, 0..31.
struct Rgb {
    int r, g, b;
};
Rgb rgbOf(u16 c) { return {c >> 11, (c >> 6) & 31, c & 31}; }
}  // namespace

int warmPixels(const std::map<u16, int>& colours) {
    int n = 0;
    for (const auto& [c, count] : colours) {
        const Rgb rgb = rgbOf(c);
        if (rgb.r >= 6 && rgb.g <= rgb.r + 2 && 4 * rgb.b <= rgb.r) n += count;
    }
    return n;
}

u16 ringColour(const std::map<u16, int>& colours) {
    u16 ring = 0;
    int most = 0;
    for (const auto& [c, count] : colours) {
        const Rgb rgb = rgbOf(c);
        if (rgb.b > rgb.r && rgb.b > rgb.g && count > most) {
            ring = c;
            most = count;
        }
    }
    return ring;
}

bool missingFileLine(const std::string& line) {
    if (line.find("...creating.") != std::string::npos) return false;
    static const char* const kSigns[] = {"ouldn't find", "ouldn't open", "ouldn't load",
                                         "not found",    "No such file", "missing"};
    for (const char* sign : kSigns)
        if (line.find(sign) != std::string::npos) return true;
    return false;
}

void expectEveryFileFound(const std::string& gameDirectory) {
    const std::string log = testsupport::readText(gameDirectory + "/zordbg.txt");
    EXPECT_FALSE(log.empty()) << "no debug log";
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(missingFileLine(line)) << line;
}

float playerAngleTo(const char* objectName) {
    const ShipRecord* player = shipGetPlayer();
    if (!player || !player->object || !objectName) return -1.0f;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o)) {
        const char* name = objmgrGetName(o);
        const Object3D* body = objmgrGetObject3D(o);
        if (!name || !body || std::strcmp(name, objectName) != 0) continue;
        const Point3D ahead{0.0f, 0.0f, 1.0f};
        Point3D heading;
        vecMulMatrix(&ahead, &player->object->orientation, &heading);
        const Point3D& from = player->object->position;
        const Point3D to{body->position.x - from.x, body->position.y - from.y,
                         body->position.z - from.z};
        const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        if (length <= 0.0f) return 0.0f;
        const float c = (heading.x * to.x + heading.y * to.y + heading.z * to.z) / length;
        return std::acos(std::clamp(c, -1.0f, 1.0f));
    }
    return -1.0f;
}

void TurnToward::start(u8 scan, u32 time, const char* name, float angle) {
    startAbeam(scan, time, name, 0.0f, angle);
    host::headless::devices().input.press(time, scan);
    pressed = true;
}

void TurnToward::startAbeam(u8 scan, u32 time, const char* name, float off, float angle) {
    key = scan;
    from = time;
    body = name;
    within = angle;
    abeam = off;
    pressed = false;
    done = false;
}

void TurnToward::step() {
    if (done || !key) return;
    const u32 now = host::headless::devices().clock.now();
    if (now < from) return;
    const float angle = playerAngleTo(body);
    if (!pressed) {
        if (angle < abeam) return;
        host::headless::devices().input.press(now, key);
        pressed = true;
        return;
    }
    if (angle < 0.0f || angle > within) return;
    host::headless::devices().input.release(now, key);
    done = true;
}

size_t audibleSamples() {
    size_t audible = 0;
    for (host::NullSoundBuffer* b : host::headless::devices().sound.buffers()) {
        if (b->format().bits != 16) continue;
        const std::vector<u8>& bytes = b->captured();
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) audible += bytes[i] || bytes[i + 1];
    }
    return audible;
}

std::map<std::string, std::string> snapshot(const std::string& directory) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(directory, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& p = it->path();
        std::string what = it->is_directory() ? "dir" : std::to_string(fs::file_size(p, error));
        what += " " + std::to_string(fs::last_write_time(p, error).time_since_epoch().count());
        files[fs::relative(p, directory, error).string()] = what;
    }
    return files;
}

std::map<std::string, std::string> snapshotBuiltGame() {
    std::map<std::string, std::string> files;
    for (const std::string& entry : gameEntries()) {
        const fs::path path = fs::path(ZOR_GAME_DIR) / entry;
        std::error_code error;
        files[entry] =
            fs::is_directory(path, error) ? "dir" : std::to_string(fs::file_size(path, error));
        files[entry] +=
            " " + std::to_string(fs::last_write_time(path, error).time_since_epoch().count());
        if (fs::is_directory(path, error))
            for (const auto& [name, what] : snapshot(path.string()))
                files[entry + "/" + name] = what;
    }
    return files;
}

void endRunAfter(u32 now, u32 deadline) {
    constexpr u32 kGrace = 30000;
    if (now <= deadline) return;
    gameQuit();
    if (now - deadline < kGrace) return;
    std::fprintf(stderr, "The run still goes on %u ms after its deadline: it lost its way.\n",
                 now - deadline);
    std::fflush(stderr);
    std::_Exit(1);
}

void copyBuiltGame(const std::string& directory) {
    for (const std::string& entry : gameEntries()) {
        const fs::path from = fs::path(ZOR_GAME_DIR) / entry;
        ASSERT_TRUE(fs::exists(from)) << from << " is missing: build the sample data";
        fs::copy(from, fs::path(directory) / entry, fs::copy_options::recursive);
    }
}

void WholeGame::SetUp() {
    ModuleTest::SetUp();
    copyGame();
    programPath = game.path() + "/zor";
    prepareRun();
}

void WholeGame::copyGame() {
    std::error_code error;
    for (const auto& it : fs::directory_iterator(game.path(), error)) fs::remove_all(it.path());
    copyBuiltGame(game.path());
}

void WholeGame::prepareRun() {
    dev = &host::headless::install();
    testsupport::resetAllModules();
    video_set_layer_hooks(nullptr);
    host::clearExitHooks();
    dev->process.setProgramPath(programPath);
    ASSERT_TRUE(dev->process.setCurrentDirectory(elsewhere.path()));
    dev->clock.set(kStart);
    catcher = FrameCatcher{};
    dev->display.setPresenter(&catcher);
    pointerX_ = kWidth / 2;
    pointerY_ = kHeight / 2;
}

void WholeGame::TearDown() {
    setStepTraceSink(nullptr);
    dev->display.setPresenter(nullptr);
    testsupport::resetAllModules();
    video_set_layer_hooks(nullptr);
    host::clearExitHooks();
    ModuleTest::TearDown();
}

int WholeGame::run(std::vector<std::string> switches) {
    switches.insert(switches.begin(), programPath);
    std::vector<char*> argv;
    for (std::string& s : switches) argv.push_back(s.data());
    return gameMain(static_cast<int>(argv.size()), argv.data());
}

void WholeGame::moveTo(u32 time, int x, int y) {
    dev->input.mouseMove(time, x - pointerX_, y - pointerY_);
    pointerX_ = x;
    pointerY_ = y;
}

void WholeGame::clickAt(u32 time, int x, int y) {
    moveTo(time, x, y);
    dev->input.mouseButtons(time + 50, true, false);
    dev->input.mouseButtons(time + 150, false, false);
}

void WholeGame::chooseMission(u32 time, int row) {
    // The column's button works at its press; the release follows while
    // the press's beep still sounds.
    const u32 keys = time - kListActivationMs - 1 - 200 * static_cast<u32>(row);
    moveTo(keys - 300, kColumnX, columnY(kMissionsSlot));
    dev->input.mouseButtons(keys - 250, true, false);
    dev->input.mouseButtons(keys - 220, false, false);
    moveTo(keys - 150, 130, 220);
    // The row, with the arrow key; the list takes it once the keys have
    // rested for its activation delay.
    for (int i = 0; i <= row; ++i) {
        dev->input.press(keys + 200 * static_cast<u32>(i), kDown);
        dev->input.release(keys + 200 * static_cast<u32>(i) + 50, kDown);
    }
}

void WholeGame::createMission(u32 time, bool flyPatrolShip) {
    chooseMission(time, kCreateRow);
    clickAt(time + 200, 176, 216);
    clickAt(time + 900, 300, 140);
    clickAt(time + 1600, 176, 336);
    clickAt(time + 2300, 347, 377);
    if (flyPatrolShip) clickAt(time + 3200, 130, 245);
    clickAt(time + (flyPatrolShip ? 3900 : 3200), 347, 377);
}

void WholeGame::key(u32 time, u8 scan, u32 hold) {
    dev->input.press(time, scan);
    dev->input.release(time + hold, scan);
}

void WholeGame::quitFromTitle(u32 time) {
    key(time, kEscape, 100);
    key(time + 400, kC, 100);
}

std::vector<u8> WholeGame::framePng() const {
    if (catcher.frame.empty()) return {};
    return pngwriter::encode565(catcher.frame.data(), kWidth, kHeight, kWidth);
}

}  // namespace wholegame
