// The video, sound and controls pages of the options, run inside the main
// menu: the sliders' values, what each page writes to "options.cfg" (only
// what changed, the difficulty on every exit of the video page), the
// sound page's interlock of speech and subtitles, the test sound, the
// game speed in and out of a network game, the joystick buttons with the
// scripted joystick, the starfield behind the preview ship, and a picture
// of each page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/poly.h"
#include "engine3d/view.h"
#include "frontend/dialogmedia.h"
#include "frontend/joystick.h"
#include "frontend/optpages.h"
#include "frontend/optwidgets.h"
#include "host/joystick.h"
#include "krx/core/random.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "krx/ui/button.h"
#include "media/music.h"
#include "media/sound.h"
#include "net/netgame.h"
#include "options_fixture.h"
#include "shell/config.h"
#include "shell/gamespeed.h"
#include "shell/settings.h"
#include "station/objint.h"
#include "support/test_support.h"
#include "toolkit/history.h"

namespace menutest {
namespace {

using wmtest::scan::kEscape;

// The places on the pages.
constexpr int kColumnX = 240, kColumnY = 100;
constexpr int kSliderX = 247, kUpperY = 294, kLowerY = 329, kSpeedY = 158;

// The options column (button set 3): video, sound, controls, keys, done.
constexpr int kVideoSlot = 0, kSoundSlot = 1, kControlsSlot = 2;

class OptionsPagesTest : public OptionsTest {
protected:
    // Opens the options from the title page's column, runs what the test
    // scheduled, then Esc leaves them and the menu resumes.
    void runOptions() {
        key(kEscape, 100);
        then([] { menuSetResultCode(kMenuResultResume); }, 100);
        runMenu(0, kPageOptions);
    }
    void page(int slot) { click(slotX(), slotY(slot)); }
    void toggle(int i) { press(columnX(kColumnX), columnY(kColumnY, i)); }
};

// ---- the sliders' values ----------------------------------------------------------------

TEST(OptionsSliders, PositionsBecomeValuesAndBack) {
    struct Case {
        int position;
        double gamma;
        float seconds;
        int volume;
        float speed;
    };
    const Case cases[] = {
        {0, 0.50, 0.5f, 0, 0.0f},          // the bottom: the message time is held at 0.5 s
        {3, 0.53, 0.5f, 992, 0.0303f},     // 0.3 s would be too short
        {5, 0.55, 0.5f, 1654, 0.0505f},    // exactly the shortest time
        {10, 0.60, 1.0f, 3309, 0.1010f},   // one second
        {50, 1.00, 5.0f, 16548, 0.5051f},  // the middle
        {99, 1.49, 9.9f, 32767, 1.0f},     // the top
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(optionsGammaOf(c.position), c.gamma, 1e-9) << c.position;
        EXPECT_FLOAT_EQ(optionsMessageTimeOf(c.position), c.seconds) << c.position;
        EXPECT_EQ(optionsVolumeOf(c.position), c.volume) << c.position;
        EXPECT_NEAR(optionsGameSpeedOf(c.position), c.speed, 1e-4) << c.position;
    }
    struct Start {
        double gamma, seconds;
        int volume;
        float speed;
        int gammaAt, secondsAt, volumeAt, speedAt;
    };
    const Start starts[] = {
        {1.0, 5.0, 32767, 1.0f, 50, 50, 99, 99},   // the values at start
        {0.5, 0.5, 0, 0.0f, 0, 5, 0, 0},           // the lowest
        {2.2, 30.0, 40000, 3.0f, 99, 99, 99, 99},  // beyond the slider: held at its end
        {0.2, -1.0, -5, -1.0f, 0, 0, 0, 0},        // below it
        {1.234, 2.26, 16384, 0.25f, 73, 23, 49, 24},
    };
    for (const Start& s : starts) {
        EXPECT_EQ(optionsGammaPosition(s.gamma), s.gammaAt) << s.gamma;
        EXPECT_EQ(optionsMessageTimePosition(s.seconds), s.secondsAt) << s.seconds;
        EXPECT_EQ(optionsVolumePosition(s.volume), s.volumeAt) << s.volume;
        EXPECT_EQ(optionsGameSpeedPosition(s.speed), s.speedAt) << s.speed;
    }
}

// ---- visiting the pages -------------------------------------------------------------------

// Every page shown and left without a change: only the difficulty line is
// written (the video page writes it on every exit), nothing else changes.
TEST_F(OptionsPagesTest, AVisitWithoutChangesWritesOnlyTheDifficulty) {
    const u32 word = optionsWord();
    const int effects = optionsGetEfxVolume(), music = musicGetVolume();
    const u32 flags = dialogGetFlags();
    const double gamma = color_get_gamma();
    const int messageMs = historyDisplayMs();
    std::vector<int> shown;
    then([&] { shown.push_back(menuCurrentPage()); }, 100);
    page(kSoundSlot);
    then([&] { shown.push_back(menuCurrentPage()); }, 100);
    page(kControlsSlot);
    then([&] { shown.push_back(menuCurrentPage()); }, 100);
    page(kVideoSlot);
    then([&] { shown.push_back(menuCurrentPage()); }, 100);
    runOptions();
    EXPECT_EQ(shown, (std::vector<int>{kPageVideoOptions, kPageSoundOptions, kPageControlOptions,
                                       kPageVideoOptions}));
    EXPECT_EQ(optionsFile(), "difficulty = 0\n");
    EXPECT_EQ(optionsWord(), word);
    EXPECT_EQ(optionsGetEfxVolume(), effects);
    EXPECT_EQ(musicGetVolume(), music);
    EXPECT_EQ(dialogGetFlags(), flags);
    EXPECT_EQ(color_get_gamma(), gamma);
    EXPECT_EQ(historyDisplayMs(), messageMs);
    EXPECT_EQ(menuStackDepth(), 0);
}

// Values that the sliders cannot show are not changed by opening the page.
TEST_F(OptionsPagesTest, OpeningTheSoundPageKeepsVolumesBetweenSteps) {
    optionsSetEfxVolume(20000);  // between positions 60 and 61
    musicSetVolume(777);
    page(kSoundSlot);
    runOptions();
    EXPECT_EQ(optionsGetEfxVolume(), 20000);
    EXPECT_EQ(musicGetVolume(), 777);
    EXPECT_FALSE(optionsHas("volume"));
}

// ---- the video page -----------------------------------------------------------------------

// Each toggle switches its option, writes its line at once and shows the
// new state (textures and many stars shown on while their bits are clear).
TEST_F(OptionsPagesTest, VideoTogglesSwitchTheirOptionsAndWriteTheirLines) {
    struct Case {
        u32 bit;
        bool setAfter;
        const char* line;
    };
    const Case cases[] = {
        {kOptSpecular, false, "specular = 0\n"},      // on at start
        {kOptTextureOff, true, "texture_off = 1\n"},  // textures off: flat fill
        {kOptFewStars, true, "few_stars = 1\n"},
        {kOptLensFlare, false, "lensflare = 0\n"},
        {kOptMovieSprite, false, "moviesprite = 0\n"},
        {kOptAnims, false, "anims = 0\n"},  // animations show their first frame
    };
    std::vector<bool> shownOn;
    for (int i = 0; i < 6; ++i) toggle(i);
    then(
        [&] {
            for (int i = 0; i < 6; ++i) {
                const ButtonRecord* b = buttonFind(
                    windowGetButtonId(("option1." + std::to_string(i)).c_str()), nullptr);
                shownOn.push_back(b && (b->flags & kButtonPressed));
            }
        },
        100);
    runOptions();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(optionsTestFlag(c.bit) != 0, c.setAfter) << c.line;
        EXPECT_TRUE(optionsHas(c.line)) << c.line << optionsFile();
    }
    // Shown off: specular, lens flares, movie sprites, animations, and
    // textures and many stars now that their bits are set.
    EXPECT_EQ(shownOn, std::vector<bool>(6, false));
    EXPECT_EQ(polyGetRenderMode(), 4);
    EXPECT_NE(wintest::debugLog().find("graphicsGroupDispatch: specular = 0\n"), std::string::npos);
}

// The gamma slider steps by 0.01 from its start; the message time, dragged
// to the slider's start, stays at half a second. Both are written on exit.
TEST_F(OptionsPagesTest, SlidersSetTheGammaAndTheMessageTime) {
    press(rightArrowX(kSliderX), arrowY(kUpperY));
    press(rightArrowX(kSliderX), arrowY(kUpperY));
    // The message time starts at 5 s, position 50: the thumb's middle is
    // at 247 + 142 * 50 / 99 + 5.
    moveTo(kSliderX + 76, arrowY(kLowerY));
    leftDown();
    moveTo(kSliderX - 40, arrowY(kLowerY), 80);
    leftUp(80);
    double gamma = 0;
    int messageMs = 0;
    then(
        [&] {
            gamma = color_get_gamma();
            messageMs = historyDisplayMs();
        },
        100);
    runOptions();
    EXPECT_NEAR(gamma, 1.02, 1e-9);
    EXPECT_EQ(messageMs, 500);
    EXPECT_TRUE(optionsHas("gamma = 1.02\n")) << optionsFile();
    EXPECT_TRUE(optionsHas("infospeed = 0.5\n")) << optionsFile();
}

// A difficulty button sets the difficulty; leaving writes it.
TEST_F(OptionsPagesTest, TheDifficultyButtonsSetTheDifficulty) {
    press(51 + 86, 302 + 18 + 7);  // the second of the three: difficulty 1
    runOptions();
    EXPECT_TRUE(optionsTestFlag(kOptDifficultyMedium));
    EXPECT_FALSE(optionsTestFlag(kOptDifficultyEasy));
    EXPECT_EQ(optionsFile(), "difficulty = 1\n");
}

// The preview: the object view turning the ship by (12, 12) a step, with
// page flipping while the page is up.
TEST_F(OptionsPagesTest, ThePreviewTurnsWhileThePageIsUp) {
    int dx = 0, dy = 0, flipping = -1;
    then(
        [&] {
            objintGetPan(&dx, &dy);
            flipping = objintGetPageFlip();
        },
        100);
    runOptions();
    EXPECT_EQ(dx, 12);
    EXPECT_EQ(dy, 12);
    EXPECT_EQ(flipping, 1);
    EXPECT_EQ(objintGetPageFlip(), 0);
}

// ---- the sound page -----------------------------------------------------------------------

// Speech and subtitles: at least one stays on, whichever switch goes off.
TEST_F(OptionsPagesTest, SpeechOrSubtitlesAlwaysStayOn) {
    struct Case {
        u32 flagsBefore;  // bit 2 subtitles off, bit 4 speech off
        int toggle;       // 0 sound, 1 speech, 2 subtitles
        u32 flagsAfter;
        bool soundAfter;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Speech off while subtitles are off: the subtitles come on.
        {2, 1, 4, true, {"subtitle = 1\n", "speech = 0\n"}},
        // Subtitles off while speech is on: nothing else.
        {0, 2, 2, true, {"subtitle = 0\n"}},
        // Subtitles off while speech is off: speech comes on.
        {4, 2, 2, true, {"subtitle = 0\n", "speech = 1\n"}},
        // Sound off while subtitles are off: the subtitles come on.
        {2, 0, 0, false, {"soundenable = 0\n", "subtitle = 1\n"}},
    };
    for (const Case& c : cases) {
        dialogSetFlags(~0u, 0);
        dialogSetFlags(c.flagsBefore, 1);
        optionsSetFlag(kOptSoundEnable);
        dir.write("options.cfg", "");
        page(kSoundSlot);
        toggle(c.toggle);
        runOptions();
        EXPECT_EQ(dialogGetFlags() & 6u, c.flagsAfter) << c.flagsBefore << " " << c.toggle;
        EXPECT_EQ(optionsTestFlag(kOptSoundEnable) != 0, c.soundAfter);
        std::string expected = "difficulty = 0\n";
        for (const std::string& line : c.lines) expected += line;
        std::multiset<std::string> got, want;
        std::string text = optionsFile();
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            got.insert(text.substr(at, end - at + 1));
            at = end + 1;
        }
        for (size_t at = 0; at < expected.size();) {
            const size_t end = expected.find('\n', at);
            want.insert(expected.substr(at, end - at + 1));
            at = end + 1;
        }
        EXPECT_EQ(got, want) << c.flagsBefore << " " << c.toggle;
    }
}

