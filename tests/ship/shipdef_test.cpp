// Ship definition files: every key as a table of cases, the steps after the
// last line, damaged files, and the bridge-screen files with their calls.
// Every definition is written with the .shp writer of tools/ship.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "aimath/travel.h"
#include "engine3d/lib3d.h"
#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "krx/core/textfield.h"
#include "krx/gfx/color.h"
#include "pcx/pcx_writer.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "shell/settings.h"
#include "ship/bridge/screen.h"
#include "ship/combat/damage.h"
#include "ship/core/behaviour.h"
#include "ship/core/condition.h"
#include "ship/core/repair.h"
#include "ship/core/report.h"
#include "ship/core/shipdef.h"
#include "ship/core/shipmem.h"
#include "ship/def_writer.h"
#include "ship_fixture.h"
#include "support/scene_loading.h"
#include "toolkit/window.h"

namespace shiptest {
namespace {

using shipwriter::ScreenFile;
using shipwriter::ShpFile;
using shipwriter::ShpResource;
using shipwriter::ShpSystem;

// Palette indices the colour table gives for the colours the cases use.
constexpr u8 kRed = 11, kGreen = 22, kBlue = 33, kMixed = 44, kClamped = 55;

// Loads ship definitions written into the test's own data directory and compares the resulting
// ship with them. A test starts from base(), adds its lines and passes the file to load(), which
// writes it to disk, makes a ship called "Unnamed" and reads the file into it. Screen files take a
// similar path through shipReadScreenFile. What the loader reports is checked through the debug
// log. SetUp must come first, since it fills the colour table and writes the pictures that the
// loads look up.
class ShipDef : public ShipTest {
protected:
    void SetUp() override {
        ShipTest::SetUp();
        // Picture names go through the game's path lookup, so the loader finds the pictures that
        // picture() writes below the data directory.
        pictureSetNameHook(gameResolvePath);
        // The table is indexed by a 15-bit colour with five bits each for red, green and blue from
        // the top down, so 31 << 10 is full red.
        color_inverse_map[31 << 10] = kRed;
        color_inverse_map[31 << 5] = kGreen;
        color_inverse_map[31] = kBlue;
        // Each share is multiplied by 31 and cut to a whole number: 0.5 gives 15, 0.25 gives 7 and
        // 1.0 gives 31, which makes index 15615.
        color_inverse_map[(15 * 32 + 7) * 32 + 31] = kMixed;    // 0.5, 0.25, 1.0
        // Shares outside 0 to 1 are held at the ends before scaling: 2 becomes 31 and -1 becomes
        // 0, while 0.5 gives 15, which makes index 31759.
        color_inverse_map[(31 * 32 + 0) * 32 + 15] = kClamped;  // 2, -1, 0.5
        picture("ships/test/damage/test.pcx");                  // the damage display's base
        // The torpedo kind "quantu" has a sprite (a kind without one falls
        // back to "photon"); sprite pictures come from the tracked
        // allocator, as the game's 3D library memory does.
        lib3dSetAllocHooks(trackedMalloc, trackedRealloc, trackedFree);
        picture("gfx/quantu01.pcx");
    }
    // The hook is taken out before the base class tears down, so no picture lookup goes through it
    // after the test.
    void TearDown() override {
        pictureSetNameHook(nullptr);
        ShipTest::TearDown();
    }

    // Writes a small picture whose pixels are 0, 9, 18 and so on. Tests choose different sizes so
    // that the width alone tells which picture was loaded.
    void picture(const std::string& path, int width = 4, int height = 2) {
        pcxwriter::Picture p;
        p.width = width;
        p.height = height;
        for (int i = 0; i < width * height; ++i) p.pixels.push_back(static_cast<u8>(i * 9));
        std::string error;
        dir.write(path, pcxwriter::encode(p, {}, &error));
    }

    // A generator, the Hull and the Engineering system, then `more`.
    static ShpFile base() {
        ShpFile f;
        f.generator("Main", 5000, 32);
        // The Hull is needed by many cases: it is the target of their keys, and it carries the
        // death condition when a file names none.
        f.resource(ShpResource("Hull").power(0));
        f.system(ShpSystem("Engineering"));
        return f;
    }

