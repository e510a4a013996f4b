/*
 * Runs the video, sound and controls pages of the options menu. Each page has an init that builds
 * its widgets, an update that polls its sliders, and an exit that saves changed values and takes
 * the widgets down; they must come in that order, after optionsOpen has cached the labels and
 * chosen the preview ship. Buttons and sliders report through callbacks that change the live
 * setting at once, and the pages share g_optionPages, where init notes the starting values that
 * exit compares with. The video page also draws a moving starfield behind the preview ship.
 */
#include "frontend/optpages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/hwpoly.h"
#include "engine3d/light.h"
#include "engine3d/poly.h"
#include "engine3d/view.h"
#include "frontend/dialogmedia.h"
#include "frontend/hooks.h"
#include "frontend/joystick.h"
#include "frontend/menupages.h"
#include "frontend/options.h"
#include "frontend/optwidgets.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/ui/button.h"
#include "media/flic.h"
#include "media/music.h"
#include "media/sound.h"
#include "media/soundstart.h"
#include "net/netsettings.h"
#include "net/network.h"
#include "shell/config.h"
#include "shell/gamespeed.h"
#include "shell/settings.h"
#include "ship/bridge/dispbuf.h"
#include "station/objint.h"
#include "toolkit/controls.h"
#include "toolkit/history.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr const char* kTestSound = "zeltor.sfx";
constexpr int kMaxVolume = 32767;

// "zor_" entries.
constexpr int kEntryDifficulty = 518;
constexpr int kEntryEasy = 519;
constexpr int kEntryGamma = 206;
constexpr int kEntryMessageTime = 207;
constexpr int kEntryGammaText = 590;
constexpr int kEntrySeconds = 203;
constexpr int kEntryOneSecond = 204;
constexpr int kEntryManySeconds = 205;
constexpr int kEntryEffects = 208;
constexpr int kEntryMusic = 209;
constexpr int kEntryNoJoystick = 219;
constexpr int kEntryGameSpeed = 603;
constexpr int kEntrySlow = 604;
constexpr int kEntryFast = 605;

// The labels cached by optionsOpen: six graphics, four sound, two controls.
constexpr int kVideoLabels = 0, kVideoToggles = 6;
constexpr int kSoundLabels = 6, kSoundToggles = 4;
constexpr int kJoystickLabel = 10, kCalibrateLabel = 11;

// The layout, in the design space.
constexpr int kColumnX = 240, kColumnY = 100;
constexpr int kSliderX = 247, kUpperSliderY = 294, kLowerSliderY = 329;
constexpr int kViewX = 50, kViewY = 100, kViewWidth = 176, kViewHeight = 166;
constexpr int kViewPan = 12;
constexpr int kHeadingX = 51, kHeadingY = 284, kHeadingWidth = 172;
constexpr int kRadioY = 302, kRadioStep = 18, kRadioHeight = 14;
constexpr int kReadoutX = 235, kReadoutY = 370, kReadoutWidth = 172;
constexpr int kSpeedSliderY = 158, kSpeedLabelY = 146, kSpeedTextY = 182, kSpeedTextWidth = 156;
constexpr int kCalibrateY = 124;
// The animations (unscaled): the large one on the left, the small one under
// the column.
constexpr int kLeftAnimX = 46, kLeftAnimY = 97, kLeftAnimWidth = 182, kLeftAnimHeight = 173;
constexpr int kLowAnimX = 239, kLowAnimY = 196, kLowAnimWidth = 168, kLowAnimHeight = 74;

constexpr int kHeadingFont = 102;
constexpr int kReadoutFont = 100;
constexpr u32 kRadioFlags = 37;  // a toggle that stays pressed, shaped

// In the same order as kRadioNames and the entries from kEntryEasy on, because one index picks the
// bit, the button name and the label.
constexpr u32 kDifficultyBits[3] = {kOptDifficultyEasy, kOptDifficultyMedium, kOptDifficultyHard};
constexpr const char* kRadioNames[3] = {"difficulty0", "difficulty1", "difficulty2"};

// The starfield.
constexpr int kFirstStarColour = 195;
constexpr int kStarColours = 13;  // 195-207

// Lives from optionsVideoInit to optionsVideoExit. The two starting values decide at exit which
// config lines are written.
struct VideoPage {
    OptionsButtonColumn* toggles = nullptr;
    OptionsSlider* gamma = nullptr;
    OptionsSlider* messageTime = nullptr;
    double gammaAtInit = 1.0;
    double timeAtInit = 0.0;
    // Set only while the sliders are created, when their callbacks must display the setting and
    // leave it alone.
    bool building = false;
    // True only if there was a preview ship to open the view for; update and exit touch the view
    // only then.
    bool viewOpen = false;
};

struct SoundPage {
    OptionsButtonColumn* toggles = nullptr;
    OptionsSlider* effects = nullptr;
    OptionsSlider* music = nullptr;
    int effectsAtInit = 0, musicAtInit = 0;
    bool speechAtInit = true, subtitlesAtInit = true;
    bool building = false;
    // Animations owned by the page: exit or the reset has to destroy them before the pointers are
    // cleared.
    DisplayBuffer* waves = nullptr;
    DisplayBuffer* wave = nullptr;
};

