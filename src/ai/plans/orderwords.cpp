/*
 * Turns an order word and its argument into a call on a ship's agent. ShipOrderWord walks the
 * table kWords, takes the first row whose word matches, lets fits check the argument against the
 * row's form and then runs the row's action. The actions rely on that check and use the argument
 * without testing it again, except those whose form accepts anything. Follow-pattern words share
 * one row and go through FollowPatternWord, which passes the letters after "fp" to the order
 * method. FollowPatternOffset turns such letters into an offset scaled by a distance.
 */
#include "ai/plans/orderwords.h"

#include <strings.h>
#include <cstring>

#include "ai/flight/shipagent.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "ship/combat/tractorbeam.h"
#include "ship/control/cloak.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

// The words FleeObject and HitObject bring just an object, so the second number that their order
// methods take is fixed here and in the next line.
constexpr double kFleeObjectDistance = 20000.0;
constexpr double kHitObjectSeconds = 30.0;
constexpr double kCornerShare = 0.7;  // the front diagonals' sideways and vertical share

// Neither string may be null, as strcasecmp reads both. ShipOrderWord turns a null word away
// first, and the table's one null entry is sent to isFollowWord instead.
bool same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The argument forms the words take.
enum class Form {
    None,         // ignored
    Ship,         // kind 0 with a ship
    ShipOrNone,   // kind 0 with a ship or nothing
    Object,       // a space object of any kind
    KindObject,   // kind 1 with a space object
    Doubles,      // kind 2
    Integer,      // kind 3
    Double,       // kind 5
    Floats,       // kind 7
    Tractor,      // a ship, or the text "off"
    FollowWords,  // the follow-pattern words
};

// Decides whether an action may run, and so what it may rely on: for a form with a pointer, the
// pointer is not null. The value behind it is not looked at, so Learn with an integer 0 fits as
// well as with 1.
bool fits(Form form, const AIArgument& a) {
    switch (form) {
        case Form::None:
        // Tractor and the follow words pass with whatever they are given, because their handlers
        // test the argument themselves and answer 0 when it does not suit.
        case Form::Tractor:
        case Form::FollowWords:
            return true;
        case Form::Ship:
            return a.Kind() == 0 && a.Ship();
        case Form::ShipOrNone:
            // Having no ship is a proper choice here, but the kind must still be 0: an empty
            // argument of another kind is refused. The action then passes a null ship on to the
            // order method.
            return a.Kind() == 0 && (a.Ship() || a.IsNull());
        case Form::Object:
            // The kind is left open, unlike in KindObject below, so whatever argument yields a
            // space object will do.
            return a.Object() != nullptr;
        case Form::KindObject:
            return a.Kind() == 1 && a.Object();
        case Form::Doubles:
            return a.Kind() == 2 && a.Doubles();
        case Form::Integer:
            return a.Kind() == 3 && a.Integer();
        case Form::Double:
            return a.Kind() == 5 && a.Double();
        case Form::Floats:
            return a.Kind() == 7 && a.Floats();
    }
    // Reached just for a value outside the enum, since each named form returns from the switch.
    return false;
}

using Action = int (*)(RShipIA& agent, const AIArgument& a, const char* word);

// One row of the table. A null word marks the row that stands for the whole follow-pattern list.
// The action also gets the word as the caller typed it, which that row needs to tell its words
// apart.
struct Word {
    const char* word;
    Form form;
    Action action;
};

ShipRecord* shipOf(const AIArgument& a) { return a.Ship(); }
SpaceObject* objectOf(const AIArgument& a) { return a.Object(); }
// An agent can be without a ship, and the debug lines print this with %s, so an empty string
// stands in for the missing name.
const char* ownName(const RShipIA& agent) { return agent.Ship() ? agent.Ship()->name : ""; }

// The handler's names for the standing orders; their order methods carry
// the planner's longer names.
int OrderCAOff(RShipIA& g, const AIArgument&, const char*) {
    return g.OrderCollisionAvoidanceOff();
}
int OrderCAOn(RShipIA& g, const AIArgument&, const char*) { return g.OrderCollisionAvoidanceOn(); }
int OrderCAOffFor(RShipIA& g, const AIArgument& a, const char*) {
    return g.OrderIgnoreCollisionsWith(shipOf(a));
}
int OrderClearCAOffFor(RShipIA& g, const AIArgument&, const char*) {
    return g.OrderClearIgnoreCollisions();
}
int OrderNoEnemies(RShipIA& g, const AIArgument&, const char*) { return g.OrderClearEnemies(); }
int OrderShotCAOff(RShipIA& g, const AIArgument&, const char*) {
    return g.OrderShotCollisionAvoidanceOff();
}
int OrderShotCAOn(RShipIA& g, const AIArgument&, const char*) {
    return g.OrderShotCollisionAvoidanceOn();
}

