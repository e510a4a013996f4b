// The mounts of a ship class written by the ship writer, which hang under
// a hull part: the world pose follows the model's chain and the ship's
// pose (also while the model is attached to the ship's own object), the
// facing of each mount, and the torpedo launch through the ship model's
// hook.
#include <gtest/gtest.h>

#include "ai/shipinfo/mounts.h"
#include "box_class.h"
#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "ship/core/update.h"
#include "ship/hooks.h"

namespace {

using combattest::BoxShipTest;

Vector3d widen(const Point3D& p) { return Vector3d(p.x, p.y, p.z); }

double distance(const Vector3d& a, const Point3D& b) { return (a - widen(b)).Length(); }

class BoxMountsTest : public BoxShipTest {};

TEST_F(BoxMountsTest, MountsHangUnderTheHullPart) {
    ShipRecord* ship = makeBox(100, -50, 25);
    ASSERT_NE(ship, nullptr);
    ASSERT_EQ(ship->beamCount, 2);
    ASSERT_EQ(ship->tubeCount, 2);
    Object3D* pod = shiptest::partNamed(ship->currentScene, "pod.lwo");
    Object3D* hull = shiptest::partNamed(ship->currentScene, "hull.lwo");
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(ship->beamMounts[0].part, pod);
    EXPECT_EQ(pod->parent, hull);

    struct Case {
        const char* name;
        bool beam;
        int index;
        int forward;
    };
    const Case cases[] = {
        {"bank 0", true, 0, 1},
        {"bank 1 points aft", true, 1, 0},
        {"tube 0", false, 0, 1},
        // Pointing sideways: forward.
        {"tube 1 sideways", false, 1, 1},
    };
    // Turned a quarter about y, so that the ship's own transform shows.
    ship->object->orientation = Matrix3{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
    for (bool attached : {false, true}) {
        // While the model hangs from the ship's object (as for the hit
        // tests) the ship still moves the mounts once.
        if (attached) objectAttach(ship->object, ship->currentScene->root);
        for (const Case& c : cases) {
            const WeaponMount& m = c.beam ? ship->beamMounts[c.index] : ship->tubes[c.index];
            Vector3d position, direction;
            const int posed = c.beam ? ZeltorBankWorldPose(ship, c.index, position, direction)
                                     : PhotonTubeWorldPose(ship, c.index, position, direction);
            ASSERT_EQ(posed, 1) << c.name;
            // The ship model's own placement of the mount.
            EXPECT_LT(distance(position, shipMountWorldStart(ship, &m)), 1e-4) << c.name;
            Point3D along = shipMountWorldDirection(ship, &m);
            vecNormalize(&along);
            EXPECT_LT(distance(direction, along), 1e-6) << c.name;
            EXPECT_EQ(
                c.beam ? IsForwardZeltorBank(ship, c.index) : IsForwardPhotonTube(ship, c.index),
                c.forward)
                << c.name;
            EXPECT_EQ(c.beam ? IsAftZeltorBank(ship, c.index) : IsAftPhotonTube(ship, c.index),
                      1 - c.forward)
                << c.name;
        }
        if (attached) objectDetach(ship->currentScene->root);
    }
}

TEST_F(BoxMountsTest, TheTorpedoLaunchUsesTheTubesPoint) {
    ShipRecord* ship = makeBox(0, 0, 1000);
    ASSERT_NE(ship, nullptr);
    Point3D expected{}, launched{};
    ASSERT_EQ(PhotonTubeWorldPoint(ship, 1, &expected), 1);
    shipAiHooks().photonTubeWorldPoint(ship, 1, &launched);
    EXPECT_EQ(launched.x, expected.x);
    EXPECT_EQ(launched.y, expected.y);
    EXPECT_EQ(launched.z, expected.z);
    // The tube sits 12 above the hull's centre, on the pod, near the ship.
    EXPECT_NEAR(expected.y, 12.0f, 1e-4f);
    EXPECT_LT(distance(Vector3d(0, 0, 1000), expected), 20.0);
}

}  // namespace