// Switching the sound off when it is off already leaves the subtitles as
// they are: they come on only when the sound goes.
TEST_F(OptionsPagesTest, SoundAlreadyOffLeavesTheSubtitles) {
    dialogSetFlags(~0u, 0);
    dialogSetFlags(kDialogSubtitlesOff, 1);
    optionsClearFlag(kOptSoundEnable);
    dir.write("options.cfg", "");
    page(kSoundSlot);
    then([] { soundGroupDispatch(0, 1); }, 100);
    runOptions();
    EXPECT_EQ(dialogGetFlags() & 6u, 2u);
    EXPECT_FALSE(optionsTestFlag(kOptSoundEnable));
    EXPECT_EQ(optionsFile(), "difficulty = 0\n");
}

class SoundPageTest : public OptionsPagesTest {
protected:
    void SetUp() override {
        OptionsPagesTest::SetUp();
        ASSERT_EQ(soundInit(4, 160, 8000), 0);
        dir.write("zeltor.sfx", std::string(3000, '\x40'));
    }
    // The test sound playing: its volume, or -1.
    static int testSoundVolume() {
        for (SoundRecord* s = soundFirst(); s; s = s->next)
            if (!s->deleted && s->fileLength == 3000) return s->volume;
        return -1;
    }
};

// A volume slider plays the test sound at its volume; the music slider
// does so only while no music plays, and stops the effects' test sound.
TEST_F(SoundPageTest, VolumeSlidersPlayTheTestSound) {
    page(kSoundSlot);
    int effectsSound = -2, musicSound = -2, sounds = 0;
    press(leftArrowX(kSliderX), arrowY(kUpperY));
    then([&] { effectsSound = testSoundVolume(); }, 10);
    press(leftArrowX(kSliderX), arrowY(kLowerY));
    then(
        [&] {
            musicSound = testSoundVolume();
            for (SoundRecord* s = soundFirst(); s; s = s->next) sounds += s->deleted ? 0 : 1;
        },
        10);
    runOptions();
    EXPECT_EQ(effectsSound, 32436);  // position 98
    EXPECT_EQ(musicSound, 32436);
    EXPECT_EQ(sounds, 1) << "the effects' test sound stopped for the music's";
    EXPECT_EQ(optionsGetEfxVolume(), 32436);
    EXPECT_EQ(musicGetVolume(), 32436);
    EXPECT_TRUE(optionsHas("efxvolume = 32436\n")) << optionsFile();
    EXPECT_TRUE(optionsHas("musicvolume = 32436\n")) << optionsFile();
}

