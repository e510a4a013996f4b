/*
 * Keeps what a ship's AI agent knows: its target, enemies, trackers, weapon lists and predicted
 * path. GetShipAI makes an agent on demand and hangs it on the ship, and g_agents chains the
 * agents from newest to oldest. PredictPath fills the sample tables, BoundPath boxes them and
 * PublishPathBox copies the box into the shared table, which ShipPathBoxes rebuilds when ships or
 * agents come or go. Order words, the plan that ends an attack order and the delete handlers come
 * in through hooks. ClearReferencesTo drops an agent's pointers to a ship or space object.
 */
#include "ai/flight/shipagent.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ai/flight/limits.h"
#include "ai/flight/netmotion.h"
#include "ai/flight/timestep.h"
#include "ai/flight/tracker.h"
#include "ai/shipinfo/atkfile.h"
#include "ai/shipinfo/attackpoint.h"
#include "ai/shipinfo/mounts.h"
#include "ai/shipinfo/subtarget.h"
#include "aimath/rotation.h"
#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "ship/bridge/target.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace {

struct AgentList {
    RShipIA* newest = nullptr;
    // The ship whose agent is being deleted because the ship itself goes.
    const ShipRecord* freeing = nullptr;
};

AgentList g_agents;

int noOrderWord(RShipIA&, const char*, const AIArgument&) { return 0; }
RPlan* noAttackOrderEndPlan(RShipIA*) { return nullptr; }
void noDeleteHandlers() {}

// The hooks are called without a null test, so each has a default that does nothing. A set
// installed later replaces this one whole and must fill every member.
constexpr ShipAgentHooks kAgentDefaults = {.orderWord = noOrderWord,
                                           .attackOrderEndPlan = noAttackOrderEndPlan,
                                           .registerDeleteHandlers = noDeleteHandlers};

ShipAgentHooks g_agentHooks = kAgentDefaults;

// The path boxes of the list's ships and what they were made from: the
// list's version and the count of agents made and freed.
struct PathBoxTable {
    std::vector<ShipPathBox> entries;
    u64 agentChanges = 0;
    // The change count starts at 0 and this pair at all ones, so the first call of ShipPathBoxes
    // always builds the table.
    u64 madeForShips = ~u64{0};
    u64 madeForAgents = ~u64{0};
};

PathBoxTable g_pathBoxes;

// The key is compared first because a mismatch there saves the string compare. Two names may share
// a key, so strncmp still decides.
bool sameName(const EnemyRelation& relation, const ShipRecord* ship, u32 key) {
    return relation.key == key && std::strncmp(relation.name, ship->name, kAITargetNameSize) == 0;
}

}  // namespace

// ---- life -------------------------------------------------------------------

RShipIA::RShipIA(ShipRecord* ship)
    : RIA(ship ? ship->name : nullptr),
      ship_(ship),
      harmWeights_(std::make_unique<HarmWeights>()),
      pathPositions_(kPathSampleCount),
      pathForwards_(kPathSampleCount, Vector3d(0, 0, 1)),
      pathLengths_(kPathSampleCount, 0.0) {
    // Every sample starts at the ship's present place and heading, so a reader gets a usable path
    // before the first PredictPath. Without an object the forwards stay at (0, 0, 1) and the
    // lengths at 0.
    if (ship_ && ship_->object) {
        const Vector3d position = Widen(ship_->object->position);
        const Vector3d forward = Matrix3d(ship_->object->orientation.m).Column(2);
        for (int i = 0; i < kPathSampleCount; ++i) {
            pathPositions_[i] = position;
            pathForwards_[i] = forward;
        }
    }
    // Reads the positions, so it comes after they are filled.
    BoundPath();
    BuildWeaponLists();
    if (ship_) SetWeights(ship_->personality[0], ship_->personality[1], ship_->personality[2]);
    older_ = g_agents.newest;
    if (older_) older_->newer_ = this;
    g_agents.newest = this;
    // Makes the next ShipPathBoxes rebuild its table, which is where this agent gets its slot.
    ++g_pathBoxes.agentChanges;
}