// Eight places around a ship in three rows: level with it, then with a final f, then with a final
// a. There is no word for straight ahead or straight behind. Each word starts with "fp" and has at
// least one letter after it, which FollowPatternWord counts on when it skips two characters. A
// word added here also needs its place in FollowPatternOffset.
constexpr const char* kFollowWords[] = {
    "fptl",  "fpt",  "fptr",  "fpl",  "fpr",  "fpbl",  "fpb",  "fpbr",
    "fptlf", "fptf", "fptrf", "fplf", "fprf", "fpblf", "fpbf", "fpbrf",
    "fptla", "fpta", "fptra", "fpla", "fpra", "fpbla", "fpba", "fpbra",
};

bool isFollowWord(const char* word) {
    for (const char* w : kFollowWords)
        if (same(word, w)) return true;
    return false;
}

// The table in the order the words are compared.
const Word kWords[] = {
    {"+", Form::None, [](RShipIA& g, const AIArgument&, const char*) { return g.Reward(1.0); }},
    {"-", Form::None, [](RShipIA& g, const AIArgument&, const char*) { return g.Reward(-1.0); }},
    {"Attack", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderAttack(shipOf(a)); }},
    {"AttackEng", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderAttackEng(shipOf(a)); }},
    {"AttackImpulse", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderAttackImpulse(shipOf(a));
     }},
    {"AttackObject", Form::Object,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderAttackObject(objectOf(a));
     }},
    {"AttackWarp", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderAttackWarp(shipOf(a)); }},
    {"AvoidShip", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         // Answers 1 itself, as the result of the setter is not used. ClearAvoidShip goes through
         // the same setter with null.
         g.SetAvoidShip(shipOf(a));
         return 1;
     }},
    {"AvoidShipDist", Form::Double,
     [](RShipIA& g, const AIArgument& a, const char*) {
         // The pointer was checked by fits, so it can be read at once. The number is stored as it
         // comes, with no limits put on it.
         g.avoidDistance = *a.Double();
         return 1;
     }},
    {"blindlyshoot", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.OrderBlindlyShoot(); }},
    {"BuzzAroundPoint", Form::Floats,
     [](RShipIA& g, const AIArgument& a, const char*) {
         // Three floats are read as x, y and z. The argument carries no length that is checked
         // here, so the caller's array must hold at least three.
         const float* p = a.Floats();
         return g.OrderBuzzAroundPoint(Vector3d(p[0], p[1], p[2]));
     }},
    {"BuzzAroundShip", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderBuzzAroundShip(shipOf(a));
     }},
    {"camerafollow", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderCameraFollow(shipOf(a)); }},
    {"caOff", Form::None, OrderCAOff},
    {"caOn", Form::None, OrderCAOn},
    {"caOffFor", Form::Ship, OrderCAOffFor},
    {"ClearAvoidShip", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) {
         g.SetAvoidShip(nullptr);
         return 1;
     }},
    {"clearCAOffFor", Form::None, OrderClearCAOffFor},
    {"cloak", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) {
         debug_printf("%s ordered to cloak\n", ownName(g));
         // A ship without a cloak ignores the order. The answer is 0 either way, so here 0 does
         // not mean that nothing was done.
         if (shipHasCloak(g.Ship())) shipCloak(g.Ship());
         return 0;
     }},
    {"cloakatwill", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.OrderCloakAtWill(); }},
    {"coastthenstop", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.OrderCoastThenStop(); }},
    {"CrashIntoObject", Form::Object,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderCrashIntoObject(objectOf(a));
     }},
    {"currentplan", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) {
         // Both the planner and its current plan may be absent, in which case nothing is printed.
         if (g.Planner() && g.Planner()->CurrentPlan()) g.Planner()->CurrentPlan()->Print();
         return 0;
     }},
    {"disable", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         // The same order as enemytodisable, under a shorter word; enemy and enemytokill are
         // paired in the same way.
         return g.OrderEnemyToDisable(shipOf(a));
     }},
    {"enemytodisable", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderEnemyToDisable(shipOf(a));
     }},
    {"dumbattack", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderDumbAttack(shipOf(a)); }},
    {"enemy", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderEnemyToKill(shipOf(a)); }},
    {"enemytokill", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderEnemyToKill(shipOf(a)); }},
    {"FaceAndShoot", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderFaceAndShoot(shipOf(a)); }},
    {"flee", Form::None, [](RShipIA& g, const AIArgument&, const char*) { return g.OrderFlee(); }},
    {"FleeObject", Form::KindObject,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderFleeObject(objectOf(a), kFleeObjectDistance);
     }},
    {"Follow", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderFollow(shipOf(a)); }},
    {"FollowAndShoot", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderFollowAndShoot(shipOf(a));
     }},
    {"FlyToObjectThenAIOff", Form::Object,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderFlyToObjectThenAIOff(objectOf(a));
     }},
    {"FollowObject", Form::Object,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderFollowObject(objectOf(a));
     }},
    {"goto", Form::Doubles,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderGoTo(a.Doubles()); }},
    {"goaroundenemiesto", Form::Doubles,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderGoAroundEnemiesTo(a.Doubles());
     }},
    {"HideBehindPlanet", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderHideBehindPlanet(shipOf(a));
     }},
    {"HitObject", Form::Object,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderHitObject(objectOf(a), kHitObjectSeconds);
     }},
    {"immovable", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.OrderImmovable(); }},
    {nullptr, Form::FollowWords,
     [](RShipIA& g, const AIArgument& a, const char* word) {
         // Taken or not, a follow-pattern word answers 0.
         g.FollowPatternWord(word, a);
         return 0;
     }},
    {"Learn", Form::Integer,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.SetLearn(*a.Integer()); }},
    {"LearnOn", Form::None, [](RShipIA& g, const AIArgument&, const char*) { return g.SetLearn(1); }},
    {"LearnOff", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.SetLearn(0); }},
    {"movable", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.OrderMovable(); }},
    {"noenemies", Form::None, OrderNoEnemies},
    {"notenemy", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderNotEnemy(shipOf(a)); }},
    {"Off", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) {
         ShipRecord* ship = g.Ship();
         if (!ship) return 0;
         // Every flag bit is cleared, while On sets just two of them. Off followed by On therefore
         // does not bring back other bits that were set before.
         ship->aiFlags = 0;
         debug_printf("AI for %s turned off. %x\n", ship->name, ship->aiFlags);
         if (ship->object) {
             // Acceleration and spin are ended by hand so that the last steering commands do not
             // go on acting once the AI is off. The velocity is not written here, so this is not a
             // stop: StopThenOff is a separate order.
             ship->object->acceleration = Point3D{};
             objectStopSpin(ship->object);
         }
         return 0;
     }},
    {"On", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) {
         // The bits are added with an or, which keeps whatever other flags the ship has.
         if (g.Ship()) g.Ship()->aiFlags |= kShipAITicked | kShipAISteers;
         return 0;
     }},
    {"Orbit", Form::KindObject,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderOrbit(objectOf(a)); }},
    {"OrbitShip", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderOrbitShip(shipOf(a)); }},
    {"RamAttack", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderRamAttack(shipOf(a)); }},
    {"Save", Form::Integer,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.SetSave(*a.Integer()); }},
    {"ShootAt", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderShootAt(shipOf(a)); }},
    {"shootzeltor1xat", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderShootZeltor1xAt(shipOf(a));
     }},
    {"shootphoton1xat", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderShootPhoton1xAt(shipOf(a));
     }},
    {"shootzeltor1xatobject", Form::Object,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderShootZeltor1xAtObject(objectOf(a));
     }},
    {"shootphoton1xatobject", Form::Object,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderShootPhoton1xAtObject(objectOf(a));
     }},
    {"ShotCAOff", Form::None, OrderShotCAOff},
    {"ShotCAOn", Form::None, OrderShotCAOn},
    {"SpinAndShoot", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderSpinAndShoot(shipOf(a)); }},
    {"StayCloaked", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.OrderStayCloaked(); }},
    {"StayUncloaked", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.OrderStayUncloaked(); }},
    {"stickto", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderStickTo(shipOf(a)); }},
    {"Stop", Form::None, [](RShipIA& g, const AIArgument&, const char*) { return g.OrderStop(); }},
    {"StopThenOff", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.OrderStopThenOff(); }},
    {"StopAndFace", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderStopAndFace(shipOf(a)); }},
    {"tailgunner", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.OrderTailGunner(); }},
    {"Tractor", Form::Tractor,
     [](RShipIA& g, const AIArgument& a, const char*) {
         // One word, two forms: a ship to tractor, or "off" to let go at
         // once; anything else does nothing.
         if (fits(Form::Ship, a)) return g.OrderTractor(shipOf(a));
         // The text is compared without regard to case, so "OFF" lets go too. The agent's own ship
         // is checked because it is the one that releases the beam, and the answer stays 0 even
         // when it does.
         if (a.Kind() == 6 && a.Text() && same(a.Text(), "off") && g.Ship())
             shipReleaseTractor(g.Ship());
         return 0;
     }},
    {"TractorFight1", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderTractorFight1(shipOf(a));
     }},
    {"uncloak", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) {
         debug_printf("%s ordered to uncloak\n", ownName(g));
         shipDecloak(g.Ship());
         return 0;
     }},
    {"Wait", Form::ShipOrNone,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderWait(shipOf(a)); }},
    {"WaitAfar", Form::ShipOrNone,
     [](RShipIA& g, const AIArgument& a, const char*) { return g.OrderWaitAfar(shipOf(a)); }},
    {"WaitInOrbit", Form::KindObject,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderWaitInOrbit(objectOf(a));
     }},
    {"Warp", Form::None, [](RShipIA& g, const AIArgument&, const char*) { return g.OrderWarp(); }},
    {"XFollow", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         return g.OrderXFollow(shipOf(a), -1.0, -1.0);
     }},
    {"XSamePlace", Form::Ship,
     [](RShipIA& g, const AIArgument& a, const char*) {
         // The same order as XFollow, which passes -1.0 twice where this passes zeros.
         return g.OrderXFollow(shipOf(a), 0.0, 0.0);
     }},
    {"XStop", Form::None, [](RShipIA& g, const AIArgument&, const char*) { return g.OrderXStop(); }},
    {"XTargetOff", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.OrderXTargetOff(); }},
    {"XTargetOn", Form::None,
     [](RShipIA& g, const AIArgument&, const char*) { return g.OrderXTargetOn(); }},
};

}  // namespace

