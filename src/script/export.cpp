/*
 * Lets script programs share variables and procedures by name, in two fixed hash tables that use
 * the same hash and the same probe sequence and ignore case. A variable belongs to an owner's name
 * and stays after that program ends, whereas a procedure holds a pointer to its program and is
 * dropped by exportProgramExited, which exportInit must have registered. Strings are copied into
 * the table when stored and given to the reading program when fetched. For saved games the
 * variables are written as a list of records; loading reads and checks the whole list before it
 * stores the first value.
 */
#include "script/export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <type_traits>

#include "host/files.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "script/intrpret.h"

namespace {

// Must share no factor with kExportSlots, or a probe would return home without having seen each
// slot. With 10 slots and home 3 the order would be 3, 0, 7, 4, 1, 8, 5, 2, 9, 6.
constexpr u32 kProbeStep = 7;

// A table's memory is taken at start, the same bytes through the same
// allocator as ever (the tracked total is unchanged), but its entries are
// made on first use: a session that exports nothing (the title page) never
// writes the table's pages.
template <class Entry>
class ExportTable {
public:
    // What new[] asks for besides the entries of a type with a destructor.
    static constexpr size_t kCount = std::is_trivially_destructible_v<Entry> ? 0 : sizeof(size_t);

    ExportTable() : memory_(::operator new[](kCount + sizeof(Entry) * kExportSlots)) {}
    // Entries that were never made must not be destroyed, so made_ decides; the raw memory is
    // released either way.
    ~ExportTable() {
        if (made_) std::destroy_n(entries(), kExportSlots);
        ::operator delete[](memory_);
    }
    ExportTable(const ExportTable&) = delete;
    ExportTable& operator=(const ExportTable&) = delete;

    // The first call makes all entries at once, value-initialised, so an empty name marks a free
    // slot. The table never moves, so pointers to entries stay valid while it exists.
    Entry* get() {
        if (!made_) {
            std::uninitialized_value_construct_n(entries(), kExportSlots);
            made_ = true;
        }
        return entries();
    }
    Entry& operator[](int i) { return get()[i]; }
    // Lets a caller ask about the table without making its entries, which get and operator[] would
    // do.
    bool made() const { return made_; }

private:
    Entry* entries() { return reinterpret_cast<Entry*>(static_cast<u8*>(memory_) + kCount); }

    void* memory_;
    bool made_ = false;
};

struct ExportState {
    ExportTable<ExportVar> vars;
    ExportTable<ExportProc> procs;
    void (*poll)() = nullptr;
};

ExportState g_export;

// Names are cut to what their field holds.
std::string_view fitName(const char* name) {
    // A null name becomes an empty one. Lookups cut a name just as storing does, so an overlong
    // name finds its own entry again, and two names that differ only past the cut are the same
    // name.
    std::string_view n(name ? name : "");
    return n.substr(0, std::min<size_t>(n.size(), kExportNameSize - 1));
}

template <class F>
void probe(const char* name, F&& visit) {
    // Calls visit with one slot after another until it returns false or the sequence is back at
    // the home slot, so a full table ends the loop too.
    const u32 home = exportHash(name) % kExportSlots;
    u32 slot = home;
    do {
        if (!visit(slot)) return;
        slot = (slot + kProbeStep) % kExportSlots;
    } while (slot != home);
}

// The first free slot along a name's probe sequence, or null when the table is full.
template <class Entry>
Entry* freeSlot(Entry* table, const char* name) {
    // Does not look for an entry of the same name further along; the defining functions search
    // first and come here only when there is none.
    Entry* found = nullptr;
    probe(name, [&](u32 slot) {
        if (table[slot].name[0]) return true;
        found = &table[slot];
        return false;
    });
    return found;
}

void storeExportValue(ExportVar& v, u16 tag, u32 value, const char* text) {
    // The old text goes first, so the text argument must not point into this variable. A caller
    // that may hold the stored text has to copy it beforehand.
    v.text.clear();
    // Whatever kind of string tag comes in, it is stored as kTagHeapString with its characters in
    // text and the number set to 0.
    if ((tag & kTagMask) == kTagString) {
        v.tag = kTagHeapString;
        v.value = 0;
        v.text = text ? text : "";
    } else {
        v.tag = tag;
        v.value = value;
    }
}

// Reads a length-prefixed text; false on a short or empty record.
bool readText(ByteReader& r, std::string& out) {
    const u32 length = r.le32();
    // The length counts the closing zero, so even an empty text has length 1 and a 0 marks a
    // broken record. The comparison with the remaining bytes stops a false length before anything
    // is read.
    if (!r.ok() || length == 0 || length > r.remaining()) return false;
    out = r.text(length);
    return r.ok();
}

int usedVariableSlots() {
    if (!g_export.vars.made()) return 0;
    int used = 0;
    for (int i = 0; i < kExportSlots; ++i) used += g_export.vars[i].name[0] != 0;
    return used;
}

void writeText(ByteWriter& w, std::string_view text) {
    // "abc" is written as length 4, the three letters and a zero byte, the form that readText
    // expects.
    w.le32(static_cast<u32>(text.size() + 1));
    w.text(text);
    w.u8v(0);
}

}  // namespace

