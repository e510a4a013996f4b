// The media of dialogs and messages: which kind a name stands for over the
// main and the mission database, long movie names, the flag word, spoken
// lines and their callbacks (at once, or after the pause), speech off,
// pictures taking the screen and giving it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "frontend/dialogmedia.h"
#include "frontend/message.h"
#include "krx/files/db.h"
#include "media/voice.h"
#include "movies/movies_writer.h"
#include "pack/archive_writer.h"
#include "script/intlib.h"
#include "shell/config.h"
#include "shell/misc.h"

namespace dialogtest {

namespace {

// Registered together with the program, and read back beside that program's handle in the last
// test.
constexpr u32 kMediaCallback = 7;

// The callback is registered before a test body runs, so the end of a line or a picture shows up
// in heard() as "cb:" and its name, for instance "cb:dlgline".
class DialogMediaTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        p = program();
        dialogSetMediaCallback(p, kMediaCallback);
    }
    ScriptProgram* p = nullptr;
};

TEST_F(DialogMediaTest, KindsOverTheMainAndTheMissionDatabase) {
    // The mission's archive holds two voices the disk does not.
    std::string error;
    // The two members differ only in their first letter, so a different answer for "xmission" and
    // "gmission" can only come from the letter rule. The 100 bytes of filler are enough because
    // the look-up reports a kind and plays nothing.
    const std::vector<u8> archive = pack::buildArchive(
        {{"data\\xmission.ozx", std::vector<u8>(100, 1), pack::MemberKind::Stored},
         {"data\\gmission.ozx", std::vector<u8>(100, 1), pack::MemberKind::Stored}},
        &error);
    ASSERT_EQ(error, "");
    dir.write("Sounds/M05/M05.DAT", archive);
    setMainDatabase(db_current());
    ASSERT_EQ(setCurrentMission(5), 1);
    prepareMissionData();
    ASSERT_GE(missionDatabase(), 0);
    const int main = db_current();
    // After the mission's data: preparing it clears ".\data".
    movie("G00KI002", 1);
    movie("G00KIRK002", 1);  // ten characters: "G00KIRK.002"
    sound("dlgmain", 50);    // a dialog voice: sounds\dlg\...
    sound("gmain", 50);      // data\gmain.ozx on the disk
    sound("xdisk", 50);
    picture("dlgpic", 8, 8, 100);

    // The second column goes in as movieCheck: with 0 "dlgmain" is found as a sound, with 1 the
    // same name gives kMediaNone because nothing but a movie counts. The rows run in order over
    // one set of files, so a row must not depend on media being added between them.
    const struct {
        const char* name;
        int movieCheck;
        int kind;
        const char* what;
    } cases[] = {
        {"empty", 0, kMediaNone, "no media"},
        {"EMPTY", 0, kMediaNone, "in any case"},
        {"eMpTy", 0, kMediaNone, "in any case"},
        {"", 0, kMediaNone, "nothing"},
        {"G00KI002", 0, kMediaMovie, "a movie on the disk"},
        {"g00ki002", 1, kMediaMovie, "in any case, with the movie check"},
        {"G00KIRK002", 0, kMediaMovie, "ten characters: the last three are the extension"},
        {"dlgmain", 0, kMediaSound, "'d': the main database"},
        {"gmain", 0, kMediaSound, "'g': the main database"},
        {"gmission", 0, kMediaNone, "'g': never the mission database"},
        {"xmission", 0, kMediaSound, "'x': the mission database"},
        {"xdisk", 0, kMediaSound, "'x': the mission database sees the disk too"},
        {"dlgmain", 1, kMediaNone, "the movie check looks for movies only"},
        {"dlgpic", 0, kMediaPicture, "a picture"},
        {"nowhere", 0, kMediaNone, "nothing of that name"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialogFindMedia(c.name, c.movieCheck), c.kind) << c.name << ": " << c.what;
    EXPECT_EQ(db_current(), main);  // the main database again after each look-up
    // Without a mission database an 'x' voice is not found anywhere.
    clearMissionData();
    EXPECT_EQ(dialogFindMedia("xdisk", 0), kMediaNone);
    missionDataShutdown();
}

TEST_F(DialogMediaTest, MovieFileNames) {
    // The folder is the first three characters of the name. Up to eight characters the name stays
    // whole and gets ".rpf"; above that the last three become the extension, so the nine
    // characters of "G00KIRK02" split into "G00KIR" and "K02".
    const struct {
        const char* name;
        const char* path;
    } cases[] = {
        {"G00KI002", "movies\\G00\\G00KI002.rpf"},
        {"G00KIRK002", "movies\\G00\\G00KIRK.002"},  // 10: first seven, dot, last three
        {"G00KIRK02", "movies\\G00\\G00KIR.K02"},
        {"dlgintro", "movies\\dlg\\dlgintro.rpf"},
    };
    for (const auto& c : cases) EXPECT_EQ(dialogMovieFileName(c.name), c.path) << c.name;
}

TEST_F(DialogMediaTest, AListedMovieWhoseDiscCannotBeFoundIsNotAMovie) {
    moviestool::MovieListSource source;
    std::string error;
    // The list names the movie in lower case and the look-up asks in upper case. No movie file is
    // written, so only the list entry can lead the look-up as far as the message about the disc
    // number.
    ASSERT_TRUE(moviestool::parseDescription("file g05abc01.rpf\n", &source, &error)) << error;
    dir.write("movies.lst", moviestool::writeMovieList(source));
    EXPECT_EQ(dialogFindMedia("G05ABC01", 1), kMediaNone);
    EXPECT_NE(
        wintest::debugLog().find("Didn't find cd number for movie movies\\G05\\G05ABC01.rpf\n"),
        std::string::npos);
}

TEST_F(DialogMediaTest, TheFlagWordStartsAtTwoAndToggles) {
    EXPECT_EQ(dialogGetFlags(), kDialogFlagsInitial);
    // The state carries over from row to row, so the order matters. From 2, toggling 6 finds only
    // one of its two bits set and sets both; toggling 6 again finds both and clears them to 0. The
    // last row takes 2 out of 6 and leaves 4.
    const struct {
        u32 bits;
        u32 after;
    } steps[] = {
        {6, 6},  // not all set: set
        {6, 0},  // all set: cleared
        {4, 4}, {6, 6}, {2, 4},
    };
    for (const auto& s : steps) {
        dialogToggleFlags(s.bits);
        EXPECT_EQ(dialogGetFlags(), s.after) << s.bits;
    }
}

TEST_F(DialogMediaTest, ALineEndsWithItsCallbackAtOnceOrAfterThePause) {
    sound("dlgline", 50);
    dialogPlaySound("dlgline");
    EXPECT_TRUE(dialogSoundPlaying());
    EXPECT_TRUE(dialogSoundStarted());
    EXPECT_EQ(voiceGetPriority(), 0);  // the dialog priority
    // Nothing but the clock and input_get_event moves here, so the end of the line has to be
    // noticed from inside the event call. The count stops the loop after 200 steps of 5 ms, one
    // second, so a line that never ends fails the check below instead of hanging the test.
    for (int i = 0; i < 200 && dialogLineActive(); ++i) {
        dev->clock.advance(5);
        input_get_event();
    }
    EXPECT_EQ(heard(), std::vector<std::string>{"cb:dlgline"});

    // Suspended: kept, and run by the next step of the queue in order.
    heard().clear();
    // While suspended, an ending line may not call into the script. Its callback is put aside: the
    // second play ends the first line, the delete ends the second, and that makes the two pending
    // callbacks counted below.
    mmSetSuspended(1);
    dialogPlaySound("dlgline");
    dialogPlaySound("dlgline");  // the first is cut off
    dialogDeleteSound();
    EXPECT_TRUE(heard().empty());
    EXPECT_EQ(dialogPendingCallbackCount(), 2);
    mmQueueUpdate();
    EXPECT_TRUE(heard().empty());  // still suspended
    // Lifting the suspension is not what runs the callbacks; the test steps the queue once more
    // before it expects them.
    mmSetSuspended(0);
    mmQueueUpdate();
    EXPECT_EQ(heard(), (std::vector<std::string>{"cb:dlgline", "cb:dlgline"}));
    EXPECT_EQ(dialogPendingCallbackCount(), 0);
}

TEST_F(DialogMediaTest, SpeechOffTimesTheLineWithoutASound) {
    // With speech off a line is still active but has no sound behind it, which is why the three
    // checks after the play differ. The script waiting for the callback must get it all the same,
    // so the line ends by the clock.
    dialogSetFlags(kDialogSpeechOff, 1);
    sound("dlgline", 50);
    dialogPlaySound("dlgline");
    EXPECT_FALSE(dialogSoundStarted());
    EXPECT_FALSE(dialogSoundPlaying());
    EXPECT_TRUE(dialogLineActive());
    for (int i = 0; i < 200 && dialogLineActive(); ++i) {
        dev->clock.advance(5);
        input_get_event();
    }
    EXPECT_FALSE(dialogLineActive());
    EXPECT_EQ(heard(), std::vector<std::string>{"cb:dlgline"});
}

TEST_F(DialogMediaTest, NoLineWhileTheSystemIsOffOrForNoMedia) {
    sound("dlgline", 50);
    mmSetEnabled(0);
    dialogPlaySound("dlgline");
    EXPECT_FALSE(dialogLineActive());
    // Switched on again first, so that the name "empty" alone is the reason why no line starts.
    // Neither case may run the callback, since no line began that could end.
    mmSetEnabled(1);
    dialogPlaySound("empty");
    EXPECT_FALSE(dialogLineActive());
    EXPECT_TRUE(heard().empty());
}

TEST_F(DialogMediaTest, APictureTakesTheScreenAndTheMessageGivesItBack) {
    const int window = fullscreen();
    picture("dlgpic", 16, 8, 120);
    EXPECT_EQ(dialogPlayMedia("dlgpic"), kMediaPicture);
    EXPECT_EQ(dialogScreenState(), kScreenPicture);
    // The picture is 16 pixels wide: column 3 lies inside it and shows its colour 120, column 20
    // lies to its right and stays 0. It is therefore drawn at its own size, not stretched over the
    // window.
    EXPECT_EQ(pixel(window, 3, 3), 120);
    EXPECT_EQ(pixel(window, 20, 3), 0);
    dialogMediaStop();
    dialogMediaClose();
    EXPECT_EQ(heard(), std::vector<std::string>{"cb:dlgpic"});
    // Ending the medium runs its callback; giving the screen back is a separate call that follows
    // it.
    dialogGiveScreenBack();
    EXPECT_EQ(dialogScreenState(), kScreenNotTaken);
    // A missing picture takes nothing.
    EXPECT_EQ(dialogPlayMedia("nopic"), kMediaNone);
    EXPECT_NE(
        wintest::debugLog().find("Warning: Absolutly no media resources found for file nopic.\n"),
        std::string::npos);
}

TEST_F(DialogMediaTest, TheMediaCallbackGoesWithItsProgram) {
    u32 program = 0;
    EXPECT_EQ(dialogMediaCallback(&program), kMediaCallback);
    EXPECT_EQ(program, interpretProgramHandle(p));
    // Once the program has exited, its callback number must not be used again. The registration
    // reads as 0 from here on, and dialogCallProc does nothing instead of calling into a program
    // that is gone.
    intlibProgramExited(p);
    EXPECT_EQ(dialogMediaCallback(&program), 0u);
    dialogCallProc("anything");
    EXPECT_TRUE(heard().empty());
}

}  // namespace

}  // namespace dialogtest
