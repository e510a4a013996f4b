// Keypad and joystick controls, the beeps on the sound layer's null
// device, the border, text boxes and scroll lists as pictures, clipping
// to the 3D view, and the credits.
#include <string>
#include <vector>

#include "engine3d/view.h"
#include "frontend_fake.h"
#include "krx/core/random.h"
#include "media/sound.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "shell/settings.h"
#include "toolkit/controls.h"
#include "toolkit/scroll.h"
#include "toolkit/scrolllist.h"
#include "window_fixture.h"

namespace {

using wintest::WindowFixture;

// The scan code of a press; the release is the same code with bit 0x80 set, here 0xC8.
constexpr int kKeypad8 = 0x48;

// Adds the fake frontend to the window fixture, so a test can set the joystick's buttons and see
// which frontend calls were made.
class ControlsTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        frontend = &toolkittest::installFrontendFake();
    }
    std::vector<int> drain() {
        std::vector<int> codes;
        // popControlEvent returns -1 for an empty queue, so this reads oldest first and leaves
        // nothing behind for the next check.
        for (int c = popControlEvent(); c != -1; c = popControlEvent()) codes.push_back(c);
        return codes;
    }
    // Set in SetUp and not owned; the fixture never deletes it.
    toolkittest::FrontendFake* frontend = nullptr;
};

// No release is sent during the loop, so the key stays held for 120 polls, 10 clock units apart.
// The press gives one code and the hold only two more, so most polls add nothing.
TEST_F(ControlsTest, AHeldKeyRepeatsOnceItsDeadlineHasPassed) {
    kb_key_event(kKeypad8);
    for (int t = 0; t < 1200; t += 10) {
        pollControls();
        dev->clock.advance(10);
    }
    EXPECT_EQ(drain(), (std::vector<int>{0x207, 0x207, 0x207}));
    kb_key_event(kKeypad8 | 0x80);
    // The release itself queues no code, and the repeating ends with it.
    pollControls();
    EXPECT_TRUE(drain().empty());
    // Keypad 5 is not in the 0x200 series.
    kb_key_event(0x4C);
    pollControls();
    // The plain form is 0x100 plus the scan code: 0x100 + 0x4C = 0x14C.
    EXPECT_EQ(drain(), std::vector<int>{0x14C});
}

// The prefix 0xE0 marks the next scan code as the right-hand key. With both held over two polls
// there is still a single 0x210.
TEST_F(ControlsTest, BothCtrlKeysGiveOneCode) {
    kb_key_event(0x1D);
    kb_key_event(0xE0);
    kb_key_event(0x1D);  // the right Ctrl
    pollControls();
    pollControls();
    EXPECT_EQ(drain(), std::vector<int>{0x210});
}

// A button has two numbers: isControlDown takes 256 plus its bit, while the queue gets 0x211 plus
// its bit. For bit 4 these are 260 and 0x215.
TEST_F(ControlsTest, JoystickButtonsAndTheirState) {
    frontend->buttons = 1 << 4;
    pollControls();
    EXPECT_NE(isControlDown(260), 0);
    EXPECT_EQ(isControlDown(259), 0);
    EXPECT_EQ(isControlDown(0x215), 0);  // not a button code
    EXPECT_EQ(drain(), std::vector<int>{0x215});
    // Bit 4 is dropped and three others come on together. The queue order follows the groups in
    // which the buttons are polled, not the bit numbers, so bit 9 comes before bit 5.
    frontend->buttons = (1 << 0) | (1 << 9) | (1 << 5);
    pollControls();
    EXPECT_EQ(isControlDown(260), 0);
    EXPECT_EQ(drain(), (std::vector<int>{0x211, 0x211 + 9, 0x211 + 5}));  // 0-3, 8-11, 4-7
}

