/*
 * Gives one file interface over two sources: loose files in a disk directory and members packed in
 * an archive. db_open_database fills a slot of the shared state, and calls that take a name work
 * on the currently selected slot. A read open tries the disk first and falls back to the archive,
 * whose maps are loaded once when the database opens; writing goes to the disk alone. Each open
 * file keeps its own position, but the members of one archive share a single stream, so a member
 * read seeks before it touches that stream.
 */
#include "krx/files/db.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/files.h"
#include "krx/core/bytes.h"
#include "krx/core/memory.h"
#include "krx/files/lzss.h"
#include "krx/files/strmap.h"

namespace {

char* defaultStrdup(const char* text) { return mem_strdup(text); }

}  // namespace

// Outside the anonymous namespace: DbFile, declared in the header, holds one.
struct DbRecord;

// An open file, either a disk stream or an archive member. A member's position is size minus
// remaining: size 100 with 30 remaining is position 70. For a disk file both stay 0 and the stream
// itself keeps the position. Closing clears the whole entry, so inUse tells a live handle from a
// closed one.
struct DbFile {
    DbRecord* db;
    u32 flags;
    bool inUse;
    std::FILE* stream;  // disk files
    u32 size;           // unpacked size of a member
    u32 remaining;      // bytes of the member not yet read
    u32 memberStart;    // archive offset of the member's data
    u32 nextOffset;     // block member: archive offset of block nextBlock's header
    u8* buffer;         // whole member, or the block buffer
    u32 nextBlock;      // block member: index of the block at nextOffset
    i64 loadedBlock;    // block member: index of the block in the buffer, -1 none
};

// One open database. It is zero-filled when made, so that freeRecord can take apart a record that
// was only partly built.
struct DbRecord {
    char* archiveName;
    std::FILE* archive;
    u64 archiveSize;
    char* root;
    char* disk;  // null: no disk directory
    // False while disk points at the empty literal, which must not be freed.
    bool diskOwned;
    StringMap dirs;    // directory path -> (unused value)
    StringMap* files;  // one file map per directory, in the directory map's order
    i32 openCount;
    // kDbMaxHandles entries of the module's state, not of the record: a
    // handle of a database closed under its holder stays readable (closed),
    // so the holder's later db_fclose is refused instead of reading freed
    // memory.
    DbFile* handles;
    u8* nameTable;
};

namespace {

// One bit for each index nameHashIndex can return: 4096 * 8 = 32768.
constexpr size_t kNameTableBytes = 4096;
// The highest index; a name that hashes to it is looked up on the disk whatever its bit says.
constexpr int kNameNeverFiltered = 0x7FFF;

struct DbState {
    DbRecord* records[kDbMaxDatabases] = {};
    DbFile handles[kDbMaxDatabases][kDbMaxHandles] = {};  // by the record's slot
    int current = -1;                                     // slot index, or -1
    DbAllocHook alloc = mem_malloc;
    DbStrdupHook strdup = defaultStrdup;
    DbFreeHook free = mem_free;
    // Set by the first allocation. From then on the hooks are locked, so that a block is freed by
    // the same family that made it.
    bool allocated = false;
    bool nameHash = false;
};

DbState g_db;

void* dbAlloc(size_t size) {
    g_db.allocated = true;
    // Asking for at least one byte lets callers take null as failure, even for an empty member or
    // an archive without directories.
    return g_db.alloc(size == 0 ? 1 : size);
}
char* dbStrdup(const char* text) {
    g_db.allocated = true;
    return g_db.strdup(text);
}
void dbFree(void* block) {
    if (block) g_db.free(block);
}

int handleOf(int slot) { return slot + 1; }
int slotOf(int database) {
    // Public numbers are slot + 1, so 0 is not a database. A number out of range or of an empty
    // slot gives -1.
    int slot = database - 1;
    if (slot < 0 || slot >= kDbMaxDatabases || !g_db.records[slot]) return -1;
    return slot;
}
DbRecord* currentRecord() { return g_db.current < 0 ? nullptr : g_db.records[g_db.current]; }

bool isDisk(const DbFile* f) { return f->flags & kDbDisk; }
bool isText(const DbFile* f) { return f->flags & kDbText; }
u32 position(const DbFile* f) { return f->size - f->remaining; }

void upperCase(std::string& s) {
    // toupper is undefined for negative values, which a plain char above 127 may be, hence the
    // cast.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Joins a prefix and a name; false when the path would not fit the
// program's path buffer.
bool buildPath(const char* prefix, const char* name, std::string& out) {
    out = prefix ? prefix : "";
    out += name;
    // Strictly less, which leaves room for the terminator.
    return out.size() < kDbMaxPath;
}

// The C mode for the disk, made from what the mode scan decided, so that
// letters the scan ignores cannot change what fopen does: a read open is
// "r"; a write open takes the last 'w' or 'a' ("r+" when there is none)
// and the '+'.
std::string diskMode(const char* mode, bool write, bool binary) {
    std::string m = "r";
    // For example "rb+" becomes "r+b" and "a" stays "a", while "rw" becomes "w", which empties an
    // existing file.
    if (write) {
        bool plus = false;
        for (const char* p = mode; *p; ++p) {
            if (*p == 'w' || *p == 'a') m[0] = *p;
            if (*p == '+') plus = true;
        }
        if (plus || m[0] == 'r') m += '+';
    }
    if (binary) m += 'b';
    return m;
}

// ---------------------------------------------------------------------------
// Disk-name filter

u32 nameHashIndex(const char* name) {
    // Hashing just the part after the last backslash makes the index independent of the directory,
    // so one table serves a whole tree.
    const char* base = std::strrchr(name, '\\');
    base = base ? base + 1 : name;
    u32 h = 1;
    for (const char* p = base; *p; ++p) {
        u32 c = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(*p)));
        // A product ignores the order of its factors, so "ABC" and "CAB" share an index. For "ABC"
        // it is 65 * 66 * 67 = 287430, and the shift by 16 below gives index 4, which is bit 4 of
        // byte 0 in the table.
        h = (c * h) & 0x7FFFFFFFu;
    }
    return (h >> 16) & 0x7FFF;
}

