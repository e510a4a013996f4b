/*
 * Builds the world the network set-up screens are tested in and drives them from a test body.
 * SetUp writes texts, pictures, an animation, ship aliases and two missions into the test's
 * directory, then creates the hub and selects the window the page runs in. The helpers work on two
 * sides: button ids, list indices and keys go straight to the page, while the remote machines run
 * their netgame calls inside lan->on. Neither side hears from the other until pump runs, so a test
 * that needs an answer must pump first. TearDown undoes this in reverse: page, hub, then the base
 * fixture.
 */
#include "netface_fixture.h"

#include "flc/flc_writer.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "net/netmission.h"
#include "net/netplayers.h"
#include "net/netproto.h"
#include "net/netsettings.h"
#include "net/network.h"
#include "png/png_writer.h"
#include "sdb/sdb_writer.h"
#include "support/debug_capture.h"
#include "toolkit/window.h"
#include "toolkit/winsys.h"

namespace nettest {

namespace {

// The menu fixture's palette: a 6 x 6 x 6 cube, then 40 greys.
std::vector<u8> cubePalette() {
    // 256 colours of three bytes. Index i stands for i = 36 * red + 6 * green + blue with levels 0
    // to 5, and a level is worth 51, so 5 gives 255. Index 14 is red 0, green 2, blue 2: the bytes
    // 0, 102, 102.
    std::vector<u8> palette(768);
    for (int i = 0; i < 216; ++i) {
        palette[static_cast<size_t>(i) * 3] = static_cast<u8>((i / 36) * 51);
        palette[static_cast<size_t>(i) * 3 + 1] = static_cast<u8>((i / 6 % 6) * 51);
        palette[static_cast<size_t>(i) * 3 + 2] = static_cast<u8>((i % 6) * 51);
    }
    // The greys run from 0 at index 216 to exactly 255 at index 255, as the product is formed
    // before the division by 39; index 217 gives 6.
    for (int i = 216; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            palette[static_cast<size_t>(i) * 3 + c] = static_cast<u8>((i - 216) * 255 / 39);
    return palette;
}

}  // namespace

// The map is built once and handed out by reference. Tests compare messages with these words
// literally, and some entries are pieces of one sentence: 356 and 357 stand around a button's
// label in "Patrol Ship chosen; press Back to choose again."
const std::map<int, std::string>& netfaceTexts() {
    static const std::map<int, std::string> texts = {
        {315, "Call sign"},
        {316, "Host"},
        {317, "Join"},
        {319, "Back"},
        {320, "Leave"},
        {321, "Start"},
        {322, "IPX network"},
        {323, "Modem"},
        {324, "Serial cable"},
        {327, ", you are cleared."},
        {328, "Choose a team and a ship"},
        {329, "Choose a ship"},
        {332, "That call sign is refused"},
        {333, "No game to join"},
        {334, "Back"},
        {335, "Select"},
        {336, "Back"},
        {337, "Accept"},
        {338, "Back"},
        {339, "Accept"},
        {340, "Back"},
        {341, "Team A:"},
        {342, "Team B:"},
        {343, "Accept"},
        {344, "Drop"},
        {345, "a fast"},
        {346, "a fierce"},
        {347, "a friendly"},
        {348, "a long"},
        {349, "a quiet"},
        {350, "a close"},
        {351, "a wild"},
        {352, "a clever"},
        {356, "chosen; press"},
        {357, "to choose again."},
        {359, "Drop the player?"},
        {360, "Only the host decides"},
        {361, "The connection was lost"},
        {362, "Enter a call sign first"},
        {365, "There are no players"},
        {367, "Choose a mission to host"},
        {368, "Choose a game to join"},
        {369, "Enter your call sign"},
        {371, "Start when all are here"},
        {372, "Waiting for the host"},
        {374, "self destruct"},
        {375, "%s: no room in %s"},
        {376, "%s closed %s"},
        {377, "%s knows your name already"},
        {378, "%s: %s (not here)"},
        {379, "You are the host"},
        {380, "The number to dial"},
        {382, "You cannot drop yourself"},
        {385, "Cable on COM%d at %d"},
        {386, "Cable at %x, IRQ %d, %d"},
        {387, "The modem's set-up"},
        {388, "Modem set-up"},
        {389, "Both teams need a player"},
        {390, "%s: %s"},
        {391, "Hello"},
        {392, "Good game"},
        {393, "Follow me"},
        {394, "Help!"},
        {395, "Macro %d"},
        {397, "Settings"},
        {398, "Port address"},
        {399, "Phone"},
        {400, "Port"},
        {401, "Speed"},
        {402, "IRQ"},
        {403, "Defaults"},
        {404, "Port address"},
        {408, "COM%d at %d, %s (%s)"},
        {409, "%x IRQ %d at %d, %s (%s)"},
        {412, "bps"},
        {413, "Hexadecimal"},
        {414, "Slide for the IRQ"},
        {524, "The start timed out"},
        {584, "My team"},
        {585, "The others"},
        {586, "The start was cancelled"},
        {587, "The host did not answer"},
        {588, "The host has left"},
        {591, "Opening the network"},
        {592, "%s: no room on your team in %s"},
        {593, "Modem:"},
        {595, "IPX channel %d"},
        {596, "Channel"},
        {601, "The mission %s is not here"},
        {602, "Join %s game: %s, speed %.0f"},
    };
    return texts;
}

void NetfaceTest::SetUp() {
    // The base goes first, because the directory, the device and the picture and text helpers used
    // below come from it.
    MenuTest::SetUp();
    strings(netfaceTexts());
    // The five backgrounds have different colour pairs, so a reference picture taken on the wrong
    // screen does not match.
    picture("net_pro.gfx", 367, 270, menutest::cube(0, 0, 1), menutest::cube(0, 1, 2));
    picture("net_sel.gfx", 367, 270, menutest::cube(0, 1, 0), menutest::cube(0, 2, 1));
    picture("net_team.gfx", 367, 270, menutest::cube(1, 0, 1), menutest::cube(2, 1, 2));
    picture("net_ship.gfx", 367, 270, menutest::cube(1, 1, 0), menutest::cube(2, 2, 1));
    picture("net_wait.gfx", 367, 270, menutest::cube(0, 1, 1), menutest::cube(1, 2, 2));
    picture("ScrollBx.gfx", 9, 9, menutest::cube(0, 0, 0), menutest::cube(3, 3, 3));
    picture("op_lup.gfx", 8, 23, menutest::cube(2, 2, 2), menutest::cube(4, 4, 4));
    picture("op_ldn.gfx", 8, 23, menutest::cube(3, 3, 3), menutest::cube(4, 4, 4));
    picture("op_rup.gfx", 8, 23, menutest::cube(2, 2, 2), menutest::cube(4, 4, 4));
    picture("op_rdn.gfx", 8, 23, menutest::cube(3, 3, 3), menutest::cube(4, 4, 4));
    picture("opthmbdn.gfx", 10, 23, menutest::cube(5, 5, 0), menutest::cube(3, 3, 0));
    picture("opt_fill.gfx", 16, 23, menutest::cube(0, 0, 2), menutest::cube(0, 0, 3));

    // The animation: two frames of stripes.
    std::vector<std::vector<u8>> frames;
    // Row plus column modulo 10 below 3 makes diagonal stripes three pixels wide. The second frame
    // adds 4 to the sum: in row 0 the stripe moves from columns 0 to 2 to columns 6 to 8, so a
    // running animation is visible.
    for (int f = 0; f < 2; ++f) {
        std::vector<u8> pixels(150 * 119, menutest::cube(0, 2, f ? 4 : 3));
        for (size_t i = 0; i < pixels.size(); ++i)
            if ((i / 150 + i % 150 + f * 4) % 10 < 3) pixels[i] = menutest::cube(0, 4, 5);
        frames.push_back(pixels);
    }
    std::string error;
    flcwriter::Options options;
    options.delayMs = 100;
    const std::vector<u8> palette = cubePalette();
    dir.write("anims/netflic.flc",
              flcwriter::fromPictures(frames, 150, 119, palette.data(), options, &error));
    // A fatal failure in SetUp skips the test body but still runs TearDown, which therefore has to
    // cope with a hub that was not created yet.
    ASSERT_EQ(error, "");

    // The left side is the load name the missions and the netgame use, the right side what the
    // lists show: "vesk" appears as "Patrol Ship".
    file("ships/alias.txt", "alias=shtl:Shuttle\nalias=vesk:Patrol Ship\n");
    // Duel is entry 0 of the host's list and Teams entry 1; tests choose them by these indices.
    // The bad name is what the call sign test types in small letters.
    mission("duel.ndf",
            "name=Duel\nfile=duel.int\ntext=Two ships, one winner\ngamemax=4\nship=shtl\n"
            "ship=vesk\nbadname=Traitor\nflag=open\nflag=anarchy\n"
            "option1=slider 0 10 0 5 12\noption2=button 1 10 11\noption3=scrollbar 3 20 1\n",
            {{0, "Duel"},
             {1, "Two ships, one winner"},
             {2, "Rounds"},
             {3, "Shields"},
             {4, "Arena"},
             {10, "Shields up"},
             {11, "Shields down"},
             {12, "%d rounds"},
             {20, "Kessra"},
             {21, "Aveline"},
             {22, "Deep space"}});
    // Each team has one ship of its own, so taking ship 0 gives a Shuttle in team A and a Patrol
    // Ship in team B.
    mission("teams.ndf",
            "name=Teams\nfile=teams.int\nteamaname=Blue\nteambname=Gold\nteamamax=2\n"
            "gamemax=4\nshipteama=shtl\nshipteamb=vesk\nflag=teams\nflag=closed\n",
            {{0, "Teams"}, {1, "Blue against gold"}});

    lan = std::make_unique<Lan>(*dev);
    lan->elsewhere = testsupport::debugCaptureSink;
    // Tests that look for an input window with windowSelect must select this window again before
    // they go on.
    windowSelectIndex(fullscreen);
    windowRaise();
}

void NetfaceTest::TearDown() {
    // A test may end with the page still open. It is closed while the hub still exists, and the
    // hub goes before the base whose device it was built on.
    if (netfaceCurrentScreen() != kScreenNone) netfaceMenuExit();
    lan.reset();
    MenuTest::TearDown();
}

// A fatal assertion in a helper leaves just the helper, so the test body goes on even if the page
// did not open.
void NetfaceTest::openPage() { ASSERT_EQ(netfaceMenuInit(), 1); }

// The time is rounded up to whole passes; pump(0) makes none and returns -1.
int NetfaceTest::pump(u32 ms) {
    int result = -1;
    for (u32 t = 0; t < ms; t += kPassMs) {
        lan->pass();
        // The frame tick of the menu's poll: the animations.
        windowUpdate();
        result = netfaceMenuUpdate(-1);
        if (result == kNetfaceGameStarts) break;
    }
    return result;
}

// No pass of the hub is made here, so the other machines stand still while keys are typed.
int NetfaceTest::key(int code) { return netfaceMenuUpdate(code); }

// Needs the protocol screen. The call sign is stored beforehand so that the call sign screen can
// later be accepted without typing.
void NetfaceTest::host(const char* callSign) {
    netfaceSetCallSign(callSign);
    choose(kProtocolIpx);
    press(kButtonHost);
}

// The games list stays empty until a search has run, so pump before choosing a game.
void NetfaceTest::join(const char* callSign) {
    netfaceSetCallSign(callSign);
    choose(kProtocolIpx);
    press(kButtonJoin);
}

// A name that is not listed chooses nothing, and the entry already selected is taken.
void NetfaceTest::hostThrough(const char* name, int team) {
    const std::vector<std::string>& list = netfaceListTexts();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == name) choose(static_cast<int>(i));
    takeChosen(team);
}

void NetfaceTest::joinThrough(int team) {
    choose(0);
    takeChosen(team);
}

// The screen reached after the call sign decides between the team and the ship road. `team` is a
// list index here, 0 for A and 1 for B, unlike the kPlayerTeamA and kPlayerTeamB values the remote
// machines take. A refused call sign is not reported, so callers check the screen they end on.
void NetfaceTest::takeChosen(int team) {
    press(kButtonSelect);
    press(kButtonCallSignAccept);
    if (netfaceCurrentScreen() == kScreenTeam) {
        netfaceTeamSelect(team, 0);
        press(kButtonTeamAccept);
    } else {
        choose(0);
        press(kButtonShipAccept);
    }
}

Machine& NetfaceTest::remoteHost(const char* name, const char* file, const char* ship, u32 team) {
    Machine& m = lan->add(name);
    lan->open(m, name);
    lan->on(m, [&] {
        // Without a mission of that file the file's name stands in for the title; tests use this
        // to offer a game the page's machine cannot play.
        const char* missionName = load_mission_data(file, kNdataName);
        networkStorScriptInfo(missionName ? missionName : file, file);
        load_mission_data(file, kNdataFlags);
        networkChooseShip(ship);
        if (team) networkSetTeam(name, team);
        networkSetMaster();
    });
    return m;
}

// The first pump lets the new machine hear of the game, since the connect goes to entry 0 of its
// own list; the second gives the host time to answer. Both also update the page, which must
// already be hosting.
Machine& NetfaceTest::remoteJoiner(const char* name, const char* ship, u32 team) {
    Machine& m = lan->add(name);
    lan->open(m, name);
    lan->on(m, [] { networkOpenGame(); });
    pump(200);
    lan->on(m, [&] {
        networkChooseShip(ship);
        if (team) networkSetTeam(name, team);
        networkSendConnect(0);
    });
    pump(200);
    return m;
}

void NetfaceTest::mission(const std::string& file, const std::string& ndf,
                          const std::map<int, std::string>& texts) {
    dir.write("scripts/" + file, ndf);
    // The database is addressed by position, so it needs the highest number plus one entries and
    // the gaps stay empty: Duel's highest is 22, which makes 23. The empty map is tested first
    // because rbegin has nothing to point at there.
    std::vector<std::string> entries(texts.empty() ? 0 : texts.rbegin()->first + 1);
    for (const auto& [n, t] : texts) entries[static_cast<size_t>(n)] = t;
    std::string error;
    // The part before the last dot names the database: "duel.ndf" gives "strings/duelen.sdb".
    const std::string base = file.substr(0, file.rfind('.'));
    dir.write("strings/" + base + "en.sdb", sdbtool::writeStringDatabase(entries, &error));
    ASSERT_EQ(error, "");
}

std::vector<u8> NetfaceTest::snapshot() {
    windowUpdate();
    // What the player sees: the screen, not the window's buffer behind it.
    const std::vector<u8> pixels = screen();
    std::vector<u8> rgb(pixels.size() * 3);
    // The palette's components run from 0 to 63 and are stretched to 0 to 255: 63 becomes 255, 32
    // becomes 129. The PNG's size is fixed, so the screen must be 640 x 480 when this is called.
    for (size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 3; ++c)
            rgb[i * 3 + c] = static_cast<u8>(color_table_palette[pixels[i] * 3 + c] * 255 / 63);
    return pngwriter::encodeRgb(rgb.data(), 640, 480);
}

bool NetfaceTest::logged(const std::string& text) { return testsupport::debugLogHas(text); }

}  // namespace nettest
