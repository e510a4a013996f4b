// The agent of one ship (RShipIA): the kernel's agent (RIA: planner,
// reactor, learning weights, name) with what the flight and combat
// behaviours need to know about their ship. Its target and the names it
// was given, the ships it is to kill or disable, a target tracker per ship
// it watches, the indexes of its forward and aft beam banks and photon
// tubes, a word of behaviour flags, a predicted path of its own ship, and
// the record that replaces its motion while the network drives the ship.
//
// Every ship gets its agent from GetShipAI (below) on first use, and loses
// it with ReleaseShipAI (ai/plans/shipai.h) when the ship is freed. The agent
// owns its planner and reactor, its enemy relations, its trackers, its harm
// weights, its path tables, its weapon index lists and its network motion
// record. It does not own its ship, target, attack object or avoid ship:
// the AI's delete handlers clear those pointers when the ship or space
// object goes (ClearReferencesTo). Every live ship agent is in one list,
// newest first.
//
// Two rate fields of the ship record: `angularVelocity` is the commanded
// rotation rate (what shipSetAngularVelocity writes), `rotationState` the
// ship's angular velocity, which the path prediction turns by and the
// motion step writes back.
#pragma once

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ai/kernel/agent.h"
#include "aimath/vector3d.h"
#include "host/types.h"

class HarmWeights;
class RTargetTracker;
struct AttackRecord;
struct NetMotionRecord;  // ai/flight/netmotion.h
struct ShipRecord;
struct SpaceObject;

// The agent's mode word. The behaviour flags 0x8-0x100 exclude each other
// (RaiseMode clears the others), as do stay cloaked and stay uncloaked, and
// the cloak and uncloak wishes.
constexpr u32 kAIModeAttackOrder = 0x2;  // an attack order is in force
constexpr u32 kAIModePrintUsage = 0x4;   // print the plan's node usage when the agent goes
constexpr u32 kAIModeAttacking = 0x8;
constexpr u32 kAIModeFleeing = 0x10;
constexpr u32 kAIModeFaking = 0x20;
constexpr u32 kAIModeLoitering = 0x40;
constexpr u32 kAIModeTractorFighting = 0x80;
constexpr u32 kAIModeFaceAndShoot = 0x100;
constexpr u32 kAIModeBehaviours = 0x1F8;
constexpr u32 kAIModePreferredTarget = 0x400;  // a preferred part is set
constexpr u32 kAIModeStayCloaked = 0x800;
constexpr u32 kAIModeStayUncloaked = 0x1000;
constexpr u32 kAIModeNoAvoidance = 0x2000;      // collision avoidance off
constexpr u32 kAIModeNoShotAvoidance = 0x4000;  // avoidance of shots off
constexpr u32 kAIModeExclusiveTarget = 0x8000;
constexpr u32 kAIModeWarpDrive = 0x20000;  // the warp manoeuvre drives this step
constexpr u32 kAIModeCloakWanted = 0x40000;
constexpr u32 kAIModeUncloakWanted = 0x80000;
constexpr u32 kAIModeImmovable = 0x100000;  // immovable in collisions

constexpr int kPathSampleCount = 32;
constexpr int kAITargetNameSize = 32;  // 31 characters and a terminator
constexpr int kPreferredTargetSize = 16;

// The tracker delays every agent uses (updates) and their distances.
constexpr int kTrackNearLostMin = 10, kTrackNearLostMax = 15;
constexpr int kTrackNearRegainMin = 150, kTrackNearRegainMax = 300;
constexpr double kTrackNearDistance = 500.0;
constexpr int kTrackFarLostMin = 5, kTrackFarLostMax = 15;
constexpr int kTrackFarRegainMin = 200, kTrackFarRegainMax = 400;
constexpr double kTrackFarDistance = 5000.0;

// The agent's target: a ship or a space object, or nothing.
class AITarget {
public:
    enum class Kind : u8 { None, Ship, Object };

    AITarget() = default;
    static AITarget ship(ShipRecord* s) { return s ? AITarget(Kind::Ship, s) : AITarget(); }
    static AITarget object(SpaceObject* o) { return o ? AITarget(Kind::Object, o) : AITarget(); }