void nameTableSet(u8* table, const char* name) {
    u32 i = nameHashIndex(name);
    table[i / 8] = static_cast<u8>(table[i / 8] | (1u << (i % 8)));
}

bool nameTableMayHold(const DbRecord* db, const char* name) {
    // A clear bit means that no entered name has this index, so the disk need not be asked. A set
    // bit means only "perhaps", as different names can share it. Without a table nothing is
    // filtered.
    if (!db->nameTable) return true;
    u32 i = nameHashIndex(name);
    if (i == kNameNeverFiltered) return true;
    return db->nameTable[i / 8] & (1u << (i % 8));
}

// Walks a directory tree, entering every file's base name. Depth-limited so
// that a directory link to a parent cannot recurse for ever.
void hashDirectory(u8* table, const std::string& dir, int depth) {
    if (depth > 32) return;
    // Names are joined to dir directly, so dir must be empty or end in a backslash;
    // db_open_database and the recursion below both see to that.
    for (const host::DirEntry& e : host::listFiles(dir + "*.*", host::PathOrigin::Game)) {
        if (e.directory) {
            hashDirectory(table, dir + e.name + "\\", depth + 1);
        } else {
            nameTableSet(table, e.name.c_str());
        }
    }
}

void fillNameTable(DbRecord* db) {
    if (!db->nameTable || !db->disk) return;
    // Starting from zero drops the bits of files that have gone since the last fill, unless a
    // remaining file shares them.
    std::memset(db->nameTable, 0, kNameTableBytes);
    hashDirectory(db->nameTable, db->disk, 0);
}

// ---------------------------------------------------------------------------
// Handles

void closeHandle(DbFile* f) {
    if (isDisk(f)) {
        if (f->stream) std::fclose(f->stream);
    } else {
        dbFree(f->buffer);
    }
    // Taken before the entry is cleared, because the open count still has to be lowered
    // afterwards.
    DbRecord* db = f->db;
    *f = DbFile{};
    if (db) --db->openCount;
}

// Hands out the first free entry, starting at the beginning of the file with no block loaded. When
// all entries are in use it returns null, and the caller still owns the stream or buffer it meant
// to attach.
DbFile* newHandle(DbRecord* db, u32 flags, u32 size) {
    for (DbFile& f : std::span(db->handles, kDbMaxHandles)) {
        if (f.inUse) continue;
        f = DbFile{};
        f.db = db;
        f.flags = flags;
        f.size = size;
        f.remaining = size;
        f.loadedBlock = -1;
        f.inUse = true;
        ++db->openCount;
        return &f;
    }
    return nullptr;
}

void freeRecord(DbRecord* db) {
    // Open files go first, since closeHandle still writes to the record's open count.
    for (DbFile& f : std::span(db->handles, kDbMaxHandles))
        if (f.inUse) closeHandle(&f);
    if (db->files) {
        // dirs.count is also the length of the files array, so dirs has to outlive this loop.
        for (i32 i = 0; i < db->dirs.count; ++i) strmap_free(&db->files[i]);
        dbFree(db->files);
    }
    strmap_free(&db->dirs);
    if (db->archive) std::fclose(db->archive);
    dbFree(db->archiveName);
    dbFree(db->root);
    if (db->diskOwned) dbFree(db->disk);
    dbFree(db->nameTable);
    dbFree(db);
}

// ---------------------------------------------------------------------------
// Archives

static_assert(sizeof(ArchiveEntry) == 16, "archive entries are four words");

// Entry values are big-endian in the archive and native words in memory; these functions convert
// between the two.
const StrmapValueFuncs kEntryFuncs{db_read_entry, db_write_entry, db_read_entry_db, nullptr};

// Reads the directory map and one file map per directory. The maps are
// checked as they load (counts against the bytes present, keys in order).
bool loadArchive(DbRecord* db, const char* path) {
    // On failure this returns with whatever has been built so far left in the record;
    // db_open_database then hands the record to freeRecord, so nothing is released here.
    db->archiveName = dbStrdup(path);
    if (!db->archiveName) return false;
    db->archive = host::openFile(path, "rb", host::PathOrigin::Game);
    if (!db->archive) return false;
    if (std::fseek(db->archive, 0, SEEK_END) != 0) return false;
    long size = std::ftell(db->archive);
    if (size < 0 || std::fseek(db->archive, 0, SEEK_SET) != 0) return false;
    db->archiveSize = static_cast<u64>(size);

    if (strmap_init(&db->dirs, 0, 40, nullptr) != 0) return false;
    // The stream is read straight through from its start: the directory map, then one file map per
    // directory in the same order. Each load begins where the one before stopped, so their order
    // is fixed.
    if (strmap_load(db->archive, &db->dirs, nullptr) != 0) return false;
    const i32 dirCount = db->dirs.count;
    db->files = static_cast<StringMap*>(dbAlloc(sizeof(StringMap) * static_cast<size_t>(dirCount)));
    if (!db->files) return false;
    // Zeroed as a whole before the first load, because freeRecord walks all dirCount maps even
    // when loading stops early.
    std::memset(static_cast<void*>(db->files), 0,
                sizeof(StringMap) * static_cast<size_t>(dirCount));
    for (i32 i = 0; i < dirCount; ++i) {
        if (strmap_init(&db->files[i], 0, sizeof(ArchiveEntry), &kEntryFuncs) != 0) return false;
        if (strmap_load(db->archive, &db->files[i], nullptr) != 0) return false;
        // findMember copies a full ArchiveEntry out of each value, so a map whose values have
        // another size is refused.
        if (db->files[i].valueSize != sizeof(ArchiveEntry)) return false;
    }
    return true;
}

// The archive path of a name: the root in front unless the name begins
// with '@'; upper-cased, without a leading ".\".
bool archivePath(const DbRecord* db, const char* name, std::string& out) {
    // With root "data\" the name "maps\a.txt" becomes "DATA\MAPS\A.TXT", while "@maps\a.txt" skips
    // the root and becomes "MAPS\A.TXT".
    const bool bare = name[0] == '@';
    if (!buildPath(bare ? "" : db->root, bare ? name + 1 : name, out)) return false;
    upperCase(out);
    // Drop leading ".\" (the root's and the name's own).
    size_t skip = 0;
    while (out.compare(skip, 2, ".\\") == 0) skip += 2;
    // A path that is just "." becomes empty as well.
    if (out.size() == skip + 1 && out[skip] == '.') ++skip;
    out.erase(0, skip);
    return true;
}

