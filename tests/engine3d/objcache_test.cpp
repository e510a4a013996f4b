/*
 * Exercises the object cache by loading small box models and checking what the copies share, how
 * many entries exist and which files were opened. A file hook records every open, so the length of
 * that record tells a cache hit from a fresh read. Set-up installs the hook and writes one model.
 * Where live blocks are counted, the copies are freed and the cache emptied first.
 */
#include <string>
#include <vector>

#include "engine3d_fixture.h"
#include "lwob/lwob_writer.h"

namespace {

using e3dtest::Engine3dTest;

std::vector<std::string> g_opened;

// Notes every file the loads open, then opens it on the disk.
int countingOpen(const char* name, int flags) {
    g_opened.push_back(name);
    return lib3dHostOpen(name, flags);
}

class ObjcacheTest : public Engine3dTest {
protected:
    void SetUp() override {
        Engine3dTest::SetUp();
        useTempDir();
        g_opened.clear();
        lib3dSetFileHooks(countingOpen, lib3dHostClose, lib3dHostRead, lib3dHostSeek,
                          lib3dHostWrite, lib3dHostTell);
        lwobwriter::Model m;
        // A box of size 2 about the origin has corners at 1 and -1, which the scale checks below
        // build on.
        lwobwriter::addBox(m, "Hull", {0, 0, 0}, {2, 2, 2});
        tmp.write("ships/cruiser/high/hull.lwo", lwobwriter::encode(m));
    }
};

TEST_F(ObjcacheTest, KeysOfPaths) {
    struct Case {
        const char* path;
        const char* key;  // null: refused
    };
    // Folder words shrink to a letter, high to h and pieces2 to p2, whatever their case; other
    // names are cut at the first dot and keep their case. A folder name of 15 characters passes
    // and 16 is refused; a whole key of 31 passes and 32 is refused.
    const Case cases[] = {
        {"ships/cruiser/high/hull.lwo", "/cruiser/h/hull"},
        {"ships/cruiser/h/hull.lwb", "/cruiser/h/hull"},
        {"\\objects\\Station.v2\\Obj\\ring.lwo", "/Station/o/ring"},
        {"ships/x/PIECES1/part.a.lwo", "/x/p1/part"},
        {"medium/LOW/pieces2/p.lwo", "m/l/p2/p"},
        {"/hull.lwo", "hull"},
        {"hull", "hull"},
        {"a//b.lwo", "a//b"},
        {"ships/fifteencharsdir/x.lwo", "/fifteencharsdir/x"},
        {"ships/sixteencharsdirx/x.lwo", nullptr},
        {"a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p.lwo", "a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p"},  // 31
        {"a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/pq.lwo", nullptr},
    };
    for (const Case& c : cases) {
        char key[kObjcacheKeySize];
        int ok = objcacheMakeKey(key, c.path);
        if (c.key) {
            EXPECT_EQ(ok, 1) << c.path;
            EXPECT_STREQ(key, c.key) << c.path;
        } else {
            EXPECT_EQ(ok, 0) << c.path;
        }
    }
}

TEST_F(ObjcacheTest, PathsWithOneKeyShareOneMaster) {
    Object3D* a = objcacheLoad("ships/cruiser/high/hull.lwo", nullptr, 1, 2, 3, 2.0f);
    ASSERT_NE(a, nullptr);
    EXPECT_VEC_NEAR(a->position, 1, 2, 3, 0);
    EXPECT_VEC_NEAR(a->boxMax, 2, 2, 2, 1e-6f);  // scaled once, on the first load
    // Other case, a short folder name and another extension still find the same entry. No such
    // .lwb file was written, so the model can come only from the cached master.
    Object3D* b = objcacheLoad("SHIPS/Cruiser/H/HULL.LWB", nullptr, 0, 0, 0, 3.0f);
    EXPECT_EQ(b->points, a->points);
    EXPECT_VEC_NEAR(b->boxMax, 2, 2, 2, 1e-6f);  // another scale changes nothing
    EXPECT_EQ(objcacheCount(), 1);
    EXPECT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(objectArrayRefCount(a->points), 3);  // the master and two copies

    Object3D* own =
        objcacheLoadWith("ships/cruiser/h/hull.lwo", nullptr, 0, 0, 0, 1.0f, objectDuplicate);
    EXPECT_NE(own->points, a->points);
    EXPECT_EQ(own->pointCount, 8);

    objectFree(a);
    objectFree(b);
    objectFree(own);
    objcacheFree();
    EXPECT_EQ(objcacheCount(), 0);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);