RShipIA::~RShipIA() {
    ++g_pathBoxes.agentChanges;
    // Under an attack order this may send the planner a message, so it comes before the planner is
    // released.
    ClearEnemies();
    ReleasePlannerAndReactor();
    // The linked list owns the trackers; trackerOf_ only indexes them.
    while (RTargetTracker* tracker = trackers_) {
        trackers_ = tracker->next;
        delete tracker;
    }
    harmWeights_.reset();
    netMotion.reset();
    // The ship's fields are cleared only while it still points at this agent, so an agent that has
    // taken its place is left alone.
    if (ship_ && ship_->ai == this) {
        ship_->ai = nullptr;
        ship_->aiFlags = 0;
    }
    if (newer_)
        newer_->older_ = older_;
    else
        g_agents.newest = older_;
    if (older_) older_->newer_ = newer_;
}

RShipIA* RShipIA::Newest() { return g_agents.newest; }

void shipAgentSetHooks(const ShipAgentHooks* hooks) {
    // The set is copied, so the caller's structure need not live on; null brings the defaults
    // back.
    g_agentHooks = hooks ? *hooks : kAgentDefaults;
}

RShipIA* GetShipAI(ShipRecord* ship) {
    if (!ship) return nullptr;
    if (!ship->ai) {
        // Runs each time an agent is made, not just the first, so the hook has to bear repeated
        // calls.
        g_agentHooks.registerDeleteHandlers();
        ship->ai = new RShipIA(ship);
        ship->aiFlags = 0;
    }
    return static_cast<RShipIA*>(ship->ai);
}

void DeleteShipAgent(RShipIA* agent, bool shipGoes) {
    // The outer value is put back afterwards, so deletions can nest: while ship A goes, deleting
    // B's agent names B for a moment and then A again. Without shipGoes the outer ship stays named
    // throughout.
    const ShipRecord* outer = g_agents.freeing;
    if (shipGoes) g_agents.freeing = agent->Ship();
    delete agent;
    g_agents.freeing = outer;
}

// The null test matters, since g_agents.freeing is null whenever no ship is going and would equal
// a null ship.
bool ShipAIBeingFreed(const ShipRecord* ship) { return ship && ship == g_agents.freeing; }

int RShipIA::HandleOrder(const char* word, const AIArgument& argument) {
    return g_agentHooks.orderWord(*this, word, argument);
}

void RShipIA::postWaitMid() {
    // A null plan from the hook means that nothing is sent.
    if (RPlan* plan = g_agentHooks.attackOrderEndPlan(this))
        SendPlannerMessage(kPlannerSetPlan, 0, 0, plan);
}

void shipAgentsReset() {
    // The destructor moves the list's head on, which is what ends this loop.
    while (RShipIA* agent = g_agents.newest) {
        agent->DetachShip();
        delete agent;
    }
}

// ---- the predicted path -----------------------------------------------------

