/*
 * Follows an object definition from text on disk to a live object: parsing its lines, scanning the
 * catalogue, creating the object with its levels and clips, and the failures that end the program.
 * Tests put definitions and scenes in the fixture's directory, then either call loadObjectData
 * directly, which needs no scan, or run objmgrScanObjects before creating objects and looking up
 * names. Parsing leaves levels in file order and keeps a leading '-' on a scene; creation sorts
 * the levels and strips the sign. The last two tests build the directory tree with the directory
 * writer instead.
 */
#include "space/world/objdef.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "space/world/objframe.h"
#include "space/world/objmgr.h"
#include "space_fixture.h"

namespace {

using spacetest::SpaceTest;

class ObjdefTest : public SpaceTest {};

TEST_F(ObjdefTest, DefinitionLinesAsATable) {
    struct Case {
        const char* what;
        std::string text;
        const char* name;  // expected name
        int type;          // expected type
        const char* log;   // expected debug text ("" none)
    };
    // In the last row "name: " is 6 characters and the x's are 249, so the first read ends after
    // 255 characters. "tail" then arrives as a line of its own, without a colon, and is reported
    // as malformed. The name itself is cut to 31 characters.
    const Case cases[] = {
        {"keys without regard to case", "Name: Jupiter\nscale: 2.5\nTYPE: Planet\n", "Jupiter", 1,
         ""},
        {"blanks skipped, carriage return cut", "name: \t Spaced\r\n", "Spaced", 0, ""},
        {"a comment", "# name: hidden\n", "", 0, ""},
        {"a line without ':'", "no colon here\n", "", 0,
         "loadObjectData: Malformed line no colon here\n"},
        {"an unknown key", "colour: red\n", "", 0, "loadObjectData: Unknown command colour\n"},
        {"an unknown type", "type: comet\n", "", 0, "Unknown type comet\n"},
        {"the beam template", "type: ZELTOR\n", "", 7, ""},
        {"a range without ':'", "range: far\n", "", 0,
         "loadObjectData: Malformed line range: far\n"},
        {"an animation without ':'", "animation: spin\n", "", 0,
         "loadObjectData: Malformed line animation: spin\n"},
        {"an overlong line goes on as a second line", "name: " + std::string(249, 'x') + "tail\n",
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 0, "loadObjectData: Malformed line tail\n"},
    };
    for (const Case& c : cases) {
        // The log is compared as a whole below, so text left by the previous row would fail this
        // one.
        spacetest::debugLog().clear();
        writeObject("t", c.text);
        // A fresh object for each row: the expected "" and 0 are the values left when a line sets
        // nothing.
        SpaceObject* o = objmgrAlloc();
        std::string texture;
        // The result is 1 even for the malformed rows: a bad line is logged and passed over, and
        // only the log shows it.
        EXPECT_EQ(loadObjectData(o, "objects/t/t.obj", "t", &texture), 1) << c.what;
        EXPECT_STREQ(o->name, c.name) << c.what;
        EXPECT_EQ(static_cast<int>(o->type), c.type) << c.what;
        EXPECT_EQ(spacetest::debugLog(), c.log) << c.what;
        objmgrDelete(o);
    }
}

// An animation line reads name, scene and an optional next animation. "spin" names "idle" one line
// before "idle" is defined, so the index can't be settled while that line is being read.
TEST_F(ObjdefTest, AnimationsTexturesAndLevelsAreRead) {
    writeObject("rock",
                "animation: spin:spin.lws:idle\nAnimation: idle:-idle.lws\n"
                "animation: other:spin\ntexture: rocky\nrange: far:8000\nrange: near:0\n");
    SpaceObject* o = objmgrAlloc();
    std::string texture;
    ASSERT_EQ(loadObjectData(o, "objects/rock/rock.obj", "rock", &texture), 1);
    // The texture comes back with the object's own directory in front, not as the bare word in the
    // file.
    EXPECT_EQ(texture, "objects/rock/rocky");
    ASSERT_EQ(o->animationCount, 3);
    EXPECT_STREQ(o->animationScenes[0], "spin.sco");
    EXPECT_STREQ(o->animationScenes[1], "-idle.sco");
    EXPECT_STREQ(o->animationScenes[2], "spin") << "a name without extension names an animation";
    // "idle" is the second animation, hence index 1; an animation that names no successor gets -1.
    EXPECT_EQ(o->nextAnimation[0], 1);
    EXPECT_EQ(o->nextAnimation[1], -1);
    ASSERT_EQ(o->levelCount, 2);
    // The far level is still first, as in the file. Sorting by range belongs to objmgrCreate.
    EXPECT_STREQ(o->levelDirectories[0], "far/");
    EXPECT_EQ(o->levelRanges[0], 8000.0f);
    // A missing file gives 0, which tells it apart from a file with bad lines.
    EXPECT_EQ(loadObjectData(o, "objects/none/none.obj", "none", &texture), 0);
    objmgrDelete(o);
}

TEST_F(ObjdefTest, AnimationPathsFollowNamedAnimations) {
    writeObject("a", "animation: a:b\nanimation: b:-c.lws\nanimation: x:y\nanimation: y:x\n");
    SpaceObject* o = objmgrAlloc();
    std::string texture;
    loadObjectData(o, "objects/a/a.obj", "a", &texture);
    // The sign of "-a" is dropped, a's scene "b" has no extension and so leads to animation b, and
    // b's "-c.sco" loses its sign too. The level directory goes in front of the result:
    // "hi/c.sco".
    EXPECT_EQ(objmgrAnimationPath(o, "hi/", "-a"), "hi/c.sco");
    // A name with an extension is already a scene, so no animation is looked up and just the '+'
    // is removed.
    EXPECT_EQ(objmgrAnimationPath(o, "", "+plain.sco"), "plain.sco");
    // Two animations naming each other end the walk instead of looping.
    EXPECT_FALSE(objmgrAnimationPath(o, "", "x").empty());
    objmgrDelete(o);
}

TEST_F(ObjdefTest, TheCatalogueIsScannedAndSortedByType) {
    writeObject("a_plan", "Name: Earthlike\nType: planet\n");
    writeObject("b_sun", "type: sun\n");
    writeObject("c_bg", "Type:   background\r\n");
    // A directory without a definition is still listed, with type 0.
    dir.mkdir("objects/d_none");
    // The scan gives this type 0, although loadObjectData reads the same word as type 7.
    writeObject("e_unk", "Type: zeltor\n");
    objmgrScanObjects();
    ASSERT_EQ(objmgrGetCatalogueCount(), 5);
    const std::vector<std::string> dirs(objmgrGetCatalogueDirectories(),
                                        objmgrGetCatalogueDirectories() + 5);
    // Type decides the order, not the directory name: the two entries of type 0 come before planet
    // 1, sun 4 and background 5.
    EXPECT_EQ(dirs, (std::vector<std::string>{"d_none", "e_unk", "a_plan", "b_sun", "c_bg"}));
    const std::vector<int> types(objmgrGetCatalogueTypes(), objmgrGetCatalogueTypes() + 5);
    EXPECT_EQ(types, (std::vector<int>{0, 0, 1, 4, 5}));
    // The lookup goes by the Name line and ignores case. Without such a line the directory name
    // serves as the class name, as for b_sun below.
    EXPECT_STREQ(objmgrGetDirectoryByName("EARTHLIKE"), "a_plan");
    EXPECT_STREQ(objmgrGetClassName("B_SUN"), "b_sun");
    EXPECT_EQ(objmgrGetClassName("nothing"), nullptr);
}

// No definition is written first, so the scan finds nothing to open. EXPECT_EXIT runs its block in
// a child process and matches the child's stderr, which is why the debug text is sent there.
TEST_F(ObjdefTest, NoObjectsDirectoryIsFatal) {
    EXPECT_EXIT(
        {
            spacetest::debugToStderr();
            objmgrScanObjects();
        },
        testing::ExitedWithCode(1), "No objects directory!");
}

TEST_F(ObjdefTest, CreationLoadsLevelsSortedWithOneClipPerAnimation) {
    // The tumble is 5 frames long at the near level.
    writeScene("near/tumble.sco", 5);
    writeObject("rock",
                "Type: asteroid\nanimation: default:rock.lws\nanimation: tumble:-tumble.lws\n"
                "range: far:8000\nrange: near:0\n");
    objmgrScanObjects();
    SpaceObject* o = objmgrCreate("rock", 1, 2, 3);
    EXPECT_EQ(o->type, static_cast<u32>(kObjAsteroid));
    EXPECT_TRUE(logHas("rdr01ast")) << spacetest::debugLog();
    ASSERT_EQ(o->levelCount, 2);
    // The file lists far first, but creation orders levels by rising range, so index 0 is the
    // nearest.
    EXPECT_STREQ(o->levelDirectories[0], "near/");
    EXPECT_EQ(o->scene, o->levelScenes[0]);
    EXPECT_EQ(o->levelScenes[0]->clipCount, 2);
    // The direction comes from the sign in front of the scene: none gives 1, '-' gives -1.
    EXPECT_EQ(o->direction[0], 1);
    EXPECT_EQ(o->direction[1], -1);
    EXPECT_STREQ(o->animationScenes[1], "tumble.sco") << "the '-' goes";
    EXPECT_EQ(o->animationRunning, 1u) << "the default animation runs";
    // A life of -1 means that the object does not expire.
    EXPECT_EQ(o->object->life, -1);
    EXPECT_EQ(o->object->position.z, 3.0f);
    // Near below 8000, far from 8000 on.
    EXPECT_EQ(objmgrChooseLevel(o, 7999.0f), 0);
    EXPECT_EQ(objmgrChooseLevel(o, 8000.0f), 1);
    // A backwards animation starts at the last frame of its clip.
    EXPECT_EQ(objmgrSetAnimation(o, "TUMBLE"), 1);
    EXPECT_EQ(o->scene->currentClip, 1);
    // The clip has 5 frames numbered from 0, so its last is 4.
    EXPECT_EQ(o->scene->clips[1].currentFrame, 4);
    // An unknown name does more than return 0: it also stops the animation that was running.
    EXPECT_EQ(objmgrSetAnimation(o, "nothing"), 0);
    EXPECT_EQ(o->animationRunning, 0u);
}

TEST_F(ObjdefTest, ACoronaCreatedAfterPlanetsComesAfterThem) {
    writeObject("pl", "Type: planet\nanimation: default:pl.lws\n");
    writeObject("crna", "Type: corona\nanimation: default:crna.lws\n");
    objmgrScanObjects();
    SpaceObject* p1 = objmgrCreate("pl", 0, 0, 0);
    SpaceObject* corona = objmgrCreate("crna", 0, 0, 0);
    SpaceObject* p2 = objmgrCreate("pl", 0, 0, 0);
    // New objects go to the head of the list, but a corona is placed behind the planet already
    // there. Head insertion alone would have given p2, corona, p1.
    EXPECT_EQ(objmgrGetNext(nullptr), p2);
    EXPECT_EQ(objmgrGetNext(p2), p1);
    EXPECT_EQ(objmgrGetNext(p1), corona);
    EXPECT_STREQ(p1->name, "pl") << "the class name, the directory without a Name line";
}

// The definition exists and parses, but it has no animation line, and creation reports that as a
// failed load of the whole file.
TEST_F(ObjdefTest, AnObjectWithoutAnimationsIsFatal) {
    writeObject("bare", "Type: planet\n");
    objmgrScanObjects();
    EXPECT_EXIT(
        {
            spacetest::debugToStderr();
            objmgrCreate("bare", 0, 0, 0);
        },
        testing::ExitedWithCode(1), "Couldn't load objects/bare/bare.obj");
}

}  // namespace