u32 exportHash(const char* name) {
    u32 h = 0;
    for (char c : fitName(name)) {
        unsigned char lower = static_cast<unsigned char>(c);
        if (lower >= 'A' && lower <= 'Z') lower = static_cast<unsigned char>(lower - 'A' + 'a');
        // The top three bits are added back in before the multiplication pushes them out. "ab"
        // gives 97, then 9 * 97 + 98 = 971, and "AB" gives the same because letters are lowered
        // first.
        h = 9 * h + lower + (h >> 29);
    }
    return h;
}

// Cuts and lowers a name as the hash does, so two spellings of one variable become equal keys in a
// set.
std::string exportNameKey(std::string_view name) {
    std::string key(name.substr(0, std::min<size_t>(name.size(), kExportNameSize - 1)));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Without this registration the procedure table would keep pointers to programs that have ended.
void exportInit() { interpretAddExitRoutine(exportProgramExited); }

void exportClose() {
    // A table that was never used is left unmade, as there are no strings in it to clear.
    if (!g_export.vars.made()) return;
    for (int i = 0; i < kExportSlots; ++i) {
        g_export.vars[i].owner.clear();
        g_export.vars[i].text.clear();
    }
}

void exportReset() {
    for (int i = 0; i < kExportSlots; ++i) {
        g_export.vars[i] = ExportVar{};
        g_export.procs[i] = ExportProc{};
    }
    g_export.poll = nullptr;
}

// ---- Variables ----------------------------------------------------------------------

ExportVar* exportFindVariable(const char* name) {
    const std::string_view n = fitName(name);
    if (n.empty()) return nullptr;
    ExportVar* found = nullptr;
    bool home = true;
    probe(name, [&](u32 slot) {
        ExportVar& v = g_export.vars[slot];
        // An empty slot ends the search, except at home, where it is passed over. Stopping early
        // works because single variables are never removed here; exportReset clears them together,
        // so no gap opens inside a probe sequence.
        if (!home && !v.name[0]) return false;
        home = false;
        if (host::equalNoCase(v.name, n)) {
            found = &v;
            return false;
        }
        return true;
    });
    return found;
}

// The slot still counts as free until the caller writes a name into it.
ExportVar* exportAllocVariable(const char* name) { return freeSlot(g_export.vars.get(), name); }

int exportDefineVariable(const char* owner, const char* name) {
    const std::string_view n = fitName(name);
    if (n.empty()) return 1;
    ExportVar* v = exportFindVariable(name);
    if (v) {
        // Only the same owner may define a variable again, and doing so sets it back to integer 0.
        // For another owner the call returns 1 and the value stays.
        if (!host::equalNoCase(v->owner, owner ? owner : "")) return 1;
    } else {
        v = exportAllocVariable(name);
        if (!v) return 1;
        copyTextField(v->name, n);
        v->owner = owner ? owner : "";
    }
    storeExportValue(*v, kTagInt, 0, nullptr);
    return 0;
}

int exportDefineVariable(const ScriptProgram* program, const char* name) {
    return exportDefineVariable(program->name.c_str(), name);
}

// The variable must have been defined before, but its owner is not compared, so any program can
// set it.
int exportSetVariable(ScriptProgram* program, const char* name, u16 tag, u32 value) {
    ExportVar* v = exportFindVariable(name);
    if (!v) return 1;
    if ((tag & kTagMask) == kTagString) {
        // A string value means something only inside its own program, so the characters are copied
        // out now and no longer depend on that program.
        const std::string text = interpretCopyString(program, tag, value);
        storeExportValue(*v, tag, 0, text.c_str());
    } else {
        storeExportValue(*v, tag, value, nullptr);
    }
    return 0;
}

int exportSetVariableC(const char* name, u16 tag, u32 value, const char* text) {
    ExportVar* v = exportFindVariable(name);
    if (!v) return 1;
    const std::string copy = text ? text : "";  // the text may be the stored one
    storeExportValue(*v, tag, value, copy.c_str());
    return 0;
}

// A string is added to the asking program's own strings, and the value returned is that program's
// handle for it. On failure the outputs are left untouched.
int exportFetchVariable(ScriptProgram* program, const char* name, u16* tag, u32* value) {
    ExportVar* v = exportFindVariable(name);
    if (!v) return 1;
    *tag = v->tag;
    *value = v->tag == kTagHeapString ? interpretAddString(program, v->text) : v->value;
    return 0;
}

// The result is the reverse of the functions above: 1 means found and 0 means missing, with the
// outputs then zeroed. The text points into the table and lasts only until the variable is stored
// again.
int exportGetVariable(const char* name, u16* tag, u32* value, const char** text) {
    ExportVar* v = exportFindVariable(name);
    if (!v) {
        *tag = 0;
        *value = 0;
        if (text) *text = nullptr;
        return 0;
    }
    *tag = v->tag;
    *value = v->value;
    if (text) *text = v->tag == kTagHeapString ? v->text.c_str() : nullptr;
    return 1;
}

// ---- Procedures ------------------------------------------------------------------------

ExportProc* exportFindProcedureSlot(const char* name) {
    const std::string_view n = fitName(name);
    if (n.empty()) return nullptr;
    ExportProc* found = nullptr;
    probe(name, [&](u32 slot) {
        ExportProc& e = g_export.procs[slot];
        // Free slots do not end this search, unlike the one for variables. An exiting program
        // empties its slots, and an entry placed beyond such a gap must still be found.
        if (e.program && host::equalNoCase(e.name, n)) {
            found = &e;
            return false;
        }
        return true;
    });
    return found;
}

ExportProc* exportAllocProcedure(const char* name) { return freeSlot(g_export.procs.get(), name); }

int exportDefineProcedure(ScriptProgram* program, const char* name, u32 address, u32 argCount) {
    const std::string_view n = fitName(name);
    if (n.empty()) return 1;
    ExportProc* e = exportFindProcedureSlot(name);
    // A name held by another program is refused until that program exits; the same program may
    // define it again and replaces the address and argument count.
    if (e && e->program != program) return 1;
    if (!e) {
        e = exportAllocProcedure(name);
        if (!e) return 1;
        copyTextField(e->name, n);
    }
    e->program = program;
    e->argCount = argCount;
    e->address = address;
    return 0;
}

ScriptProgram* exportFindProcedure(const char* name, u32* address, u32* argCount) {
    ExportProc* e = exportFindProcedureSlot(name);
    if (!e) return nullptr;
    if (address) *address = e->address;
    if (argCount) *argCount = e->argCount;
    return e->program;
}

void exportProgramExited(ScriptProgram* program) {
    for (int i = 0; i < kExportSlots; ++i) {
        ExportProc& e = g_export.procs[i];
        if (e.program == program) {
            // Clearing the pointer hides the entry from lookups, and clearing the name lets
            // freeSlot hand the slot out again.
            e.program = nullptr;
            std::memset(e.name, 0, sizeof e.name);
        }
    }
}

std::vector<std::string> exportListVariables() {
    std::vector<std::string> list;
    char buf[512];
    for (int i = 0; i < kExportSlots; ++i) {
        const ExportVar& v = g_export.vars[i];
        if (!v.name[0]) continue;
        switch (v.tag) {
            case kTagHeapString: {
                // Built as a string and not in buf, because a stored text may be longer than the
                // buffer.
                std::string s = std::string(v.name) + ":STR:'" + v.text + "'";
                list.push_back(std::move(s));
                continue;
            }
            case kTagFloat: {
                float f;
                // The value holds the float's bits, so they are copied and not converted:
                // 0x3F800000 is listed as 1.000000.
                std::memcpy(&f, &v.value, sizeof f);
                std::snprintf(buf, sizeof buf, "%s:%s:%f", v.name, "FLOAT", static_cast<double>(f));
                break;
            }
            case kTagInt:
                std::snprintf(buf, sizeof buf, "%s:%s:%d", v.name, "INT",
                              static_cast<i32>(v.value));
                break;
            default:
                std::snprintf(buf, sizeof buf, "%s:Unkn(%u):%d", v.name, unsigned(v.tag),
                              static_cast<i32>(v.value));
                break;
        }
        list.emplace_back(buf);
    }
    return list;
}

// ---- Saved games -------------------------------------------------------------------------

std::vector<u8> exportSaveBytes() {
    ByteWriter w;
    // The count stands before the records, so the used slots are counted in a pass of their own.
    // Each record is then slot, tag, number or text, name and owner, an order that
    // exportReadRecords must follow exactly.
    u32 count = 0;
    for (int i = 0; i < kExportSlots; ++i)
        if (g_export.vars[i].name[0]) ++count;
    w.le32(count);
    for (int i = 0; i < kExportSlots; ++i) {
        const ExportVar& v = g_export.vars[i];
        if (!v.name[0]) continue;
        w.le32(static_cast<u32>(i));
        w.le16(v.tag);
        if (v.tag == kTagHeapString)
            writeText(w, v.text);
        else
            w.le32(v.value);
        writeText(w, v.name);
        writeText(w, v.owner);
    }
    return std::move(w.data());
}

// Hands over each complete record and stops at the first broken one, so the result can be lower
// than the stored count and the records before the break have already been delivered.
int exportReadRecords(std::span<const u8> bytes,
                      const std::function<void(const ExportRecord&)>& each, void (*poll)()) {
    ByteReader r(bytes);
    const u32 count = r.le32();
    if (!r.ok()) return 0;
    int read = 0;
    for (u32 i = 0; i < count; ++i) {
        // Read only to step over it; the name's hash decides the place again on loading.
        r.le32();  // the slot at saving time
        if (poll) poll();
        ExportRecord record;
        record.tag = r.le16();
        if (record.tag == kTagHeapString) {
            if (!readText(r, record.text)) break;
        } else {
            record.value = r.le32();
        }
        if (!readText(r, record.name) || !readText(r, record.owner) || !r.ok()) break;
        each(record);
        ++read;
    }
    return read;
}

std::string exportRecordsFault(std::span<const ExportRecord> records) {
    std::set<std::string> added;
    for (const ExportRecord& record : records) {
        if (fitName(record.name.c_str()).empty()) return "a variable without a name";
        // A variable that exists already needs no new slot. With "hp" defined, the records "Gold",
        // "gold" and "hp" need just one.
        if (exportFindVariable(record.name.c_str())) continue;
        added.insert(exportNameKey(record.name.c_str()));
    }
    const size_t room = static_cast<size_t>(kExportSlots - usedVariableSlots());
    if (added.size() > room)
        return std::to_string(added.size()) + " new variables, room for " + std::to_string(room);
    return {};
}

int exportLoadBytes(std::span<const u8> bytes) {
    std::vector<ExportRecord> records;
    exportReadRecords(
        bytes, [&records](const ExportRecord& record) { records.push_back(record); },
        g_export.poll);
    // Checked before anything is stored, so a refused load leaves the present variables as they
    // were. If a name occurs twice, the later record's value stays.
    const std::string fault = exportRecordsFault(records);
    if (!fault.empty()) {
        debug_printf("The saved variables are not loaded: %s.\n", fault.c_str());
        return -1;
    }
    for (const ExportRecord& record : records) {
        // A variable owned by another program keeps its owner; the value is
        // taken from the record either way.
        exportDefineVariable(record.owner.c_str(), record.name.c_str());
        // Must follow the definition, which creates a missing variable and sets it to integer 0.
        exportSetVariableC(record.name.c_str(), record.tag, record.value, record.text.c_str());
    }
    return static_cast<int>(records.size());
}

void exportSetLoadPollHook(void (*poll)()) { g_export.poll = poll; }

int exportSave(DbFile* file) {
    const std::vector<u8> bytes = exportSaveBytes();
    return db_fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ? 0 : -1;
}

int exportSaveToFile(const char* name) {
    if (!name) return -1;
    // The data goes to a second file first, so an existing save stays in place until the new one
    // is completely written.
    const std::string temp = std::string(name) + ".new";
    DbFile* f = db_fopen(temp.c_str(), "wb+");
    if (!f) return -1;
    bool ok = exportSave(f) == 0;
    if (std::FILE* stream = dbDiskStream(f))
        if (std::fflush(stream) != 0 || std::ferror(stream)) ok = false;
    if (db_fclose(f) != 0) ok = false;
    if (ok && db_rename(temp.c_str(), name) == 0) return 0;
    // Reached when writing or renaming failed. The partial file is removed and the result is -2,
    // while -1 means that no file was opened.
    db_remove(temp.c_str());
    return -2;
}