void RShipIA::PredictPath() {
    // Without an object the tables keep the path they had.
    if (!ship_ || !ship_->object) return;
    const double dt = GetAITimeStep();
    const Object3D* object = ship_->object;
    const float* w = ship_->rotationState;
    const bool disabled = (ship_->flags & kShipDisabled) != 0;
    const bool warping = (mode & kAIModeWarpDrive) != 0;
    // The path is a function of these inputs alone (the same operations on
    // the same bits give the same bits): while they stay as they were, the
    // tables already hold it. A ship at rest asks for the same path tick
    // after tick.
    PathInputs inputs;
    // Whatever the loop below reads has to be copied in here as well. An input left out could
    // change without the comparison noticing, and the old path would be kept.
    inputs.step = dt;
    std::memcpy(inputs.position, &object->position, sizeof inputs.position);
    std::memcpy(inputs.velocity, &object->localVelocity, sizeof inputs.velocity);
    std::memcpy(inputs.acceleration, &object->acceleration, sizeof inputs.acceleration);
    std::memcpy(inputs.orientation, object->orientation.m, sizeof inputs.orientation);
    std::memcpy(inputs.turn, w, sizeof inputs.turn);
    inputs.top = ship_->maxVelocity;
    inputs.count = static_cast<u32>(SampleCount());
    inputs.bits = (disabled ? 1u : 0u) | (warping ? 2u : 0u);
    // Compares bits, not values: 0.0 against -0.0 counts as a change, which costs only a fresh
    // computation.
    if (pathKept_ && std::memcmp(&inputs, &pathInputs_, sizeof inputs) == 0) {
        PublishPathBox();
        return;
    }
    // Stays false while the tables are being rewritten, so a half-filled path can never pass for a
    // kept one.
    pathKept_ = false;

    Vector3d position = Widen(object->position);
    Vector3d velocity = Widen(object->localVelocity);
    const Vector3d acceleration = Widen(object->acceleration);
    Matrix3d orientation(object->orientation.m);
    // One sample's turn: a rate of 0.2 with dt 0.5 gives 0.1. Pitch and yaw are kept apart from
    // roll because the loop applies the roll after the step, so a sample's roll affects its
    // successors' steps but not its own.
    const Matrix3d pitchYaw = RotationFromAxisAngle(Vector3d(w[0] * dt, w[1] * dt, 0.0));
    const Matrix3d roll = RotationFromAxisAngle(Vector3d(0.0, 0.0, w[2] * dt));
    const double top = ship_->maxVelocity;
    const Vector3d limit(top, top, top);
    double length = 0.0;
    for (int i = 0; i < SampleCount(); ++i) {
        Vector3d step;
        if (disabled) {
            // Drifts at its velocity; the turn changes only where it points.
            step = orientation * velocity;
            orientation.MultiplyBy(pitchYaw);
        } else {
            orientation.MultiplyBy(pitchYaw);
            velocity = velocity + acceleration * dt;
            // In warp the sideways speed is dropped and the forward speed is not held to the top
            // speed. Otherwise each axis is limited by itself, so with a top of 10 a velocity of
            // (10, 10, 0) passes although its length is about 14.1.
            if (warping) {
                velocity.x = velocity.y = 0.0;
            } else {
                velocity.ClampComponents(limit);
            }
            step = orientation * velocity;
        }
        step *= dt;
        position.Translate(step);
        // Adds up the pieces, so the length follows the curve and not the straight line from the
        // start.
        length += step.Length();
        orientation.MultiplyBy(roll);
        // Sample i lies i + 1 steps ahead: with dt 0.5, sample 0 is 0.5 ahead and sample 3 is 2.0
        // ahead. The present position itself is not in the table.
        pathPositions_[i] = position;
        pathForwards_[i] = orientation.Column(2);
        pathLengths_[i] = length;
    }
    BoundPath();
    // Stored only now that the tables match these inputs.
    pathInputs_ = inputs;
    pathKept_ = true;
}

namespace {

// Grows the box just enough to hold p. A box from (0, 0, 0) to (1, 1, 1) given (2, -1, 0.5)
// becomes (0, -1, 0) to (2, 1, 1). The corners must start at a real point of the set, or the box
// would also cover the place they started from.
void widenBox(Vector3d& low, Vector3d& high, const Vector3d& p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
}

}  // namespace

void RShipIA::BoundPath() {
    // The pieces cover the positions in order, so the whole box takes them
    // in their order too. An empty piece (fewer positions than pieces) is
    // left without a box; the broad phase does not use the pieces then.
    // The boxes grow in locals, which no store to the tables can touch.
    const Vector3d* positions = pathPositions_.data();
    Vector3d low = positions[0], high = positions[0];
    for (int k = 0; k < kPathPieces; ++k) {
        // A piece runs from its own start up to, but not including, the start of the next one.
        const int first = PathPieceStart(k), end = PathPieceStart(k + 1);
        if (first >= end) continue;
        Vector3d pieceLow = positions[first], pieceHigh = positions[first];
        for (int i = first; i < end; ++i) {
            widenBox(low, high, positions[i]);
            widenBox(pieceLow, pieceHigh, positions[i]);
        }
        pieceLow_[k] = pieceLow;
        pieceHigh_[k] = pieceHigh;
    }
    pathLow_ = low;
    pathHigh_ = high;
    PublishPathBox();
}

