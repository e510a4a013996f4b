// The library station over "VestraneLib" read from written index and
// topic files, with topics added as scripts add them and the ship class
// "box" in the catalogue: entries by type and every error text as a
// table, a row shown once and not rebuilt, a preview forcing a redraw,
// references followed and not found, the type-ahead and the delayed
// activation, the model ship deleted by the next entry and by an aborted
// exit, the hand-over to science and the screen against a reference
// picture.
#include "station/libstat.h"

#include <functional>
#include <string>
#include <vector>

#include "engine3d/lw.h"
#include "krx/files/strings.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "panel_fixture.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "ship/box_class.h"
#include "ship/core/catalog.h"
#include "ship/core/ship.h"
#include "ship/def_writer.h"
#include "station/library.h"
#include "station/objint.h"
#include "station/stations.h"
#include "station/systems.h"
#include "toolkit/scroll.h"
#include "toolkit/scrolllist.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"

namespace stationtest {
namespace libstattest {

// The library the station shows. SetUp fills it and rowOf searches it, so both must use this name.
constexpr const char* kLibrary = "VestraneLib";

// Writes the lines in the order the reader wants them. Empty data leaves out the whole line, which
// suits type none, while the other types need one.
std::string topicFile(const std::string& topic, const std::string& type, const std::string& data,
                      const std::string& refs, const std::string& text) {
    std::string file = "topic: " + topic + "\ntype: " + type + "\n";
    if (!data.empty()) file += "data: " + data + "\n";
    return file + "crossref: " + refs + "\ntext: " + text + "\n";
}

// Hook for the 3D loader: a name that does not resolve is passed on unchanged, so the loader never
// gets a null string.
std::string mapName(const char* name) {
    const char* resolved = gameResolvePath(name);
    return resolved ? resolved : name;
}

// Runs the library screen over written pictures, ships and topics. Tests pass a step to
// runLibrary, which calls it once per pass of the screen with the pass number until it returns
// false. A step reads libstatView for the outcome of the pass before and then makes the next click
// or key press, so an effect is checked one pass or more after its cause.
class LibraryStationTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // In the order of their numbers.
        useTexts("53=Library\n54=Choose a topic\n55=Loading\n" + readoutTexts() + panelTexts() +
                 "663=Science\n");
        // The strings are closed and opened again so that the texts just written replace those
        // loaded earlier.
        stringsExit();
        ASSERT_EQ(stringsInit(), 1);
        LwGameHooks hooks;
        hooks.mapName = mapName;
        hooks.frameDelta = gameGetFrameDelta;
        lwSetGameHooks(hooks);
        dir.mkdir("ships");
        shipInit();
        writeClass(shipwriter::boxClassDescription());

        // The background is a pattern of 64 by 48 cells in colours 219 to 221, over a plain strip
        // in the last 24 rows. Anything drawn or left undrawn on it shows in the reference
        // picture.
        writePicture(dir, "library", 640, 480, [](int x, int y) -> u8 {
            if (y >= 456) return cube(1, 1, 1);
            return static_cast<u8>(216 + 3 + ((x / 64 + y / 48) % 3));
        });
        // The arrows (up at (1, 1), pressed (1, 12); down at (12, 1),
        // pressed (12, 12)) and the thumb at (0, 22).
        writePicture(dir, "commbtns", 21, 31, [](int x, int y) -> u8 {
            if (y >= 22) return cube(5, 5, 5);
            return static_cast<u8>(x < 11 ? cube(0, y < 11 ? 3 : 5, 0)
                                          : cube(0, 0, y < 11 ? 3 : 5));
        });
        writePicture(dir, "libbtns", 140, 86,
                     [](int, int y) { return y < 43 ? cube(2, 2, 4) : cube(4, 4, 5); });
        writePicture(dir, "liblogo", 20, 20, [](int x, int y) { return cube(x / 4, y / 4, 2); });
        writePicture(dir, "planet", 23, 18, [](int x, int y) { return cube(5, x % 6, y % 6); });
        writeAnimation(dir, "libicon1", 19, 22, cube(5, 3, 0));
        writeAnimation(dir, "libicon2", 19, 22, cube(0, 3, 5));
        writeAnimation(dir, "libanim1", 98, 47, cube(3, 5, 3));
        writeAnimation(dir, "clip", 30, 20, cube(5, 0, 5));