// ---- the controls page ----------------------------------------------------------------------

// Outside a network game the slider sets the game speed, written on exit;
// in one, there is no slider and the speed stays.
TEST_F(OptionsPagesTest, TheGameSpeedSliderOnlyOutsideANetworkGame) {
    for (bool network : {false, true}) {
        netgame().listenState = network ? kListenOpen : kListenClosed;
        setGameSpeed(1.0f);
        dir.write("options.cfg", "");
        page(kControlsSlot);
        press(leftArrowX(kSliderX), arrowY(kSpeedY));
        runOptions();
        if (network) {
            EXPECT_EQ(getGameSpeed(), 1.0f);
            EXPECT_FALSE(optionsHas("gamespeed"));
        } else {
            EXPECT_NEAR(getGameSpeed(), 0.9899f, 1e-4);
            EXPECT_TRUE(optionsHas("gamespeed = 0.99\n")) << optionsFile();
        }
    }
    netgame().listenState = kListenClosed;
}

// Without a joystick the steering button shows the prompt and stays off;
// with one it asks the game to switch steering.
TEST_F(OptionsPagesTest, TheSteeringButtonNeedsAJoystick) {
    std::string prompt;
    page(kControlsSlot);
    press(columnX(kColumnX), columnY(kColumnY, 0));
    then([&] { prompt = joystickPromptText() ? joystickPromptText() : ""; }, 10);
    runOptions();
    EXPECT_EQ(prompt, "No joystick was found.");
    EXPECT_TRUE(steeringToggles().empty());

    dev->joysticks.plug(0, false);
    joystickInit();
    page(kControlsSlot);
    press(columnX(kColumnX), columnY(kColumnY, 0));
    runOptions();
    EXPECT_EQ(steeringToggles(), std::vector<int>{0});
}

