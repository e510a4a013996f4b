/*
 * Keeps the catalogue of star systems read from the "*.sys" files and the table of body classes
 * behind packed kinds. spaceInstallSystems must run first: it fills the random hash table, then
 * reads each file into a catalogue entry whose key is the hash of its quadrant, sector and system.
 * Lookups then go by that key or by name, and a place without an entry falls back to the galaxy
 * generator. Bodies are not kept here: spaceReadSystemFile parses a file again and hands the
 * caller a sorted array. Script hooks are held as program handles and cleared when their program
 * exits. All of it shares g_sys, which starsysReset empties.
 */
#include "space/world/starsys.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/core/textfield.h"
#include "krx/files/slist.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "shell/gamefile.h"
#include "shell/paths.h"
#include "space/hooks.h"
#include "space/world/galaxy.h"
#include "space/world/gameclock.h"
#include "space/world/objdef.h"
#include "space/world/starfield.h"

namespace {

// Chunk ids compared with big-endian loads, so the first letter is the top byte: 'F' is 0x46 in
// kIdForm. Three-letter ids end in a space (0x20).
constexpr u32 kIdForm = 0x464F524D;  // "FORM"
constexpr u32 kIdZors = 0x5A4F5253;  // "ZORS"
constexpr u32 kIdName = 0x4E414D45;  // "NAME"
constexpr u32 kIdQss = 0x51535320;   // "QSS "
constexpr u32 kIdSun = 0x53554E20;   // "SUN "
constexpr u32 kIdPlan = 0x504C414E;  // "PLAN"
constexpr u32 kIdMoon = 0x4D4F4F4E;  // "MOON"
constexpr u32 kIdBelt = 0x42454C54;  // "BELT"
// Stays in an entry when no SUN chunk gave a kind. It has the same bits as the generator's -1, so
// both reach callers of spaceGetSystemName as one value.
constexpr u32 kNoStar = 0xFFFFFFFFu;
constexpr int kTextureNames = 26;  // "sun1".."sun8", "pltxt1".."pltxt18"
constexpr int kStringMax = 31;     // names in the files are cut to this

// Variants and colours of the body classes.
constexpr u8 kStarVariants[] = {0, 1, 2, 3, 4};
// Each colour belongs to the variant at the same index, here and in the main, dwarf and white
// lists: variant 3 is 32224 wherever it appears. Change the two lists of a class together.
constexpr u16 kStarColours[] = {31, 15871, 32767, 32224, 31744};
constexpr u8 kMainVariants[] = {0, 1, 2, 5, 6, 3, 4};
constexpr u16 kMainColours[] = {31, 15871, 32767, 32751, 32736, 32224, 31744};
constexpr u8 kDwarfVariants[] = {6, 3, 4};
constexpr u16 kDwarfColours[] = {32736, 32224, 31744};
constexpr u8 kWhiteVariants[] = {7};
constexpr u16 kWhiteColours[] = {32767};
constexpr u8 kIceVariants[] = {8, 10, 11, 16, 20, 22, 24};
constexpr u8 kRockVariants[] = {10, 11, 14, 16, 20, 22, 24};
constexpr u8 kTerranVariants[] = {13, 15, 19, 23, 25};
constexpr u8 kSmallGasVariants[] = {8, 12, 18, 21};
constexpr u8 kMediumGasVariants[] = {8, 12, 17, 18};
constexpr u8 kLargeGasVariants[] = {8, 9, 12, 17};

// sizeof gives the element count here because the variants are one byte each; the colours are
// wider, so COLOUR_LIST has to divide. Both need a real array, as a pointer would give the wrong
// count.
#define BODY_LIST(v) v, static_cast<int>(sizeof(v))
#define COLOUR_LIST(c) c, static_cast<int>(sizeof(c) / sizeof(c[0]))

// The row number is the class field of a packed kind, so the order is part of the file format: a
// row inserted in the middle would change the meaning of every later class number in the system
// files. The two equal "Ice Rock" rows hold numbers 7 and 8.
const BodyClass kBodyClasses[kBodyClassCount] = {
    {"Supergiant", "pl20", BODY_LIST(kStarVariants), COLOUR_LIST(kStarColours), 16, 500000000.0f,
     20000.0f, 100.0f},
    {"Large Giant", "pl20", BODY_LIST(kStarVariants), COLOUR_LIST(kStarColours), 16, 200000000.0f,
     20000.0f, 75.0f},
    {"Giant", "pl15", BODY_LIST(kStarVariants), COLOUR_LIST(kStarColours), 16, 100000000.0f,
     15000.0f, 60.0f},
    {"Subgiant", "pl10", BODY_LIST(kStarVariants), COLOUR_LIST(kStarColours), 16, 5000000.0f,
     10000.0f, 50.0f},
    {"Main Sequence", "pl10", BODY_LIST(kMainVariants), COLOUR_LIST(kMainColours), 14, 1500000.0f,
     10000.0f, 40.0f},
    {"Dwarf", "pl9", BODY_LIST(kDwarfVariants), COLOUR_LIST(kDwarfColours), 2, 200000.0f, 9000.0f,
     1000.0f},
    {"White Dwarf", "pl5", BODY_LIST(kWhiteVariants), COLOUR_LIST(kWhiteColours), 2, 5000.0f,
     5000.0f, 1000.0f},
    {"Ice Rock", "pl2", BODY_LIST(kIceVariants), nullptr, 0, 0, 2000.0f, 2000.0f, 2.0f},
    {"Ice Rock", "pl2", BODY_LIST(kIceVariants), nullptr, 0, 0, 2000.0f, 2000.0f, 2.0f},
    {"Rock", "pl3", BODY_LIST(kRockVariants), nullptr, 0, 0, 3000.0f, 3000.0f, 3.0f},
    {"Terrestrial", "pl8", BODY_LIST(kTerranVariants), nullptr, 0, 2, 13000.0f, 8000.0f, 5.0f},
    {"Small Gas Giant", "pl9", BODY_LIST(kSmallGasVariants), nullptr, 0, 3, 40000.0f, 9000.0f,
     1.5f},
    {"Medium Gas Giant", "pl10", BODY_LIST(kMediumGasVariants), nullptr, 0, 4, 80000.0f, 10000.0f,
     1.5f},
    {"Large Gas Giant", "pl15", BODY_LIST(kLargeGasVariants), nullptr, 0, 5, 125000.0f, 15000.0f,
     1.0f},
    {"Huge Gas Giant", "pl20", BODY_LIST(kLargeGasVariants), nullptr, 0, 5, 250000.0f, 20000.0f,
     1.0f},
};

// Star colours of variants 0-7 (5-bit r, g, b).
constexpr u8 kStarRgb[8][3] = {{3, 3, 22}, {22, 22, 31}, {29, 29, 29}, {31, 15, 4},
                               {28, 0, 0}, {31, 28, 23}, {31, 25, 6},  {24, 24, 24}};

// A program of 0 means no hook. A handle is held, not a pointer, and is compared when a program
// exits.
struct Hook {
    u32 program = 0;  // program handle
    u32 procedure = 0;
};

struct StarsysState {
    std::vector<StarSystemEntry> catalogue;
    u32 hashTable[16] = {};
    int starColours[8] = {};
    char textureNames[kTextureNames][16] = {};
    Hook defaultEnter, defaultExit;
    bool installed = false;
};

StarsysState g_sys;

// The bytes of a file named through the script name mapping, as many as it
// gives (a short read is parsed as far as it goes); false when it cannot be
// opened.
bool readMappedFile(const char* file, std::vector<u8>* bytes) {
    // Tells a file that could not be opened from an empty one. An empty file returns true here and
    // is refused later by the "FORM" test.
    bool opened = false;
    readWholeFile(interpretMapName(file).c_str(), bytes, &opened);
    return opened;
}

// A string: its length, its text, zero bytes up to a multiple of 4. A
// string longer than what is left is refused; a long one is cut.
bool spaceReadString(ByteReader& r, char* out, size_t outSize) {
    const u32 n = r.be32();
    // The length comes from the file, so it is checked against the remaining bytes before any are
    // taken.
    if (!r.ok() || n > r.remaining()) return false;
    const u8* text = r.take(n);
    copyTextField(out, outSize, std::string_view(reinterpret_cast<const char*>(text), n));
    // A length of 5 gives 3 pad bytes and a length of 8 gives 0; the outer remainder turns 4 into
    // 0.
    const size_t pad = (4 - n % 4) % 4;
    // The last string of a chunk may lack its padding; skipping no more than is left keeps the
    // reader valid.
    r.skip(std::min(pad, r.remaining()));
    return r.ok();
}

// The data points into the byte vector given to walkForm, so that vector must outlive the chunks
// and stay unchanged.
struct Chunk {
    u32 id;
    const u8* data;
    u32 size;
};

// The chunks of a "ZORS" form; false when the file is no such form. A chunk
// that does not fit in the form and the file ends the walk.
bool walkForm(const std::vector<u8>& bytes, const char* file, bool* damaged,
              std::vector<Chunk>* chunks) {
    ByteReader r(bytes.data(), bytes.size());
    if (r.be32() != kIdForm || !r.ok()) return false;
    const u32 formSize = r.be32();
    if (r.be32() != kIdZors || !r.ok()) return false;
    // The form size does not count the 8 bytes of id and size before it. A size larger than the
    // file is cut to the file's end.
    const size_t formEnd = std::min<size_t>(8 + static_cast<size_t>(formSize), bytes.size());
    // Starting at 4 steps over "ZORS", so the first chunk header is at byte 12 of the file.
    size_t position = 4;  // counted from the form type
    *damaged = false;
    // Goes on only while a whole 8-byte header fits, which also keeps the subtraction in the size
    // check below from wrapping.
    while (8 + position + 8 <= formEnd) {
        const u8* head = bytes.data() + 8 + position;
        const u32 id = loadBe32(head);
        const u32 size = loadBe32(head + 4);
        if (size > formEnd - (8 + position + 8)) {
            debug_printf("Damaged chunk in system file %s\n", file);
            *damaged = true;
            // Chunks found before the damaged one are kept, and the function still returns true.
            break;
        }
        chunks->push_back({id, head + 8, size});
        // No pad byte follows an odd size, unlike in ordinary IFF files: after a chunk of 5 bytes
        // the next header starts 13 bytes on.
        position += static_cast<size_t>(size) + 8;
    }
    return true;
}

char* dupCut(const char* text) {
    char buffer[kStringMax + 1];
    copyTextField(buffer, text);
    return TRACKED_STRDUP(buffer);
}

// A SUN, PLAN, MOON or BELT chunk into a record; false when it is damaged.
bool readBody(const Chunk& chunk, PlanetRecord* record) {
    // The reads follow the file layout, so their order is fixed. Numbers are checked together by
    // the ok test at the end, and nothing is allocated before it, so a damaged body leaves no
    // memory behind.
    ByteReader r(chunk.data, chunk.size);
    record->position.x = r.beFloat();
    record->position.y = r.beFloat();
    record->position.z = r.beFloat();
    record->kind = r.be32();
    char className[kStringMax + 1];
    char bodyName[kStringMax + 1];
    if (!spaceReadString(r, className, sizeof className) ||
        !spaceReadString(r, bodyName, sizeof bodyName))
        return false;
    // Suns have no orbit fields in the file; reading them would run past the chunk and refuse the
    // body.
    if (chunk.id != kIdSun) {
        record->orbitA = r.beFloat();
        record->orbitB = r.beFloat();
        record->tiltX = r.beFloat();
        record->tiltZ = r.beFloat();
        record->centreOffset = r.beFloat();
        record->period = r.beFloat();
    } else {
        record->period = 1.0f;
    }
    if (!r.ok()) return false;
    // A belt gets no directory whatever its class name says. For the others, a class name without
    // a directory leaves null.
    const char* directory = chunk.id == kIdBelt ? nullptr : objmgrGetDirectoryByName(className);
    record->directory = directory ? TRACKED_STRDUP(directory) : nullptr;
    record->name = dupCut(bodyName);
    return true;
}

// Swaps two records and renames the indices in every parent field, so children keep their parent.
// With a planet at 0 whose sun is at 1, swapping 0 and 1 puts the sun at 0 and changes the
// planet's parent from 1 to 0. A parent of -1 matches no index and stays.
void spaceSwapParents(PlanetRecord* records, int count, int a, int b) {
    if (a == b) return;
    std::swap(records[a], records[b]);
    for (int i = 0; i < count; ++i) {
        if (records[i].parent == a)
            records[i].parent = b;
        else if (records[i].parent == b)
            records[i].parent = a;
    }
}

// Names are unique without regard to case. A later file of the same name takes over the entry's
// place, and any hooks set on the old entry go with it.
void spaceAddCatalogueEntry(const StarSystemEntry& entry) {
    for (StarSystemEntry& e : g_sys.catalogue) {
        if (!strcasecmp(e.name, entry.name)) {
            e = entry;
            return;
        }
    }
    g_sys.catalogue.push_back(entry);
}

// One file into the catalogue; false when it is no star-system file (the
// installation stops there).
bool installFile(const char* file) {
    std::vector<u8> bytes;
    if (!readMappedFile(file, &bytes)) {
        debug_printf("\nCouldn't open system %s\n", file);
        // A file that cannot be opened is only passed over; true lets the installation go on.
        return true;
    }
    // walkForm tests "FORM" again; testing it here first allows a separate message for a file that
    // is not IFF at all.
    ByteReader head(bytes.data(), bytes.size());
    if (head.be32() != kIdForm || !head.ok()) {
        debug_printf("\nInvalid iff file %s\n", file);
        return false;
    }
    std::vector<Chunk> chunks;
    bool damaged = false;
    if (!walkForm(bytes, file, &damaged, &chunks)) {
        debug_printf("\nInvalid Ostravel System file %s\n", file);
        return false;
    }
    // Zeroed, so a file without a QSS chunk is placed at 0 in every coordinate.
    StarSystemEntry entry{};
    entry.starKind = kNoStar;
    copyTextField(entry.file, file);
    for (const Chunk& chunk : chunks) {
        ByteReader r(chunk.data, chunk.size);
        if (chunk.id == kIdName) {
            spaceReadString(r, entry.name, sizeof entry.name);
        } else if (chunk.id == kIdQss) {
            // Sector and system are cut to 0-15 while the quadrant is stored as read; the hash
            // uses the low 4 bits of all three.
            for (int i = 0; i < 3; ++i) entry.quadrant[i] = static_cast<i32>(r.be32());
            for (int i = 0; i < 3; ++i) entry.sector[i] = static_cast<i32>(r.be32() & 15);
            for (int i = 0; i < 3; ++i) entry.system[i] = static_cast<i32>(r.be32() & 15);
        } else if (chunk.id == kIdSun) {
            // Steps over the three position floats to reach the kind. With several suns, the last
            // one with a readable kind decides.
            r.skip(12);
            const u32 kind = r.be32();
            if (r.ok()) entry.starKind = kind;
        }
    }
    // Computed after the loop because the QSS chunk may stand anywhere in the file.
    entry.key = spaceLocationHash(entry.quadrant, entry.sector, entry.system);
    spaceAddCatalogueEntry(entry);
    debug_printf(" %s", entry.name);
    return true;
}

void installCatalogue() {
    char pattern[80];
    copyTextField(pattern, gameResolvePath("*.sys"));
    int count = 0;
    char** files = fileListFiles(pattern, &count);
    randomSeed(0);
    // This return comes before the clear, so an earlier catalogue survives when no files are
    // found. A list that is empty but not null still has to be freed.
    if (!files || count <= 0) {
        if (files) fileListFree(files);
        debug_printf("No systems found\n");
        return;
    }
    g_sys.catalogue.clear();
    debug_printf("Installing systems: ");
    // The first file that is not a star system ends the loop; entries already added remain.
    for (int i = 0; i < count; ++i)
        if (!installFile(files[i])) break;
    fileListFree(files);
    debug_printf("\n");
}

// A null program stores handle 0, which switches the hook off.
void setHook(u32* program, u32* procedure, ScriptProgram* p, u32 proc) {
    *program = p ? interpretProgramHandle(p) : 0;
    *procedure = proc;
}

// Null when the class number is outside the table, so callers have to test the result.
const BodyClass* classOfKind(u32 kind) {
    u32 colour = 0, bodyClass = 0, variant = 0;
    spaceUnpackKind(kind, &colour, &bodyClass, &variant);
    return spaceGetBodyClass(static_cast<int>(bodyClass));
}

// Adding and removing the callback must name the same function, so this one stands for the
// starfield's handler in both.
void onShipDeleted(ShipRecord* ship) { spaceShipDeleted(ship); }

}  // namespace