// Of 40 codes the ring takes the first 31, 1000 to 1030, and drops 1031 to 1039: a full ring
// refuses new codes and does not overwrite unread ones.
TEST_F(ControlsTest, AFullRingKeepsItsUnreadCodes) {
    for (int i = 0; i < 40; ++i) pushControlEvent(1000 + i);
    const std::vector<int> codes = drain();
    ASSERT_EQ(codes.size(), 31u);
    EXPECT_EQ(codes.front(), 1000);
    EXPECT_EQ(codes.back(), 1030);
    pushControlEvent(7);
    // A code passed in is handed straight back; only -1 makes getInputKey read the queue, and it
    // returns -1 once that is empty.
    EXPECT_EQ(getInputKey(65), 65);  // the queued code stays
    EXPECT_EQ(getInputKey(-1), 7);
    EXPECT_EQ(getInputKey(-1), -1);
}

// Starts the sound layer with all the beep files on disk, so a test can tell from a playing
// sound's length which file was chosen.
class BeepTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ASSERT_EQ(soundInit(8, 16384, 22050), 0);
        optionsSetFlag(kOptSoundEnable);
        optionsSetEfxVolume(32767);
        // Every file a different length, to tell them apart.
        int n = 0;
        // Three prefixes with 21 suffixes make 63 files, from 100 bytes for "beepc1.efx" in steps
        // of two up to 224.
        for (const char* prefix : {"beepc", "beeper", "beepre"})
            for (const char* suffix : {"1", "1b", "2", "2b", "3",  "3b", "4",  "5",  "5b", "6", "7",
                                       "8", "8b", "9", "10", "11", "12", "13", "14", "15", "16"})
                dir.write(std::string(prefix) + suffix + ".efx",
                          std::string(static_cast<size_t>(100 + 2 * n++), '\x10'));
        lengthOf = [this](const std::string& name) {
            return testsupport::readFile(dir.file(name)).size();
        };
    }
    // Plays the sounds out.
    void finish() {
        // Ends as soon as no sound is left; the limit of 100 rounds, 2000 clock units, keeps a
        // sound that never finishes from hanging the test.
        for (int i = 0; i < 100 && soundFirst(); ++i) {
            dev->clock.advance(20);
            soundUpdate();
        }
    }
    std::function<size_t(const std::string&)> lengthOf;
};

// Follows one generator sequence through all the calls, so the order of the beeps matters: an
// extra or missing draw would change each later file name.
TEST_F(BeepTest, TheGeneratorChoosesAndAPlayingBeepBlocksItsList) {
    // The C runtime generator from seed 1 gives 41, 18467, 6334, 26500.
    playBeepSound();  // 41 % 12 = 5: "beepc5.efx"
    ASSERT_NE(soundFirst(), nullptr);
    EXPECT_EQ(soundFirst()->fileLength, lengthOf("beepc5.efx"));
    EXPECT_EQ(soundFirst()->volume, 32767);
    playBeepSound();  // ignored while it plays: no draw
    // Blocked as well, although it has its own files: it shares the handle with playBeepSound, and
    // the count below stays at one.
    playBeeperSound();
    int sounds = 0;
    for (SoundRecord* s = soundFirst(); s; s = s->next) ++sounds;
    EXPECT_EQ(sounds, 1);
    optionsSetEfxVolume(1000);
    // That this takes the second number, 18467, also shows that the two ignored calls drew
    // nothing.
    playBeepreSound();  // another handle: 18467 % 16 = 3, "beepre4.efx"
    // The first beep has not been played out, yet soundFirst gives the new one: the latest sound
    // stands at the head. It has the volume set just before the call.
    EXPECT_EQ(soundFirst()->fileLength, lengthOf("beepre4.efx"));
    EXPECT_EQ(soundFirst()->volume, 1000);
    finish();
    EXPECT_EQ(soundFirst(), nullptr);
    // A file that does not load: its message, and the list keeps beeping.
    std::remove(dir.file("beeper5.efx").c_str());
    playBeeperSound();  // 6334 % 8 = 6: "beeper5.efx"
    EXPECT_NE(wintest::debugLog().find("Couldn't load sound beeper5.efx\n"), std::string::npos);
    EXPECT_EQ(soundFirst(), nullptr);
    playBeepSound();  // 26500 % 12 = 4: "beepc4.efx"
    ASSERT_NE(soundFirst(), nullptr);
    EXPECT_EQ(soundFirst()->fileLength, lengthOf("beepc4.efx"));
}