struct ControlsPage {
    OptionsButtonColumn* joystick = nullptr;
    OptionsButtonColumn* calibrate = nullptr;
    // Stays null in a network game, and update, exit and reset still pass it on, so the slider
    // calls they use have to accept null.
    OptionsSlider* speed = nullptr;
    float speedAtInit = 1.0f;
    bool building = false;
    bool inJoystickButton = false;
    DisplayBuffer* input = nullptr;
    DisplayBuffer* blink = nullptr;
};

// The test sounds stand outside SoundPage because a sound may play on after its page has gone: its
// callbacks hold the address of the handle here, and clearing the page must not wipe a handle
// still in use.
struct OptionPagesState {
    VideoPage video;
    SoundPage sound;
    ControlsPage controls;
    // The test sounds of the two volume sliders; each forgets itself when
    // it ends.
    SoundRecord* effectsSound = nullptr;
    SoundRecord* musicSound = nullptr;
    std::vector<PreviewStar> stars;
    int starWidth = 0, starHeight = 0;
};
OptionPagesState g_optionPages;

// The type of the value picks the overload, so it has to match the format: a whole number goes
// with %d, and a float is widened to double for %f.
void writeLine(const char* format, double value) {
    char line[64];
    std::snprintf(line, sizeof line, format, value);
    writeConfigLine(kOptionsFile, line);
}
void writeLine(const char* format, int value) {
    char line[64];
    std::snprintf(line, sizeof line, format, value);
    writeConfigLine(kOptionsFile, line);
}

// A text in the current font, cleared behind first; in design units.
void printBox(const std::string& text, int x, int y, int width, int height, int justification) {
    // Position and size are scaled apart, so the cleared box and the text always cover the same
    // rectangle.
    const int sx = optionsScaleX(x), sy = optionsScaleY(y);
    const int sw = optionsScaleX(width), sh = optionsScaleY(height);
    windowFillRect(sx, sy, sw, sh, 0.0f, 0.0f, 0.0f);
    windowPrint(text.c_str(), sx, sy, sw, sh, justification);
}

// The buffer is tied to the window current at the time of the call, so a page's init must run with
// its own window selected.
DisplayBuffer* animation(const char* name, int x, int y, int width, int height) {
    return createFlicBuffer(windowGetCurrentId(), name, x, y, width, height);
}

// ---- the test sound ---------------------------------------------------------------------

void forgetSound(void* data, int reason) {
    // Other reasons for the callback leave the handle alone, as the sound still exists then.
    if (reason == kSoundEndReason) *static_cast<SoundRecord**>(data) = nullptr;
}
void forgetDeletedSound(void* data) { *static_cast<SoundRecord**>(data) = nullptr; }

// Takes the handle by reference so that the clearing reaches the stored one. It is cleared here as
// well for a sound whose load failed, which has no callbacks yet.
void stopTestSound(SoundRecord*& handle) {
    // Deleting it ends it, and its callbacks forget it.
    if (handle) soundDelete(handle);
    handle = nullptr;
}

// "zeltor.sfx" at the volume: a new sound, or the one still playing.
void playTestSound(SoundRecord*& handle, int volume) {
    // Dragging a slider calls this again and again; a sound that is still playing only changes its
    // volume and does not start over.
    if (handle) {
        soundVolume(handle, volume);
        return;
    }
    handle = soundAllocate(kSoundTypeAutoDelete, 0);
    if (!handle) return;
    soundSetChannels(handle, kSoundStereo);
    // The callbacks are installed only after a successful load, so the failure path has to clear
    // the handle by itself through stopTestSound.
    if (soundLoad(handle, kTestSound) != kSoundOk) {
        debug_printf("Couldn't load sound %s\n", kTestSound);
        stopTestSound(handle);
        return;
    }
    // The sound keeps this address until it ends or is deleted, so `handle` must refer to a field
    // of g_optionPages and never to a local variable.
    soundSetCallback(handle, forgetSound, &handle);
    soundSetDeleteCallback(handle, forgetDeletedSound, &handle);
    soundVolume(handle, volume);
    soundPlay(handle);
}

// ---- the video page ------------------------------------------------------------------------

bool videoToggleShown(int index) {
    // Says whether a button looks pressed, not whether its flag is set. Textures and stars are
    // stored as "off" and "few", so these two are turned round: with kOptTextureOff set, button 1
    // shows as up.
    switch (index) {
        case 0:
            return optionsTestFlag(kOptSpecular);
        case 1:
            return !optionsTestFlag(kOptTextureOff);
        case 2:
            return !optionsTestFlag(kOptFewStars);
        case 3:
            return optionsTestFlag(kOptLensFlare);
        case 4:
            return optionsTestFlag(kOptMovieSprite);
        default:
            return optionsTestFlag(kOptAnims);
    }
}

void printGamma(double gamma) {
    windowSetFont(kReadoutFont);
    windowResetTextStyle();
    char text[128];
    std::snprintf(text, sizeof text, "%s %3.2f.", gameTextString(kEntryGammaText).c_str(), gamma);
    printBox(text, kReadoutX, kReadoutY, kReadoutWidth, textLineHeight(), kJustifyLeft);
}

