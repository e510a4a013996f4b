// The ship record, the one list that holds every ship, the player's ship,
// the four callback tables (delete, disable, damage, died) and the small
// operations that set a ship's rotation, velocity and position.
//
// Every ship, the player's, the computer's, the network players' and the
// "External Camera" pseudo-ship, is one ShipRecord. Fixed text fields hold
// at most size - 1 characters and a terminator; pointers are native. The
// fields that only later parts of the ship model use are kept here so that
// the record is whole from the start.
#pragma once

#include <cstddef>
#include <type_traits>

#include "engine3d/math3d.h"
#include "host/types.h"
#include "krx/core/location.h"
#include "shell/event.h"
#include "ship/bridge/screen.h"

struct Object3D;
struct SpaceObject;
struct ShipResource;
struct ShipSystem;
struct ShipGenerator;
struct DamageArea;
struct RepairEntry;
struct CrewMessageTable;
struct CrewMessageLine;
struct RadarDisplay;
struct Sprite3D;
struct AICondition;
struct ShipGlitchState;
struct ScriptProgram;
struct SoundRecord;
struct LwScene;
struct ShieldRecord;

// Ship flag word bits (`flags`).
constexpr u32 kShipDying = 0x1;
constexpr u32 kShipCloaking = 0x2;
constexpr u32 kShipCloaked = 0x4;
constexpr u32 kShipDecloaking = 0x8;
constexpr u32 kShipVisible = 0x10;
constexpr u32 kShipFireSecondary = 0x20;
constexpr u32 kShipFirePrimary = 0x40;
constexpr u32 kShipBrokenUp = 0x80;
constexpr u32 kShipDisabled = 0x400;
constexpr u32 kShipBlowOffPending = 0x1000;
constexpr u32 kShipLongRadar = 0x2000;
constexpr u32 kShipOverlayPushed = 0x4000;
constexpr u32 kShipExplodeNow = 0x8000;
constexpr u32 kShipLaunchProbe = 0x10000;
constexpr u32 kShipRedAlert = 0x20000;
constexpr u32 kShipYellowAlert = 0x40000;
constexpr u32 kShipGreenAlert = 0x80000;
constexpr u32 kShipAlertMask = 0xE0000;
constexpr u32 kShipIdentified = 0x100000;
constexpr u32 kShipFriendly = 0x200000;
constexpr u32 kShipHidden = 0x400000;
constexpr u32 kShipWarpingOut = 0x800000;
constexpr u32 kShipWarpingIn = 0x1000000;
constexpr u32 kShipDeleted = 0x2000000;
constexpr u32 kShipOutOfPlay = 0x4000000;
constexpr u32 kShipHyperspace = 0x8000000;
constexpr u32 kShipUnscannable = 0x10000000;
constexpr u32 kShipLibraryModel = 0x40000000;
constexpr u32 kShipCrewDead = 0x80000000;
// A target is dropped when its flags have any of these.
constexpr u32 kShipTargetLost =
    kShipDying | kShipCloaked | kShipHidden | kShipDeleted | kShipUnscannable;

// The AI flags word (`aiFlags`): the agent is ticked each step; it steers
// the ship's motion. Orders set both or the first; "Off" clears them.
constexpr u32 kShipAITicked = 0x1;
constexpr u32 kShipAISteers = 0x2;

// `state2` bits.
constexpr u32 kShipTailgunner = 0x1;
constexpr u32 kShipDisableOnly = 0x2;
constexpr u32 kShipNetworkShip = 0x4;  // bound to a player of the netgame

// The weapons' flag words (`primaryFlags`, `secondaryFlags`); the modes are
// set and mirrored by ship/combat/disable.
constexpr u8 kWeaponTracking = 0x1;            // guided: a torpedo follows its target
constexpr u8 kWeaponDissipation = 0x2;         // fades over its lifetime
constexpr u8 kWeaponDissipationPending = 0x4;  // the rate waits for the definition's end
constexpr u8 kWeaponDisabling = 0x8;           // the beam disables rather than destroys
constexpr u8 kWeaponTargeting = 0x10;          // manual: fired along the forward line