void RShipIA::PublishPathBox() {
    auto& entries = g_pathBoxes.entries;
    // The slot number can be out of date after a rebuild, so the entry must also name this agent.
    // An agent not yet in the table writes nothing; the rebuild copies its box from pathLow_ and
    // pathHigh_.
    if (pathBoxSlot_ >= 0 && pathBoxSlot_ < static_cast<int>(entries.size()) &&
        entries[pathBoxSlot_].agent == this) {
        entries[pathBoxSlot_].low = pathLow_;
        entries[pathBoxSlot_].high = pathHigh_;
    }
}

// The reference is to the shared table itself. A later call may clear and refill it, so entries
// should not be held across the coming or going of a ship or an agent.
const std::vector<ShipPathBox>& ShipPathBoxes() {
    PathBoxTable& table = g_pathBoxes;
    // Either count alone would miss a change: a ship can gain or lose its agent while the ship
    // list stays the same.
    if (table.madeForShips == shipListVersion() && table.madeForAgents == table.agentChanges)
        return table.entries;
    table.entries.clear();
    for (ShipRecord* ship = shipGetNext(nullptr); ship; ship = ship->next) {
        // Read directly, not through GetShipAI, so building the table makes no agents. A ship
        // without one still gets an entry, with a null agent and a default box.
        auto* agent = static_cast<RShipIA*>(ship->ai);
        ShipPathBox entry{ship, agent, Vector3d(), Vector3d()};
        if (agent) {
            agent->pathBoxSlot_ = static_cast<int>(table.entries.size());
            entry.low = agent->pathLow_;
            entry.high = agent->pathHigh_;
        }
        table.entries.push_back(entry);
    }
    table.madeForShips = shipListVersion();
    table.madeForAgents = table.agentChanges;
    return table.entries;
}

void RShipIA::GetSamplePoints(const Vector3d*& positions, const Vector3d*& forwards,
                              const double*& lengths, int& count) const {
    // These point into the agent's own tables: they end with the agent, and the next PredictPath
    // may overwrite what they show. Only the first count entries belong to the path.
    positions = pathPositions_.data();
    forwards = pathForwards_.data();
    lengths = pathLengths_.data();
    count = SampleCount();
}

void UpdateShipPredictedPath(ShipRecord* ship) {
    if (RShipIA* agent = GetShipAI(ship)) agent->PredictPath();
}

void GetShipAISamplePoints(ShipRecord* ship, const Vector3d*& positions, const Vector3d*& forwards,
                           const double*& lengths, int& count) {
    // For a null ship the four outputs are left untouched, so the caller must have set them
    // beforehand.
    if (RShipIA* agent = GetShipAI(ship))
        agent->GetSamplePoints(positions, forwards, lengths, count);
}

// ---- targets ----------------------------------------------------------------

void RShipIA::SetTarget(ShipRecord* ship) {
    // Choosing the same ship again is skipped only once its attack points are loaded; until then
    // the call goes through and tries the load again.
    if (ship && ship == target_.Ship() && ship->attackLearning) return;
    StoreTarget(ship);
    // Clearing the target stops here: the ship's own current target and the harm weights stay as
    // they were.
    if (!ship) return;
    shipSetCurrentTarget(ship_, ship, kTargetShip);
    harmWeights_->SetForTarget(ship);
    // LoadAttackRecord keeps the points in the ship.
    if (!ship->attackLearning) LoadAttackRecord(ship);
}

void RShipIA::SetTarget(SpaceObject* object) {
    StoreTarget(object);
    if (!object) return;
    // A space object is no ship: it has no type of its own and carries no
    // attack points.
    shipSetCurrentTarget(ship_, object, kTargetObject);
    harmWeights_->SetForTarget(nullptr);
}

// Changes only the agent's own pointer and name. ClearReferencesTo relies on this to drop a target
// without the other effects of SetTarget.
void RShipIA::StoreTarget(ShipRecord* ship) {
    target_ = AITarget::ship(ship);
    copyTextField(targetName_, ship ? ship->name : "");
}