void printMessageTime(double seconds) {
    windowSetFont(kReadoutFont);
    windowResetTextStyle();
    char text[128];
    // The exact comparison works for a value from the slider: position 10 gives 10 * 0.1, which is
    // 1.0 even after the step through float.
    const int unit = seconds == 1.0 ? kEntryOneSecond : kEntryManySeconds;
    std::snprintf(text, sizeof text, "%s %1.1f %s.", gameTextString(kEntrySeconds).c_str(), seconds,
                  gameTextString(unit).c_str());
    // Placed one line below the gamma text. Each readout clears just its own line, so either can
    // be printed again without wiping the other.
    const int line = textLineHeight();
    printBox(text, kReadoutX, kReadoutY + line, kReadoutWidth, line, kJustifyLeft);
}

// While the page is built the sliders only show what is set: a start
// position rounds, and opening the page must change nothing.
void gammaMoved(int position) {
    const double gamma =
        g_optionPages.video.building ? color_get_gamma() : optionsGammaOf(position);
    // Skipping this during the build keeps a gamma such as 1.004, which lies between two slider
    // positions, from being rounded just because the page was opened.
    if (!g_optionPages.video.building) color_set_gamma(gamma);
    printGamma(gamma);
}

void messageTimeMoved(int position) {
    const double seconds =
        g_optionPages.video.building ? historyGetDisplayTime() : optionsMessageTimeOf(position);
    if (!g_optionPages.video.building) historySetLimits(-1, -1, static_cast<float>(seconds));
    printMessageTime(seconds);
}

void difficultyButton(i32 index, int event) {
    // Only the press counts: in a radio group the button that loses its place is released, and
    // that must not choose a difficulty.
    if (event != kButtonStatePress || index < 0 || index > 2) return;
    playBeepSound();
    optionsSetDifficulty(kDifficultyBits[index]);
}

void addDifficultyButtons() {
    windowSetFont(kHeadingFont);
    windowSetTextColor(0.36f, 1.0f, 1.0f);
    printBox(gameTextString(kEntryDifficulty), kHeadingX, kHeadingY, kHeadingWidth,
             textLineHeight(), kJustifyLeft);
    windowResetTextStyle();
    int ids[3];
    const int width = optionsScaleX(kHeadingWidth), height = optionsScaleY(kRadioHeight);
    for (int i = 0; i < 3; ++i) {
        const int y = kRadioY + kRadioStep * i;
        windowAddButton(kRadioNames[i], optionsScaleX(kHeadingX), optionsScaleY(y), width, height,
                        kRadioFlags);
        menuAddButton(kRadioNames[i], gameTextString(kEntryEasy + i).c_str(), kMenuButtonFont,
                      kHeadingX, y, width, height);
        windowSetButtonCallback(kRadioNames[i], difficultyButton, i);
        // Negative when the button could not be made; the steps below test for that.
        ids[i] = windowGetButtonId(kRadioNames[i]);
    }
    // Grouped only when all three buttons exist, since the group is given all three ids at once.
    if (std::all_of(ids, ids + 3, [](int id) { return id >= 0; })) button_make_radio_group(3, ids);
    // Done after the grouping, so the button for the present difficulty is already a member when
    // it is pressed in.
    for (int i = 0; i < 3; ++i)
        if (ids[i] >= 0 && optionsTestFlag(kDifficultyBits[i])) button_set_state(ids[i], 1, 0);
}

const char* difficultyLine() {
    // Easy is the fallback, so a config line is produced even if none of the three bits is set.
    if (optionsTestFlag(kOptDifficultyMedium)) return "difficulty = 1\n";
    if (optionsTestFlag(kOptDifficultyHard)) return "difficulty = 2\n";
    return "difficulty = 0\n";
}

// ---- the sound page ----------------------------------------------------------------------

bool speechOn() { return (dialogGetFlags() & kDialogSpeechOff) == 0; }
bool subtitlesOn() { return (dialogGetFlags() & kDialogSubtitlesOff) == 0; }

// Clears the "off" bit and then redraws button 2 of the column, which nobody pressed and which
// would otherwise show the old state. switchSpeechOn does the same with button 1.
void switchSubtitlesOn() {
    dialogSetFlags(kDialogSubtitlesOff, 0);
    optionsShowColumnButton(g_optionPages.sound.toggles, 2, true);
}
void switchSpeechOn() {
    dialogSetFlags(kDialogSpeechOff, 0);
    optionsShowColumnButton(g_optionPages.sound.toggles, 1, true);
}

void saveSoundSettings() {
    const SoundPage& s = g_optionPages.sound;
    const bool speech = speechOn(), subtitles = subtitlesOn();
    if (subtitles != s.subtitlesAtInit) writeLine("subtitle = %d\n", subtitles ? 1 : 0);
    if (speech != s.speechAtInit) writeLine("speech = %d\n", speech ? 1 : 0);
    const int music = musicGetVolume(), effects = optionsGetEfxVolume();
    if (music != s.musicAtInit) writeLine("musicvolume = %d\n", music);
    if (effects != s.effectsAtInit) writeLine("efxvolume = %d\n", effects);
    debug_printf("speech = %d, subtitle = %d\n", speech ? 1 : 0, subtitles ? 1 : 0);
    debug_printf("efxvolume = 0x%x, musicvolume = 0x%x\n", static_cast<unsigned>(effects),
                 static_cast<unsigned>(music));
}