// Runs the order for a word and returns the action's answer. An unknown word, a null word and an
// unsuitable argument give 0, but so do words such as cloak, On and currentplan after doing their
// work, so a caller cannot read 0 as a refusal.
int ShipOrderWord(RShipIA& agent, const char* word, const AIArgument& argument) {
    if (!word) return 0;
    for (const Word& w : kWords) {
        // Whole words are compared, so "AttackEng" is not caught by the "Attack" row before it.
        // The row with a null word must not reach same, which would read the null.
        const bool match = w.word ? same(word, w.word) : isFollowWord(word);
        if (!match) continue;
        // The first matching row settles the matter: if its argument does not fit, the search ends
        // with 0 and no later row is tried. A second row for the same word would never run, which
        // is why Tractor handles its two forms inside one action.
        return fits(w.form, argument) ? w.action(agent, argument, word) : 0;
    }
    return 0;
}

// Checks everything again, since the table row lets any argument through and the method can also
// be called directly. "FPTLF" with a ship passes "TLF" to OrderFollowPattern, in the caller's own
// letter case.
int RShipIA::FollowPatternWord(const char* word, const AIArgument& argument) {
    if (!word || !fits(Form::Ship, argument) || !isFollowWord(word)) return 0;
    // The pointer passed on points into the caller's word and is not a copy made here.
    return OrderFollowPattern(argument.Ship(), word + 2);
}

