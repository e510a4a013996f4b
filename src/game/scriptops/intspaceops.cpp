/*
 * Turns script arguments into ships, space objects and star-system locations and hands them to the
 * ship, warp and space code, pushing handles, names or numbers back where a script expects an
 * answer. A location comes from a system name, from nine integers or from a numbered warp
 * reference; the move operations then end in placeAt, the warp ones in the calls of the warp code.
 * The reference table and the system-name list live in g_space and outlast a single operation.
 * Lookups that end in opError count on it not returning, because the pointer they tested is used
 * straight afterwards.
 */
#include "game/scriptops/intspaceops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "krx/core/location.h"
#include "krx/gfx/color.h"
#include "script/intargs.h"
#include "script/intship.h"
#include "ship/control/control.h"
#include "ship/core/ship.h"
#include "ship/effects/warp.h"
#include "space/world/galaxy.h"
#include "space/world/objdef.h"
#include "space/world/objmgr.h"
#include "space/world/starfield.h"
#include "space/world/starsys.h"

namespace {

constexpr int kSlotSize = 32;  // bytes of a system-name slot
// Means "the system only" when a script places something, and is also what getWarpTargetPlanet
// answers for a ship without a destination, so a script can't tell that case from a destination
// that itself holds -1.
constexpr int kNoPlanet = -1;
constexpr float kColourScale = 31.0f;
// The highest value of a five-bit component. It must stay below 32, or one colour would spill into
// the next in the sum that opSpaceSetColor builds.
constexpr int kColourMax = 31;

using NameSlot = std::array<char, kSlotSize>;

// State common to all script programs: no operation looks at the program to choose a table, so a
// name added by one program is seen by the others.
struct IntspaceopsState {
    std::vector<WarpDestination> references;  // reference n is entry n - 1
    // Kept in the order of adding, with duplicates allowed.
    std::vector<NameSlot> systemNames;
};
IntspaceopsState g_space;

// ---- shared pieces -----------------------------------------------------------

// A location of nine script integers from argument `first` on, each kept
// to 0-15, with the quadrant as given.
GalaxyLocation locationOf(const OpArgs& a, int first) {
    // Argument order is three quadrant, three sector and three system integers. The mask keeps the
    // low four bits instead of limiting the value: 17 becomes 1 and -1 becomes 15. raw does no
    // type check of its own here, so callers test the arguments as integers beforehand.
    GalaxyLocation where{};
    for (int i = 0; i < 3; ++i) {
        where.quadrant[i] = a.raw(first + i) & 15;
        where.sector[i] = a.raw(first + 3 + i) & 15;
        where.system[i] = a.raw(first + 6 + i) & 15;
    }
    return where;
}

// The nine location arguments and the planet of movetoqss and setwarpqss.
GalaxyLocation popQssArguments(const OpArgs& a, int first, i32* planet) {
    *planet = a.integer(first + 9, "Invalid planet given to getWarpQSSName");
    // Starts at 1, not at `first`, so that the handle in front of the location is tested too. With
    // first = 2 the planet is argument 11 and the loop covers 1 to 10, which is why the callers
    // may then read argument 1 with raw.
    for (int n = 1; n < first + 9; ++n) a.integer(n, "Invalid arg given to getWarpQSSName");
    return locationOf(a, first);
}

// Puts a ship or space object in a star system and, unless the planet is
// -1, at that body of it. Ships and objects are told apart by the handle's
// tag, then the entry must be of that kind; anything else is left alone.
// Only places are set: no body or ship is given a velocity.
void placeAt(u32 handle, const GalaxyLocation& where, int planet) {
    // where.quadrant is not read in this function; sector and system alone decide the place.
    const i32 quadrant[3] = {0, 0, 0};  // every location here lies in quadrant 0
    Point3D at{0.0f, 0.0f, 0.0f};
    // The ship tag has to match in all its bits, while one common bit is enough for the object tag
    // below. Keep the ship test first: if the tags share a bit, the other order would treat ships
    // as objects.
    if ((handle & kTagShip) == kTagShip) {
        ShipRecord* ship = interpretGetShip(handle);
        if (!ship) return;
        shipSetLocation(ship, quadrant, where.sector, where.system);
        // The system is already changed at this point, so with -1 the ship moves to the new system
        // and no new coordinates are set here.
        if (planet == kNoPlanet) return;
        spaceGetPlanetPosition(quadrant, where.sector, where.system, planet, &at);
        shipSetPosition(ship, at.x, at.y, at.z);
    } else if (handle & kTagObject) {
        // The same two steps as for a ship, system first and then the body's position.
        SpaceObject* object = interpretFindObj(handle);
        if (!object) return;
        objmgrSetLocation(object, where.sector, where.system);
        // An entry without a 3D object has nothing that could take a position, so it gets the new
        // system alone.
        if (planet == kNoPlanet || !object->object) return;
        spaceGetPlanetPosition(quadrant, where.sector, where.system, planet, &at);
        objectSetPositionV(object->object, &at);
    }
}

const char* systemNameAt(const i32 quadrant[3], const i32 sector[3], const i32 system[3]) {
    return spaceGetSystemName(quadrant, sector, system, nullptr);
}

// ---- space objects and star systems ------------------------------------------

void opLoadObject(ScriptProgram* p) {
    const ScriptValue v = opPop(p);
    // Exactly a string constant or a heap string.
    if (v.tag != kTagString && v.tag != kTagHeapString)
        opError("Invalid type given to loadobject %d", v.tag);
    const std::string name = opText(p, v);
    const char* directory = objmgrGetDirectoryByName(name.c_str());
    // An unknown name gives no directory, and creation is then skipped; both that and a failed
    // creation end in the same error. A new object starts at the origin, and a script has to place
    // it afterwards, for instance with moveto.
    SpaceObject* object = directory ? objmgrCreate(directory, 0.0f, 0.0f, 0.0f) : nullptr;
    if (!object) opError("Couldn't load object %s\n", name.c_str());
    opPushInt(p, static_cast<i32>(interpretGetObjectHandle(object)));
}

void opFindObj(ScriptProgram* p) {
    const std::string name = opPopString(p, "Invalid arg 1 to findobj");
    opPushInt(p, static_cast<i32>(interpretFindObjHandle(name.c_str())));
}

void opObjectGetName(ScriptProgram* p) {
    const i32 handle = opPopInt(p, "Invalid arg 1 given to objectGetName");
    // A handle that names no object is no error here: null is passed on as the text.
    const SpaceObject* object = interpretFindObj(static_cast<u32>(handle));
    opPushTextOrZero(p, object ? object->name : nullptr);
}

const SpaceObject* firstSun() { return objmgrFindType(nullptr, kObjSun); }

// Number 0 asks for the sun and other numbers for the planet whose record index is equal to it. If
// nothing fits, the answer is 0 and not an error, so a script has to test the handle before using
// it.
void opGetPlanet(ScriptProgram* p) {
    const i32 number = opPopInt(p, "Invalid arg 1 to getplanet");
    const SpaceObject* found = nullptr;
    if (number == 0) {
        // Takes the first sun found without asking for the kObjInSystem flag, unlike the planet
        // search below and getsunnumber.
        found = firstSun();
    } else {
        // Only the star system's own planets carry a planet record.
        for (const SpaceObject* o = objmgrFindType(nullptr, kObjPlanet); o && !found;
             o = objmgrFindType(o, kObjPlanet)) {
            const auto* data = static_cast<const PlanetData*>(objmgrGetPlanetData(o));
            // The flag is tested before the record is read, and the null test guards the index.
            // Setting `found` ends the loop, so the first of several planets with the same index
            // wins.
            if ((o->flags & kObjInSystem) && data && data->recordIndex == number) found = o;
        }
    }
    opPushInt(p, found ? static_cast<i32>(interpretGetObjectHandle(found)) : 0);
}

void opGetSunNumber(ScriptProgram* p) {
    // The second field of the sun's record: the number of bodies around it.
    const SpaceObject* sun = firstSun();
    // Without a sun, without the flag or without a record the count is 0, the same answer as for a
    // sun that has no bodies.
    const auto* data = sun && (sun->flags & kObjInSystem)
                           ? static_cast<const SunData*>(objmgrGetPlanetData(sun))
                           : nullptr;
    opPushInt(p, data ? data->childCount : 0);
}

void opGetSystemName(ScriptProgram* p) {
    const i32 handle = opPopInt(p, "getSystemName: invalid arg 1");
    const ShipRecord* ship = interpretShipOf(handle);
    if (!ship) opError("getSystemName: couldn't find ship");
    const GalaxyLocation& at = ship->location;
    opPushTextOrZero(p, systemNameAt(at.quadrant, at.sector, at.system));
}

// A colour component of 0-1 on the 0-31 scale, kept inside it so that the
// inverse colour map is never read outside.
int colourComponent(float value) {
    // Scaling comes before clamping, so input outside 0-1 is allowed: 2.0 gives 62 and ends at 31,
    // -1.0 gives -31 and ends at 0.
    return std::clamp(opTruncate(static_cast<double>(value * kColourScale)), 0, kColourMax);
}

void opSpaceSetColor(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const int red = colourComponent(a.number(1, "spacesetcolor"));
    const int green = colourComponent(a.number(2, "spacesetcolor"));
    const int blue = colourComponent(a.number(3, "spacesetcolor"));
    // Tested after scaling, so very dark colours count as black too: 0.03 in all three components
    // gives 0.93, which truncates to 0. Fog value 0 is passed directly, without going through the
    // colour map.
    if (red == 0 && green == 0 && blue == 0) {
        spaceSetFog(0);
        return;
    }
    // Packs five bits each, red highest. Red 1.0, green 0.5 and blue 0 become 31, 15 and 0, and so
    // 31 * 1024 + 15 * 32 = 32224. As the components end at 31, the sum can't pass 32767.
    spaceSetFog(color_rgb15_to_index(red * 1024 + green * 32 + blue));
}

// ---- placement -----------------------------------------------------------------

void opMoveTo(ScriptProgram* p) {
    // The arguments are tested from the last to the first, so with several wrong ones the script
    // sees the message for the last.
    const OpArgs a(p, 3);
    const i32 planet = a.integer(3, "Invalid arg 3 given to moveto");
    const std::string& name = a.string(2, "Invalid arg 2 given to moveto");
    const i32 handle = a.integer(1, "Invalid arg 1 given to moveto");
    GalaxyLocation where{};
    // Fills `where` on success. An unknown name ends the operation before placeAt, so nothing is
    // moved halfway.
    if (!spaceFindSystem(name.c_str(), where.quadrant, where.sector, where.system))
        opError("Unknown system %s", name.c_str());
    placeAt(static_cast<u32>(handle), where, planet);
}

void opMoveToQss(ScriptProgram* p) {
    const OpArgs a(p, 11);
    i32 planet = 0;
    // The location starts at argument 2, after the handle, and the planet is argument 11. This
    // call must come before raw(1), since it is what tests the handle's type.
    const GalaxyLocation where = popQssArguments(a, 2, &planet);
    placeAt(static_cast<u32>(a.raw(1)), where, planet);
}

void opMoveToWarpTarget(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const i32 planet = a.integer(3, "Invalid arg 3 given to setwarptarget");
    const i32 reference = a.integer(2, "Invalid arg 2 given to setwarptarget");
    const i32 handle = a.integer(1, "Invalid arg 1 given to setwarptarget");
    const WarpDestination* d = intspaceopsWarpReference(reference);
    // A reference without an entry leaves the ship or object where it is, with no message to the
    // script.
    if (!d) return;
    placeAt(static_cast<u32>(handle), galaxyLocationKept(d->sector, d->system), planet);
}

// ---- warp destinations and warps ----------------------------------------------

void opSetWarpName(ScriptProgram* p) {
    // Sets the destination without starting a warp. A handle that names no ship only writes a
    // debug line, so the script goes on running, while a wrong argument type is still an error.
    const OpArgs a(p, 3);
    const i32 planet = a.integer(3, "Invalid arg 3 given to setWarpName");
    const std::string& name = a.string(2, "Invalid arg 2 given to setWarpName");
    const i32 handle = a.integer(1, "Invalid arg 1 given to setWarpName");
    ShipRecord* ship = interpretShipOf(handle);
    if (!ship) {
        opDebug("setwarpname: couldn't find ship\n");
        return;
    }
    GalaxyLocation where{};
    // The lookup decides between two calls of the same function: a known system is set with the
    // script's planet, and null sector and system stand for "no destination".
    if (spaceFindSystem(name.c_str(), where.quadrant, where.sector, where.system))
        warpSetDestination(ship, where.sector, where.system, planet);
    else
        warpSetDestination(ship, nullptr, nullptr, 0);  // an unknown system clears it
}

void opSetWarpTarget(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const i32 planet = a.integer(3, "Invalid arg 3 given to setwarptarget");
    const i32 reference = a.integer(2, "Invalid arg 2 given to setwarptarget");
    const i32 handle = a.integer(1, "Invalid arg 1 given to setwarptarget");
    ShipRecord* ship = interpretShipOf(handle);
    if (!ship) {
        opDebug("setwarptarget: couldn't find ship\n");
        return;
    }
    const WarpDestination* d = intspaceopsWarpReference(reference);
    if (!d) return;
    // d points into the reference vector, whose entries move when it grows. The local copy stays
    // valid during the call whatever happens to the table. The planet comes from the script's
    // third argument, not from the one stored in the entry.
    const WarpDestination copy = *d;
    warpSetDestination(ship, copy.sector, copy.system, planet);
}

void opSetWarpQss(ScriptProgram* p) {
    const OpArgs a(p, 11);
    i32 planet = 0;
    const GalaxyLocation where = popQssArguments(a, 2, &planet);
    // raw is enough for the handle because popQssArguments has already tested argument 1 as an
    // integer.
    ShipRecord* ship = interpretShipOf(a.raw(1));
    if (!ship) {
        opDebug("setwarpqss: couldn't find ship\n");
        return;
    }
    warpSetDestination(ship, where.sector, where.system, planet);
}

void opGetWarpTargetName(ScriptProgram* p) {
    const i32 reference = opPopInt(p, "Invalid arg 1 to getWarpTargetName");
    const WarpDestination* d = intspaceopsWarpReference(reference);
    // An unknown reference and a system without a name are not told apart: both reach the push as
    // null.
    opPushTextOrZero(p, d ? systemNameAt(d->quadrant, d->sector, d->system) : nullptr);
}

void opGetWarpQssName(ScriptProgram* p) {
    const OpArgs a(p, 9);
    // All nine are tested before locationOf reads them with raw. There is no handle in front here,
    // so the location starts at argument 1.
    for (int n = 1; n <= 9; ++n) a.integer(n, "Invalid arg given to getWarpQSSName");
    const GalaxyLocation where = locationOf(a, 1);
    opPushTextOrZero(p, systemNameAt(where.quadrant, where.sector, where.system));
}

const WarpDestination* destinationOf(const ShipRecord* ship) {
    // The cast checks nothing at run time: whoever sets the ship's field has to store a
    // WarpDestination there. Null means the ship has no destination, and both callers test for it.
    return static_cast<const WarpDestination*>(ship->warpDestination);
}

void opShipGetWarpName(ScriptProgram* p) {
    const i32 handle = opPopInt(p, "Invalid arg 1 given to shipgetwarpname");
    const ShipRecord* ship = interpretShipOf(handle);
    // Has to push 0 before returning, because the script expects a value from this operation even
    // when the ship is unknown. getWarpTargetPlanet treats the same case as an error instead.
    if (!ship) {
        opDebug("Error invalid ship passed to shipgetwarpname\n");
        opPushInt(p, 0);
        return;
    }
    const WarpDestination* d = destinationOf(ship);
    opPushTextOrZero(p, d ? systemNameAt(d->quadrant, d->sector, d->system) : nullptr);
}

void opGetWarpTargetPlanet(ScriptProgram* p) {
    const i32 handle = opPopInt(p, "Invalid arg 1 given to getWarpTargetPlanet");
    const ShipRecord* ship = interpretShipOf(handle);
    if (!ship) opError("Invalid Ship passed to getwarptargetplanet");
    const WarpDestination* d = destinationOf(ship);
    opPushInt(p, d ? d->planet : kNoPlanet);
}

// warp takes a fourth value, tested as a string and not used; its planet
// is the payload of the third, whatever its type. warpnow takes three, the
// planet an integer.
void engageWarp(ScriptProgram* p, bool now) {
    // The count must fit the operation, since it fixes how many values leave the stack: three for
    // warpnow, four for warp. Taking one too few would leave a value behind for the next
    // operation.
    const OpArgs a(p, now ? 3 : 4);
    const i32 handle = a.integer(1, "Invalid arg 1 to warp");
    const std::string& name = a.string(2, "Invalid arg 2 to warp");
    i32 planet = 0;
    if (now) {
        planet = a.integer(3, "Invalid arg 3 to warp");
    } else {
        a.string(4, "Invalid arg 3 to warp");
        planet = a.raw(3);
    }
    GalaxyLocation where{};
    // The system is looked up before the ship, so if both are wrong the script hears about the
    // system. Both tests come before the engage call, and no warp begins with half its data.
    if (!spaceFindSystem(name.c_str(), where.quadrant, where.sector, where.system))
        opError("Invalid system name passed to warp.");
    ShipRecord* ship = interpretShipOf(handle);
    if (!ship) opError("Invalid ship handle passed to warp.");
    if (now)
        warpEngageToNow(ship, where.sector, where.system, planet);
    else
        warpEngageTo(ship, where.sector, where.system, planet);
}

void opWarp(ScriptProgram* p) { engageWarp(p, false); }
void opWarpNow(ScriptProgram* p) { engageWarp(p, true); }

void opSetWarpSuccess(ScriptProgram* p) {
    const i32 procedure = opPopInt(p, "Invalid arg 1 to setwarpsuccess");
    // The program goes along with the procedure number, as the number means something only within
    // that program. prewarp and setwarpcomplete register their procedures in the same way.
    warpSetSuccessCallback(p, static_cast<u32>(procedure));
}

void opPrewarp(ScriptProgram* p) {
    const i32 procedure = opPopInt(p, "Invalid arg 1 to prewarp");
    warpSetPrewarpCallback(p, static_cast<u32>(procedure));
}

void opSetWarpComplete(ScriptProgram* p) {
    const i32 procedure = opPopInt(p, "Invalid arg 1 to setwarpcomplete");
    warpSetCompleteCallback(p, static_cast<u32>(procedure));
}

// ---- warp arrival points ---------------------------------------------------------

void opSetWarpPosition(ScriptProgram* p) {
    const OpArgs a(p, 4);
    // Braces evaluate from left to right, so x, y and z are tested in that order, and the handle
    // after them.
    const Point3D at{a.number(2, "moveobject"), a.number(3, "moveobject"),
                     a.number(4, "moveobject")};
    const i32 handle = a.integer(1, "Invalid object type given to moveobject");
    ShipRecord* ship = interpretShipOf(handle);
    if (!ship) opError("setwarpposition: Couldn't find ship\n");
    warpSetArrivalPoint(ship, at);
}

void opSetWarpPositionOffset(ScriptProgram* p) {
    const OpArgs a(p, 5);
    const Point3D offset{a.number(3, "setWarpPositionOffset"), a.number(4, "setWarpPositionOffset"),
                         a.number(5, "setWarpPositionOffset")};
    const i32 reference = a.integer(2, "Invalid object type given to setWarpPositionOffset");
    const i32 handle = a.integer(1, "Invalid ship/object type given to setWarpPositionOffset");
    const Object3D* from = interpretGetObject3D(static_cast<u32>(reference));
    // Neither failed lookup stops the operation at once: both are reported to the debug channel
    // first, and the joint test below then raises one error. A call with two bad handles thus
    // leaves two debug lines.
    if (!from) opDebug("couldn't find object %d\n", reference);
    ShipRecord* ship = interpretShipOf(handle);
    if (!ship) opDebug("couldn't find ship %d\n", handle);
    if (!from || !ship) opError("Error moving object in setWarpPositionOffset");
    // The offset is added along the world axes, without regard to how the reference object is
    // turned. An object at x = 500 with offset -20 gives 480. The position is read once, so the
    // point does not follow the object if it moves later.
    warpSetArrivalPoint(ship, Point3D{from->position.x + offset.x, from->position.y + offset.y,
                                      from->position.z + offset.z});
}

void opSetWarpPositionBetween(ScriptProgram* p) {
    const OpArgs a(p, 4);
    const float fraction = a.number(4, "moveBetween");
    const i32 first = a.integer(2, "Invalid obj1 type given to moveBetween");
    const i32 second = a.integer(3, "Invalid obj1 type given to moveBetween");
    const i32 handle = a.integer(1, "Invalid ship/object type given to moveBetween");
    // A handle of 0, or one that names nothing, has no place to take.
    ShipRecord* ship = handle ? interpretShipOf(handle) : nullptr;
    // Positions are taken from any object that has a 3D object behind its handle, while the thing
    // that gets the arrival point must be a ship.
    const Object3D* one = first ? interpretGetObject3D(static_cast<u32>(first)) : nullptr;
    const Object3D* two = second ? interpretGetObject3D(static_cast<u32>(second)) : nullptr;
    if (!ship || !one || !two) opError("Error moving object in moveBetween");
    const Point3D& a1 = one->position;
    const Point3D& b1 = two->position;
    // Fraction 0 gives the first object's position and 1 the second's. With x at 100 and 300, 0.25
    // gives 100 + 0.25 * 200 = 150. The fraction is not limited, so 1.5 gives 400, a point beyond
    // the second object.
    warpSetArrivalPoint(ship,
                        Point3D{a1.x + fraction * (b1.x - a1.x), a1.y + fraction * (b1.y - a1.y),
                                a1.z + fraction * (b1.z - a1.z)});
}

void opShipGetWarpPos(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 axis = a.integer(2, "invalid arg 1 go shipGetWarpPos");
    const i32 handle = a.integer(1, "invalid arg 2 go shipGetWarpPos");
    const ShipRecord* ship = interpretShipOf(handle);
    if (!ship) opError("shipGetWarpPos: Couldn't find ship\n");
    // Needed because the choice below takes z for whatever is neither 0 nor 1; without the test an
    // axis of 7 would quietly answer with z.
    if (axis < 0 || axis > 2) opError("shipGetWarpPos: axis %d is not 0, 1 or 2", axis);
    const Point3D at = warpGetArrivalPoint(ship);
    opPushFloat(p, axis == 0 ? at.x : axis == 1 ? at.y : at.z);
}

// ---- the system-name list ------------------------------------------------------------
// Slots of 32 bytes: a shorter name is zero-padded, a longer one fills the
// slot without a terminator, so slots are always read within their 32
// bytes (compared with the case counting, printed with a precision).

bool slotHolds(const NameSlot& slot, const std::string& name) {
    // At most 32 characters are compared, so a longer name still finds the slot it was cut into: a
    // name of 40 characters matches on its first 32. For the same reason two long names that
    // differ only after that count as one.
    return std::strncmp(slot.data(), name.c_str(), kSlotSize) == 0;
}

void opWarpAddSys(ScriptProgram* p) {
    const std::string name = opPopString(p, "Invalid arg1 passed to warpaddsys");
    // The braces zero the whole slot, which supplies the padding for a shorter name; the copy is
    // limited to the slot's size. No search for an existing entry is made, so adding a name twice
    // gives two slots, and one warpdelsys removes just the first of them.
    NameSlot slot{};
    std::memcpy(slot.data(), name.data(), std::min(name.size(), slot.size()));
    g_space.systemNames.push_back(slot);
}

void opWarpQuerySys(ScriptProgram* p) {
    const std::string name = opPopString(p, "Invalid arg1 passed to warpQuerySys");
    // An empty list gives the same 0 as a name that isn't in it; the difference shows in the debug
    // channel alone.
    if (g_space.systemNames.empty()) {
        opDebug("Syslist doesn't exist: warpquerysys\n");
        opPushInt(p, 0);
        return;
    }
    const bool found = std::any_of(g_space.systemNames.begin(), g_space.systemNames.end(),
                                   [&](const NameSlot& s) { return slotHolds(s, name); });
    opPushInt(p, found ? 1 : 0);
}

// Removes the first slot that holds the name and stops there. A missing name is no script error.
void opWarpDelSys(ScriptProgram* p) {
    const std::string name = opPopString(p, "Invalid arg1 passed to warpdelsys");
    auto& names = g_space.systemNames;
    if (names.empty()) {
        opDebug("Syslist doesn't exist: warpdelsys\n");
        return;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (!slotHolds(names[i], name)) {
            // Written for each slot passed on the way, even if a later one matches: deleting the
            // third of three different names logs this line twice.
            opDebug("String %s not found in: warpdelsys\n", name.c_str());
            continue;
        }
        // Copied because erase moves the following slots down over this one. The copy is needed
        // for both debug lines, the second one when the last slot was removed.
        const NameSlot removed = names[i];
        opDebug("sysNames[i] before memmove: %.32s\n", removed.data());
        // With A, B and C in the list, removing B at index 1 brings C to index 1, and the second
        // debug line then shows C.
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
        // The last slot has nothing after it to move down: it still shows.
        const NameSlot& now = i < names.size() ? names[i] : removed;
        opDebug("sysNames[i] after memmove: %.32s\n", now.data());
        // Must come after the last use of `now`, which may refer to a slot inside the vector:
        // shrinking can move the slots to new memory.
        names.shrink_to_fit();
        return;
    }
}

// Swapping with an empty temporary gives the memory back as well; clear() would empty the list but
// keep its capacity.
void opWarpClearSys(ScriptProgram*) { std::vector<NameSlot>().swap(g_space.systemNames); }

}  // namespace