        // A ship whose definition names no model.
        dir.write("ships/wreck/wreck.shp", "Name: Wreck\nClass: Wreck\n");
        // The wreck was written after the scan in writeClass, so the catalogue has to be read
        // again to know it. It can then be found but not loaded, unlike "Nobody", which is in no
        // definition.
        shipScanCatalogue();

        // One topic for each way an entry can end. "Broken" is written by hand because topicFile
        // always adds a type line, and its absence is what makes the loading fail.
        struct Topic {
            const char* name;
            std::string file;
        } topics[] = {
            {"Alpha",
             topicFile("Alpha", "none", "", "Beta, Missing", "The first letter of them all.")},
            {"Beta", topicFile("Beta", "image", "planet.gfx", "Alpha", "A planet.")},
            {"Boxer ship", topicFile("Boxer ship", "ship", "Boxer", "", "A boxy ship.")},
            {"Lost ship", topicFile("Lost ship", "ship", "Nobody", "", "Gone.")},
            {"Bad ship", topicFile("Bad ship", "ship", "Wreck", "", "Broken.")},
            {"Film", topicFile("Film", "movie", "clip.flc", "", "Moving pictures.")},
            {"No picture", topicFile("No picture", "image", "none.gfx", "", "Blank.")},
            {"Broken", "topic: Broken\ncrossref:\n"},
        };
        std::string index;
        int n = 0;
        for (const Topic& t : topics) {
            // The files are t0.dbe to t7.dbe, listed in the index as .dbx.
            const std::string file = "t" + std::to_string(n++);
            index += std::string(t.name) + ":" + file + ".dbx\n";
            dir.write("library/" + file + ".dbe", t.file);
        }
        dir.write("library/indexe.dbi", index);
        libraryFreeAll();
        ASSERT_EQ(libraryCreate(kLibrary), 1);
        ASSERT_EQ(librarySetDatabaseLocation(kLibrary, nullptr), 1);
        // Types 5 and 9 come in through added topics with a number given directly. The data "x" is
        // needed, since an entry added without data loses its type and would show as plain text.
        ASSERT_EQ(libraryAddEntry(kLibrary, "Embedded", "Inside.", "x", 5), 1);
        ASSERT_EQ(libraryAddEntry(kLibrary, "Odd", "Strange.", "x", 9), 1);
        // Null text, not empty text, is what leads to the error about the text field.
        ASSERT_EQ(libraryAddEntry(kLibrary, "Blank", nullptr, nullptr, 0), 1);
        scrollListSetActivateDelay(kListDefaultActivateMs);
    }

    // Turns a class description into its files, writes them and scans the catalogue, so the class
    // can be used on return.
    void writeClass(const std::string& description) {
        std::string error;
        const auto files = shipwriter::parseClassDescription(description, &error);
        ASSERT_TRUE(error.empty()) << error;
        for (const auto& [path, bytes] : files) dir.write(path, bytes);
        shipScanCatalogue();
    }

    // The row of a topic in the sorted list.
    static int rowOf(const char* topic) {
        int count = 0;
        const char* const* topics = libraryListTopics(kLibrary, &count);
        // The comparison is exact, case included. The number found is also the row in the
        // station's list, which shows the same sorted topics.
        for (int i = 0; i < count; ++i)
            if (std::string(topics[i]) == topic) return i;
        // A fatal assertion needs a function returning void, so the failure is noted and -1
        // returned.
        ADD_FAILURE() << "no row " << topic;
        return -1;
    }
    // A click on a row of a list, as its mouse poll makes it.
    static void clickRow(ListDevice* list, int row) {
        text_set_font(8);
        const int step = text_height() + 1;
        scrollListClickAt(list, list->y + row * step + 1);
    }
    void runLibrary(const std::function<bool(int pass)>& step) { runPanel(doLibrary, step); }
};

