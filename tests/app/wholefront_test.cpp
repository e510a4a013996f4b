// The whole front end on the sample data, as a player goes through it:
// zor's real start-up in a temporary copy of the built game directory,
// runs of recorded keys, mouse and joystick on the fake clock, in two
// tours that each start the game afresh. The first: the title, the pages
// of the main menu's column, the credits, the first flight from the
// mission list flown with the README's keys (a target, a beam, a speed, a
// turn), the menu over it (the crew, a save, then a load of that save),
// then the ship turned toward the planet and flown into it, the loss and
// the title page back, then the quit. The second: the four options pages
// (the joystick calibrated and steering by it turned on, a key remapped),
// then a mission made on the create-mission page and flown in the shuttle
// with every bridge station entered by the remapped key and used once (a
// repair priority, the target's view, a hail, a scan, a library topic, a
// course plotted) and the power submenu, then the quit. Each page's frame
// is compared with its reference picture, the log names no missing file,
// the files the run wrote are checked, and a second run of the same tour
// draws the same frames and writes the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/wholegame_fixture.h"
#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/view.h"
#include "frontend/mainmenu.h"
#include "host/headless/headless.h"
#include "krx/gfx/screen.h"
#include "png/png_writer.h"
#include "shell/steptrace.h"
#include "ship/bridge/display.h"
#include "ship/core/ship.h"
#include "ship/weapons/zeltor.h"

