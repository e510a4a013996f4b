// Script handles: the objlist, the table of every ship and space object
// behind the integers by which scripts name them, with the per-ship script
// event handlers (death, damage, delete, disable), the program-wide
// defaults and the one alert handler.
//
// A handle is a tag over the entry's position plus one: 0xC0000000 a ship,
// 0x40000000 a space object; 0 is none. Entries are taken first-free and
// the table never shrinks, so a stale handle may later name another
// object; every check compares the kind, never the identity. Positions are
// compared unsigned, so the position of a handle without one (0x40000000)
// lies beyond the table.
//
// Entries keep the records' own pointers. This library sees neither ships
// nor space objects: their names, flags, locations, 3D objects and deletion
// are reached through the hooks that the ship model and the object
// registry install. Handler slots keep program handles.
#pragma once

#include "host/types.h"
#include "krx/core/location.h"
#include "script/intrpret.h"

struct ShipRecord;
struct SpaceObject;
struct Object3D;

constexpr u32 kTagShip = 0xC0000000;    // TAG_SHIP
constexpr u32 kTagObject = 0x40000000;  // TAG_OBJECT
constexpr u32 kHandlePositionMask = 0x3FFFFFFF;
constexpr u32 kKindFree = 0;
constexpr u32 kKindShip = 1;    // I_SHIP
constexpr u32 kKindObject = 2;  // I_OBJECT

// The alert flags the ship model asks about, and the levels handed to the
// alert handler.
// (the ship model's alert bits: 0x20000 red, 0x40000 yellow, 0x80000 green).
constexpr u32 kAlertFlagRed = 0x20000;     // level 1
constexpr u32 kAlertFlagYellow = 0x40000;  // level 2
constexpr u32 kAlertFlagGreen = 0x80000;   // level 3

// Ship flags that make a ship inactive for the scripts' motion operations.
constexpr u32 kShipInactiveFlags = 0x1 | 0x80 | 0x2000000;

struct ScriptShipHooks {
    const char* (*name)(const ShipRecord* ship) = nullptr;
    u32 (*flags)(const ShipRecord* ship) = nullptr;
    Object3D* (*object3d)(const ShipRecord* ship) = nullptr;
    bool (*location)(const ShipRecord* ship, GalaxyLocation* out) = nullptr;
    void (*remove)(ShipRecord* ship) = nullptr;  // shipDelete
};
struct ScriptObjectHooks {
    const char* (*name)(const SpaceObject* object) = nullptr;
    Object3D* (*object3d)(const SpaceObject* object) = nullptr;
    bool (*location)(const SpaceObject* object, GalaxyLocation* out) = nullptr;
    void (*remove)(SpaceObject* object) = nullptr;  // objmgrDelete
};
void intshipSetShipHooks(const ScriptShipHooks& hooks);
void intshipSetObjectHooks(const ScriptObjectHooks& hooks);

// ---- Table maintenance (the ship model and the object registry) ----------

// The entry position (not the handle) of a new entry: the first free one,
// else the table grows by one.
i32 interpretNewHandle(void* object, u32 kind);
// Frees the first entry of that kind (1 or 2) holding the pointer.
void interpretFreeHandle(void* object, u32 kind);
// Registers the program-exit routine; called by the ship model's start-up.
void intshipInit();
// Deletes every ship and object still listed, with a message each, and
// frees the table.
void intshipFreeHandles();
// intshipFreeHandles, then the exit routine is removed.
void intshipClose();
// Does nothing; the ship model calls it at its start-up.
void intshipReset();
u32 intshipEntryCount();
// What a handle value names, without a message: no tag (bit 30 clear), a
// position beyond the table, a free entry, a ship or a space object (the
// kind of the entry, whatever the tag says), with the record.
enum class HandleState { NoTag, Beyond, Free, Ship, Object };
HandleState intshipClassify(u32 handle, void** record = nullptr);
// The ship a handle names (its entry is a ship), or null, without a
// message.
ShipRecord* intshipShipOf(u32 handle);