// One run walks through all cases, so each entry also has to clear away the one before: "Film"
// follows "Boxer ship" and must find the object view closed again.
TEST_F(LibraryStationTest, EntriesByTypeAndTheirErrors) {
    struct Case {
        const char* topic;
        const char* error;  // "" when the entry shows
        bool model;         // a model ship turns in the object view
    } cases[] = {
        {"Alpha", "", false},
        {"Beta", "", false},
        {"Boxer ship", "", true},
        {"Film", "", false},
        {"Lost ship", "Error - Could not find that ship.", false},
        {"Bad ship", "Error - Could not load that ship.", false},
        {"No picture", "Error - Loading picture.", false},
        {"Broken", "Error - Loading library entry.", false},
        {"Blank", "Error - Invalid library text field.", false},
        {"Embedded", "Error - Trying to access an embedded library.", false},
        {"Odd", "Error - Library has an unrecognizable type.", false},
    };
    // Values are copied here during the run, because the view changes with the next entry.
    struct Seen {
        std::string error;
        bool model;
        bool viewOpen;
        int built;
    };
    std::vector<Seen> seen;
    runLibrary([&](int pass) {
        if (pass == 0) return true;
        // Pass 1 clicks case 0. Pass 2 records it and clicks case 1, and so on, until pass 12
        // records the last of the 11 cases and leaves.
        const int c = pass - 1;
        if (c > 0) {
            const LibstatView v = libstatView();
            // A null lastError becomes "", the table's mark for an entry that shows.
            seen.push_back({v.lastError ? v.lastError : "", v.modelShip != nullptr, objintIsOpen(),
                            v.entriesBuilt});
        }
        if (c >= static_cast<int>(std::size(cases))) return false;
        clickRow(libstatView().topics, rowOf(cases[c].topic));
        return true;
    });
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(seen[i].error, cases[i].error) << cases[i].topic;
        EXPECT_EQ(seen[i].model, cases[i].model) << cases[i].topic;
        EXPECT_EQ(seen[i].viewOpen, cases[i].model) << cases[i].topic;
        // The count goes up by one for every click, so an entry that ends in an error counts as
        // built too.
        EXPECT_EQ(seen[i].built, static_cast<int>(i) + 1) << cases[i].topic;
    }
}