// The fire mask of a fire command (`shipPlayerFire`, the AI's
// `FireAtCurrentTarget` and its choice of mounts): the weapons asked for and
// the facings of the mounts that may fire.
constexpr int kFirePrimary = 0x1;    // the beam banks
constexpr int kFireSecondary = 0x2;  // the photon tubes
constexpr int kFireForward = 0x4;    // forward mounts
constexpr int kFireAft = 0x8;        // aft mounts

constexpr int kShipNameSize = 32;
constexpr int kShipClassDirSize = 12;
constexpr int kShipDefNameSize = 40;
constexpr int kShipWeaponNameSize = 16;
constexpr int kShipTorpedoKindSize = 8;
constexpr int kShipScreenLevels = 4;
constexpr int kShipCallbackSlots = 32;
constexpr int kScriptHandleShip = 1;

// One beam mount or torpedo tube.
constexpr u32 kMountFireAlongAim = 0x1;
constexpr u32 kMountFireAtPoint = 0x2;
constexpr u32 kMountForward = 0x4;
constexpr float kBeamArc = 0.5235988f;     // 30 degrees
constexpr float kTorpedoArc = 0.3490658f;  // 20 degrees

struct WeaponMount {
    u32 flags;
    // The fire request at a point: the point and the torpedo's flight time
    // in ms.
    Point3D aimPoint;
    i32 flightTime;
    Point3D start;  // in the coordinates of `part`
    Point3D direction;
    Object3D* part;
    float arc;  // half-angle of the firing arc, radians
};

// The current target (type 1 ship, 2 space object) and sub-target
// (1 resource, 2 bridge system, 3 part of a space object).
struct TargetRecord {
    u32 type;
    u32 rangeBand;  // 1-9
    float distanceSquared;
    void* pointer;  // the ShipRecord or SpaceObject
};
struct SubtargetRecord {
    i32 type;
    void* target;   // resource or system
    i32 partIndex;  // type 3
};

// A script procedure bound to a ship or resource: program and procedure
// index, both 0 when none.
struct ScriptHandler {
    ScriptProgram* program;
    i32 procedure;
};

// A field of the ship record whose every assignment moves a notice: a
// number (never reset, so a value once seen is not seen again) that what is
// kept over the field's values reads. It reads as the value itself. A
// record is made with it zeroed (before it joins the list, which moves
// shipListVersion()).
template <class T, u64& kVersion>
class NoticedField {
public:
    NoticedField() = default;
    NoticedField(const NoticedField&) = default;
    NoticedField& operator=(const NoticedField& other) { return *this = other.value_; }
    NoticedField& operator=(T value) {
        value_ = value;
        ++kVersion;
        return *this;
    }
    operator T() const { return value_; }
    T operator->() const requires std::is_pointer_v<T> { return value_; }

private:
    T value_;
};

// The notice of the ships' radii (for the largest of them).
inline u64 g_shipRadiusVersion = 0;
inline u64 shipRadiusVersion() { return g_shipRadiusVersion; }
using ShipRadius = NoticedField<float, g_shipRadiusVersion>;

// The notice of the ships' tractor links (for the update order).
inline u64 g_shipTractorVersion = 0;
inline u64 shipTractorVersion() { return g_shipTractorVersion; }
struct ShipRecord;
using ShipLink = NoticedField<ShipRecord*, g_shipTractorVersion>;

struct ShipRecord {
    char name[kShipNameSize];
    char className[kShipNameSize];
    char baseName[kShipNameSize];
    char classDir[kShipClassDirSize];
    char defName[kShipDefNameSize];
    ScreenLevel* screens;  // the current level of screenLevels
    ScreenLevel screenLevels[kShipScreenLevels];
    Sprite3D* icons;
    Object3D* object;
    ShipRecord* launcher;  // a probe's launching ship

    float damageModifier;
    float repairRateNominal;
    float repairRate;
    float rechargeRate;
    float tuningFactor;  // read and written by the game speed