namespace wholegame {
namespace {

// PC set-1 scan codes.
constexpr u8 kK = 0x25;
constexpr u8 kA = 0x1E;
constexpr u8 kTab = 0x0F;
constexpr u8 kPadStar = 0x37;
constexpr u8 k1 = 0x02;  // the digits 1-9 follow
constexpr u8 kE = 0x12;
constexpr u8 kMinus = 0x0C;
constexpr u8 kAlt = 0x38;
constexpr u8 kPad4 = 0x4B;
constexpr u8 k5 = 0x06;
constexpr u8 k0 = 0x0B;
// The main menu's column: the slots of the title page's buttons, of the
// options pages' and of the menu over a flight.
constexpr int kOptionsSlot = 3, kMultiplayerSlot = 4, kMovieSlot = 5, kCreditsSlot = 6;
constexpr int kSoundSlot = 1, kControlsSlot = 2, kKeysSlot = 3;
constexpr int kFlightLoadSlot = 0, kCrewSlot = 1, kResumeSlot = 5;
// The controls page's calibration button.
constexpr int kCalibrateX = 300, kCalibrateY = 130;
constexpr int kSteeringX = 300, kSteeringY = 107;

u32 g_deadline = 0;
// The target's brackets' colour as the running game has it (16-bit).
u16 g_markerColour = 0;
bool g_coloursTaken = false;
// The frame the player's first bolt is first drawn in is caught, and the
// frame a second after the view passed outside a lost ship.
FrameSeries* g_tourFrames = nullptr;
bool g_boltSeen = false;
// The bolt is caught again 100 ms later, before it reaches the target.
constexpr u32 kBoltGap = 100;
const ZeltorBeam* g_bolt = nullptr;
u32 g_boltFiredAt = 0;
bool g_boltFlewOn = false;
int g_boltBox[4] = {};  // its screen box in the second frame
bool g_outside = false;
// The turn toward the planet, begun once it lies abeam, and full speed a
// second after it.
TurnToward g_turn;
bool g_fullSpeed = false;
constexpr float kAbeam = 1.57f;
constexpr float kPlanetAhead = 0.15f;

// The 3D view's part of a frame: everything above the console.
constexpr int kViewBottom = 400;

// The pixels of the view that have the colour in `after` and not in
// `before`.
int newPixelsOf(const std::vector<u16>& before, const std::vector<u16>& after, u16 colour) {
    int n = 0;
    for (size_t i = 0; i < static_cast<size_t>(kWidth) * kViewBottom; ++i)
        n += after[i] == colour && before[i] != colour;
    return n;
}

// A world point on the screen of the current view; false behind the eye.
bool screenPoint(const Point3D& world, int* x, int* y) {
    const View3D* view = viewCurrent();
    const Object3D* camera = view ? viewGetCamera(view) : nullptr;
    if (!camera) return false;
    Point3D eye;
    Matrix3 turn;
    objectWorldPlacement(camera, &eye, &turn);
    const Point3D d{world.x - eye.x, world.y - eye.y, world.z - eye.z};
    Point3D c;
    vecMulMatrixTransposed(&d, &turn, &c);
    if (c.z <= 1.0f || vecNormalize(&c) == 0.0f) return false;
    i32 p[3];
    polyProjectPoint(&c, p);
    *x = p[0] >> 16;
    *y = p[1] >> 16;
    return true;
}

// The screen box of a segment, widened by a few pixels.
bool screenBox(const Point3D& a, const Point3D& b, int box[4]) {
    int ax, ay, bx, by;
    if (!screenPoint(a, &ax, &ay) || !screenPoint(b, &bx, &by)) return false;
    constexpr int kWiden = 4;
    box[0] = std::min(ax, bx) - kWiden, box[1] = std::min(ay, by) - kWiden;
    box[2] = std::max(ax, bx) + kWiden, box[3] = std::max(ay, by) + kWiden;
    return true;
}

// The pixels of a box of the view in the blue of the shuttle's bolts (the
// patrol ship is red and grey; the brackets and the planet have no red).
int boltBluePixels(const std::vector<u16>& frame, const int box[4]) {
    int n = 0;
    for (int y = std::max(box[1], 0); y <= std::min(box[3], kViewBottom - 1); ++y)
        for (int x = std::max(box[0], 0); x <= std::min(box[2], kWidth - 1); ++x) {
            const u16 p = frame[static_cast<size_t>(y) * kWidth + x];
            const int r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
            n += b > r + 40 && b > g + 20 && r >= 56;
        }
    return n;
}

// The pixels of a rectangle that differ between two frames.
int changedPixels(const std::vector<u16>& a, const std::vector<u16>& b, int x, int y, int width,
                  int height) {
    int n = 0;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) {
            const size_t i = static_cast<size_t>(row) * kWidth + column;
            n += a[i] != b[i];
        }
    return n;
}

class WholeFrontEnd : public WholeGame {
protected:
    // Input at the running time `t_`, which then moves on by `gap`.
    void key(u8 scan, u32 gap = 300) {
        dev->input.press(t_, scan);
        dev->input.release(t_ + 60, scan);
        t_ += gap;
    }
    void click(int x, int y, u32 gap = 600) {
        clickAt(t_, x, y);
        t_ += gap;
    }
    void column(int slot, u32 gap = 900) { click(kColumnX, columnY(slot), gap); }
    void shot(const std::string& name, u32 gap = 200) {
        if (std::getenv("ZOR_FRONT_DUMP"))
            std::fprintf(stderr, "%u: %s\n", t_ - kStart, name.c_str());
        frames.at(t_, name);
        t_ += gap;
    }
    void wait(u32 ms) { t_ += ms; }
    // A key held for `ms`, then `gap` more.
    void hold(u8 scan, u32 ms, u32 gap) {
        dev->input.press(t_, scan);
        dev->input.release(t_ + ms, scan);
        t_ += ms + gap;
    }

public:
    using Tour = void (WholeFrontEnd::*)();
    // A tour recorded from the title page on and the game run through it;
    // the run's status.
    int play(Tour tour);
    // The title page's column, the first flight with its keys and its menu,
    // then the flight into the planet.
    void pagesAndFirstFlight();
    // The options pages, then a mission of our own and its stations.
    void optionsAndStations();
    // The options pages: the joystick calibrated and steering by it turned
    // on, the stations menu's key moved to K.
    void options();
    // From the title page or the menu over a flight: a mission made on the
    // create-mission page, flown in the shuttle, and its bridge stations.
    void stations(u8 menuKey);
    // In the first flight: the patrol ship targeted, a beam fired at it, a
    // speed set and a turn, each with the README's key.
    void flightKeys();
    // In the first flight: a low speed, the ship turned until the planet is
    // ahead, then full speed into it; the loss and the title page back.
    void intoThePlanet();

protected:
    // The frames of a run, each compared with its reference picture (the
    // count is every page the tour shows); the frames as PNGs.
    std::map<std::string, std::vector<u8>> expectReferenceFrames(size_t count);
    // Nothing written outside the copy of the game; then the same frames and
    // the same files as a second run of the tour from a fresh copy (or as
    // the run kept from the previous repetition, see anotherRun).
    void expectTheSameOnASecondRun(const std::map<std::string, std::string>& builtBefore,
                                   Tour tour);