// The file map of a directory path ("" or none: the top level, which is
// the first directory of the map), or null.
const StringMap* directoryMap(const DbRecord* db, const std::string& dir, bool topLevel) {
    // Without this check the top level would hand out index 0 of an empty array.
    if (db->dirs.count == 0) return nullptr;
    int index = topLevel ? 0 : strmap_find(&db->dirs, dir.c_str());
    return index < 0 ? nullptr : &db->files[index];
}

bool findMember(DbRecord* db, const char* name, ArchiveEntry* entry) {
    if (!db->archive) return false;
    std::string path;
    if (!archivePath(db, name, path)) return false;
    // The last backslash parts directory from file: "DATA\MAPS\A.TXT" is looked up as "A.TXT" in
    // the file map of "DATA\MAPS". A path without a backslash is searched in the top level.
    size_t slash = path.rfind('\\');
    const bool top = slash == std::string::npos;
    const StringMap* files = directoryMap(db, top ? std::string() : path.substr(0, slash), top);
    if (!files) return false;
    int index = strmap_find(files, path.c_str() + (top ? 0 : slash + 1));
    if (index < 0) return false;
    std::memcpy(entry, strmapValue(files, index), sizeof *entry);
    return true;
}

// Rounds up, so a partly filled last block counts; a member of size 0 has no blocks.
u32 blockCount(const DbFile* f) { return (f->size + kDbBlockSize - 1) / kDbBlockSize; }

bool seekArchive(const DbFile* f, u64 offset) {
    if (offset > f->db->archiveSize) return false;
    return std::fseek(f->db->archive, static_cast<long>(offset), SEEK_SET) == 0;
}

// Reads a block header at the stream's offset: the data length and
// whether the data is stored raw.
bool readBlockHeader(std::FILE* s, u32* length, bool* raw) {
    u8 h[2];
    if (std::fread(h, 1, 2, s) != 2) return false;
    // The top bit marks raw data and the low 15 bits hold the length: 0x8100 is 256 raw bytes,
    // 0x0100 is 256 packed bytes.
    u16 word = loadBe16(h);
    *raw = word & 0x8000;
    *length = word & 0x7FFF;
    // Raw data goes straight into the one-block buffer, so it may not be longer than that. A
    // packed length is not limited here, as loadBlock gives the decoder the buffer's size.
    return !*raw || *length <= kDbBlockSize;
}

// Loads block b of a block member into its buffer. Later blocks are
// reached by skipping the ones in between by their headers; an earlier one
// restarts at the first block. A block that does not hold exactly the
// bytes it must is damage: nothing is loaded.
bool loadBlock(DbFile* f, u32 b) {
    if (f->loadedBlock == b) return true;
    if (b >= blockCount(f)) return false;
    // Forgotten before any reading, since a read that fails may leave the buffer partly
    // overwritten.
    f->loadedBlock = -1;
    // Headers can be followed only forwards. After block 3, a request for block 5 skips one
    // header, that of block 4; a request for block 2 after that starts over and skips blocks 0 and
    // 1. Reading a block member backwards is therefore slow.
    if (b < f->nextBlock) {
        f->nextBlock = 0;
        f->nextOffset = f->memberStart;
    }
    std::FILE* s = f->db->archive;
    u32 length = 0;
    bool raw = false;
    // Sends the walk back to the first block, so that a later call starts from an offset known to
    // be a header.
    auto fail = [f] {
        f->nextBlock = 0;
        f->nextOffset = f->memberStart;
        return false;
    };
    while (f->nextBlock < b) {
        if (!seekArchive(f, f->nextOffset) || !readBlockHeader(s, &length, &raw)) return fail();
        // Two header bytes plus the data. The sum is made in 64 bits so that a length near the
        // 32-bit limit cannot wrap past the check below.
        u64 next = u64(f->nextOffset) + 2 + length;
        if (next > f->db->archiveSize) return fail();
        f->nextOffset = static_cast<u32>(next);
        ++f->nextBlock;
    }
    if (!seekArchive(f, f->nextOffset) || !readBlockHeader(s, &length, &raw)) return fail();
    // Every block is full except perhaps the last: in a member of two and a half blocks, block 2
    // must yield exactly half a block.
    const u32 expected = std::min<u32>(kDbBlockSize, f->size - b * kDbBlockSize);
    if (raw) {
        if (length != expected || std::fread(f->buffer, 1, length, s) != length) return fail();
    } else {
        LzssStatus status;
        size_t got = lzss_decode(s, f->buffer, kDbBlockSize, length, &status);
        if (status != LzssStatus::Ok || got != expected) return fail();
    }
    u64 next = u64(f->nextOffset) + 2 + length;
    if (next > f->db->archiveSize) return fail();
    f->nextOffset = static_cast<u32>(next);
    f->nextBlock = b + 1;
    f->loadedBlock = b;
    return true;
}