#include "objdir/objdir_writer.h"

namespace {

TEST_F(ObjdefTest, TheObjectDirectoryWriterMakesWhatTheCatalogueReads) {
    objdirtool::ObjectDirectory d;
    std::string error;
    ASSERT_TRUE(
        objdirtool::parse("directory rock\nobj Name: Big Rock\nobj Type: asteroid\n"
                          "obj animation: default:rock_spin.lws\nobj range: high:0\n"
                          "model high/rock\nbox Hull 0 0 0 2 2 2\nend\n"
                          "scene high/rock_spin 0 3 rock\n",
                          &d, &error))
        << error;
    ASSERT_TRUE(objdirtool::write(d, dir.path(), &error)) << error;
    EXPECT_FALSE(testsupport::readFile(dir.file("objects/rock/high/obj/rock.lwo")).empty());
    const std::string scene = testsupport::readText(dir.file("objects/rock/high/rock_spin.lws"));
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // the signature.
    EXPECT_EQ(scene.rfind("LWSC\n", 0), 0u);
    EXPECT_NE(scene.find("LastFrame 3\n"), std::string::npos);
    EXPECT_NE(scene.find("LoadObject obj/rock.lwo\n"), std::string::npos);
    objmgrScanObjects();
    EXPECT_STREQ(objmgrGetDirectoryByName("big rock"), "rock");
    SpaceObject* o = objmgrCreate("rock", 0, 0, 0);
    EXPECT_STREQ(o->levelDirectories[0], "high/");
    objdirtool::ObjectDirectory noDirectory, noEnd;
    EXPECT_FALSE(objdirtool::parse("obj Name: x\n", &noDirectory, &error)) << "no directory";
    // The model block is never closed, and the error must mention the missing "end".
    EXPECT_FALSE(objdirtool::parse("directory x\nmodel m\nbox Hull 0 0 0 1 1 1\n", &noEnd, &error));
    EXPECT_NE(error.find("end"), std::string::npos);
}

// Each animation adds a clip: a missing scene for the second one ends the
// program as for the first, instead of leaving the object a clip short.
TEST_F(ObjdefTest, AMissingSceneOfALaterAnimationIsFatal) {
    struct Case {
        const char* what;
        const char* scenes;  // the scene files written
        // The scene path as the message prints it, without extension.
        const char* missing;
    };
    const Case cases[] = {
        {"the first", "scene high/rock_b 0 3 rock\n", "high/rock_a"},
        {"the second", "scene high/rock_a 0 3 rock\n", "high/rock_b"},
    };
    for (const Case& c : cases) {
        objdirtool::ObjectDirectory d;
        std::string error;
        ASSERT_TRUE(objdirtool::parse(std::string("directory rock\nobj Type: asteroid\n"
                                                  "obj animation: default:rock_a.lws\n"
                                                  "obj animation: tumble:rock_b.lws\n"
                                                  "obj range: high:0\n"
                                                  "model high/rock\nbox Hull 0 0 0 2 2 2\nend\n") +
                                          c.scenes,
                                      &d, &error))
            << error;
        // Both rows share one directory. Without the removal the second row would find the rock_b
        // scene written by the first, and nothing would be missing. In the first row there is
        // nothing to remove, and the failed call is ignored.
        for (const char* scene : {"rock_a", "rock_b"})
            std::remove(dir.file(std::string("objects/rock/high/") + scene + ".lws").c_str());
        ASSERT_TRUE(objdirtool::write(d, dir.path(), &error)) << error;
        objmgrScanObjects();
        EXPECT_EXIT(
            {
                spacetest::debugToStderr();
                objmgrCreate("rock", 0, 0, 0);
            },
            testing::ExitedWithCode(1), std::string("Couldn't find animation ") + c.missing)
            << c.what;
        // Only the child process exited, so this process still holds the catalogue and releases it
        // before the next row scans again.
        objmgrFreeCatalogue();
    }
}

}  // namespace