    FrameSeries frames;
    u32 t_ = kStart;
};

int WholeFrontEnd::play(Tour tour) {
    frames = FrameSeries{};
    dev->display.setPresenter(&frames);
    dev->joysticks.plug(0);
    t_ = kStart + 1500;
    g_turn = TurnToward{};
    shot("title");
    (this->*tour)();
    // A tour that lost its way ends some seconds after its last input.
    g_deadline = t_ + 5000;
    g_coloursTaken = false;
    g_tourFrames = &frames;
    g_boltSeen = false;
    g_bolt = nullptr;
    g_boltFlewOn = false;
    g_outside = false;
    g_fullSpeed = false;
    setStepTraceSink([](const char*) {
        g_turn.step();
        const u32 now = host::headless::devices().clock.now();
        if (g_turn.done && !g_fullSpeed) {
            g_fullSpeed = true;
            host::headless::devices().input.press(now + 1000, k0);
            host::headless::devices().input.release(now + 1060, k0);
        }
        endRunAfter(now, g_deadline);
        const ShipRecord* player = shipGetPlayer();
        for (ZeltorBeam* b = zeltorGetNext(nullptr); b && !g_boltSeen; b = zeltorGetNext(b))
            if (player && b->owner == player) {
                g_boltSeen = true;
                g_bolt = b;
                g_boltFiredAt = now;
                g_tourFrames->at(now + 1, "flight_bolt");
                g_tourFrames->at(now + 1 + kBoltGap, "flight_bolt_later");
            }
        // Up to the second frame: where the bolt is on the screen, and
        // whether it still flies uncut.
        if (g_bolt && now <= g_boltFiredAt + 1 + kBoltGap) {
            bool flying = false;
            for (ZeltorBeam* b = zeltorGetNext(nullptr); b && !flying; b = zeltorGetNext(b))
                if (b == g_bolt && b->owner == player && !(b->flags & kZeltorCut))
                    flying = screenBox(b->start, b->end, g_boltBox);
            g_boltFlewOn = flying;
            if (!flying) g_bolt = nullptr;
        }
        if (!g_coloursTaken && player && std::strcmp(player->name, "Aldebaran") == 0) {
            g_markerColour = video_pixel_table[shipDisplayColour(DisplayColour::FarMarker)];
            g_coloursTaken = true;
        }
        if (!g_outside && player && std::strcmp(player->name, "external camera") == 0) {
            g_outside = true;
            g_tourFrames->at(now + 1000, "planet_lost");
        }
        static int shown = -2;
        if (std::getenv("ZOR_FRONT_DUMP") && menuCurrentPage() != shown) {
            shown = menuCurrentPage();
            std::fprintf(stderr, "%u: page %d\n", now - kStart, shown);
        }
    });
    const int status = run({"-df"});
    setStepTraceSink(nullptr);
    frames.finish();
    if (std::getenv("ZOR_FRONT_DUMP"))
        std::fprintf(stderr, "%s\n", testsupport::readText(game.path() + "/zordbg.txt").c_str());
    return status;
}

void WholeFrontEnd::pagesAndFirstFlight() {
    // The title page's column, page by page.
    column(kLoadSlot);
    shot("load_empty");
    // Multiplayer: the network set-up's protocol screen.
    column(kMultiplayerSlot);
    shot("multiplayer");
    // The introduction plays, then the title page is back.
    column(kMovieSlot);
    shot("after_intro");
    column(kCreditsSlot, 2500);
    shot("credits");
    key(kEscape, 1000);
    shot("after_credits");
    // The mission list, and "Fly" from it.
    chooseMission(t_ + 1200, kFlyRow);
    t_ += 100;
    shot("mission_list", 1100);
    wait(3000);
    shot("flight");
    flightKeys();
    // The menu over the flight: the crew, a save in the first slot.
    key(kEscape, 900);
    shot("flight_menu");
    column(kCrewSlot);
    shot("crew");
    column(kSaveSlot);
    // The first slot, whose editing starts once the list has taken it; a
    // name of one letter.
    key(kDown, 900);
    key(kA, 300);
    key(kEnter, 600);
    shot("saved");
    column(kResumeSlot, 1500);
    // The save back: the load page over the flight, its first slot.
    key(kEscape, 900);
    column(kFlightLoadSlot, 1500);
    shot("load");
    key(kDown, 1500);
    wait(2500);
    shot("loaded");
    intoThePlanet();
    // Quit from the title page.
    key(kEscape, 400);
    key(kC, 1000);
}

void WholeFrontEnd::optionsAndStations() {
    options();
    stations(kK);
    // Quit.
    key(kEscape, 900);
    column(kQuitSlot);
    shot("quit");
    key(kC, 1000);
}

void WholeFrontEnd::options() {
    // The options: the video page first.
    column(kOptionsSlot);
    shot("options_video");
    column(kSoundSlot);
    shot("options_sound");
    column(kControlsSlot);
    shot("options_controls");
    // The joystick calibrated: two corners and the centre, each taken with
    // a button.
    click(kCalibrateX, kCalibrateY, 500);
    dev->joysticks.move(t_, 0, 1000, 2000);
    dev->joysticks.setButtons(t_ + 100, 0, 0x1);
    dev->joysticks.setButtons(t_ + 300, 0, 0);
    dev->joysticks.move(t_ + 600, 0, 64000, 63000);
    dev->joysticks.setButtons(t_ + 700, 0, 0x2);
    dev->joysticks.setButtons(t_ + 900, 0, 0);
    dev->joysticks.move(t_ + 1200, 0, 32768, 32000);
    dev->joysticks.setButtons(t_ + 1300, 0, 0x1);
    dev->joysticks.setButtons(t_ + 1500, 0, 0);
    wait(5000);
    // Steering by the joystick on, so that the calibration is kept.
    click(kSteeringX, kSteeringY, 800);
    shot("options_calibrated");
    column(kKeysSlot);
    shot("options_keys");
    // The first row's key: Enter, then K.
    key(kEnter, 400);
    key(kK, 600);
    shot("options_key_remapped");
    // Esc: back to the video page, then out of the options (the
    // settings written).
    key(kEscape, 900);
    key(kEscape, 900);
}

void WholeFrontEnd::flightKeys() {
    key(kPadStar, 400);
    shot("flight_target");
    // The bolt's own frame is caught as it is drawn (the step-trace sink).
    key(kAlt, 40);
    shot("flight_beam", 600);
    key(k5, 1500);
    shot("flight_speed");
    hold(kPad4, 300, 800);
    shot("flight_turned");
}

void WholeFrontEnd::intoThePlanet() {
    // Half speed on the heading the flight starts with, the planet ahead on
    // the left, until it lies abeam; then keypad 4, held until the turn
    // brings it ahead; a second later full speed.
    key(k5, 300);
    g_turn.startAbeam(kPad4, t_, "Aveline", kAbeam, kPlanetAhead);
    wait(32000);
    shot("planet_title");
}

// The mission list's "Create a mission": the shuttle against the patrol
// ship, the shuttle flown. Its stations one by one from the stations
// submenu (on `menuKey`), each used once, then the power submenu.
void WholeFrontEnd::stations(u8 menuKey) {
    chooseMission(t_ + 1500, kCreateRow);
    t_ += 1700;
    // The shuttle (the catalogue's first row) in team 1, the patrol ship in
    // team 2; Start, then Start again with the shuttle picked.
    click(176, 216, 700);
    click(300, 140, 700);
    click(176, 336, 700);
    shot("create_mission", 100);
    click(347, 377, 900);
    click(347, 377, 900);
    wait(3000);
    // The patrol ship targeted.
    key(kPadStar, 600);
    key(menuKey, 900);
    shot("stations_menu");
    // Damage control: the hull's repair priority raised on its slider.
    key(k1, 2500);
    click(570, 123, 1200);
    shot("station_damage_control");
    key(kEscape, 1500);
    key(menuKey, 900);
    key(k1 + 1, 2500);
    shot("station_engineering");
    key(kEscape, 1500);
    // Helm: the target's view.
    key(menuKey, 900);
    key(k1 + 2, 2500);
    shot("station_helm");
    key(kEscape, 1500);
    // Communications: the patrol ship chosen and hailed.
    key(menuKey, 900);
    key(k1 + 3, 2500);
    click(140, 253, 800);
    click(198, 405, 1500);
    shot("station_communications");
    key(kEscape, 1500);
    // Science: the target scanned (its message shows for two seconds).
    key(menuKey, 900);
    key(k1 + 4, 2500);
    click(567, 133, 800);
    shot("station_science", 2200);
    key(kEscape, 1500);
    // The library: a topic read.
    key(menuKey, 900);
    key(k1 + 5, 2500);
    click(517, 141, 2500);
    shot("station_library");
    key(kEscape, 1500);
    // Navigation: the next system selected, the course plotted to it.
    key(menuKey, 900);
    key(k1 + 6, 2500);
    key(kTab, 1000);
    key(kEnter, 1500);
    shot("station_navigation");
    key(kEscape, 1500);
    // Power moved on the bridge: the power submenu, its second entry, less.
    key(kE, 600);
    key(k1 + 1, 600);
    key(kMinus, 300);
    key(kMinus, 600);
    shot("power_submenu");
    key(kEscape, 900);
}

// The files a run left in the game directory.
std::map<std::string, std::vector<u8>> writtenFiles(const std::string& directory) {
    std::map<std::string, std::vector<u8>> files;
    for (const char* name :
         {"options.cfg", "custom.kbf", "savegame/savegame.sav", "savegame/saveg00.sav"})
        files[name] = testsupport::readFile(directory + "/" + name);
    return files;
}

std::string text(const std::vector<u8>& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool updatingReferences() {
    const char* update = std::getenv("ZOR_UPDATE_REFERENCES");
    return update && std::string(update) == "1";
}

// A picture of the README: written with the references, else compared.
void expectReadmePicture(const std::string& name, const std::vector<u8>& png) {
    const std::string path = std::string(ZOR_TEST_SOURCE_DIR) + "/../docs/" + name;
    if (updatingReferences())
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()),
                   static_cast<std::streamsize>(png.size()));
    EXPECT_EQ(testsupport::readFile(path), png)
        << "docs/" << name << " is a reference frame (ZOR_UPDATE_REFERENCES=1 writes both)";
}

