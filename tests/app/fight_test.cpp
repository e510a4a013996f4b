// The whole fight of the sample game: zor's own start-up in a temporary
// copy of the sample game, the mission "Scene", in which the script orders
// the shuttle and the patrol ship to attack each other (learning and
// saving at the hardest AI level) while the scene camera, the player's
// ship, keeps the shuttle in view; the custom mission, whose ships fight
// back when hit; and the first flight, fought by a player's hands on the
// README's keys until the patrol ship breaks up (once aimed from the
// ships' positions, once from what the screen shows), and ended with both
// ships lost. Every choice of a plan node, every hit and the patrol ship's
// cloak are watched while the game runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "ai/flight/shipagent.h"
#include "ai/kernel/learning.h"
#include "ai/kernel/plan.h"
#include "app/flight_keys.h"
#include "app/screen_pilot.h"
#include "app/wholegame_fixture.h"
#include "engine3d/math3d.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "frontend/message.h"
#include "host/headless/headless.h"
#include "png/png_writer.h"
#include "shell/steptrace.h"
#include "ship/bridge/target.h"
#include "ship/combat/damage.h"
#include "ship/combat/death.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "toolkit/history.h"

namespace wholegame {
namespace {

namespace fs = std::filesystem;

constexpr u32 kFightSeconds = 40;
constexpr float kTorpedoReach = 100.0f;  // from the ship's centre
const char* const kShuttle = "Aldebaran";
const char* const kPatrol = "Vesk";
// The pair's learned weights, below the game directory.
const char* const kShuttleFile = "ships/shtl/shtlvesk.lrn";
const char* const kPatrolFile = "ships/vesk/veskshtl.lrn";
const char* const kPatrolPoints = "ships/vesk/vesk.atk";

float hullOf(const ShipRecord* ship) {
    const ShipResource* hull = shipFindResource(ship, "Hull");
    return hull ? hull->health : 0.0f;
}

// What one run of the fight showed.
struct Watch {
    std::string trace;                                 // one line per choice
    std::map<std::string, std::set<int>> chosen;       // plan numbers chosen, by ship
    std::map<std::string, int> beamHits, torpedoHits;  // by the ship hit
    std::vector<float> hullWhenEvading;                // the patrol ship's hull at each "Evade"
    int cloaks = 0, decloaks = 0;                      // the patrol ship's
    bool patrolCloaked = false;
};
Watch g_watch;

void onChoice(const RPlan* node, const RPlan* chosen) {
    auto* agent = dynamic_cast<RShipIA*>(node->agent);
    const ShipRecord* ship = agent ? agent->Ship() : nullptr;
    const std::string name = ship ? ship->name : "?";
    const int number = chosen->learning ? chosen->learning->planNumber : -1;
    char line[200];
    std::snprintf(line, sizeof line, "%u %s %s > %s (%d)\n",
                  host::headless::devices().clock.now() - kStart, name.c_str(), node->Name(),
                  chosen->Name(), number);
    g_watch.trace += line;
    if (number >= 0) g_watch.chosen[name].insert(number);
    if (name == kPatrol && std::strcmp(chosen->Name(), "Evade") == 0)
        g_watch.hullWhenEvading.push_back(hullOf(ship));
}

void onDamage(ShipRecord* ship, int amount, int weaponKind, ShipRecord* attacker) {
    if (ship && attacker && amount > 0 && weaponKind == kWeaponBeam) ++g_watch.beamHits[ship->name];
}

// Passes the frames on to the catcher and looks at the ships after each.
class Watcher final : public host::Presenter {
public:
    explicit Watcher(host::Presenter* inner) : inner_(inner) {}
    void modeChanged(int w, int h, int bits) override { inner_->modeChanged(w, h, bits); }
    void present(const host::LockedSurface& front, const host::PaletteEntry* palette) override {
        inner_->present(front, palette);
        if (!registered_ && shipGetNext(nullptr)) {
            // Once the mission's ships are there, the ship module's start
            // is behind.
            shipDamageCallback(onDamage);
            registered_ = true;
        }
        // A torpedo that ends within reach of the other ship has hit it
        // (or burst beside it): hits on shields are not reported to the
        // damage callbacks.
        // (A record freed and made again for a new torpedo in one frame is
        // told apart by its age.)
        std::map<const ShotRecord*, Flying> now;
        for (ShotRecord* s = shotGetNext(nullptr); s; s = shotGetNext(s))
            now[s] = {s->owner, s->position, s->age};
        for (const auto& [shot, flying] : flying_) {
            const auto still = now.find(shot);
            if (still != now.end() && still->second.owner == flying.owner &&
                still->second.age >= flying.age)
                continue;
            for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = shipGetNext(ship)) {
                if (ship == flying.owner || !ship->object) continue;
                const Point3D& a = flying.at;
                const Point3D& b = ship->object->position;
                const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
                if (dx * dx + dy * dy + dz * dz < kTorpedoReach * kTorpedoReach)
                    ++g_watch.torpedoHits[ship->name];
            }
        }
        flying_ = std::move(now);
        if (hitAt && !hit && host::headless::devices().clock.now() >= hitAt) hitPatrol();
        for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = shipGetNext(ship)) {
            if (std::strcmp(ship->name, kPatrol) != 0) continue;
            const bool cloaked = (ship->flags & kShipCloaked) != 0;
            if (cloaked && !g_watch.patrolCloaked) ++g_watch.cloaks;
            if (!cloaked && g_watch.patrolCloaked) ++g_watch.decloaks;
            g_watch.patrolCloaked = cloaked;
        }
    }

    u32 hitAt = 0;  // when the patrol ship is hit by the player's ship (0: never)
    bool hit = false;

private:
    // Two hits from the player's ship, reported to the damage callbacks.
    void hitPatrol() {
        ShipRecord* patrol = nullptr;
        for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = shipGetNext(ship))
            if (std::strcmp(ship->name, kPatrol) == 0) patrol = ship;
        ShipRecord* player = shipGetPlayer();
        if (!patrol || !player) return;
        for (int i = 0; i < 2; ++i) shipCallDamageCallbacks(patrol, 10, kWeaponTorpedo, player);
        hit = true;
    }

    host::Presenter* inner_;
    struct Flying {
        const ShipRecord* owner;
        Point3D at;
        i32 age;
    };
    bool registered_ = false;
    std::map<const ShotRecord*, Flying> flying_;  // the torpedoes of the last frame
};