// Reads the letters as a place beside the ship, with an optional last letter for in front or
// behind, and scales it by d. For "tl" and 100 the offset is (-100, 100, 0). On false the offset
// is left as it was, so the caller must look at the result before using it.
bool FollowPatternOffset(const char* direction, double d, Vector3d& offset) {
    if (!direction) return false;
    struct Place {
        const char* word;
        double x, y;
    };
    // Sideways and vertical steps, each -1, 0 or 1. None of these words ends in f or a, so a last
    // f or a can be read as the depth letter without doubt.
    static constexpr Place kPlaces[] = {
        {"tl", -1, 1}, {"t", 0, 1},    {"tr", 1, 1}, {"l", -1, 0},
        {"r", 1, 0},   {"bl", -1, -1}, {"b", 0, -1}, {"br", 1, -1},
    };
    const size_t length = std::strlen(direction);
    // Must come before the last letter is read: with length 0 the index would wrap round to a huge
    // value.
    if (length == 0) return false;
    // Setting bit 0x20 makes an ASCII capital small, so 'F' (0x46) becomes 'f' (0x66). This
    // matches the case-blind comparison of the other letters below.
    const char last = static_cast<char>(direction[length - 1] | 0x20);
    const double z = last == 'f' ? 2.0 : last == 'a' ? -2.0 : 0.0;
    // The depth letter is cut off before the place is looked up: "blf" has length 3 and stem 2,
    // leaving "bl". A bare "f" leaves stem 0, which no place has, and ends in false.
    const size_t stem = z != 0.0 ? length - 1 : length;
    for (const Place& p : kPlaces) {
        // The lengths must agree first, as strncasecmp looks at no more than stem letters. Without
        // that test "t" would match "tl", the first row, and go to the corner instead of straight
        // above.
        if (std::strlen(p.word) != stem || strncasecmp(direction, p.word, stem) != 0) continue;
        // In front, the diagonal corners are drawn in.
        const double share = z > 0.0 && p.x != 0.0 && p.y != 0.0 ? kCornerShare : 1.0;
        // With d 100, "tlf" gives (-70, 70, 200), while "tla" keeps the full corner at (-100, 100,
        // -200). "tf" is not a corner and gives (0, 100, 200).
        offset = Vector3d(p.x * share * d, p.y * share * d, z * d);
        return true;
    }
    return false;
}