std::map<std::string, std::vector<u8>> WholeFrontEnd::expectReferenceFrames(size_t count) {
    std::map<std::string, std::vector<u8>> pngs;
    for (const auto& [name, frame] : frames.frames) {
        pngs[name] = pngwriter::encode565(frame.data(), kWidth, kHeight, kWidth);
        EXPECT_MATCHES_REFERENCE("app/front_" + name + ".png", pngs[name]);
    }
    EXPECT_EQ(frames.frames.size(), count) << "every page was shown";
    return pngs;
}

void WholeFrontEnd::expectTheSameOnASecondRun(const std::map<std::string, std::string>& builtBefore,
                                              Tour tour) {
    EXPECT_TRUE(snapshot(elsewhere.path()).empty()) << "nothing written where zor was started";
    EXPECT_EQ(snapshotBuiltGame(), builtBefore) << "the built game directory is untouched";
    struct Run {
        std::map<std::string, std::vector<u16>> frames;
        std::map<std::string, std::vector<u8>> files;
    };
    const Run first{frames.frames, writtenFiles(game.path())};
    Run second = anotherRun(first, [&](Run& run) {
        copyGame();
        prepareRun();
        ASSERT_EQ(play(tour), 0);
        run = {frames.frames, writtenFiles(game.path())};
    });
    if (HasFatalFailure()) return;
    for (const auto& [name, frame] : first.frames)
        EXPECT_TRUE(second.frames[name] == frame) << name << " differs on the second run";
    EXPECT_TRUE(second.files == first.files) << "the second run wrote other files";
}