// Colour in bits 16-23, class in bits 8-11, variant in bits 0-7: colour 5, class 4, variant 2 give
// 0x050402. Larger values are cut, so class 16 becomes 0.
u32 spacePackKind(u32 colour, u32 bodyClass, u32 variant) {
    return ((colour & 0xFF) << 16) | ((bodyClass & 0xF) << 8) | (variant & 0xFF);
}

// Reverses spacePackKind; an output the caller does not want may be null.
void spaceUnpackKind(u32 kind, u32* colour, u32* bodyClass, u32* variant) {
    if (colour) *colour = (kind >> 16) & 0xFF;
    if (bodyClass) *bodyClass = (kind >> 8) & 0xF;
    if (variant) *variant = kind & 0xFF;
}

const BodyClass* spaceGetBodyClass(int bodyClass) {
    return bodyClass >= 0 && bodyClass < kBodyClassCount ? &kBodyClasses[bodyClass] : nullptr;
}

// A weighted sum of table values, wrapping at 32 bits. s[1] and y[0] count twice, s[0] and y[1]
// eight times, the others once, so nine zero components give 25 times T[0]. The mask brings
// negative components into range: -1 uses T[15]. Before spaceInstallSystems fills the table, every
// key is 0.
u32 spaceLocationHash(const i32 q[3], const i32 s[3], const i32 y[3]) {
    const u32* T = g_sys.hashTable;
    auto t = [T](i32 component) { return T[component & 15]; };
    return t(q[2]) + 2u * (t(y[0]) + t(s[1]) + 4u * (t(y[1]) + t(s[0]))) + t(y[2]) + t(s[2]) +
           t(q[1]) + t(q[0]);
}