// A learning file: per plan number, the reward and the harm weights.
struct Weights {
    std::vector<float> reward, harm;
    bool operator==(const Weights&) const = default;
};
using LearningRecords = std::map<int, Weights>;

// Reads a whole learning file; false for a short or damaged one.
bool readLearning(const std::string& bytes, LearningRecords* out) {
    size_t at = 0;
    auto word = [&](u16* value) {
        if (at + 2 > bytes.size()) return false;
        *value = static_cast<u16>(static_cast<u8>(bytes[at]) << 8 | static_cast<u8>(bytes[at + 1]));
        at += 2;
        return true;
    };
    auto weights = [&](std::vector<float>* list) {
        u16 count = 0;
        if (!word(&count)) return false;
        for (int i = 0; i < count; ++i) {
            u16 high = 0, low = 0;
            if (!word(&high) || !word(&low)) return false;
            const u32 bits = static_cast<u32>(high) << 16 | low;
            float value;
            std::memcpy(&value, &bits, sizeof value);
            list->push_back(value);
        }
        return true;
    };
    u16 version = 0;
    if (!word(&version) || version != kLearningVersion) return false;
    while (at < bytes.size()) {
        u16 id = 0;
        Weights w;
        if (!word(&id) || !weights(&w.reward) || !weights(&w.harm)) return false;
        (*out)[id] = w;
    }
    return true;
}

// A record of the seeds padded with zeros to the length the game keeps.
Weights padded(Weights seed, const Weights& like) {
    seed.reward.resize(like.reward.size(), 0.0f);
    seed.harm.resize(like.harm.size(), 0.0f);
    return seed;
}

class Fight : public WholeGame {
protected:
    void TearDown() override {
        planSetChoiceSink(nullptr);
        WholeGame::TearDown();
    }

    // options.cfg's difficulty line set to the level.
    void setDifficulty(int level) {
        const std::string path = game.path() + "/options.cfg";
        std::string text = testsupport::readText(path);
        text = std::regex_replace(text, std::regex("difficulty = [0-9]"),
                                  "difficulty = " + std::to_string(level));
        std::ofstream(path) << text;
    }

    std::string fileOf(const char* name) const {
        return testsupport::readText(game.path() + "/" + name);
    }
    std::string builtFile(const char* name) const {
        return testsupport::readText(std::string(ZOR_GAME_DIR) + "/" + name);
    }

    // The mission "Scene" for the fight's length from a fresh start of the
    // game; Escape and the quit page then end it. The last frame before
    // the Escape is kept.
    int runFight() {
        prepareRun();
        g_watch = Watch{};
        Watcher watcher(&catcher);
        dev->display.setPresenter(&watcher);
        planSetChoiceSink(onChoice);
        const u32 end = kStart + kFightSeconds * 1000;
        chooseMission(kStart + 1151, kSceneRow);
        catcher.catchBefore = end;
        dev->input.press(end + 500, kEscape);
        dev->input.release(end + 600, kEscape);
        quitFromTitle(end + 1000);
        const int status = run({"-df"});
        dev->display.setPresenter(&catcher);
        planSetChoiceSink(nullptr);
        return status;
    }
};

// The fight at the hardest level, twice from the same start (the second
// run kept from the previous repetition when there is one, see
// anotherRun): the ships
// choose their plans by utility, fly passes, hit with beams and torpedoes,
// the patrol ship cloaks and uncloaks and breaks off once its flee
// condition no longer holds; the learned weights are saved and read back;
// both runs are the same choice for choice, byte for byte and pixel for
// pixel.
TEST_F(Fight, TheSampleFightIsFoughtLearnedAndTheSameOnEveryRun) {
    struct Run {
        Watch watch;
        std::string log, shuttleFile, patrolFile;
        std::vector<u8> frame;
    };
    const auto fight = [&](Run& r) {
        copyGame();
        setDifficulty(2);
        ASSERT_EQ(runFight(), 0);
        r.watch = g_watch;
        r.log = testsupport::readText(game.path() + "/zordbg.txt");
        r.shuttleFile = fileOf(kShuttleFile);
        r.patrolFile = fileOf(kPatrolFile);
        r.frame = framePng();
    };
    Run runs[2];
    fight(runs[0]);
    if (HasFatalFailure()) return;
    runs[1] = anotherRun(runs[0], fight);
    if (HasFatalFailure()) return;
    const Run& a = runs[0];
    const Watch& w = a.watch;
    SCOPED_TRACE(w.trace);

    // Choices by utility below the root, for both ships.
    EXPECT_TRUE(w.trace.find(std::string(kShuttle) + " PRoot > Target") != std::string::npos);
    EXPECT_TRUE(w.trace.find(std::string(kPatrol) + " PRoot > Target") != std::string::npos);
    EXPECT_TRUE(std::regex_search(w.trace, std::regex(" SlugOrStrafe > Repeat(Slug|Strafe)")));
    // Passes: a strafing dive and its veer, or a slug held on the target.
    EXPECT_TRUE(std::regex_search(w.trace, std::regex(" (Strafe|Slug) > ")));
    // Beams and torpedoes hit.
    int beamHits = 0, torpedoHits = 0;
    for (const char* ship : {kShuttle, kPatrol}) {
        beamHits += w.beamHits.count(ship) ? w.beamHits.at(ship) : 0;
        torpedoHits += w.torpedoHits.count(ship) ? w.torpedoHits.at(ship) : 0;
    }
    EXPECT_GT(beamHits, 0);
    EXPECT_GT(torpedoHits, 0);
    // The patrol ship cloaks and comes out of it.
    EXPECT_GT(w.cloaks, 0);
    EXPECT_GT(w.decloaks, 0);
    // It breaks off only once its hull is below 80%: its flee condition
    // (hull at 80% or more) rules evasion out while it holds.
    ASSERT_FALSE(w.hullWhenEvading.empty()) << "the patrol ship never broke off";
    for (float hull : w.hullWhenEvading) EXPECT_LT(hull, 0.8f);
    EXPECT_TRUE(a.log.find("stopped by") == std::string::npos) << "an AI tick threw";

    // The learned weights were written at the end and read whole: the
    // numbers a ship chose have moved from their seeds, the others not.
    struct Pair {
        const char* ship;
        const char* file;
        const std::string& bytes;
    };
    const Pair pairs[] = {{kShuttle, kShuttleFile, a.shuttleFile},
                          {kPatrol, kPatrolFile, a.patrolFile}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.file);
        LearningRecords seeds, learned;
        ASSERT_TRUE(readLearning(builtFile(p.file), &seeds));
        ASSERT_TRUE(readLearning(p.bytes, &learned)) << "the saved file reads whole";
        const std::set<int>& chosen = w.chosen.at(p.ship);
        int moved = 0;
        for (const auto& [number, weights] : learned) {
            const Weights seed =
                padded(seeds.count(number) ? seeds.at(number) : Weights{}, weights);
            if (!chosen.count(number))
                EXPECT_EQ(weights, seed) << "plan " << number << " was never chosen";
            else
                moved += weights != seed;
        }
        EXPECT_GT(moved, 0) << "no chosen plan learned";
    }

    // The second run is the first one again.
    EXPECT_EQ(runs[1].watch.trace, w.trace);
    EXPECT_TRUE(runs[1].shuttleFile == a.shuttleFile);
    EXPECT_TRUE(runs[1].patrolFile == a.patrolFile);
    EXPECT_TRUE(runs[1].frame == a.frame);
    EXPECT_MATCHES_REFERENCE("app/fight.png", a.frame);
    // The README shows the same picture.
    if (const char* update = std::getenv("ZOR_UPDATE_REFERENCES");
        update && std::string(update) == "1")
        std::ofstream(std::string(ZOR_TEST_SOURCE_DIR) + "/../docs/fight.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(a.frame.data()),
                   static_cast<std::streamsize>(a.frame.size()));
    EXPECT_EQ(testsupport::readFile(std::string(ZOR_TEST_SOURCE_DIR) + "/../docs/fight.png"),
              a.frame)
        << "docs/fight.png is the reference frame (ZOR_UPDATE_REFERENCES=1 writes both)";
}