    // Writes the definition as class "test" and reads it the way ship
    // creation does (reports quiet, so "on" resources come on at once).
    ShipRecord* load(const ShpFile& file) {
        // The path is the same on each call, so a later load replaces the earlier definition.
        // Ships that are already loaded keep what they read.
        dir.write("ships/test/test.shp", file.text());
        // The name stays "Unnamed" unless the file has a Name line, which is why the expected
        // messages contain "ship Unnamed".
        ShipRecord* ship = makeShip("Unnamed");
        copyTextField(ship->classDir, "test");
        copyTextField(ship->defName, "test");
        CrewReportQuiet quiet;
        loadShipSystems(ship, "ships/test/test.shp");
        return ship;
    }
};

TEST_F(ShipDef, EveryKeyAsATable) {
    // One row of the table: lines are appended to a fresh base(), and check looks at the ship that
    // was loaded from the result.
    struct Case {
        const char* name;
        std::function<void(ShpFile&)> lines;
        std::function<void(ShipRecord*)> check;
        // A null message means that the log is not examined, not that it must be empty. Otherwise
        // the text has to appear somewhere in the log, so the start of a long message is enough.
        const char* message;  // on the debug channel, or null
    };
    const Case cases[] = {
        {"Name with blanks after the colon", [](ShpFile& f) { f.raw("Name:    Shuttle"); },
         [](ShipRecord* s) {
             EXPECT_STREQ(s->name, "Shuttle");
             EXPECT_STREQ(s->baseName, "Shuttle");
             EXPECT_STREQ(s->className, "Shuttle");  // no Class: the name
         },
         nullptr},
        {"Class and Scale", [](ShpFile& f) { f.value("Class", "Runabout").value("Scale", "2.5"); },
         [](ShipRecord* s) {
             EXPECT_STREQ(s->className, "Runabout");
             EXPECT_FLOAT_EQ(s->scale, 2.5f);
         },
         nullptr},
        {"MaxAngularVelocity of two values",
         [](ShpFile& f) { f.value("MaxAngularVelocity", "1 2"); },
         [](ShipRecord* s) { EXPECT_FLOAT_EQ(s->maxAngularVelocity[1], 40.0f); },
         "reloadShipSystems:  incorrect angular vel format.\n"},
        {"a third Generator",
         [](ShpFile& f) { f.generator("Aux", 100, 4).generator("Spare", 50, 4); },
         [](ShipRecord* s) {
             // File order decides the roles: Main from base() is the primary generator, Aux
             // becomes the secondary one, and Spare finds no place left.
             EXPECT_STREQ(s->secondaryGenerator->name, "Aux");
             EXPECT_EQ(s->primaryGenerator->output, 5000);
             EXPECT_EQ(s->primaryGenerator->damage, &generatorDamage);
         },
         "Generator:  Ignoring extra generator (Spare)\n"},
        {"a Generator without its third field",
         [](ShpFile& f) {
             // A generator needs its name, its output and a third field. With two fields nothing
             // is created, so the secondary generator stays null.
             f.line("Generator", {"Aux", "100"});
         },
         [](ShipRecord* s) { EXPECT_EQ(s->secondaryGenerator, nullptr); },
         "Generator: Malformed line Generator: Aux:100\n"},
        {"ArmorRating and DamageModifier",
         [](ShpFile& f) {
             // Without a part name both keys act on the whole ship and are multiplied: 0.5 x 0.5 =
             // 0.25.
             f.value("ArmorRating", "0.5").value("DamageModifier", "0.5");
             // With a part name the key sets the modifier of that part alone. A leading '*' picks
             // a system, and generators can be named too.
             f.line("DamageModifier", {"Hull", "3"}).line("DamageModifier", {"*Engineering", "4"});
             f.line("DamageModifier", {"Main", "5"}).line("DamageModifier", {"Nothing", "6"});
         },
         [](ShipRecord* s) {
             EXPECT_FLOAT_EQ(s->damageModifier, 0.25f);
             EXPECT_FLOAT_EQ(s->hull->damageModifier, 3.0f);
             EXPECT_FLOAT_EQ(shipFindSystem(s, "Engineering")->damageModifier, 4.0f);
             EXPECT_FLOAT_EQ(s->primaryGenerator->damageModifier, 5.0f);
         },
         "damageModifier: Couldn't find resource Nothing for ship Unnamed\n"},
        {"Hide, Blowup and a missing resource",
         [](ShpFile& f) { f.value("Hide", "Hull").value("Blowup", "Hull").value("Hide", "Cargo"); },
         [](ShipRecord* s) {
             // The mask leaves out the other flags of the Hull, such as its death condition, so
             // only the two marks set here count.
             EXPECT_EQ(s->hull->flags & (kResHidden | kResBlowup), kResHidden | kResBlowup);
         },
         "hide: ship Unnamed: Couldn't find resource Cargo\n"},
        {"Recharge",
         [](ShpFile& f) {
             f.line("Recharge", {"Hull", "750"}).line("Recharge", {"Cargo", "1"});
         },
         [](ShipRecord* s) { EXPECT_FLOAT_EQ(s->hull->rechargeTime, 750.0f); },
         "recharge: Couldn't find resource Cargo for ship Unnamed\n"},
        {"a blank before the colon leaves Shields unbound",
         [](ShpFile& f) {
             // Standard resources are bound by their exact name. "Shields " with its blank is an
             // ordinary resource that can be found only under that spelling.
             f.resource(ShpResource("Shields ").behaviours("actShields", "useShields"));
         },
         [](ShipRecord* s) {
             EXPECT_EQ(s->shields, nullptr);
             EXPECT_NE(shipFindResource(s, "Shields "), nullptr);
         },
         nullptr},
        {"a Resource and its behaviours",
         [](ShpFile& f) {
             f.resource(
                 ShpResource("Sensors")
                     .behaviours("actSensors", "useSensors", "damResSensors", "repairSensors")
                     .repairStep(200)
                     .power(150)
                     .off());
         },
         [](ShipRecord* s) {
             ShipResource* r = s->sensors;
             // A failed ASSERT leaves this lambda and not the test, so the loop goes on with the
             // next case.
             ASSERT_NE(r, nullptr);
             EXPECT_EQ(r->act, &actSensors);
             EXPECT_EQ(r->use, &useSensors);
             EXPECT_EQ(r->damage, &damResSensors);
             // The file says "repairSensors" here, and the resource ends up with the default
             // repair.
             EXPECT_EQ(r->repair, &repairDefault);
             EXPECT_FLOAT_EQ(r->repairTime, 500.0f);  // at least 500
             EXPECT_EQ(r->capacity, 150);
             // "off" clears the on state but not the enabled state, so the resource can still be
             // switched on later.
             EXPECT_FALSE(r->flags & kResOn);
             EXPECT_TRUE(r->flags & kResEnabled);
         },
         nullptr},
        {"a sub-resource of an unknown parent",
         [](ShpFile& f) { f.resource(ShpResource("ShieldFore").under("Shields")); },
         [](ShipRecord* s) { EXPECT_EQ(shipFindResource(s, "ShieldFore"), nullptr); },
         "Resource: ship Unnamed: Couldn't find parent system Shields\n"},
        {"a Resource of seven fields",
         [](ShpFile& f) {
             // A full Resource line has eight fields, the last being on or off. Here that one is
             // missing, so the line is refused and no resource is made.
             f.line("Resource", {"Cargo", "a", "b", "c", "d", "1", "2"});
         },
         [](ShipRecord* s) { EXPECT_EQ(shipFindResource(s, "Cargo"), nullptr); },
         "loadShipSystem: Resource, malformed line Resource: Cargo:a:b:c:d:1:2\n"},
        {"a System with a long name list",
         [](ShpFile& f) {
             // Seventeen names are enough to bring up the warning. The system is still created,
             // and its other values are taken from the line.
             std::vector<std::string> names;
             for (int i = 0; i < 17; ++i) names.push_back("n" + std::to_string(i));
             f.system(ShpSystem("Helm")
                          .points(12)
                          .behaviours("doHelm", "damHelm", "repairHelm")
                          .repairStep(900)
                          .nameList(names));
         },
         [](ShipRecord* s) {
             ShipSystem* helm = shipFindSystem(s, "Helm");
             ASSERT_NE(helm, nullptr);
             EXPECT_EQ(helm->capacity, 12);
             EXPECT_NE(helm->station, nullptr);
             // The damage and repair names of the Helm both lead to the default system functions,
             // and its repair time of 900 is above the minimum of 500 and stays as written.
             EXPECT_EQ(helm->damageFn, &damSysDefault);
             EXPECT_EQ(helm->repair, &repairSysDefault);
             EXPECT_FLOAT_EQ(helm->repairTime, 900.0f);
         },
         "Warning, namelist (n0, n1"},
        {"Primary and Secondary links",
         [](ShpFile& f) {
             f.resource(ShpResource("Impulse").behaviours("actImpulse", "useImpulse"));
             // The true and false arguments choose a Primary or a Secondary line. Links are kept
             // in file order, and the one to the missing Cargo adds nothing, so the Impulse ends
             // with two.
             f.link(true, 300, "Impulse").link(false, 100, "Impulse", true).link(true, 50, "Cargo");
         },
         [](ShipRecord* s) {
             ASSERT_EQ(s->impulse->linkCount, 2);
             // Of the two links only the primary one starts connected; the starred secondary link
             // has no connected flag.
             EXPECT_EQ(s->impulse->links[0]->flags, kLinkConnected | kLinkPrimary);
             EXPECT_EQ(s->impulse->links[1]->flags, kLinkSecondary | kLinkStarred);
             EXPECT_EQ(s->impulse->links[1]->generator,
                       s->primaryGenerator);  // no second generator
             // Both links count here because the secondary one fell back to this generator.
             EXPECT_EQ(s->primaryGenerator->linkCount, 2);
         },
         "primary: ship Unnamed: couldn't find resource Cargo\n"},
        {"a Primary without a colon", [](ShpFile& f) { f.value("Primary", "300"); },
         [](ShipRecord*) {}, "loadShipSystem: Primary, malformed line Primary: 300\n"},
        {"colours by name, numbers, two numbers and out of range",
         [](ShpFile& f) {
             // Colour names are accepted in upper and lower case. ZeltorColor is given again below
             // with a bad value, so this green must survive it.
             f.value("PhotonColor", "RED").value("ZeltorColor", "green");
             f.value("ZeltorDisablingColor", shipwriter::colour(0.5f, 0.25f, 1.0f));
             f.value("PhotonDisablingColor", shipwriter::colour(2.0f, -1.0f, 0.5f));
             f.value("ZeltorColor", "0.5,0.5");
         },
         [](ShipRecord* s) {
             EXPECT_EQ(s->secondaryColor, kRed);
             EXPECT_EQ(s->primaryColor, kGreen);  // the bad value changes nothing
             EXPECT_EQ(s->primaryDisablingColor, kMixed);
             EXPECT_EQ(s->secondaryDisablingColor, kClamped);
         },
         "Invalid photon color 0.5,0.5\n"},
        {"Texture", [](ShpFile& f) { f.value("Texture", "tex"); },
         [](ShipRecord* s) { EXPECT_STREQ(s->textureDir, "ships/test/tex"); }, nullptr},
        {"Animation and Range",
         [](ShpFile& f) {
             // The first clip names "idle" as its successor before the line that defines it, so
             // successors can be resolved only after the clips have been read.
             f.line("Animation", {"default", "fly.lws", "idle"})
                 .line("Animation", {"idle", "-rest"});
             f.line("Animation", {"red", "alert.scs", "nowhere"}).line("Range", {"high", "0"});
             f.line("Range", {"low", "9000.5"});
         },
         [](ShipRecord* s) {
             ASSERT_EQ(s->clipCount, 3);
             // Scene names end in .scs whatever the file says: .lws is replaced, and a name
             // without an extension gets one.
             EXPECT_STREQ(s->clipScenes[0], "fly.scs");
             EXPECT_STREQ(s->clipScenes[1], "-rest.scs");
             EXPECT_EQ(s->clipNext[0], 1);
             EXPECT_EQ(s->clipNext[1], kNoClip);
             // "nowhere" matches no clip, so it is stored like a clip that names no successor at
             // all.
             EXPECT_EQ(s->clipNext[2], kNoClip);
             ASSERT_EQ(s->rangeCount, 2);
             // The range name becomes a directory prefix, with the slash added by the loader.
             EXPECT_STREQ(s->rangePrefixes[1], "low/");
             EXPECT_FLOAT_EQ(s->rangeDistances[1], 9000.5f);
         },
         nullptr},
        {"weapon names, damages, efficiencies and tracking",
         [](ShpFile& f) {
             f.value("PrimaryName", "Phasers that are long").value("SecondaryName", "Torps");
             f.value("PrimaryDamage", "17")
                 .value("SecondaryDamage", "40")
                 .value("PrimaryEfficiency", "80");
             f.value("SecondaryEfficiency", "90")
                 .value("PrimaryTracking", "yes")
                 .value("SecondaryTracking", "no");
             f.value("ZeltorSound", "pew").value("PhotonSound", "boom").value("NumTorpedoes", "12");
         },
         [](ShipRecord* s) {
             EXPECT_STREQ(s->primaryName, "Phasers that ar");  // 15 characters
             EXPECT_STREQ(s->secondaryName, "Torps");
             EXPECT_EQ(s->primaryDamage, 17);
             EXPECT_EQ(s->secondaryDamage, 40);
             EXPECT_EQ(s->primaryEfficiency, 80);
             EXPECT_EQ(s->secondaryEfficiency, 90);
             // Bit 0 of the weapon flags holds tracking; the mask keeps the dissipation bits out
             // of the comparison.
             EXPECT_EQ(s->primaryFlags & 1, 1);
             EXPECT_EQ(s->secondaryFlags & 1, 0);
             EXPECT_STREQ(s->primarySound, "pew");
             EXPECT_STREQ(s->secondarySound, "boom");
             EXPECT_EQ(s->torpedoes, 12);
             // One key fills both the current load and the maximum, so the ship starts with a full
             // stock.
             EXPECT_EQ(s->maxTorpedoes, 12);
         },
         nullptr},
        {"DeathCondition with a system",
         [](ShpFile& f) {
             f.deathCondition({"Hull", "*Engineering"});
         },
         [](ShipRecord* s) {
             EXPECT_TRUE(s->hull->flags & kResDeathCondition);
             EXPECT_TRUE(shipFindSystem(s, "Engineering")->flags & kSysDeathCondition);
         },
         nullptr},
        {"a name both resource and system",
         [](ShpFile& f) {
             f.resource(ShpResource("Engineering"));
             // "Engineering" has no '*' and fits a resource as well as the system from base(). The
             // resource wins, and the log says so.
             f.deathCondition({"Engineering", "Nothing"});
         },
         [](ShipRecord* s) {
             EXPECT_TRUE(shipFindResource(s, "Engineering")->flags & kResDeathCondition);
             EXPECT_FALSE(shipFindSystem(s, "Engineering")->flags & kSysDeathCondition);
             EXPECT_FALSE(s->hull->flags & kResDeathCondition);  // one was given
         },
         "deathCondition: Warning, name Engineering both system and resource, using resource\n"},
        {"no DeathCondition marks the Hull", [](ShpFile&) {},
         [](ShipRecord* s) { EXPECT_TRUE(s->hull->flags & kResDeathCondition); }, nullptr},
        {"a DeathCondition without its list", [](ShpFile& f) { f.value("DeathCondition", "Hull"); },
         [](ShipRecord* s) { EXPECT_TRUE(s->hull->flags & kResDeathCondition); },
         "Error, death condition list Hull not valid\n"},
        {"marks on a resource and its sub-resources",
         [](ShpFile& f) {
             f.resource(ShpResource("Zeltors")).resource(ShpResource("Zeltors 1").under("Zeltors"));
             // These nine keys share one form, a resource name, so a single loop covers them. The
             // tenth line below names a missing resource to bring up the message.
             for (const char* key :
                  {"Disable", "RedAlert", "YellowAlert", "GreenAlert", "DisableWithShip",
                   "ImmuneNormal", "ImmuneDisable", "ImmuneZeltor", "ImmunePhoton"})
                 f.value(key, "Zeltors");
             f.value("ImmunePhoton", "Nothing");
         },
         [](ShipRecord* s) {
             const u32 all = kResDisableShip | kResRedAlert | kResYellowAlert | kResGreenAlert |
                             kResDisableWithShip | kResImmuneNormal | kResImmuneDisabling |
                             kResImmuneBeam | kResImmuneTorpedo;
             EXPECT_EQ(s->primaryWeapon->flags & all, all);
             // Only "Zeltors" was named in the file. Its sub-resource has the same nine flags, so
             // the marks are passed down from parent to child.
             EXPECT_EQ(s->primaryWeapon->subResources[0]->flags & all, all);
         },
         "ImmunePhoton: ship Unnamed: Couldn't find resource Nothing\n"},
        {"velocities and accelerations",
         [](ShpFile& f) {
             // Velocities in the file are multiplied by 20 and accelerations by 400, and the same
             // holds for the angular ones: 0.25 becomes 100, and the secondary's 0.1 becomes 40.
             f.value("MaxVelocity", "4")
                 .value("MaxAcceleration", "1 2 3")
                 .value("MaxAngularAcceleration", "0.5 0.5 0.25");
             f.value("PrimaryVelocity", "30").value("SecondaryAngularVelocity", "2");
             f.value("SecondaryAngularAcceleration", "0.1");
         },
         [](ShipRecord* s) {
             EXPECT_FLOAT_EQ(s->maxVelocity, 80.0f);           // x 20
             EXPECT_FLOAT_EQ(s->maxAcceleration[2], 1200.0f);  // x 400
             EXPECT_FLOAT_EQ(s->maxAngularAcceleration[2], 100.0f);
             EXPECT_FLOAT_EQ(s->primaryVelocity, 600.0f);
             EXPECT_FLOAT_EQ(s->secondaryAngularVelocity, 40.0f);
             EXPECT_FLOAT_EQ(s->secondaryAngularAcceleration, 40.0f);
         },
         nullptr},
        {"dissipation rates",
         [](ShpFile& f) {
             f.value("PrimaryDamage", "10")
                 .value("PrimaryDissipationRate", "2")
                 .value("SecondaryDissipationRate", "0");
         },
         [](ShipRecord* s) {
             EXPECT_EQ(s->primaryLifetime, 5000);  // 10 / 2 s
             // Of the two dissipation bits one is set by a valid rate. A rate of 0 is turned away
             // and leaves both clear; as a divisor it would give no lifetime.
             EXPECT_EQ(s->primaryFlags & 0x6, 0x2);
             EXPECT_EQ(s->secondaryFlags & 0x6, 0);  // refused
         },
         "loadShipSystems: ship Unnamed: dissipation rate 0 must be above 0\n"},
        {"a dissipation lifetime past the 32-bit range",
         [](ShpFile& f) {
             // 65535 / 0.0001 is 655350000 s or 6.5535e11 ms, about 305 times what an i32 can
             // hold. A plain conversion could come out as any number, even a negative one.
             f.value("PrimaryDamage", "65535").value("PrimaryDissipationRate", "0.0001");
         },
         [](ShipRecord* s) {
             EXPECT_EQ(s->primaryLifetime, INT32_MAX);  // 655 million s: held, not wrapped
         },
         nullptr},
        {"a dissipation rate past the 32-bit range",
         [](ShpFile& f) {
             // Without the limit on the scaled rate the quotient would be 65535 / 1000000 s, or 65
             // ms; the held rate gives 0.30517 s and so 305 ms.
             f.value("PrimaryDamage", "65535").value("PrimaryDissipationRate", "1e6");
         },
         [](ShipRecord* s) {
             // 1e6 x 10000 is held to 2147483647 first: 65535 / 214748.36 s.
             EXPECT_EQ(s->primaryLifetime, 305);
         },
         nullptr},
        // A torpedo that never covers its range: an infinite time, held.
        {"a torpedo without speed", [](ShpFile& f) { f.value("SecondaryVelocity", "0"); },
         [](ShipRecord* s) { EXPECT_EQ(s->secondaryLifetime, INT32_MAX); }, nullptr},
        {"a torpedo without speed or acceleration",
         [](ShpFile& f) { f.value("SecondaryVelocity", "0").value("SecondaryAcceleration", "0"); },
         [](ShipRecord* s) { EXPECT_EQ(s->secondaryLifetime, INT32_MAX); }, nullptr},
        {"SecondaryType, Personality, the cloak times and AnimSpeed",
         [](ShpFile& f) {
             f.value("SecondaryType", "quantumtorp").value("Personality", "0.1 0.2 0.3");
             f.value("MinTimeInSecToRecloak", "4")
                 .value("MaxAITimeInSecCloaked", "9")
                 .value("AnimSpeed", "2");
         },
         [](ShipRecord* s) {
             // The type is cut to six characters, which is why SetUp provides a sprite called
             // quantu01.
             EXPECT_STREQ(s->secondaryType, "quantu");
             EXPECT_FLOAT_EQ(s->personality[2], 0.3f);
             EXPECT_FLOAT_EQ(s->minTimeToRecloak, 4.0f);
             EXPECT_FLOAT_EQ(s->maxTimeCloaked, 9.0f);
             EXPECT_FLOAT_EQ(s->animClipFactor, 2.0f);
             // Without a second field the cap is so large that it has no practical effect.
             EXPECT_FLOAT_EQ(s->animClipCap, 1e10f);
         },
         nullptr},
        {"AnimSpeed with a cap",
         [](ShpFile& f) {
             f.line("AnimSpeed", {"2", "5"});
         },
         [](ShipRecord* s) { EXPECT_FLOAT_EQ(s->animClipCap, 5.0f); }, nullptr},
        {"FleeWhen and AttackWhen",
         [](ShpFile& f) {
             // A condition is spread over several lines that repeat the same key: begin, the
             // expression, and end.
             for (const char* l : {"begin", "Hull < 0.25", "end"}) f.value("FleeWhen", l);
             for (const char* l : {"begin", "Hull >= 0.9", "end"}) f.value("AttackWhen", l);
         },
         [](ShipRecord* s) {
             ASSERT_NE(s->fleeWhen, nullptr);
             EXPECT_NE(s->fleeWhen->root, nullptr);
             ASSERT_NE(s->attackWhen, nullptr);
             // The ship has just been loaded and is undamaged, so its Hull is above 0.9 and the
             // condition already holds.
             EXPECT_TRUE(AIConditionHolds(s->attackWhen));
         },
         nullptr},
        {"ActivateTime",
         [](ShpFile& f) {
             // The second line lacks the delay. It is reported and skipped, so the 250 from the
             // first line stays.
             f.line("ActivateTime", {"Hull", "250"}).value("ActivateTime", "Hull");
             f.line("ActivateTime", {"Cargo", "1"});
         },
         [](ShipRecord* s) { EXPECT_EQ(s->hull->activateDelay, 250); },
         "activateTime: Malformed line ActivateTime: Hull\n"},
        {"the Tractor Beam activates after 1076 ms whatever the file says",
         [](ShpFile& f) {
             f.resource(ShpResource("Tractor Beam").behaviours("actTractor", "useTractor").off());
             f.line("ActivateTime", {"Tractor Beam", "500"});
         },
         [](ShipRecord* s) {
             EXPECT_EQ(s->tractorBeam->activateDelay, 1076);
             EXPECT_EQ(s->tractorBeam->kindWord, 0);
         },
         nullptr},
        {"RadarSection",
         [](ShpFile& f) {
             // The names here carry no '*': each is looked up among resources and systems, and the
             // kind of the part records where it was found. "Nothing" is left out, which leaves
             // two parts.
             f.radarSection("test_s1.rad", {"Hull", "Engineering", "Nothing"}, "off");
         },
         [](ShipRecord* s) {
             ASSERT_NE(s->radar, nullptr);
             ASSERT_EQ(s->radar->sectionCount, 1);
             const RadarSection* section = s->radar->sections[0];
             EXPECT_EQ(section->on, 0);
             ASSERT_EQ(section->partCount, 2);
             EXPECT_EQ(section->parts[0].kind, kRadarPartResource);
             EXPECT_EQ(section->parts[1].kind, kRadarPartSystem);
             EXPECT_EQ(section->width, 0);  // its picture is missing
             // This width comes from the 4 by 2 base picture that SetUp writes for the damage
             // display.
             EXPECT_EQ(s->radar->width, 4);
         },
         "RadarSection: ship Unnamed: Couldn't find system/resource Nothing\n"},
        {"an unknown key", [](ShpFile& f) { f.value("Warp Factor", "9"); }, [](ShipRecord*) {},
         "Unknown ship function Warp Factor\n"},
        {"a line without a colon", [](ShpFile& f) { f.raw("Nothing here"); }, [](ShipRecord*) {},
         "loadShipSystems: Malformed line (Nothing here)\n"},
        {"a comment", [](ShpFile& f) { f.comment("Name: Ignored"); },
         [](ShipRecord* s) { EXPECT_STREQ(s->name, "Unnamed"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is emptied for each row, so that a message left by an earlier row cannot satisfy
        // this one.
        debugLog().clear();
        ShpFile file = base();
        // The added lines come after those of base(), so the generator, the Hull and the
        // Engineering system exist before a line refers to them.
        c.lines(file);
        ShipRecord* ship = load(file);
        c.check(ship);
        if (c.message) {
            EXPECT_TRUE(logHas(c.message)) << debugLog();
        }
    }
}

// A resource's scene is loaded without the class's texture directory: its
// models find their textures beside themselves.
std::vector<std::string> g_sceneModelTextureDirs;
// Takes the place of the model loader: it notes the texture directory and returns an empty object
// so that the scene can go on loading. Null is noted as "(none)", which keeps it apart from an
// empty directory name.
Object3D* recordSceneModel(const char*, const char* textureDirectory, float, float, float) {
    g_sceneModelTextureDirs.push_back(textureDirectory ? textureDirectory : "(none)");
    return objectCreate();
}

TEST_F(ShipDef, AResourceSceneTakesNoTextureDirectory) {
    dir.write("ships/test/test_dish.lws",
              "LWSC\n1\n\nFirstFrame 0\nLastFrame 0\nFrameStep 1\nFramesPerSecond 10\n\n"
              "LoadObject Objects/dish.lwo\n");
    ShpFile f = base();
    // The class has a texture directory of its own, so the test can tell that it was left out on
    // purpose and was not simply missing.
    f.value("Texture", "tex");
    f.resource(ShpResource("Dish").withScene("test_dish"));
    g_sceneModelTextureDirs.clear();
    testsupport::installGameSceneLoading();
    // The recorder goes in after the game's scene loading has been installed, so it is the model
    // hook in force when the ship loads.
    lwSetLoadObjectHook(recordSceneModel);
    ShipRecord* ship = load(f);
    ShipResource* dish = shipFindResource(ship, "Dish");
    ASSERT_NE(dish, nullptr);
    ASSERT_NE(dish->scene, nullptr);
    EXPECT_STREQ(ship->textureDir, "ships/test/tex");
    EXPECT_EQ(g_sceneModelTextureDirs, std::vector<std::string>{"(none)"});
}

// base() sets no colours, so the value comes from the default. kBlue is what the table holds for
// full blue, index 31.
TEST_F(ShipDef, TheTorpedoDisablingColourStartsAsTheNamedBlue) {
    ShipRecord* ship = load(base());
    EXPECT_EQ(ship->secondaryDisablingColor, kBlue);
}

TEST_F(ShipDef, StandardResourcesAreBoundAndFinished) {
    ShpFile f = base();
    for (const char* name :
         {"Warp", "Impulse", "Sensors", "Comm", "Life Support", "Cloak", "Probe"})
        f.resource(ShpResource(name));
    f.resource(ShpResource("Shields").behaviours("actShields", "useShields", "damResShields"));
    f.resource(ShpResource("ShieldFore").under("Shields"));
    f.resource(ShpResource("Zeltors")).resource(ShpResource("Photons"));
    f.link(true, 200, "Sensors");
    f.value("SecondaryVelocity", "100")
        .value("SecondaryAcceleration", "20")
        .value("SecondaryDissipationRate", "2");
    ShipRecord* ship = load(f);
    // The loader binds resources with these standard names to fields of the ship, and the values
    // checked below were not in the file.
    EXPECT_STREQ(ship->warp->name, "Warp");
    EXPECT_FLOAT_EQ(ship->warp->warpFactor, 4.0f);
    EXPECT_EQ(ship->impulse->kindWord, 4);
    EXPECT_EQ(ship->probe->kindWord, 0);
    for (ShipResource* r : {ship->sensors, ship->comm, ship->lifeSupport, ship->cloak,
                            ship->shields, ship->primaryWeapon, ship->secondaryWeapon})
        ASSERT_NE(r, nullptr);
    EXPECT_TRUE(ship->sensors->flags & kResOn);  // "on", switched on after the last line
    // The mark only lasts through loading: it is cleared once the resource has been switched on.
    EXPECT_FALSE(ship->sensors->flags & kResSwitchOnAfterLoad);
    // Report priorities: sub-resources 100 below, shield sections 4.
    EXPECT_EQ(ship->comm->reportPriority, 50);
    EXPECT_EQ(ship->hull->reportPriority, 3);
    EXPECT_EQ(ship->shields->reportPriority, 3);
    EXPECT_EQ(ship->shields->subResources[0]->reportPriority, 4);
    EXPECT_EQ(ship->warp->reportPriority, 5);
    // The shield section's picture is missing; the section is left empty.
    EXPECT_TRUE(logHas("for shield gfx not found for test, but Unnamed has shields\n"));
    // Either message will do, because which of them appears depends on how far the search for the
    // aft section gets.
    EXPECT_TRUE(logHas("Couldn't find shield section for section ShieldAft\n") ||
                logHas("aft shield gfx not found"));
    // The torpedo lifetime from the dissipation rate is replaced last.
    const i32 lifetime = ship->secondaryLifetime;
    // 12500 ms would be the lifetime from dissipation: the default damage of 25 at a rate of 2 per
    // second lasts 12.5 s.
    EXPECT_NE(lifetime, 12500);
    // The file values scale to 2000/s and 8000/s^2, and the start is a quarter of the top speed,
    // 500/s. Speeding up takes 0.1875 s over 234.375 units and the rest 2.8828 s, so the lifetime
    // is 3070 ms.
    EXPECT_EQ(lifetime, static_cast<i32>(
                            TimeToTravelDistance(6000.0, 2000.0 * 0.25, 2000.0, 8000.0) * 1000.0));
}

TEST_F(ShipDef, ShieldSectionsTakeTheClassPictureOrTheCommonOne) {
    // Each section tries the class's own picture first and then the common one in gfx. Fore has
    // the first, aft has the second, and top has neither.
    picture("ships/test/damage/test_for.pcx", 3, 3);
    picture("gfx/aft.pcx", 2, 2);
    ShpFile f = base();
    f.resource(ShpResource("Shields"));
    for (const char* name : {"ShieldFore", "ShieldAft", "ShieldTop"})
        f.resource(ShpResource(name).under("Shields"));
    ShipRecord* ship = load(f);
    ASSERT_NE(ship->radar, nullptr);
    const RadarSection* fore = ship->radar->shieldSections[0];
    const RadarSection* aft = ship->radar->shieldSections[1];
    ASSERT_TRUE(fore && aft);
    // The stored name shows where the picture came from: the class prefix with .rad, or the plain
    // section name with .gfx.
    EXPECT_STREQ(fore->picture, "test_for.rad");
    EXPECT_EQ(fore->width, 3);
    EXPECT_STREQ(aft->picture, "aft.gfx");
    // The section points at the ship's resource itself, so damage to that resource can be read
    // through it.
    EXPECT_EQ(aft->parts[0].part, shipFindResource(ship, "ShieldAft"));
    EXPECT_EQ(ship->radar->shieldSections[4], nullptr);  // top: no picture
    EXPECT_TRUE(logHas("top shield gfx not found for test, but Unnamed has shields\n"));
}

TEST_F(ShipDef, WeaponSubResourcesAreOrderedAndShareTheWeaponsValues) {
    ShpFile f = base();
    f.resource(ShpResource("Zeltors"));
    // The order is mixed up on purpose, and "Zeltors4" lacks the blank before its number.
    for (const char* name : {"Zeltors4", "Zeltors 2", "Zeltors 1", "Zeltors 3"})
        f.resource(ShpResource(name).under("Zeltors"));
    f.resource(ShpResource("Photons")).resource(ShpResource("Photons 2").under("Photons"));
    f.resource(ShpResource("Photons 3").under("Photons"));
    f.line("Recharge", {"Zeltors", "300"}).line("DamageModifier", {"Zeltors", "2"});
    ShipRecord* ship = load(f);
    std::vector<std::string> order;
    for (int i = 0; i < ship->primaryWeapon->subCount; ++i)
        order.push_back(ship->primaryWeapon->subResources[i]->name);
    // The numbered names are sorted. The misnamed one is reported but kept, and ends up last.
    EXPECT_EQ(order, (std::vector<std::string>{"Zeltors 1", "Zeltors 2", "Zeltors 3", "Zeltors4"}));
    // Recharge and DamageModifier named only the weapon. Its sub-resources take the values over,
    // the misnamed one included.
    EXPECT_FLOAT_EQ(ship->primaryWeapon->subResources[3]->rechargeTime, 300.0f);
    EXPECT_FLOAT_EQ(ship->primaryWeapon->subResources[0]->damageModifier, 2.0f);
    EXPECT_TRUE(logHas("Zeltors subresource Zeltors4 not named correctly\n"));
    // Photons has parts 2 and 3 but no 1, and the gap in the numbering is reported.
    EXPECT_TRUE(logHas("Couldn't find 'Photons 1' subresource in secondary weapon resource\n"));
}

TEST_F(ShipDef, ASubResourceNamedBeforeABlankAndItsParentIsNumbered) {
    // "Zeltors 2 (Zeltors)": the name is the text before '(', blank included.
    const char* tail = ":actLife:useLife:default:default:500:10:on\n";
    std::string text = base().text();
    text += std::string("Resource: Zeltors") + tail;
    text += std::string("Resource: Zeltors 2 (Zeltors)") + tail;
    text += std::string("Resource: Zeltors 1 (Zeltors)") + tail;
    ShpFile f;
    // The whole text goes in as one raw block, so the blanks before the parentheses reach the
    // loader exactly as written.
    f.raw(text);
    ShipRecord* ship = load(f);
    ASSERT_NE(ship->primaryWeapon, nullptr);
    ASSERT_EQ(ship->primaryWeapon->subCount, 2);
    // The blank stays in the stored name, yet the parts are still recognised by number and sorted,
    // with no complaint in the log.
    EXPECT_STREQ(ship->primaryWeapon->subResources[0]->name, "Zeltors 1 ");
    EXPECT_STREQ(ship->primaryWeapon->subResources[1]->name, "Zeltors 2 ");
    EXPECT_FALSE(logHas("subresource in primary weapon resource"));
}

// A missing file is not an error that stops the load: the ship keeps no resources and is renamed,
// so its old name is gone.
TEST_F(ShipDef, AnUnopenableFileMakesTheExternalCamera) {
    ShipRecord* ship = makeShip("Somebody");
    loadShipSystems(ship, "ships/none/none.shp");
    EXPECT_STREQ(ship->name, "External Camera");
    EXPECT_EQ(ship->resourceCount, 0);
}

TEST_F(ShipDef, DamagedDefinitionsLoadWhatIsValid) {
    ShpFile f;
    f.raw("Name: " + std::string(300, 'x'));       // overlong: its rest reads as a line of its own
    f.raw("Generator: Main");                      // missing fields
    f.raw("Generator: Main:100:-5:0");             // a slot count out of range
    f.raw("Primary: 10:Hull");                     // before any generator
    f.raw("Resource: Hull:actLife:useLife");       // missing fields
    f.raw("Resource: Sub(Ghost):a:b:c:d:1:1:on");  // an unknown parent
    f.raw("Recharge:");
    f.raw("DeathCondition: (");
    f.raw("RadarSection:");
    f.raw("AnimSpeed:");
    f.raw("PrimaryDissipationRate: -3");
    f.raw("ZeltorColor: 9e99,nan,-inf");
    f.raw("NumTorpedoes: 99999999999999");
    // A valid line at the very end shows that the reader got past all the damaged ones.
    f.raw("Class: Good");
    ShipRecord* ship = load(f);
    EXPECT_STREQ(ship->className, "Good");
    // The name field keeps 31 characters, and the rest of the 300 is cut off.
    EXPECT_EQ(std::string(ship->name), std::string(31, 'x'));
    // Neither Generator line was good enough to create a generator, so the Primary line after them
    // has nothing to connect.
    EXPECT_EQ(ship->primaryGenerator, nullptr);
    EXPECT_EQ(ship->resourceCount, 0);
    // Only the start of each message is compared, because the ship's name follows it and that is
    // now the row of x's.
    EXPECT_TRUE(logHas("primary: ship"));
    EXPECT_TRUE(logHas("Resource: ship"));
}

TEST_F(ShipDef, TheFullViewOptionSelectsTheFullViewScreen) {
    ScreenFile screen;
    screen.background("bridge.pcx");
    dir.write("screens/main.sdf", screen.text());
    dir.write("screens/wide.sdf", screen.text());
    ShpFile f = base();
    f.line("Screen", {"Bridge", "main.sdf"}).line("Screen", {"Fullview", "wide.sdf"});
    f.value("SelectScreen", "Bridge");
    EXPECT_STREQ(load(f)->screens->current->name, "Bridge");
    // The flag is set between the two loads. The definition is the same both times and still
    // selects Bridge, so the change to Fullview comes from the option alone.
    optionsSetFlag(0x80);
    EXPECT_STREQ(load(f)->screens->current->name, "Fullview");
}

TEST_F(ShipDef, EveryScreenWordReachesItsCallWithScaledRectangles) {
    // Screen files are laid out for 640 x 480. At 800 x 600 each coordinate grows by a factor of
    // 1.25.
    windowSetScreenSize(800, 600);
    ScreenFile s;
    s.raw("# a comment").raw("lonelyword");
    s.background("bridge.pcx");
    // Regions are lists of points, not rectangles: four numbers make two points here, and the next
    // line has one. They are kept unscaled, so points[2] is still 30.
    s.region("helm", {10, 20, 30, 40}, "Helm", "Steer", 3);
    s.region("nav", {1, 2}, "Nav", "Go", 0);
    s.view3d({0, 0, 640, 480}, "space");
    s.interface("radar1", 7, {1, 2, 64, 48}, "frame.pcx");
    // An empty picture name is stored as a null frameName, not as an empty string.
    s.interface("panel", 2, {100, 100, 32, 24}, "");
    s.modes("radar", "radar1", 2, {"r1", "r2", "r3", "r4", "r5", "r6"});
    s.modes("playerDamage", "panel", 1)
        .modes("targetDamage", "panel", 1)
        .modes("submenu", "panel", 3);
    s.modes("billboard", "panel", 0x8000).modes("alert", "panel", 0, {"a", "b", "c"});
    s.modes("speed", "panel", 0, {"s1", "s2", "s3", "s4"})
        .raw("zeltor panel 0 0")
        .modes("fzeltor", "panel", 0);
    s.modes("photon", "panel", 0, {"p"}).modes("fphoton", "panel", 0, {"fp"});
    // The last of these words names an interface that the screen does not have. It is reported,
    // and the other words are not affected.
    s.modes("fnumphoton", "panel", 0).modes("numphoton", "panel", 0).modes("numphoton", "ghost", 0);
    // The second movie joins the group "crew" that was just made. "band" was never made, so its
    // movie is dropped with a message.
    s.bridgeAnim("crew", 320, 240, "crew1")
        .addBridgeAnim("crew", "crew2")
        .addBridgeAnim("band", "x");
    s.anim({64, 48, 128, 96}, "blink.flc");
    dir.write("screens/main.sdf", s.text());
    ShipRecord* ship = makeShip();
    shipReadScreenFile(ship, "Bridge", "main.sdf");
    // A screen file that cannot be found is logged, and the screen read before it is still
    // complete.
    shipReadScreenFile(ship, "Other", "absent.sdf");
    EXPECT_TRUE(logHas("Couldn't find screen definition file absent.sdf\n"));
    EXPECT_TRUE(logHas("numphoton: couldn't install to region ghost for screen Bridge\n"));
    EXPECT_TRUE(logHas("Didn't find bridge anim group band\n"));

    const BridgeScreen* screen = shipFindScreen(ship, "Bridge");
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(screen->background, "bridge.pcx");
    ASSERT_EQ(screen->regionCount, 2);
    EXPECT_EQ(screen->regions[0].pointCount, 2);
    EXPECT_EQ(screen->regions[0].points[2], 30);
    EXPECT_STREQ(screen->regions[0].text2, "Steer");
    EXPECT_EQ(screen->regions[0].value, 3);
    ASSERT_NE(screen->view, nullptr);
    EXPECT_EQ(screen->view->width, 800);
    EXPECT_EQ(screen->view->height, 600);
    EXPECT_STREQ(screen->view->name, "space");
    ASSERT_EQ(screen->interfaceCount, 2);
    const BridgeInterface& radar = screen->interfaces[0];
    // Positions are rounded up: 1439 / 640 gives 2, where plain division of 800 by 640 would give
    // 1.
    EXPECT_EQ(radar.x, 2);  // (800 x 1 + 639) / 640
    EXPECT_EQ(radar.width, 80);
    EXPECT_EQ(radar.height, 60);
    EXPECT_EQ(radar.kind, 7);
    EXPECT_STREQ(radar.frameName, "frame.pcx");
    // The number in the radar word is shifted above the mode bits by multiplying it with 32768, so
    // one field holds both the mode and its setting.
    EXPECT_EQ(radar.validModes, 2u * 32768u | kModeRadar);
    ASSERT_EQ(radar.graphicCount, 6);
    EXPECT_STREQ(radar.graphicNames[5], "r6");
    EXPECT_EQ(radar.window, -1);
    const BridgeInterface& panel = screen->interfaces[1];
    EXPECT_EQ(panel.frameName, nullptr);
    // Modes add up when several words name the same interface. The submenu's 3 appears multiplied
    // by 16777216, while the billboard's 0x8000 goes in unchanged.
    EXPECT_EQ(panel.validModes, kModePlayerDamage | kModeTargetDamage | kModeSubmenu |
                                    kModeBillboard | kModeAlert | kModeSpeed | kModeZeltor |
                                    kModeFZeltor | kModePhoton | kModeFPhoton | kModeFNumPhoton |
                                    kModeNumPhoton | 2097152u | 262144u | 3u * 16777216u | 0x8000u);
    EXPECT_EQ(panel.graphicCount, 3);  // the first word with pictures keeps them
    EXPECT_STREQ(panel.graphicNames[0], "a");
    ASSERT_EQ(screen->animCount, 1);
    EXPECT_EQ(screen->anims[0].movieCount, 2);
    EXPECT_EQ(screen->anims[0].x, 400);
    EXPECT_EQ(screen->anims[0].shown, -1);
    ASSERT_EQ(screen->displayCount, 1);
    // Element 2 is the width: 128 x 1.25 = 160.
    EXPECT_EQ(screen->displays[0].rect[2], 160);
    EXPECT_STREQ(screen->displays[0].file, "blink.flc");
    // The interface that shows mode 2 is the one a target change redraws.
    shipSelectScreen(ship, "Bridge");
    // The mode is set by hand because no window was opened here. The radar shows something else,
    // so it must stay unmarked.
    screen->interfaces[1].currentMode = kModeTargetDamage;
    shipMarkInterfaceDirty(ship, kModeTargetDamage);
    EXPECT_EQ(screen->interfaces[1].dirty, 1);
    EXPECT_EQ(screen->interfaces[0].dirty, 0);
}

TEST_F(ShipDef, FullScreenListsRefuseOneMoreEntry) {
    ShipRecord* ship = makeShip();
    // No screen name is given, so the region goes to the current screen, which is where the test
    // picks it up on the next line.
    ASSERT_EQ(shipAddRegion(ship, nullptr, "helm", 1, 2), 1);
    BridgeScreen* screen = ship->screens->current;
    // A region holding as many points as its 16-bit count can.
    BridgeRegion& helm = screen->regions[0];
    // The points are exchanged for a block from the tracked allocator, so that the ship's own
    // cleanup could free it like the original.
    SHIP_FREE(helm.points);
    helm.points = static_cast<i16*>(TRACKED_MALLOC(sizeof(i16) * 2 * 32767));
    helm.pointCount = 32767;
    // One more point would take the signed 16-bit count from 32767 to a negative number. The call
    // returns 0 and leaves the count alone.
    EXPECT_EQ(shipAddRegion(ship, nullptr, "helm", 3, 4), 0);
    EXPECT_EQ(helm.pointCount, 32767);
    // A screen holding as many regions as its 16-bit count can.
    SHIP_FREE(helm.points);
    // helm refers to an entry of this array, so its points are freed first, and helm must not be
    // used after this line.
    SHIP_FREE(screen->regions);
    screen->regions = static_cast<BridgeRegion*>(TRACKED_MALLOC(sizeof(BridgeRegion) * 65535));
    // Zeroed entries have null pointers and no points, so a search through the regions or a
    // cleanup finds nothing stale in them.
    std::memset(static_cast<void*>(screen->regions), 0, sizeof(BridgeRegion) * 65535);
    // 65535 is the largest unsigned 16-bit count; another region would wrap it to 0 and lose track
    // of the whole array.
    screen->regionCount = 65535;
    EXPECT_EQ(shipAddRegion(ship, nullptr, "one more", 1, 1), 0);
    EXPECT_EQ(screen->regionCount, 65535);
    EXPECT_TRUE(logHas("shipAddRegion: no room for region one more\n")) << debugLog();
    EXPECT_TRUE(logHas("shipAddRegion: region helm holds no more points\n"));
}

TEST_F(ShipDef, AnInterfaceMayComeWithoutItsFramePicture) {
    ScreenFile s;
    // The first line stops after a full rectangle and is accepted. The second has three numbers
    // instead of four and is refused, so one interface remains.
    s.raw("interface bare 3 10,20,30,40").raw("interface short 3 10,20,30");
    dir.write("screens/bare.sdf", s.text());
    ShipRecord* ship = makeShip();
    shipReadScreenFile(ship, "Bridge", "bare.sdf");
    const BridgeScreen* screen = shipFindScreen(ship, "Bridge");
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->interfaceCount, 1);
    EXPECT_STREQ(screen->interfaces[0].name, "bare");
    EXPECT_EQ(screen->interfaces[0].frameName, nullptr);
    EXPECT_EQ(screen->interfaces[0].height, 40);
    EXPECT_TRUE(logHas("shipReadScreenFile: Malformed line interface short 3 10,20,30\n"));
}

}  // namespace
}  // namespace shiptest

namespace shiptest {
namespace {

// Takes one text through the whole chain: the parser splits it into files, the test writes them
// below the data directory, and the game's loader reads the ship and its screen back.
TEST_F(ShipDef, AClassDescriptionBuildsADirectoryTheGameReads) {
    const char* description = R"(# a class in one text
class wasp
ship wasp
Name: Wasp
Resource: Hull :actLife:useLife:default:default:1000:0:on
Screen: Bridge:waspbr.sdf
end
screen waspbr
background waspbr.pcx
3d 0,0,640,480,space
end
dmg wasp
area Hull | Engineering
part 0 1 1
end
suborder
Hull: resource
end
)";
    std::string error;
    const auto files = shipwriter::parseClassDescription(description, &error);
    // An empty error means success; the parser reports its failures through this string.
    ASSERT_EQ(error, "");
    std::vector<std::string> paths;
    for (const auto& [path, text] : files) {
        paths.push_back(path);
        dir.write(path, text);
    }
    // The files come out in the order of their blocks, so files[0] below is the ship definition.
    EXPECT_EQ(paths, (std::vector<std::string>{"ships/wasp/wasp.shp", "screens/waspbr.sdf",
                                               "ships/wasp/wasp.dmg", "ships/suborder.txt"}));
    // The blank before the colon is part of the resource name, so a parser that trimmed it would
    // change which resource the ship gets.
    EXPECT_NE(files[0].second.find("Hull :actLife"), std::string::npos);  // the blank stays
    ShipRecord* ship = makeShip();
    copyTextField(ship->classDir, "wasp");
    loadShipSystems(ship, "ships/wasp/wasp.shp");
    EXPECT_STREQ(ship->name, "Wasp");
    EXPECT_EQ(ship->hull, nullptr);  // "Hull " is another name
    ASSERT_NE(shipFindScreen(ship, "Bridge"), nullptr);
    EXPECT_STREQ(shipFindScreen(ship, "Bridge")->background, "waspbr.pcx");

    // Line numbers start at 1. A block without its end is reported at the last line of the text.
    // For the dmg block the outer number is the line of its end, and the inner one counts from the
    // first line inside the block.
    const std::pair<const char*, const char*> bad[] = {
        {"ship wasp\nend\n", "line 1: ship before any class"},
        {"class wasp\nship wasp\nName: x\n", "line 3: ship block without end"},
        {"class wasp\nhangar big\nend\n", "line 2: unknown block hangar"},
        {"class wasp\ndmg wasp\npart\nend\n", "line 4: line 1: part without an index"},
    };
    for (const auto& [text, message] : bad) {
        // error is shared by all rows and still holds the previous message, so each call has to
        // replace it.
        shipwriter::parseClassDescription(text, &error);
        EXPECT_EQ(error, message);
    }
}

}  // namespace
}  // namespace shiptest