void spaceInstallSystems() {
    spaceSetChrondelBase(kChrondelStartBase);
    // A fixed seed gives the same hash table, and so the same keys, on every run. A new draw
    // before the table loop would change them all.
    randomSeed(0);
    for (int v = 0; v < 8; ++v)
        g_sys.starColours[v] = colorIndexOfRgb(kStarRgb[v][0], kStarRgb[v][1], kStarRgb[v][2]);
    worldShipHooks().addDeleteCallback(onShipDeleted);
    // Each entry is the mean of five draws, rounded down: 10, 20, 30, 40 and 55 sum to 155 and
    // give 31.
    for (u32& entry : g_sys.hashTable) {
        u32 sum = 0;
        for (int i = 0; i < 5; ++i) sum += static_cast<u32>(randomNext());
        entry = sum / 5;
    }
    spaceReadQuadrantMap();
    // Indices 0-7 become "sun1" to "sun8"; index 8 becomes "pltxt1" and index 25 "pltxt18".
    for (int i = 0; i < kTextureNames; ++i) {
        if (i < 8)
            std::snprintf(g_sys.textureNames[i], sizeof g_sys.textureNames[i], "sun%d", i + 1);
        else
            std::snprintf(g_sys.textureNames[i], sizeof g_sys.textureNames[i], "pltxt%d", i - 7);
    }
    // Has to come after the hash table is filled, since each entry's key is computed from it while
    // its file is read.
    installCatalogue();
    intlibAddExitHook(spaceProgramExitHook);
    debug_printf(" ... Done\n");
    // Records that the exit hook was added, so spaceExit and starsysReset remove it only then.
    g_sys.installed = true;
    spaceLoadFlares();
}

