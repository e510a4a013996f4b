// The communications station on a player's ship with a Comm resource and
// the object view's ship among its hail targets: the rows' texts and
// colours as a table, a press below the rows deselecting, twelve targets
// of which eleven show, the "External Camera" ship, script keys closing
// the model and chosen by their key, the hail, the objectives' colours,
// their scroll bar (the thumb at the top, the end and between, paging,
// the buttons going when the list fits again), the pictures of bodies,
// the player's deletion ending the station, and the screen against a
// reference picture.
#include "station/commstat.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/object.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "panel_fixture.h"
#include "script/intrpret.h"
#include "ship/control/comm.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"
#include "space/world/starsys.h"
#include "station/objectives.h"
#include "station/objint.h"
#include "station/scriptkey.h"
#include "station/stations.h"
#include "station/systems.h"
#include "support/debug_capture.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace stationtest {
namespace commtest {

using testsupport::debugLog;

int g_hails = 0;
int countHail(ShipResource*) {
    ++g_hails;
    return 0;
}

class CommStationTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        useTexts(
            "56=Communications\n57=Objectives\n58=Hail\n61=Camera\n62=Unknown contact\n"
            "63=Only a camera\n64=No comm\n65=Comm damaged\n66=Comm off\n67=Status\n68=Comm\n" +
            readoutTexts());
        stringsExit();
        ASSERT_EQ(stringsInit(), 1);
        writePicture(dir, "commstat", 640, 480, [](int x, int y) -> u8 {
            if (y >= 456) return cube(1, 1, 1);
            return static_cast<u8>(216 + 2 + ((x / 64 + y / 48) % 3));
        });
        writePicture(dir, "hailbtn", 109, 55,
                     [](int, int y) { return y < 28 ? cube(1, 2, 1) : cube(2, 5, 2); });
        writePicture(dir, "commbtns", 21, 31, [](int x, int y) -> u8 {
            if (y >= 22) return cube(5, 5, 5);
            return x < 11 ? cube(0, y < 11 ? 3 : 5, 0) : cube(0, 0, y < 11 ? 3 : 5);
        });
        writePicture(dir, "commlogo", 20, 20, [](int x, int) { return cube(1, 1, 2 + x / 10); });
        writePicture(dir, "complt02", 16, 16, [](int x, int y) { return cube(5, x % 6, y % 6); });
        writePicture(dir, "asteroid", 16, 16, [](int, int) { return cube(3, 2, 1); });
        writeAnimation(dir, "commstat", 274, 170, cube(0, 4, 4));
        writeAnimation(dir, "comicon1", 29, 28, cube(5, 3, 0));
        writeAnimation(dir, "comicon2", 29, 28, cube(0, 3, 5));

        player = makeShip("Player");
        comm = addResource(player, "Comm", kResEnabled | kResOn);
        player->comm = comm;
        comm->use = countHail;
        communications = systemCreate("Communications", 10);
        shipAddSystem(player, communications);
        g_hails = 0;
    }
    void TearDown() override {
        if (player) commDeleteObjectives(player);
        PanelTest::TearDown();
    }

    CommList* list() { return static_cast<CommList*>(comm->kindData); }
    // A body of an object type with data of a size class and a type
    // number.
    SpaceObject* body(u32 type, const char* name, int bodyClass, int bodyType) {
        Object3D* o = objectCreate();
        SpaceObject* object = objmgrAddExternal(o, static_cast<int>(type));
        objmgrSetName(object, name);
        data.push_back(std::make_unique<PlanetData>());
        data.back()->kind =
            spacePackKind(0, static_cast<u32>(bodyClass), static_cast<u32>(bodyType));
        objmgrSetPlanetData(object, data.back().get());
        return object;
    }
    void runComm(const std::function<bool(int pass)>& step) {
        runStation(doComm, player, communications, step);
    }
    // A press and release of the left button at a point of the window.
    void pressAt(int x, int y, u32 holdMs = 60) {
        placeMouse(x, y);
        const u32 now = dev->clock.now();
        script().mouseButtons(now + 5, true, false);
        script().mouseButtons(now + 5 + holdMs, false, false);
    }
    static int colourOf(float r, float g, float b) {
        windowSetTextColor(r, g, b);
        const int index = windowGetTextColorIndex();
        windowResetTextStyle();
        return index;
    }

    ShipRecord* player = nullptr;
    ShipResource* comm = nullptr;
    ShipSystem* communications = nullptr;
    std::vector<std::unique_ptr<PlanetData>> data;
};