// Below the hardest level nothing is learned or saved, and a damaged file
// does not stop the fight: a learning file cut short keeps what it read,
// a damaged attack-point file is analysed again and rewritten.
TEST_F(Fight, DamagedFilesAndSavingOffLeaveTheFightGoingOn) {
    setDifficulty(1);
    const std::string seeds = fileOf(kShuttleFile);
    const std::string cut = seeds.substr(0, seeds.size() - 3);
    std::ofstream(game.path() + "/" + kShuttleFile, std::ios::binary) << cut;
    // The patrol ship's points: the right version, then a record count
    // larger than the file holds.
    const char damaged[] = {0, 110, 0x7F, 0, 1, 2, 3};
    std::ofstream(game.path() + "/" + kPatrolPoints, std::ios::binary)
        .write(damaged, sizeof damaged);
    const std::string patrolSeeds = fileOf(kPatrolFile);

    ASSERT_EQ(runFight(), 0);
    const std::string log = testsupport::readText(game.path() + "/zordbg.txt");
    SCOPED_TRACE(g_watch.trace);
    EXPECT_EQ(fileOf(kShuttleFile), cut) << "nothing saved below the hardest level";
    EXPECT_EQ(fileOf(kPatrolFile), patrolSeeds);
    const std::string points = fileOf(kPatrolPoints);
    ASSERT_GT(points.size(), 4u);
    EXPECT_EQ(points.substr(0, 4), std::string("\0\x6E\0\x0E", 4))
        << "the fourteen points analysed again and written";
    EXPECT_TRUE(log.find("Scanning (persistent) attack points") != std::string::npos);
    EXPECT_TRUE(g_watch.trace.find(std::string(kShuttle) + " PRoot > ") != std::string::npos);
    EXPECT_TRUE(g_watch.trace.find(std::string(kPatrol) + " PRoot > ") != std::string::npos);
    int hits = 0;
    for (const auto& [ship, n] : g_watch.beamHits) hits += n;
    EXPECT_GT(hits, 0) << "the fight went on";
    EXPECT_TRUE(log.find("stopped by") == std::string::npos) << "an AI tick threw";
}

// "Create a mission": the shuttle (flown by the player) against the patrol
// ship. The patrol ship keeps its course until it is hit by the player's
// ship (a hit reported as the weapons report one); then it fights back,
// ordered once however often it is hit.
TEST_F(Fight, InACustomMissionAShipFiredUponFightsBack) {
    constexpr int kCreateRow = 2;
    prepareRun();
    g_watch = Watch{};
    Watcher watcher(&catcher);
    dev->display.setPresenter(&watcher);
    planSetChoiceSink(onChoice);
    u32 t = kStart + 1500;
    chooseMission(t, kCreateRow);
    t += 1700;
    // The shuttle in team 1, the patrol ship in team 2; Start, then Start
    // again with the shuttle picked (the create-mission page's places).
    for (const auto& [x, y] :
         {std::pair{176, 216}, {300, 140}, {176, 336}, {347, 377}, {347, 377}}) {
        clickAt(t, x, y);
        t += 800;
    }
    t += 5000;
    watcher.hitAt = t;
    t += 8000;
    dev->input.press(t, kEscape);
    dev->input.release(t + 100, kEscape);
    quitFromTitle(t + 500);
    ASSERT_EQ(run({"-df"}), 0);
    dev->display.setPresenter(&catcher);
    planSetChoiceSink(nullptr);
    const std::string log = testsupport::readText(game.path() + "/zordbg.txt");
    SCOPED_TRACE(g_watch.trace);
    ASSERT_TRUE(watcher.hit) << "the mission's ships were not found";
    const std::string order = "Vesk ordered to attack Aldebaran";
    const size_t first = log.find(order);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(order, first + 1), std::string::npos) << "ordered once";
    const size_t choice = g_watch.trace.find(std::string(kPatrol) + " PRoot > ");
    ASSERT_NE(choice, std::string::npos) << "the patrol ship never fought";
    const size_t line = g_watch.trace.rfind('\n', choice);
    const u32 when = static_cast<u32>(
        std::stoul(g_watch.trace.substr(line == std::string::npos ? 0 : line + 1)));
    EXPECT_GE(when + kStart, watcher.hitAt) << "it fought before it was hit";
}

