/*
 * Builds a small world for weapon tests and tears it down again. SetUp writes the beam, sprite,
 * hull, shield and ship files into the test directory, then starts the object manager, the beams
 * and the shots, which work from those files. armedShip loads a ship from the written definition
 * and attaches by hand the model, mounts and shield it needs, noting each ship in the armed list.
 * step advances the weapons and runs the hit checks, whose damage reaches a static list through a
 * callback. TearDown walks the armed list to release what armedShip attached.
 */
#include "weapons_fixture.h"

#include <cstring>

#include "engine3d/lib3d.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "game/data/paths.h"
#include "game/data/pcx.h"
#include "game/shell/gameloop.h"
#include "krx/core/alloc.h"
#include "lwob/lwob_writer.h"
#include "objdir/objdir_writer.h"
#include "pcx/pcx_writer.h"
#include "ship/combat/damage.h"
#include "ship/core/report.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipdef.h"
#include "ship/def_writer.h"
#include "ship/ship.h"
#include "sld/sld_writer.h"
#include "space/effects/shield.h"
#include "space/weapons/shot.h"
#include "space/weapons/zeltor.h"
#include "space/world/galaxy.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"

namespace weapontest {

namespace {

// The facing names join two sides: definition() makes a resource of each, and armedShip looks
// resources up by the shield mesh's surface names. A name changed on one side only would leave a
// section without its resource.
const char* kSections[] = {"ShieldFore", "ShieldAft", "ShieldStarboard",
                           "ShieldPort", "ShieldTop", "ShieldBottom"};

// Names are copied as strings, so a record stays readable after its ships are gone. Damage without
// an attacker is recorded with an empty name.
void recordDamage(ShipRecord* ship, int amount, int weaponKind, ShipRecord* attacker) {
    WeaponsTest::damages().push_back(
        DamageSeen{ship->name, amount, weaponKind, attacker ? attacker->name : ""});
}

std::string definition() {
    using shipwriter::ShpResource;
    shipwriter::ShpFile f;
    f.generator("Main", 100000, 32);
    f.resource(ShpResource("Hull").power(0));
    f.resource(ShpResource("Shields").behaviours("actShields", "useShields"));
    for (const char* s : kSections) f.resource(ShpResource(s).under("Shields"));
    f.resource(ShpResource("Zeltors").behaviours("actZeltors", "useZeltors"));
    f.resource(ShpResource("Zeltors 1").under("Zeltors").behaviours("actZeltors", "useZeltors"));
    f.resource(ShpResource("Photons").behaviours("actPhotons", "usePhotons"));
    f.resource(ShpResource("Photons 1").under("Photons").behaviours("actPhotons", "usePhotons"));
    // Parents and children each get a link of their own, eleven with the facings below; Hull gets
    // none.
    for (const char* r : {"Shields", "Zeltors", "Zeltors 1", "Photons", "Photons 1"})
        f.link(true, 200, r);
    for (const char* r : kSections) f.link(true, 200, r);
    f.value("PrimaryDamage", "20").value("PrimaryEfficiency", "2");
    f.value("SecondaryDamage", "40").value("SecondaryEfficiency", "1");
    // The same base name as the sprite files and the shotLoadSprite call in SetUp, so all three
    // must change together.
    f.value("SecondaryType", "torp");
    return f.text();
}

}  // namespace

// The list is static because the damage callback is a plain function with no fixture to reach. It
// therefore outlives a test, and SetUp has to empty it.
std::vector<DamageSeen>& WeaponsTest::damages() {
    static std::vector<DamageSeen> list;
    return list;
}

void WeaponsTest::SetUp() {
    SpaceTest::SetUp();
    // Pictures and models share the tracked allocator, as in the game.
    lib3dSetAllocHooks(trackedMalloc, trackedRealloc, trackedFree);
    pictureSetNameHook([](const char* name) { return gameResolvePath(name); });
    // The beam template: a bar along +z, 400 long.
    objdirtool::ObjectDirectory d;
    std::string error;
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
    picture.width = picture.height = 4;
    // One byte for each of the 4 x 4 pixels, all of palette index 12.
    picture.pixels.assign(16, 12);
    for (const char* file : {"gfx/torp01.pcx", "gfx/torp02.pcx"})
        dir.write(file, pcxwriter::encode(picture, pcxwriter::Options{}, &error));
    // The hull and the shield meshes.
    lwobwriter::Model hull;
    lwobwriter::addBox(hull, "Hull", {0, 0, 0}, {2 * kHullHalf, 2 * kHullHalf, 2 * kHullHalf});
    dir.write("hull.lwo", lwobwriter::encode(hull));
    lwobwriter::Model shield;
    lwobwriter::addShield(shield, {kShieldRadius, kShieldRadius, kShieldRadius}, 12, 8);
    dir.write("shield.lwo", lwobwriter::encode(shield));
    // Encoded from the same model as shield.lwo, so the two files describe one mesh.
    dir.write("shield.sld", sldtool::encodeForModel(shield));
    dir.write("ships/test/test.shp", definition());

    objmgrScanObjects();
    objmgrInit();
    // The ships are made in the current star system.
    const i32 zero[3] = {0, 0, 0};
    spaceSetLocation(zero, zero, zero);
    initZeltor();
    shotInit();
    ASSERT_TRUE(shotLoadSprite("torp"));
    gameClearLastSimulatedTick();  // 10 ms steps
    damages().clear();
    shipDamageCallback(recordDamage);
}

void WeaponsTest::TearDown() {
    // Runs while the beams and shots are still up and the ships' parts still exist; both go in the
    // steps after it.
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) shipCallDeleteCallbacks(s);
    zeltorExit();
    shotExit();
    for (Armed& a : armed) {
        ShipRecord* s = a.ship;
        // Ships made with shielded false have no shield or section tables, hence the three checks.
        if (auto* shield = static_cast<ShieldRecord*>(s->shield)) shieldFree(shield);
        if (s->shieldSections) TRACKED_FREE_AND_CLEAR(s->shieldSections);
        if (s->shieldPolygonSurface) TRACKED_FREE_AND_CLEAR(s->shieldPolygonSurface);
        TRACKED_FREE_AND_CLEAR(s->beamMounts);
        TRACKED_FREE_AND_CLEAR(s->tubes);
        s->currentScene = nullptr;
        // The scene root is unhooked before it is freed, so that freeing the ship's object at the
        // end of the loop no longer finds it as a child.
        objectDetach(a.scene->root);
        objectFree(a.scene->root);
        delete a.scene;
        objectFree(s->object);
    }
    armed.clear();
    SpaceTest::TearDown();
}