// The prompts shown, in order (a background process watches).
std::vector<std::string>& prompts() {
    static std::vector<std::string> seen;
    return seen;
}
void watchPrompts() {
    const char* text = joystickPromptText();
    if (text && (prompts().empty() || prompts().back() != text)) prompts().emplace_back(text);
}

// Calibration from the controls page, the scripted stick cancelled by Esc
// at the second step: no joystick line is written.
TEST_F(OptionsPagesTest, ACalibrationCancelledAtTheSecondStepWritesNothing) {
    dev->joysticks.plug(0, false);
    joystickInit();
    // The waits for a button's release read only the stick: the clock
    // moves on at every reading.
    dev->clock.setAutoAdvance(1);
    prompts().clear();
    input_add_background(watchPrompts);
    page(kControlsSlot);
    press(columnX(kColumnX), columnY(124, 0));
    // The first corner: a button pressed and let go.
    const u32 t = when + 100;
    dev->joysticks.move(t, 0, 1000, 2000);
    dev->joysticks.setButtons(t + 50, 0, 1);
    dev->joysticks.setButtons(t + 100, 0, 0);
    wait(300);
    key(kEscape);  // the second corner: cancelled
    runOptions();
    EXPECT_FALSE(optionsHas("joystick")) << optionsFile();
    EXPECT_FALSE(joystickIsCalibrated(0));
    input_remove_background(watchPrompts);
    EXPECT_EQ(prompts(),
              (std::vector<std::string>{"Push the stick forward and left, then press a button.",
                                        "Pull the stick back and right, then press a button.",
                                        "Calibration cancelled."}));
}