ShipRecord* shipNamed(const char* name) {
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
        if (std::strcmp(s->name, name) == 0) return s;
    return nullptr;
}

// A player's hands on the README's keys in the first flight: keypad * takes
// the patrol ship as the target, and after each cloak the key the README
// names for it, pressed once at once (while it is cloaked, that press
// takes an asteroid or a body) and every half second once it shows until
// it is the target again; the keypad turns
// and pitches the shuttle toward the point where a bolt would meet it, the
// digits keep a fighting speed (too close, away at speed first), Alt fires
// the beams and Ctrl the torpedoes while it lies ahead.
class Pilot {
public:
    u32 from = 0;                         // fake-clock time the hands go on the keys
    u8 retakeKey = 0;                     // the README's key after a cloak
    int cloaks = 0;                       // the patrol ship's cloaks seen
    int retakes = 0;                      // times it was the target again after one
    int mostPresses = 0;                  // most presses after a cloak to retake it once it shows
    bool destroyed = false;               // the patrol ship broke up
    bool lost = false;                    // the shuttle broke up first
    std::map<std::string, int> boltHits;  // bolts cut on a ship, by firer
    std::set<std::string> firing;         // the ships whose bolts flew

    void step() {
        countHits();
        const u32 now = host::headless::devices().clock.now();
        if (now < from || destroyed || lost) return;
        ShipRecord* player = shipGetPlayer();
        ShipRecord* patrol = shipNamed(kPatrol);
        if (!player || std::strcmp(player->name, kShuttle) != 0) {
            lost = player != nullptr;
            return;
        }
        if (!patrol || (patrol->flags & kShipDying)) {
            destroyed = true;
            hold(now, yawKey_, 0);
            hold(now, pitchKey_, 0);
            return;
        }
        const bool cloaked = (patrol->flags & kShipCloaked) != 0;
        const bool onTarget = player->target && player->target->type == kTargetShip &&
                              player->target->pointer == patrol;
        if (cloaked && !wasCloaked_) {
            ++cloaks;
            afterCloak_ = true;
            pressedInCloak_ = false;
            shownPresses_ = 0;
        }
        wasCloaked_ = cloaked;
        if (onTarget && afterCloak_) ++retakes;
        if (onTarget) afterCloak_ = false;
        // Once while it is cloaked (the press takes what else is there),
        // then every half second once it shows.
        const bool press = !cloaked || (afterCloak_ && !pressedInCloak_);
        if (!onTarget && press && now >= nextTarget_) {
            tapKey(now, afterCloak_ ? retakeKey : kPadStar, kPilotTap);
            nextTarget_ = now + 500;
            if (cloaked) pressedInCloak_ = true;
            if (afterCloak_ && !cloaked) mostPresses = std::max(mostPresses, ++shownPresses_);
        }
        const Point3D local = leadInShipAxes(player, patrol, now);
        const float dist = std::sqrt(local.x * local.x + local.y * local.y + local.z * local.z);
        if (dist < 400.0f) extending_ = true;
        if (dist > 1500.0f) extending_ = false;
        const Point3D steer = extending_ ? Point3D{-local.x, -local.y, -local.z} : local;
        const float yaw = std::atan2(steer.x, steer.z);
        const float pitch = std::atan2(steer.y, steer.z);
        hold(now, yawKey_, yaw > 0.02f ? kPadRight : yaw < -0.02f ? kPadLeft : 0);
        hold(now, pitchKey_, pitch > 0.02f ? kPadDown : pitch < -0.02f ? kPadUp : 0);
        const float off = std::acos(std::clamp(local.z / std::max(dist, 1.0f), -1.0f, 1.0f));
        if (!cloaked && off < 0.4f && dist < 3000.0f && now >= nextBeam_) {
            tapKey(now, kAlt, kPilotTap);
            nextBeam_ = now + 300;
        }
        if (!cloaked && off < 0.3f && dist < 2500.0f && now >= nextTorpedo_) {
            tapKey(now, kCtrl, kPilotTap);
            nextTorpedo_ = now + 1500;
        }
        const int want = extending_       ? 8
                         : off > 0.5f     ? 0
                         : dist > 2000.0f ? 4
                         : dist > 1000.0f ? 2
                                          : 1;
        if (want != speed_ && now >= nextSpeed_) {
            tapKey(now, want ? static_cast<u8>(kDigit1 + want - 1) : kStop, kPilotTap);
            speed_ = want;
            nextSpeed_ = now + 500;
        }
    }

private:
    // Holds `want` (0: none) in place of the key held now.
    static void hold(u32 now, u8& held, u8 want) {
        if (held == want) return;
        if (held) host::headless::devices().input.release(now, held);
        if (want) host::headless::devices().input.press(now, want);
        held = want;
    }

