/*
 * Sets up and tears down the environment of the ship tests and builds the objects they work on.
 * SetUp installs the fake devices, enters the temporary directory, resets the modules and opens
 * the database, and TearDown undoes this with the devices last. The builders work on one another:
 * a resource needs a generator on its ship and creates one if there is none, and a handler needs a
 * program that script has loaded. Time passes only when runUntil moves the fake clock, which also
 * runs the events.
 */
#include "ship_fixture.h"
#include "krx/core/textfield.h"

#include "support/debug_capture.h"
#include "support/reset_all.h"

#include <cstdio>
#include <cstring>

#include "asm/script_asm.h"
#include "engine3d/lib3d.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "script/intrpret.h"
#include "shell/event.h"
#include "shell/gamespeed.h"
#include "shell/strmgr.h"
#include "ship/combat/death.h"
#include "ship/core/crewmsg.h"
#include "ship/core/report.h"
#include "upper_fake.h"

namespace shiptest {

namespace {

// Cleared by SetUp, so the first script call of each test starts the interpreter and later calls
// in that test skip it.
bool g_interpreterStarted = false;

}  // namespace

void resetShipModules() {
    testsupport::resetAllModules();
    installUpperLayersFake();
}

// The list outlives a single test, which is why watchDisabling empties it before recording.
std::vector<DisableEvent>& disableEvents() {
    static std::vector<DisableEvent> events;
    return events;
}

void watchDisabling() {
    disableEvents().clear();
    // The lambda captures nothing and reaches the list through disableEvents. A module reset drops
    // the callback, so a test that calls restart must call watchDisabling again.
    shipDisableCallback([](ShipRecord* ship, int disabled) {
        disableEvents().push_back({ship, disabled});
    });
}

// All the triangles use points 0, 1 and 2, so a given list needs at least three points when
// polygons is above 0. The caller owns the part; TearDown frees those that were added to parts.
Object3D* makePart(int polygons, const std::vector<Point3D>& given) {
    const std::vector<Point3D> pts =
        given.empty() ? std::vector<Point3D>{{0, 0, 0}, {3, 0, 0}, {0, 3, 0}} : given;
    Object3D* o = objectCreate();
    o->pointCount = static_cast<u16>(pts.size());
    o->points = objectAllocPoints(static_cast<int>(pts.size()));
    std::memcpy(o->points, pts.data(), sizeof(Point3D) * pts.size());
    // Two bytes for each of three indices: 4 polygons need 24 bytes. With 0 polygons a minimal
    // block is still allocated, while the recorded size and count stay 0.
    const u32 heap = 2u * 3u * static_cast<u32>(polygons);
    o->indexHeap = objectAllocBytes(heap > 0 ? heap : 2);
    o->indexHeapSize = heap;
    o->polygonCount = static_cast<u16>(polygons);
    o->polygons = objectAllocPolygons(polygons > 0 ? polygons : 1);
    auto* cursor = reinterpret_cast<u16*>(o->indexHeap);
    for (int i = 0; i < polygons; ++i) {
        Polygon3D& p = o->polygons[i];
        // Polygon i points into the shared heap at index 3 * i, so the heap must stay in place as
        // long as the polygons are used.
        p.indices = cursor;
        p.vertexCount = 3;
        for (u16 v = 0; v < 3; ++v) *cursor++ = v;
    }
    return o;
}

void ShipTest::SetUp() {
    dev = &host::headless::install();
    // The directory is changed before the database is opened, so that the game files are found in
    // the temporary directory.
    ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
    resetShipModules();
    dbReset();
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    traces().clear();
    g_interpreterStarted = false;
    testsupport::captureDebugOutput();
}

void ShipTest::TearDown() {
    debug_set_output(nullptr);
    // The modules are reset before the parts are freed, because ships may still point to those
    // parts.
    resetShipModules();
    for (Object3D* part : parts) objectFree(part);
    parts.clear();
    dbReset();
    host::headless::uninstall();
}

// Keeps the devices, the directory, the parts and the recorded traces, so a test can carry on with
// its files after the modules start afresh.
void ShipTest::restart() {
    resetShipModules();
    testsupport::captureDebugOutput();
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
}

void ShipTest::runUntil(u32 time) {
    // Steps of 1 ms let each event run in the millisecond it is due; one big jump would run them
    // all at the end. A time already reached does nothing.
    while (dev->clock.now() < time) {
        dev->clock.advance(1);
        eventUpdate();
    }
}

ShipRecord* ShipTest::makeShip(const char* name) {
    ShipRecord* ship = shipAlloc();
    copyTextField(ship->name, name);
    copyTextField(ship->className, name);
    return ship;
}

ShipGenerator* ShipTest::addGenerator(ShipRecord* ship, i32 output, float rate) {
    ship->primaryGenerator = generatorCreate("Main", output, rate, 0, nullptr);
    return ship->primaryGenerator;
}

ShipResource* ShipTest::addResource(ShipRecord* ship, const char* name, i32 capacity, i32 linkMax,
                                    ShipResource* parent) {
    if (!ship->primaryGenerator) addGenerator(ship);
    ShipResource* r = resourceCreate(name, capacity, 1.0f, 2, kCreateEnable, nullptr, nullptr);
    // Without a delay a test need not run the clock before a resource it turns on becomes active.
    r->activateDelay = 0;
    if (parent)
        resourceAddSubResource(parent, r);
    else
        shipAddResource(ship, r);
    // Set for both branches, so a resource placed under a parent knows its ship too.
    r->ship = ship;
    PowerLink* link = generatorAddLink(ship->primaryGenerator, linkMax, kLinkPrimary);
    resourceAttachLink(r, link, kLinkConnected);
    return r;
}

// Line texts are the resource name and the id, as in "Sensors 5", so a test can tell which line
// was used.
void ShipTest::speaks(ShipRecord* ship, const char* resource, const std::vector<int>& ids) {
    shipSetPlayerPointer(ship);
    for (int id : ids) {
        const std::string text = std::string(resource) + " " + std::to_string(id);
        shipAddCrewLine(ship, resource, id, "Crew", text.c_str(), "voice");
    }
}

std::vector<int> ShipTest::reportIds() const {
    std::vector<int> ids;
    for (const CrewReport* r = crewReportHead(); r; r = r->next) ids.push_back(r->id);
    return ids;
}

}  // namespace shiptest

namespace shiptest {

ScriptProgram* ShipTest::script(const std::string& source) {
    if (!g_interpreterStarted) {
        interpretInit();
        testsupport::registerTraceOperation(0x8180);
        g_interpreterStarted = true;
    }
    scriptasm::AsmResult assembled = scriptasm::assemble(source, "test");
    std::string errors;
    for (const auto& e : assembled.errors) errors += e + "\n";
    // A source that fails to assemble fails the test here and yields null, so callers must be
    // ready for a null program.
    EXPECT_TRUE(assembled.ok) << errors;
    if (!assembled.ok) return nullptr;
    // The image is moved into the loader, so assembled.image must not be used afterwards.
    ScriptProgram* program = interpretLoadProgramImage("test.int", std::move(assembled.image));
    if (!program) return nullptr;
    interpretAddProgram(program);
    interpretRun(program, kStartBudget);
    return program;
}

ScriptHandler ShipTest::handler(ScriptProgram* program, const char* procedure) {
    const int index = interpretFindProc(program, procedure);
    // EXPECT rather than ASSERT, because an ASSERT can only be used in a function returning void;
    // a missing procedure therefore still returns a handler, with a negative index.
    EXPECT_GE(index, 0) << procedure;
    return ScriptHandler{program, index};
}

}  // namespace shiptest
