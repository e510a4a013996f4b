// Ship creation from the class "tst": ranges and clips from the scene
// cache, the scale applied once per class, mounts from surface names,
// decals, the saved state, previews, and the order of the release.
#include <cmath>
#include <cstring>

#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "model_fixture.h"
#include "ship/combat/death.h"
#include "ship/control/comm.h"
#include "ship/control/probe.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship/core/resource.h"
#include "ship/effects/shield.h"
#include "space/effects/fire.h"

namespace shiptest {
namespace {

class Creation : public ModelShipTest {};

// The nose of the hull that "ship 40 2 2" builds lies at z = 20.
float noseZ(const ShipRecord* ship) {
    const Object3D* hull = partNamed(ship->rangeScenes[0], "hull.lwo");
    float best = -1e9f;
    for (int i = 0; i < hull->pointCount; ++i) best = std::max(best, hull->points[i].z);
    return best;
}

float shieldExtent(const ShipRecord* ship) {
    const Object3D* mesh = ship->shield->object;
    float best = 0.0f;
    for (int i = 0; i < mesh->pointCount; ++i) best = std::max(best, mesh->points[i].x);
    return best;
}

TEST_F(Creation, ReadsRangesClipsMountsAndShield) {
    writeClass(testClassText());
    ShipRecord* ship = makeModelShip(1.0f, 2.0f, 3.0f);
    ASSERT_NE(ship, nullptr);
    EXPECT_STREQ(ship->name, "Tester");
    EXPECT_STREQ(ship->classDir, "tst");
    ASSERT_EQ(ship->rangeCount, 2);
    EXPECT_STREQ(ship->rangePrefixes[0], "high/");
    EXPECT_EQ(ship->currentScene, ship->rangeScenes[0]);
    EXPECT_EQ(ship->rangeScenes[0]->clipCount, 3);
    EXPECT_EQ(ship->modelPartCount, 2);
    EXPECT_EQ(ship->object->position.z, 3.0f);
    EXPECT_GT(ship->radius, 20.0f);
    EXPECT_TRUE(ship->flags & kShipGreenAlert);
    // Two beam mounts and two tubes on the hull, mount 3 on the turret.
    ASSERT_EQ(ship->beamCount, 3);
    ASSERT_EQ(ship->tubeCount, 2);
    const Object3D* turret = partNamed(ship->rangeScenes[0], "turret.lwo");
    EXPECT_EQ(ship->beamMounts[2].part, turret);
    for (int i = 0; i < ship->beamCount; ++i) EXPECT_FLOAT_EQ(ship->beamMounts[i].arc, kBeamArc);
    EXPECT_FLOAT_EQ(ship->tubes[0].arc, kTorpedoArc);
    EXPECT_NEAR(ship->beamMounts[0].direction.z, 1.0f, 1e-6f);
    EXPECT_EQ(ship->beamForwardCount, 3);
    EXPECT_EQ(ship->tubeForwardCount, 2);
    EXPECT_NE(ship->tractorEmitter[2], 0.0f);
    // The damage areas name the scene's parts.
    EXPECT_EQ(ship->damageAreaCount, 2);
    ASSERT_EQ(ship->hull->areaCount, 1);
    EXPECT_EQ(ship->hull->areas[0].part, partNamed(ship->rangeScenes[0], "hull.lwo"));
    // The shield mesh's six surfaces map its polygons; no section resource.
    ASSERT_NE(ship->shield, nullptr);
    EXPECT_EQ(ship->shieldSectionCount, 6);
    EXPECT_EQ(ship->shieldSections[0], nullptr);
    EXPECT_TRUE(logHas("Couldn't find shield surface ShieldFore\n"));
    EXPECT_EQ(ship->shield->object->surfaceCount, 0);
}

TEST_F(Creation, AMountWithoutADirectionPointsForward) {
    writeClass(testClassText());
    ShipRecord* ship = makeModelShip();
    const WeaponMount& m = ship->beamMounts[2];
    EXPECT_EQ(m.direction.x, 0.0f);
    EXPECT_EQ(m.direction.y, 0.0f);
    EXPECT_EQ(m.direction.z, 1.0f);
}

TEST_F(Creation, ABackwardClipIsStoredWithoutItsSign) {
    writeClass(testClassText());
    ShipRecord* ship = makeModelShip();
    const int green = shipFindClip(ship, "GREEN");
    ASSERT_EQ(green, 2);
    EXPECT_EQ(ship->clipDirection[green], -1);
    EXPECT_STREQ(ship->clipScenes[green], "tst_red.scs");
    EXPECT_EQ(ship->clipDirection[shipFindClip(ship, "red")], 1);
    // Created at green: the green clip held at its end (frame 0 backwards).
    EXPECT_EQ(ship->currentScene->currentClip, green);
    EXPECT_EQ(ship->currentScene->clips[green].currentFrame, 0);
    // Red and green play the same file: switching keeps the frame.
    ship->currentScene->clips[green].currentFrame = 2;
    EXPECT_EQ(shipSetClip(ship, "red"), 1);
    EXPECT_EQ(ship->currentScene->clips[1].currentFrame, 0);  // other direction: rewound
    EXPECT_EQ(shipSetClip(ship, "default"), 1);
    EXPECT_EQ(ship->currentScene->currentClip, 0);
}

// A clip whose scene names another clip plays that clip's file: switching
// between two clips of one file and direction keeps the frame.
TEST_F(Creation, AClipNamedThroughAnotherSharesItsFile) {
    writeClass(testClassText("Animation: alias.scs:tst_red\nAnimation: other:alias\n"));
    ShipRecord* ship = makeModelShip();
    const int other = shipFindClip(ship, "other");
    ASSERT_GE(other, 0);
    EXPECT_STREQ(shipClipSceneName(ship, other), "tst_red.scs");
    EXPECT_EQ(shipSetClip(ship, "red"), 1);
    ship->currentScene->clips[ship->currentScene->currentClip].currentFrame = 2;
    EXPECT_EQ(shipSetClip(ship, "other"), 1);
    EXPECT_EQ(ship->currentScene->currentClip, other);
    EXPECT_EQ(ship->currentScene->clips[other].currentFrame, 2);
}

TEST_F(Creation, ScaleIsAppliedOncePerClassAndToEveryShield) {
    writeClass(testClassText("Scale: 2.0\n"));
    ShipRecord* first = makeModelShip();
    ShipRecord* second = makeModelShip();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(noseZ(first), 40.0f);
    EXPECT_FLOAT_EQ(noseZ(second), 40.0f);
    EXPECT_FLOAT_EQ(first->radius, second->radius);
    EXPECT_FLOAT_EQ(shieldExtent(first), 60.0f);
    EXPECT_FLOAT_EQ(shieldExtent(second), 60.0f);
    // The turret's key position is scaled with the class.
    EXPECT_FLOAT_EQ(partNamed(second->rangeScenes[0], "turret.lwo")->position.y, 10.0f);
    EXPECT_EQ(shipGetCatalogueScaled()[shipFindCatalogueIndex("tst")], 0);
}

TEST_F(Creation, DecalsComeFromTheRegistryNumber) {
    struct Case {
        const char* name;
        const char* picture;
    };
    const Case cases[] = {
        {"KVS 1234", "1234"},  // the prefix is dropped
        {"AB", "AB"},          // a two-character name
    };
    for (const Case& c : cases) {
        restartModels();
        writeClass(testClassText());
        writePicture(std::string("ships/tst/texture/") + c.picture + "top.pcx");
        ShipRecord* ship = makeModelShip();
        const Object3D* before = partNamed(ship->rangeScenes[0], "hull.lwo");
        shipSetName(ship, c.name);
        const Object3D* hull = partNamed(ship->rangeScenes[0], "hull.lwo");
        EXPECT_NE(hull, before) << c.name;  // replaced by a copy of its own
        EXPECT_EQ(ship->beamMounts[0].part, hull) << c.name;
        EXPECT_EQ(ship->hull->areas[0].part, hull) << c.name;
        EXPECT_EQ(hull->surfaceCount, 0) << c.name;  // released once applied
        int textured = 0;
        for (int i = 0; i < hull->polygonCount; ++i) textured += hull->polygons[i].texture != 0;
        EXPECT_EQ(textured, 1) << c.name;  // the one top decal polygon
        EXPECT_NE(partNamed(ship->rangeScenes[1], "hull.lwo")->polygons, nullptr);
    }
}

TEST_F(Creation, WithoutDecalPicturesNothingChanges) {
    writeClass(testClassText());
    ShipRecord* ship = makeModelShip();
    const Object3D* before = partNamed(ship->rangeScenes[0], "hull.lwo");
    shipSetName(ship, "KVS 9999");
    EXPECT_EQ(partNamed(ship->rangeScenes[0], "hull.lwo"), before);
    EXPECT_STREQ(ship->name, "KVS 9999");
}

TEST_F(Creation, CircularClipNamesEndTheProgram) {
    writeClass(testClassText("Animation: a.scs:b\nAnimation: b.scs:a\n"));
    EXPECT_EXIT(makeModelShip(), testing::ExitedWithCode(1), "");
}

TEST_F(Creation, SavedStateHidesAndCloaks) {
    writeClass(testClassText());
    ShipRecord* hidden = loadShipState("tst", kStateHidden, 0, 0, 0);
    EXPECT_TRUE(hidden->flags & kShipHidden);
    ShipRecord* cloaked = loadShipState("tst", kStateCloaked, 0, 0, 0);
    EXPECT_TRUE(logHas("loadShipState: Tester asked to load cloaked, no cloaking device\n"));
    EXPECT_TRUE(cloaked->flags & kShipVisible);
    EXPECT_FALSE(cloaked->flags & kShipCloaked);
    EXPECT_EQ(loadShipState("nothing", 0, 0, 0, 0)->name, std::string("External Camera"));
}

TEST_F(Creation, AMissingAnimationEndsTheProgram) {
    writeClass(testClassText("Animation: yellow:tst_yel\n"));
    EXPECT_EXIT(makeModelShip(), testing::ExitedWithCode(1), "");
}

TEST_F(Creation, PreviewsHaveTheirOwnScenes) {
    writeClass(testClassText());
    ShipRecord* preview = shipCreateFromScene("tst", 0, 0, 0);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->rangeScenes[0]->objectCount, 1);
    ShipRecord* ship = makeModelShip();
    EXPECT_EQ(ship->rangeScenes[0]->clipCount, 3);
    EXPECT_EQ(shipCreateFromScene("nothing", 0, 0, 0), nullptr);
    EXPECT_TRUE(logHas("couldn't find object nothing\n"));
}

struct FreeSeen {
    bool objectThere = false;
    bool resourcesThere = false;
    int commEntries = -1;
};
FreeSeen g_seen;
ShipRecord* g_watcher = nullptr;

void watchFree(ShipRecord* ship) {
    if (ship == g_watcher) return;
    g_seen.objectThere = ship->object != nullptr;
    g_seen.resourcesThere = ship->resourceCount > 0;
    const auto* list = static_cast<const CommList*>(g_watcher->comm->kindData);
    g_seen.commEntries = list ? list->count : 0;
}

TEST_F(Creation, ReleaseOrder) {
    writeClass(testClassText());
    ShipRecord* ship = makeModelShip();
    g_watcher = makeModelShip();
    addCommEntry(g_watcher, ship, kCommShip);
    addCommEntry(ship, g_watcher, kCommShip);
    // A launched probe of the ship goes with it.
    ShipRecord* probe = makeShip("Probe");
    auto* list = static_cast<ProbeList*>(TRACKED_MALLOC(sizeof(ProbeList)));
    list->probes = static_cast<ShipRecord**>(TRACKED_MALLOC(sizeof(ShipRecord*)));
    list->probes[0] = probe;
    list->count = 1;
    ASSERT_NE(ship->probe, nullptr);
    ship->probe->kindData = list;
    const GalaxyLocation& l = ship->location;
    const Point3D at{1, 2, 3};
    Explosion* riding = fireCreateExplosion(ship->object, nullptr, &at, l.quadrant, l.sector,
                                            l.system, 1, 0, 0, -1);
    shipDeleteCallback(watchFree);
    shipFree(ship);
    EXPECT_EQ(g_seen.commEntries, 0);  // the comm lists first
    EXPECT_TRUE(g_seen.objectThere);   // then the callbacks, with the ship whole
    EXPECT_TRUE(g_seen.resourcesThere);
    EXPECT_EQ(riding->rootObject, nullptr);  // explosions let go
    EXPECT_TRUE(probe->flags & kShipDeleted);
    EXPECT_EQ(shipCount(), 2);  // the watcher and the probe
    shipRemoveDeleteCallback(watchFree);
    g_watcher = nullptr;
}

}  // namespace
}  // namespace shiptest