    char primaryName[kShipWeaponNameSize];
    WeaponMount* beamMounts;
    i16 beamCount;
    i16 beamForwardCount;
    i16 tubeCount;
    i16 tubeForwardCount;
    u16 primaryDamage;
    u8 primaryEfficiency;
    u8 primaryFlags;
    i32 primaryLifetime;  // ms
    float primaryVelocity;
    u8 primaryColor;
    u8 primaryDisablingColor;
    Object3D* beamVisual;
    Object3D* beamDisablingVisual;

    char secondaryName[kShipWeaponNameSize];
    char secondaryType[kShipTorpedoKindSize];
    WeaponMount* tubes;
    u16 secondaryDamage;
    u8 secondaryEfficiency;
    u8 secondaryFlags;
    float secondaryVelocity;
    float secondaryAcceleration;
    float secondaryAngularVelocity;
    float secondaryAngularAcceleration;
    i32 secondaryLifetime;  // ms
    u8 secondaryColor;
    u8 secondaryDisablingColor;
    i16 torpedoes;
    u16 maxTorpedoes;
    char secondarySound[kShipWeaponNameSize];
    char primarySound[kShipWeaponNameSize];

    SoundRecord** weaponSounds[2];  // two pairs of sound slots
    SoundRecord* cloakSound;
    SoundRecord* collisionSound;
    SoundRecord* warpSound;
    SoundRecord* tractorSound;
    SoundRecord* rumbleSound;
    u32 planetDamageTime;

    u32 flags;
    u32 state2;

    i32 deathElapsed;
    i32 deathTotal;
    i32 smallExplosionTimer;

    Point3D historyPosition[3];
    Matrix3 historyOrientation[3];
    i32 historyDelta[2];

    ShieldRecord* shield;  // the shield mesh, or null
    GalaxyLocation location;

    i32 screenRect[4];
    i32 planetProximity;  // 0 none, 1 warned, 2 too close
    SpaceObject* proximityObject;

    float angularVelocity[3];
    float rotationState[3];
    float maxAngularVelocity[3];
    float velocity[3];
    float maxAngularAcceleration[3];
    float maxVelocity;
    float maxAcceleration[3];
    float speed;
    float motionA[3];
    float motionB[3];

    ShipSystem** systems;
    i32 systemCount;
    ShipResource** resources;
    i32 resourceCount;
    ShipGenerator* primaryGenerator;
    ShipGenerator* secondaryGenerator;
    RadarDisplay* radar;

    // The bound resources, null when the ship has none.
    ShipResource* primaryWeapon;
    ShipResource* secondaryWeapon;
    ShipResource* impulse;
    ShipResource* warp;
    ShipResource* sensors;
    ShipResource* comm;
    ShipResource* lifeSupport;
    ShipResource* shields;
    ShipResource* hull;
    ShipResource* tractorBeam;
    ShipResource* probe;
    ShipResource* cloak;

    ScriptHandler failureHandler;

    DamageArea* damageAreas;
    i32 damageAreaCount;

    RepairEntry* repairQueue;
    EventHandle repairEvent;
    EventHandle deathEvents[3];
    EventHandle primaryFireEvent;
    EventHandle secondaryFireEvent;
    EventHandle lifeSupportEvent;

    ShipResource** shieldSections;  // one per surface of the shield mesh
    i32 shieldSectionCount;
    u8* shieldPolygonSurface;

    float scale;
    i32 squaredRadius;
    ShipRadius radius;
    char textureDir[kShipNameSize];

    // Clips of the model's scenes (the scenes themselves are engine records).
    i32 clipCount;
    char** clipNames;
    char** clipScenes;
    u8* clipNext;           // 255 none
    i8* clipDirection;      // 1 forward, -1 backwards
    LwScene* currentScene;  // the first range's scene; null without a model
    float animClipFactor;   // -1: none
    float animClipCap;

    // Range tables: a scene per range.
    LwScene** rangeScenes;
    char** rangePrefixes;
    float* rangeDistances;
    i32 rangeCount;
    // The part list of the first range scene, in scene order: what the
    // ".dmg" file's part indices name. Null until the ship has a model.
    Object3D** modelParts;
    i32 modelPartCount;