    Kind GetKind() const { return kind_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // The ship (the space object) when the target is one, else null.
    ShipRecord* Ship() const {
        return kind_ == Kind::Ship ? static_cast<ShipRecord*>(pointer_) : nullptr;
    }
    SpaceObject* Object() const {
        return kind_ == Kind::Object ? static_cast<SpaceObject*>(pointer_) : nullptr;
    }
    const void* Pointer() const { return pointer_; }
    bool operator==(const AITarget& o) const { return kind_ == o.kind_ && pointer_ == o.pointer_; }

private:
    AITarget(Kind kind, void* pointer) : kind_(kind), pointer_(pointer) {}
    Kind kind_ = Kind::None;
    void* pointer_ = nullptr;
};

// A ship the agent is to kill or disable, by name (compared over all 32
// bytes, with case).
constexpr u32 kEnemyDisable = 0x1;  // disable the ship, do not kill it
struct EnemyRelation {
    char name[kAITargetNameSize];
    EnemyRelation* next;
    u32 flags;
    u32 key;  // EnemyNameKey(name): names that differ mostly differ here
};
// A hash of a name's compared bytes (up to the terminator, at most 32):
// equal names give equal keys, so unequal keys spare the comparison.
u32 EnemyNameKey(const char (&name)[kAITargetNameSize]);

class RShipIA;

// A ship of the list with the box around its predicted path, for the
// collision avoidance's broad phase: the agent is the ship's (null for a
// ship without one yet), the box the agent's as it is now.
struct ShipPathBox {
    ShipRecord* ship;
    const RShipIA* agent;
    Vector3d low, high;
};
// Every ship of the list in list order with its path box, in one array the
// avoidance walks without touching the ship records (and other walks of the
// list take their ships from). Made anew when the list or the agents have
// changed since; each prediction of a path renews its entry. Made anew
// within a walk of it (an agent made meanwhile), it holds the same ships in
// the same places: the walks change no list.
const std::vector<ShipPathBox>& ShipPathBoxes();

class RShipIA : public RIA {
public:
    // The kernel's agent named after the ship, the harm weights, the path
    // filled with the ship's present pose, the weapon lists, the ship's
    // "Personality" as the learning weights; then the agent heads the list.
    explicit RShipIA(ShipRecord* ship);
    // Clears the enemies (which may post a "WaitMid" plan), deletes the
    // planner and the reactor, frees what the agent owns, clears the
    // ship's agent pointer and AI flags word and leaves the list.
    ~RShipIA() override;

    const void* GetOwner() const override { return ship_; }
    ShipRecord* Ship() const { return ship_; }
    // Forgets the ship without touching it: the destructor then leaves the
    // ship record alone (tests whose ships are already gone).
    void DetachShip() { ship_ = nullptr; }

    // The list of every live ship agent, newest first.
    static RShipIA* Newest();
    RShipIA* Older() const { return older_; }
    RShipIA* Newer() const { return newer_; }

    // ---- the predicted path ----
    // 32 samples, one AI time step apart, from the ship's present pose,
    // velocity, acceleration and angular velocity. A disabled ship drifts
    // at its velocity, turned only; under the warp manoeuvre (mode
    // 0x20000) the velocity keeps only its forward part, unlimited;
    // otherwise each component is limited by MaxVelocity.
    void PredictPath();
    // The tables (positions, forward axes, lengths along the path) and
    // their size.
    void GetSamplePoints(const Vector3d*& positions, const Vector3d*& forwards,
                         const double*& lengths, int& count) const;
    int SampleCount() const { return static_cast<int>(pathPositions_.size()); }
    // The box around the path's positions, kept with them: the collision
    // avoidance's broad phase compares two ships' boxes.
    const Vector3d& PathLow() const { return pathLow_; }
    const Vector3d& PathHigh() const { return pathHigh_; }
    // The path in pieces of consecutive positions, each with its box, kept
    // with them: piece k holds the positions from PathPieceStart(k) to
    // PathPieceStart(k + 1) - 1. The broad phase compares the pieces of the
    // same steps.
    static constexpr int kPathPieces = 4;
    int PathPieceStart(int piece) const { return piece * SampleCount() / kPathPieces; }
    const Vector3d& PathPieceLow(int piece) const { return pieceLow_[piece]; }
    const Vector3d& PathPieceHigh(int piece) const { return pieceHigh_[piece]; }

