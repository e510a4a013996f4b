// The file database: every data file of the game is opened through it. A
// database joins an optional disk directory and an optional archive; a
// name is looked for on disk first, then in the archive, so a loose file
// overrides the archive member of the same name. Archive members are
// stored raw, LZSS-compressed whole, or LZSS-compressed in 16 KB blocks;
// a DbFile handle hides which. The module also reads and writes the
// big-endian integers of the game's binary formats and lists the files and
// directories of a database.
//
// Exactly one database is current; opens, listings and lookups go to it.
// A handle keeps reading the database it was opened in.
//
// All names are Windows-style paths relative to the database's disk
// directory and archive root; a name beginning with '@' is used without
// either. Disk paths go through the host file layer, so they match without
// regard to case and never leave the game directory.
#pragma once

#include <cstddef>
#include <cstdio>

#include "host/types.h"

// One open file of a database (opaque). Handles are pointers; null means
// failure.
struct DbFile;

// An archive member's directory entry: four big-endian words in the archive.
struct ArchiveEntry {
    u32 kind;        // 0x10 compressed whole (0 counts as 0x10), 0x20 stored, 0x40 blocks
    u32 offset;      // of the member's data from the start of the archive
    u32 size;        // unpacked size in bytes
    u32 packedSize;  // length of the LZSS stream of a 0x10 member
};

constexpr int kDbMaxDatabases = 10;
constexpr int kDbMaxHandles = 32;
constexpr u32 kDbBlockSize = 16384;
constexpr size_t kDbMaxPath = 260;

// Entry kinds (only the bits 0xF0 of the stored word are tested).
constexpr u32 kDbKindCompressed = 0x10;
constexpr u32 kDbKindStored = 0x20;
constexpr u32 kDbKindBlocks = 0x40;

// DbFile flags.
constexpr u32 kDbBinary = 0x01;
constexpr u32 kDbText = 0x02;
constexpr u32 kDbDisk = 0x04;
constexpr u32 kDbMember = 0x08;
constexpr u32 kDbInMemory = 0x10;
constexpr u32 kDbRaw = 0x20;
constexpr u32 kDbBlocked = 0x40;

// Databases are named by small integer handles; 0 and -1 mean none.
using DbAllocHook = void* (*)(size_t size);
using DbStrdupHook = char* (*)(const char* text);
using DbFreeHook = void (*)(void* block);

// Opens a database over an archive and/or a disk directory. The archive
// root defaults to ".\"; a disk directory of "" is the current directory,
// none means no disk directory. Returns the handle, or -1. The new database
// becomes current only when none is current.
int db_open_database(const char* archive, const char* root, const char* disk);
int db_select(int database);          // 0, or -1 when not open
int db_current();                     // the current database, or -1
int db_count();                       // number of open databases
int db_close_database(int database);  // 0, or -1 when not open
void db_close_all();
// Installs the allocation hooks; ignored once anything was allocated. Any
// missing hook installs the defaults (the library's memory hooks).
void db_set_alloc_hooks(DbAllocHook alloc, DbStrdupHook strdup, DbFreeHook free);

// 0 when the file exists in the current database, with its entry: a disk
// file gives {4, 0, length, 0}; an archive member its entry with kind 0
// read as 0x10 and 0x08 added. -1 otherwise.
int db_file_info(const char* name, ArchiveEntry* info);

// Opens a file of the current database. Mode letters: 'r' read; 'w', 'a'
// and '+' write (the last of these wins); 'b' binary, else text. Write
// modes only reach the disk. Returns null on failure.
DbFile* db_fopen(const char* name, const char* mode);
int db_fclose(DbFile* file);  // 0, or -1 for null
// Renames a disk file of the current database, replacing the target; and
// removes one. Names are read as db_fopen reads them. 0, or -1 without a
// disk directory or when the file system refused.
int db_rename(const char* from, const char* to);
int db_remove(const char* name);

size_t db_fread(void* buffer, size_t size, size_t count, DbFile* file);
// The next byte 0..255, or -1 at the end or on error. Text handles fold a
// carriage return followed by a line feed into one line feed.
int db_fgetc(DbFile* file);
// Steps back one byte (the next read returns the file's own byte there).
int db_ungetc(int c, DbFile* file);
// Reads a line of at most n - 1 bytes (keeping its line feed); null when
// nothing was read.
char* db_fgets(char* buffer, int n, DbFile* file);
int db_fseek(DbFile* file, long offset, int origin);  // origin 0 start, 1 current, 2 end
long db_ftell(DbFile* file);
void db_rewind(DbFile* file);
int db_feof(DbFile* file);         // nonzero at the end; -1 for null
long db_filelength(DbFile* file);  // -1 for null

// Writers: disk files only. On any other handle nothing is written and
// the result reports failure (0 items, or -1).
size_t db_fwrite(const void* buffer, size_t size, size_t count, DbFile* file);
int db_fputc(int c, DbFile* file);
int db_fputs(const char* text, DbFile* file);
int db_fprintf(DbFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Gives the disk file that a write open of the name would replace its
// owner's read and write permission: 0, or -1 when there is none.
int db_make_writable(const char* name);

// Lists the files of the current database whose names end in the
// pattern's extension: the part after the last backslash must be "*."
// plus three characters. Returns the count and an array of names in
// case-insensitive order (none when the count is 0).
int db_get_file_list(const char* pattern, char*** names);
void db_free_file_list(char*** names);  // frees and clears the pointer
// Lists the subdirectories of a path ("." for the top level).
int db_list_dir(const char* path, char*** names);
void db_free_dir_list(char** names);

// The stream under a disk file (null for an archive member): for a caller
// that must flush it, clear its error or cut it back after a failed write.
std::FILE* dbDiskStream(DbFile* file);
// A disk-file handle of the current database over a stream the caller
// opened (the handle closes it); null without a current database or a
// free handle. For callers that make their own streams (tests).
DbFile* dbAdoptStream(std::FILE* stream, const char* mode);

// Big-endian readers through db_fgetc: 0, or -1 when a byte is missing.
int db_read_u8(DbFile* file, u8* value);
int db_read_be16(DbFile* file, u16* value);
int db_read_be32(DbFile* file, u32* value);
int db_read_be16_array(DbFile* file, u16* values, int count);
int db_read_be32_array(DbFile* file, u32* values, int count);
// Big-endian writers, disk files only: 0, or -1.
int db_write_u8(DbFile* file, u8 value);
int db_write_be16(DbFile* file, u16 value);
int db_write_be32(DbFile* file, u32 value);
int db_write_be32_array(DbFile* file, const u32* values, int count);

// String-map value functions for archive entries (value size must be 16).
int db_read_entry(std::FILE* stream, void* value, u32 size, void* context);
int db_write_entry(std::FILE* stream, const void* value, u32 size, void* context);
int db_read_entry_db(DbFile* file, void* value, u32 size, void* context);

// The disk-name filter: off unless turned on. When on, databases opened
// afterwards with a disk directory keep a bit per hashed file name, and a
// read-mode open tries the disk only when the name's bit is set.
void db_enable_name_hash();
int db_hash_disk_dir(int database);  // refills the table of one database; 0 or -1
void db_rehash_all();
int db_hash_lookup(const char* name);  // 1 when the name may be on disk
int dbNameHashIndex(const char* name);

// Closes everything and restores the defaults (for tests).
void dbReset();