void spaceExit() {
    // Pointers handed out by the find functions point into this vector and end here.
    g_sys.catalogue.clear();
    g_sys.catalogue.shrink_to_fit();
    spaceFreeFlares();
    worldShipHooks().removeDeleteCallback(onShipDeleted);
    if (g_sys.installed) intlibRemoveExitHook(spaceProgramExitHook);
    g_sys.installed = false;
}

// The outputs are set to null and 0 first, so every early return leaves an empty result. On
// success the caller owns the array and the name and directory strings in its records.
void spaceReadSystemFile(const char* file, PlanetRecord** records, int* count) {
    *records = nullptr;
    *count = 0;
    std::vector<u8> bytes;
    if (!readMappedFile(file, &bytes)) return;
    const std::string mapped = interpretMapName(file);
    ByteReader head(bytes.data(), bytes.size());
    if (head.be32() != kIdForm || !head.ok()) {
        debug_printf("Invalid IFF file %s\n", mapped.c_str());
        return;
    }
    std::vector<Chunk> chunks;
    bool damaged = false;
    if (!walkForm(bytes, file, &damaged, &chunks)) {
        debug_printf("Invalid Star System database file %s\n", mapped.c_str());
        return;
    }
    std::vector<PlanetRecord> read;
    // A body's parent comes from file order: planets and belts belong to the last sun read, moons
    // to the last planet or belt. Before any such body the parent is -1.
    int lastSun = -1, lastPlanetOrBelt = -1;
    for (const Chunk& chunk : chunks) {
        if (chunk.id != kIdSun && chunk.id != kIdPlan && chunk.id != kIdMoon && chunk.id != kIdBelt)
            continue;
        PlanetRecord record{};
        if (!readBody(chunk, &record)) {
            debug_printf("Damaged body in system file %s\n", mapped.c_str());
            // A damaged body takes no index, so later bodies attach to the last readable parent.
            continue;
        }
        const int index = static_cast<int>(read.size());
        if (chunk.id == kIdSun) {
            record.type = 4;
            record.parent = -1;
            lastSun = index;
        } else if (chunk.id == kIdPlan) {
            record.type = 1;
            record.parent = lastSun;
            lastPlanetOrBelt = index;
        } else if (chunk.id == kIdMoon) {
            record.type = 3;
            record.parent = lastPlanetOrBelt;
        } else {
            record.type = 6;
            record.parent = lastSun;
            lastPlanetOrBelt = index;
        }
        read.push_back(record);
    }
    const int n = static_cast<int>(read.size());
    if (n == 0) return;
    auto* out =
        static_cast<PlanetRecord*>(TRACKED_CALLOC(static_cast<size_t>(n), sizeof(PlanetRecord)));
    std::copy(read.begin(), read.end(), out);
    // Suns to the front in order, then planets, each the first one found at
    // or after the position.
    int position = 0;
    // The position never passes i, so each sun trades places with an earlier body or stays. Suns
    // keep their order, but others may not: P1 S1 P2 S2 becomes S1 S2 P2 P1.
    for (int i = 0; i < n; ++i)
        if (out[i].type == 4) spaceSwapParents(out, n, position++, i);
    // Planets fill the places after the suns, which pushes moons and belts to the end. From sun,
    // belt, planet, moon comes sun, planet, belt, moon, and if the moon belonged to the planet its
    // parent changes from 2 to 1.
    for (; position < n; ++position) {
        int found = -1;
        for (int j = position; j < n && found < 0; ++j)
            if (out[j].type == 1) found = j;
        if (found < 0) break;
        spaceSwapParents(out, n, position, found);
    }
    *records = out;
    *count = n;
}