    // ---- targets ----
    // Makes the ship (the space object) the agent's target and the ship's
    // current target; for a ship also its harm weights and, when the ship
    // has none yet, its attack points. The current target that already
    // carries its attack points is not set again. Null clears the agent's
    // target only.
    void SetTarget(ShipRecord* ship);
    void SetTarget(SpaceObject* object);
    // Only the pointer and its name (31 characters); null clears both.
    void StoreTarget(ShipRecord* ship);
    void StoreTarget(SpaceObject* object);
    const AITarget& Target() const { return target_; }
    ShipRecord* TargetShip() const { return target_.Ship(); }
    const char* TargetName() const { return targetName_; }
    // A space object to attack, orbit or fly to, and its name.
    void SetAttackObject(SpaceObject* object);
    SpaceObject* AttackObject() const { return attackObject_; }
    const char* AttackObjectName() const { return attackObjectName_; }
    // A ship to keep away from, and its name.
    void SetAvoidShip(ShipRecord* ship);
    ShipRecord* AvoidShip() const { return avoidShip_; }
    const char* AvoidShipName() const { return avoidShipName_; }
    // The part of the target the plans prefer to hit (15 characters kept);
    // prints "Setting preferred target to %s".
    void SetPreferredTarget(const char* name);
    const char* PreferredTarget() const { return preferredTarget_; }
    // Attack point n (from 0) of the target ship's list; null for n < 0, no
    // target ship, a target without attack points or a list too short.
    AttackRecord* GetAttackSubRecord(int n) const;
    // The same, kept as the selected attack point.
    AttackRecord* SelectAttackSubRecord(int n);
    AttackRecord* SelectedAttackRecord() const { return selectedAttack_; }
    // The weights of harming each kind of part of the target.
    HarmWeights& Weights() const { return *harmWeights_; }

    // ---- enemy relations ----
    // The first relation with the ship's name, or null.
    EnemyRelation* FindEnemy(const ShipRecord* ship) const;
    // 1 when the relation says disable; 0 also without one.
    int IsEnemyToDisable(const ShipRecord* ship) const;
    // A relation already there changes its mark; else a new one heads the
    // list.
    void AddEnemyToKill(const ShipRecord* ship);
    void AddEnemyToDisable(const ShipRecord* ship);
    // Prints "%s not an enemy of %s", drops every relation of that name and,
    // when the ship was the target under an attack order, posts the
    // "WaitMid" plan (planner message 7).
    void RemoveEnemy(const ShipRecord* ship);
    // Drops every relation; under an attack order posts the "WaitMid" plan.
    void ClearEnemies();
    // The first ship of the ship list that is not the target, not this
    // ship, not the external camera, at this ship's location, neither
    // cloaked nor hidden, with a relation to kill it, or to disable it while
    // it is not disabled. Null when none.
    ShipRecord* FindNextEnemy() const;
    EnemyRelation* Enemies() const { return enemies_; }

    // ---- trackers ----
    // The tracker of the ship, made (with the agents' delays) on first
    // request.
    RTargetTracker* GetTracker(ShipRecord* ship);
    // Destroys the ship's tracker; nothing for null or an untracked ship.
    void RemoveTracker(const ShipRecord* ship);
    RTargetTracker* Trackers() const { return trackers_; }

    // ---- weapons ----
    // The indexes of the ship's forward and aft beam banks and photon tubes,
    // ascending (a sideways mount is forward); nothing without a ship.
    void BuildWeaponLists();
    const std::vector<int>& ForwardBanks() const { return forwardBanks_; }
    const std::vector<int>& AftBanks() const { return aftBanks_; }
    const std::vector<int>& ForwardTubes() const { return forwardTubes_; }
    const std::vector<int>& AftTubes() const { return aftTubes_; }