void effectsMoved(int position) {
    // Creating the slider must neither store a rounded volume nor start the test sound.
    if (g_optionPages.sound.building) return;
    const int volume = optionsVolumeOf(position);
    optionsSetEfxVolume(volume);
    // The other slider's sound stops first, so the player hears one volume at a time.
    stopTestSound(g_optionPages.musicSound);
    playTestSound(g_optionPages.effectsSound, volume);
}

void musicMoved(int position) {
    if (g_optionPages.sound.building) return;
    const int volume = optionsVolumeOf(position);
    musicSetVolume(volume);
    // Without music playing the player hears the volume on the test sound.
    if (musicGetCurrentLevel() == -1) {
        stopTestSound(g_optionPages.effectsSound);
        playTestSound(g_optionPages.musicSound, volume);
    }
}

// ---- the controls page -------------------------------------------------------------------

void printGameSpeed(float speed) {
    windowSetFont(kReadoutFont);
    windowResetTextStyle();
    const int line = textLineHeight();
    const int x = optionsScaleX(kSliderX), y = optionsScaleY(kSpeedTextY);
    // The three texts share one rectangle, at its left, right and centre, so a single fill clears
    // them all.
    const int width = optionsScaleX(kSpeedTextWidth), height = optionsScaleY(line);
    windowFillRect(x, y, width, height, 0.0f, 0.0f, 0.0f);
    windowPrint(gameTextString(kEntrySlow).c_str(), x, y, width, height, kJustifyLeft);
    windowPrint(gameTextString(kEntryFast).c_str(), x, y, width, height, kJustifyRight);
    char value[32];
    // Shown at ten times the stored value: a speed of 1.0 reads "10.00", 0.5 reads "5.00".
    std::snprintf(value, sizeof value, "%3.2f", static_cast<double>(speed) * 10.0);
    windowPrint(value, x, y, width, height, kJustifyCentre);
}

void speedMoved(int position) {
    // While the page is built the true speed is printed, not the one the slider position stands
    // for; those can differ, as optionsGameSpeedPosition cuts off the fraction.
    const float speed =
        g_optionPages.controls.building ? getGameSpeed() : optionsGameSpeedOf(position);
    if (!g_optionPages.controls.building) setGameSpeed(speed);
    printGameSpeed(speed);
}

// Joystick steering on or off (not re-entrant: calibration polls input).
void joystickButton(i32 /*index*/, int event) {
    ControlsPage& c = g_optionPages.controls;
    // The flag turns away a second event that arrives while the first is still being handled, and
    // it is cleared on the single way out at the end.
    if ((event != kButtonStatePress && event != kButtonStateRelease) || c.inJoystickButton) return;
    c.inJoystickButton = true;
    if (joystickIsPresent(0)) {
        joystickClosePrompt();
        frontendGameHooks().toggleJoystick(0);
    } else {
        joystickShowPrompt(gameTextString(kEntryNoJoystick).c_str());
        playBeeperSound();
    }
    // The button follows the state the game reports, not the click, so pressing it without a
    // joystick lets it spring back.
    optionsShowColumnButton(c.joystick, 0, frontendGameHooks().joystickEnabled() != 0);
    c.inJoystickButton = false;
}

// ---- the starfield -------------------------------------------------------------------------

void stepStar(PreviewStar& s) {
    // Whatever the start, each coordinate ends between 0 and the width or height, both included.
    // In a view 176 wide, a star at 175 with speed 2 reaches 177 and returns to 0; one at 174
    // stops at 176 and wraps a step later.
    s.x += s.speed;
    s.y += s.speed;
    // A star past one edge comes back at the other; one on the right or
    // bottom edge itself stays there (outside the view) for a step.
    if (s.x < 0) s.x = g_optionPages.starWidth;
    if (s.x > g_optionPages.starWidth) s.x = 0;
    if (s.y < 0) s.y = g_optionPages.starHeight;
    if (s.y > g_optionPages.starHeight) s.y = 0;
}

}  // namespace

// ---- the sliders' values -------------------------------------------------------------------

double optionsGammaOf(int position) { return (position + 50) * 0.01; }
float optionsMessageTimeOf(int position) {
    // Positions 0 to 5 all give half a second, the shortest time that can be chosen; position 25
    // gives 2.5 seconds.
    return std::max(static_cast<float>(position * 0.1), 0.5f);
}
// Multiplying first matters: position / kSliderLast alone would be 0 everywhere below the end. At
// the last position the division is exact and gives 32767.
int optionsVolumeOf(int position) { return position * kMaxVolume / kSliderLast; }
float optionsGameSpeedOf(int position) { return static_cast<float>(position * 0.01010101); }