// Compares keys only, not the coordinates themselves; the first entry with an equal key is
// returned.
const StarSystemEntry* spaceFindEntry(const i32 q[3], const i32 s[3], const i32 y[3]) {
    const u32 key = spaceLocationHash(q, s, y);
    for (const StarSystemEntry& e : g_sys.catalogue)
        if (e.key == key) return &e;
    return nullptr;
}

const StarSystemEntry* spaceFindEntryByName(const char* name) {
    for (const StarSystemEntry& e : g_sys.catalogue)
        if (!strcasecmp(e.name, name)) return &e;
    return nullptr;
}

int spaceGetCatalogueCount() { return static_cast<int>(g_sys.catalogue.size()); }

const StarSystemEntry* spaceGetCatalogueEntry(int index) {
    return index >= 0 && index < spaceGetCatalogueCount()
               ? &g_sys.catalogue[static_cast<size_t>(index)]
               : nullptr;
}

// Returns 0 for an unknown name and then leaves the three outputs untouched.
int spaceFindSystem(const char* name, i32 quadrant[3], i32 sector[3], i32 system[3]) {
    const StarSystemEntry* e = spaceFindEntryByName(name);
    if (!e) return 0;
    for (int i = 0; i < 3; ++i) {
        quadrant[i] = 0;
        sector[i] = e->sector[i] & 15;
        system[i] = e->system[i] & 15;
    }
    return 1;
}