    // ---- visibility of a ship ----
    // The target: its tracker's updates unseen (0 while seen). Another
    // ship: -1 when it is cloaked or hidden or not at the location of the
    // target (of this ship while there is no target), else 0. Null: -1.
    int TicksUnseen(ShipRecord* ship);
    // The target: 1 while its tracker sees it. Another ship: 1 when it is
    // neither cloaked nor hidden and at that same location. Null: 0.
    int IsVisible(ShipRecord* ship);

    // ---- deletion ----
    // A deleted ship or space object: its tracker goes, and the target,
    // avoid ship, ignore-collisions ship and attack object that were it are
    // cleared with their names.
    void ClearReferencesTo(const ShipRecord* ship);
    void ClearReferencesTo(const SpaceObject* object);

    // ---- motion (ai/flight/motion.cpp, ai/flight/netmotion.cpp) ----
    // One motion step of the ship: the network record's while there is
    // one, else the motion model's. Nothing without a ship or its 3D object.
    void UpdateMotion();
    // One step pulled towards the network record (the agent has one).
    void UpdateNetMotion();
    // A packet's six vectors of three floats (a value that is not finite
    // refuses it all); the record is made first when there is none.
    void ReceiveNetMotion(const float position[3], const float velocity[3],
                          const float acceleration[3], const float rotation[3],
                          const float angularVelocity[3], const float extra[3]);
    // A new record from the ship's present state (none without a ship).
    void ResetNetMotion();
    // Where the ship held in this ship's beam was, in this ship's frame,
    // after the last step the beam drove.
    const Vector3d& GetHeldShipOffset() const { return heldShipOffset; }

    // ---- orders ----
    // The order words, through ShipAgentHooks::orderWord (the plans' word
    // table, ai/plans/orderwords.h).
    int HandleOrder(const char* word, const AIArgument& argument) override;
    // "fptl" ... "fpbra" with a ship of kind 0: OrderFollowPattern with the
    // direction after "fp"; 0 for anything else.
    int FollowPatternWord(const char* word, const AIArgument& argument);