int optionsGammaPosition(double gamma) {
    // The inverse of optionsGammaOf, rounded to the nearest step: 1.0 gives 100.5, cut to 100,
    // less 50 is 50. A gamma of 0.3 would give -20 and is held at 0.
    return std::clamp(static_cast<int>(std::trunc(gamma * 100.0 + 0.5)) - 50, 0, kSliderLast);
}
int optionsMessageTimePosition(double seconds) {
    // Adding 0.5 before the cut rounds to the nearest tenth: 2.5 seconds give 25.5 and so position
    // 25.
    return std::clamp(static_cast<int>(std::trunc(seconds * 10.0 + 0.5)), 0, kSliderLast);
}
int optionsVolumePosition(int volume) {
    // The division cuts downwards, so going from a volume to a position and back can give a
    // slightly lower volume. The page therefore never stores the start position.
    return std::clamp(volume * kSliderLast / kMaxVolume, 0, kSliderLast);
}
int optionsGameSpeedPosition(float speed) {
    // Cuts the fraction off: a speed of 0.5 gives 49.5 and so position 49, which
    // optionsGameSpeedOf turns into about 0.495.
    return std::clamp(static_cast<int>(std::trunc(speed * 99.0f)), 0, kSliderLast);
}

// ---- the video page ----------------------------------------------------------------------------

int optionsVideoInit() {
    VideoPage& v = g_optionPages.video;
    // Plain assignment frees nothing, so an earlier visit must have ended with optionsVideoExit or
    // its widgets are lost.
    v = VideoPage{};
    // The headings and readouts change the font, so the caller's font is kept and set again at the
    // end.
    const int font = windowGetFont();
    objintSetHighlight(-1, -1);
    objintSetPageFlip(1);
    const int width = optionsScaleX(kViewWidth), height = optionsScaleY(kViewHeight);
    // Made to the same scaled size as the view, and before objintOpen receives the callback that
    // draws it.
    optionsStarfieldInit(width, height);
    if (ShipRecord* ship = optionsPreviewShip()) {
        objintOpen(ship, nullptr, 0, optionsScaleX(kViewX), optionsScaleY(kViewY), width, height, 0,
                   nullptr, nullptr, optionsStarfieldDraw);
        v.viewOpen = true;
    }
    objintPan(kViewPan, kViewPan);

    const char* labels[kVideoToggles];
    for (int i = 0; i < kVideoToggles; ++i) labels[i] = optionsLabel(kVideoLabels + i);
    v.toggles = optionsAddButtonColumn(labels, kVideoToggles, kColumnX, kColumnY,
                                       graphicsGroupDispatch, kColumnToggles);
    for (int i = 0; i < kVideoToggles; ++i)
        optionsShowColumnButton(v.toggles, i, videoToggleShown(i));
    addDifficultyButtons();

    // Taken from the live settings before the sliders exist, and passed both to the sliders and,
    // through the page, to the comparison at exit.
    v.gammaAtInit = color_get_gamma();
    v.timeAtInit = historyGetDisplayTime();
    // Covers both sliders, whose callbacks may run during creation, and is cleared straight after
    // so that the first real drag takes effect.
    v.building = true;
    v.gamma = optionsCreateSlider(gameTextString(kEntryGamma).c_str(), kSliderX, kUpperSliderY,
                                  gammaMoved, optionsGammaPosition(v.gammaAtInit));
    v.messageTime =
        optionsCreateSlider(gameTextString(kEntryMessageTime).c_str(), kSliderX, kLowerSliderY,
                            messageTimeMoved, optionsMessageTimePosition(v.timeAtInit));
    v.building = false;
    windowResetTextStyle();
    windowSetFont(font);
    return 1;
}

int optionsVideoUpdate(int /*key*/) {
    VideoPage& v = g_optionPages.video;
    if (v.viewOpen) objintPickResource(nullptr, 0, nullptr);
    optionsPollSlider(v.gamma);
    optionsPollSlider(v.messageTime);
    return 0;
}

int optionsVideoExit() {
    VideoPage& v = g_optionPages.video;
    optionsDeleteSlider(v.gamma);
    optionsDeleteSlider(v.messageTime);
    optionsDeleteButtonColumn(v.toggles);
    for (const char* name : kRadioNames) windowDeleteButton(name);
    if (v.viewOpen) objintClose(nullptr, 0);
    objintSetPageFlip(0);
    objintDefaultHighlight();
    // Read from the colour and history modules, which hold the live values, so it does not matter
    // that the sliders are already gone. A slider moved away and back to its start writes nothing.
    const double gamma = color_get_gamma(), seconds = historyGetDisplayTime();
    if (gamma != v.gammaAtInit) writeLine("gamma = %2.2f\n", gamma);
    if (seconds != v.timeAtInit) writeLine("infospeed = %1.1f\n", seconds);
    // No starting difficulty is recorded to compare with, so this line is written on every exit.
    writeConfigLine(kOptionsFile, difficultyLine());
    v = VideoPage{};
    return 0;
}