    // Usable again after freeing.
    Object3D* again = objcacheLoad("ships/cruiser/high/hull.lwo", nullptr, 0, 0, 0, 0);
    // A scale of 0 leaves the model at its written size, so the corner stays at 1.
    EXPECT_VEC_NEAR(again->boxMax, 1, 1, 1, 1e-6f);
    objectFree(again);
}

// Closing the cache frees every master as freeing does; a model loaded
// afterwards is read from its file again.
TEST_F(ObjcacheTest, ClosingEmptiesTheCacheAndLeavesItUsable) {
    objectFree(objcacheLoad("ships/cruiser/high/hull.lwo", nullptr, 0, 0, 0, 1));
    ASSERT_EQ(objcacheCount(), 1);
    objcacheClose();
    EXPECT_EQ(objcacheCount(), 0);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
    objectFree(objcacheLoad("ships/cruiser/high/hull.lwo", nullptr, 0, 0, 0, 1));
    EXPECT_EQ(objcacheCount(), 1);
    EXPECT_EQ(g_opened.size(), 2u);
    objcacheClose();
}

TEST_F(ObjcacheTest, AMissingModelIsCachedAsAnEmptyObject) {
    // Nothing wrote this file, so the open fails, yet the hook has already noted the name; the
    // failed load still yields an object, with no points.
    Object3D* a = objcacheLoad("ships/cruiser/pieces2/gone.lwo", nullptr, 5, 0, 0, 2.0f);
    Object3D* b = objcacheLoad("ships/cruiser/pieces2/gone.lwo", nullptr, 6, 0, 0, 2.0f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->pointCount, 0);
    EXPECT_VEC_NEAR(b->position, 6, 0, 0, 0);
    EXPECT_EQ(g_opened.size(), 1u);  // the file is not tried again
    objectFree(a);
    objectFree(b);
}

TEST_F(ObjcacheTest, TheTableGrowsWithoutLosingEntries) {
    std::vector<Object3D*> copies;
    for (int i = 0; i < 70; ++i)
        copies.push_back(
            objcacheLoad(("objects/o" + std::to_string(i) + ".lwo").c_str(), nullptr, 0, 0, 0, 1));
    EXPECT_EQ(objcacheCount(), 70);
    size_t opens = g_opened.size();
    // Every seventh name from 0 to 63 is asked for again, ten in all; with no new opens, early and
    // late entries are both still found.
    for (int i = 0; i < 70; i += 7)
        copies.push_back(
            objcacheLoad(("objects/o" + std::to_string(i) + ".lwo").c_str(), nullptr, 0, 0, 0, 1));
    EXPECT_EQ(objcacheCount(), 70);
    EXPECT_EQ(g_opened.size(), opens);
    for (Object3D* o : copies) objectFree(o);
    objcacheFree();
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(ObjcacheTest, PathsTooLongToKeyAreLoadedEachTime) {
    // The folder name has 26 characters, over the 15 a key allows, so nothing is cached and both
    // loads open the file.
    const char* path = "ships/averyveryverylongclassname/hull.lwo";
    tmp.write(path, lwobwriter::encode([] {
                  lwobwriter::Model m;
                  lwobwriter::addBox(m, "Hull", {0, 0, 0}, {1, 1, 1});
                  return m;
              }()));
    // Size 1 puts the corners at 0.5 and the scale of 2 brings them to 1, so scaling works without
    // the cache too.
    Object3D* a = objcacheLoad(path, nullptr, 1, 0, 0, 2);
    Object3D* b = objcacheLoad(path, nullptr, 2, 0, 0, 2);
    EXPECT_EQ(objcacheCount(), 0);
    EXPECT_EQ(g_opened.size(), 2u);
    EXPECT_EQ(a->pointCount, 8);
    EXPECT_VEC_NEAR(a->boxMax, 1, 1, 1, 1e-6f);
    EXPECT_VEC_NEAR(b->position, 2, 0, 0, 0);
    objectFree(a);
    objectFree(b);
}

}  // namespace