TEST_F(CommStationTest, TheTargetRowsAsATable) {
    ShipRecord* vesk = makeShip("Vesk");
    vesk->flags |= kShipIdentified;
    ShipRecord* raider = makeShip("Raider");
    ShipRecord* camera = makeShip("EXTERNAL CAMERA");
    SpaceObject* planet = body(1, "Kessra IV", 9, 9);
    for (ShipRecord* s : {vesk, raider, camera}) addCommEntry(player, s, kCommShip);
    addCommEntry(player, planet, kCommObject);
    addCommEntry(player, ship, kCommShip);
    list()->entries[4].type = 7;  // a kind the station does not know

    struct Case {
        const char* what;
        u32 flags;
        std::vector<std::string> rows;
    } cases[] = {
        {"no Comm resource", 0, {"No comm"}},
        {"not enabled", kResOn, {"Comm damaged"}},
        {"off", kResEnabled, {"Comm off"}},
        {"on: name, class, camera, object, unknown",
         kResEnabled | kResOn,
         {"Vesk", "Raider class", "Camera", "Kessra IV", "Unknown contact"}},
    };
    for (const Case& c : cases) {
        player->comm = c.flags ? comm : nullptr;
        comm->flags = c.flags;
        std::vector<std::string> rows;
        std::vector<int> colours;
        int green = -1;
        runComm([&](int pass) {
            if (pass == 1) {
                rows = commStationView().rows;
                colours = commStationView().rowColours;
                green = colourOf(0.0f, 0.75f, 0.0f);
            }
            return pass < 1;
        });
        EXPECT_EQ(rows, c.rows) << c.what;
        for (int colour : colours) EXPECT_EQ(colour, green) << c.what;
    }
    player->comm = comm;

    // The chosen row in red, the others green.
    std::vector<int> colours;
    int red = -1, green = -1, hail = -2;
    runComm([&](int pass) {
        if (pass == 1) pressAt(150, 249 + 12 + 3);  // "Raider class"
        if (pass == 4) {
            colours = commStationView().rowColours;
            hail = commStationView().hailIndex;
            red = colourOf(1.0f, 0.0f, 0.0f);
            green = colourOf(0.0f, 0.75f, 0.0f);
        }
        return pass < 4;
    });
    EXPECT_EQ(hail, 1);
    EXPECT_EQ(colours, (std::vector<int>{green, red, green, green, green}));
    EXPECT_EQ(list()->selection, 1);
}

TEST_F(CommStationTest, ThePlayersDeletionEndsTheStation) {
    addCommEntry(player, ship, kCommShip);
    // The object view's ship chosen: its model turns in the view.
    expectDeletionEndsStation(doComm, player, communications, player, [this](int pass) {
        if (pass == 0) pressAt(150, 249 + 3);
    });
    comm = nullptr;  // freed with the parts
}

TEST_F(CommStationTest, APressBelowTheRowsDeselectsAndElevenOfTwelveShow) {
    std::vector<ShipRecord*> ships;
    for (int i = 0; i < 12; ++i) {
        ships.push_back(makeShip(("Ship " + std::to_string(i)).c_str()));
        ships.back()->flags |= kShipIdentified;
        addCommEntry(player, ships.back(), kCommShip);
    }
    testsupport::captureDebugOutput();
    std::vector<int> hails;
    size_t rows = 0;
    runComm([&](int pass) {
        if (pass == 1) {
            rows = commStationView().rows.size();
            pressAt(150, 380);  // the eleventh row, the last one in the box
        }
        if (pass == 4) {
            hails.push_back(commStationView().hailIndex);
            // Fewer targets: a press under the last row deselects.
            removeCommEntry(player, ships[11], kCommShip);
            for (int i = 10; i >= 3; --i)
                removeCommEntry(player, ships[static_cast<size_t>(i)], kCommShip);
        }
        if (pass == 6) pressAt(150, 249 + 2 * 12 + 2);  // row 2
        if (pass == 9) {
            hails.push_back(commStationView().hailIndex);
            pressAt(150, 249 + 5 * 12 + 2);  // below the three rows
        }
        if (pass == 12) hails.push_back(commStationView().hailIndex);
        return pass < 12;
    });
    EXPECT_EQ(rows, 11u);
    EXPECT_TRUE(
        testsupport::debugLogHas("Too many comm targets!  Will we need scroll bars for this?\n"));
    EXPECT_EQ(hails, (std::vector<int>{10, 2, -1}));
    debug_set_output(nullptr);
}

