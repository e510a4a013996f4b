// The ship model's calls into the layers above it: one struct of functions
// per boundary, which the higher layer installs (the hook table of
// docs/ARCHITECTURE.md). Until then the defaults answer as ships without
// agents, in a game for one player without stations, front end or game
// main would: no order is carried out, every ship is local, nothing is
// sent. Also the ship model's functions for the layer below it.
#pragma once

#include "host/types.h"

struct BridgeScreen;
struct Hit;
struct Point3D;
struct ShipRecord;
struct ShipResource;
struct ShipSystem;
struct ShotRecord;

using ShipTurnRoutine = int (*)(ShipRecord* ship);
using ShipWarpRoutine = void (*)(ShipRecord* ship);
// A station entry (the same type as ship/core/resource.h's): the ship and
// the bridge system it was entered through.
using StationFn = void (*)(ShipRecord* ship, ShipSystem* system);

// Into the AI: the agents that fly ships, their orders, the camera, the
// fire and tractor tests, the guidance of torpedoes.
struct ShipAiHooks {
    // The AI's start and end with the ship module (InitAI, ShutdownAI).
    // Default: nothing.
    void (*initAI)();
    void (*shutdownAI)();
    // Frees the ship's agent and its flee and attack conditions
    // (ReleaseShipAI). Default: only the conditions.
    void (*releaseShipAI)(ShipRecord* ship);
    // The attack-learning record (LoadAttackRecord). Default: null.
    void* (*loadAttackRecord)(ShipRecord* ship);
    // The agent's tick and motion step (TickShipAI, UpdateShipAIMotion).
    // Default: nothing; a ship keeps its pose and velocity.
    int (*tickShipAI)(ShipRecord* ship);
    void (*updateShipAIMotion)(ShipRecord* ship);
    // The agents' time step in seconds (GetAITimeStep). Default: the frame
    // time in seconds.
    double (*aiTimeStep)();
    // An order word without argument (SendShipAIMessage). Default: 0, not
    // carried out.
    int (*sendShipAIMessage)(ShipRecord* ship, const char* word);
    // The first ship of the name (FindShipByName). Default: null.
    ShipRecord* (*findShipByName)(const char* name);
    // Orders of the external camera and of ships (MakeCameraFollow,
    // MakeCameraFollow2, MakeCameraGoTo, MakeShipGoTo,
    // MakeShipFlyInDirection, MakeShipWarpOut, MakeShipWarpIn). Default:
    // nothing.
    void (*makeCameraFollow)(ShipRecord* ship, double distance, double angle);
    void (*makeCameraFollow2)(ShipRecord* ship, double x, double y, double z);
    void (*makeCameraGoTo)(ShipRecord* ship, const double offset[3]);
    void (*makeShipGoTo)(ShipRecord* ship, const float point[3]);
    void (*makeShipFlyInDirection)(ShipRecord* ship, const float direction[3], float speed);
    void (*makeShipWarpOut)(ShipRecord* ship, ShipTurnRoutine turn, double turnValue,
                            double startDelay, double warp1, double warp2, double warp3,
                            ShipWarpRoutine warp);
    void (*makeShipWarpIn)(ShipRecord* ship, ShipWarpRoutine done, const double arrival[3],
                           double first, double second);
    // 1 when the ship's agent holds it immovable in collisions. Default: 0.
    int (*shipImmovable)(ShipRecord* ship);
    // Whether `ship` can hold `target` in its beam, else the refusal code
    // (CanTractor). Default: 1, every hold.
    int (*canTractor)(ShipRecord* target, ShipRecord* ship, int* code);
    // The fire routine for the current target, or the fallback ship
    // without one, by fire mask (FireAtCurrentTarget). Default: nothing.
    void (*fireAtCurrentTarget)(ShipRecord* ship, ShipRecord* fallback, int mask);
    // Non-zero with the lock point when weapon 0 or 1 locks on the current
    // target (shipWeaponLockPoint). Default: 0, no lock.
    int (*weaponLockPoint)(ShipRecord* ship, int weapon, Point3D* point);
    // The guidance of torpedo shots (StartGuidedPhoton, TickGuidedPhoton,
    // DeleteGuidedPhotonAI) and a tube's launch point
    // (PhotonTubeWorldPoint). Default: no guidance; every shot flies
    // straight on (shotFlyStraight); the tube's point as the ship's model
    // places it (shotTubeWorldPoint).
    void (*startGuidedPhoton)(ShotRecord* shot, ShipRecord* target, int tube);
    void (*tickGuidedPhoton)(ShotRecord* shot);
    void (*deleteGuidedPhotonAI)(ShotRecord* shot);
    void (*photonTubeWorldPoint)(const ShipRecord* ship, int tube, Point3D* out);
};