// A page of the menu's column clicked while a calibration waits for the
// stick is not opened, then or once Esc has cancelled the calibration.
TEST_F(OptionsPagesTest, AClickBehindACalibrationIsDropped) {
    dev->joysticks.plug(0, false);
    joystickInit();
    dev->clock.setAutoAdvance(1);
    int during = -1, after = -1;
    page(kControlsSlot);
    press(columnX(kColumnX), columnY(124, 0));
    wait(200);
    page(kVideoSlot);
    then([&] { during = menuCurrentPage(); }, 100);
    key(kEscape);  // the first corner: cancelled
    then([&] { after = menuCurrentPage(); }, 200);
    runOptions();
    EXPECT_FALSE(joystickIsCalibrated(0));
    EXPECT_EQ(during, kPageControlOptions);
    EXPECT_EQ(after, kPageControlOptions);
}

// ---- the starfield --------------------------------------------------------------------------

// Each star takes four draws of the game's generator and one step at
// once; a redraw moves the first 100 (50 with few stars) and plots them
// into the view's own picture, wrapping at the view's edges.
TEST_F(OptionsPagesTest, TheStarfieldDrawsAndMovesItsStars) {
    randomSeed(7);
    optionsStarfieldInit(176, 166);
    const int afterInit = randomNext();
    randomSeed(7);
    for (int i = 0; i < 4 * kPreviewStars; ++i) randomNext();
    EXPECT_EQ(randomNext(), afterInit) << "four draws a star";

    std::vector<u8> pixels(176 * 166, 1);
    View3D* view = viewCreate(0, pixels.data(), 50, 100, 176, 166, 176, nullptr, 88, 83, 1.0f, 1.0f,
                              1.0f, 1000.0f, 1.0f, 0.0f);
    ASSERT_NE(view, nullptr);
    viewSetCurrent(view);
    for (bool few : {false, true}) {
        if (few)
            optionsSetFlag(kOptFewStars);
        else
            optionsClearFlag(kOptFewStars);
        std::vector<PreviewStar> before(optionsStarfield(), optionsStarfield() + kPreviewStars);
        optionsStarfieldDraw();
        const PreviewStar* after = optionsStarfield();
        const int moving = few ? kPreviewFewStars : kPreviewStars;
        std::set<std::pair<int, int>> plotted;
        for (int i = 0; i < kPreviewStars; ++i) {
            const PreviewStar& b = before[static_cast<size_t>(i)];
            const PreviewStar& a = after[i];
            ASSERT_TRUE(a.speed == 1 || a.speed == 2);
            ASSERT_TRUE(a.colour >= 195 && a.colour <= 207);
            ASSERT_TRUE(a.x >= 0 && a.x <= 176 && a.y >= 0 && a.y <= 166);
            if (i >= moving) {
                EXPECT_EQ(a.x, b.x);
                continue;
            }
            EXPECT_EQ(a.x, b.x + b.speed > 176 ? 0 : b.x + b.speed);
            EXPECT_EQ(a.y, b.y + b.speed > 166 ? 0 : b.y + b.speed);
            // A star on the view's right or bottom edge is outside it.
            if (a.x == 176 || a.y == 166) continue;
            plotted.insert({a.x, a.y});
            EXPECT_EQ(pixels[static_cast<size_t>(a.y) * 176 + a.x], a.colour);
        }
        const u8 black = color_inverse_map[0];
        const size_t lit = static_cast<size_t>(
            std::count_if(pixels.begin(), pixels.end(), [&](u8 p) { return p != black; }));
        EXPECT_EQ(lit, plotted.size()) << "only the moving stars, on a cleared view";
    }
    viewSetCurrent(nullptr);
    viewFree(view);
}