// Flips one graphics flag on a press as well as on a release, because the buttons stay down. The
// flag is toggled without a look at which event came, so button and flag must begin in step;
// optionsVideoInit sees to that. Each change goes to the config file at once and is not left for
// optionsVideoExit.
void graphicsGroupDispatch(i32 index, int event) {
    if (event != kButtonStatePress && event != kButtonStateRelease) return;
    playBeepSound();
    const char* format = nullptr;
    u32 bit = 0;
    switch (index) {
        case 0:
            // It takes no on or off value, so it has to be called exactly once for each flip of
            // kOptSpecular to stay in step with it.
            lightToggleSpecular();
            bit = kOptSpecular;
            format = "specular = %d\n";
            break;
        case 1:
            bit = kOptTextureOff;
            format = "texture_off = %d\n";
            break;
        case 2:
            bit = kOptFewStars;
            format = "few_stars = %d\n";
            break;
        case 3:
            bit = kOptLensFlare;
            format = "lensflare = %d\n";
            break;
        case 4:
            bit = kOptMovieSprite;
            format = "moviesprite = %d\n";
            break;
        case 5:
            bit = kOptAnims;
            format = "anims = %d\n";
            break;
        default:
            // Returns before any flag is touched; past this point `bit` and `format` are both set.
            debug_printf("warning: graphicsGroupDispatch generating invalid value (%d).\n", index);
            return;
    }
    optionsToggleFlag(bit);
    // Read after the flip, so the render mode, the animations and the config line below all see
    // the new state.
    const int set = optionsTestFlag(bit);
    if (index == 1) polySetRenderMode(set ? kFillModeFlat : kFillModeTextured);
    if (index == 5) {
        if (set)
            flicAllFrames();
        else
            flicFirstFrameOnly();
    }
    char line[64];
    std::snprintf(line, sizeof line, format, set);
    if (index == 0) debug_printf("graphicsGroupDispatch: %s", line);
    writeConfigLine(kOptionsFile, line);
    // Goes through videoToggleShown because of the two reversed flags: setting kOptFewStars writes
    // few_stars but must show button 2 as up.
    optionsShowColumnButton(g_optionPages.video.toggles, index, videoToggleShown(index));
}

// ---- the sound page -----------------------------------------------------------------------------

int optionsSoundInit() {
    SoundPage& s = g_optionPages.sound;
    // Clears the pointers without freeing anything, so optionsSoundExit must have run since the
    // last visit. Test sounds still playing are not part of this structure and are unaffected.
    s = SoundPage{};
    const int font = windowGetFont();
    const char* labels[kSoundToggles];
    for (int i = 0; i < kSoundToggles; ++i) labels[i] = optionsLabel(kSoundLabels + i);
    s.toggles = optionsAddButtonColumn(labels, kSoundToggles, kColumnX, kColumnY,
                                       soundGroupDispatch, kColumnToggles);
    s.speechAtInit = speechOn();
    s.subtitlesAtInit = subtitlesOn();
    // The column starts with no settings of its own, so each button is set from the live flag
    // here; the indices are those soundGroupDispatch switches on.
    optionsShowColumnButton(s.toggles, 0, optionsTestFlag(kOptSoundEnable) != 0);
    optionsShowColumnButton(s.toggles, 1, s.speechAtInit);
    optionsShowColumnButton(s.toggles, 2, s.subtitlesAtInit);
    optionsShowColumnButton(s.toggles, 3, optionsTestFlag(kOptMusic) != 0);
    // The exact volumes are kept next to the rounded slider positions, so the comparison in
    // saveSoundSettings is not disturbed by rounding.
    s.effectsAtInit = optionsGetEfxVolume();
    s.musicAtInit = musicGetVolume();
    s.building = true;
    s.effects = optionsCreateSlider(gameTextString(kEntryEffects).c_str(), kSliderX, kUpperSliderY,
                                    effectsMoved, optionsVolumePosition(s.effectsAtInit));
    s.music = optionsCreateSlider(gameTextString(kEntryMusic).c_str(), kSliderX, kLowerSliderY,
                                  musicMoved, optionsVolumePosition(s.musicAtInit));
    s.building = false;
    s.waves = animation("opt_sndw.flc", kLeftAnimX, kLeftAnimY, kLeftAnimWidth, kLeftAnimHeight);
    s.wave = animation("opt_wave.flc", kLowAnimX, kLowAnimY, kLowAnimWidth, kLowAnimHeight);
    windowSetFont(font);
    return 1;
}

int optionsSoundUpdate(int /*key*/) {
    optionsPollSlider(g_optionPages.sound.effects);
    optionsPollSlider(g_optionPages.sound.music);
    return 0;
}

int optionsSoundExit() {
    SoundPage& s = g_optionPages.sound;
    // Comes first because it compares with the starting values in `s`, which the assignment at the
    // end wipes.
    saveSoundSettings();
    optionsDeleteSlider(s.effects);
    optionsDeleteSlider(s.music);
    destroyDisplayBuffer(&s.waves);
    destroyDisplayBuffer(&s.wave);
    optionsDeleteButtonColumn(s.toggles);
    s = SoundPage{};
    return 0;
}