    // Where a bolt fired now meets the patrol ship, from its motion since
    // the last step (a bolt's front starts 400 units out and leaves a step
    // after it is fired), in the shuttle's own axes.
    Point3D leadInShipAxes(const ShipRecord* player, const ShipRecord* patrol, u32 now) {
        const Point3D& p = player->object->position;
        const Point3D& q = patrol->object->position;
        Point3D v{0.0f, 0.0f, 0.0f};
        if (lastSeen_ && now > lastSeen_) {
            const float dt = static_cast<float>(now - lastSeen_) / 1000.0f;
            v = Point3D{(q.x - lastAt_.x) / dt, (q.y - lastAt_.y) / dt, (q.z - lastAt_.z) / dt};
        }
        if (now != lastSeen_) {
            lastAt_ = q;
            lastSeen_ = now;
        }
        Point3D to{q.x - p.x, q.y - p.y, q.z - p.z};
        float flight = 0.0f;
        for (int i = 0; i < 6 && player->primaryVelocity > 0.0f; ++i) {
            const float t = flight + 0.05f;
            to = Point3D{q.x + v.x * t - p.x, q.y + v.y * t - p.y, q.z + v.z * t - p.z};
            const float reach = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
            flight = std::max(0.0f, (reach - 400.0f) / player->primaryVelocity);
        }
        Point3D local;
        vecMulMatrixTransposed(&to, &player->object->orientation, &local);
        return local;
    }

    // A bolt is cut where it meets a ship: each cut bolt counted once.
    void countHits() {
        std::set<const ZeltorBeam*> cut;
        for (ZeltorBeam* b = zeltorGetNext(nullptr); b; b = zeltorGetNext(b)) {
            if (b->owner) firing.insert(b->owner->name);
            if ((b->flags & kZeltorCut) && b->owner) {
                cut.insert(b);
                if (!cutBefore_.count(b)) ++boltHits[b->owner->name];
            }
        }
        cutBefore_ = std::move(cut);
    }

    u8 yawKey_ = 0, pitchKey_ = 0;  // held now
    u32 nextBeam_ = 0, nextTorpedo_ = 0, nextSpeed_ = 0, nextTarget_ = 0;
    int speed_ = -1;
    bool extending_ = false;
    bool wasCloaked_ = false, afterCloak_ = false, pressedInCloak_ = false;
    int shownPresses_ = 0;  // presses since the patrol ship showed again
    u32 lastSeen_ = 0;
    Point3D lastAt_{};
    std::set<const ZeltorBeam*> cutBefore_;
};
Pilot g_pilot;
std::function<void(u32)> g_quitAt;

// The key the README names for taking the patrol ship again after a
// cloak ("keypad 0", "keypad \\*"); 0 when it names none.
u8 readmeRetakeKey() {
    const std::string readme =
        testsupport::readText(std::string(ZOR_TEST_SOURCE_DIR) + "/../README.md");
    std::smatch m;
    if (!std::regex_search(readme, m,
                           std::regex(R"(a cloak drops\s+it as the target: keypad (\\\*|\d))")))
        return 0;
    return m[1] == "0" ? kPad0 : kPadStar;
}

// Whether the message history holds a line with the text.
bool historyHas(const char* text) {
    int count = 0;
    char** lines = historyGetAll(&count);
    bool found = false;
    for (int i = 0; i < count && lines; ++i)
        if (lines[i] && std::strstr(lines[i], text)) found = true;
    historyFreeLines(lines, count);
    return found;
}

struct Ending {
    u32 destroyedAt = 0;  // the patrol ship started to die
    bool destroyedSaid = false, homeSaid = false;
    u32 leftAt = 0;  // the flight ended (no player ship any more)
};
Ending g_ending;

