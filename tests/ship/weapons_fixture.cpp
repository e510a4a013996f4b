/*
 * Builds a small weapons world out of generated files and runs it in steps. SetUp writes a beam
 * template, a torpedo sprite and a ship class into the test directory, and then starts the modules
 * that use them. Tests make ships with armedShip() and advance them with step(); damage reported
 * through the callback collects in the list behind damages(). That list is shared by the tests, so
 * SetUp empties it.
 */
#include "weapons_fixture.h"
#include "krx/core/textfield.h"

#include "engine3d/lib3d.h"
#include "krx/core/alloc.h"
#include "objdir/objdir_writer.h"
#include "pcx/pcx_writer.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/update.h"
#include "ship/def_writer.h"
#include "ship/effects/shield.h"
#include "ship/weapons/shot.h"
#include "ship/weapons/zeltor.h"
#include "space/world/galaxy.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"

namespace weapontest {

namespace {

// Used twice in definition(): to declare the facings under Shields and to link each of them, so
// the two loops cannot drift apart.
const char* kSections[] = {"ShieldFore", "ShieldAft", "ShieldStarboard",
                           "ShieldPort", "ShieldTop", "ShieldBottom"};

// Names are copied into the entry, so it stays readable after the ships are gone. Damage without
// an attacker is recorded with an empty name.
void recordDamage(ShipRecord* ship, int amount, int weaponKind, ShipRecord* attacker) {
    WeaponsTest::damages().push_back(
        DamageSeen{ship->name, amount, weaponKind, attacker ? attacker->name : ""});
}

std::string definition() {
    using shipwriter::ShpResource;
    shipwriter::ShpFile f;
    f.value("Name", "Armed");
    f.generator("Main", 100000, 32);
    f.resource(ShpResource("Hull").power(0));
    f.resource(ShpResource("Shields").behaviours("actShields", "useShields"));
    for (const char* s : kSections) f.resource(ShpResource(s).under("Shields"));
    f.resource(ShpResource("Zeltors").behaviours("actZeltors", "useZeltors"));
    f.resource(ShpResource("Zeltors 1").under("Zeltors").behaviours("actZeltors", "useZeltors"));
    f.resource(ShpResource("Photons").behaviours("actPhotons", "usePhotons"));
    f.resource(ShpResource("Photons 1").under("Photons").behaviours("actPhotons", "usePhotons"));
    // Hull is missing from both link loops; it is the resource declared with power 0.
    for (const char* r : {"Shields", "Zeltors", "Zeltors 1", "Photons", "Photons 1"})
        f.link(true, 200, r);
    for (const char* r : kSections) f.link(true, 200, r);
    f.value("PrimaryDamage", "20").value("PrimaryEfficiency", "2");
    f.value("SecondaryDamage", "40").value("SecondaryEfficiency", "1");
    // This name has to match the start of the picture files that SetUp writes, torp01 and torp02.
    f.value("SecondaryType", "torp");
    // The animation and range names together must lead to the scene in classText(): wpn_main in
    // range high is high/wpn_main.lws.
    f.line("Animation", {"default", "wpn_main"});
    f.line("Range", {"high", "0"});
    return f.text();
}

// The hull: a box, then the mounts' markers on its front face (polygons 6
// to 9, in no damage area).
std::string classText() {
    // The definition is embedded between "ship wpn" and its "end". The hull's front face lies at z
    // = 20, so the start markers at 21 sit one unit ahead of it, and the direction markers at 22
    // make the mounts point along +z.
    return "class wpn\nship wpn\n" + definition() +
           "end\n"
           "dmg wpn\narea Hull\npart 0 1 1 1 1 1 1 0 0 0 0\nend\n"
           "model high/obj/hull.lwo\n"
           "box Hull 0 0 0 40 40 40\n"
           "marker \"ZeltorStart 1\" 0 0 21\nmarker \"ZeltorDir 1\" 0 0 22\n"
           "marker \"PhotonStart 1\" 0 0 21\nmarker \"PhotonDir 1\" 0 0 22\n"
           "end\n"
           "scene high/wpn_main.lws\nframes 0 0\nobject hull.lwo\nkey 0 0 0 0 0 0 0\nend\n"
           "shield\nshield 60 60 60 12 8\nend\n";
}

}  // namespace

std::vector<DamageSeen>& WeaponsTest::damages() {
    // Static because recordDamage is a free function with no fixture object to reach; the list
    // therefore outlives each test.
    static std::vector<DamageSeen> list;
    return list;
}

// The order matters: files are written first, then scanned, and ships can be made only once the
// catalogue is read. A failed ASSERT leaves this function at once, so the later steps do not run.
void WeaponsTest::SetUp() {
    SpaceTest::SetUp();
    // Pictures and models share the tracked allocator, as in the game.
    lib3dSetAllocHooks(trackedMalloc, trackedRealloc, trackedFree);
    pictureSetNameHook([](const char* name) { return gameResolvePath(name); });
    std::string error;
    // The beam template: a bar along +z, 400 long.
    objdirtool::ObjectDirectory d;
    // The box is centred at z = 200 and 400 deep, so it runs from 0 to 400 and the beam starts at
    // its own origin.
    ASSERT_TRUE(objdirtool::parse(
        "directory zelt\nobj Name: Beam\nobj Type: zeltor\n"
        "obj animation: default:zelt_bolt.lws\nobj range: high:0\n"
        "model high/bolt\nsurface Bolt luminous double\nbox Bolt 0 0 200 10 10 400\nend\n"
        "scene high/zelt_bolt 0 0 bolt\n",
        &d, &error))
        << error;
    ASSERT_TRUE(objdirtool::write(d, dir.path(), &error)) << error;
    // The torpedo sprite "torp": two frames.
    pcxwriter::Picture picture;
    // Width and height must agree with the pixel count below: 4 times 4 is 16.
    picture.width = picture.height = 4;
    picture.pixels.assign(16, 12);
    for (const char* file : {"gfx/torp01.pcx", "gfx/torp02.pcx"})
        dir.write(file, pcxwriter::encode(picture, pcxwriter::Options{}, &error));
    // The ship class.
    const auto files = shipwriter::parseClassDescription(classText(), &error);
    // The parser returns the files themselves, so an empty error text is what marks success.
    ASSERT_TRUE(error.empty()) << error;
    for (const auto& [path, bytes] : files) dir.write(path, bytes);

    objmgrScanObjects();
    objmgrInit();
    // The ships are made in the current star system.
    const i32 zero[3] = {0, 0, 0};
    spaceSetLocation(zero, zero, zero);
    shipInit();
    shipScanCatalogue();
    initZeltor();
    shotInit();
    gameClearLastSimulatedTick();  // 10 ms steps
    // Emptied before the callback is set, so entries from an earlier test are not counted in this
    // one.
    damages().clear();
    shipDamageCallback(recordDamage);
}

void WeaponsTest::TearDown() {
    // The weapon modules close before the base fixture, which was set up ahead of them.
    zeltorExit();
    shotExit();
    SpaceTest::TearDown();
}

ShipRecord* WeaponsTest::armedShip(const char* name, Point3D at, bool shielded) {
    ShipRecord* ship = shipCreate("wpn", at.x, at.y, at.z);
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
    // the caller gets nullptr.
    EXPECT_NE(ship, nullptr);
    if (!ship) return nullptr;
    // Ships of this class start from the same definition; the name given here is what tells them
    // apart in damages() and in notices of hits.
    copyTextField(ship->name, name);
    // Speeds and lifetimes the tests count with: 200 units and 10 ms a step.
    ship->primaryVelocity = 20000.0f;
    ship->primaryLifetime = 1000;
    // At 10 ms a step, 4000 units a second is 40 units a step, and zero acceleration keeps it
    // there.
    ship->secondaryVelocity = 4000.0f;
    ship->secondaryAcceleration = 0.0f;
    ship->secondaryLifetime = 2000;
    // Clears just the on flag of the parent resource; the facings and their health stay as
    // created.
    if (!shielded && ship->shields) ship->shields->flags &= ~kResOn;
    return ship;
}

// Torpedoes and bolts move first, so the hit check sees their new positions. The walk asks for the
// next ship after checking s, and so relies on s still being in the list.
void WeaponsTest::step() {
    shotUpdateAll();
    zeltorUpdateAll();
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) shipCheckWeaponHits(s);
}

// This is the shield record, not the Shields resource, which is the separate field ship->shields.
ShieldRecord* WeaponsTest::shieldOf(const ShipRecord* ship) const { return ship->shield; }

float WeaponsTest::health(const ShipRecord* ship, const char* resource) {
    const ShipResource* r = shipFindResource(ship, resource);
    // A missing resource gives -1, which cannot be mistaken for one whose health has dropped to 0.
    return r ? r->health : -1.0f;
}

}  // namespace weapontest