TEST_F(WholeFrontEnd, ThePagesAndTheFirstFlightIntoThePlanetTheSameOnEveryRun) {
    const auto builtBefore = snapshotBuiltGame();
    ASSERT_EQ(play(&WholeFrontEnd::pagesAndFirstFlight), 0);
    const auto pngs = expectReferenceFrames(21);
    expectReadmePicture("menu.png", pngs.at("title"));
    const auto& first = frames.frames;

    // The save list names the first slot, the other 47 are empty; the
    // slot's game holds the mission's variables.
    const auto files = writtenFiles(game.path());
    const std::string list = text(files.at("savegame/savegame.sav"));
    std::string expected = "0:a\n";
    for (int slot = 1; slot < 48; ++slot) expected += std::to_string(slot) + ":Empty slot\n";
    EXPECT_EQ(list, expected);
    EXPECT_FALSE(files.at("savegame/saveg00.sav").empty());

    // The first flight with the README's keys: keypad * brackets the patrol
    // ship in the view, 5 moves the speed bars, keypad 4 turns the view.
    ASSERT_TRUE(g_coloursTaken) << "the shuttle was never flown";
    EXPECT_GE(newPixelsOf(first.at("flight"), first.at("flight_target"), g_markerColour), 30)
        << "the target's brackets";
    EXPECT_GT(changedPixels(first.at("flight_beam"), first.at("flight_speed"), 320, 430, 168, 8),
              100)
        << "the speed bars";
    EXPECT_GT(changedPixels(first.at("flight_speed"), first.at("flight_turned"), 0, 0, kWidth,
                            kViewBottom),
              kWidth * kViewBottom / 4)
        << "the view turned";
    // Alt: the bolt leaves the ship, a long lit shape across the view in
    // the frame it is first drawn in.
    ASSERT_TRUE(g_boltSeen) << "no bolt was fired";
    EXPECT_GE(changedPixels(first.at("flight_target"), first.at("flight_bolt"), 0, 0, kWidth,
                            kViewBottom),
              3000)
        << "the bolt in the view";
    // A tenth of a second later it still flies toward the patrol ship, drawn
    // where it is.
    EXPECT_TRUE(g_boltFlewOn) << "the bolt had hit or gone within 100 ms";
    EXPECT_GE(boltBluePixels(first.at("flight_bolt_later"), g_boltBox), 10)
        << "the bolt in the second frame";
    EXPECT_LE(boltBluePixels(first.at("flight_target"), g_boltBox), 2)
        << "nothing blue there before";
    // Keypad 4 brought the planet ahead; at full speed the ship ran into it
    // and was lost, and the title page came back.
    EXPECT_TRUE(g_turn.done) << "the planet never came ahead";
    EXPECT_TRUE(g_outside) << "the view never passed outside the wreck";
    const std::string log = testsupport::readText(game.path() + "/zordbg.txt");
    EXPECT_NE(log.find("Getting too close to planet\n"), std::string::npos);
    EXPECT_NE(log.find("Ran into planet/sun\n"), std::string::npos);
    EXPECT_NE(log.find("Player ship died\n"), std::string::npos);
    EXPECT_LT(host::headless::devices().clock.now(), g_deadline) << "the quit page ended it";
    expectEveryFileFound(game.path());
    expectTheSameOnASecondRun(builtBefore, &WholeFrontEnd::pagesAndFirstFlight);
}