// Here the event gives the direction, press for on and release for off, unlike
// graphicsGroupDispatch, which just flips. Switching off speech, subtitles or the whole sound also
// makes sure that the player still has a way to follow the dialog.
void soundGroupDispatch(i32 index, int event) {
    if (event != kButtonStatePress && event != kButtonStateRelease) return;
    const bool on = event == kButtonStatePress;
    switch (index) {
        case 0:
            // The flag is tested along with the event, so a repeated event does not open or close
            // the sound layer twice.
            if (on && !optionsTestFlag(kOptSoundEnable)) {
                optionsSetFlag(kOptSoundEnable);
                writeLine("soundenable = %d\n", 1);
                gameSoundOn();
            } else if (!on && optionsTestFlag(kOptSoundEnable)) {
                // The sound layer closes: the test sounds go first.
                stopTestSound(g_optionPages.effectsSound);
                stopTestSound(g_optionPages.musicSound);
                optionsClearFlag(kOptSoundEnable);
                writeLine("soundenable = %d\n", 0);
                gameSoundOff();
                // With the sound layer closed no speech can be heard, so the subtitles have to be
                // on.
                if (!subtitlesOn()) switchSubtitlesOn();
            }
            break;
        case 1:
            // The bit means "off", hence the reversed value.
            dialogSetFlags(kDialogSpeechOff, on ? 0 : 1);
            // Speech and subtitles may not both be off: dropping one brings back the other if it
            // was off, here and in the next case.
            if (!on && !subtitlesOn()) switchSubtitlesOn();
            break;
        case 2:
            dialogSetFlags(kDialogSubtitlesOff, on ? 0 : 1);
            if (!on && !speechOn()) switchSpeechOn();
            break;
        case 3:
            if (on && !optionsTestFlag(kOptMusic)) {
                optionsSetFlag(kOptMusic);
                writeLine("music = %d\n", 1);
                musicEnable(1);
            } else if (!on && optionsTestFlag(kOptMusic)) {
                optionsClearFlag(kOptMusic);
                writeLine("music = %d\n", 0);
                musicEnable(0);
            }
            break;
        default:
            debug_printf("Invalid case (%d) for soundGroupDispatch\n", index);
            break;
    }
    // Played after the switch, so the click is asked for under the new sound setting.
    playBeepSound();
    saveSoundSettings();
}

// ---- the controls page
// ----------------------------------------------------------------------------

int optionsControlsInit() {
    ControlsPage& c = g_optionPages.controls;
    c = ControlsPage{};
    const int font = windowGetFont();
    // May be null when the label was not cached, and is handed to the column as it is.
    const char* joystick = optionsLabel(kJoystickLabel);
    const char* calibrate = optionsLabel(kCalibrateLabel);
    c.joystick =
        optionsAddButtonColumn(&joystick, 1, kColumnX, kColumnY, joystickButton, kColumnToggles);
    optionsShowColumnButton(c.joystick, 0, frontendGameHooks().joystickEnabled() != 0);
    c.calibrate = optionsAddButtonColumn(&calibrate, 1, kColumnX, kCalibrateY, controlGroupDispatch,
                                         kColumnPushButtons);
    // Noted in a network game too, where there is no slider, so the comparison at exit has a
    // proper value to go by.
    c.speedAtInit = getGameSpeed();
    if (networkIsOpen()) {
        // The host sets the speed of a network game: no slider.
        windowSetFont(kMenuButtonFont);
        windowResetTextStyle();
        printBox(gameTextString(kEntryGameSpeed), kSliderX, kSpeedLabelY, kSliderWidth,
                 kSliderHeight, kJustifyCentre);
    } else {
        // The starting position is cut down, so without this guard opening the page could slow the
        // game a little.
        c.building = true;
        c.speed =
            optionsCreateSlider(gameTextString(kEntryGameSpeed).c_str(), kSliderX, kSpeedSliderY,
                                speedMoved, optionsGameSpeedPosition(c.speedAtInit));
        c.building = false;
    }
    c.input = animation("opt_inpt.flc", kLeftAnimX, kLeftAnimY, kLeftAnimWidth, kLeftAnimHeight);
    c.blink = animation("opt_blnk.flc", kLowAnimX, kLowAnimY, kLowAnimWidth, kLowAnimHeight);
    windowSetFont(font);
    return 1;
}

int optionsControlsUpdate(int /*key*/) {
    optionsPollSlider(g_optionPages.controls.speed);
    return 0;
}

int optionsControlsExit() {
    ControlsPage& c = g_optionPages.controls;
    // Compared with the live speed and not the slider, so a change made by other means while the
    // page was open is written as well.
    const float speed = getGameSpeed();
    if (speed != c.speedAtInit) writeLine("gamespeed = %3.2f\n", static_cast<double>(speed));
    destroyDisplayBuffer(&c.input);
    destroyDisplayBuffer(&c.blink);
    optionsDeleteButtonColumn(c.joystick);
    optionsDeleteButtonColumn(c.calibrate);
    // joystickButton may have left its prompt on show, and it must not outlast the page.
    joystickClosePrompt();
    optionsDeleteSlider(c.speed);
    c = ControlsPage{};
    return 0;
}

void controlGroupDispatch(i32 index, int event) {
    // These are push buttons, so a click counts once, when the button is let go; the toggle
    // columns react to both events.
    if (event != kButtonStateRelease) return;
    switch (index) {
        case 0:
            calibrateJoystick(0);
            break;
        case 1:
            menuControlsCaseStub();
            break;
        default:
            debug_printf("Error:  invalid case (%d) for controlGroupDispatch\n", index);
            break;
    }
    playBeepSound();
}

// ---- the starfield
// ---------------------------------------------------------------------------------

