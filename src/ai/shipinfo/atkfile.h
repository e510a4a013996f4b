// Attack-point files (".atk"): the attack points of one ship definition,
// kept in "ships\<class directory>\<definition name>.atk" beside the
// definition, read when a ship of the definition first needs them, or built
// by analysis and written when the file is missing or does not fit.
//
// The file is big-endian without padding: the version (u16, 110) and the
// record count (i16); per record the offset (three IEEE singles), the hull
// aim point (resource, sub-resource, area, polygon: i16 each, -1 none),
// four mount lists (beam banks in arc, tubes in arc, banks near arc, tubes
// near arc: an i16 count, then that many i16 indexes) and the sub-targets
// (an i16 count, then per sub-target seven i16: kind, part index, target
// id, area, sub-resource, polygon, shield). Reading puts each record and
// sub-target at the head of its list, so a file read back holds them in
// the reverse of the file's order; they are written in list order.
//
// Every file record lives from the first load of its definition until
// SaveAllAttackFiles (the AI's shutdown). Ships keep a borrowed pointer to
// the first record (ShipRecord::attackLearning); all ships of a definition
// share the file's list.
#pragma once

#include <string>

#include "host/types.h"

struct AttackRecord;
struct DbFile;
struct ShipRecord;

constexpr u16 kAttackFileVersion = 110;
constexpr int kStandardAttackPoints = 14;

struct AttackFile {
    AttackFile* next = nullptr;
    AttackFile* previous = nullptr;
    std::string path;  // the resolved path, of any length
    AttackRecord* records = nullptr;
    int changed = 0;

    // Fills the record list for the ship's definition: from the file when
    // it reads whole and fits the ship, else the fourteen standard points
    // analysed and written; then links the file at the head of the list.
    void LoadOrCreate(ShipRecord* ship);
    // 1 when every record fits the ship (also for no records).
    int IsValidFor(const ShipRecord* ship) const;
    // Writes the file when changed, frees its records and unlinks it.
    void Close();
    // Puts the record (which the file then owns) at the head of the list.
    void AddRecord(AttackRecord* record);
};

// 1 when the whole file was read; 0 for a file that is missing, of another
// version or short (a negative count, a list count larger than the bytes
// left, or fewer bytes left than a record needs count as short): the
// records read so far stay in the list.
int ReadAttackFile(AttackFile* file);
// Makes the file writable and writes the records; a file that cannot be
// opened is left as it is, with nothing but the debug lines.
void WriteAttackFile(AttackFile* file);

// The first attack point of the ship's definition, also stored in the
// ship: the ship's own when it already has them, else those of a file
// already loaded (without touching the disk), else loaded or built.
AttackRecord* LoadAttackRecord(ShipRecord* ship);
// Closes and frees every file (the AI's shutdown).
void SaveAllAttackFiles();
// The newest file, or null (tests).
AttackFile* FirstAttackFile();
// Frees every file unwritten (tests).
void attackFilesReset();

// Big-endian values through the file database: 0, or -1 at the end of the
// file (the value is then untouched).
int ReadU16BE(DbFile* file, u16* value);
int ReadF32BE(DbFile* file, float* value);
int WriteU16BE(DbFile* file, u16 value);
int WriteF32BE(DbFile* file, float value);
