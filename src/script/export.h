// Exported script variables and procedures, and the saved games made of
// the exported variables (the save slots' files are named by the shell's
// saveSlotFile).
//
// Both tables have 1013 slots, hashed by name without regard to case and
// probed in steps of 7. Names hold at most 31 characters; longer names are
// cut to 31 everywhere (definition and lookup alike).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

struct ScriptProgram;
struct DbFile;

constexpr int kExportSlots = 1013;
constexpr int kExportNameSize = 32;

struct ExportVar {
    char name[kExportNameSize] = {};  // empty: free slot
    std::string owner;                // file name of the defining program
    u16 tag = 0;                      // 0xC001, 0xA001 or 0x9801
    u32 value = 0;                    // integer or float bits
    std::string text;                 // the value of a string variable
};

struct ExportProc {
    char name[kExportNameSize] = {};
    ScriptProgram* program = nullptr;  // none: the program has gone
    u32 argCount = 0;
    u32 address = 0;
};

u32 exportHash(const char* name);
// A name as the tables compare it: cut to its field, ASCII letters
// lowered. Two names with the same key name one entry.
std::string exportNameKey(std::string_view name);

void exportInit();
void exportClose();
// Clears both tables and the hooks (tests).
void exportReset();

// ---- Variables -----------------------------------------------------------------
ExportVar* exportFindVariable(const char* name);
ExportVar* exportAllocVariable(const char* name);
int exportDefineVariable(const char* owner, const char* name);
int exportDefineVariable(const ScriptProgram* program, const char* name);
// A string value (either string tag) is read from the program and copied.
int exportSetVariable(ScriptProgram* program, const char* name, u16 tag, u32 value);
// The same, with a string value given as text.
int exportSetVariableC(const char* name, u16 tag, u32 value, const char* text = nullptr);
// A string arrives as a heap string of the program.
int exportFetchVariable(ScriptProgram* program, const char* name, u16* tag, u32* value);
// 1 when found; a string's text is returned through `text`.
int exportGetVariable(const char* name, u16* tag, u32* value, const char** text = nullptr);

// ---- Procedures ------------------------------------------------------------------
ExportProc* exportFindProcedureSlot(const char* name);
ExportProc* exportAllocProcedure(const char* name);
int exportDefineProcedure(ScriptProgram* program, const char* name, u32 address, u32 argCount);
ScriptProgram* exportFindProcedure(const char* name, u32* address, u32* argCount);
void exportProgramExited(ScriptProgram* program);

// "name:TYPE:value" for every variable, in slot order.
std::vector<std::string> exportListVariables();

// ---- Saved games -------------------------------------------------------------------
// The saved-game bytes (little-endian): the count, then per variable in slot
// order its slot, tag, value (or length-prefixed text), name and owner.
std::vector<u8> exportSaveBytes();
// One variable's record of a saved game.
struct ExportRecord {
    u16 tag = 0;
    u32 value = 0;     // integer or float bits
    std::string text;  // a string's value
    std::string name;
    std::string owner;
};
// Reads the records without loading them, each whole one handed to `each`
// (`poll`, when given, called as each record begins); a short or damaged
// file ends the records early. Returns the number read.
int exportReadRecords(std::span<const u8> bytes,
                      const std::function<void(const ExportRecord&)>& each,
                      void (*poll)() = nullptr);
// Why the records cannot all be stored as the game stores them; empty
// when each can be: a name empty once cut to its field, or more new names
// (names without regard to case, cut to 31 characters, that the table
// does not hold) than the table has free slots (variables are never
// removed). A name the table holds keeps its owner and takes the value.
std::string exportRecordsFault(std::span<const ExportRecord> records);
// Loads records: reads every whole one first (a short or damaged file
// ends the records early), then, when exportRecordsFault finds nothing,
// stores them in file order. Returns the number of records loaded, or -1
// when they cannot all be stored: then a debug line says why and nothing
// is changed, since a game loaded in part would mix the save's variables
// with those of the game being played, a state that no game was saved in.
// What else the bytes must hold is the caller's to check, on these same
// bytes (the game reads a save slot once, checks it and stores it).
int exportLoadBytes(std::span<const u8> bytes);
// Called once per record while loading (the game keeps its frame going).
void exportSetLoadPollHook(void (*poll)());
// On a file opened by the caller through the file database: 0, or -1 when
// it cannot be written.
int exportSave(DbFile* file);
// A saved game into the named file (already mapped): the bytes go to a new
// file, which then replaces the old one, so a failed write keeps the old
// game. 0; -1 when the new file cannot be opened; -2 when it cannot be
// written or renamed (it is removed).
int exportSaveToFile(const char* name);