// A star comes back at the view's left or top only once it is past the
// right or bottom edge: one that reaches the edge itself stays there a
// step (outside the view, so not plotted).
TEST_F(OptionsPagesTest, AStarWrapsOnlyPastTheEdge) {
    randomSeed(11);
    optionsStarfieldInit(176, 166);
    std::vector<u8> pixels(176 * 166, 1);
    View3D* view = viewCreate(0, pixels.data(), 50, 100, 176, 166, 176, nullptr, 88, 83, 1.0f, 1.0f,
                              1.0f, 1000.0f, 1.0f, 0.0f);
    ASSERT_NE(view, nullptr);
    viewSetCurrent(view);
    optionsClearFlag(kOptFewStars);
    int onTheEdge = 0;
    for (int draw = 0; draw < 200; ++draw) {
        std::vector<PreviewStar> before(optionsStarfield(), optionsStarfield() + kPreviewStars);
        optionsStarfieldDraw();
        const PreviewStar* after = optionsStarfield();
        for (int i = 0; i < kPreviewStars; ++i) {
            const PreviewStar& b = before[static_cast<size_t>(i)];
            const int x = b.x + b.speed, y = b.y + b.speed;
            ASSERT_EQ(after[i].x, x > 176 ? 0 : x) << draw << " " << i;
            ASSERT_EQ(after[i].y, y > 166 ? 0 : y) << draw << " " << i;
            if (x == 176) ++onTheEdge;
        }
    }
    EXPECT_GT(onTheEdge, 0);
    viewSetCurrent(nullptr);
    viewFree(view);
}

// ---- pictures ---------------------------------------------------------------------------------

TEST_F(OptionsPagesTest, EveryPageMatchesItsPicture) {
    capture("video", 200);
    page(kSoundSlot);
    capture("sound", 200);
    page(kControlsSlot);
    capture("controls", 200);
    runOptions();
    for (const char* name : {"video", "sound", "controls"})
        EXPECT_MATCHES_REFERENCE(std::string("frontend/options_") + name + ".png", captured(name));
}

}  // namespace
}  // namespace menutest