    // The order methods, defined with the plans they install
    // (ai/plans/shiporders.cpp), which only the plans and the layers above
    // them call. Each prints its line
    // (the ship's name first), refuses an order against its own ship with 0
    // after printing, installs its plan, sets the ship's AI flags (3, or 1
    // for the firing orders) and returns 1; "attack mode" is mode bit 0x2.
    int Reward(double reward);
    int OrderAttack(ShipRecord* ship);
    int OrderAttackEng(ShipRecord* ship);
    int OrderAttackImpulse(ShipRecord* ship);
    int OrderAttackWarp(ShipRecord* ship);
    int OrderAttackObject(SpaceObject* object);
    int OrderBlindlyShoot();
    int OrderBuzzAroundPoint(const Vector3d& point);
    int OrderBuzzAroundShip(ShipRecord* ship);
    int OrderCameraFollow(ShipRecord* ship);
    int OrderCameraFollow2(ShipRecord* ship, double x, double y, double z);
    int OrderCollisionAvoidanceOff();
    int OrderCollisionAvoidanceOn();
    int OrderIgnoreCollisionsWith(ShipRecord* ship);
    int OrderClearIgnoreCollisions();
    int OrderClearEnemies();
    int OrderCloakAtWill();
    int OrderCoastThenStop();
    int OrderCrashIntoObject(SpaceObject* object);
    int OrderEnemyToDisable(ShipRecord* ship);
    int OrderDumbAttack(ShipRecord* ship);
    int OrderEnemyToKill(ShipRecord* ship);
    int OrderFaceAndShoot(ShipRecord* ship);
    int OrderFlee();
    int OrderFleeObject(SpaceObject* object, double distance);
    int OrderFlyInDirection(const Vector3d& direction, double speed);
    int OrderFlyToObjectThenAIOff(SpaceObject* object);
    int OrderFollow(ShipRecord* ship);
    int OrderFollowAndShoot(ShipRecord* ship);
    int OrderFollowObject(SpaceObject* object);
    // The leader's offset for the direction ("tl" ... "bra", without regard
    // to case) into the point field; 0 for its own ship or another word.
    int OrderFollowPattern(ShipRecord* leader, const char* direction);
    int OrderGoTo(const double point[3]);
    int OrderGoAroundEnemiesTo(const double point[3]);
    int OrderHideBehindPlanet(ShipRecord* ship);
    int OrderHitObject(SpaceObject* object, double seconds);
    int OrderImmovable();
    int OrderMovable();
    // The learning file of (this ship, its target ship): learn and save
    // switches (SetLearn), the save switch alone (SetSave).
    int SetLearn(int on);
    int SetSave(int on);
    int OrderNotEnemy(ShipRecord* ship);
    int OrderOrbit(SpaceObject* object);
    int OrderOrbitShip(ShipRecord* ship);
    int OrderRamAttack(ShipRecord* ship);
    int OrderShootAt(ShipRecord* ship);
    int OrderShootZeltor1xAt(ShipRecord* ship);
    int OrderShootPhoton1xAt(ShipRecord* ship);
    int OrderShootZeltor1xAtObject(SpaceObject* object);
    int OrderShootPhoton1xAtObject(SpaceObject* object);
    int OrderShotCollisionAvoidanceOff();
    int OrderShotCollisionAvoidanceOn();
    int OrderSpinAndShoot(ShipRecord* ship);
    int OrderStayCloaked();
    int OrderStayUncloaked();
    int OrderStickTo(ShipRecord* ship);
    int OrderStop();
    int OrderStopThenOff();
    int OrderStopAndFace(ShipRecord* ship);
    int OrderTailGunner();
    int OrderTractor(ShipRecord* ship);
    int OrderTractorFight1(ShipRecord* ship);
    int OrderWait(ShipRecord* ship);
    int OrderWaitAfar(ShipRecord* ship);
    int OrderWaitInOrbit(SpaceObject* object);
    int OrderWarp();
    int OrderXFollow(ShipRecord* ship, double distance, double offset);
    int OrderXStop();
    int OrderXTargetOff();
    int OrderXTargetOn();
    // Installs the plan (through the planner's queue while this agent's
    // tick runs), remembers the ship it is ordered against (or null) and
    // sets the ship's AI flags word. Returns 1.
    int InstallPlan(RPlan* plan, ShipRecord* against, u32 aiFlags);
    // The ship the current plan was ordered against ("StopAndFace",
    // "RamAttack" ...): null when another plan has been installed since.
    ShipRecord* OrderedAgainst() const;

    // ---- the mode word ----
    // Sets a bit and clears those it excludes (the other behaviour flags,
    // the other cloak standing order, the other cloak wish).
    void RaiseMode(u32 bit);

    u32 mode = 0;
    // A ship the steering does not avoid (order caOffFor).
    ShipRecord* ignoreCollisions = nullptr;
    double avoidDistance = 10000.0;
    // The point of the last goto or follow-pattern order.
    Vector3d destination;
    // The distances the plans' distance leaves chose.
    double nearDistance = 10000.0;
    double farDistance = 10000.0;
    // The offset of the ship this ship holds in its tractor beam.
    Vector3d heldShipOffset;
    // Present while the network drives the ship.
    std::unique_ptr<NetMotionRecord> netMotion;

private:
    void addEnemy(const ShipRecord* ship, bool disable);
    // The plan of ShipAgentHooks::attackOrderEndPlan, if any, through
    // planner message 7.
    void postWaitMid();
    // Whether the ship is at the location that visibility compares with:
    // the target's, or this ship's without a target.
    bool atReferenceLocation(const ShipRecord* ship) const;

    int orderAttack(ShipRecord* ship, const char* line, const char* system);
    int orderWait(ShipRecord* ship, const char* withShip, const char* withoutShip, bool afar);