// The catalogue goes before the generator. A generated kind of -1 yields a text from the string
// table, or "" when that is missing; the kind may be null. A catalogue name points into the entry
// and lasts only as long as it does.
const char* spaceGetSystemName(const i32 q[3], const i32 s[3], const i32 y[3], u32* kind) {
    if (const StarSystemEntry* e = spaceFindEntry(q, s, y)) {
        if (kind) *kind = e->starKind;
        return e->name;
    }
    const i32 generated = spaceGetSystemKind(q, s, y);
    if (kind) *kind = static_cast<u32>(generated);
    if (generated == -1) {
        const char* text = stringsGet("zor_", 62);
        return text ? text : "";
    }
    return "Undefined name";
}

// The names are copies, so the list outlives the catalogue; sorting moves only the pointers and
// leaves the catalogue order alone. The caller gives the list back to spaceFreeSystemList with the
// same count.
void spaceGetSystemList(char*** list, int* count) {
    const int n = spaceGetCatalogueCount();
    *count = n;
    *list = nullptr;
    if (n == 0) return;
    char** names = static_cast<char**>(TRACKED_MALLOC(sizeof(char*) * static_cast<size_t>(n)));
    for (int i = 0; i < n; ++i)
        names[i] = TRACKED_STRDUP(g_sys.catalogue[static_cast<size_t>(i)].name);
    std::sort(names, names + n, [](const char* a, const char* b) { return strcasecmp(a, b) < 0; });
    *list = names;
}