// ---- Records to handles (first match in table order) -------------------

u32 interpretFindShipHandle(const ShipRecord* ship);  // silent
u32 interpretGetShipHandle(const ShipRecord* ship);   // reports a miss
u32 interpretFindObjectHandle(const SpaceObject* object);
u32 interpretGetObjectHandle(const SpaceObject* object);
// A ship handle, else an object handle.
u32 interpretGetHandle(const void* record);
// The first ship or object whose name equals the name, without regard to
// case.
u32 interpretFindObjHandle(const char* name);

// ---- Handles to records (null with a debug line on a miss) --------------
// A value without bit 30 names nothing, whatever its position.

ShipRecord* interpretGetShip(u32 handle);
// A script value read as a handle, and the ship it names.
inline u32 interpretHandleOf(i32 value) { return static_cast<u32>(value); }
inline ShipRecord* interpretShipOf(i32 value) { return interpretGetShip(interpretHandleOf(value)); }
SpaceObject* interpretFindObj(u32 handle);
// The 3D object that carries the position of a ship or object.
Object3D* interpretGetObject3D(u32 handle);
// 0 when the handle names nothing.
int interpretGetPosition(u32 handle, float* x, float* y, float* z);
// The straight-line distance; -99.0 when either handle names nothing.
float interpretGetDistance(u32 a, u32 b);
int interpretHandleValid(u32 handle);
// 1 for a ship none of whose flags 0x1, 0x80 and 0x2000000 is set.
int interpretIsShipActive(u32 handle);
// The location triples (0-15 each; the quadrant always 0, 0, 0); 0 when
// the handle names nothing.
int getQSS(u32 handle, int quadrant[3], int sector[3], int system[3]);
int interpretSameLocation(u32 a, u32 b);

// ---- Script event handlers ----------------------------------------------

// Per ship: a handle without bit 30 or outside the table is ignored; the
// kind is not compared. The getters return 1 when the slot's program is set.
void interpretSetDeathHandler(u32 handle, ScriptProgram* program, u32 procedure);
void interpretSetDamageHandler(u32 handle, ScriptProgram* program, u32 procedure);
void interpretSetDeleteHandler(u32 handle, ScriptProgram* program, u32 procedure);
void interpretSetDisableHandler(u32 handle, ScriptProgram* program, u32 procedure);
int interpretGetDeathHandler(u32 handle, ScriptProgram** program, u32* procedure);
int interpretGetDamageHandler(u32 handle, ScriptProgram** program, u32* procedure);
int interpretGetDeleteHandler(u32 handle, ScriptProgram** program, u32* procedure);
int interpretGetDisableHandler(u32 handle, ScriptProgram** program, u32* procedure);
// The program-wide default for ships without a disable handler of their
// own (the script operations set all four defaults).
void interpretSetDefaultDisableHandler(ScriptProgram* program, u32 procedure);
// A null program clears it.
void interpretSetAlertHandler(ScriptProgram* program, u32 procedure);
// Asked by the ship model before it changes a ship's alert state: 1 allows
// the change (always, without an alert handler), 0 refuses it.
int interpretShipAlertStatus(ShipRecord* ship, u32 alertFlag);
// The default handlers of the program are cleared (the library calls it
// for every program that exits).
void interpretClearDefaultHandlers(ScriptProgram* program);

// The ship model's callbacks, registered by the game's operation start-up.
void ShipDeathCallBack(ShipRecord* ship);
void ShipDamageCallBack(ShipRecord* ship, int a, int b, ShipRecord* attacker);
void ShipDeleteCallBack(ShipRecord* ship);
void ShipDisableCallBack(ShipRecord* ship, int state);

// Registers shipdeathhandler, shipdamagehandler, shipdeletehandler,
// shipdisablehandler and shipalerthandler.
void intshipRegisterOperations();

// Puts the module back to its starting state, hooks included (tests).
void intshipModuleReset();