// The first flight fought with the README's keys, aiming by eye, until the
// patrol ship breaks up. The crew says so, then that the shuttle heads
// home, and the main menu's title page comes back, whose quit page ends
// the game.
TEST_F(Fight, TheFirstFlightIsWonWithTheReadmesKeys) {
    constexpr u32 kLongest = 300000;
    constexpr u32 kEndingLongest = 30000;  // from the destruction to the title page
    chooseMission(kStart + 1151, kFlyRow);
    g_pilot = Pilot{};
    g_pilot.from = kStart + 4000;
    g_pilot.retakeKey = readmeRetakeKey();
    ASSERT_NE(g_pilot.retakeKey, 0) << "the README names no key for after a cloak";
    g_ending = Ending{};
    g_quitAt = [this](u32 at) { quitFromTitle(at); };
    setStepTraceSink([](const char*) {
        const bool before = g_pilot.destroyed;
        g_pilot.step();
        const u32 now = host::headless::devices().clock.now();
        if (g_pilot.destroyed && !before) g_ending.destroyedAt = now;
        if (g_ending.destroyedAt && !g_ending.leftAt) {
            g_ending.destroyedSaid =
                g_ending.destroyedSaid || historyHas("Tactical:  The patrol ship is destroyed.");
            g_ending.homeSaid = g_ending.homeSaid || historyHas("Taking us home.");
            if (!shipGetPlayer()) {
                g_ending.leftAt = now;
                g_quitAt(now + 3000);
            }
        }
        const u32 deadline =
            g_ending.destroyedAt ? g_ending.destroyedAt + kEndingLongest : kStart + kLongest;
        endRunAfter(now, g_pilot.lost ? now - 1 : deadline);
    });
    const int status = run({"-df"});
    setStepTraceSink(nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(g_pilot.lost) << "the shuttle broke up first";
    EXPECT_TRUE(g_pilot.destroyed) << "the patrol ship still flies";
    EXPECT_GT(g_pilot.boltHits[kShuttle], 0) << "no bolt of the shuttle's hit";
    EXPECT_TRUE(g_pilot.firing.count(kPatrol)) << "the patrol ship never fired back";
    EXPECT_GT(g_pilot.cloaks, 0) << "the patrol ship never cloaked";
    EXPECT_LE(g_pilot.mostPresses, 1)
        << "the README's key after a cloak took that many presses (" << g_pilot.cloaks
        << " cloaks, " << g_pilot.retakes << " retaken)";
    EXPECT_TRUE(g_ending.destroyedSaid) << "the crew did not say the patrol ship is destroyed";
    EXPECT_TRUE(g_ending.homeSaid) << "the crew did not say what comes next";
    EXPECT_NE(g_ending.leftAt, 0u) << "the flight went on: the title page never came back";
    const std::string log = testsupport::readText(game.path() + "/zordbg.txt");
    EXPECT_EQ(log.find("Player ship died"), std::string::npos);
}

// Crew lines in the mission's queue of lines, each heard for two seconds
// (its voice file missing): the lines after them wait as long.
void queueCrewLines(int count) {
    for (int i = 0; i < count; ++i)
        mmQueueMessage("Science", "Sensor sweep complete.", "nosuchline");
}

// The first flight won, however the mission's queue of lines stands: the
// patrol ship destroyed (its hull gone at once), the crew says so and the
// helm that the shuttle heads home, both in the message history (and so in
// the info bar) a while before the flight ends; a queue that says nothing
// holds the flight no longer than its limit.
struct WinCase {
    const char* name;
    int pageFirst;    // the title page's column entry chosen first, or -1
    int linesBefore;  // crew lines queued as it breaks up (see queueCrewLines)
    bool stuck;       // the queue says nothing more, the game running on
};
struct WinSeen {
    const WinCase* c = nullptr;
    u32 killAt = 0;
    bool killed = false;
    u32 destroyedSaid = 0, homeSaid = 0;  // fake-clock times the lines were in the history
    u32 leftAt = 0;                       // the flight ended (no player ship any more)
};
WinSeen g_win;

void watchWin(const char*) {
    const u32 now = host::headless::devices().clock.now();
    WinSeen& w = g_win;
    if (!w.killed && now >= w.killAt) {
        w.killed = true;
        queueCrewLines(w.c->linesBefore);
        if (w.c->stuck) mmSetSuspended(1);
        if (ShipRecord* patrol = shipNamed(kPatrol)) shipKill(patrol);
    }
    if (w.killed && !w.leftAt) {
        if (!w.destroyedSaid && historyHas("Tactical:  The patrol ship is destroyed."))
            w.destroyedSaid = now;
        if (!w.homeSaid && historyHas("Taking us home.")) w.homeSaid = now;
        if (!shipGetPlayer()) {
            w.leftAt = now;
            mmSetSuspended(0);
            g_quitAt(now + 3000);
        }
    }
    endRunAfter(now, w.killAt + 45000);
}

TEST_F(Fight, AFirstFlightWonIsToldBeforeTheTitlePage) {
    constexpr int kMultiplayerSlot = 4;    // the title page's column: "Multiplayer"
    constexpr int kIntroSlot = 5;          // "Intro"
    constexpr u32 kReadingTime = 3000;     // the helm's line on show before the flight ends
    constexpr u32 kLongestEnding = 35000;  // from the destruction, with a queue that is stuck
    const WinCase cases[] = {
        // The intro page (no movie in the sample) plays its movie without
        // the history; the multiplayer set-up leaves the messages in boxes
        // for a network game.
        {"after the menu's intro", kIntroSlot, 0, false},
        {"after the multiplayer set-up", kMultiplayerSlot, 0, false},
        // The queue holds the lines well beyond the helm's three seconds.
        {"behind six crew lines", -1, 6, false},
        {"with a queue that is stuck", -1, 0, true},
    };
    for (const WinCase& c : cases) {
        SCOPED_TRACE(c.name);
        prepareRun();
        const u32 menu = c.pageFirst >= 0 ? 3000 : 0;  // that page's click first
        if (c.pageFirst >= 0) clickAt(kStart + 800, kColumnX, columnY(c.pageFirst));
        chooseMission(kStart + 1151 + menu, kFlyRow);
        g_win = WinSeen{};
        g_win.c = &c;
        g_win.killAt = kStart + 6000 + menu;
        g_quitAt = [this](u32 at) { quitFromTitle(at); };
        setStepTraceSink(watchWin);
        const int status = run({"-df"});
        setStepTraceSink(nullptr);
        EXPECT_EQ(status, 0);
        const WinSeen& w = g_win;
        ASSERT_TRUE(w.killed);
        ASSERT_NE(w.leftAt, 0u) << "the flight never ended";
        EXPECT_LT(w.leftAt, w.killAt + kLongestEnding);
        if (c.stuck) continue;
        EXPECT_NE(w.destroyedSaid, 0u) << "the patrol ship's destruction was not said";
        ASSERT_NE(w.homeSaid, 0u) << "the helm did not say what comes next";
        EXPECT_LE(w.destroyedSaid, w.homeSaid);
        EXPECT_GE(w.leftAt, w.homeSaid + kReadingTime) << "the title page came at once";
    }
}

// The first flight when both ships are lost, in three orders, and in one
// of them behind crew lines queued before. The patrol ship's break-up is
// said, and so is the shuttle's; the flight ends as a loss (the view beside
// the wreck, then the title page, whose quit page ends the game) and the
// helm never speaks of going home.
struct BothLost {
    const char* name;
    bool ram;       // the shuttle flown into the patrol ship, both hulls nearly gone
    i32 shuttleAt;  // else each hull shot away so many ms after the start of the ending
    i32 patrolAt;
    int linesBefore = 0;  // crew lines queued at the start of the ending (see queueCrewLines)
};
struct LossSeen {
    u32 shuttleDying = 0, patrolDying = 0;  // fake-clock times the break-ups began
    bool patrolSaid = false, shuttleSaid = false, homeSaid = false;
    u32 lostAt = 0;  // the view passed outside the wreck
    bool linesQueued = false, quitting = false;
};
constexpr u32 kEndingLongest = 40000;  // from the start of the ending to the quit
const BothLost* g_lossCase = nullptr;
LossSeen g_lossSeen;
u32 g_endingFrom = 0;

// A hit that takes the whole hull, through its damage behaviour (which
// applies the death condition).
void shootHullAway(ShipRecord* ship) {
    if (ShipResource* hull = ship ? shipFindResource(ship, "Hull") : nullptr)
        if (hull->damage && hull->health > 0.0f) hull->damage(hull, 100, false);
}

// Before the start of the ending the shuttle is held 250 units off the
// patrol ship's side, turned toward it and moving at speed 1; at the start
// both hulls are nearly gone, every shield section is down and the shuttle
// is let go.
void setUpRam(ShipRecord* shuttle, ShipRecord* patrol, u32 now) {
    if (now < g_endingFrom) {
        const Point3D beside{250.0f, 0.0f, 0.0f};
        Point3D offset;
        vecMulMatrix(&beside, &patrol->object->orientation, &offset);
        Point3D at = patrol->object->position;
        vecAdd(&at, &offset);
        objectSetPositionV(shuttle->object, &at);
        objectAimAtObject(shuttle->object, patrol->object, 2, 1, 0, -1);
        return;
    }
    for (ShipRecord* ship : {shuttle, patrol}) {
        if (ShipResource* hull = shipFindResource(ship, "Hull"))
            resourceAdjustHealth(hull, 0.02f - hull->health);
        if (ShipResource* shields = shipFindResource(ship, "Shields"))
            for (int i = 0; i < shields->subCount; ++i)
                if (ShipResource* section = shields->subResources[i]; section->damage)
                    section->damage(section, 100, false);
    }
}

void watchBothLost(const char*) {
    const u32 now = host::headless::devices().clock.now();
    const BothLost& c = *g_lossCase;
    LossSeen& seen = g_lossSeen;
    ShipRecord* player = shipGetPlayer();
    ShipRecord* shuttle = shipNamed(kShuttle);
    ShipRecord* patrol = shipNamed(kPatrol);
    const i32 since = static_cast<i32>(now - g_endingFrom);
    if (shuttle && patrol && shuttle->object && patrol->object && since <= 0 && c.ram)
        setUpRam(shuttle, patrol, now);
    if (since >= 0 && !seen.linesQueued) {
        seen.linesQueued = true;
        queueCrewLines(c.linesBefore);
    }
    if (!c.ram) {
        if (since >= c.shuttleAt && since < c.shuttleAt + 20) shootHullAway(shuttle);
        if (since >= c.patrolAt && since < c.patrolAt + 20) shootHullAway(patrol);
    }
    if (shuttle && (shuttle->flags & kShipDying) && !seen.shuttleDying) seen.shuttleDying = now;
    if (patrol && (patrol->flags & kShipDying) && !seen.patrolDying) seen.patrolDying = now;
    seen.patrolSaid = seen.patrolSaid || historyHas("Tactical:  The patrol ship is destroyed.");
    seen.shuttleSaid =
        seen.shuttleSaid || historyHas("Tactical:  Hull breach! We are breaking up!");
    seen.homeSaid = seen.homeSaid || historyHas("Taking us home.");
    if (!seen.lostAt && player && std::strcmp(player->name, "external camera") == 0)
        seen.lostAt = now;
    // The title page back after the loss: its quit page ends the game.
    if (seen.lostAt && !player && !seen.quitting) {
        seen.quitting = true;
        g_quitAt(now + 3000);
    }
    endRunAfter(now, g_endingFrom + kEndingLongest);
}

TEST_F(Fight, WhenTheShuttleIsLostTooTheFirstFlightEndsAsALoss) {
    const BothLost cases[] = {
        // A ram: the collision breaks both up in the same step.
        {"a ram", true, 0, 0},
        // The patrol ship breaks up first; the shuttle's hull goes as the
        // helm would speak, three seconds after that.
        {"the patrol ship first", false, 3500, 0},
        // The shuttle breaks up first, the patrol ship a second later.
        {"the shuttle first", false, 0, 1000},
        // The patrol ship first, its line said only after twelve seconds of
        // the crew's.
        {"the patrol ship first, behind six crew lines", false, 3500, 0, 6},
    };
    for (const BothLost& c : cases) {
        SCOPED_TRACE(c.name);
        prepareRun();
        g_lossCase = &c;
        g_lossSeen = LossSeen{};
        g_endingFrom = kStart + 8000;
        g_quitAt = [this](u32 at) { quitFromTitle(at); };
        chooseMission(kStart + 1151, kFlyRow);
        if (c.ram) key(g_endingFrom - 1000, kDigit1);
        setStepTraceSink(watchBothLost);
        const int status = run({"-df"});
        setStepTraceSink(nullptr);
        EXPECT_EQ(status, 0);
        const LossSeen& seen = g_lossSeen;
        ASSERT_NE(seen.shuttleDying, 0u) << "the shuttle was not lost";
        ASSERT_NE(seen.patrolDying, 0u) << "the patrol ship was not lost";
        if (c.ram) {
            EXPECT_EQ(seen.shuttleDying, seen.patrolDying) << "not destroyed together";
            const std::string log = testsupport::readText(game.path() + "/zordbg.txt");
            EXPECT_NE(log.find("collided with"), std::string::npos) << "no collision";
        }
        EXPECT_TRUE(seen.patrolSaid) << "the patrol ship's break-up was not said";
        EXPECT_TRUE(seen.shuttleSaid) << "the shuttle's break-up was not said";
        EXPECT_FALSE(seen.homeSaid) << "the helm spoke of going home";
        EXPECT_NE(seen.lostAt, 0u) << "the view never passed outside the wreck";
        EXPECT_TRUE(seen.quitting);
        EXPECT_LT(host::headless::devices().clock.now(), g_endingFrom + kEndingLongest)
            << "the title page's quit page did not end the game";
    }
}

// How the first flight ended, as the game's state tells it afterwards.
struct FirstFlightEnd {
    u32 patrolBreaking = 0;  // fake-clock time the patrol ship began to break up
    u32 wonAt = 0;           // ... with the shuttle still flying three seconds later
    bool lost = false;       // the shuttle broke up
    bool quitting = false;
};
FirstFlightEnd g_flightEnd;
ScreenPilot* g_screenPilot = nullptr;

// The first flight fought by a pilot that reads only the screen and presses
// only the README's keys: it destroys the patrol ship within a few minutes
// of game time, the shuttle flying on.
TEST_F(Fight, TheFirstFlightIsWonByAPilotThatReadsOnlyTheScreen) {
    constexpr u32 kLongest = 240000;  // from the start of the flight
    ScreenPilot pilot(&catcher);
    pilot.from = kStart + 4000;
    g_screenPilot = &pilot;
    g_flightEnd = FirstFlightEnd{};
    g_quitAt = [this](u32 at) { quitFromTitle(at); };
    dev->display.setPresenter(&pilot);
    chooseMission(kStart + 1151, kFlyRow);
    setStepTraceSink([](const char*) {
        const u32 now = host::headless::devices().clock.now();
        FirstFlightEnd& end = g_flightEnd;
        const ShipRecord* player = shipGetPlayer();
        const ShipRecord* patrol = shipNamed(kPatrol);
        const bool flying =
            player && std::strcmp(player->name, kShuttle) == 0 && !(player->flags & kShipDying);
        if (now > g_screenPilot->from && !end.patrolBreaking &&
            (!patrol || (patrol->flags & kShipDying)))
            end.patrolBreaking = now;
        if (end.patrolBreaking && !end.wonAt && !end.lost && flying &&
            now > end.patrolBreaking + 3000)
            end.wonAt = end.patrolBreaking;
        if (now > g_screenPilot->from && player && !flying) end.lost = true;
        if (end.wonAt || end.lost) g_screenPilot->off = true;
        // The title page back: its quit page ends the game.
        if ((end.wonAt || end.lost) && !player && !end.quitting) {
            end.quitting = true;
            g_quitAt(now + 3000);
        }
        endRunAfter(now, end.patrolBreaking ? end.patrolBreaking + 30000 : kStart + kLongest);
    });
    const int status = run({"-df"});
    setStepTraceSink(nullptr);
    dev->display.setPresenter(&catcher);
    EXPECT_EQ(status, 0);
    EXPECT_GT(pilot.bracketed, 0) << "the bracket was never read";
    EXPECT_GT(pilot.beams + pilot.torpedoes, 0) << "the pilot never fired";
    EXPECT_FALSE(g_flightEnd.lost) << "the shuttle broke up";
    ASSERT_NE(g_flightEnd.wonAt, 0u)
        << "the patrol ship still flies after " << (kLongest - 4000) / 1000 << " s of the pilot's";
    EXPECT_LT(g_flightEnd.wonAt, kStart + kLongest);
    EXPECT_TRUE(g_flightEnd.quitting) << "the title page never came back";
}

}  // namespace
}  // namespace wholegame