DbFile* openMember(DbRecord* db, const char* name, u32 mode) {
    ArchiveEntry e;
    if (!findMember(db, name, &e)) return nullptr;
    // Bits 4 to 7 of the kind choose the storage, and none of them set counts as compressed.
    u32 kind = e.kind & 0xF0;
    if (kind == 0) kind = kDbKindCompressed;
    const u64 available = e.offset <= db->archiveSize ? db->archiveSize - e.offset : 0;
    if (e.offset > db->archiveSize) return nullptr;
    if (std::fseek(db->archive, static_cast<long>(e.offset), SEEK_SET) != 0) return nullptr;
    u8* buffer = nullptr;
    u32 flags = mode | kDbMember;
    switch (kind) {
        case kDbKindCompressed: {
            // Tested before anything is allocated: the packed bytes must lie inside the archive,
            // and the unpacked size must be one that lzssMaxOutput allows for them. A damaged
            // entry thus fails here instead of asking for a huge buffer.
            if (e.packedSize > available || e.size > lzssMaxOutput(e.packedSize)) return nullptr;
            buffer = static_cast<u8*>(dbAlloc(e.size));
            if (!buffer) return nullptr;
            LzssStatus status;
            // Decodes the whole member now, from the place of the seek above. Later reads use the
            // buffer alone, and anything but a complete result fails the open.
            size_t got = lzss_decode(db->archive, buffer, e.size, e.packedSize, &status);
            if (status != LzssStatus::Ok || got != e.size) {
                dbFree(buffer);
                return nullptr;
            }
            flags |= kDbInMemory;
            break;
        }
        case kDbKindStored:
            if (e.size > available) return nullptr;
            // Stored members have no buffer; each read goes to the archive.
            flags |= kDbRaw;
            break;
        case kDbKindBlocks: {
            // Every block takes at least its two header bytes.
            u64 blocks = (u64(e.size) + kDbBlockSize - 1) / kDbBlockSize;
            // A size that would need more block headers than the archive has room for is refused.
            // The blocks themselves are checked as loadBlock reaches them.
            if (blocks * 2 > available) return nullptr;
            buffer = static_cast<u8*>(dbAlloc(kDbBlockSize));
            if (!buffer) return nullptr;
            flags |= kDbBlocked;
            break;
        }
        default:
            return nullptr;
    }
    DbFile* f = newHandle(db, flags, e.size);
    // The buffer is not attached to a handle yet, so it has to be freed here; for a stored member
    // it is null, which dbFree ignores.
    if (!f) {
        dbFree(buffer);
        return nullptr;
    }
    f->buffer = buffer;
    f->memberStart = e.offset;
    f->nextOffset = e.offset;
    return f;
}

// Reads one byte of a member at its position; -1 at the end or on error.
int memberGetc(DbFile* f) {
    if (f->remaining == 0) return -1;
    const u32 pos = position(f);
    int c;
    if (f->flags & kDbInMemory) {
        c = f->buffer[pos];
    } else if (f->flags & kDbRaw) {
        // Other handles move the same stream, so the place is set anew for each byte.
        if (!seekArchive(f, u64(f->memberStart) + pos)) return -1;
        c = std::fgetc(f->db->archive);
        if (c == EOF) return -1;
    } else {
        if (!loadBlock(f, pos / kDbBlockSize)) return -1;
        c = f->buffer[pos % kDbBlockSize];
    }
    // Counted only once a byte has been read, so a failure leaves the position where it was.
    --f->remaining;
    return c;
}

// Copies up to `bytes` bytes from the member's position; the bytes copied
// leave the remaining count.
size_t memberRead(DbFile* f, u8* out, size_t bytes) {
    // Cutting the request to what is left keeps the copies below inside the member.
    if (bytes > f->remaining) bytes = f->remaining;
    const u32 pos = position(f);
    size_t done = 0;
    if (f->flags & kDbInMemory) {
        std::memcpy(out, f->buffer + pos, bytes);
        done = bytes;
    } else if (f->flags & kDbRaw) {
        if (bytes && seekArchive(f, u64(f->memberStart) + pos))
            done = std::fread(out, 1, bytes, f->db->archive);
    } else {
        // Copies block by block. A read of 15 bytes that starts 10 bytes before the end of block 0
        // takes 10 from that block, then loads block 1 and takes 5. If a block cannot be loaded,
        // the bytes copied before it still count and the result is short.
        while (done < bytes) {
            const u32 at = pos + static_cast<u32>(done);
            if (!loadBlock(f, at / kDbBlockSize)) break;
            const u32 inBlock = at % kDbBlockSize;
            // at - inBlock is the start of the block, so the end comes out smaller than a full
            // block only in the last one.
            const u32 blockEnd = std::min<u32>(kDbBlockSize, f->size - (at - inBlock));
            size_t n = std::min<size_t>(blockEnd - inBlock, bytes - done);
            std::memcpy(out + done, f->buffer + inBlock, n);
            done += n;
        }
    }
    f->remaining -= static_cast<u32>(done);
    return done;
}

// ---------------------------------------------------------------------------
// Listings