void RShipIA::StoreTarget(SpaceObject* object) {
    target_ = AITarget::object(object);
    copyTextField(targetName_, object ? object->name : "");
}

void RShipIA::SetAttackObject(SpaceObject* object) {
    attackObject_ = object;
    copyTextField(attackObjectName_, object ? object->name : "");
}

void RShipIA::SetAvoidShip(ShipRecord* ship) {
    avoidShip_ = ship;
    copyTextField(avoidShipName_, ship ? ship->name : "");
}

void RShipIA::SetPreferredTarget(const char* name) {
    // Only the name is kept; no ship is looked up here. Null clears it.
    copyTextField(preferredTarget_, name ? name : "");
    debug_printf("Setting preferred target to %s\n", preferredTarget_);
}

AttackRecord* RShipIA::GetAttackSubRecord(int n) const {
    const ShipRecord* target = target_.Ship();
    if (n < 0 || !target) return nullptr;
    auto* record = static_cast<AttackRecord*>(target->attackLearning);
    // Counts from 0 and stops at the end of the list: with three records, n = 2 gives the last one
    // and n = 3 gives null.
    for (; record && n > 0; --n) record = record->next;
    return record;
}

AttackRecord* RShipIA::SelectAttackSubRecord(int n) {
    // An n out of range stores null, so the earlier selection is lost.
    selectedAttack_ = GetAttackSubRecord(n);
    return selectedAttack_;
}

// ---- enemy relations --------------------------------------------------------

u32 EnemyNameKey(const char (&name)[kAITargetNameSize]) {
    // Eight bytes at a time, the bytes from the terminator on cleared, so
    // that only the bytes strncmp compares count. The lowest byte of a word
    // is its first character here.
    static_assert(std::endian::native == std::endian::little);
    constexpr u64 kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    u64 key = 0;
    // The name size must be a multiple of 8, or the last copy would read beyond the array.
    for (int i = 0; i < kAITargetNameSize; i += 8) {
        u64 word = 0;
        std::memcpy(&word, name + i, sizeof word);
        // The lowest flagged byte is the first zero byte (a flag above it
        // may be false, which does not matter).
        const u64 zero = (word - kOnes) & ~word & kHighs;
        // Keeps the bytes below the terminator. For "AB" the lowest flag is 0x800000; shifted by 7
        // it is 0x10000, and less 1 it is the mask 0xFFFF, which leaves the two letters. A
        // terminator in the first byte gives the mask 0.
        if (zero) word &= ((zero & (~zero + 1)) >> 7) - 1;
        key = (key ^ word) * 0x9E3779B97F4A7C15ull;
        key ^= key >> 31;
        // Whatever follows the terminator is never read into the key, so equal names get equal
        // keys even when old text is left behind them.
        if (zero) break;
    }
    // Folds the upper half in, so that it counts in the 32-bit key too.
    return static_cast<u32>(key ^ (key >> 32));
}

EnemyRelation* RShipIA::FindEnemy(const ShipRecord* ship) const {
    if (!ship || !enemies_) return nullptr;
    // Enemies are known by name, not by pointer, so a relation outlives the ship's record and
    // holds for any ship of that name.
    const u32 key = EnemyNameKey(ship->name);
    for (EnemyRelation* relation = enemies_; relation; relation = relation->next)
        if (sameName(*relation, ship, key)) return relation;
    return nullptr;
}

int RShipIA::IsEnemyToDisable(const ShipRecord* ship) const {
    // A ship that is no enemy gives 0, the same as an enemy to kill.
    const EnemyRelation* relation = FindEnemy(ship);
    return relation && (relation->flags & kEnemyDisable) ? 1 : 0;
}

void RShipIA::addEnemy(const ShipRecord* ship, bool disable) {
    if (!ship) return;
    // There is one relation for a name. Adding the ship again only sets or clears the disable
    // flag, so the last call wins.
    EnemyRelation* relation = FindEnemy(ship);
    if (!relation) {
        relation = new EnemyRelation{};
        copyTextField(relation->name, ship->name);
        relation->key = EnemyNameKey(relation->name);
        relation->next = enemies_;
        enemies_ = relation;
    }
    if (disable)
        relation->flags |= kEnemyDisable;
    else
        relation->flags &= ~kEnemyDisable;
}

