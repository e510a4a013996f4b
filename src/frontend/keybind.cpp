/*
 * Loads, saves, edits and describes the key bindings. keyLoadBindings fills three fresh lists from
 * the player's file, the layout's default file or the built-in tables, then hands them to the
 * dispatcher, which owns them from then on. The key page turns lists into sorted rows and changes
 * them through keyRemap, which works on the lists it is given but updates list types in the shared
 * function table. The help screen instead reads the lists currently installed. Code tables that
 * vary by keyboard are all indexed by the current layout.
 */
#include "frontend/keybind.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "frontend/keyhelp.h"
#include "frontend/scancode.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "krx/input/keyboard.h"
#include "shell/gamefile.h"
#include "shell/paths.h"

namespace {

constexpr int kLayouts = 5;
// Includes the terminating zero. A longer line would arrive in pieces, each counted and parsed as
// a line of its own.
constexpr int kLineSize = 80;  // lines of at most 79 characters
constexpr const char* kHeader = "# Ostravel Pellumin Key Bindings (do not modify)\n";
constexpr const char* kUnknown = "???";
// The file's list numbers.
constexpr int kFileAscii = 1;
// SHIFT and DIRECT are numbered the other way round in the file than in kListDirect (2) and
// kListShift (3), so the two sets of constants must not be mixed.
constexpr int kFileShift = 2;
constexpr int kFileDirect = 3;

// ---- defaults -------------------------------------------------------------------------------

struct Binding {
    // `code` is a key code in the ASCII table but a scan code in the DIRECT and SHIFT tables
    // below.
    int code;
    int function;
};

// Every layout's ASCII bindings.
constexpr Binding kAsciiDefaults[] = {
    {329, 0},   {337, 1},   {327, 2},   {319, 136}, {320, 137}, {321, 138}, {322, 139}, {323, 159},
    {324, 156}, {389, 158}, {390, 157}, {316, 160}, {344, 140}, {345, 141}, {346, 142}, {347, 143},
    {315, 34},  {317, 24},  {'c', 121}, {'f', 132}, {'t', 21},  {9, 120},   {'r', 116}, {'e', 42},
    {'d', 41},  {'b', 45},  {'h', 43},  {'v', 46},  {'o', 39},  {'g', 47},  {'w', 133}, {'s', 35},
    {'i', 36},  {'p', 115}, {27, 33},   {521, 17},  {512, 16},  {523, 119}, {525, 117}, {526, 118},
};

// Per layout: the forward speed keys (slots 81-90), the reverse speed keys
// (slots 100-109) and the stop key (slot 91).
struct LayoutDefaults {
    int forward[10];
    int reverse[10];
    int stop;
};
// In four layouts the digits drive forward speed; in the second they drive reverse speed instead.
// The position in a row picks the function, so in the first layout '1' gets 81, '0' gets 90 and
// code 33 gets 100.
constexpr LayoutDefaults kLayoutDefaults[kLayouts] = {
    {{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
     {33, 64, 35, 36, 37, 94, 38, 42, 40, 41},
     96},
    {{38, 233, 34, 39, 40, 150, 232, 95, 231, 224},
     {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
     178},
    {{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
     {33, 34, 167, 36, 37, 38, 166, 40, 41, 61},
     223},
    {{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
     {33, 34, 163, 36, 37, 38, 47, 40, 41, 61},
     92},
    {{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'},
     {33, 34, 149, 36, 37, 38, 47, 40, 41, 61},
     176},
};

// A function may sit on several codes: 20 is on both 56 and 256. A search from the front then
// finds 56 and one from the back finds 256, which matters to the help screen and to remapping.
constexpr Binding kDirectDefaults[] = {
    {256, 20}, {257, 19}, {56, 20}, {29, 19}, {71, 4}, {73, 3}, {72, 11},
    {80, 12},  {76, 15},  {75, 13}, {77, 14}, {79, 5}, {81, 6},
};
constexpr Binding kShiftDefaults[] = {{72, 7}, {80, 8}, {75, 9}, {77, 10}};

// The reverse-speed keys that the player cannot choose, per layout, in the
// layouts' own (Windows-1252) codes.
constexpr int kReservedReverse[kLayouts][10] = {
    {33, 64, 35, 36, 37, 94, 38, 42, 40, 41},  {38, 233, 34, 39, 40, 167, 232, 33, 231, 224},
    {33, 34, 167, 36, 37, 38, 47, 40, 41, 61}, {33, 34, 163, 36, 37, 38, 47, 40, 41, 61},
    {33, 34, 183, 36, 37, 38, 47, 40, 41, 61},
};

// Each layout has its own default file, so switching layouts does not pick up characters meant for
// another keyboard. The name part is filled with "default", giving for example defaultf.kbf for
// the second layout.
constexpr const char* kDefaultFileFormats[kLayouts] = {"%s.kbf", "%sf.kbf", "%sg.kbf", "%si.kbf",
                                                       "%ss.kbf"};

// A layout number outside 0-4 falls back to 0, which keeps the result usable as an index into the
// per-layout tables.
int layout() {
    const int l = kb_get_layout();
    return l >= 0 && l < kLayouts ? l : 0;
}

// ---- names ----------------------------------------------------------------------------------

// A "zor_" entry, or "???" when the database lacks it.
std::string entryOrUnknown(int number) {
    const char* text = stringsGet("zor_", number);
    return text ? text : kUnknown;
}

struct NamedCode {
    int code;
    int entry;
};

// keyAsciiName searches this before its numeric ranges, and printable characters 33-126 never get
// here.
constexpr NamedCode kAsciiNames[] = {
    {1, 661},   {9, 608},   {13, 609},  {26, 662},  {27, 650},  {32, 611},  {389, 622},
    {390, 623}, {327, 633}, {328, 624}, {329, 631}, {331, 626}, {332, 639}, {333, 627},
    {335, 630}, {336, 625}, {337, 632}, {338, 628}, {339, 629}, {527, 652}, {528, 651},
};

constexpr NamedCode kScanNames[] = {
    {82, 634}, {79, 635},  {80, 636}, {81, 637},  {75, 638},  {76, 639},  {77, 640}, {71, 641},
    {72, 642}, {73, 643},  {83, 644}, {156, 645}, {78, 646},  {74, 647},  {55, 648}, {181, 649},
    {29, 651}, {157, 651}, {56, 652}, {184, 652}, {210, 628}, {211, 629},
};
constexpr int kScanUnnamed = 607;

// Unlike keyInstall it writes silently: no report on overwriting, no entry in the install record
// and no check of the function number. A code outside the list is ignored.
void setEntry(KeyList* list, int code, int function) {
    if (list && code >= 0 && code < static_cast<int>(list->entries.size()))
        list->entries[static_cast<size_t>(code)] = function;
}

// The last key code of the list bound to the function, or -1.
int lastHolding(const KeyList* list, int function) {
    if (!list) return -1;
    for (int k = static_cast<int>(list->entries.size()) - 1; k >= 0; --k)
        if (list->entries[static_cast<size_t>(k)] == function) return k;
    return -1;
}

int firstHolding(const KeyList* list, int function) {
    if (!list) return -1;
    for (size_t k = 0; k < list->entries.size(); ++k)
        if (list->entries[k] == function) return static_cast<int>(k);
    return -1;
}

// A code outside the list reads as -1 and cannot be written, so swapping with one merely unbinds
// the other key. remapAscii therefore checks both scan codes before it swaps.
void swapEntries(KeyList* list, int a, int b) {
    const int at = keyListEntry(list, a);
    setEntry(list, a, keyListEntry(list, b));
    setEntry(list, b, at);
}

bool namedSlot(int f) {
    const KeyFunction* slot = keyFunction(f);
    return slot && slot->named;
}

// Longer text is cut to the field size minus one and always terminated. The array reference keeps
// `sizeof field` the real size, which a plain pointer would not.
void copyText(char (&field)[kBindingTextSize], const std::string& text) {
    const size_t n = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

std::string scanNameOrAscii(int scan) {
    std::string name = keyScanName(scan);
    if (name == kUnknown) name = keyAsciiName(s2a(scan));
    return name;
}

std::string asciiNameOrScan(int code) {
    std::string name = keyAsciiName(code);
    if (name == kUnknown) name = keyScanName(a2s(code));
    return name;
}

// The format must have exactly one %s; text beyond 63 characters is cut.
std::string formatLabel(const char* format, const std::string& name) {
    char text[64];
    std::snprintf(text, sizeof text, format, name.c_str());
    return text;
}

// ---- remapping --------------------------------------------------------------------------------

bool validScan(int s) { return s >= 0 && s < kScanListSize; }

void setType(int function, int type) {
    if (keyFunctionValid(function)) keySetFunctionListType(function, type);
}

// An ASCII function onto the key (a, s); false when refused.
bool remapAscii(int a, int s, bool shifted, int f, KeyList* ascii, KeyList* shift,
                KeyList* direct) {
    // The old key has to be found before anything is written, since every branch below gives it a
    // new entry.
    const int k = lastHolding(ascii, f);
    if (k < 0) {
        debug_printf("ERROR: func(%d) missing from ASCII keylist!\n", f);
        return false;
    }
    if (a < 0 || a >= kAsciiListSize) {
        debug_printf("ERROR: key(%d) outside the ASCII keylist, not remapped.\n", a);
        return false;
    }
    const int g = keyListEntry(ascii, a);
    // The new key is taken in the same list, so the two functions change places. With the
    // defaults, moving 121 from 'c' onto 'f' leaves 132 on 'c'.
    if (g != -1) {
        setEntry(ascii, k, g);
        setEntry(ascii, a, f);
        return true;
    }
    // The key is free in the ASCII list but may still act while held, so the list matching the
    // Shift state is looked at too; its binding moves to the key being given up.
    KeyList* held = shifted ? shift : direct;
    // A key without a scan code counts as unbound in the held list, and so
    // does an old key without one: the held binding on the new key stays.
    const int oldScan = a2s(k);
    if (validScan(s) && keyListEntry(held, s) != -1 && validScan(oldScan))
        swapEntries(held, oldScan, s);
    setEntry(ascii, k, -1);
    setEntry(ascii, a, f);
    return true;
}

// A function of the `from` list (DIRECT or SHIFT) onto the key (a, s),
// staying in it (`stay`) or moving to the `to` list; false when refused.
bool remapHeld(int a, int s, bool stay, int f, KeyList* ascii, KeyList* from, KeyList* to,
               int fromType, int toType, const char* listName) {
    const int k = lastHolding(from, f);
    if (k < 0) {
        debug_printf("ERROR: func(%d) missing from %s keylist!\n", f, listName);
        return false;
    }
    // A held function is found by scan code alone, so a key without one could never trigger it.
    if (!validScan(s)) {
        debug_printf("ERROR: key(%d) has no scan code, func(%d) not remapped.\n", a, f);
        return false;
    }
    // Read before any list changes, because the swap further down alters the ASCII list.
    const bool asciiBound = keyListEntry(ascii, a) != -1;
    // `target` is the list the function will end up in, and whether the key is taken is judged
    // there.
    KeyList* target = stay ? from : to;
    const int g = keyListEntry(target, s);
    if (g != -1) {
        // Exchange with the function already on the key. By the defaults, moving 11 from DIRECT 72
        // to SHIFT 80 puts 8 on DIRECT 72 and 11 on SHIFT 80, and both functions change their list
        // type.
        setEntry(from, k, g);
        setEntry(target, s, f);
        if (!stay) {
            setType(g, fromType);
            setType(f, toType);
        }
        return true;
    }
    if (asciiBound) {
        // The key's ASCII binding moves to the character of the key being given up, so the typed
        // function and the held one trade keys.
        swapEntries(ascii, s2a(k), a);
        if (stay) {
            setEntry(from, k, -1);
            setEntry(from, s, f);
            return true;
        }
        setEntry(to, s, f);
        // Whatever the other list held on the old key is brought into this one, and must be read
        // before the next line clears it. Moving 11 off DIRECT 72 by the defaults brings 7 from
        // SHIFT 72 to DIRECT 72.
        setEntry(from, k, keyListEntry(to, k));
        setEntry(to, k, -1);
        // The entry may be -1 when the other list had nothing there; setType ignores that.
        setType(keyListEntry(from, k), fromType);
        setType(f, toType);
        return true;
    }
    // The key is free everywhere that was checked, so this is a plain move.
    setEntry(from, k, -1);
    setEntry(target, s, f);
    if (!stay) setType(f, toType);
    return true;
}

}  // namespace

// ---- defaults and files -------------------------------------------------------------------------

void keySetDefaults(KeyList* ascii, KeyList* direct, KeyList* shift) {
    for (const Binding& b : kAsciiDefaults) keyInstall(ascii, b.code, b.function);
    const LayoutDefaults& l = kLayoutDefaults[layout()];
    for (int i = 0; i < 10; ++i) keyInstall(ascii, l.forward[i], 81 + i);
    for (int i = 0; i < 10; ++i) keyInstall(ascii, l.reverse[i], 100 + i);
    keyInstall(ascii, l.stop, 91);
    keyInstall(ascii, 'W', 22);
    keyInstall(ascii, 'a', 44);
    for (const Binding& b : kDirectDefaults) keyInstall(direct, b.code, b.function);
    for (const Binding& b : kShiftDefaults) keyInstall(shift, b.code, b.function);
}

// The result is 1 as soon as the file holds one line, even a comment or a malformed one, and 0
// when it is empty or cannot be opened. In the latter case the lists are unchanged, so a caller
// can go on to fill them from elsewhere.
int keyReadBindings(const char* path, KeyList* ascii, KeyList* direct, KeyList* shift) {
    DbFile* file = path ? db_fopen(path, "r") : nullptr;
    if (!file) {
        debug_printf("Warning unable to open key bindings file %s for read.\n", path ? path : "");
        return 0;
    }
    int lines = 0;
    char line[kLineSize];
    while (db_fgets(line, sizeof line, file)) {
        ++lines;
        if (line[0] == '#') continue;
        int values[3] = {0, 0, 0};
        int parsed = 0;
        const char* p = line;
        while (parsed < 3 && readLeadingInt(p, &values[parsed])) ++parsed;
        if (parsed < 3) {
            debug_printf("Malformed KBF line: %s\n", line);
            continue;
        }
        const int list = values[0], code = values[1], function = values[2];
        KeyList* target = nullptr;
        int type = kListNone;
        int size = 0;
        switch (list) {
            case kFileAscii:
                target = ascii;
                type = kListAscii;
                size = kAsciiListSize;
                break;
            case kFileShift:
                target = shift;
                type = kListShift;
                size = kScanListSize;
                break;
            case kFileDirect:
                target = direct;
                type = kListDirect;
                size = kScanListSize;
                break;
            default:
                debug_printf("Warn:illegal mask (%i).\n", list);
                continue;
        }
        // Numbers out of range are dropped quietly here, before keyInstall would report each of
        // them. The limit is 541 for ASCII lines and 268 for the other two.
        if (code < 0 || code >= size || (function != -1 && !keyFunctionValid(function))) continue;
        keyInstall(target, code, function);
        // The type follows the last line that binds the function. In a file from keyWriteBindings
        // SHIFT lines come last, so a function present in both DIRECT and SHIFT ends up as a SHIFT
        // one.
        if (function != -1) keySetFunctionListType(function, type);
    }
    db_fclose(file);
    return lines > 0 ? 1 : 0;
}

// The field order is the one keyReadBindings expects: "1 99 121" binds 'c' to function 121 in the
// ASCII list.
void keyWriteList(std::FILE* file, int list, int code, int function) {
    std::fprintf(file, "%d %d %d\n", list, code, function);
}

int keyWriteBindings(const char* path, const KeyList* ascii, const KeyList* direct,
                     const KeyList* shift) {
    host::PathOrigin origin = host::PathOrigin::Game;
    const std::string name = path ? path : "";
    // All output goes to a second file that replaces the real one only once it is complete, so a
    // failed write leaves the previous bindings in place.
    const std::string temp = name + ".new";
    std::FILE* file = path ? host::openFile(temp, "wb", origin) : nullptr;
    if (!file) {
        debug_printf("Error: unable to open key bindings file %s for write.\n", name.c_str());
        return 0;
    }
    std::fputs(kHeader, file);
    // Unbound codes are written too, as -1, so the file always has 541 + 268 + 268 = 1077 binding
    // lines after the header.
    for (int k = 0; k < kAsciiListSize; ++k)
        keyWriteList(file, kFileAscii, k, keyListEntry(ascii, k));
    for (int s = 0; s < kScanListSize; ++s)
        keyWriteList(file, kFileDirect, s, keyListEntry(direct, s));
    for (int s = 0; s < kScanListSize; ++s)
        keyWriteList(file, kFileShift, s, keyListEntry(shift, s));
    // Buffered output can fail as late as the flush or the close, so both are checked before the
    // rename. The file is closed on failure as well, before it is removed.
    bool ok = std::fflush(file) == 0 && !std::ferror(file);
    if (std::fclose(file) != 0) ok = false;
    if (ok && !host::renameFile(temp, name, origin)) ok = false;
    if (!ok) {
        debug_printf("Error: unable to write key bindings file %s.\n", name.c_str());
        host::removeFile(temp, origin);
        return 0;
    }
    return 1;
}

std::string optionsDefaultKbfName() {
    char name[32];
    std::snprintf(name, sizeof name, kDefaultFileFormats[layout()], "default");
    return gameResolvePath(name);
}

// Takes over all three lists, and the caller must not free them afterwards. A refused push leaves
// the ASCII list with the caller's rights, hence the free here.
void keyInstallLists(KeyList* ascii, KeyList* direct, KeyList* shift) {
    keyFreeLists();
    if (!keyStackPush(ascii)) keyFreeList(ascii);
    keyTakeScanLists(direct, shift);
}

void keyLoadBindings() {
    // Frees the old set before the files are read, so no stale binding is installed in the
    // meantime.
    keyFreeLists();
    KeyList* ascii = keyAllocList(kAsciiListSize);
    KeyList* direct = keyAllocList(kScanListSize);
    KeyList* shift = keyAllocList(kScanListSize);
    const std::string custom = gameResolvePath(kCustomBindings);
    // A custom file that yields any line ends the search, even if it binds nothing. A read that
    // fails has installed nothing, so the same lists can go on to the next source.
    if (!keyReadBindings(custom.c_str(), ascii, direct, shift)) {
        const std::string defaults = optionsDefaultKbfName();
        if (!keyReadBindings(defaults.c_str(), ascii, direct, shift)) {
            debug_printf("Warning: default key bindings file not found...creating.\n");
            keySetDefaults(ascii, direct, shift);
            // Saved under the layout's default name so that the next load finds the file. The
            // result is ignored because the lists in memory are complete without it.
            keyWriteBindings(defaults.c_str(), ascii, direct, shift);
        }
    }
    keyInstallLists(ascii, direct, shift);
    // Comes last, so dispatch is switched on only with the new lists in place.
    keySetDispatchFlag(1);
}

// ---- the key page ------------------------------------------------------------------------------

bool optionsKeyIsReserved(int code) {
    if (code >= '0' && code <= '9') return true;
    if (code == 315 || (code >= 317 && code <= 322)) return true;
    if (code == 340 || (code >= 342 && code <= 347)) return true;
    if (code == 13 || code == 529 || code == 530) return true;
    const int* reverse = kReservedReverse[layout()];
    return std::find(reverse, reverse + 10, code) != reverse + 10;
}

std::string keyAsciiName(int code) {
    if (code >= 33 && code <= 126) return std::string(1, static_cast<char>(code));
    for (const NamedCode& n : kAsciiNames)
        if (n.code == code) return entryOrUnknown(n.entry);
    if (code >= 315 && code <= 324) return entryOrUnknown(612 + (code - 315));
    // The entries are not one continuous run: 516 takes 638 but 517 takes 640, so the keypad needs
    // two ranges.
    if (code >= 512 && code <= 516) return entryOrUnknown(634 + (code - 512));
    if (code >= 517 && code <= 526) return entryOrUnknown(640 + (code - 517));
    if (code >= 529 && code <= 536) return entryOrUnknown(653 + (code - 529));
    if (code >= 537 && code <= 540) return entryOrUnknown(664 + (code - 537));
    return kUnknown;
}

std::string keyScanName(int scan) {
    switch (scan) {
        case 200:
            return "UP";
        case 208:
            return "DOWN";
        case 203:
            return "LEFT";
        case 205:
            return "RGT";
        default:
            break;
    }
    for (const NamedCode& n : kScanNames)
        if (n.code == scan) return entryOrUnknown(n.entry);
    // Buttons share their entries with the ASCII codes, so control 256 and code 529 both show
    // entry 653, and 264 and 537 both show 664.
    if (scan >= 256 && scan <= 259) return entryOrUnknown(653 + (scan - 256));
    if (scan >= 264 && scan <= 267) return entryOrUnknown(664 + (scan - 264));
    if (scan >= 260 && scan <= 263) return entryOrUnknown(657 + (scan - 260));
    return entryOrUnknown(kScanUnnamed);
}

int keyBuildBindingList(std::vector<KeyBinding>* rows, const KeyList* ascii, const KeyList* direct,
                        const KeyList* shift) {
    rows->clear();
    // Dereferences the function's slot unchecked, so both loops below test the number before they
    // call it.
    auto add = [rows](int f, const std::string& key, int code) {
        KeyBinding row{};
        copyText(row.functionName, keyFunction(f)->name);
        copyText(row.keyName, key);
        row.listType = keyFunction(f)->listType;
        row.keyCode = code;
        row.function = f;
        rows->push_back(row);
    };
    for (int k = 0; k < kAsciiListSize; ++k) {
        const int f = keyListEntry(ascii, k);
        // Unnamed functions have nothing to show, and reserved keys are left off. A function bound
        // to two other keys gets two rows.
        if (!keyFunctionValid(f) || !namedSlot(f) || optionsKeyIsReserved(k)) continue;
        std::string name = keyAsciiName(k);
        if (name == kUnknown) {
            const std::string scanName = keyScanName(a2s(k));
            if (scanName == kUnknown)
                debug_printf("kbl:  key(%d) keyname(%s) directname(%s)\n", k, name.c_str(),
                             scanName.c_str());
            name = scanName;
        }
        add(f, name, k);
    }
    // Held bindings are not filtered for reserved keys. The SHIFT rows carry an "<S>" prefix to
    // tell them from DIRECT rows for the same key.
    for (int pass = 0; pass < 2; ++pass) {
        const KeyList* list = pass == 0 ? direct : shift;
        for (int s = 0; s < kScanListSize; ++s) {
            const int f = keyListEntry(list, s);
            if (!keyFunctionValid(f) || !namedSlot(f)) continue;
            std::string name = keyScanName(s);
            if (name == kUnknown) {
                const std::string typed = keyAsciiName(s2a(s));
                if (typed == kUnknown)
                    debug_printf("kbl:  key(%d) directname(%s) keyname(%s)\n", s, name.c_str(),
                                 typed.c_str());
                name = typed;
            }
            add(f, pass == 0 ? name : "<S>" + name, s);
        }
    }
    keySortBindingList(rows->data(), static_cast<int>(rows->size()));
    return static_cast<int>(rows->size());
}

void keySortBindingList(KeyBinding* rows, int count) {
    int position = 0;
    for (int g = 0; g < keyGroupCount(); ++g) {
        for (int f : keyGroup(g)->functions) {
            // By the defaults these two functions sit on 317 and 315, which are reserved and give
            // no row, so they take no position either.
            if (f == 24 || f == 34) continue;
            // More functions than rows: the rest keep their places.
            if (position >= count) return;
            // Rows move by exchange: functions 41, 45, 44 become 45, 41, 44 after the first group
            // function and 45, 44, 41 after the second. `position` advances once per group
            // function, whether or not a row carries it.
            for (int r = 0; r < count; ++r)
                if (rows[r].function == f) std::swap(rows[r], rows[position]);
            ++position;
        }
    }
}

// SHIFT comes before DIRECT in this parameter list, the reverse of the other functions here; both
// have the same type, so a mix-up compiles.
void keyRemap(int a, int s, int shifted, int f, int* type, KeyList* ascii, KeyList* shift,
              KeyList* direct) {
    // A null `type` becomes kListNone and leaves through the default branch, so the write at the
    // end never meets a null pointer.
    const int listType = type ? *type : kListNone;
    bool done = false;
    switch (listType) {
        case kListAscii:
            done = remapAscii(a, s, shifted != 0, f, ascii, shift, direct);
            break;
        case kListDirect:
            // A DIRECT function stays in its list when the new key was pressed without Shift, a
            // SHIFT function when it was pressed with it; otherwise it changes lists.
            done = remapHeld(a, s, shifted == 0, f, ascii, direct, shift, kListDirect, kListShift,
                             "DIRECT");
            break;
        case kListShift:
            done = remapHeld(a, s, shifted != 0, f, ascii, shift, direct, kListShift, kListDirect,
                             "SHIFT");
            break;
        default:
            debug_printf("ERROR: invalid keylist type (%d) for remapping.\n", listType);
            return;
    }
    // Read back from the table because the move may have changed it; after a refusal the caller's
    // value stands.
    if (done && keyFunctionValid(f)) *type = keyFunction(f)->listType;
}

// ---- the help screen ---------------------------------------------------------------------------

bool keyDescribeBinding(int function, std::string* label, std::string* name) {
    const KeyFunction* slot = keyFunction(function);
    if (!slot || !slot->handler || !slot->named) return false;
    // DIRECT is asked first, then SHIFT, then the top ASCII list, so a function bound in several
    // shows only the first. On false neither output is written.
    int s = firstHolding(keyDirectList(), function);
    if (s >= 0) {
        if (s == kScanRightAlt) s = kScanLeftAlt;
        if (s == kScanRightCtrl) s = kScanLeftCtrl;
        *label = formatLabel("%4s:  ", scanNameOrAscii(s));
    } else if ((s = firstHolding(keyShiftList(), function)) >= 0) {
        if (s == kScanRightAlt) s = kScanLeftAlt;
        if (s == kScanRightCtrl) s = kScanLeftCtrl;
        *label = formatLabel("<S>%4s:  ", scanNameOrAscii(s));
    } else {
        const int k = firstHolding(keyStackTop(), function);
        if (k < 0) return false;
        *label = formatLabel("%4s:  ", asciiNameOrScan(k));
    }
    *name = slot->name;
    return true;
}

KeyHelpContents keyHelpContents() {
    KeyHelpContents help;
    const int groups = keyGroupCount();
    for (int g = 0; g < groups; ++g) {
        const KeyGroup* group = keyGroup(g);
        const size_t n = group->functions.size();
        help.groupNames.push_back(group->named ? group->name : "");
        help.groupNamed.push_back(group->named);
        // The three lists are created with one element per function and stay parallel: index
        // [g][i] means the same function in each.
        help.labels.emplace_back(n);
        help.names.emplace_back(n);
        help.described.emplace_back(n);
        for (size_t i = 0; i < n; ++i)
            help.described.back()[i] = keyDescribeBinding(
                group->functions[i], &help.labels.back()[i], &help.names.back()[i]);
    }
    // The name of function 34 doubles as the title of the screen.
    const KeyFunction* slot = keyFunction(34);
    help.titled = slot && slot->named;
    if (help.titled) help.title = slot->name;
    return help;
}

void keyShowHelp() {
    if (keyStackDepth() == 0 || keyGroupCount() == 0) return;
    // Must outlive the call at the end, since every pointer gathered below leads into its strings.
    const KeyHelpContents help = keyHelpContents();
    const size_t groups = help.groupNames.size();
    std::vector<std::vector<const char*>> labelTexts(groups), nameTexts(groups);
    std::vector<const char*const*> labelArrays, nameArrays;
    std::vector<const char*> groupNames;
    std::vector<int> counts;
    for (size_t g = 0; g < groups; ++g) {
        for (size_t i = 0; i < help.labels[g].size(); ++i) {
            const bool found = help.described[g][i];
            // Null marks a function without a binding to show, and its place is kept so that label
            // and name still line up by index.
            labelTexts[g].push_back(found ? help.labels[g][i].c_str() : nullptr);
            nameTexts[g].push_back(found ? help.names[g][i].c_str() : nullptr);
        }
        groupNames.push_back(help.groupNamed[g] ? help.groupNames[g].c_str() : nullptr);
        counts.push_back(static_cast<int>(help.labels[g].size()));
        // Taken only after the inner loop, because adding to the vector can move its storage. The
        // outer vectors were sized up front for the same reason.
        labelArrays.push_back(labelTexts[g].data());
        nameArrays.push_back(nameTexts[g].data());
    }
    optionsHelpScreen(help.titled ? help.title.c_str() : nullptr, groupNames.data(),
                      static_cast<int>(groups), counts.data(), labelArrays.data(),
                      nameArrays.data());
}