void optionsStarfieldInit(int width, int height) {
    g_optionPages.stars.clear();
    // Negative sizes become 0, and the tests in the loop then avoid a remainder by zero.
    g_optionPages.starWidth = std::max(width, 0);
    g_optionPages.starHeight = std::max(height, 0);
    // The full number is made even when few stars are wanted, so the option can be switched on
    // this very page without building the field again.
    for (int i = 0; i < kPreviewStars; ++i) {
        PreviewStar s{};
        s.x = g_optionPages.starWidth > 0 ? randomNext() % g_optionPages.starWidth : 0;
        s.y = g_optionPages.starHeight > 0 ? randomNext() % g_optionPages.starHeight : 0;
        s.speed = randomNext() % 2 + 1;
        s.colour = kFirstStarColour + randomNext() % kStarColours;
        // One step at once also brings every star into the range that the drawing code counts on.
        stepStar(s);
        g_optionPages.stars.push_back(s);
    }
}

void optionsStarfieldDraw() {
    View3D* view = viewCurrent();
    if (!view || g_optionPages.stars.empty()) return;
    // The short count uses the first stars of the same list. Stars beyond it are neither moved nor
    // drawn, and go on from where they stood when the option changes back.
    const int count = optionsTestFlag(kOptFewStars) ? kPreviewFewStars : kPreviewStars;
    // Stars move once per draw, so their speed on screen follows the frame rate.
    for (int i = 0; i < count; ++i) stepStar(g_optionPages.stars[static_cast<size_t>(i)]);

    if (hwpolyIsActive()) {
        int x = 0, y = 0, width = 0, height = 0;
        viewGetRect(view, &x, &y, &width, &height);
        // The buffer is tested separately below, and the unlock at the end happens only if this
        // lock succeeded, so the calls stay paired.
        const bool locked = hwpolyLockBackBuffer(0) != 0;
        int pitch = 0;
        u16* buffer = hwpolyBackBuffer(&pitch);
        if (buffer) {
            // The view's part of the back buffer.
            const int left = std::max(x, 0), top = std::max(y, 0);
            // The view can reach past the back buffer, so its rectangle is cut to the part inside
            // before any pixel is written.
            const int right = std::min(x + width, hwpolyBackBufferWidth());
            const int bottom = std::min(y + height, hwpolyBackBufferHeight());
            // The pitch is in bytes and a pixel takes two, so half of it is the step from one row
            // to the next.
            const int stride = pitch / 2;
            for (int row = top; row < bottom; ++row)
                std::fill_n(buffer + static_cast<ptrdiff_t>(row) * stride + left,
                            std::max(right - left, 0), static_cast<u16>(0));
            for (int i = 0; i < count; ++i) {
                const PreviewStar& s = g_optionPages.stars[static_cast<size_t>(i)];
                const int sx = x + s.x, sy = y + s.y;
                // Needed even for stars inside the field: a star may rest on the far edge, one
                // pixel outside the view, and the view itself may be partly cut off.
                if (sx >= left && sx < right && sy >= top && sy < bottom)
                    buffer[static_cast<ptrdiff_t>(sy) * stride + sx] = video_pixel_table[s.colour];
            }
        }
        if (locked) hwpolyUnlockBackBuffer();
        return;
    }
    int width = 0, height = 0, pitch = 0;
    u8* pixels = viewGetBuffer(view, &width, &height, &pitch);
    if (!pixels || width <= 0 || height <= 0) return;
    // This path writes 8-bit palette indices, so black has to be looked up; the 16-bit path above
    // writes 0 directly and takes star colours from video_pixel_table.
    const u8 black = color_inverse_map[0];
    for (int row = 0; row < height; ++row)
        std::fill_n(pixels + static_cast<ptrdiff_t>(row) * pitch, width, black);
    for (int i = 0; i < count; ++i) {
        const PreviewStar& s = g_optionPages.stars[static_cast<size_t>(i)];
        // Only the upper limits need a test, since stepStar never leaves a coordinate below 0.
        if (s.x < width && s.y < height)
            pixels[static_cast<ptrdiff_t>(s.y) * pitch + s.x] = static_cast<u8>(s.colour);
    }
    bitmapMarkRedraw(0, 0, width - 1, height - 1);
}

const PreviewStar* optionsStarfield() {
    // The pointer leads into the vector and is good only until the next optionsStarfieldInit or
    // optionsPagesReset.
    return g_optionPages.stars.empty() ? nullptr : g_optionPages.stars.data();
}

// The windows, buttons and sounds of a page left open belong to modules
// reset on their own: only the pages' own memory goes here.
void optionsPagesReset() {
    // Pages that are not open have null pointers here, which go through the same call.
    for (OptionsSlider* slider :
         {g_optionPages.video.gamma, g_optionPages.video.messageTime, g_optionPages.sound.effects,
          g_optionPages.sound.music, g_optionPages.controls.speed})
        optionsDeleteSlider(slider);
    // Deletes just the column objects and leaves their buttons to the window module; deleting a
    // null pointer does nothing.
    for (OptionsButtonColumn* column :
         {g_optionPages.video.toggles, g_optionPages.sound.toggles, g_optionPages.controls.joystick,
          g_optionPages.controls.calibrate})
        delete column;
    destroyDisplayBuffer(&g_optionPages.sound.waves);
    destroyDisplayBuffer(&g_optionPages.sound.wave);
    destroyDisplayBuffer(&g_optionPages.controls.input);
    destroyDisplayBuffer(&g_optionPages.controls.blink);
    // Comes after all the releases above, because it clears the only pointers to what they free.
    g_optionPages = OptionPagesState{};
    optionsWidgetsReset();
}