// A sorted, duplicate-free set of names in the string map's order (the
// first spelling added stays).
struct NameSet {
    std::vector<std::string> names;
    void add(const std::string& name) {
        // The binary search works only while the vector is sorted by this same comparison, so
        // names must enter through add alone.
        auto it = std::lower_bound(names.begin(), names.end(), name,
                                   [](const std::string& a, const std::string& b) {
                                       return strmap_compare(a.c_str(), b.c_str()) < 0;
                                   });
        if (it != names.end() && strmap_compare(it->c_str(), name.c_str()) == 0) return;
        names.insert(it, name);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Databases

int db_open_database(const char* archive, const char* root, const char* disk) {
    int slot = -1;
    // The first empty slot is chosen here but filled only at the very end, so a failed open leaves
    // both the slot and the current selection as they were.
    for (int i = 0; i < kDbMaxDatabases; ++i) {
        if (!g_db.records[i]) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return -1;
    DbRecord* db = static_cast<DbRecord*>(dbAlloc(sizeof(DbRecord)));
    if (!db) return -1;
    std::memset(static_cast<void*>(db), 0, sizeof *db);
    db->handles = g_db.handles[slot];
    // The entries belong to the slot and may have served an earlier database, so they start out
    // cleared.
    for (DbFile& f : std::span(db->handles, kDbMaxHandles)) {
        f = DbFile{};
        f.loadedBlock = -1;
    }

    if (archive) {
        if (!loadArchive(db, archive)) {
            freeRecord(db);
            return -1;
        }
        // Brings the root into the form archivePath joins to names: no leading backslash and one
        // at the end, so "\game" becomes "game\". A null or empty root becomes ".\", which
        // archivePath strips again.
        const char* r = root && *root ? root : ".\\";
        if (*r == '\\') ++r;
        std::string rootText = r;
        if (rootText.empty() || rootText.back() != '\\') rootText += '\\';
        db->root = dbStrdup(rootText.c_str());
        if (!db->root) {
            freeRecord(db);
            return -1;
        }
    }
    if (disk) {
        if (!*disk) {
            // An empty name is a disk directory without a prefix, so names are used as given. A
            // null disk, in contrast, means that the disk is not searched at all.
            db->disk = const_cast<char*>("");
        } else {
            std::string d = disk;
            if (d.back() != '\\') d += '\\';
            db->disk = dbStrdup(d.c_str());
            if (!db->disk) {
                freeRecord(db);
                return -1;
            }
            db->diskOwned = true;
        }
        // A table is made here and nowhere else, so db_enable_name_hash affects only databases
        // opened after it.
        if (g_db.nameHash) {
            db->nameTable = static_cast<u8*>(dbAlloc(kNameTableBytes));
            if (!db->nameTable) {
                freeRecord(db);
                return -1;
            }
            fillNameTable(db);
        }
    }
    g_db.records[slot] = db;
    // A new database becomes current only when none is selected; otherwise db_select has to switch
    // to it.
    if (g_db.current < 0) g_db.current = slot;
    return handleOf(slot);
}

int db_select(int database) {
    int slot = slotOf(database);
    if (slot < 0) return -1;
    g_db.current = slot;
    return 0;
}

int db_current() { return g_db.current < 0 ? -1 : handleOf(g_db.current); }

int db_count() {
    int n = 0;
    for (DbRecord* r : g_db.records) n += r != nullptr;
    return n;
}

int db_close_database(int database) {
    int slot = slotOf(database);
    if (slot < 0) return -1;
    // Files still open in this database are closed along with it.
    freeRecord(g_db.records[slot]);
    g_db.records[slot] = nullptr;
    // No other open database takes its place: calls that take a name fail until db_select, or
    // until the next open fills the gap.
    if (g_db.current == slot) g_db.current = -1;
    return 0;
}

void db_close_all() {
    for (int i = 0; i < kDbMaxDatabases; ++i)
        if (g_db.records[i]) db_close_database(handleOf(i));
}

void db_set_alloc_hooks(DbAllocHook alloc, DbStrdupHook strdup, DbFreeHook free) {
    if (g_db.allocated) return;
    // One missing hook brings back all three defaults, because a block from one family cannot be
    // freed by another.
    if (!alloc || !strdup || !free) {
        g_db.alloc = mem_malloc;
        g_db.strdup = defaultStrdup;
        g_db.free = mem_free;
        return;
    }
    g_db.alloc = alloc;
    g_db.strdup = strdup;
    g_db.free = free;
}

int db_file_info(const char* name, ArchiveEntry* info) {
    DbRecord* db = currentRecord();
    if (!db || !name) return -1;
    const bool bare = name[0] == '@';
    const char* rest = bare ? name + 1 : name;
    std::string path;
    // Looks in the same order as a read open, the disk before the archive. A disk file is reported
    // with kDbDisk and its length; offset and packed size are 0.
    if (db->disk && nameTableMayHold(db, rest) && buildPath(bare ? "" : db->disk, rest, path)) {
        if (const std::optional<u64> len = host::fileLength(path, host::PathOrigin::Game)) {
            if (info) *info = ArchiveEntry{kDbDisk, 0, static_cast<u32>(*len), 0};
            return 0;
        }
    }
    if (!db->archive) return -1;
    ArchiveEntry e;
    if (!findMember(db, name, &e)) return -1;
    // Reports a kind without storage bits as compressed, just as openMember treats it.
    if ((e.kind & 0xF0) == 0) e.kind |= kDbKindCompressed;
    e.kind |= kDbMember;
    if (info) *info = e;
    return 0;
}

DbFile* db_fopen(const char* name, const char* mode) {
    DbRecord* db = currentRecord();
    // The handle count is tested before any file is touched: a "w" open empties its file at once,
    // which would be too late to undo if no handle were left.
    if (!db || !name || !mode || db->openCount >= kDbMaxHandles) return nullptr;
    bool write = false, any = false, binary = false;
    for (const char* p = mode; *p; ++p) {
        // Letters are taken in order and the last of r, w, a and + decides: "r+" writes, while
        // "wr" only reads. Unknown letters are passed over, and a mode with none of the four is
        // refused.
        switch (*p) {
            case 'r':
                write = false;
                any = true;
                break;
            case 'w':
            case 'a':
            case '+':
                write = true;
                any = true;
                break;
            case 'b':
                binary = true;
                break;
            default:
                break;
        }
    }
    if (!any) return nullptr;
    const u32 modeFlag = binary ? kDbBinary : kDbText;
    const bool bare = name[0] == '@';
    const char* rest = bare ? name + 1 : name;

    if (db->disk) {
        std::string path;
        // A disk path that is too long ends the open here, without a look into the archive.
        if (!buildPath(bare ? "" : db->disk, rest, path)) return nullptr;
        // Writing may create a file the table has not seen, so the filter applies to reads only.
        // Once the file is open its name is entered, so that later reads are not turned away.
        if (write || nameTableMayHold(db, rest)) {
            if (std::FILE* s = host::openFile(path, diskMode(mode, write, binary).c_str(),
                                              host::PathOrigin::Game)) {
                DbFile* f = newHandle(db, modeFlag | kDbDisk, 0);
                if (!f) {
                    std::fclose(s);
                    return nullptr;
                }
                f->stream = s;
                if (write && db->nameTable) nameTableSet(db->nameTable, rest);
                return f;
            }
        }
    }
    // A read reaches this point when the disk has no such file; a failed write ends here, since
    // members are read-only.
    if (write || !db->archive) return nullptr;
    return openMember(db, name, modeFlag);
}

std::FILE* dbDiskStream(DbFile* file) {
    // The handle keeps ownership of the stream, so the caller must not close it.
    return file && file->inUse && isDisk(file) ? file->stream : nullptr;
}

DbFile* dbAdoptStream(std::FILE* stream, const char* mode) {
    DbRecord* db = currentRecord();
    if (!db || !stream || !mode) return nullptr;
    // On success the handle owns the stream, and db_fclose will close it. When null comes back,
    // the stream is still the caller's to close.
    DbFile* f = newHandle(db, (std::strchr(mode, 'b') ? kDbBinary : kDbText) | kDbDisk, 0);
    if (f) f->stream = stream;
    return f;
}

int db_fclose(DbFile* file) {
    // A second close is refused while the entry is free. Once newHandle has given the entry out
    // again, an old pointer means the new file, so holders should drop theirs after closing.
    if (!file || !file->inUse) return -1;
    closeHandle(file);
    return 0;
}

namespace {

// The disk path of a name of the current database, as db_fopen makes it.
bool diskPath(DbRecord* db, const char* name, std::string& path) {
    if (!db || !db->disk || !name) return false;
    const bool bare = name[0] == '@';
    return buildPath(bare ? "" : db->disk, bare ? name + 1 : name, path);
}

}  // namespace

int db_rename(const char* from, const char* to) {
    DbRecord* db = currentRecord();
    std::string source, target;
    if (!diskPath(db, from, source) || !diskPath(db, to, target)) return -1;
    if (!host::renameFile(source, target, host::PathOrigin::Game)) return -1;
    // Without its bit the new name could be filtered out of later reads. The old name's bit stays,
    // as other files may share it; it costs no more than a disk open that finds nothing.
    if (db->nameTable) nameTableSet(db->nameTable, to[0] == '@' ? to + 1 : to);
    return 0;
}

int db_remove(const char* name) {
    std::string path;
    if (!diskPath(currentRecord(), name, path)) return -1;
    // Only the disk file goes. If the archive has a member of that name, the next read open finds
    // the member instead.
    return host::removeFile(path, host::PathOrigin::Game) ? 0 : -1;
}

size_t db_fread(void* buffer, size_t size, size_t count, DbFile* file) {
    if (!file || !file->inUse || !buffer || size == 0) return 0;
    if (isDisk(file)) return std::fread(buffer, size, count, file->stream);
    // Only whole items are taken: with 10 bytes left, 5 items of 4 bytes become 2 items, 8 bytes
    // are read and 2 remain. Dividing first also keeps n * size from overflowing. Members are
    // copied as stored, even on a text handle.
    size_t n = std::min<size_t>(count, file->remaining / size);
    return memberRead(file, static_cast<u8*>(buffer), n * size) / size;
}

int db_fgetc(DbFile* file) {
    if (!file || !file->inUse) return -1;
    if (isDisk(file)) {
        int c = std::fgetc(file->stream);
        // In text mode a carriage return followed by a newline is read as one newline. After a
        // lone carriage return the next byte is pushed back and the carriage return is returned.
        if (c == 13 && isText(file)) {
            int next = std::fgetc(file->stream);
            if (next == 10) return 10;
            if (next != EOF) std::ungetc(next, file->stream);
        }
        return c == EOF ? -1 : c;
    }
    int c = memberGetc(file);
    if (c == 13 && isText(file) && file->remaining > 0) {
        int next = memberGetc(file);
        if (next == 10) return 10;
        if (next >= 0) ++file->remaining;  // leave it unread
    }
    return c;
}

int db_ungetc(int c, DbFile* file) {
    if (!file || !file->inUse) return -1;
    if (isDisk(file)) return std::ungetc(c, file->stream) == EOF ? -1 : c;
    // A member only steps back one byte and c is not stored, so the next read gives the byte that
    // was there. After a folded line end this is the newline again. At the start of the member
    // nothing moves, yet c is still returned.
    if (file->remaining < file->size) ++file->remaining;
    return c;
}

char* db_fgets(char* buffer, int n, DbFile* file) {
    if (!buffer || n < 1 || !file || !file->inUse) return nullptr;
    int stored = 0;
    // One byte is kept for the terminator, so n = 4 on "abcdef" stores "abc". A newline ends the
    // line and is stored too. If nothing was read, or n is 1, the buffer is empty and the result
    // null.
    while (stored < n - 1) {
        int c = db_fgetc(file);
        if (c < 0) break;
        buffer[stored++] = static_cast<char>(c);
        if (c == 10) break;
    }
    buffer[stored] = 0;
    return stored ? buffer : nullptr;
}

int db_fseek(DbFile* file, long offset, int origin) {
    if (!file || !file->inUse) return -1;
    if (isDisk(file)) return std::fseek(file->stream, offset, origin) == 0 ? 0 : -1;
    i64 base;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = position(file);
            break;
        case 2:
            base = file->size;
            break;
        default:
            return -1;
    }
    // For size 100, offset -30 from origin 2 gives target 70 and so 30 bytes remaining. Seeking
    // exactly to the end is allowed; a target outside the member leaves the position alone. No
    // block is loaded until the next read.
    i64 target = base + static_cast<i64>(offset);
    if (target < 0 || target > static_cast<i64>(file->size)) return -1;
    file->remaining = file->size - static_cast<u32>(target);
    return 0;
}

long db_ftell(DbFile* file) {
    if (!file || !file->inUse) return -1;
    if (isDisk(file)) return std::ftell(file->stream);
    return static_cast<long>(position(file));
}

void db_rewind(DbFile* file) {
    if (!file || !file->inUse) return;
    if (isDisk(file)) {
        std::rewind(file->stream);
        return;
    }
    file->remaining = file->size;
}

int db_feof(DbFile* file) {
    if (!file || !file->inUse) return -1;
    if (isDisk(file)) return std::feof(file->stream) ? 1 : 0;
    // A member reports its end as soon as the last byte has been read, whereas a disk stream does
    // so only after a read has run into the end.
    return file->remaining == 0 ? 1 : 0;
}

long db_filelength(DbFile* file) {
    if (!file || !file->inUse) return -1;
    if (!isDisk(file)) return static_cast<long>(file->size);
    // A file only read: its size, without seeking away and back (which
    // costs the stream its buffer).
    if (const std::optional<u64> size = host::streamFileLength(file->stream))
        return static_cast<long>(*size);
    // Otherwise the length is measured by going to the end, and the saved position is restored
    // afterwards.
    long here = std::ftell(file->stream);
    if (here < 0 || std::fseek(file->stream, 0, SEEK_END) != 0) return -1;
    long len = std::ftell(file->stream);
    std::fseek(file->stream, here, SEEK_SET);
    return len;
}

size_t db_fwrite(const void* buffer, size_t size, size_t count, DbFile* file) {
    if (!file || !file->inUse || !buffer) return 0;
    // A member of an archive is never written: the count comes back one
    // short, so a caller that compares it with what it asked sees the
    // failure. Nothing asked is nothing short (no wrap below zero).
    if (!isDisk(file)) return count > 0 ? count - 1 : 0;
    return std::fwrite(buffer, size, count, file->stream);
}

int db_fputc(int c, DbFile* file) {
    if (!file || !file->inUse || !isDisk(file)) return -1;
    // Returns the byte as 0 to 255, so writing 0xFF gives 255 and cannot be mistaken for the
    // failure value -1.
    return std::fputc(c, file->stream) == EOF ? -1 : (c & 0xFF);
}

int db_fputs(const char* text, DbFile* file) {
    if (!file || !file->inUse || !isDisk(file) || !text) return -1;
    return std::fputs(text, file->stream) < 0 ? -1 : 0;
}

int db_fprintf(DbFile* file, const char* format, ...) {
    if (!file || !file->inUse || !isDisk(file) || !format) return -1;
    va_list ap;
    va_start(ap, format);
    int n = std::vfprintf(file->stream, format, ap);
    va_end(ap);
    return n < 0 ? -1 : n;
}

int db_make_writable(const char* name) {
    const DbRecord* db = currentRecord();
    if (!db || !name || !db->disk) return -1;
    // The path a write open builds.
    const bool bare = name[0] == '@';
    std::string path;
    if (!buildPath(bare ? "" : db->disk, bare ? name + 1 : name, path)) return -1;
    return host::makeWritable(path, host::PathOrigin::Game) ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Listings

int db_get_file_list(const char* pattern, char*** names) {
    if (names) *names = nullptr;
    DbRecord* db = currentRecord();
    if (!db || !pattern || !names) return 0;
    const bool bare = pattern[0] == '@';
    const char* rest = bare ? pattern + 1 : pattern;
    const char* last = std::strrchr(rest, '\\');
    const char* file = last ? last + 1 : rest;
    // Only "*." followed by exactly three characters is accepted as the last part; any other
    // pattern gives an empty list.
    if (std::strlen(file) != 5 || file[0] != '*' || file[1] != '.') return 0;
    std::string ext = file + 2;
    upperCase(ext);

    NameSet set;
    std::string arch;
    if (db->archive && archivePath(db, pattern, arch)) {
        size_t slash = arch.rfind('\\');
        // Without a directory part the pattern means the top level, which directoryMap takes by
        // index instead of by name.
        const bool top = slash == std::string::npos || slash == 0;
        std::string dir = slash == std::string::npos ? std::string() : arch.substr(0, slash);
        if (const StringMap* files = directoryMap(db, dir, top)) {
            for (int i = 0; i < files->count; ++i) {
                const char* key = strmapKey(files, i);
                size_t len = std::strlen(key);
                if (len >= 5 && std::memcmp(key + len - 3, ext.c_str(), 3) == 0) set.add(key);
            }
        }
    }
    if (db->disk) {
        std::string path;
        if (buildPath(bare ? "" : db->disk, rest, path)) {
            upperCase(path);
            // Every matching entry, a directory too (listing step 4).
            for (const host::DirEntry& e : host::listFiles(path, host::PathOrigin::Game))
                set.add(e.name);
        }
    }
    if (set.names.empty()) return 0;

    // The list is a single block: first the pointers, then one text slot of equal width per name.
    // With "A.TXT" and "LONGFILENAME.TXT" the slot is 16 + 1 = 17 bytes, so the second name starts
    // 17 bytes after the first. No slot is narrower than 13 bytes.
    size_t slot = 13;
    for (const std::string& n : set.names) slot = std::max(slot, n.size() + 1);
    const size_t count = set.names.size();
    char** block = static_cast<char**>(dbAlloc(count * sizeof(char*) + count * slot));
    if (!block) return 0;
    char* text = reinterpret_cast<char*>(block + count);
    for (size_t i = 0; i < count; ++i) {
        char* dst = text + i * slot;
        std::memcpy(dst, set.names[i].c_str(), set.names[i].size() + 1);
        block[i] = dst;
    }
    *names = block;
    return static_cast<int>(count);
}

void db_free_file_list(char*** names) {
    if (!names || !*names) return;
    // Pointers and texts are one block, so one free is enough. Lists from db_list_dir are laid out
    // differently and need db_free_dir_list.
    dbFree(*names);
    *names = nullptr;
}

int db_list_dir(const char* path, char*** names) {
    if (names) *names = nullptr;
    DbRecord* db = currentRecord();
    if (!db || !path || !names) return 0;
    const bool bare = path[0] == '@';
    const char* rest = bare ? path + 1 : path;
    if (*rest == '\\') ++rest;
    if (!*rest) return 0;

    NameSet set;
    if (db->archive) {
        const std::string want = rest;
        for (int i = 0; i < db->dirs.count; ++i) {
            const std::string key = strmapKey(&db->dirs, i);
            // Keeps direct children only. For "data" the key "DATA\MAPS" gives "MAPS";
            // "DATA\MAPS\OLD" is dropped for its second backslash, and "DATA2" because no
            // backslash follows the matched part.
            if (want == ".") {
                // The top-level directories: keys without a parent.
                if (!key.empty() && key.find('\\') == std::string::npos) set.add(key);
            } else if (key.size() > want.size() + 1 && key[want.size()] == '\\' &&
                       host::equalNoCase(std::string_view(key).substr(0, want.size()), want) &&
                       key.find('\\', want.size() + 1) == std::string::npos) {
                set.add(key.substr(want.size() + 1));
            }
        }
    }
    if (db->disk) {
        std::string dir;
        if (buildPath(bare ? "" : db->disk, rest, dir)) {
            dir += "\\*.*";
            upperCase(dir);
            for (const host::DirEntry& e : host::listFiles(dir, host::PathOrigin::Game))
                if (e.directory) set.add(e.name);
        }
    }
    if (set.names.empty()) return 0;

    const size_t count = set.names.size();
    char** array = static_cast<char**>(dbAlloc((count + 1) * sizeof(char*)));
    if (!array) return 0;
    // The zeros matter if a later copy fails: db_free_dir_list then meets null for the names not
    // yet made, and dbFree passes over them.
    std::memset(array, 0, (count + 1) * sizeof(char*));
    // The count is kept in the word before the first name, and the caller gets a pointer to the
    // word after it. db_free_dir_list steps back to find both the count and the start of the
    // block.
    array[0] = reinterpret_cast<char*>(static_cast<uintptr_t>(count));
    for (size_t i = 0; i < count; ++i) {
        array[i + 1] = dbStrdup(set.names[i].c_str());
        if (!array[i + 1]) {
            db_free_dir_list(array + 1);
            return 0;
        }
    }
    *names = array + 1;
    return static_cast<int>(count);
}

void db_free_dir_list(char** names) {
    if (!names) return;
    // names must be the exact pointer db_list_dir gave out, since the count is read from the word
    // before it.
    char** array = names - 1;
    size_t count = reinterpret_cast<uintptr_t>(array[0]);
    for (size_t i = 0; i < count; ++i) dbFree(names[i]);
    dbFree(array);
}

// ---------------------------------------------------------------------------
// Big-endian readers and writers

int db_read_u8(DbFile* file, u8* value) {
    int c = db_fgetc(file);
    // At the end of the file the value is left untouched.
    if (c < 0) return -1;
    *value = static_cast<u8>(c);
    return 0;
}

namespace {

// A big-endian value byte by byte; on a short read, the bytes read so far.
template <typename T>
int readBe(DbFile* file, T* value) {
    T v = 0;
    // Bytes 12 34 (hex) give first 0x12 and then 0x1234. Since db_fgetc supplies them, the handle
    // should be opened with 'b': on a text handle the bytes 0D 0A would arrive as one, and every
    // value after them would be shifted.
    for (size_t i = 0; i < sizeof(T); ++i) {
        int c = db_fgetc(file);
        if (c < 0) {
            *value = v;
            return -1;
        }
        v = static_cast<T>((v << 8) | static_cast<u32>(c));
    }
    *value = v;
    return 0;
}

template <typename T>
int writeBe(DbFile* file, T value) {
    // Highest byte first: a 32-bit value goes out with shifts 24, 16, 8 and 0. If a byte fails,
    // those before it have already been written.
    for (int shift = 8 * (int(sizeof(T)) - 1); shift >= 0; shift -= 8)
        if (db_fputc(static_cast<int>((value >> shift) & 0xFF), file) < 0) return -1;
    return 0;
}

template <typename T>
int readBeArray(DbFile* file, T* values, int count) {
    // Stops at the first short value; the elements before it are complete.
    for (int i = 0; i < count; ++i)
        if (readBe(file, &values[i]) != 0) return -1;
    return 0;
}

}  // namespace

int db_read_be16(DbFile* file, u16* value) { return readBe(file, value); }
int db_read_be32(DbFile* file, u32* value) { return readBe(file, value); }
int db_read_be16_array(DbFile* file, u16* values, int count) {
    return readBeArray(file, values, count);
}
int db_read_be32_array(DbFile* file, u32* values, int count) {
    return readBeArray(file, values, count);
}

int db_write_u8(DbFile* file, u8 value) { return db_fputc(value, file) < 0 ? -1 : 0; }
int db_write_be16(DbFile* file, u16 value) { return writeBe(file, value); }
int db_write_be32(DbFile* file, u32 value) { return writeBe(file, value); }

int db_write_be32_array(DbFile* file, const u32* values, int count) {
    for (int i = 0; i < count; ++i)
        if (db_write_be32(file, values[i]) != 0) return -1;
    return 0;
}

namespace {

void decodeEntry(const u8* raw, void* value) {
    // Four big-endian words in the order kind, offset, size, packed size: the offset bytes 00 00
    // 01 00 mean 256.
    ArchiveEntry e{loadBe32(raw), loadBe32(raw + 4), loadBe32(raw + 8), loadBe32(raw + 12)};
    // Copied bytewise, since value is an untyped pointer that need not be aligned for an
    // ArchiveEntry.
    std::memcpy(value, &e, sizeof e);
}

}  // namespace

int db_read_entry(std::FILE* stream, void* value, u32 size, void*) {
    if (!stream || !value || size != sizeof(ArchiveEntry)) return -1;
    u8 raw[16];
    if (std::fread(raw, 1, sizeof raw, stream) != sizeof raw) return -1;
    decodeEntry(raw, value);
    return 0;
}

int db_write_entry(std::FILE* stream, const void* value, u32 size, void*) {
    if (!stream || !value || size != sizeof(ArchiveEntry)) return -1;
    ArchiveEntry e;
    std::memcpy(&e, value, sizeof e);
    u8 raw[16];
    storeBe32(raw, e.kind);
    storeBe32(raw + 4, e.offset);
    storeBe32(raw + 8, e.size);
    storeBe32(raw + 12, e.packedSize);
    return std::fwrite(raw, 1, sizeof raw, stream) == sizeof raw ? 0 : -1;
}

// Reads the same 16 bytes as db_read_entry, but through a database handle, so that a map can
// itself be stored as a file of a database. value is written only when all 16 have arrived.
int db_read_entry_db(DbFile* file, void* value, u32 size, void*) {
    if (!file || !value || size != sizeof(ArchiveEntry)) return -1;
    u8 raw[16];
    for (u8& b : raw) {
        int c = db_fgetc(file);
        if (c < 0) return -1;
        b = static_cast<u8>(c);
    }
    decodeEntry(raw, value);
    return 0;
}

// ---------------------------------------------------------------------------
// Disk-name filter

void db_enable_name_hash() { g_db.nameHash = true; }

int db_hash_disk_dir(int database) {
    int slot = slotOf(database);
    // Fails for a database that has no table, that is, one opened without a disk directory or
    // before the filter was enabled.
    if (slot < 0 || !g_db.records[slot]->nameTable) return -1;
    fillNameTable(g_db.records[slot]);
    return 0;
}

void db_rehash_all() {
    for (DbRecord* r : g_db.records)
        if (r) fillNameTable(r);
}

int db_hash_lookup(const char* name) {
    DbRecord* db = currentRecord();
    if (!db || !name) return 0;
    // A result of 1 means the name may be on the disk, not that it is there.
    return nameTableMayHold(db, name) ? 1 : 0;
}

int dbNameHashIndex(const char* name) { return name ? static_cast<int>(nameHashIndex(name)) : -1; }

void dbReset() {
    // Closing comes first, because the records must be freed by the hooks that made them, and the
    // next line puts the default hooks back. For the same reason, lists still held by callers
    // should be freed before this call.
    db_close_all();
    g_db = DbState{};
}
