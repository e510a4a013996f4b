// The sample star system (the content's own file) built with the real
// object agents, on the fake clock: every body ticked by the object manager
// stands where the orbit function puts it for the date (as the star map
// computes it from the file), turns about its spin axis with the date, and
// stays put while the date does not change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ai/hooks.h"
#include "ai/plans/objagent.h"
#include "ai/plans/shipai.h"
#include "engine3d/object.h"
#include "space/space_fixture.h"
#include "space/world/galaxy.h"
#include "space/world/gameclock.h"
#include "space/world/objdef.h"
#include "space/world/objframe.h"
#include "space/world/objmgr.h"
#include "space/world/starsys.h"
#include "support/test_support.h"
#include "sys/sys_writer.h"

namespace {

class SampleSystemTest : public spacetest::SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        aiInstallHooks();
        InitAI();
        for (const char* model : {"pl2", "pl8", "pl10"})
            writeObject(model, std::string("Name: ") + model + "\nanimation: default:m.lws\n");
        writeObject("crna", "Type: corona\nanimation: default:crna.lws\n");
        const std::string text = testsupport::readText(std::string(ZOR_TEST_SOURCE_DIR) +
                                                       "/../content/systems/kessra.txt");
        systool::System system;
        std::string error;
        ASSERT_TRUE(systool::parseSystem(text, &system, &error)) << error;
        dir.write("systems/kessra.sys", systool::writeSystem(system));
        objmgrScanObjects();
        objmgrInit();
        spaceInstallSystems();
    }
    void TearDown() override {
        spaceForgetLocation();
        ShutdownAI();
        objmgrDeleteAll();
        SpaceTest::TearDown();
    }
    static SpaceObject* find(const char* name) {
        for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o))
            if (std::strcmp(o->name, name) == 0) return o;
        return nullptr;
    }
};

TEST_F(SampleSystemTest, EveryBodyIsWhereItsOrbitPutsItDateByDate) {
    const i32 q[3] = {0, 0, 0}, s[3] = {0, 0, 0}, y[3] = {0, 0, 0};
    spaceSetChrondel(0);
    spaceSetLocation(q, s, y);
    int checked = 0;
    // Dates in fiftieths of a second: the start, a step, a quarter of the
    // moon's period, half the planet's, a day and more.
    for (i32 date : {0, 1, 648000, 4320000, 4320001, 86400000, 123456789}) {
        SCOPED_TRACE(date);
        spaceSetChrondel(date);
        objmgrUpdateAll();
        PlanetRecord* records = nullptr;
        int count = 0;
        spaceGetSystemPlanets(q, s, y, &records, &count);
        ASSERT_EQ(count, 3);
        for (int i = 0; i < count; ++i) {
            SpaceObject* body = find(records[i].name);
            ASSERT_NE(body, nullptr) << records[i].name;
            const Point3D& at = body->object->position;
            const Point3D& want = records[i].position;
            // Floats at 54000 units: a few thousandths.
            EXPECT_NEAR(at.x, want.x, 0.02) << records[i].name;
            EXPECT_NEAR(at.y, want.y, 0.02) << records[i].name;
            EXPECT_NEAR(at.z, want.z, 0.02) << records[i].name;
            if (records[i].parent >= 0) {
                // Orbiting bodies have agents and turn about y once every
                // 10000 date units (the default spin period).
                ASSERT_NE(body->agent, nullptr) << records[i].name;
                const double angle = 2.0 * 3.141592653589793 * std::fmod(date, 10000.0) / 10000.0;
                EXPECT_NEAR(body->object->orientation.m[0], std::cos(angle), 1e-5);
                EXPECT_NEAR(body->object->orientation.m[2], std::sin(angle), 1e-5);
                ++checked;
            }
        }
        spaceFreePlanetRecords(records, count);
    }
    EXPECT_EQ(checked, 14);

    // The same date again moves nothing, even a body moved by hand.
    SpaceObject* moon = find("Tessa");
    moon->object->position = {1.0f, 2.0f, 3.0f};
    objmgrUpdateAll();
    EXPECT_EQ(moon->object->position.x, 1.0f);
    EXPECT_EQ(moon->object->position.z, 3.0f);
}

}  // namespace