// The option is checked before the generator is used, so a silent beep leaves the random sequence
// where it was.
TEST_F(BeepTest, NoBeepWithTheSoundOptionOff) {
    optionsClearFlag(kOptSoundEnable);
    playBeepSound();
    EXPECT_EQ(soundFirst(), nullptr);
    EXPECT_EQ(crtRand(), 41);  // nothing was drawn
}

// ---- pictures ----

TEST_F(ControlsTest, BorderAndTextBoxAsReferences) {
    const int border = windowCreate("border", 0, 0, 40, 20, 0, 0);
    windowSelect("border");
    windowFill(0.5f, 0.5f, 0.5f);
    drawWindowBorder();
    EXPECT_MATCHES_REFERENCE("game/window_border.png", windowPicture(border));
    // Windows too small for the corners.
    for (int side : {1, 2, 3}) {
        // Nothing is compared for sides of 1 to 3; these only have to be drawn without a crash.
        windowCreate("tiny", 50, 50, side, side, 0, 0);
        windowSelect("tiny");
        drawWindowBorder();
    }

    useWrapFont();
    const int boxWindow = windowCreate("box", 100, 0, 60, 30, 0, 0);
    windowSelect("box");
    windowFill(0.5f, 0.5f, 0.5f);
    TextBox box;
    textBoxSet(&box, 4, 3, 40, 20, wintest::kWrapFont);
    // A font other than the box's is set, so the check after printing shows that textBoxPrint puts
    // the caller's font back.
    text_set_font(0);
    textBoxPrint(&box, "abc defgh ij",
                 static_cast<u32>(windowRgbIndex(31, 31, 31)) | kTextFlagTransparent);
    EXPECT_EQ(text_get_font(), 0);
    EXPECT_MATCHES_REFERENCE("game/window_text_box.png", windowPicture(boxWindow));
    textBoxClear(&box);
    EXPECT_EQ(pixel(boxWindow, 4, 3), windowRgbIndex(0, 0, 0));
    // The window stands at x 100, so its pixel (4, 3) is (104, 3) on the screen. The clear has
    // reached the screen without a separate draw call.
    EXPECT_EQ(screenAt(100 + 4, 3), windowRgbIndex(0, 0, 0));
}