// The size after adding is the new entry's number, so the first one gets 1. Equal destinations are
// not merged, and single entries are never removed, which keeps numbers already given out valid
// until the reset. Growing the vector may move its entries, so pointers from
// intspaceopsWarpReference must not be held across this call.
i32 intspaceopsAddWarpReference(const WarpDestination& destination) {
    g_space.references.push_back(destination);
    return static_cast<i32>(g_space.references.size());
}

const WarpDestination* intspaceopsWarpReference(i32 reference) {
    // The lower test has to be there for 0, which would pass the size test and then index one
    // before the first entry. With three entries the numbers 1 to 3 are accepted.
    if (reference < 1 || static_cast<size_t>(reference) > g_space.references.size()) return nullptr;
    return &g_space.references[static_cast<size_t>(reference) - 1];
}

int intspaceopsSystemNameCount() { return static_cast<int>(g_space.systemNames.size()); }

// Ties a number and a name to each function. The number is what has to stay as it is for existing
// scripts; a new operation needs one that is not taken yet.
void intspaceopsRegisterOperations() {
    interpretRegisterOperation(0x80A8, "loadobject", opLoadObject);
    interpretRegisterOperation(0x80CF, "findobj", opFindObj);
    interpretRegisterOperation(0x8165, "objectGetName", opObjectGetName);
    interpretRegisterOperation(0x812C, "getplanet", opGetPlanet);
    interpretRegisterOperation(0x812B, "getsunnumber", opGetSunNumber);
    interpretRegisterOperation(0x813A, "getSystemName", opGetSystemName);
    interpretRegisterOperation(0x8168, "spacesetcolor", opSpaceSetColor);
    interpretRegisterOperation(0x810E, "moveto", opMoveTo);
    interpretRegisterOperation(0x810F, "movetoqss", opMoveToQss);
    interpretRegisterOperation(0x8110, "movetowarptarget", opMoveToWarpTarget);
    interpretRegisterOperation(0x8106, "setWarpName", opSetWarpName);
    interpretRegisterOperation(0x8105, "setwarptarget", opSetWarpTarget);
    interpretRegisterOperation(0x8108, "setwarpqss", opSetWarpQss);
    interpretRegisterOperation(0x8104, "getWarpTargetName", opGetWarpTargetName);
    interpretRegisterOperation(0x8107, "getWarpQSSName", opGetWarpQssName);
    interpretRegisterOperation(0x8129, "shipgetwarpname", opShipGetWarpName);
    interpretRegisterOperation(0x811F, "getWarpTargetPlanet", opGetWarpTargetPlanet);
    interpretRegisterOperation(0x80D0, "warp", opWarp);
    interpretRegisterOperation(0x8149, "warpnow", opWarpNow);
    interpretRegisterOperation(0x812D, "setwarpsuccess", opSetWarpSuccess);
    interpretRegisterOperation(0x813F, "prewarp", opPrewarp);
    interpretRegisterOperation(0x8139, "setwarpcomplete", opSetWarpComplete);
    interpretRegisterOperation(0x8130, "setwarpposition", opSetWarpPosition);
    interpretRegisterOperation(0x812E, "setWarpPositionOffset", opSetWarpPositionOffset);
    interpretRegisterOperation(0x812F, "setwarppositionbetween", opSetWarpPositionBetween);
    interpretRegisterOperation(0x8134, "shipGetWarpPos", opShipGetWarpPos);
    interpretRegisterOperation(0x816E, "warpaddsys", opWarpAddSys);
    interpretRegisterOperation(0x816F, "warpQuerySys", opWarpQuerySys);
    interpretRegisterOperation(0x8170, "warpdelsys", opWarpDelSys);
    interpretRegisterOperation(0x8171, "warpclearsys", opWarpClearSys);
}

// Numbering starts again at 1 afterwards, so a reference kept from before may name a different
// destination or none. Destinations already set on ships are not touched.
void intspaceopsReset() { g_space = IntspaceopsState{}; }
