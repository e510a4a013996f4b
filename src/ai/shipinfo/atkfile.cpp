#include "ai/shipinfo/atkfile.h"

#include <bit>
#include <vector>

#include "ai/shipinfo/attackpoint.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/files/db.h"
#include "script/intrpret.h"
#include "ship/core/ship.h"

namespace {

// The sizes of a list entry and a sub-target in the file.
constexpr long kEntryBytes = 2;
constexpr long kSubtargetBytes = 7 * 2;

// The fourteen approach directions, in the order they are built.
constexpr double kDirections[kStandardAttackPoints][3] = {
    {1, 0, 0},  {-1, 0, 0}, {0, 1, 0},   {0, -1, 0}, {0, 0, 1},   {0, 0, -1},  {1, 1, 1},
    {1, 1, -1}, {1, -1, 1}, {1, -1, -1}, {-1, 1, 1}, {-1, 1, -1}, {-1, -1, 1}, {-1, -1, -1},
};

struct AttackFiles {
    AttackFile* head = nullptr;
};
AttackFiles g_files;

std::string attackFileName(const ShipRecord* ship) {
    const std::string name =
        std::string("ships\\") + ship->classDir + "\\" + ship->defName + ".atk";
    return interpretMapName(name.c_str());
}

void freeRecords(AttackFile* file) {
    FreeAttackRecords(file->records);
    file->records = nullptr;
}

using AttackFileList = IList<AttackFile, &AttackFile::next, &AttackFile::previous>;

void unlink(AttackFile* file) { AttackFileList::unlink(g_files.head, file); }

// Reads the values of one file, failing at its end or at a list count that
// the bytes left cannot hold.
class Reader {
public:
    explicit Reader(DbFile* file) : file_(file), length_(file ? db_filelength(file) : 0) {}

    bool u16Value(u16* value) { return ReadU16BE(file_, value) == 0; }
    bool i16Value(int* value) {
        u16 word = 0;
        if (!u16Value(&word)) return false;
        *value = static_cast<i16>(word);
        return true;
    }
    bool f32Value(float* value) { return ReadF32BE(file_, value) == 0; }
    // The bytes not read yet.
    long left() const { return length_ - db_ftell(file_); }
    // A count of items of at least `bytes` each.
    bool count(int* value, long bytes) {
        if (!i16Value(value) || *value < 0) return false;
        return static_cast<long>(*value) * bytes <= left();
    }
    bool list(std::vector<int>& entries) {
        int n = 0;
        if (!count(&n, kEntryBytes)) return false;
        entries.assign(static_cast<size_t>(n), 0);
        for (int& entry : entries)
            if (!i16Value(&entry)) return false;
        return true;
    }

private:
    DbFile* file_;
    long length_;
};

bool readRecord(Reader& in, AttackRecord* record) {
    float xyz[3];
    for (float& v : xyz)
        if (!in.f32Value(&v)) return false;
    record->offset = Vector3d(xyz[0], xyz[1], xyz[2]);
    if (!in.i16Value(&record->hullResource) || !in.i16Value(&record->hullSubResource) ||
        !in.i16Value(&record->hullArea) || !in.i16Value(&record->hullPolygon))
        return false;
    if (!in.list(record->beamsInArc) || !in.list(record->tubesInArc) ||
        !in.list(record->beamsNearArc) || !in.list(record->tubesNearArc))
        return false;
    int subtargets = 0;
    if (!in.count(&subtargets, kSubtargetBytes)) return false;
    for (int i = 0; i < subtargets; ++i) {
        auto* s = new Subtarget;
        record->AddSubtarget(s);
        // The file's order: the target id and the area before the
        // sub-resource index.
        if (!in.i16Value(&s->kind) || !in.i16Value(&s->partIndex) || !in.i16Value(&s->targetId) ||
            !in.i16Value(&s->areaIndex) || !in.i16Value(&s->subIndex) ||
            !in.i16Value(&s->polygon) || !in.i16Value(&s->shieldIndex))
            return false;
    }
    return true;
}

bool writeList(DbFile* f, const std::vector<int>& entries) {
    bool ok = WriteU16BE(f, static_cast<u16>(entries.size())) == 0;
    for (int entry : entries) ok = ok && WriteU16BE(f, static_cast<u16>(entry)) == 0;
    return ok;
}

bool writeRecord(DbFile* f, const AttackRecord& r) {
    bool ok = true;
    for (int i = 0; i < 3; ++i) ok = ok && WriteF32BE(f, static_cast<float>(r.offset[i])) == 0;
    for (int v : {r.hullResource, r.hullSubResource, r.hullArea, r.hullPolygon})
        ok = ok && WriteU16BE(f, static_cast<u16>(v)) == 0;
    ok = ok && writeList(f, r.beamsInArc) && writeList(f, r.tubesInArc) &&
         writeList(f, r.beamsNearArc) && writeList(f, r.tubesNearArc);
    int count = 0;
    for (const Subtarget* s = r.subtargets; s; s = s->next) ++count;
    ok = ok && WriteU16BE(f, static_cast<u16>(count)) == 0;
    for (const Subtarget* s = r.subtargets; s && ok; s = s->next)
        for (int v : {s->kind, s->partIndex, s->targetId, s->areaIndex, s->subIndex, s->polygon,
                      s->shieldIndex})
            ok = ok && WriteU16BE(f, static_cast<u16>(v)) == 0;
    return ok;
}

}  // namespace