// Into multiplayer: the queries and notices of the network game.
struct ShipNetHooks {
    // Whether a network game runs (networkIsOpen). Default: 0.
    int (*isOpen)();
    // Answers that let the ship model apply a hit, a death or a blow-off
    // itself (networkIsLocalShip, networkDamageShip, networkDamageResource,
    // networkShipDied, networkGeometryLoss). Default: 1.
    int (*isLocalShip)(const ShipRecord* ship);
    int (*damageShip)(ShipRecord* ship, const Hit& hit);
    int (*damageResource)(ShipResource* resource, int amount, bool disabling);
    int (*shipDied)(ShipRecord* ship);
    int (*geometryLoss)(ShipResource* resource);
    // Notices (networkWarpQss, networkCloakUsed, networkTractorShip,
    // networkWarpGfx, networkZeltorFire, networkZeltorFireAt,
    // networkPhotonFireAt, networkAlertChange, networkDisabling,
    // networkTargeting, networkFireProbe, networkShipLeaving). Default:
    // nothing is sent.
    void (*warpQss)(ShipRecord* ship, const i32* sector, const i32* system);
    void (*cloakUsed)(ShipRecord* ship, int on);
    void (*tractorShip)(ShipRecord* ship, ShipRecord* target);
    void (*warpGfx)(ShipRecord* ship, int on);
    void (*zeltorFire)(ShipRecord* ship, int mount);
    // A fire request at a point; a beam's with the beam's speed.
    void (*zeltorFireAt)(ShipRecord* ship, int mount, const Point3D* point, float speed);
    void (*photonFireAt)(ShipRecord* ship, int mount, const Point3D* point);
    void (*alertChange)(ShipRecord* ship, u32 level);
    void (*disabling)(ShipRecord* ship, int on);
    void (*targeting)(ShipRecord* ship, int weapon, int on);
    void (*fireProbe)(ShipRecord* ship);
    void (*shipLeaving)(ShipRecord* ship);
    // The bridge display's billboard panel, non-zero when drawn
    // (billboardDraw). Default: 0.
    int (*billboardDraw)(u8* panel, int width, int height);
};

// Into the bridge stations: engineering, science, communications, the
// system screens and the stations' functions.
struct ShipStationHooks {
    // Engineering (engineerEmergencyPowerOff, engineerResetDC,
    // engineerRestoreDCValues, engineerMarkPowerDirty). Default: nothing.
    void (*emergencyPowerOff)(ShipRecord* ship);
    void (*resetDC)();
    void (*restoreDCValues)(ShipRecord* ship);
    void (*markPowerDirty)();
    // The damage-control values are held while the player's ship dies
    // (engineerHoldDCValues); only its deletion resets them. Default:
    // nothing.
    void (*holdDCValues)();
    // 1 when engineering can damage the system (engineerSystemFilter).
    // Default: 1.
    int (*systemFilter)(const ShipResource* resource);
    // Science: the target's name as the sensors report it at that squared
    // distance (scanGetTargetName) and the scanner texts (scanInitStrings,
    // scanShutdown). Default: the name as it stands; nothing.
    const char* (*targetName)(const ShipRecord* ship, const void* target, int kind,
                              float distanceSquared);
    void (*initScanStrings)();
    void (*shutdownScan)();
    // Communications: frees the ship's objectives (commDeleteObjectives).
    // Default: nothing.
    void (*deleteObjectives)(ShipRecord* ship);
    // Whether a full-screen interface is up, and its exit
    // (systemsIsActive, systemsExitInterface). Default: 0; nothing.
    int (*interfaceActive)();
    void (*exitInterface)();
    // The station function a ship definition names ("doNav" ...), or null.
    // Default: null.
    StationFn (*findStationFunction)(const char* name);
};

// Into the front end: the key dispatch, crew messages and the info bar.
struct ShipFrontendHooks {
    // Lets the key handlers run or holds them back (keyEnableDispatch),
    // suspends them (keySuspendDispatch). Default: nothing.
    void (*enableKeyDispatch)(int enable);
    void (*suspendKeyDispatch)(int on);
    // A crew message (mmSayMessage). Default: nothing, 0.
    int (*sayMessage)(const char* speaker, const char* text, const char* media, int timeout);
    // A crew report's line for the message log (mmLogMessage). Default:
    // the line goes into the message history.
    void (*logMessage)(const char* text);
    // Whether the info bar is held back (mmInfobarSuppressed), its redraw
    // (infobarShow). Default: 0; nothing.
    int (*infobarSuppressed)();
    void (*showInfobar)();
};

// Into the game: the pause, space flight and the station screens.
struct ShipGameHooks {
    // Pauses (1) or resumes (0) every game clock (gamePause). Default:
    // nothing.
    void (*pause)(int pause);
    // Enters space flight (gameEnterSpace). Default: nothing.
    void (*enterSpace)();
    // Opens a bridge screen's station view, null closes it
    // (setStationView); draws the ship's current screen level, null closes
    // the view (setupStationScreen). Default: nothing.
    void (*setStationView)(BridgeScreen* screen);
    void (*setupStationScreen)(ShipRecord* ship, const u8* palette);
};

// Null puts the defaults back.
void shipSetAiHooks(const ShipAiHooks* hooks);
void shipSetNetHooks(const ShipNetHooks* hooks);
void shipSetStationHooks(const ShipStationHooks* hooks);
void shipSetFrontendHooks(const ShipFrontendHooks* hooks);
void shipSetGameHooks(const ShipGameHooks* hooks);
const ShipAiHooks& shipAiHooks();
const ShipNetHooks& shipNetHooks();
const ShipStationHooks& shipStationHooks();
const ShipFrontendHooks& shipFrontendHooks();
const ShipGameHooks& shipGameHooks();

// Every hook of the ship model back to its default (tests).
void shipHooksReset();

// Installs the ship model's functions into the space world's hooks (the
// player's ship, its target, the radar, the shields' block, the ships'
// deletion, the view direction).
void shipInstallHooks();