TEST_F(CommStationTest, TheExternalCameraShowsTheLogoAndStillBecomesTheSelection) {
    ShipRecord* camera = makeShip("External Camera");
    addCommEntry(player, ship, kCommShip);
    addCommEntry(player, camera, kCommShip);
    bool viewOpen = false;
    ShipRecord* shown = nullptr;
    runComm([&](int pass) {
        if (pass == 1) pressAt(150, 249 + 2);  // the model ship
        if (pass == 4) {
            viewOpen = objintIsOpen();
            shown = commStationView().shownShip;
            pressAt(150, 249 + 12 + 2);  // the camera
        }
        if (pass == 7) {
            EXPECT_FALSE(objintIsOpen());
            EXPECT_EQ(commStationView().shownShip, nullptr);
            EXPECT_EQ(list()->selection, 1);
        }
        return pass < 7;
    });
    EXPECT_TRUE(viewOpen);
    EXPECT_EQ(shown, ship);
}

TEST_F(CommStationTest, ScriptKeysCloseTheModelAndAreChosenByTheirKey) {
    addCommEntry(player, ship, kCommShip);
    testsupport::captureDebugOutput();
    bool viewBefore = false, viewAfter = true;
    int keysShown = -1, keysAfter = -1;
    runComm([&](int pass) {
        if (pass == 1) pressAt(150, 249 + 2);
        if (pass == 4) {
            viewBefore = objintIsOpen();
            // A script offers two answers while the model turns.
            keySubmenuStart("Hail");
            keySubmenuAdd('a', "Answer the hail with a label long enough to wrap", nullptr, 0,
                          kTagInt, 0, nullptr, 0.0f, 1.0f, 0.0f);
            keySubmenuAdd('b', "Ignore it", nullptr, 0, kTagInt, 0, nullptr, 0.0f, 1.0f, 0.0f);
            keySubmenuShow();
            viewAfter = objintIsOpen();
            keysShown = commStationView().keyCount;
        }
        if (pass == 5) input_push_key('b');
        if (pass == 7) keysAfter = commStationView().keyCount;
        return pass < 7;
    });
    EXPECT_TRUE(viewBefore);
    EXPECT_FALSE(viewAfter);
    EXPECT_EQ(keysShown, 2);
    EXPECT_TRUE(testsupport::debugLogHas("Found function for key b\n")) << debugLog();
    EXPECT_EQ(keysAfter, 0);  // chosen: the set is cleared
    EXPECT_EQ(keyScriptTitle(), nullptr);
    debug_set_output(nullptr);
}

TEST_F(CommStationTest, TheHailRunsTheCommResourcesUse) {
    addCommEntry(player, ship, kCommShip);
    int requested = -1;
    runComm([&](int pass) {
        if (pass == 1) commButton(99, 1);  // nothing chosen: no hail
        if (pass == 2) pressAt(150, 249 + 2);
        if (pass == 5) {
            commButton(2, 1);  // an arrow's code does nothing
            commButton(99, 1);
            requested = commStationView().hailRequested;
        }
        return pass < 7;
    });
    EXPECT_EQ(requested, 1);
    EXPECT_EQ(g_hails, 1);
}