TEST_F(LibraryStationTest, ARowShownOnceIsNotRebuiltAndAPreviewForcesARedraw) {
    std::vector<int> built;
    std::vector<std::string> refs;
    // Starts at -2 because -1 is a value the view itself uses for no row, so a pass that never ran
    // cannot pass for a result.
    int selectedAfterMissing = -2, followed = -2, shownAfterFollow = -2;
    runLibrary([&](int pass) {
        LibstatView v = libstatView();
        switch (pass) {
            case 1:
                clickRow(v.topics, rowOf("Alpha"));
                break;
            case 2:
                built.push_back(v.entriesBuilt);
                for (int i = 0; i < v.crossRefs->count; ++i) refs.push_back(v.crossRefs->items[i]);
                // This row is already shown, so the count must still be 1 on the next pass.
                clickRow(v.topics, rowOf("Alpha"));  // the same row
                break;
            case 3:
                built.push_back(v.entriesBuilt);
                clickRow(v.crossRefs, 1);  // "Missing": previewed
                break;
            case 4:
                built.push_back(v.entriesBuilt);
                EXPECT_STREQ(v.lastError, "Error - Loading library entry.");
                EXPECT_EQ(v.showingCrossRef, 1);
                EXPECT_EQ(v.shownCrossRef, 1);
                // A preview takes the place of the topic, so no row counts as shown, although
                // Alpha stays selected in the list.
                EXPECT_EQ(v.shownTopic, -1);
                input_push_key(keycode::kEnter);  // names no topic: nothing
                break;
            case 5:
                selectedAfterMissing = scrollListGetSelected(v.topics);
                // The same click as on pass 2, but now shownTopic is -1, so the entry is built
                // again and the count goes from 2 to 3.
                clickRow(v.topics, rowOf("Alpha"));  // drawn again after the preview
                break;
            case 6:
                built.push_back(v.entriesBuilt);
                clickRow(v.crossRefs, 0);  // "Beta"
                // The click only previews the reference. Enter then follows it, which selects Beta
                // in the topic list and shows it as a topic with its own references.
                input_push_key(keycode::kEnter);
                break;
            case 7:
                followed = scrollListGetSelected(v.topics);
                shownAfterFollow = v.shownTopic;
                refs.clear();
                for (int i = 0; i < v.crossRefs->count; ++i) refs.push_back(v.crossRefs->items[i]);
                return false;
            default:
                break;
        }
        return true;
    });
    // After Alpha 1, after the same row still 1, after the preview 2, after Alpha again 3.
    EXPECT_EQ(built, (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(selectedAfterMissing, rowOf("Alpha"));
    EXPECT_EQ(followed, rowOf("Beta"));
    EXPECT_EQ(shownAfterFollow, rowOf("Beta"));
    EXPECT_EQ(refs, std::vector<std::string>{"Alpha"});
}

TEST_F(LibraryStationTest, TheModelShipGoesWithTheNextEntryAndAnAbortedExit) {
    ShipRecord* first = nullptr;
    ShipRecord* second = nullptr;
    bool firstGone = false;
    runLibrary([&](int pass) {
        LibstatView v = libstatView();
        switch (pass) {
            case 0:
                break;
            case 1:
                clickRow(v.topics, rowOf("Boxer ship"));
                break;
            case 2:
                first = v.modelShip;
                EXPECT_NE(first, nullptr);
                // The expectation above does not stop the step, so the pointer is tested again
                // before it is used.
                EXPECT_TRUE(first && (first->flags & kShipLibraryModel));
                clickRow(v.topics, rowOf("Alpha"));
                break;
            case 3:
                // The old record can still be read after the deletion: the ship is marked with
                // kShipDeleted and the view lets go of it.
                firstGone = v.modelShip == nullptr && first && (first->flags & kShipDeleted);
                EXPECT_FALSE(objintIsOpen());
                clickRow(v.topics, rowOf("Boxer ship"));
                break;
            case 4:
                second = v.modelShip;
                // The abort must end the screen by itself. The step still returns true, and any
                // further pass lands in the default branch as a failure.
                systemsAbortInterface();  // space flight is left
                break;
            default:
                ADD_FAILURE() << "the screen went on after the abort";
                return false;
        }
        return true;
    });
    EXPECT_TRUE(firstGone);
    ASSERT_NE(second, nullptr);
    // The abort takes the same care as a change of entry: the ship is marked deleted, the view
    // holds none and the object view is closed.
    EXPECT_NE(second->flags & kShipDeleted, 0u);
    EXPECT_EQ(libstatView().modelShip, nullptr);
    EXPECT_FALSE(objintIsOpen());
    EXPECT_EQ(systemsState().systemsLibraryMode, 0);
}

TEST_F(LibraryStationTest, TypeAheadAndTheDelayedActivation) {
    std::vector<int> built;
    int selected = -1;
    runLibrary([&](int pass) {
        LibstatView v = libstatView();
        // Typing b selects the first topic starting with that letter in the sorted list, "Bad
        // ship", which comes before "Beta" and "Blank".
        if (pass == 1) input_push_key('b');
        if (pass == 2) {
            // Highlighted, not yet shown.
            selected = scrollListGetSelected(v.topics);
            built.push_back(v.entriesBuilt);
        }
        // 500 ms later (13 passes of 40 ms) the list activates the row.
        if (pass == 16) {
            built.push_back(v.entriesBuilt);
            input_push_key(keycode::kDown);
        }
        // One pass after the key only the selection has moved, so the count is unchanged. By pass
        // 31, 14 passes or 560 ms later, the delay has run out and the next row is built.
        if (pass == 17) built.push_back(v.entriesBuilt);
        if (pass == 31) {
            built.push_back(v.entriesBuilt);
            return false;
        }
        return true;
    });
    EXPECT_EQ(selected, rowOf("Bad ship"));
    // The counts of passes 2, 16, 17 and 31, in that order.
    EXPECT_EQ(built, (std::vector<int>{0, 1, 1, 2}));
}

TEST_F(LibraryStationTest, FewTopicsGiveTheScrollBarNoRange) {
    int range = 1, count = 0;
    runLibrary([&](int) {
        LibstatView v = libstatView();
        // A missing bar gives 1, which fails the check for 0 or less.
        range = v.bar ? v.bar->range : 1;
        count = v.topics ? v.topics->count : 0;
        return false;
    });
    // Eight topics from the index and three added ones. They all fit in the list, so there is
    // nothing to scroll.
    EXPECT_EQ(count, 11);
    EXPECT_LE(range, 0);
}

TEST_F(LibraryStationTest, ReleasingOverAReferenceFollowsIt) {
    int followed = -1;
    runLibrary([&](int pass) {
        LibstatView v = libstatView();
        const u32 now = dev->clock.now();
        if (pass == 1) clickRow(v.topics, rowOf("Beta"));
        if (pass == 2) {
            // Press on the first reference ("Alpha"), release over the list.
            placeMouse(v.crossRefs->x + 5, v.crossRefs->y + 2);
            // The button is held for 120 ms. At 40 ms a pass the release falls between passes 5
            // and 6, so pass 8 leaves time for the topic to change.
            script().mouseButtons(now + 5, true, false);
            script().mouseButtons(now + 125, false, false);
        }
        if (pass == 8) {
            followed = scrollListGetSelected(v.topics);
            return false;
        }
        return true;
    });
    EXPECT_EQ(followed, rowOf("Alpha"));
}

// The library's own screen, and every other one noted and left at once.
std::vector<std::string> g_screens;
// Stands in for the choice of screens: it notes each name, runs only the library for real and
// leaves any other screen at once, so a hand-over shows in g_screens without that screen running.
void libraryOnly(const char* screen, ShipRecord* ship, ShipSystem* system) {
    g_screens.push_back(screen);
    if (std::string(screen) == "libraryStationInterface")
        libraryStationInterface(ship, system);
    else
        systemsExitInterface();
}

TEST_F(LibraryStationTest, TheScienceButtonHandsBackToScience) {
    g_screens.clear();
    stationSetScreenOverride(libraryOnly);
    runLibrary([&](int pass) {
        if (pass == 1) {
            // The offsets 70 and 20 lie near the middle of a button of 140 by 43, half of the
            // libbtns picture.
            const int x = systemsScaleX(111) + 70, y = systemsScaleY(334) + 20;
            placeMouse(x, y);
            const u32 now = dev->clock.now();
            script().mouseButtons(now + 5, true, false);
            script().mouseButtons(now + 85, false, false);
        }
        // The limit of 10 ends the run even if the button does nothing. The list of screens below
        // then lacks the hand-over and the test fails instead of hanging.
        return pass < 10;
    });
    // The override is global, so it is removed before the checks and later tests get the real
    // screens.
    stationSetScreenOverride(nullptr);
    // The science entry went on with the science screen.
    EXPECT_EQ(g_screens, (std::vector<std::string>{"libraryStationInterface", "scienceInterface"}));
    EXPECT_EQ(systemsState().systemsLibraryMode, 0);
}

TEST_F(LibraryStationTest, TheScreenShowingAPicture) {
    std::vector<u8> picture;
    runLibrary([&](int pass) {
        if (pass == 1) clickRow(libstatView().topics, rowOf("Beta"));
        // The picture is taken two passes after the click, when the entry for Beta and its planet
        // picture have been drawn.
        if (pass == 3) {
            picture = panelPicture();
            return false;
        }
        return true;
    });
    EXPECT_MATCHES_REFERENCE("station/library.png", picture);
}

}  // namespace libstattest
}  // namespace stationtest