void RShipIA::AddEnemyToKill(const ShipRecord* ship) { addEnemy(ship, false); }
void RShipIA::AddEnemyToDisable(const ShipRecord* ship) { addEnemy(ship, true); }

void RShipIA::RemoveEnemy(const ShipRecord* ship) {
    debug_printf("%s not an enemy of %s\n", ship ? ship->name : "", ship_ ? ship_->name : Name());
    if (!ship) return;
    const u32 key = EnemyNameKey(ship->name);
    // Link is the pointer that leads to the current relation, so the head and the later ones are
    // unlinked in the same way. After a removal it stays put, because it already leads to the next
    // relation.
    for (EnemyRelation** link = &enemies_; *link;) {
        EnemyRelation* relation = *link;
        if (sameName(*relation, ship, key)) {
            *link = relation->next;
            delete relation;
        } else {
            link = &relation->next;
        }
    }
    // Comes after the removal, so the end of the attack order is worked out with this ship no
    // longer among the enemies.
    if (ship == target_.Ship() && (mode & kAIModeAttackOrder)) postWaitMid();
}

void RShipIA::ClearEnemies() {
    while (EnemyRelation* relation = enemies_) {
        enemies_ = relation->next;
        delete relation;
    }
    // Happens under an attack order even if the list was empty already.
    if (mode & kAIModeAttackOrder) postWaitMid();
}

ShipRecord* RShipIA::FindNextEnemy() const {
    if (!ship_) return nullptr;
    // Each call searches from the start of the ship list and keeps no place between calls; what
    // moves it on is that the current target is skipped.
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
        if (s == target_.Pointer() || s == ship_) continue;
        if (host::equalNoCase(s->name, kExternalCameraName)) continue;
        if (!SameLocation(ship_, s)) continue;
        if (s->flags & (kShipCloaked | kShipHidden)) continue;
        const EnemyRelation* relation = FindEnemy(s);
        if (!relation) continue;
        // An enemy to disable that is already disabled is passed over as done. An enemy to kill is
        // returned whether it is disabled or not.
        if (!(relation->flags & kEnemyDisable) || !(s->flags & kShipDisabled)) return s;
    }
    return nullptr;
}

// ---- trackers ---------------------------------------------------------------

RTargetTracker* RShipIA::GetTracker(ShipRecord* ship) {
    if (!ship || !ship_) return nullptr;
    // A ship has at most one tracker, so repeated calls return the same one and its count of
    // unseen ticks carries on.
    if (const auto found = trackerOf_.find(ship); found != trackerOf_.end()) return found->second;
    auto* tracker = new RTargetTracker(ship_, ship, kTrackNearLostMin, kTrackNearLostMax,
                                       kTrackNearRegainMin, kTrackNearRegainMax, kTrackNearDistance,
                                       kTrackFarLostMin, kTrackFarLostMax, kTrackFarRegainMin,
                                       kTrackFarRegainMax, kTrackFarDistance);
    tracker->next = trackers_;
    trackers_ = tracker;
    trackerOf_.emplace(ship, tracker);
    return tracker;
}

void RShipIA::RemoveTracker(const ShipRecord* ship) {
    // Erase returns 0 for a ship without a tracker, which saves the walk. The map and the list
    // must change together, or a later GetTracker would return a deleted tracker.
    if (!ship || !trackerOf_.erase(ship)) return;
    for (RTargetTracker** link = &trackers_; *link;) {
        RTargetTracker* tracker = *link;
        if (tracker->Tracked() == ship) {
            *link = tracker->next;
            delete tracker;
        } else {
            link = &tracker->next;
        }
    }
}

// ---- weapons ----------------------------------------------------------------