ShipRecord* WeaponsTest::armedShip(const char* name, Point3D at, bool shielded) {
    ShipRecord* ship = shipAlloc();
    shipCopyName(ship->classDir, "test");
    shipCopyName(ship->defName, "test");
    {
        CrewReportQuiet quiet;
        loadShipSystems(ship, "ships/test/test.shp");
    }
    shipCopyName(ship->name, name);
    // Speeds and lifetimes the tests count with: 200 units and 10 ms a step.
    ship->primaryVelocity = 20000.0f;
    ship->primaryLifetime = 1000;
    // 4000 units a second is 40 units per 10 ms step, and zero acceleration keeps it so.
    ship->secondaryVelocity = 4000.0f;
    ship->secondaryAcceleration = 0.0f;
    ship->secondaryLifetime = 2000;

    // The model: an empty root carrying the scene, as a ship's hit test has it.
    ship->object = objectCreate();
    objectSetPositionV(ship->object, &at);
    auto* scene = new LwScene{};
    scene->root = objectCreate();
    scene->objectCount = 1;
    Object3D* hull = objectLoad("hull.lwo", nullptr);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a pointer cannot do.
    EXPECT_NE(hull, nullptr);
    objectAttach(scene->root, hull);
    objectAttach(ship->object, scene->root);
    ship->currentScene = scene;
    ship->radius = objectComputeRadius(hull);
    // One damage area over the hull: the Hull resource.
    ship->damageAreas = static_cast<DamageArea*>(TRACKED_CALLOC(1, sizeof(DamageArea)));
    ship->damageAreas[0].resources =
        static_cast<ShipResource**>(TRACKED_CALLOC(1, sizeof(ShipResource*)));
    ship->damageAreas[0].resources[0] = ship->hull;
    ship->damageAreas[0].resourceCount = 1;
    ship->damageAreaCount = 1;
    for (int p = 0; p < hull->polygonCount; ++p) objectSetPolyData(hull, p, 1, nullptr);

    // The beam mount and the torpedo tube on the hull's front face.
    ship->beamMounts = static_cast<WeaponMount*>(TRACKED_CALLOC(1, sizeof(WeaponMount)));
    ship->tubes = static_cast<WeaponMount*>(TRACKED_CALLOC(1, sizeof(WeaponMount)));
    for (WeaponMount* m : {ship->beamMounts, ship->tubes}) {
        // At z = 21, one unit ahead of the front face at 20, a shot starts outside its own hull
        // but still within the shield radius of 60.
        m->start = Point3D{0, 0, kHullHalf + 1.0f};
        m->direction = Point3D{0, 0, 1};
        m->part = hull;
    }
    ship->beamCount = ship->tubeCount = 1;

    if (shielded) {
        auto* shield = shieldLoad("shield.lwo", &at);
        EXPECT_NE(shield, nullptr);
        ship->shield = shield;
        Object3D* mesh = shield->object;
        ship->shieldSectionCount = mesh->surfaceCount;
        ship->shieldSections = static_cast<ShipResource**>(
            TRACKED_CALLOC(static_cast<size_t>(mesh->surfaceCount), sizeof(ShipResource*)));
        // One byte per polygon holding its section index: if surface 2 lists polygon 37, entry 37
        // becomes 2. The index also selects the resource in shieldSections, so both tables follow
        // the mesh's surface order.
        ship->shieldPolygonSurface = static_cast<u8*>(TRACKED_CALLOC(mesh->polygonCount, 1));
        for (int s = 0; s < mesh->surfaceCount; ++s) {
            ship->shieldSections[s] = shipFindResource(ship, mesh->surfaces[s].name);
            for (int k = 0; k < mesh->surfaces[s].polygonCount; ++k)
                ship->shieldPolygonSurface[mesh->surfaces[s].polygonList[k]] = static_cast<u8>(s);
        }
    }
    // TearDown frees only the parts of ships in this list, and hullOf searches it.
    armed.push_back(Armed{ship, hull, scene});
    return ship;
}

// Weapons move first, so the hit checks see this step's positions and not the previous ones.
void WeaponsTest::step() {
    shotUpdateAll();
    zeltorUpdateAll();
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) shipCheckWeaponHits(s);
}

ShieldRecord* WeaponsTest::shieldOf(const ShipRecord* ship) const {
    return static_cast<ShieldRecord*>(ship->shield);
}

// Gives null for a ship that armedShip did not make.
Object3D* WeaponsTest::hullOf(const ShipRecord* ship) const {
    for (const Armed& a : armed)
        if (a.ship == ship) return a.hull;
    return nullptr;
}

// An unknown resource name gives -1 instead of a null access, so a misspelt name shows up in the
// test's comparison.
float WeaponsTest::health(const ShipRecord* ship, const char* resource) {
    const ShipResource* r = shipFindResource(ship, resource);
    return r ? r->health : -1.0f;
}

}  // namespace weapontest