TEST_F(WholeFrontEnd, TheOptionsAndTheStationsOfAMissionTheSameOnEveryRun) {
    const auto builtBefore = snapshotBuiltGame();
    ASSERT_EQ(play(&WholeFrontEnd::optionsAndStations), 0);
    const auto pngs = expectReferenceFrames(18);
    expectReadmePicture("station.png", pngs.at("station_science"));

    // The calibration, kept since steering by the joystick is on.
    const auto files = writtenFiles(game.path());
    const std::string options = text(files.at("options.cfg"));
    EXPECT_NE(options.find("\njoystick = 0 1000 2000 64000 63000 32768 32000\n"), std::string::npos)
        << options;
    EXPECT_NE(options.find("\ndifficulty = 0\n"), std::string::npos) << options;
    // The stations menu moved from B to K.
    const std::string keys = text(files.at("custom.kbf"));
    EXPECT_NE(keys.find("\n1 107 45\n"), std::string::npos);
    EXPECT_EQ(keys.find("\n1 98 45\n"), std::string::npos);
    // The created mission made the patrol ship a contact to hail, and the
    // navigation station plotted a course to the system chosen.
    const std::string log = testsupport::readText(game.path() + "/zordbg.txt");
    EXPECT_NE(log.find("Adding Vesk ship to comm list\n"), std::string::npos);
    EXPECT_NE(log.find("Nav course set to <0,0,0>:<0,0,0>:<10,0,9>, planet -1\n"),
              std::string::npos);
    expectEveryFileFound(game.path());
    expectTheSameOnASecondRun(builtBefore, &WholeFrontEnd::optionsAndStations);
}

}  // namespace
}  // namespace wholegame
