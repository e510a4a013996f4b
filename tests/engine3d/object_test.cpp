/*
 * Checks what happens to scene objects over their life: which arrays copies share and duplicates
 * own, how attaching, detaching and freeing change the family lists, and what is worked out from
 * the points, such as normals, mirror pairs, boxes and radii. Most shapes come from build, whose
 * result already carries normals and a mirror table. Many tests free everything at the end and
 * expect no live blocks, so an array reference that is not given back shows up there.
 */
#include <cstring>
#include <vector>

#include "engine3d_fixture.h"

namespace {

using e3dtest::Engine3dTest;

using e3dtest::build;

Object3D* square(float z = 0) {
    return build({{0, 0, z}, {0, 1, z}, {1, 1, z}, {1, 0, z}}, {{0, 1, 2, 3}});
}

using ObjectTest = Engine3dTest;

TEST_F(ObjectTest, NewObjectsStartAtRest) {
    Object3D* o = objectCreate();
    EXPECT_EQ(o->life, -1);
    EXPECT_EQ(o->renormCounter, 101u);
    EXPECT_EQ(o->opacity, 1.0f);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(o->orientation.m[i], (i % 4 == 0) ? 1.0f : 0.0f);
    objectComputeBox(o);  // no points: the inverted box
    EXPECT_VEC_NEAR(o->boxMin, 1e10f, 1e10f, 1e10f, 1.0f);
    EXPECT_VEC_NEAR(o->boxMax, -1e10f, -1e10f, -1e10f, 1.0f);
    objectFree(o);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(ObjectTest, CopiesShareTheArraysAndOutliveNothing) {
    Object3D* o = square();
    // A value other than the default, so the copy's -1 below proves that life is reset and not
    // copied.
    o->life = 500;
    Object3D* c = objectCopy(o);
    EXPECT_EQ(c->points, o->points);
    EXPECT_EQ(c->polygons, o->polygons);
    EXPECT_EQ(objectArrayRefCount(o->points), 2);
    EXPECT_EQ(objectArrayRefCount(o->indexHeap), 2);
    EXPECT_EQ(objectArrayRefCount(o->pointNormals), 2);
    EXPECT_NE(c->mirrorTable, o->mirrorTable);  // owned arrays are copied
    EXPECT_EQ(c->life, -1);
    EXPECT_EQ(c->renormCounter, 0u);
    objectFree(c);
    EXPECT_EQ(objectArrayRefCount(o->points), 1);
    EXPECT_EQ(o->points[2].x, 1.0f);
    objectFree(o);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(ObjectTest, DuplicatesOwnEverythingIncludingTextureReferences) {
    Object3D* o = square();
    int w, h;
    u32 tex = textureLoad("skin_8x8.pcx", &w, &h, 2);
    // Four vertices with two floats each take 32 bytes. The polygon points into this block, which
    // belongs to the object, so a duplicate must aim its polygons at its own block or they would
    // dangle once the original is freed.
    o->texCoordHeap = objectAllocBytes(32);
    o->texCoordHeapSize = 32;
    Polygon3D& p = o->polygons[0];
    p.texCoords = reinterpret_cast<float*>(o->texCoordHeap);
    for (int i = 0; i < 8; ++i) p.texCoords[i] = static_cast<float>(i);
    p.texture = tex;  // the load's reference now belongs to the polygon
    p.flags |= kPolyTextured;

    Object3D* d = objectDuplicate(o);
    EXPECT_NE(d->points, o->points);
    EXPECT_NE(d->polygons[0].indices, o->polygons[0].indices);
    EXPECT_EQ(d->polygons[0].indices[2], 2);
    EXPECT_EQ(d->polygons[0].texCoords[5], 5.0f);
    EXPECT_EQ(objectArrayRefCount(d->points), 1);
    // The duplicate takes a texture reference of its own, so the count goes 2, then 1, and then
    // the texture is gone as the two objects are freed.
    EXPECT_EQ(textureFind(tex)->useCount, 2);
    d->points[0].x = 99;
    EXPECT_EQ(o->points[0].x, 0.0f);
    objectFree(o);
    EXPECT_EQ(textureFind(tex)->useCount, 1);
    objectFree(d);
    EXPECT_EQ(textureFind(tex), nullptr);
    EXPECT_EQ(texturePageCount(), 0);
}

int g_freedCount;
void countFreed(Object3D*) { ++g_freedCount; }

TEST_F(ObjectTest, FreeingTakesChildrenAndLaterSiblings) {
    g_freedCount = 0;
    ASSERT_EQ(objectAddFreeCallback(countFreed), 1);
    Object3D* root = objectCreate();
    Object3D* a = objectCreate();
    Object3D* b = objectCreate();
    objectAttach(root, a);
    objectAttach(root, b);  // b is now the first child, a its next sibling
    EXPECT_EQ(root->firstChild, b);
    EXPECT_EQ(b->nextSibling, a);
    objectAttach(a, objectCreate());
    objectAttach(b, objectCreate());

    Object3D* other = objectCreate();
    objectAttach(other, objectCreate());
    objectAttach(other, objectCreate());
    Object3D* first = other->firstChild;
    objectFree(first);  // takes the later sibling too
    EXPECT_EQ(other->firstChild, nullptr);
    EXPECT_EQ(g_freedCount, 2);

    objectFree(root);
    // Five more on top of the 2 above: root, a, b and one child of each. The object other is freed
    // later and is not in this figure.
    EXPECT_EQ(g_freedCount, 7);
    objectFree(other);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(ObjectTest, AtMostSixteenFreeCallbacks) {
    // The same function may be registered again and takes another slot. The count of 16 also needs
    // the list to be empty when the test starts.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(objectAddFreeCallback(countFreed), 1);
    EXPECT_EQ(objectAddFreeCallback(countFreed), 0);
}

TEST_F(ObjectTest, DetachOnlyFromTheParentsList) {
    Object3D* p = objectCreate();
    Object3D* a = objectCreate();
    Object3D* b = objectCreate();
    Object3D* c = objectCreate();
    objectAttach(p, a);
    objectAttach(p, b);
    objectAttach(p, c);  // c, b, a
    objectDetach(b);
    EXPECT_EQ(c->nextSibling, a);
    EXPECT_EQ(b->parent, nullptr);
    Object3D* stray = objectCreate();
    stray->parent = p;  // claims a parent that does not list it
    objectDetach(stray);
    EXPECT_EQ(stray->parent, p);
    // p is freed before stray below, so stray must not keep pointing at it.
    stray->parent = nullptr;
    objectAttach(b, a);  // moving a child detaches it first
    EXPECT_EQ(c->nextSibling, nullptr);
    EXPECT_EQ(b->firstChild, a);
    objectFree(p);
    objectFree(b);
    objectFree(stray);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(ObjectTest, CopyTreeKeepsTheShape) {
    Object3D* root = square();
    objectAttach(root, square(1));
    objectAttach(root, square(2));
    // Attaching puts the newest child first, so the first child is the square at z = 2 and this
    // one becomes its child.
    objectAttach(root->firstChild, square(3));
    Object3D* copy = objectCopyTree(root);
    ASSERT_NE(copy->firstChild, nullptr);
    EXPECT_EQ(copy->firstChild->parent, copy);
    EXPECT_EQ(copy->firstChild->nextSibling->parent, copy);
    EXPECT_EQ(copy->firstChild->firstChild->parent, copy->firstChild);
    EXPECT_EQ(copy->firstChild->points, root->firstChild->points);
    Object3D* dup = objectDuplicateTree(root);
    EXPECT_NE(dup->firstChild->firstChild->points, root->firstChild->firstChild->points);
    EXPECT_EQ(dup->firstChild->firstChild->points[0].z, 3.0f);
    objectFree(copy);
    objectFree(dup);
    objectFree(root);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(ObjectTest, NormalsFromTheFirstRunThatIsNotInLine) {
    // First three vertices in line along X; the fourth leaves the line.
    Object3D* o =
        build({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {5, 0, 0}, {6, 0, 0}, {8, 0, 0}},
              {{0, 1, 2, 3}, {4, 5, 6}, {0, 1}});
    // Vertices 1, 2 and 3 give the edges (1, 0, 0) and (0, 1, 0), whose cross product is (0, 0,
    // 1).
    const Polygon3D& good = o->polygons[0];
    EXPECT_EQ(good.flags & kPolyHidden, 0u);
    EXPECT_VEC_NEAR(good.normal, 0, 0, 1, 1e-6f);
    EXPECT_NEAR(good.planeDistance, 0.0f, 1e-6f);
    EXPECT_EQ(o->polygons[1].flags & kPolyHidden, kPolyHidden);  // all in line
    EXPECT_VEC_NEAR(o->polygons[1].normal, 0, 0, 0, 0);
    EXPECT_EQ(o->polygons[2].flags & kPolyHidden, kPolyHidden);  // two vertices
    EXPECT_EQ(e3dtest::printed(), "All points colinear in polygon, couldn't find normal\n");
    EXPECT_VEC_NEAR(o->pointNormals[3], 0, 0, 1, 1e-6f);
    // Point 4 is used by the hidden polygon alone, so it has no normal to average and stays at
    // zero.
    EXPECT_VEC_NEAR(o->pointNormals[4], 0, 0, 0, 0);
    EXPECT_VEC_NEAR(o->polygons[0].centre, 1.25f, 0.25f, 0, 1e-6f);
    objectFree(o);
}

TEST_F(ObjectTest, PointNormalsAverageTheirPolygons) {
    // Two faces of a cube corner sharing the edge 0-1.
    Object3D* o = build({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, -1}, {0, 0, -1}},
                        {{0, 1, 2, 3}, {0, 5, 4, 1}});
    EXPECT_VEC_NEAR(o->polygons[0].normal, 0, 0, -1, 1e-6f);
    EXPECT_VEC_NEAR(o->polygons[1].normal, 1, 0, 0, 1e-6f);
    float k = std::sqrt(0.5f);
    // The face normals (0, 0, -1) and (1, 0, 0) add up to (1, 0, -1); brought to length 1, that is
    // about 0.7071 along x and -0.7071 along z.
    EXPECT_VEC_NEAR(o->pointNormals[0], k, 0, -k, 1e-6f);
    EXPECT_VEC_NEAR(o->pointNormals[2], 0, 0, -1, 1e-6f);
    objectFree(o);
}

TEST_F(ObjectTest, MirrorTablePairsPointsAcrossX) {
    Object3D* o = build({{1, 2, 3}, {4, 0, 0}, {-1, 2, 3}, {0, 0, 0}, {-4, 0, 0}, {-4, 0, 0}}, {});
    ASSERT_NE(o->mirrorTable, nullptr);
    // Points 0 and 2 pair, as do 1 and 4. Point 3 lies on the mirror plane but may not pair with
    // itself, and point 5 repeats point 4, whose partner is already taken.
    const i32 expected[] = {2, 4, 0, -1, 1, -1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(o->mirrorTable[i], expected[i]) << i;
    objectFree(o);
}

TEST_F(ObjectTest, MirrorTableMatchesAPlainSearch) {
    // Few distinct coordinates, so many duplicates, zeros of both signs and
    // some NaNs.
    const float values[] = {-1.0f, -0.0f, 0.0f, 1.0f, 2.0f, std::nanf("")};
    std::vector<Point3D> pts;
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % 6;
    };
    for (int i = 0; i < 400; ++i) {
        // Only x can be NaN, as the remainder by 5 leaves out the last value. NaN equals nothing,
        // so such a point stays at -1, while -0 and 0 compare equal and can pair.
        unsigned a = next(), b = next() % 5, c = next() % 5;
        pts.push_back({values[a], values[b], values[c]});
    }
    Object3D* o = build(pts, {});
    // The search as it reads: each unpaired point in order takes the first
    // unpaired other point at its mirror position.
    std::vector<i32> expected(pts.size(), -2);
    // Here -2 marks a point not yet looked at and -1 one without a partner, so a settled point is
    // never taken twice.
    for (size_t i = 0; i < pts.size(); ++i) {
        if (expected[i] != -2) continue;
        expected[i] = -1;
        for (size_t j = 0; j < pts.size(); ++j) {
            if (j == i || expected[j] != -2) continue;
            if (pts[j].y == pts[i].y && pts[j].z == pts[i].z && -pts[j].x == pts[i].x) {
                expected[i] = static_cast<i32>(j);
                expected[j] = static_cast<i32>(i);
                break;
            }
        }
    }
    for (size_t i = 0; i < pts.size(); ++i) ASSERT_EQ(o->mirrorTable[i], expected[i]) << i;
    objectFree(o);
}

TEST_F(ObjectTest, ScalingSkipsZeroFactors) {
    Object3D* o = build({{1, 1, 1}, {2, 3, 4}}, {});
    objectSetPivot(o, 1, 1, 1);
    // A factor of 0 leaves its axis alone, and -0 counts as 0; without that the model would
    // collapse flat. Here y alone is doubled, for the points, the pivot and the box.
    objectScale(o, 0, 2, -0.0f);
    EXPECT_VEC_NEAR(o->points[1], 2, 6, 4, 0);
    EXPECT_VEC_NEAR(o->pivot, 1, 2, 1, 0);
    EXPECT_VEC_NEAR(o->boxMax, 2, 6, 4, 0);
    EXPECT_VEC_NEAR(o->centre, 1.5f, 4, 2.5f, 1e-6f);
    objectFree(o);
}

TEST_F(ObjectTest, RadiusOfATreeInTheRootsFrame) {
    Object3D* root = build({{3, 4, 0}, {-1, 0, 0}}, {});
    objectSetPosition(root, 100, 0, 0);  // the root's own placement is not applied
    Object3D* child = build({{2, 0, 0}}, {});
    objectSetPivot(child, 1, 0, 0);
    matRotZ(&child->orientation, 3.14159265f / 2);
    objectSetPosition(child, 0, 5, 0);
    objectAttach(root, child);

    Point3D p;
    objectPointToParent(child, 0, &p);
    // The point less the pivot is (1, 0, 0); a quarter turn about Z makes it (0, 1, 0), and the
    // position adds 5 to y.
    EXPECT_VEC_NEAR(p, 0, 6, 0, 1e-5f);
    EXPECT_NEAR(objectPointDistance(child, 0), 6.0f, 1e-5f);
    // The root's own points are 5 and 1 from its origin, so the child's point at 6 decides.
    EXPECT_NEAR(objectComputeRadius(root), 6.0f, 1e-5f);
    EXPECT_NEAR(root->squaredRadius, 36, 1);
    EXPECT_VEC_NEAR(root->boxMin, -1, 0, 0, 1e-5f);
    EXPECT_VEC_NEAR(root->boxMax, 3, 6, 0, 1e-5f);
    objectFree(root);
}

// The data value carries the address of an int counter, so the test can see how often the release
// ran.
void releaseData(std::uintptr_t data) { *reinterpret_cast<int*>(data) += 1; }

TEST_F(ObjectTest, PolygonDataByIndex) {
    Object3D* o = build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}});
    int released = 0;
    // There are two polygons, so -1 and 2 are out of range; they are refused without the data
    // array being made.
    objectSetPolyData(o, -1, 7, nullptr);
    objectSetPolyData(o, 2, 7, nullptr);
    EXPECT_EQ(o->polyData, nullptr);
    objectSetPolyData(o, 1, reinterpret_cast<std::uintptr_t>(&released), releaseData);
    EXPECT_EQ(objectGetPolyData(o, 1), reinterpret_cast<std::uintptr_t>(&released));
    EXPECT_EQ(objectGetPolyData(o, 0), 0u);
    EXPECT_EQ(objectGetPolyData(o, -1), 0u);
    EXPECT_EQ(objectGetPolyData(o, 2), 0u);
    Object3D* c = objectCopy(o);
    EXPECT_EQ(c->polyData, nullptr);  // copies start without polygon data
    objectFree(c);
    objectFree(o);
    // Because the copy held no data, freeing it released nothing; the one call came from freeing
    // o.
    EXPECT_EQ(released, 1);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(ObjectTest, SettingsAndTheLoadDivisor) {
    Object3D* o = objectCreate();
    objectSetOpacity(o, 0.5f);
    objectAddOpacity(o, 0.25f);
    EXPECT_EQ(objectGetOpacity(o), 0.75f);
    objectSetCloakFlag(o);
    EXPECT_EQ(o->flags & kObjectCloaked, kObjectCloaked);
    objectClearCloakFlag(o);
    EXPECT_EQ(o->flags, 0u);
    objectSetUserData(o, -1);
    EXPECT_EQ(objectGetUserData(o), -1);
    Polygon3D p{};
    objectPolySetFlags(&p, kPolyHidden | kPolySmooth);
    objectPolyClearFlags(&p, kPolyHidden);
    EXPECT_EQ(p.flags, kPolySmooth);
    EXPECT_EQ(objectGetLoadDivisor(), 1);
    objectSetLoadDivisor(4);
    EXPECT_EQ(objectGetLoadDivisor(), 4);
    objectSetLoadDivisor(0);  // refused: points would be divided by zero
    EXPECT_EQ(objectGetLoadDivisor(), 4);
    objectFree(o);
}

int g_opens;
int countingOpen(const char*, int) {
    ++g_opens;
    return -1;
}

TEST_F(ObjectTest, OnlyLightWaveExtensionsAreLoaded) {
    g_opens = 0;
    lib3dSetFileHooks(countingOpen, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(objectLoad("ships/hull.obj", nullptr), nullptr);
    EXPECT_EQ(objectLoad("ships/hull", nullptr), nullptr);
    EXPECT_EQ(objectLoad("ships/hull.lwo2", nullptr), nullptr);
    // All these loads return null, so the count of opens is what separates a refused name from a
    // failed open.
    EXPECT_EQ(g_opens, 0);
    EXPECT_EQ(objectLoad("ships/HULL.LWB", nullptr), nullptr);
    EXPECT_EQ(objectLoad("ships/hull.Lwo", nullptr), nullptr);
    EXPECT_EQ(g_opens, 2);
}

}  // namespace
