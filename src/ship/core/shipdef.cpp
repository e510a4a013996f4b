/*
 * Builds a ship record from a text definition and frees the parts of it made here. loadShipSystems
 * empties the record, then readLine cuts each line at its first colon and runs the handler that
 * kKeys has for the key. Handlers find generators, resources and systems by name in what has been
 * read so far, so a line must follow the ones it refers to. Work that needs the whole file waits
 * for finish, which ends with the change of units. Screen files have their own reader,
 * shipReadScreenFile, which the Screen key calls while the ship file is still being read.
 */
#include "ship/core/shipdef.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/lw.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/core/textline.h"
#include "krx/files/db.h"
#include "krx/gfx/color.h"
#include "shell/gamefile.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "shell/settings.h"
#include "ship/bridge/screen.h"
#include "ship/combat/damage.h"
#include "ship/core/behaviour.h"
#include "ship/core/condition.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"
#include "ship/weapons/shot.h"

namespace {

// A DeathCondition list is cut to this many names; a longer list on a System line only brings a
// warning.
constexpr int kMaxListNames = 16;
constexpr float kMinRepairTime = 500.0f;  // ms
// Speeds are multiplied by 20 and accelerations by its square, 400, in shipConvertUnits.
constexpr float kSpeedUnits = 20.0f;
constexpr float kAccelerationUnits = 400.0f;
// Lets an integer lifetime field carry a fractional rate: 2.5 is held as 25000.
constexpr float kDissipationScale = 10000.0f;
// Stands for "no cap" when an AnimSpeed line gives one number.
constexpr float kNoAnimCap = 1e10f;
// Report priorities; a sub-resource reports 100 below its parent.
constexpr i32 kPriorityDefault = 50;
constexpr i32 kPriorityVital = 3;
constexpr i32 kPriorityShieldSection = 4;
constexpr i32 kPriorityDrive = 5;
constexpr i32 kPrioritySubStep = 100;

// A definition being read.
struct Loader {
    ShipRecord* ship;
    const char* line;  // the whole line, for messages
    // Set once a DeathCondition name has been found; while it is false, finish marks the hull
    // instead.
    bool deathGiven = false;
    // Entry i belongs to clip i. The names are kept as text because a clip may name a follower
    // that is defined further down; linkClips resolves them.
    std::vector<std::string> clipFollowers;  // the third Animation field per clip
};

// ---- text -------------------------------------------------------------------

// Fields at ':'; each is the exact text up to its ':', the next starts
// after the blanks that follow it.
std::vector<std::string> splitFields(const std::string& value) {
    // Blanks before a colon stay in the field: "a : b" gives "a " and "b". An empty value gives
    // one empty field, so callers may use the first field without a size check.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t colon = value.find(':', start);
        fields.push_back(
            value.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
        while (start < value.size() && (value[start] == ' ' || value[start] == '\t')) ++start;
    }
    return fields;
}

// Names of a comma list, blanks around each removed.
std::vector<std::string> splitList(const std::string& text) {
    // Empty places are kept, so "a,,b" gives three names and an empty text gives one empty name.
    // Callers that cannot use an empty name must test for it.
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        std::string name =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t first = name.find_first_not_of(" \t");
        const size_t last = name.find_last_not_of(" \t");
        names.push_back(first == std::string::npos ? std::string()
                                                   : name.substr(first, last - first + 1));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

// The text between '(' and ')', or false when the value holds no such list.
bool parenthesised(const std::string& value, std::string& inside) {
    const size_t open = value.find('(');
    // The search for ')' starts at the '(' so that a ')' standing earlier in the value is not
    // taken as the end.
    const size_t close = value.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) return false;
    inside = value.substr(open + 1, close - open - 1);
    return true;
}

// Text that does not start with a number gives 0, so a handler cannot tell a bad number from a
// written zero.
float toFloat(const std::string& text) { return std::strtof(text.c_str(), nullptr); }
int toInt(const std::string& text) { return textToInt(text.c_str()); }

// Up to `count` blank-separated floats into `out`; the number read.
int readFloats(const std::string& text, float* out, int count) {
    // Numbers must be separated by blanks: "1 2 3" reads three, but "1,2,3" stops at the comma
    // after one. Entries of out that are not reached keep their old values.
    const char* p = text.c_str();
    int read = 0;
    while (read < count) {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        // strtof leaves end at the start when it finds no number; without this test the loop would
        // not end.
        if (end == p) break;
        out[read++] = v;
        p = end;
    }
    return read;
}

// The copy belongs to the caller; the clip and range names made with it are freed in
// shipFreeClips.
char* ownedText(const std::string& text) { return TRACKED_STRDUP(text.c_str()); }

// Moves the array to a new block one item longer and frees the old one. The count is passed by
// value and the caller raises it, because several parallel arrays can share one count. Items are
// copied as raw bytes, so T must be a plain type such as a number or a pointer.
template <typename T>
void appendTo(T*& array, i32 count, const T& item) {
    auto* grown = static_cast<T*>(TRACKED_MALLOC(sizeof(T) * static_cast<size_t>(count + 1)));
    // An array that is still empty may be null, which memcpy must not be given.
    if (count > 0)
        std::memcpy(static_cast<void*>(grown), array, sizeof(T) * static_cast<size_t>(count));
    grown[count] = item;
    // The old block may go only now, after its items have been copied.
    SHIP_FREE(array);
    array = grown;
}

void malformed(const Loader& d) { debug_printf("loadShipSystems: Malformed line (%s)\n", d.line); }

// ---- resources ---------------------------------------------------------------

void setFlagWithSubs(ShipResource* r, u32 flag) {
    // Reaches the resource and its direct sub-resources, one level deep, unlike
    // reportPriorityTree, which follows the whole tree.
    r->flags |= flag;
    for (int i = 0; i < r->subCount; ++i) r->subResources[i]->flags |= flag;
}

// Keys that mark a resource: a flag on it (and its sub-resources when
// `subs`), or a message naming the key.
void markResource(Loader& d, const std::string& value, u32 flag, bool subs, const char* key) {
    // Works on what exists at this line: a sub-resource defined further down is not reached by the
    // walk. An unknown name is reported and the load goes on.
    ShipResource* r = shipFindResource(d.ship, value.c_str());
    if (!r) {
        debug_printf("%s: ship %s: Couldn't find resource %s\n", key, d.ship->name, value.c_str());
        return;
    }
    if (subs)
        setFlagWithSubs(r, flag);
    else
        r->flags |= flag;
}

void reportPriorityTree(ShipResource* r, i32 priority) {
    // finish passes resources that the ship may not have, so null is accepted.
    if (!r) return;
    r->reportPriority = priority;
    // The step adds up with depth: below a resource at 3 its sub-resources get 103, and theirs get
    // 203.
    for (int i = 0; i < r->subCount; ++i)
        reportPriorityTree(r->subResources[i], priority + kPrioritySubStep);
}

// ---- colours -------------------------------------------------------------------

int colourComponent(float v) {
    // Components outside 0..1 would index beyond the 32 x 32 x 32 table.
    if (!(v >= 0.0f)) v = 0.0f;
    // The negated test above also turns a NaN into 0, so from here the value lies in 0..1 and the
    // cast is defined.
    if (v > 1.0f) v = 1.0f;
    // Cuts downward: 0.5 gives 15, and 1.0 gives 31, the last index of a side of the table.
    return static_cast<int>(v * 31.0f);
}

// Tries the three colour words first, then a comma list of red, green and blue in 0..1. On failure
// it returns false and leaves out as it was, so the ship keeps the colour it had.
bool parseColour(const std::string& value, u8* out) {
    if (host::equalNoCase(value.c_str(), "red")) {
        *out = color_inverse_map[31 << 10];
        return true;
    }
    if (host::equalNoCase(value.c_str(), "green")) {
        *out = color_inverse_map[31 << 5];
        return true;
    }
    if (host::equalNoCase(value.c_str(), "blue")) {
        *out = color_inverse_map[31];
        return true;
    }
    std::vector<std::string> parts = splitList(value);
    if (parts.size() < 3) {
        debug_printf("Invalid photon color %s\n", value.c_str());
        return false;
    }
    // Each component takes five bits of the table index, red highest. "1, 0.5, 0" gives 31, 15 and
    // 0, which is index (31 * 32 + 15) * 32 + 0 = 32224.
    const int r = colourComponent(toFloat(parts[0]));
    const int g = colourComponent(toFloat(parts[1]));
    const int b = colourComponent(toFloat(parts[2]));
    *out = color_inverse_map[(r * 32 + g) * 32 + b];
    return true;
}

// ---- the keys --------------------------------------------------------------------

using KeyFn = void (*)(Loader& d, const std::string& value);

void keyName(Loader& d, const std::string& v) {
    shipSetName(d.ship, v.c_str());
    copyTextField(d.ship->baseName, v.c_str());
}
void keyClass(Loader& d, const std::string& v) { copyTextField(d.ship->className, v.c_str()); }
void keyScale(Loader& d, const std::string& v) { d.ship->scale = toFloat(v); }
void keyMaxAngularAcceleration(Loader& d, const std::string& v) {
    readFloats(v, d.ship->maxAngularAcceleration, 3);
}
void keyMaxAngularVelocity(Loader& d, const std::string& v) {
    // A short list is reported, but the numbers it does have are stored.
    if (readFloats(v, d.ship->maxAngularVelocity, 3) < 3)
        debug_printf("reloadShipSystems:  incorrect angular vel format.\n");
}
void keyMaxVelocity(Loader& d, const std::string& v) { d.ship->maxVelocity = toFloat(v); }
void keyMaxAcceleration(Loader& d, const std::string& v) {
    readFloats(v, d.ship->maxAcceleration, 3);
}

// The first Generator line fills the primary place and the second the secondary one, so their
// order in the file matters.
void keyGenerator(Loader& d, const std::string& v) {
    const std::vector<std::string> f = splitFields(v);
    if (f.size() < 4) {
        debug_printf("Generator: Malformed line %s\n", d.line);
        return;
    }
    const int slots = toInt(f[2]);
    // The slot count is narrowed to 16 bits below; a number outside that range is refused rather
    // than wrapped.
    if (slots < 0 || slots > 0xFFFF) {
        debug_printf("Generator: Malformed line %s\n", d.line);
        return;
    }
    ShipRecord* ship = d.ship;
    // Tested before generatorCreate, so an extra generator is not created and left without an
    // owner.
    if (ship->primaryGenerator && ship->secondaryGenerator) {
        debug_printf("Generator:  Ignoring extra generator (%s)\n", f[0].c_str());
        return;
    }
    ShipGenerator* g =
        generatorCreate(f[0].c_str(), toInt(f[1]), 1.0f, static_cast<u16>(slots), generatorDamage);
    if (!ship->primaryGenerator)
        ship->primaryGenerator = g;
    else
        ship->secondaryGenerator = g;
}

void keyArmorRating(Loader& d, const std::string& v) { d.ship->damageModifier *= toFloat(v); }
void keyHide(Loader& d, const std::string& v) { markResource(d, v, kResHidden, false, "hide"); }
void keyBlowup(Loader& d, const std::string& v) { markResource(d, v, kResBlowup, false, "blowup"); }

void keyRecharge(Loader& d, const std::string& v) {
    const std::vector<std::string> f = splitFields(v);
    if (f.size() < 2) return malformed(d);
    ShipResource* r = shipFindResource(d.ship, f[0].c_str());
    if (!r) {
        debug_printf("recharge: Couldn't find resource %s for ship %s\n", f[0].c_str(),
                     d.ship->name);
        return;
    }
    // For a weapon with sub-resources, orderWeapon later copies this time down to each of them.
    r->rechargeTime = static_cast<float>(toInt(f[1]));
}

// With one field the factor applies to the whole ship and is multiplied in. With two, the first
// field names a part whose own modifier is replaced.
void keyDamageModifier(Loader& d, const std::string& v) {
    ShipRecord* ship = d.ship;
    const std::vector<std::string> f = splitFields(v);
    if (f.size() < 2) {
        ship->damageModifier *= toFloat(v);
        return;
    }
    const float factor = toFloat(f[1]);
    // A leading '*' asks for a system by name, which is how to reach one that shares its name with
    // a resource.
    if (!f[0].empty() && f[0][0] == '*') {
        ShipSystem* s = shipFindSystem(ship, f[0].c_str() + 1);
        if (!s) {
            debug_printf("damageModifier: Couldn't find system %s for ship %s\n", f[0].c_str() + 1,
                         ship->name);
            return;
        }
        s->damageModifier = factor;
        return;
    }
    // Without the star the order of the tests decides who gets a shared name: the primary
    // generator, then a resource, then a system.
    if (ship->primaryGenerator && host::equalNoCase(ship->primaryGenerator->name, f[0].c_str())) {
        ship->primaryGenerator->damageModifier = factor;
    } else if (ShipResource* r = shipFindResource(ship, f[0].c_str())) {
        r->damageModifier = factor;
    } else if (ShipSystem* s = shipFindSystem(ship, f[0].c_str())) {
        s->damageModifier = factor;
    } else {
        debug_printf("damageModifier: Couldn't find resource %s for ship %s\n", f[0].c_str(),
                     ship->name);
    }
}

// Reads name[(parent)] : act : use : damage : repair : repair time : number : on or off, and
// optionally a scene file. The functions are looked up by name. A resource with a parent is
// attached to it, one without goes to the ship.
void keyResource(Loader& d, const std::string& v) {
    ShipRecord* ship = d.ship;
    const std::vector<std::string> f = splitFields(v);
    if (f.size() < 8) {
        debug_printf("loadShipSystem: Resource, malformed line %s\n", d.line);
        return;
    }
    std::string name = f[0];
    ShipResource* parent = nullptr;
    const size_t open = name.find('(');
    if (open != std::string::npos) {
        // Without a closing bracket the rest of the field is taken as the parent's name.
        const size_t close = name.find(')', open);
        const std::string parentName = name.substr(
            open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        // A blank before the bracket stays: "Beam 1 (Beam)" leaves "Beam 1 " with a blank at the
        // end. subNumber allows for this.
        name.resize(open);
        parent = shipFindResource(ship, parentName.c_str());
        // A parent has to be defined on an earlier line. Returning here, before resourceCreate,
        // leaves nothing to free.
        if (!parent) {
            debug_printf("Resource: ship %s: Couldn't find parent system %s\n", ship->name,
                         parentName.c_str());
            return;
        }
    }
    ShipResource* r = resourceCreate(name.c_str(), toInt(f[6]), 1.0f, 2, kCreateEnable,
                                     lookupAct(f[1].c_str()), lookupUse(f[2].c_str()));
    const bool on = host::equalNoCase(f[7].c_str(), "on");
    // Only a mark for now; finish switches the resource on when all lines, the power links among
    // them, have been read.
    if (on) r->flags |= kResSwitchOnAfterLoad;
    r->damage = lookupDamRes(f[3].c_str());
    r->repair = lookupRepair(f[4].c_str());
    float repairTime = toFloat(f[5]);
    // The negated test raises short times and also catches a NaN: 200 becomes 500, and so does a
    // field without a number, which reads as 0.
    if (!(repairTime >= kMinRepairTime)) repairTime = kMinRepairTime;
    r->repairTime = r->repairTimeNominal = repairTime;
    if (parent) {
        resourceAddSubResource(parent, r);
    } else {
        shipAddResource(ship, r);
        // The scene field counts for a top-level resource only; on a sub-resource it is passed
        // over.
        if (f.size() > 8 && !f[8].empty()) {
            // Its models take their textures from beside themselves.
            LwScene* scene = lwLoadScene(nullptr, f[8].c_str());
            if (scene) lwSetClip(scene, 0, 1);
            r->scene = scene;
        }
    }
    // Comes last, so that the function is called on a resource that already has its owner, flags
    // and repair times.
    if (r->act) r->act(r, on ? 1 : 0);
}

void keySystem(Loader& d, const std::string& v) {
    ShipRecord* ship = d.ship;
    const std::vector<std::string> f = splitFields(v);
    // Tested before systemCreate, so a short line creates nothing.
    if (f.size() < 6) return malformed(d);
    ShipSystem* s = systemCreate(f[0].c_str(), toInt(f[1]));
    s->station = lookupDo(f[2].c_str());
    s->damageFn = lookupSysDamage(f[3].c_str());
    s->repair = lookupSysRepair(f[4].c_str());
    float repairTime = toFloat(f[5]);
    // The same floor as for resources: less than 500, or no number, becomes 500.
    if (!(repairTime >= kMinRepairTime)) repairTime = kMinRepairTime;
    s->repairTime = repairTime;
    shipAddSystem(ship, s);
    std::string names;
    // The list is only counted here, and the system stays added when the warning comes.
    if (f.size() > 6 && parenthesised(f[6], names) && splitList(names).size() > kMaxListNames)
        debug_printf("Warning, namelist %s too long\n", f[6].c_str());
}

// Primary and Secondary: [*]maximum : resource.
void addLink(Loader& d, const std::string& v, bool primary) {
    ShipRecord* ship = d.ship;
    const std::vector<std::string> f = splitFields(v);
    if (f.size() < 2) {
        debug_printf("loadShipSystem: Primary, malformed line %s\n", d.line);
        return;
    }
    // Both the resource and a generator must come from earlier lines; if either is not found the
    // line is reported and no link is made.
    ShipResource* r = shipFindResource(ship, f[1].c_str());
    if (!r) {
        debug_printf("%s: ship %s: couldn't find resource %s\n", primary ? "primary" : "secondary",
                     ship->name, f[1].c_str());
        return;
    }
    // "*40" means a maximum of 40 with kLinkStarred set. The star is cut off before the conversion
    // because the number starts behind it.
    const bool starred = !f[0].empty() && f[0][0] == '*';
    const i32 maximum = toInt(starred ? f[0].substr(1) : f[0]);
    // A secondary link falls back on the primary generator when the ship has no second one at this
    // point. A second Generator line therefore has to stand above the Secondary lines that are to
    // draw on it.
    ShipGenerator* g =
        primary ? ship->primaryGenerator
                : (ship->secondaryGenerator ? ship->secondaryGenerator : ship->primaryGenerator);
    if (!g) {
        debug_printf("%s: ship %s: no generator for resource %s\n",
                     primary ? "primary" : "secondary", ship->name, f[1].c_str());
        return;
    }
    // A primary link starts connected, a secondary one does not. The same flags go to the
    // generator's link and to the resource, so the two sides agree.
    u16 flags = primary ? static_cast<u16>(kLinkConnected | kLinkPrimary) : kLinkSecondary;
    if (starred) flags |= kLinkStarred;
    PowerLink* link = generatorAddLink(g, maximum, flags);
    // generatorAddLink can fail; the resource is then left without this link.
    if (link) resourceAttachLink(r, link, flags);
}
void keyPrimary(Loader& d, const std::string& v) { addLink(d, v, true); }
void keySecondary(Loader& d, const std::string& v) { addLink(d, v, false); }

void keyScreen(Loader& d, const std::string& v) {
    const std::vector<std::string> f = splitFields(v);
    if (f.size() < 2) return malformed(d);
    // The whole screen file is read here, before the next line of the ship file.
    shipReadScreenFile(d.ship, f[0].c_str(), f[1].c_str());
}

void keySelectScreen(Loader& d, const std::string& v) {
    // The player's full-screen option wins over the screen the file names.
    shipSelectScreen(d.ship, optionsTestFlag(kOptFullscreen) ? "Fullview" : v.c_str());
}

void keyPhotonColor(Loader& d, const std::string& v) { parseColour(v, &d.ship->secondaryColor); }
void keyZeltorColor(Loader& d, const std::string& v) { parseColour(v, &d.ship->primaryColor); }
void keyZeltorDisablingColor(Loader& d, const std::string& v) {
    parseColour(v, &d.ship->primaryDisablingColor);
}
void keyPhotonDisablingColor(Loader& d, const std::string& v) {
    parseColour(v, &d.ship->secondaryDisablingColor);
}

void keyTexture(Loader& d, const std::string& v) {
    // Needs classDir, which no key sets, so it must be filled before the load: with classDir "abc"
    // the value "red" gives "ships/abc/red".
    const std::string dir = std::string("ships/") + d.ship->classDir + "/" + v;
    copyTextField(d.ship->textureDir, dir.c_str());
}

void keyAnimation(Loader& d, const std::string& v) {
    ShipRecord* ship = d.ship;
    const std::vector<std::string> f = splitFields(v);
    if (f.size() < 2) return malformed(d);
    std::string scene = f[1];
    // Whatever extension the file gives is exchanged at the last dot: "door.lws" becomes
    // "door.scs", and "door" gets the extension added.
    const size_t dot = scene.find_last_of('.');
    if (dot != std::string::npos) scene.resize(dot);
    scene += ".scs";
    // The four clip arrays are parallel and share clipCount, so each must grow by one item before
    // the count is raised.
    const i32 n = ship->clipCount;
    appendTo(ship->clipNames, n, ownedText(f[0]));
    appendTo(ship->clipScenes, n, ownedText(scene));
    // A placeholder until linkClips knows all the clips.
    appendTo(ship->clipNext, n, kNoClip);
    appendTo(ship->clipDirection, n, static_cast<i8>(1));
    ship->clipCount = n + 1;
    // Pushed for every clip, even without a third field, so that the index stays equal to the
    // clip's index.
    d.clipFollowers.push_back(f.size() > 2 ? f[2] : std::string());
}

void keyRange(Loader& d, const std::string& v) {
    ShipRecord* ship = d.ship;
    const std::vector<std::string> f = splitFields(v);
    if (f.size() < 2) return malformed(d);
    const i32 n = ship->rangeCount;
    // The prefix is stored ready to be put in front of a file name: "far" becomes "far/".
    appendTo(ship->rangePrefixes, n, ownedText(f[0] + "/"));
    appendTo(ship->rangeDistances, n, toFloat(f[1]));
    // An empty slot that keeps this array as long as the other two.
    appendTo(ship->rangeScenes, n, static_cast<LwScene*>(nullptr));
    ship->rangeCount = n + 1;
}

void keyPrimaryName(Loader& d, const std::string& v) {
    copyTextField(d.ship->primaryName, v.c_str());
}
void keySecondaryName(Loader& d, const std::string& v) {
    copyTextField(d.ship->secondaryName, v.c_str());
}
void keyPrimaryDamage(Loader& d, const std::string& v) {
    // Stored in 16 bits, so the number should lie in 0..65535; 65536 would be stored as 0.
    d.ship->primaryDamage = static_cast<u16>(toInt(v));
}
void keySecondaryDamage(Loader& d, const std::string& v) {
    d.ship->secondaryDamage = static_cast<u16>(toInt(v));
}
void keyPrimaryEfficiency(Loader& d, const std::string& v) {
    // Stored in 8 bits, so the number should lie in 0..255.
    d.ship->primaryEfficiency = static_cast<u8>(toInt(v));
}
void keySecondaryEfficiency(Loader& d, const std::string& v) {
    d.ship->secondaryEfficiency = static_cast<u8>(toInt(v));
}
void keyPrimaryTracking(Loader& d, const std::string& v) {
    // "yes" sets the flag; another word leaves it as it is and does not clear it.
    if (host::equalNoCase(v.c_str(), "yes")) d.ship->primaryFlags |= kWeaponTracking;
}
void keySecondaryTracking(Loader& d, const std::string& v) {
    if (host::equalNoCase(v.c_str(), "yes")) d.ship->secondaryFlags |= kWeaponTracking;
}

// Marks the resources and systems in a bracketed comma list, for example "(Hull, *Reactor)", where
// the star asks for a system. The names must have been defined above this line.
void keyDeathCondition(Loader& d, const std::string& v) {
    ShipRecord* ship = d.ship;
    std::string inside;
    if (!parenthesised(v, inside)) {
        debug_printf("Error, death condition list %s not valid\n", v.c_str());
        return;
    }
    // The marks of an earlier DeathCondition line are taken off the ship's own lists first, so the
    // later line counts. A value without brackets returns before this and changes nothing.
    for (int i = 0; i < ship->resourceCount; ++i) ship->resources[i]->flags &= ~kResDeathCondition;
    for (int i = 0; i < ship->systemCount; ++i) ship->systems[i]->flags &= ~kSysDeathCondition;
    std::vector<std::string> names = splitList(inside);
    // Names after the sixteenth are dropped without a message.
    if (names.size() > kMaxListNames) names.resize(kMaxListNames);
    for (const std::string& name : names) {
        if (name.empty()) continue;
        if (name[0] == '*') {
            ShipSystem* s = shipFindSystem(ship, name.c_str() + 1);
            if (!s) {
                debug_printf(
                    "deathCondition: ship %s: error, couldn't find resource or system %s\n",
                    ship->name, name.c_str());
                continue;
            }
            s->flags |= kSysDeathCondition;
            // Set for a name that was found, not for the line as such: a list of unknown names
            // still leaves the hull as the default.
            d.deathGiven = true;
            continue;
        }
        ShipResource* r = shipFindResource(ship, name.c_str());
        ShipSystem* s = shipFindSystem(ship, name.c_str());
        // A resource wins over a system of the same name, with a warning; the star form above
        // avoids the doubt.
        if (r) {
            if (s)
                debug_printf(
                    "deathCondition: Warning, name %s both system and resource, using resource\n",
                    name.c_str());
            r->flags |= kResDeathCondition;
            d.deathGiven = true;
        } else if (s) {
            s->flags |= kSysDeathCondition;
            d.deathGiven = true;
        } else {
            debug_printf("deathCondition: ship %s: error, couldn't find resource or system %s\n",
                         ship->name, name.c_str());
        }
    }
}

void keyDisable(Loader& d, const std::string& v) {
    markResource(d, v, kResDisableShip, true, "Disable");
}
void keyPrimaryVelocity(Loader& d, const std::string& v) { d.ship->primaryVelocity = toFloat(v); }
void keySecondaryVelocity(Loader& d, const std::string& v) {
    d.ship->secondaryVelocity = toFloat(v);
    // Velocity and acceleration each recompute the lifetime, so the two lines may stand in either
    // order.
    shipComputeTorpedoLifetime(d.ship);
}
void keySecondaryAcceleration(Loader& d, const std::string& v) {
    d.ship->secondaryAcceleration = toFloat(v);
    shipComputeTorpedoLifetime(d.ship);
}
void keySecondaryAngularVelocity(Loader& d, const std::string& v) {
    d.ship->secondaryAngularVelocity = toFloat(v);
}
void keySecondaryAngularAcceleration(Loader& d, const std::string& v) {
    d.ship->secondaryAngularAcceleration = toFloat(v);
}

// A dissipation rate: the lifetime holds rate x 10000 until the end, where
// it becomes damage / rate seconds.
void dissipation(Loader& d, const std::string& v, i32& lifetime, u8& flags) {
    const float rate = toFloat(v);
    // finishDissipation divides by the rate, so zero and negative rates are refused here; the
    // negated test refuses a NaN too.
    if (!(rate > 0.0f)) {
        debug_printf("loadShipSystems: ship %s: dissipation rate %s must be above 0\n",
                     d.ship->name, v.c_str());
        return;
    }
    lifetime = shipHeldToI32(rate * kDissipationScale);
    // The pending flag says that the lifetime field holds a rate, not a time. The conversion has
    // to wait because the damage line may come later in the file.
    flags |= kWeaponDissipation | kWeaponDissipationPending;
}
void keyPrimaryDissipationRate(Loader& d, const std::string& v) {
    dissipation(d, v, d.ship->primaryLifetime, d.ship->primaryFlags);
}
void keySecondaryDissipationRate(Loader& d, const std::string& v) {
    dissipation(d, v, d.ship->secondaryLifetime, d.ship->secondaryFlags);
}

void keySecondaryType(Loader& d, const std::string& v) {
    // At most 6 characters.
    copyTextField(d.ship->secondaryType, 7, v.c_str());
}
void keyPersonality(Loader& d, const std::string& v) { readFloats(v, d.ship->personality, 3); }
void keyFleeWhen(Loader& d, const std::string& v) {
    ParseAIConditionLine(d.ship, v.c_str(), &d.ship->fleeWhen);
}
void keyAttackWhen(Loader& d, const std::string& v) {
    ParseAIConditionLine(d.ship, v.c_str(), &d.ship->attackWhen);
}
void keyMinTimeToRecloak(Loader& d, const std::string& v) { d.ship->minTimeToRecloak = toFloat(v); }
void keyMaxTimeCloaked(Loader& d, const std::string& v) { d.ship->maxTimeCloaked = toFloat(v); }
void keyNumTorpedoes(Loader& d, const std::string& v) {
    const int n = toInt(v);
    // One number sets both the load and the limit, so the ship starts with its full number of
    // torpedoes.
    d.ship->torpedoes = static_cast<i16>(n);
    d.ship->maxTorpedoes = static_cast<u16>(n);
}
void keyRedAlert(Loader& d, const std::string& v) {
    markResource(d, v, kResRedAlert, true, "redAlert");
}
void keyYellowAlert(Loader& d, const std::string& v) {
    markResource(d, v, kResYellowAlert, true, "yellowAlert");
}
void keyGreenAlert(Loader& d, const std::string& v) {
    markResource(d, v, kResGreenAlert, true, "greenAlert");
}

void keyActivateTime(Loader& d, const std::string& v) {
    const std::vector<std::string> f = splitFields(v);
    if (f.size() < 2) {
        debug_printf("activateTime: Malformed line %s\n", d.line);
        return;
    }
    ShipResource* r = shipFindResource(d.ship, f[0].c_str());
    if (!r) {
        debug_printf("activateTime: ship %s: Couldn't find resource %s\n", d.ship->name,
                     f[0].c_str());
        return;
    }
    // A delay given for the tractor beam does not last: finish sets it to kTractorActivateDelay.
    r->activateDelay = toInt(f[1]);
}

// Creates the display on first use, so RadarBase, RadarSection and the shield sections may come in
// any order and share one display. The new block is raw memory and gets its starting values before
// anything counts or frees what it holds. shipFreeRadar releases it.
RadarDisplay* radarOf(ShipRecord* ship) {
    if (!ship->radar) {
        ship->radar = static_cast<RadarDisplay*>(TRACKED_MALLOC(sizeof(RadarDisplay)));
        *ship->radar = RadarDisplay{};
    }
    return ship->radar;
}

// Notes the picture's name only; the pixels are loaded by radarLoadPicture once the file has been
// read. The section belongs to the caller until it is put into a display.
RadarSection* newSection(const char* picture) {
    auto* section = static_cast<RadarSection*>(TRACKED_MALLOC(sizeof(RadarSection)));
    *section = RadarSection{};
    copyTextField(section->picture, picture);
    return section;
}

// The pointer has no type of its own, so kind must say truly whether it is a resource or a system.
void addPart(RadarSection* section, void* part, i32 kind) {
    appendTo(section->parts, section->partCount, RadarPart{part, kind});
    ++section->partCount;
}

// Releases the picture, the parts array and the section. The resources and systems the parts point
// to belong to the ship and are left alone. Null is accepted because a shield place can be empty.
void freeSection(RadarSection*& section) {
    if (!section) return;
    runImageFree(section->runs);
    SHIP_FREE(section->parts);
    SHIP_FREE(section);
}

void keyRadarBase(Loader& d, const std::string& v) {
    copyTextField(radarOf(d.ship)->picture, v.c_str());
}

void keyRadarSection(Loader& d, const std::string& v) {
    ShipRecord* ship = d.ship;
    const std::vector<std::string> f = splitFields(v);
    if (f.size() < 2) return malformed(d);
    RadarDisplay* radar = radarOf(ship);
    RadarSection* section = newSection(f[0].c_str());
    // A missing third field means on; a word other than "on" means off.
    section->on = (f.size() < 3 || host::equalNoCase(f[2].c_str(), "on")) ? 1 : 0;
    // A name that is not found is reported and left out, but the section is still added with the
    // parts that were found.
    for (const std::string& name : splitList(f[1])) {
        if (ShipResource* r = shipFindResource(ship, name.c_str()))
            addPart(section, r, kRadarPartResource);
        else if (ShipSystem* s = shipFindSystem(ship, name.c_str()))
            addPart(section, s, kRadarPartSystem);
        else
            debug_printf("RadarSection: ship %s: Couldn't find system/resource %s\n", ship->name,
                         name.c_str());
    }
    // The display stores the pointer and owns the section from here on.
    appendTo(radar->sections, radar->sectionCount, section);
    ++radar->sectionCount;
}

void keyDisableWithShip(Loader& d, const std::string& v) {
    markResource(d, v, kResDisableWithShip, true, "DisableWithShip");
}
void keyImmuneNormal(Loader& d, const std::string& v) {
    markResource(d, v, kResImmuneNormal, true, "ImmuneNormal");
}
void keyImmuneDisable(Loader& d, const std::string& v) {
    markResource(d, v, kResImmuneDisabling, true, "ImmuneDisable");
}
void keyImmuneZeltor(Loader& d, const std::string& v) {
    markResource(d, v, kResImmuneBeam, true, "ImmuneZeltor");
}
void keyImmunePhoton(Loader& d, const std::string& v) {
    markResource(d, v, kResImmuneTorpedo, true, "ImmunePhoton");
}
void keyZeltorSound(Loader& d, const std::string& v) {
    copyTextField(d.ship->primarySound, v.c_str());
}
void keyPhotonSound(Loader& d, const std::string& v) {
    copyTextField(d.ship->secondarySound, v.c_str());
}
void keyAnimSpeed(Loader& d, const std::string& v) {
    const std::vector<std::string> f = splitFields(v);
    // splitFields returns at least one field, so the first needs no test. Without a second one the
    // cap is set so high that it does not limit.
    d.ship->animClipFactor = toFloat(f[0]);
    d.ship->animClipCap = f.size() > 1 ? toFloat(f[1]) : kNoAnimCap;
}

// Pairs a key word with its handler. The handler gets the text after the first colon, leading
// blanks removed.
struct Key {
    const char* name;
    KeyFn fn;
};

// The 64 keys, in the order they are tried.
constexpr Key kKeys[] = {
    {"Name", keyName},
    {"Class", keyClass},
    {"Scale", keyScale},
    {"MaxAngularAcceleration", keyMaxAngularAcceleration},
    {"MaxAngularVelocity", keyMaxAngularVelocity},
    {"MaxVelocity", keyMaxVelocity},
    {"MaxAcceleration", keyMaxAcceleration},
    {"Generator", keyGenerator},
    {"ArmorRating", keyArmorRating},
    {"Hide", keyHide},
    {"Blowup", keyBlowup},
    {"Recharge", keyRecharge},
    {"DamageModifier", keyDamageModifier},
    {"Resource", keyResource},
    {"System", keySystem},
    {"Primary", keyPrimary},
    {"Secondary", keySecondary},
    {"Screen", keyScreen},
    {"SelectScreen", keySelectScreen},
    {"PhotonColor", keyPhotonColor},
    {"ZeltorColor", keyZeltorColor},
    {"Texture", keyTexture},
    {"Animation", keyAnimation},
    {"Range", keyRange},
    {"PrimaryName", keyPrimaryName},
    {"SecondaryName", keySecondaryName},
    {"PrimaryDamage", keyPrimaryDamage},
    {"SecondaryDamage", keySecondaryDamage},
    {"DeathCondition", keyDeathCondition},
    {"PrimaryEfficiency", keyPrimaryEfficiency},
    {"SecondaryEfficiency", keySecondaryEfficiency},
    {"PrimaryTracking", keyPrimaryTracking},
    {"SecondaryTracking", keySecondaryTracking},
    {"Disable", keyDisable},
    {"PrimaryVelocity", keyPrimaryVelocity},
    {"SecondaryVelocity", keySecondaryVelocity},
    {"SecondaryAcceleration", keySecondaryAcceleration},
    {"SecondaryAngularVelocity", keySecondaryAngularVelocity},
    {"SecondaryAngularAcceleration", keySecondaryAngularAcceleration},
    {"PrimaryDissipationRate", keyPrimaryDissipationRate},
    {"SecondaryDissipationRate", keySecondaryDissipationRate},
    {"SecondaryType", keySecondaryType},
    {"Personality", keyPersonality},
    {"FleeWhen", keyFleeWhen},
    {"AttackWhen", keyAttackWhen},
    {"MinTimeInSecToRecloak", keyMinTimeToRecloak},
    {"MaxAITimeInSecCloaked", keyMaxTimeCloaked},
    {"NumTorpedoes", keyNumTorpedoes},
    {"RedAlert", keyRedAlert},
    {"YellowAlert", keyYellowAlert},
    {"GreenAlert", keyGreenAlert},
    {"ActivateTime", keyActivateTime},
    {"RadarBase", keyRadarBase},
    {"RadarSection", keyRadarSection},
    {"ZeltorDisablingColor", keyZeltorDisablingColor},
    {"PhotonDisablingColor", keyPhotonDisablingColor},
    {"DisableWithShip", keyDisableWithShip},
    {"ImmuneNormal", keyImmuneNormal},
    {"ImmuneDisable", keyImmuneDisable},
    {"ImmuneZeltor", keyImmuneZeltor},
    {"ImmunePhoton", keyImmunePhoton},
    {"ZeltorSound", keyZeltorSound},
    {"PhotonSound", keyPhotonSound},
    {"AnimSpeed", keyAnimSpeed},
};
// Stops the build when a key is added or removed without a change here, so the number stated above
// the table stays true.
static_assert(sizeof kKeys / sizeof kKeys[0] == 64);

// Cuts the text in place and hands the value to the first key that matches without regard to case.
// A line without a colon, an empty one included, is reported and skipped.
void readLine(Loader& d, char* text) {
    cutLineEnd(text);
    // A comment needs its '#' in the first column; after a blank it would be read as an ordinary
    // line.
    if (text[0] == '#') return;
    // Points into the caller's buffer, so it holds until the next line is read.
    d.line = text;
    char* colon = std::strchr(text, ':');
    if (!colon) {
        debug_printf("loadShipSystems: Malformed line (%s)\n", text);
        return;
    }
    // Blanks around the key are not removed: "Name : x" gives the key "Name ", which matches no
    // entry. The value may hold further colons, which the handlers split.
    const std::string key(text, colon);
    const std::string value = skipBlanks(colon + 1);
    for (const Key& k : kKeys)
        if (host::equalNoCase(k.name, key.c_str())) {
            k.fn(d, value);
            return;
        }
    debug_printf("Unknown ship function %s\n", key.c_str());
}

// ---- after the last line -------------------------------------------------------------

void bindResources(ShipRecord* ship) {
    // Shortcuts into the ship's own resources, null where the ship has none of that name. The
    // weapons are found by the names from the PrimaryName and SecondaryName lines, which is why
    // this runs after the last line.
    ship->shields = shipFindResource(ship, "Shields");
    ship->secondaryWeapon = shipFindResource(ship, ship->secondaryName);
    ship->primaryWeapon = shipFindResource(ship, ship->primaryName);
    ship->warp = shipFindResource(ship, "Warp");
    ship->impulse = shipFindResource(ship, "Impulse");
    ship->hull = shipFindResource(ship, "Hull");
    ship->sensors = shipFindResource(ship, "Sensors");
    ship->comm = shipFindResource(ship, "Comm");
    ship->lifeSupport = shipFindResource(ship, "Life Support");
    ship->tractorBeam = shipFindResource(ship, "Tractor Beam");
    ship->cloak = shipFindResource(ship, "Cloak");
    ship->probe = shipFindResource(ship, "Probe");
}

// Turns follower names into clip indexes. With clips "open" (follower "loop") and "loop" (follower
// "loop"), both get index 1, so the second repeats itself. An unknown name leaves kNoClip.
// followers must have one entry per clip.
void linkClips(ShipRecord* ship, const std::vector<std::string>& followers) {
    for (int i = 0; i < ship->clipCount; ++i) {
        ship->clipNext[i] = kNoClip;
        const std::string& next = followers[static_cast<size_t>(i)];
        if (next.empty()) continue;
        // Indexes are stored in 8 bits and kNoClip means "none", so a clip from that index on
        // cannot be named as a follower.
        for (int j = 0; j < ship->clipCount && j < kNoClip; ++j)
            if (host::equalNoCase(ship->clipNames[j], next.c_str())) {
                ship->clipNext[i] = static_cast<u8>(j);
                break;
            }
    }
}

void switchOnMarked(ShipResource* r) {
    if (!(r->flags & kResSwitchOnAfterLoad)) return;
    // The mark is taken off before the switch, so a resource is switched on once per load.
    r->flags &= ~kResSwitchOnAfterLoad;
    shipTurnOnResource(r);
}

// The number after the blank in "<weapon> <n>"; -1 (reported) without one.
// Blanks after the number (a name written before " (parent)") do not count.
int subNumber(const ShipResource* sub) {
    // For "Beam 2 " the blank at the end goes first, then the text after the last remaining blank,
    // "2", is read as the number.
    std::string name = sub->name;
    name.erase(name.find_last_not_of(' ') + 1);
    const size_t blank = name.rfind(' ');
    if (blank == std::string::npos) {
        debug_printf("%s subresource %s not named correctly\n",
                     sub->parent ? sub->parent->name : "", sub->name);
        // Positions count from 1, so -1 matches none of them.
        return -1;
    }
    return textToInt(name.c_str() + blank + 1);
}

// Sorts a weapon's sub-resources so that number n stands at index n - 1, and hands the weapon's
// own settings down to them.
void orderWeapon(ShipResource* weapon, const char* which) {
    if (!weapon) return;
    // The weapon's values replace those of each sub-resource, so a Recharge or DamageModifier line
    // for a single sub-resource of a weapon has no lasting effect.
    for (int i = 0; i < weapon->subCount; ++i) {
        ShipResource* sub = weapon->subResources[i];
        sub->rechargeTime = weapon->rechargeTime;
        sub->damageModifier = weapon->damageModifier;
    }
    // Each pass fetches the right sub-resource for index i from those behind it. Numbers 3, 1, 2
    // become 1, 3, 2 and then 1, 2, 3. The last index needs no pass: once the others are right, it
    // is too.
    for (int i = 0; i + 1 < weapon->subCount; ++i) {
        if (subNumber(weapon->subResources[i]) == i + 1) continue;
        int found = -1;
        for (int j = i + 1; j < weapon->subCount && found < 0; ++j)
            if (subNumber(weapon->subResources[j]) == i + 1) found = j;
        // A gap in the numbers is reported, and whatever stands at this index stays there.
        if (found < 0) {
            debug_printf("Couldn't find '%s %d' subresource in %s weapon resource\n", weapon->name,
                         i + 1, which);
            continue;
        }
        std::swap(weapon->subResources[i], weapon->subResources[found]);
    }
}

void loadRadar(ShipRecord* ship) {
    RadarDisplay* radar = radarOf(ship);
    // Without a RadarBase line the picture takes the ship directory's name, for example "abc.rad".
    if (!radar->picture[0]) {
        const std::string name = std::string(ship->classDir) + ".rad";
        copyTextField(radar->picture, name.c_str());
    }
    int width = 0, height = 0;
    u8* pixels = pictureLoad(radar->picture, &width, &height);
    if (!pixels) {
        debug_printf("Couldn't find file %s\n", radar->picture);
        // Without the base picture the whole display goes, together with the sections the file and
        // the shields put into it.
        shipFreeRadar(ship);
        return;
    }
    radar->runs = bitmapMakeRuns(pixels, width, height);
    radar->width = static_cast<u16>(width);
    radar->height = static_cast<u16>(height);
    // The display keeps the run form of the picture; the plain pixels are no longer needed.
    SHIP_FREE(pixels);
    // Now that all sections exist their pictures are read too. Shield pictures use another mode,
    // which blanks the low colours.
    for (int i = 0; i < radar->sectionCount; ++i)
        radarLoadPicture(radar->sections[i], kRadarPictureSection);
    for (RadarSection* section : radar->shieldSections)
        if (section) radarLoadPicture(section, kRadarPictureShield);
}

// Turns a held rate into a lifetime in milliseconds. Rate 2.5, held as 25000, with damage 50 gives
// 50 / 2.5 * 1000 = 20000.
void finishDissipation(i32& lifetime, u8& flags, u16 damage) {
    if (!(flags & kWeaponDissipationPending)) return;
    // Clearing the mark keeps a second call from taking the finished lifetime for a rate again.
    flags &= ~kWeaponDissipationPending;
    const float rate = static_cast<float>(lifetime) / kDissipationScale;
    // A tiny rate may have been held as 0; the test then avoids a division by zero.
    if (rate > 0.0f) lifetime = shipHeldToI32(static_cast<float>(damage) / rate * 1000.0f);
}

// Goes from general to special: each later step overwrites what the earlier ones set, so the order
// must stay.
void setReportPriorities(ShipRecord* ship) {
    for (int i = 0; i < ship->resourceCount; ++i)
        reportPriorityTree(ship->resources[i], kPriorityDefault);
    reportPriorityTree(ship->hull, kPriorityVital);
    reportPriorityTree(ship->lifeSupport, kPriorityVital);
    reportPriorityTree(ship->shields, kPriorityVital);
    // The shield sections have just received 103 with the shield tree; this lifts them to 4, right
    // behind the vital resources.
    if (ShipResource* shields = ship->shields)
        for (int i = 0; i < shields->subCount; ++i)
            shields->subResources[i]->reportPriority = kPriorityShieldSection;
    for (ShipResource* r : {ship->impulse, ship->warp, ship->primaryWeapon, ship->secondaryWeapon})
        reportPriorityTree(r, kPriorityDrive);
}

// Does the steps that need the complete definition. Their order matters: binding comes first
// because most later steps use the bound pointers, and the change of units comes last.
void finish(Loader& d) {
    ShipRecord* ship = d.ship;
    // A file without a Class line uses the ship's name as its class.
    if (!ship->className[0]) copyTextField(ship->className, ship->name);
    bindResources(ship);
    // Must come before loadRadar, which loads the pictures of the sections created here.
    if (ship->shields) shipSetupShieldSections(ship);
    if (ShipResource* tractor = ship->tractorBeam) {
        tractor->kindWord = 0;
        tractor->activateDelay = kTractorActivateDelay;
    }
    if (ship->probe) ship->probe->kindWord = 0;
    if (ship->impulse) ship->impulse->kindWord = 4;
    if (ship->warp) ship->warp->warpFactor = 4.0f;
    // A ship without a usable DeathCondition list dies with its hull.
    if (!d.deathGiven && ship->hull) ship->hull->flags |= kResDeathCondition;
    linkClips(ship, d.clipFollowers);
    // Covers the ship's resources and their direct sub-resources. A mark set deeper down would
    // stay.
    for (int i = 0; i < ship->resourceCount; ++i) {
        ShipResource* r = ship->resources[i];
        switchOnMarked(r);
        for (int j = 0; j < r->subCount; ++j) switchOnMarked(r->subResources[j]);
    }
    orderWeapon(ship->primaryWeapon, "primary");
    orderWeapon(ship->secondaryWeapon, "secondary");
    loadRadar(ship);
    // The damage values are final by now, wherever their lines stood in the file.
    finishDissipation(ship->primaryLifetime, ship->primaryFlags, ship->primaryDamage);
    finishDissipation(ship->secondaryLifetime, ship->secondaryFlags, ship->secondaryDamage);
    // If the named sprite cannot be loaded, the torpedo takes the "photon" type and its sprite.
    if (!shotLoadSprite(ship->secondaryType)) {
        copyTextField(ship->secondaryType, "photon");
        shotLoadSprite(ship->secondaryType);
    }
    setReportPriorities(ship);
    shipConvertUnits(ship);
}

// ---- the screen file ------------------------------------------------------------------

struct ShieldSectionName {
    const char* resource;
    const char* suffix;
};
// The row number is the index into the radar's shieldSections, so rows must not be reordered on
// their own.
constexpr ShieldSectionName kShieldSectionNames[kShieldSections] = {
    {"ShieldFore", "for"}, {"ShieldAft", "aft"}, {"ShieldStarboard", "str"},
    {"ShieldPort", "prt"}, {"ShieldTop", "top"}, {"ShieldBottom", "bot"},
};

// Blank-separated words of the arguments.
std::vector<std::string> words(const std::string& text) {
    // Because words end at blanks, a comma list in a screen file has to be written without them:
    // "1, 2" would be two words.
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// x,y,w,h and, when `fifth` is asked for, a name after them; a name that is
// required must be there, an optional one (`fifthOptional`) is empty when
// the list ends after the four numbers.
bool readRect(const std::string& list, int rect[4], std::string* fifth,
              bool fifthOptional = false) {
    const std::vector<std::string> parts = splitList(list);
    // Five parts are needed when a name is required, otherwise four; more are ignored. On false,
    // neither rect nor fifth has been changed.
    if (parts.size() < (fifth && !fifthOptional ? 5u : 4u)) return false;
    for (int i = 0; i < 4; ++i) rect[i] = toInt(parts[static_cast<size_t>(i)]);
    if (fifth) *fifth = parts.size() > 4 ? parts[4] : std::string();
    return true;
}

// Describes an interface word whose arguments are a region, then a number, then a comma list of
// pictures, as far as the word uses them.
struct ModeWord {
    const char* word;
    u32 highScale;  // the number given times this (0: no number)
    u32 low;
    int pictures;  // names in the third argument
    // A format that takes the region and the screen, in this order; null means a failure is not
    // reported.
    const char* failure;
};
constexpr ModeWord kModeWords[] = {
    {"radar", 32768, kModeRadar, 6, nullptr},
    {"playerDamage", 2097152, kModePlayerDamage, 0, nullptr},
    {"targetDamage", 262144, kModeTargetDamage, 0, nullptr},
    {"submenu", 16777216, kModeSubmenu, 0, nullptr},
    {"billboard", 1, kModeBillboard, 0, nullptr},
    {"alert", 0, kModeAlert, 3, nullptr},
    {"speed", 0, kModeSpeed, 4, nullptr},
    {"zeltor", 0, kModeZeltor, 0, nullptr},
    {"fzeltor", 0, kModeFZeltor, 0, nullptr},
    {"photon", 0, kModePhoton, 1, nullptr},
    {"fphoton", 0, kModeFPhoton, 1, nullptr},
    {"fnumphoton", 0, kModeFNumPhoton, 0,
     "fnumphoton: couldn't install to region %s for screen %s\n"},
    {"numphoton", 0, kModeNumPhoton, 0, "numphoton: couldn't install to region %s for screen %s\n"},
};

void screenLineMalformed(const char* line) {
    debug_printf("shipReadScreenFile: Malformed line %s\n", line);
}

void modeLine(ShipRecord* ship, const char* screen, const ModeWord& mode,
              const std::vector<std::string>& w, const char* line) {
    // A word with pictures needs the third argument, and so also something in second place, even
    // when it takes no number.
    if (w.empty() || (mode.highScale != 0 && w.size() < 2) || (mode.pictures > 0 && w.size() < 3))
        return screenLineMalformed(line);
    // For "radar main 2 a,b" the high part is 2 * 32768 = 65536.
    const u32 high = mode.highScale ? static_cast<u32>(toInt(w[1])) * mode.highScale : 0;
    std::vector<std::string> names;
    std::vector<const char*> pointers;
    if (mode.pictures > 0) {
        names = splitList(w[2]);
        // Brought to exactly the expected count, so the pointer array has the length announced
        // below. In the example above, two names are given and four become null.
        names.resize(static_cast<size_t>(mode.pictures));
        // The pointers lead into the strings of names, which must not change until the call below
        // is done.
        for (const std::string& n : names) pointers.push_back(n.empty() ? nullptr : n.c_str());
    }
    const int ok = shipAddInterfaceModes(ship, screen, w[0].c_str(), high, mode.low, mode.pictures,
                                         pointers.empty() ? nullptr : pointers.data());
    if (!ok && mode.failure) debug_printf(mode.failure, w[0].c_str(), screen);
}

// Carries out one line of a screen file. The first word selects the action, the rest are its
// arguments, and too few arguments bring a message and no action.
void screenLine(ShipRecord* ship, const char* screen, char* text) {
    cutLineEnd(text);
    if (text[0] == '#') return;
    char* blank = std::strchr(text, ' ');
    // A line without a blank has no arguments and is skipped silently, empty lines included; the
    // ship file's reader reports such lines.
    if (!blank) return;
    const std::string word(text, blank);
    const std::string args = blank + 1;
    const std::vector<std::string> w = words(args);
    if (host::equalNoCase(word.c_str(), "background")) {
        if (w.empty()) return screenLineMalformed(text);
        shipDefineScreen(ship, screen, w[0].c_str());
    } else if (host::equalNoCase(word.c_str(), "region")) {
        if (w.size() < 4) return screenLineMalformed(text);
        const std::vector<std::string> points = splitList(w[1]);
        // Takes the numbers in pairs as x and y. A last number without a partner is left out:
        // "10,10,50,10,50" adds two points.
        for (size_t i = 0; i + 1 < points.size(); i += 2)
            shipAddRegion(ship, screen, w[0].c_str(), toInt(points[i]), toInt(points[i + 1]));
        // The fifth word is optional and counts as 0 when missing.
        shipSetRegionTexts(ship, screen, w[0].c_str(), w[2].c_str(), w[3].c_str(),
                           w.size() > 4 ? toInt(w[4]) : 0);
    } else if (host::equalNoCase(word.c_str(), "3d")) {
        int rect[4];
        std::string name;
        // The name stands in the same comma list as the rectangle, for example "0,0,320,200,main",
        // and must be there.
        if (w.empty() || !readRect(w[0], rect, &name)) return screenLineMalformed(text);
        shipSetScreenView(ship, screen, name.c_str(), rect);
    } else if (host::equalNoCase(word.c_str(), "interface")) {
        int rect[4];
        std::string frame;
        // The frame picture may be left out: the interface has none.
        if (w.size() < 3 || !readRect(w[2], rect, &frame, true)) return screenLineMalformed(text);
        shipSetBridgeInterface(ship, screen, w[0].c_str(), toInt(w[1]), rect[0], rect[1], rect[2],
                               rect[3], frame.c_str());
    } else if (host::equalNoCase(word.c_str(), "bridgeanim")) {
        // All four arguments are in one comma list; the fourth is a name and is passed ahead of
        // the two numbers.
        const std::vector<std::string> f = w.empty() ? std::vector<std::string>{} : splitList(w[0]);
        if (f.size() < 4) return screenLineMalformed(text);
        shipAddAnimGroup(ship, screen, f[0].c_str(), f[3].c_str(), toInt(f[1]), toInt(f[2]));
    } else if (host::equalNoCase(word.c_str(), "addbridgeanim")) {
        const std::vector<std::string> f = w.empty() ? std::vector<std::string>{} : splitList(w[0]);
        if (f.size() < 2) return screenLineMalformed(text);
        shipAddAnimFile(ship, screen, f[0].c_str(), f[1].c_str());
    } else if (host::equalNoCase(word.c_str(), "anim")) {
        int rect[4];
        // Here the list holds the rectangle alone; the file is the next word.
        if (w.size() < 2 || !readRect(w[0], rect, nullptr)) return screenLineMalformed(text);
        shipAddFlicDisplay(ship, screen, rect, w[1].c_str());
    } else {
        // The remaining words are looked up in the mode table. A word found nowhere is ignored
        // without a message.
        for (const ModeWord& mode : kModeWords)
            if (host::equalNoCase(word.c_str(), mode.word))
                return modeLine(ship, screen, mode, w, text);
    }
}

}  // namespace

// Can be called again on the same record, since the old parts are released first. A null ship or
// file name does nothing.
void loadShipSystems(ShipRecord* ship, const char* fileName) {
    if (!ship || !fileName) return;
    shipFreeParts(ship);
    // Emptied so that finish can tell whether this file gave a class, and so that no texture
    // directory is left from an earlier load.
    ship->textureDir[0] = '\0';
    ship->className[0] = '\0';
    const char* path = gameResolvePath(fileName);
    DbFile* file = db_fopen(path ? path : fileName, "rt");
    if (!file) {
        // When the file cannot be opened, the record stays without parts under this name, and
        // finish does not run.
        copyTextField(ship->name, "External Camera");
        return;
    }
    Loader d{ship, "", false, {}};
    char text[kDefLineSize];
    while (db_fgets(text, sizeof text, file)) readLine(d, text);
    db_fclose(file);
    // The last line is done, so the pointer into the buffer is dropped before the closing steps.
    d.line = "";
    finish(d);
}

void shipReadScreenFile(ShipRecord* ship, const char* screenName, const char* fileName) {
    if (!ship || !fileName) return;
    const char* path = gameResolvePath(fileName);
    DbFile* file = db_fopen(path ? path : fileName, "rt");
    if (!file) {
        debug_printf("Couldn't find screen definition file %s\n", fileName);
        return;
    }
    // Defines the screen before its lines add to it; a background line then defines it again with
    // a picture. This stands behind the open, so a missing file adds no screen.
    shipDefineScreen(ship, screenName, "");
    char text[kScreenLineSize];
    while (db_fgets(text, sizeof text, file)) screenLine(ship, screenName, text);
    db_fclose(file);
}

// Changes from the file's units to the game's, in place, so it must run once per load. A maximum
// velocity of 9 becomes 180, an acceleration of 0.5 becomes 200.
void shipConvertUnits(ShipRecord* ship) {
    ship->primaryVelocity *= kSpeedUnits;
    ship->secondaryVelocity *= kSpeedUnits;
    ship->secondaryAngularVelocity *= kSpeedUnits;
    ship->maxVelocity *= kSpeedUnits;
    for (int i = 0; i < 3; ++i) {
        // The current motion is scaled together with the limits, so that both stay in the same
        // units.
        ship->angularVelocity[i] *= kSpeedUnits;
        ship->rotationState[i] *= kSpeedUnits;
        ship->maxAngularVelocity[i] *= kSpeedUnits;
        ship->velocity[i] *= kSpeedUnits;
        ship->maxAngularAcceleration[i] *= kAccelerationUnits;
        ship->maxAcceleration[i] *= kAccelerationUnits;
    }
    ship->secondaryAcceleration *= kAccelerationUnits;
    ship->secondaryAngularAcceleration *= kAccelerationUnits;
    // The torpedo's velocity and acceleration have just changed, so its lifetime is worked out
    // again.
    shipComputeTorpedoLifetime(ship);
}

// Gives each shield side that has both a picture and a resource its own radar section. A side
// lacking either is reported and skipped, and the others go on.
void shipSetupShieldSections(ShipRecord* ship) {
    for (int i = 0; i < kShieldSections; ++i) {
        const ShieldSectionName& section = kShieldSectionNames[i];
        // The ship's own picture is tried first, for example "abc_for.rad", then the common
        // "for.gfx".
        std::string picture = std::string(ship->classDir) + "_" + section.suffix + ".rad";
        const char* resolved = gameResolvePath(picture.c_str());
        if (!resolved || !gameFileExists(resolved)) {
            picture = std::string(section.suffix) + ".gfx";
            resolved = gameResolvePath(picture.c_str());
            if (!resolved || !gameFileExists(resolved)) {
                debug_printf("%s shield gfx not found for %s, but %s has shields\n", section.suffix,
                             ship->classDir, ship->name);
                continue;
            }
        }
        ShipResource* resource = shipFindResource(ship, section.resource);
        if (!resource) {
            debug_printf("Couldn't find shield section for section %s\n", section.resource);
            continue;
        }
        RadarDisplay* radar = radarOf(ship);
        // Releases a section left from an earlier call, so setting up the shields twice does not
        // lose memory.
        freeSection(radar->shieldSections[i]);
        radar->shieldSections[i] = newSection(picture.c_str());
        addPart(radar->shieldSections[i], resource, kRadarPartResource);
    }
}

void radarLoadPicture(RadarSection* section, int mode) {
    if (!section) return;
    int width = 0, height = 0;
    u8* pixels = pictureLoad(section->picture, &width, &height);
    if (!pixels) {
        debug_printf("Couldn't find file %s\n", section->picture);
        // Leaving here keeps the picture the section had before.
        return;
    }
    // Shield pictures have their colours below 16 set to 0: 15 becomes 0, 16 stays.
    if (mode == kRadarPictureShield)
        for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i)
            if (pixels[i] < 16) pixels[i] = 0;
    // The old picture goes only after the new one has been loaded.
    runImageFree(section->runs);
    section->runs = bitmapMakeRuns(pixels, width, height);
    section->width = static_cast<u16>(width);
    section->height = static_cast<u16>(height);
    SHIP_FREE(pixels);
}

// Works from the inside out: pictures and sections first, then the array that lists them, then the
// display itself. A ship without a display is left as it is.
void shipFreeRadar(ShipRecord* ship) {
    RadarDisplay* radar = ship ? ship->radar : nullptr;
    if (!radar) return;
    runImageFree(radar->runs);
    for (int i = 0; i < radar->sectionCount; ++i) freeSection(radar->sections[i]);
    SHIP_FREE(radar->sections);
    for (RadarSection*& section : radar->shieldSections) freeSection(section);
    SHIP_FREE(ship->radar);
}

// Frees the strings before the arrays that hold their pointers. Setting the counts to 0 keeps a
// later call, or a new load, from walking over freed entries.
void shipFreeClips(ShipRecord* ship) {
    if (!ship) return;
    for (int i = 0; i < ship->clipCount; ++i) {
        SHIP_FREE(ship->clipNames[i]);
        SHIP_FREE(ship->clipScenes[i]);
    }
    SHIP_FREE(ship->clipNames);
    SHIP_FREE(ship->clipScenes);
    SHIP_FREE(ship->clipNext);
    SHIP_FREE(ship->clipDirection);
    ship->clipCount = 0;
    for (int i = 0; i < ship->rangeCount; ++i) SHIP_FREE(ship->rangePrefixes[i]);
    SHIP_FREE(ship->rangePrefixes);
    SHIP_FREE(ship->rangeDistances);
    SHIP_FREE(ship->rangeScenes);
    ship->rangeCount = 0;
}