void spaceFreeSystemList(char** list, int count) {
    if (!list) return;
    for (int i = 0; i < count; ++i) TRACKED_FREE(list[i]);
    TRACKED_FREE(list);
}

// An unknown name changes nothing, and a null program removes the hook.
void spaceSetSystemEnterHook(const char* name, ScriptProgram* program, u32 procedure) {
    for (StarSystemEntry& e : g_sys.catalogue)
        if (!strcasecmp(e.name, name))
            setHook(&e.enterProgram, &e.enterProcedure, program, procedure);
}

void spaceSetSystemExitHook(const char* name, ScriptProgram* program, u32 procedure) {
    for (StarSystemEntry& e : g_sys.catalogue)
        if (!strcasecmp(e.name, name))
            setHook(&e.exitProgram, &e.exitProcedure, program, procedure);
}

void spaceSetDefaultEnterHook(ScriptProgram* program, u32 procedure) {
    setHook(&g_sys.defaultEnter.program, &g_sys.defaultEnter.procedure, program, procedure);
}

void spaceSetDefaultExitHook(ScriptProgram* program, u32 procedure) {
    setHook(&g_sys.defaultExit.program, &g_sys.defaultExit.procedure, program, procedure);
}

void spaceGetDefaultHooks(u32* enterProgram, u32* enterProcedure, u32* exitProgram,
                          u32* exitProcedure) {
    *enterProgram = g_sys.defaultEnter.program;
    *enterProcedure = g_sys.defaultEnter.procedure;
    *exitProgram = g_sys.defaultExit.program;
    *exitProcedure = g_sys.defaultExit.procedure;
}

// Clears every hook of a program that is ending, so that no entry or default keeps a handle to it.
void spaceProgramExitHook(ScriptProgram* program) {
    const u32 handle = interpretProgramHandle(program);
    // 0 marks an empty hook, so it must not be compared as if it were a program.
    if (!handle) return;
    for (StarSystemEntry& e : g_sys.catalogue) {
        if (e.enterProgram == handle) e.enterProgram = e.enterProcedure = 0;
        if (e.exitProgram == handle) e.exitProgram = e.exitProcedure = 0;
    }
    if (g_sys.defaultEnter.program == handle) g_sys.defaultEnter = Hook{};
    if (g_sys.defaultExit.program == handle) g_sys.defaultExit = Hook{};
}

// Only the class bits of the kind count; a class outside the table gives 0.
float spaceClassDiameter(u32 kind) {
    const BodyClass* c = classOfKind(kind);
    return c ? c->diameter : 0.0f;
}

float spaceClassDensity(u32 kind) {
    const BodyClass* c = classOfKind(kind);
    return c ? c->density : 0.0f;
}

// Only variants 0-7 are stars with a colour; the rest give 0.
int spaceGetStarColour(int variant) {
    return variant >= 0 && variant < 8 ? g_sys.starColours[variant] : 0;
}

// The variant is the index itself, so a body of variant 13 uses "pltxt6".
const char* spaceGetTextureName(int variant) {
    return variant >= 0 && variant < kTextureNames ? g_sys.textureNames[variant] : nullptr;
}

// The hooks are removed before the state is replaced, because the installed flag is lost with it.
// Afterwards the hash table is all zero until spaceInstallSystems runs again.
void starsysReset() {
    worldShipHooks().removeDeleteCallback(onShipDeleted);
    if (g_sys.installed) intlibRemoveExitHook(spaceProgramExitHook);
    g_sys = StarsysState{};
}
