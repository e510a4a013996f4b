// The whole front end on the sample data, as a player goes through it:
// zor's real start-up in a temporary copy of the built game directory,
// one run of recorded keys, mouse and joystick on the fake clock. The
// title, every page of the main menu, the four options pages (a key
// remapped, the joystick calibrated), the credits, a mission from the
// list, the menu over its flight (the crew, a save, then a load of that
// save), a mission made on the create-mission page and flown in the
// shuttle with every bridge station entered by its key and used once (a
// repair priority, the target's view, a hail, a scan, a library topic, a
// course plotted) and the power submenu, then the quit. Each page's frame
// is compared with its reference picture, the files the run wrote are
// checked, and a second run draws the same frames and writes the same
// files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/wholegame_fixture.h"
#include "frontend/mainmenu.h"
#include "game/gameloop.h"
#include "host/headless/headless.h"
#include "png/png_writer.h"
#include "shell/steptrace.h"

namespace wholegame {
namespace {

// PC set-1 scan codes.
constexpr u8 kEnter = 0x1C;
constexpr u8 kK = 0x25;
constexpr u8 kA = 0x1E;
constexpr u8 kTab = 0x0F;
constexpr u8 kRight = 0xCD;
constexpr u8 kPadStar = 0x37;
constexpr u8 k1 = 0x02;  // the digits 1-9 follow
constexpr u8 kE = 0x12;
constexpr u8 kMinus = 0x0C;
// The mission list's "Create a mission" row.
constexpr int kCreateRow = 2;

// The main menu's column: the slots of the title page's buttons, of the
// options pages' and of the menu over a flight.
constexpr int kLoadSlot = 1, kOptionsSlot = 3, kMultiplayerSlot = 4, kMovieSlot = 5,
              kCreditsSlot = 6;
constexpr int kSoundSlot = 1, kControlsSlot = 2, kKeysSlot = 3;
constexpr int kFlightLoadSlot = 0, kCrewSlot = 1, kSaveSlot = 3, kResumeSlot = 5, kQuitSlot = 6;
// The controls page's calibration button.
constexpr int kCalibrateX = 300, kCalibrateY = 130;
constexpr int kSteeringX = 300, kSteeringY = 107;

// The frames presented last before chosen times of the fake clock.
class FrameSeries final : public host::Presenter {
public:
    void modeChanged(int, int, int) override {}
    void present(const host::LockedSurface& front, const host::PaletteEntry*) override {
        const u32 now = host::headless::devices().clock.now();
        settle(now);
        if (front.width != kWidth || front.height != kHeight || front.format.bits != 16) return;
        last_.resize(static_cast<size_t>(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&last_[static_cast<size_t>(y) * kWidth],
                        front.pixels + static_cast<size_t>(y) * front.pitch, kWidth * sizeof(u16));
    }
    // The frame shown at `time` gets the name.
    void at(u32 time, const std::string& name) { wanted_.push_back({time, name}); }
    // Everything still wanted takes the last frame (the run has ended).
    void finish() { settle(0xFFFFFFFF); }

    std::map<std::string, std::vector<u16>> frames;

private:
    void settle(u32 now) {
        for (auto it = wanted_.begin(); it != wanted_.end();) {
            if (it->first > now) {
                ++it;
                continue;
            }
            if (!last_.empty()) {
                frames[it->second] = last_;
                // While a tour is being recorded: each page as it passes.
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
    std::vector<u16> last_;
    std::vector<std::pair<u32, std::string>> wanted_;
};

u32 g_deadline = 0;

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

    // The whole tour, recorded; the run's status.
    int tour();
    // From the title page or the menu over a flight: a mission made on the
    // create-mission page, flown in the shuttle, and its bridge stations.
    void stations(u8 menuKey);

    FrameSeries frames;
    u32 t_ = kStart;
};

int WholeFrontEnd::tour() {
    frames = FrameSeries{};
    dev->display.setPresenter(&frames);
    dev->joysticks.plug(0);
    t_ = kStart + 1500;
    shot("title");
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
    // The mission list, and "Fly" from it.
    chooseMission(t_ + 1200, kFlyRow);
    t_ += 100;
    shot("mission_list", 1100);
    wait(3000);
    shot("flight");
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
    // From the menu over the flight: a mission of our own and its stations.
    key(kEscape, 900);
    stations(kK);
    // Quit.
    key(kEscape, 900);
    column(kQuitSlot);
    shot("quit");
    key(kC, 1000);
    // A tour that lost its way ends some seconds after its last input.
    g_deadline = t_ + 5000;
    setStepTraceSink([](const char*) {
        const u32 now = host::headless::devices().clock.now();
        if (now > g_deadline) gameQuit();
        static int shown = -2;
        if (std::getenv("ZOR_FRONT_DUMP") && menuCurrentPage() != shown) {
            shown = menuCurrentPage();
            std::fprintf(stderr, "%u: page %d\n", now - kStart, shown);
        }
    });
    const int status = run({"-df"});
    setStepTraceSink(nullptr);
    frames.finish();
    return status;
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

TEST_F(WholeFrontEnd, EveryPageOnceThroughTheSameOnEveryRun) {
    const auto builtBefore = snapshotBuiltGame();
    ASSERT_EQ(tour(), 0);
    const auto first = frames.frames;
    const auto files = writtenFiles(game.path());
    if (std::getenv("ZOR_FRONT_DUMP"))
        std::fprintf(stderr, "%s\n", testsupport::readText(game.path() + "/zordbg.txt").c_str());

    std::map<std::string, std::vector<u8>> pngs;
    for (const auto& [name, frame] : first) {
        pngs[name] = pngwriter::encode565(frame.data(), kWidth, kHeight, kWidth);
        EXPECT_MATCHES_REFERENCE("app/front_" + name + ".png", pngs[name]);
    }
    EXPECT_EQ(first.size(), 30u) << "every page was shown";
    expectReadmePicture("menu.png", pngs["title"]);
    expectReadmePicture("station.png", pngs["station_science"]);

    // The calibration, kept since steering by the joystick is on.
    const std::string options = text(files.at("options.cfg"));
    EXPECT_NE(options.find("\njoystick = 0 1000 2000 64000 63000 32768 32000\n"), std::string::npos)
        << options;
    EXPECT_NE(options.find("\ndifficulty = 0\n"), std::string::npos) << options;
    // The stations menu moved from B to K.
    const std::string keys = text(files.at("custom.kbf"));
    EXPECT_NE(keys.find("\n1 107 45\n"), std::string::npos);
    EXPECT_EQ(keys.find("\n1 98 45\n"), std::string::npos);
    // The save list names the first slot, the other 47 are empty; the
    // slot's game holds the mission's variables.
    const std::string list = text(files.at("savegame/savegame.sav"));
    std::string expected = "0:a\n";
    for (int slot = 1; slot < 48; ++slot) expected += std::to_string(slot) + ":Empty slot\n";
    EXPECT_EQ(list, expected);
    EXPECT_FALSE(files.at("savegame/saveg00.sav").empty());
    // The created mission made the patrol ship a contact to hail, and the
    // navigation station plotted a course to the system chosen.
    const std::string log = testsupport::readText(game.path() + "/zordbg.txt");
    EXPECT_NE(log.find("Adding Vesk ship to comm list\n"), std::string::npos);
    EXPECT_NE(log.find("Nav course set to <0,0,0>:<0,0,0>:<10,0,9>, planet -1\n"),
              std::string::npos);

    EXPECT_TRUE(snapshot(elsewhere.path()).empty()) << "nothing written where zor was started";
    EXPECT_EQ(snapshotBuiltGame(), builtBefore) << "the built game directory is untouched";

    // Once more from a fresh copy: the same frames, the same files.
    copyGame();
    prepareRun();
    ASSERT_EQ(tour(), 0);
    for (const auto& [name, frame] : first)
        EXPECT_TRUE(frames.frames[name] == frame) << name << " differs on the second run";
    EXPECT_TRUE(writtenFiles(game.path()) == files) << "the second run wrote other files";
}

}  // namespace
}  // namespace wholegame