    ShipGlitchState* glitch;

    void* aiSide;
    void* ai;     // the ship's agent (RShipIA), null until the AI first needs one
    u32 aiFlags;  // kShipAITicked, kShipAISteers
    void* attackLearning;
    float personality[3];
    AICondition* fleeWhen;
    AICondition* attackWhen;
    float minTimeToRecloak;  // s
    float maxTimeCloaked;    // s
    float secondsUncloaked;
    float secondsCloaked;

    TargetRecord* target;
    TargetRecord* savedTarget;
    SubtargetRecord* subtarget;
    SubtargetRecord* savedSubtarget;
    ScriptHandler scanHandler;

    CrewMessageLine* deathMessage;
    CrewMessageLine* disabledMessage;
    CrewMessageLine* planetNearMessage;
    CrewMessageLine* planetTooCloseMessage;

    void* warpDestination;
    void* tractorVisual;
    float tractorHold[3];
    float tractorEmitter[3];
    ShipLink tractorTarget;
    ShipLink tractoredBy;
    void* objectives;

    i32 scriptHandle;

    ShipRecord* prev;
    ShipRecord* next;
};

// ---- the list -------------------------------------------------------------
// Allocates a zeroed record with the defaults, appends it to the list and
// gives it a script handle.
// The name of the pseudo-ship that carries the external camera.
constexpr const char* kExternalCameraName = "external camera";

ShipRecord* shipAlloc();
// Takes the record out of the list (and clears the player pointer when it
// was the player's); nothing happens for a ship that is not in it.
void shipUnlink(ShipRecord* ship);
// Unlinks the record and frees what the record itself owns (the sound
// pairs, targets, conditions, screens, radar, clips); the resources and
// systems are freed by shipFreeParts.
void shipUnlinkAndRelease(ShipRecord* ship);
// Moves a ship of the list to its head.
void shipMoveToHead(ShipRecord* ship);
ShipRecord* shipGetPlayer();
void shipSetPlayerPointer(ShipRecord* ship);
// The ship after `ship`, or the first ship for null; the ship before, or the
// last for null.
ShipRecord* shipGetNext(ShipRecord* ship);
ShipRecord* shipGetPrev(ShipRecord* ship);
// The position of the ship's model; the origin for no ship or no model.
Point3D shipObjectPosition(const ShipRecord* ship);
int shipCount();
// A number that changes whenever a ship joins, leaves or moves in the list
// (never reset, so a value once seen is not seen again).
u64 shipListVersion();
// Releases the AI and marks the ship for deletion; the update frees it.
void shipDelete(ShipRecord* ship);
// Whole frames can run inside a ship update or a ship event's callbacks (a
// script handler's modal message waits in a frame loop of its own). While
// one holds, the updates of those frames free no ship: the caller reads its
// ship again after the handler, and the update the next ship of its walk.
// The ships deleted meanwhile are freed by a later update.
class ShipFreeHold {
public:
    ShipFreeHold();
    ~ShipFreeHold();
    ShipFreeHold(const ShipFreeHold&) = delete;
    ShipFreeHold& operator=(const ShipFreeHold&) = delete;
};
// No hold is on the stack.
bool shipFreeAllowed();

// ---- callbacks ------------------------------------------------------------
using ShipCallback = void (*)(ShipRecord* ship);
using ShipDisableCallback = void (*)(ShipRecord* ship, int disabled);
using ShipDamageCallback = void (*)(ShipRecord* ship, int amount, int weaponType,
                                    ShipRecord* attacker);