TEST_F(ControlsTest, AScrollListFromTheButtonPicture) {
    useWrapFont();
    pictureSetNameHook([](const char* name) { return gameResolvePath(name); });
    // The cells: arrows pressed above, released below, the thumb under them.
    std::vector<u8> buttons(28 * 48);
    // Each cell gets its own band of colours: rows start at y 0, 17 and 34, columns at x 0 and 14.
    // Pixel (15, 20) gives 20 + 60 + 30 + 35 % 3 = 112. The highest value, 172, fits a byte.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 28; ++x)
            buttons[y * 28 + x] = static_cast<u8>(20 + (y / 17) * 60 + (x / 14) * 30 + (x + y) % 3);
    putPicture("GFX/MAINBTNS.PCX", 28, 48, buttons);
    const int index = windowCreate("lists", 0, 0, 140, 90, 0, 0);
    windowSelect("lists");
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back(std::string(1, static_cast<char>('a' + i)) + "item");
    std::vector<const char*> items;
    // The pointers are taken only once names is complete, as a growing vector moves its strings
    // and would leave them dangling.
    for (const std::string& n : names) items.push_back(n.c_str());
    ScrollDevice* scroll = nullptr;
    ListDevice* list = nullptr;
    createScrollList(&scroll, &list, 5, 5, 100, 60, items.data(), 12, nullptr, nullptr, nullptr,
                     nullptr, wintest::kWrapFont, 0);
    ASSERT_NE(scroll, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(scroll->track.x, 108);
    // The lower arrow ends with the list: 5 + 60 less the 17 rows of an arrow cell is 48.
    EXPECT_EQ(scroll->down.y, 48);
    EXPECT_EQ(scroll->range, 2);  // 12 items, 10 rows
    EXPECT_EQ(scroll->pageStep, 10);
    EXPECT_EQ(scroll->position, 0);
    // The last item scrolls just far enough to be the bottom row: 11 - 10 + 1 = 2, so items 2 to
    // 11 show.
    selectScrollListItem(list, 11);
    EXPECT_EQ(scrollListGetTop(list), 2);
    EXPECT_MATCHES_REFERENCE("game/window_scroll_list.png", windowPicture(index));
    setScrollListItems(scroll, list, items.data(), 4, 0, wintest::kWrapFont);
    // The range is items less rows and may be negative: -6 here.
    EXPECT_EQ(scroll->range, 4 - 10);
    // Takes the addresses of both pointers and sets them to null, so the variables can be used for
    // the next list.
    destroyScrollList(&scroll, &list);
    EXPECT_EQ(scroll, nullptr);
    EXPECT_EQ(list, nullptr);
    // Without the picture the devices are still made.
    std::remove(dir.file("GFX/MAINBTNS.PCX").c_str());
    createScrollList(&scroll, &list, 5, 5, 100, 60, items.data(), 12, nullptr, nullptr, nullptr,
                     nullptr, wintest::kWrapFont, 1);
    EXPECT_TRUE(scroll->upImage.empty());
    // The last argument of 1 is what sets kListWrapped; the first list passed 0.
    EXPECT_EQ(list->flags, kListWrapped);
    destroyScrollList(&scroll, &list);
}

// Rectangles include their right and bottom edges. The view starts at (10, 10) and is 64 by 48, so
// it covers x 10 to 73 and y 10 to 57.
TEST_F(ControlsTest, RectanglesAreClippedToTheView) {
    Rect r{-5, -5, 20, 20};
    EXPECT_EQ(rectOverlapsView(r), 0);  // no view
    EXPECT_EQ(clipRectToView(&r), 0);
    std::vector<u8> pixels(64 * 48);
    View3D* view = viewCreate(0, pixels.data(), 10, 10, 64, 48, 64, nullptr, 32, 24, 1.5707964f,
                              1.0f, 1.0f, 100.0f, 1.0f, 0.0f);
    viewSetCurrent(view);
    // Both maps are zeroed so that the marks checked below can only come from clipRectToView.
    std::fill(view->dirtyMap, view->dirtyMap + view->tilesAcross * view->tilesDown, 0);
    std::fill(view->redrawMap, view->redrawMap + view->tilesAcross * view->tilesDown, 0);
    EXPECT_EQ(rectOverlapsView(r), 1);
    EXPECT_EQ(clipRectToView(&r), 1);
    EXPECT_EQ(r, (Rect{10, 10, 20, 20}));
    // The clipped rectangle covers view columns 0 to 10, which touches the first tile but not its
    // neighbour.
    EXPECT_EQ(view->dirtyMap[0], 2);
    EXPECT_EQ(view->dirtyMap[1], 0);
    Rect far{70, 50, 100, 100};
    EXPECT_EQ(clipRectToView(&far), 1);
    EXPECT_EQ(far, (Rect{70, 50, 73, 57}));
    // Column 74 is the first one past the right edge, so nothing overlaps.
    EXPECT_EQ(rectOverlapsView(Rect{74, 10, 80, 20}), 0);
    EXPECT_EQ(rectOverlapsView(Rect{20, 20, 10, 30}), 0);  // right left of left
    // Unset before the free, so that the current view never points at freed memory.
    viewSetCurrent(nullptr);
    viewFree(view);
}

// The fake writes each call down as text; comparing the whole list checks the arguments and that
// there was exactly one call.
TEST_F(ControlsTest, TheCreditsScreen) {
    showCredits();
    EXPECT_EQ(frontend->credits,
              std::vector<std::string>{"creditsRun(3000,gfx\\credits,credits.txt,credits.lst,1)"});
}

}  // namespace