int ReadU16BE(DbFile* file, u16* value) { return db_read_be16(file, value); }

int ReadF32BE(DbFile* file, float* value) {
    u32 bits = 0;
    if (db_read_be32(file, &bits) != 0) return -1;
    *value = std::bit_cast<float>(bits);
    return 0;
}

int WriteU16BE(DbFile* file, u16 value) { return db_write_be16(file, value); }

int WriteF32BE(DbFile* file, float value) { return db_write_be32(file, std::bit_cast<u32>(value)); }

int ReadAttackFile(AttackFile* file) {
    DbFile* f = db_fopen(file->path.c_str(), "rb");
    debug_printf("Reading attack file %s\n", file->path.c_str());
    Reader in(f);
    u16 version = 0;
    int records = 0;
    bool ok = f && in.u16Value(&version) && version == kAttackFileVersion &&
              in.i16Value(&records) && records >= 0;
    // Each record joins the list before its values are read, one at a time:
    // a file cut short keeps the records read so far, the one cut included
    // (the caller frees them), and a count past the bytes allocates no more
    // than the one record that meets the end of the file.
    for (int i = 0; ok && i < records; ++i) {
        auto* record = new AttackRecord;
        file->AddRecord(record);
        ok = readRecord(in, record);
    }
    if (f) db_fclose(f);
    return ok ? 1 : 0;
}

void WriteAttackFile(AttackFile* file) {
    db_make_writable(file->path.c_str());
    debug_printf("Changing file permissions\n");
    DbFile* f = db_fopen(file->path.c_str(), "wb");
    debug_printf("Writing file %s\n", file->path.c_str());
    if (!f) return;
    int count = 0;
    for (const AttackRecord* r = file->records; r; r = r->next) ++count;
    bool ok = WriteU16BE(f, kAttackFileVersion) == 0 && WriteU16BE(f, static_cast<u16>(count)) == 0;
    // A write that fails part way leaves a short file, which the next load
    // rebuilds; the points in memory stay as they are.
    for (const AttackRecord* r = file->records; r && ok; r = r->next) ok = writeRecord(f, *r);
    db_fclose(f);
}

void AttackFile::AddRecord(AttackRecord* record) {
    record->next = records;
    records = record;
}

int AttackFile::IsValidFor(const ShipRecord* ship) const {
    for (const AttackRecord* r = records; r; r = r->next)
        if (!r->IsValidFor(ship)) return 0;
    return 1;
}

void AttackFile::LoadOrCreate(ShipRecord* ship) {
    next = previous = nullptr;
    records = nullptr;
    path = attackFileName(ship);
    if (ReadAttackFile(this) && IsValidFor(ship)) {
        changed = 0;
    } else {
        freeRecords(this);
        debug_printf("Scanning (persistent) attack points");
        for (const auto& d : kDirections) {
            AddRecord(new AttackRecord(ship, Vector3d(d[0], d[1], d[2]), kAttackDistance));
            debug_printf(".");
        }
        debug_printf("done\n");
        changed = 0;
        WriteAttackFile(this);
    }
    AttackFileList::pushFront(g_files.head, this);
}

void AttackFile::Close() {
    if (changed) WriteAttackFile(this);
    freeRecords(this);
    unlink(this);
}

AttackRecord* LoadAttackRecord(ShipRecord* ship) {
    if (!ship) return nullptr;
    // The ship keeps its records once loaded: its file's name, which takes a
    // look-up of the path, is only needed the first time.
    if (ship->attackLearning) return static_cast<AttackRecord*>(ship->attackLearning);
    const std::string name = attackFileName(ship);
    for (AttackFile* file = g_files.head; file; file = file->next) {
        if (host::equalNoCase(file->path, name)) {
            ship->attackLearning = file->records;
            return file->records;
        }
    }
    auto* file = new AttackFile;
    file->LoadOrCreate(ship);
    ship->attackLearning = file->records;
    return file->records;
}

void SaveAllAttackFiles() {
    while (AttackFile* file = g_files.head) {
        file->Close();
        delete file;
    }
}

AttackFile* FirstAttackFile() { return g_files.head; }

void attackFilesReset() {
    while (AttackFile* file = g_files.head) {
        freeRecords(file);
        unlink(file);
        delete file;
    }
    g_files = AttackFiles{};
}