void RShipIA::BuildWeaponLists() {
    if (!ship_) return;
    // Emptied first, so the lists can be built again. The forward and aft tests are independent:
    // an index may land in both lists or in neither.
    forwardTubes_.clear();
    aftTubes_.clear();
    forwardBanks_.clear();
    aftBanks_.clear();
    for (int i = 0; i < ship_->tubeCount; ++i) {
        if (IsForwardPhotonTube(ship_, i)) forwardTubes_.push_back(i);
        if (IsAftPhotonTube(ship_, i)) aftTubes_.push_back(i);
    }
    for (int i = 0; i < ship_->beamCount; ++i) {
        if (IsForwardZeltorBank(ship_, i)) forwardBanks_.push_back(i);
        if (IsAftZeltorBank(ship_, i)) aftBanks_.push_back(i);
    }
}

// ---- visibility -------------------------------------------------------------

bool RShipIA::atReferenceLocation(const ShipRecord* ship) const {
    // The place compared with is the target ship's, then the target object's, and only without a
    // target this ship's own. With a target elsewhere, a ship right beside this one does not count
    // as present.
    if (const ShipRecord* target = target_.Ship()) return SameLocation(ship, target) != 0;
    if (const SpaceObject* object = target_.Object())
        return SameLocationAsObject(ship, object) != 0;
    return ship_ && SameLocation(ship, ship_) != 0;
}

int RShipIA::TicksUnseen(ShipRecord* ship) {
    if (!ship) return -1;
    // Only the target has a tracker's memory, made here on first use. Any other ship is judged by
    // this moment alone, giving 0 when it can be seen and -1 when not.
    if (ship == target_.Ship()) {
        RTargetTracker* tracker = GetTracker(ship);
        return tracker ? tracker->TicksUnseen() : -1;
    }
    if (ship->flags & (kShipCloaked | kShipHidden)) return -1;
    return atReferenceLocation(ship) ? 0 : -1;
}

int RShipIA::IsVisible(ShipRecord* ship) {
    if (!ship) return 0;
    if (ship == target_.Ship()) {
        RTargetTracker* tracker = GetTracker(ship);
        // Visible means seen on this very tick; a target lost for 3 ticks gives 0 here while
        // TicksUnseen gives 3.
        return tracker && tracker->TicksUnseen() == 0 ? 1 : 0;
    }
    if (ship->flags & (kShipCloaked | kShipHidden)) return 0;
    return atReferenceLocation(ship) ? 1 : 0;
}

// ---- deletion and the mode word ---------------------------------------------

void RShipIA::ClearReferencesTo(const ShipRecord* ship) {
    if (!ship) return;
    RemoveTracker(ship);
    // The cast picks the ship form of StoreTarget, since a bare nullptr would fit both. Enemy
    // relations stay, as they hold names and not pointers.
    if (target_.Ship() == ship) StoreTarget(static_cast<ShipRecord*>(nullptr));
    if (avoidShip_ == ship) SetAvoidShip(nullptr);
    if (ignoreCollisions == ship) ignoreCollisions = nullptr;
    // The ordered plan goes with the ordered ship, so neither is left without the other.
    if (orderedShip_ == ship) {
        orderedShip_ = nullptr;
        orderedPlan_ = nullptr;
    }
}

void RShipIA::ClearReferencesTo(const SpaceObject* object) {
    if (!object) return;
    if (target_.Object() == object) StoreTarget(static_cast<SpaceObject*>(nullptr));
    if (attackObject_ == object) SetAttackObject(nullptr);
}

void RShipIA::RaiseMode(u32 bit) {
    // Behaviours exclude one another, so raising one first clears them all.
    if (bit & kAIModeBehaviours) mode &= ~kAIModeBehaviours;
    // Opposites push each other out: raising stay-uncloaked while stay-cloaked is set leaves only
    // the former. Both passed in one call would both end up set, so a caller passes one of a pair
    // at a time.
    if (bit & kAIModeStayCloaked) mode &= ~kAIModeStayUncloaked;
    if (bit & kAIModeStayUncloaked) mode &= ~kAIModeStayCloaked;
    if (bit & kAIModeCloakWanted) mode &= ~kAIModeUncloakWanted;
    if (bit & kAIModeUncloakWanted) mode &= ~kAIModeCloakWanted;
    mode |= bit;
}