TEST_F(CommStationTest, BodiesShowTheirPictures) {
    // A planet's or moon's picture number is its type number (the low byte
    // of the body word) less 7, whatever its size class.
    struct Case {
        const char* what;
        u32 type;
        int bodyClass, bodyType;
        const char* picture;
        const char* log;
    } cases[] = {
        {"Aveline: class 10, type 13", 1, 10, 13, "complt06.gfx",
         "Type is a PLANET. Texture filename is complt06.gfx\n"},
        {"its moon Tessa: class 7, type 10", 3, 7, 10, "complt03.gfx",
         "Type is a MOON. Texture filename is complt03.gfx\n"},
        {"the first planet type", 1, 14, 8, "complt01.gfx",
         "Type is a PLANET. Texture filename is complt01.gfx\n"},
        {"the last planet type", 3, 8, 25, "complt18.gfx",
         "Type is a MOON. Texture filename is complt18.gfx\n"},
        {"a planet of a star's type: the logo", 1, 10, 7, "commlogo.gfx", ""},
        {"an asteroid", 2, 0, 0, "asteroid.gfx", "Type is an ASTEROID.\n"},
        {"a sun", 4, 3, 2, "commlogo.gfx", "Trying to talk to a sun???\n"},
        {"another type", 6, 0, 0, "commlogo.gfx", "Unrecognizable type!\n."},
    };
    testsupport::captureDebugOutput();
    for (const Case& c : cases) {
        debugLog().clear();
        EXPECT_STREQ(commTargetPictureName(body(c.type, c.what, c.bodyClass, c.bodyType)),
                     c.picture)
            << c.what;
        if (*c.log) {
            EXPECT_TRUE(testsupport::debugLogHas(c.log)) << c.what << debugLog();
        }
    }
    debug_set_output(nullptr);
}

// ---- the objectives --------------------------------------------------------------------

class CommObjectivesTest : public CommStationTest {
protected:
    // The palette indices in the box's line n (font 8 lines of 7 with the
    // spacing 5 between one-line entries), black left out.
    std::vector<u8> lineColours(int n) {
        const std::vector<u8> b = buffer(fullscreen);
        std::vector<u8> found;
        const int y0 = 248 + n * 12;
        for (int y = y0; y < y0 + 7; ++y)
            for (int x = 271; x < 271 + 246; ++x) {
                const u8 p = b[static_cast<size_t>(y) * 640 + x];
                if (p != 0 && p != colourOf(0, 0, 0) &&
                    std::find(found.begin(), found.end(), p) == found.end())
                    found.push_back(p);
            }
        return found;
    }
};

TEST_F(CommObjectivesTest, ColoursByStateAndTheOneBefore) {
    commAddObjective(player, "a", "Find the beacon", 1);
    commAddObjective(player, "b", "Hidden one", 0);
    commAddObjective(player, "c", "Escort the freighter", 1);
    commAddObjective(player, "d", "Report back", 1);
    commAddObjective(player, "e", "Survive", 1);
    commSetObjectiveState(player, "a", 2);
    commSetObjectiveState(player, "b", 3);  // hidden: does not count
    commSetObjectiveState(player, "c", 4);  // the colour of "a"
    commSetObjectiveState(player, "d", 3);
    commSetObjectiveState(player, "e", 1);
    std::vector<std::vector<u8>> lines;
    int grey = 0, green = 0, red = 0;
    runComm([&](int pass) {
        if (pass == 1) {
            for (int n = 0; n < 4; ++n) lines.push_back(lineColours(n));
            grey = color_inverse_map[(25 << 10) | (25 << 5) | 25];
            green = color_inverse_map[25 << 5];
            red = color_inverse_map[25 << 10];
        }
        return pass < 1;
    });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::vector<u8>{static_cast<u8>(green)});
    EXPECT_EQ(lines[1], std::vector<u8>{static_cast<u8>(green)});
    EXPECT_EQ(lines[2], std::vector<u8>{static_cast<u8>(red)});
    EXPECT_EQ(lines[3], std::vector<u8>{static_cast<u8>(grey)});
}