    ShipRecord* orderedShip_ = nullptr;
    const RPlan* orderedPlan_ = nullptr;
    RShipIA* newer_ = nullptr;
    RShipIA* older_ = nullptr;
    ShipRecord* ship_;
    AITarget target_;
    char targetName_[kAITargetNameSize] = {};
    SpaceObject* attackObject_ = nullptr;
    char attackObjectName_[kAITargetNameSize] = {};
    ShipRecord* avoidShip_ = nullptr;
    char avoidShipName_[kAITargetNameSize] = {};
    AttackRecord* selectedAttack_ = nullptr;
    char preferredTarget_[kPreferredTargetSize] = {};
    std::unique_ptr<HarmWeights> harmWeights_;
    std::vector<int> aftBanks_, aftTubes_, forwardBanks_, forwardTubes_;
    EnemyRelation* enemies_ = nullptr;
    RTargetTracker* trackers_ = nullptr;
    // The tracker of each tracked ship, for look-ups: a ship that has been
    // tracked by many is asked for often, and the list grows with the fight.
    std::unordered_map<const ShipRecord*, RTargetTracker*> trackerOf_;
    std::vector<Vector3d> pathPositions_;
    std::vector<Vector3d> pathForwards_;
    std::vector<double> pathLengths_;
    Vector3d pathLow_, pathHigh_;
    std::array<Vector3d, kPathPieces> pieceLow_, pieceHigh_;
    // The agent's entry in ShipPathBoxes() when it was last made, or -1.
    int pathBoxSlot_ = -1;
    // Everything the predicted path is made from, as the path was last
    // made: the time step, the object's position, velocity, acceleration
    // and orientation, the ship's turn rates and top speed, the sample
    // count and the disabled and warp bits. No padding: it is compared
    // byte for byte.
    struct PathInputs {
        double step = 0.0;
        float position[3] = {}, velocity[3] = {}, acceleration[3] = {};
        float orientation[9] = {}, turn[3] = {};
        float top = 0.0f;
        u32 count = 0, bits = 0;
    };
    static_assert(sizeof(PathInputs) == 8 + 22 * 4 + 2 * 4);
    PathInputs pathInputs_;
    bool pathKept_ = false;  // the tables hold the path of pathInputs_

    void BoundPath();
    // The path's box into the agent's entry of ShipPathBoxes(), if any.
    void PublishPathBox();
    friend const std::vector<ShipPathBox>& ShipPathBoxes();
};

// The ship agent's calls into the plans above it, which install them
// (aiInstallHooks).
struct ShipAgentHooks {
    // An order word with its argument (HandleOrder). Default: no word is
    // an order, 0.
    int (*orderWord)(RShipIA& agent, const char* word, const AIArgument& argument);
    // The plan the agent falls back to when its attack order ends (its
    // target no longer an enemy, or the enemies cleared), posted to its
    // planner. Default: none, nothing posted.
    RPlan* (*attackOrderEndPlan)(RShipIA* agent);
    // Registers the AI's ship-delete and object-delete handlers, each time
    // an agent is made (ai/plans/shipai.h). Default: nothing.
    void (*registerDeleteHandlers)();
};
// Null puts the defaults back.
void shipAgentSetHooks(const ShipAgentHooks* hooks);

// The ship's agent, made on first use (the ship's AI flags word then 0).
RShipIA* GetShipAI(ShipRecord* ship);
// Deletes the ship's agent. When the ship itself goes (shipGoes),
// ShipAIBeingFreed answers true for it meanwhile, so that the agent's
// processes leave the ship alone.
void DeleteShipAgent(RShipIA* agent, bool shipGoes);
bool ShipAIBeingFreed(const ShipRecord* ship);

// The ship-level forms: the ship's agent (made on first use) refreshes its
// path, or hands out its tables.
void UpdateShipPredictedPath(ShipRecord* ship);
void GetShipAISamplePoints(ShipRecord* ship, const Vector3d*& positions, const Vector3d*& forwards,
                           const double*& lengths, int& count);

// Frees every ship agent without touching the ships, which may be gone
// (tests).
void shipAgentsReset();