// Each registers in the first empty slot of its 32; the 33rd ends the program.
void shipDeleteCallback(ShipCallback fn);
void shipDisableCallback(ShipDisableCallback fn);
void shipDamageCallback(ShipDamageCallback fn);
void shipDiedCallback(ShipCallback fn);
void shipRemoveDeleteCallback(ShipCallback fn);
void shipRemoveDiedCallback(ShipCallback fn);
void shipCallDeleteCallbacks(ShipRecord* ship);
void shipCallDisableCallbacks(ShipRecord* ship, int disabled);
void shipCallDamageCallbacks(ShipRecord* ship, int amount, int weaponType, ShipRecord* attacker);
void shipCallDiedCallbacks(ShipRecord* ship);

// ---- the catalogue --------------------------------------------------------
// Three parallel tables filled by the catalogue scan: definition names,
// display names and class directories. Names compare without case.
void shipSetCatalogue(char** definitionNames, char** displayNames, char** directories, int count);
void shipFreeCatalogue();
char** shipGetCatalogueDisplayNames();
int shipGetCatalogueCount();
int shipFindCatalogueDisplayName(const char* displayName);
int shipFindCatalogueIndex(const char* definitionName);
const char* shipGetCatalogueName(const char* displayName);
const char* shipGetClassDir(const char* definitionName);
// The per-entry byte "models scaled" (255 until scaled).
u8* shipGetCatalogueScaled();
// The class directory of entry `index`, or null.
const char* shipGetCatalogueDir(int index);

// ---- range ----------------------------------------------------------------
// `other` is a ShipRecord for kind 32 and a SpaceObject for the body kinds.
int shipGetRange(ShipRecord* ship, void* other, int kindMask, float* distance);
int shipRangeBand(ShipRecord* ship, void* other, int kindMask);

// ---- motion ---------------------------------------------------------------
// Axis 0, 1 or 2 sets that rate; any other axis only clamps.
void shipSetAngularVelocity(ShipRecord* ship, int axis, float rate);
void shipSetAngularVelocities(ShipRecord* ship, float x, float y, float z);
// Adds each change while its component is inside the top speed; the sum is
// not clamped.
void shipChangeVelocity(ShipRecord* ship, float dx, float dy, float dz);
void shipSetPosition(ShipRecord* ship, float x, float y, float z);
// 8400000 / (velocity x 20) for the beam, and the torpedo lifetime from its
// velocity and acceleration (held to the 32-bit range: a torpedo that never
// covers its range lives 2147483647 ms).
void shipComputeTorpedoLifetime(ShipRecord* ship);
// Milliseconds and scaled rates computed from a definition's values, held
// to the 32-bit range: past either end the end itself, not a wrapped or
// undefined value; not a number gives 0.
i32 shipHeldToI32(double value);

// `name` (at most 31 characters), then the registry decals on the hull;
// when the ship is the player's current target, the target readout is
// redrawn.
void shipSetName(ShipRecord* ship, const char* name);
// Stores the ship's speeds for the game-speed option (a new ship).
void shipRegisterSpeeds(ShipRecord* ship);

// ---- accessors that the frame tick reads ----------------------------------
// The current target record, or null (also for a null ship).
TargetRecord* shipGetCurrentTarget(const ShipRecord* ship);
// Frees the target and sub-target records, the current and the saved ones.
void shipFreeTargets(ShipRecord* ship);
u32 shipGetFlags(const ShipRecord* ship);
const GalaxyLocation* shipGetLocation(const ShipRecord* ship);
float shipGetMaxAngularVelocity(const ShipRecord* ship, int axis);
Object3D* shipGetObject3D(const ShipRecord* ship);
// The slot of the ship's sensor-glitch state (made by the glitch itself).
ShipGlitchState** shipGetInterference(ShipRecord* ship);

// ---- configuration defaults (the twelve floats) ---------------------------
struct ShipDefaults {
    float maxAngularVelocity[3];
    float maxAngularAcceleration[3];
    float maxVelocity;
    float maxAcceleration[3];
    float primaryVelocity;
    float secondaryVelocity;
    float secondaryAcceleration;
    float secondaryAngularVelocity;
    float secondaryAngularAcceleration;
};
ShipDefaults& shipDefaults();
void shipResetDefaults();

// Frees every ship record (without the other modules' parts) and clears the
// callbacks, the catalogue and the defaults (tests).
void shipReset();