TEST_F(CommObjectivesTest, TheScrollBarThumbAndPaging) {
    // Twenty one-line objectives: eleven fit the box (137 / 12).
    for (int i = 0; i < 20; ++i)
        commAddObjective(player, ("o" + std::to_string(i)).c_str(),
                         ("Objective " + std::to_string(i)).c_str(), 1);
    struct Seen {
        int top, thumb;
    };
    std::vector<Seen> seen;
    int shownAtStart = -1, shownAtEnd = -1, upButton = -1;
    auto look = [&] {
        const CommStationView v = commStationView();
        seen.push_back({v.box ? v.box->top : -1, v.thumbY});
    };
    runComm([&](int pass) {
        switch (pass) {
            case 1:
                shownAtStart = commStationView().scrollShown;
                look();                   // top 0: the thumb at the track's top
                pressAt(527, 257 + 100);  // the track below the thumb: a page down
                break;
            case 4:
                look();
                pressAt(527, 378 + 2);  // the down arrow
                break;
            case 7:
                look();
                pressAt(527, 257 + 2);  // above the thumb: a page up
                break;
            case 10:
                look();
                pressAt(527, 245 + 2);  // the up arrow
                break;
            case 13:
                look();
                // Objectives deleted until the rest fits: the bar goes.
                for (int i = 0; i < 12; ++i)
                    commDeleteObjective(player, ("o" + std::to_string(i)).c_str());
                break;
            case 14:
                shownAtEnd = commStationView().scrollShown;
                upButton = windowGetButtonId("ScrollUp");
                return false;
            default:
                break;
        }
        return true;
    });
    EXPECT_EQ(shownAtStart, 1);
    ASSERT_EQ(seen.size(), 5u);
    // Top 0 at the track's top (257); a page down to the last page, 9,
    // with the thumb at the bottom (257 + 118 - 9); the down arrow stops
    // there; a page up back to 0; the up arrow stays at 0.
    EXPECT_EQ(seen[0].top, 0);
    EXPECT_EQ(seen[0].thumb, 257);
    EXPECT_EQ(seen[1].top, 9);
    EXPECT_EQ(seen[1].thumb, 366);
    EXPECT_EQ(seen[2].top, 9);
    EXPECT_EQ(seen[3].top, 0);
    EXPECT_EQ(seen[4].top, 0);
    EXPECT_EQ(shownAtEnd, 0);
    EXPECT_EQ(upButton, -1);  // no such button
}

TEST_F(CommObjectivesTest, TheThumbBetweenAndDragged) {
    for (int i = 0; i < 20; ++i)
        commAddObjective(player, ("o" + std::to_string(i)).c_str(),
                         ("Objective " + std::to_string(i)).c_str(), 1);
    std::vector<int> tops, thumbs;
    runComm([&](int pass) {
        const CommStationView v = commStationView();
        if (pass == 1) pressAt(527, 378 + 2, 30);  // down one
        if (pass == 4) {
            tops.push_back(v.box->top);
            thumbs.push_back(v.thumbY);
            // Grab the thumb and drag it to the track's middle.
            placeMouse(527, v.thumbY + 2);
            script().mouseButtons(dev->clock.now() + 5, true, false);
        }
        if (pass == 6) placeMouse(527, 257 + 55 + 2);
        if (pass == 9) {
            tops.push_back(v.box->top);
            thumbs.push_back(v.thumbY);
            script().mouseButtons(dev->clock.now() + 5, false, false);
        }
        return pass < 11;
    });
    // Nine starts overflow (0-8): one step down puts the thumb 1/9 of the
    // travel (109) lower; the middle of the track is start 4.
    EXPECT_EQ(tops, (std::vector<int>{1, 4}));
    EXPECT_EQ(thumbs, (std::vector<int>{257 + 109 / 9, 257 + 109 * 4 / 9}));
}

TEST_F(CommStationTest, TheScreen) {
    addCommEntry(player, ship, kCommShip);
    addCommEntry(player, body(1, "Kessra IV", 9, 9), kCommObject);
    commAddObjective(player, "a", "Find the beacon in the ring", 1);
    commAddObjective(player, "b", "Report back", 1);
    commSetObjectiveState(player, "a", 2);
    std::vector<u8> picture;
    runComm([&](int pass) {
        if (pass == 1) pressAt(150, 249 + 12 + 2);  // the planet
        if (pass == 4) {
            picture = panelPicture();
            return false;
        }
        return true;
    });
    EXPECT_MATCHES_REFERENCE("station/communications.png", picture);
}

}  // namespace commtest
}  // namespace stationtest