namespace wholegame {
namespace {

constexpr u8 kTab = 0x0F;

// Hits that take a ship's shields down, as bolts on its shield and its
// engines deal them: each shield section takes a hit through its damage
// behaviour (the fore section half its strength, the others all of it),
// and the engines' damage area a hit of 70 (impulse and helm at 30%).
void hitShieldsAndEngines(ShipRecord* ship) {
    ShipResource* shields = ship ? shipFindResource(ship, "Shields") : nullptr;
    ASSERT_NE(shields, nullptr);
    for (int i = 0; i < shields->subCount; ++i) {
        ShipResource* section = shields->subResources[i];
        if (section->damage) section->damage(section, i == 0 ? 50 : 100, false);
    }
    Hit hit;
    hit.amount = 70;
    hit.area = 2;
    shipDamage(ship, hit);
}

// The first flight: Tab turns the console's main display to the own damage,
// keypad * shows the patrol ship's in the target frame. Both take hits that
// take their shields down: each display then shows the shield ring's arcs
// as their sections' health says (the sections down gone, the fore one,
// at half, dimmer) and the engines in red, below 40% health. When the
// patrol ship is destroyed the target frame lets go of it and is empty
// again, as before the target was taken.
TEST_F(Fight, TheConsoleShowsTheDamageOfBothShipsAsItComesIn) {
    constexpr u32 kHitsAt = kStart + 5100;
    constexpr u32 kKillAt = kStart + 6000;
    chooseMission(kStart + 1151, kFlyRow);
    FrameSeries series;
    dev->display.setPresenter(&series);
    key(kStart + 4000, kTab);
    key(kStart + 4600, kPadStar);
    series.at(kStart + 3900, "no target");
    series.at(kHitsAt - 100, "before");
    series.at(kHitsAt + 500, "hit");
    series.at(kStart + 9000, "gone");
    static bool hit, killed;
    hit = killed = false;
    setStepTraceSink([](const char*) {
        const u32 now = host::headless::devices().clock.now();
        if (!hit && now >= kHitsAt) {
            hit = true;
            hitShieldsAndEngines(shipGetPlayer());
            hitShieldsAndEngines(shipNamed(kPatrol));
        }
        if (!killed && now >= kKillAt) {
            killed = true;
            if (ShipRecord* patrol = shipNamed(kPatrol)) shipKill(patrol);
        }
        endRunAfter(now, kStart + 20000);
    });
    key(kStart + 9500, kEscape, 100);
    quitFromTitle(kStart + 10000);
    const int status = run({"-df"});
    setStepTraceSink(nullptr);
    dev->display.setPresenter(&catcher);
    series.finish();
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(hit && killed);

    for (const Area& panel : {kMainPanel, kTargetPanel}) {
        SCOPED_TRACE(panel.x == kMainPanel.x ? "own damage" : "target's damage");
        const std::map<u16, int> before = coloursIn(series.frames["before"], panel);
        const std::map<u16, int> after = coloursIn(series.frames["hit"], panel);
        EXPECT_NE(before, after);
        const u16 ring = ringColour(before);
        ASSERT_NE(ring, 0) << "the shield ring at full health";
        EXPECT_EQ(after.count(ring), 0u) << "every section hit: none at full health";
        EXPECT_EQ(warmPixels(before), 0) << "every section green";
        EXPECT_GT(warmPixels(after), 0) << "the engines red";
    }
    // The own ring's fore arc at half health: a darker blue.
    const std::map<u16, int> own = coloursIn(series.frames["hit"], kMainPanel);
    EXPECT_NE(ringColour(own), 0);
    // The target gone, the frame is as before any target was taken.
    EXPECT_EQ(coloursIn(series.frames["gone"], kTargetPanel),
              coloursIn(series.frames["no target"], kTargetPanel));
    EXPECT_TRUE(series.frames["gone"] != series.frames["hit"]);
}

}  // namespace
}  // namespace wholegame
