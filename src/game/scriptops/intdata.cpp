/*
 * Gives scripts access to data kept outside their own variables: reference libraries, arrays of
 * texts, string databases, random numbers, text files and the exported variables with their saved
 * games. Handlers take arguments off the program's stack, call the module that owns the data and
 * push a result where the operation has one. A wrong argument type usually ends in opError, while
 * a file that can't be opened gives a debug line and the script goes on. For editing,
 * opDoEdiExports lists the exported variables as text lines, editExport lets one be changed, and
 * intdataStoreExportLine splits it and stores the value. Text seeds for srand pass through
 * intdataTextSeed, seedSum and parseBase36.
 */
#include "game/scriptops/intdata.h"

#include <strings.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/scriptops/savecheck.h"
#include "krx/core/random.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "krx/files/harray.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/ui/dialog.h"
#include "script/export.h"
#include "script/intargs.h"
#include "shell/paths.h"
#include "station/library.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kLineBytes = 255;  // 254 characters and the terminator
constexpr int kEditLength = 32;  // characters of an exported variable's line
constexpr int kEditFont = 100;

// ---- reference libraries ---------------------------------------------------

void opCreateLib(ScriptProgram* p) {
    const std::string name = opPopString(p, "Invalid type given to createlib");
    if (!libraryCreate(name.c_str())) opError("Error creating library %s\n", name.c_str());
}

void opDeleteLib(ScriptProgram* p) {
    const std::string name = opPopString(p, "Invalid type given to deletelib");
    // A failed delete is only logged and the script continues, whereas a failed create above
    // raises an error.
    if (!libraryDelete(name.c_str())) opDebug("Error deleting library %s\n", name.c_str());
}

void opAddLibEntry(ScriptProgram* p) {
    const OpArgs a(p, 5);
    const std::string& library = a.string(1, "Invalid name given to addlibentry");
    const std::string& topic = a.string(2, "Invalid topic given to addlibentry");
    const std::string& text = a.string(3, "Invalid text given to addlibentry");
    // The type is not tested: its payload is the entry's type, and only a
    // non-zero type carries data.
    const i32 type = a.raw(5);
    // With type 0 the fourth argument is not looked at, so a script may pass a value of another
    // type there. The pointer refers to text reached through the arguments object, which must
    // outlive the call below.
    const char* data =
        type != 0 ? a.string(4, "Invalid data given to addlibentry").c_str() : nullptr;
    if (!libraryAddEntry(library.c_str(), topic.c_str(), text.c_str(), data, type))
        opError("Error adding topic %s to library %s", topic.c_str(), library.c_str());
}

void opDeleteLibEntry(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& library = a.string(1, "Invalid name given to deletelibentry");
    const std::string& topic = a.string(2, "Invalid topic given to deletelibentry");
    libraryDeleteEntry(library.c_str(), topic.c_str());
}

// ---- arrays ------------------------------------------------------------------

// An element: a string's text, or empty for the integer 0. Another integer
// is warned about and taken as 0.
const char* elementText(const OpArgs& a, int n, const char* message) {
    // The returned pointer borrows the argument's text, so callers use it while their OpArgs still
    // exists.
    if (a.isString(n)) return a.text(n).c_str();
    if (!a.isInt(n)) opError("%s", message);
    if (a.raw(n) != 0)
        opDebug("Warning: arg2 passed to arrayadd too high, setting it to zero, old val %d\n",
                a.raw(n));
    return nullptr;
}

// The number pushed here is what the other array operations expect as their first argument.
void opArrayNew(ScriptProgram* p) { opPushInt(p, arrayNew()); }

void opArrayAdd(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 array = a.integer(1, "Invalid arg 1 passed to arrayadd.");
    const char* text = elementText(a, 2, "Invalid arg 2 passed to arrayadd.");
    opPushInt(p, arrayAdd(array, text));
}

void opArraySetElement(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const i32 array = a.integer(1, "Invalid arg1 passed to arraysetelement.");
    const i32 index = a.integer(2, "Invalid arg2 passed to arraysetelement.");
    const char* text = elementText(a, 3, "Invalid arg3 passed to arrayadd.");
    arraySetElement(array, index, text);
}

void opArrayQuery(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 array = a.integer(1, "Invalid arg1 passed to arrayquery.");
    const i32 index = a.integer(2, "Invalid arg2 passed to arrayquery.");
    // When the query returns null the script receives the integer 0 in place of a text, so it can
    // tell a missing element from an empty one by type.
    opPushTextOrZero(p, arrayQueryElement(array, index));
}

void opArrayGetNumElements(ScriptProgram* p) {
    opPushInt(p, arrayGetNumElements(opPopInt(p, "Invalid arg1 passed to arraygetnumelements.")));
}

void opArrayClear(ScriptProgram* p) {
    arrayClear(opPopInt(p, "Invalid arg1 passed to arrayclear."));
}
void opArrayFree(ScriptProgram* p) { arrayFree(opPopInt(p, "Invalid arg1 passed to arrayfree.")); }
void opArrayFreeAll(ScriptProgram*) { arrayFreeAll(); }

// ---- texts -------------------------------------------------------------------

void opStringsGet(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 entry = a.integer(2, "Invalid arg 2 to stringsGet.  Must be an integer.");
    const std::string& database = a.string(1, "Invalid arg 1 to stringsGet.  Must be a string.");
    const char* text = stringsGet(database.c_str(), entry);
    if (!text)
        opDebug("op_stringsGet: WARNING no string for entry %d in database %s.\n", entry,
                database.c_str());
    // Pushed in both cases, so the script finds one value on the stack even when the entry is
    // missing; it is then 0.
    opPushTextOrZero(p, text);
}

void opAtoi(ScriptProgram* p) {
    const OpArgs a(p, 1);
    if (!a.isString(1)) {
        // A wrong type is logged and answered with 0 here, where most handlers would stop the
        // script with an error.
        opDebug("Error: invalid arg1 passed to atoi\n");
        opPushInt(p, 0);
        return;
    }
    opPushInt(p, opDecimal(a.text(1).c_str()));
}

void opStrlen(ScriptProgram* p) {
    const OpArgs a(p, 1);
    // The length is in bytes, so a character that takes several bytes counts more than once.
    opPushInt(p, static_cast<i32>(a.text(1).size()));
}

// ---- random numbers ------------------------------------------------------------

void opRandom(ScriptProgram* p) {
    const i32 n = opPopInt(p, "Invalid arg given to op_random.");
    // Refused before the draw, because a modulo by zero is undefined in C++.
    if (n == 0) opError("op_random:  this isn't a valid choice (%d).", n);
    // Shifts the remainder so that counting starts at 1: with n = 6, a draw of 12 gives 1, 13
    // gives 2 and 17 gives 6.
    opPushInt(p, randomNext() % n + 1);
}

void opSrand(ScriptProgram* p) {
    // An integer is taken as the seed bit for bit, so negative values work too. A text is reduced
    // to a number first, and the same text gives the same seed.
    const OpArgs a(p, 1);
    if (a.isInt(1))
        randomSeed(static_cast<u32>(a.raw(1)));
    else if (a.isString(1))
        randomSeed(intdataTextSeed(a.text(1)));
    else
        opError("Invalid arg type given to srand");
}

// ---- files ---------------------------------------------------------------------
// The names are used as given, without the game's path resolution; the file
// layer keeps them inside the game directory.

void opFileWrite(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(1, "Invalid arg 1 to filewrite.");
    // Tested before the file is opened, so that a script error can't leave it open.
    if (!a.isString(2) && !a.isInt(2)) opError("Invalid arg2 to filewrite.");
    DbFile* file = db_fopen(name.c_str(), "at");
    if (!file) {
        opDebug("Error opening %s for append.\n", name.c_str());
        return;
    }
    // The text goes through a "%s" format, so a percent sign in it is written as it is. No line
    // end is added; the script has to supply its own.
    if (a.isString(2))
        db_fprintf(file, "%s", a.text(2).c_str());
    else
        db_fprintf(file, "%d", a.raw(2));
    db_fclose(file);
}

// Removes a whole run of line-end characters in place: "abc\r\n" becomes "abc", and a line of just
// "\n" becomes empty.
void stripLineEnd(char* line) {
    size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
}

// Owns an open file of the database.
struct DbCloser {
    DbFile* file;
    // Closes the file on whichever path the function is left; a failed open leaves null and
    // nothing to close. A copy of this object would close the same file a second time, so it must
    // stay where it is made.
    ~DbCloser() {
        if (file) db_fclose(file);
    }
};

// Works in two modes, chosen by the type of argument 2. An integer, whatever its value, asks for
// the file's first line. A string is a key: the result is the line after the first one that equals
// it, ignoring case. In a file with the lines "intro" and "Hello", the key "INTRO" gives "Hello".
void opReadLnFile(ScriptProgram* p) {
    const OpArgs a(p, 2);
    if (!a.isString(2) && !a.isInt(2)) opError("Error invalid arg2 passed to readlnfile");
    const std::string& name = a.string(1, "Error invalid arg1 passed to readlnfile");
    const bool keyMode = a.isString(2);
    if (keyMode) opDebug("is a string\n");
    DbCloser file{db_fopen(name.c_str(), "rt")};
    if (!file.file) {
        opDebug("Error unabled to open %s.\n", name.c_str());
        opPushInt(p, 0);
        return;
    }
    char line[kLineBytes] = {};
    bool have = db_fgets(line, kLineBytes, file.file) != nullptr;
    if (keyMode) {
        bool found = false;
        // Ends either at the end of the file or with the line after the key already in the buffer.
        while (have && !found) {
            stripLineEnd(line);
            if (strcasecmp(line, a.text(2).c_str()) == 0) {
                opDebug("compaired\n");
                found = true;
                // Cleared first so that a key on the file's last line leaves an empty buffer, and
                // so gives 0, instead of returning the key itself.
                line[0] = '\0';
                if (!db_fgets(line, kLineBytes, file.file)) {
                    opDebug("buffer should be cleared\n");
                    line[0] = '\0';
                }
            } else {
                have = db_fgets(line, kLineBytes, file.file) != nullptr;
            }
        }
        // A key that no line holds gives no line.
        if (!found) line[0] = '\0';
    } else if (!have) {
        line[0] = '\0';
    }
    // No line gives 0; a blank line is still a line, an empty text once
    // its end is stripped.
    if (!line[0]) {
        opPushInt(p, 0);
        return;
    }
    stripLineEnd(line);
    opPushText(p, line);
}

// ---- saved variables --------------------------------------------------------------

void opSaveExports(ScriptProgram* p) {
    const i32 slot = opPopInt(p, "Invalid arg1 passed saveexports.");
    // Created after the argument is popped and held until the handler returns, so it spans the
    // whole save.
    OpBusy busy(p);
    const std::string name = saveSlotFile(slot);
    // The result -1 means the file could not be opened, another non-zero value that writing
    // failed. Both are only logged and nothing is pushed, so the script is not told.
    const int result = exportSaveToFile(name.c_str());
    if (result == -1)
        opDebug("Error couldn't open %s for write/create. op_saveexports\n", name.c_str());
    else if (result != 0)
        opDebug("Error couldn't write %s, the old game is kept. op_saveexports\n", name.c_str());
}

void opLoadExports(ScriptProgram* p) {
    const i32 slot = opPopInt(p, "Invalid arg1 passed loadexports.");
    OpBusy busy(p);
    // Used for the messages alone; the load below works from the slot number.
    const std::string name = saveSlotFile(slot);
    // Read once, checked and stored from the same bytes.
    switch (savedGameSlotLoad(slot)) {
        case SavedGameLoad::Loaded:
            break;
        case SavedGameLoad::Unopened:
            opDebug("Error couldn't open %s for read. op_loadexports\n", name.c_str());
            break;
        case SavedGameLoad::Refused:
            opDebug("Error couldn't load %s, nothing is changed. op_loadexports\n", name.c_str());
            break;
    }
}

// The edit routine of the exported-variable list: the chosen line edited
// in a text entry, then stored by its tag.
void editExport(const char* const* items, int index) {
    // The edit works on a copy with room for 32 characters and the terminator, because the list's
    // own lines are constant and stay unchanged.
    char line[kEditLength + 2] = {};
    copyTextField(line, items[index]);
    const int result = dlg_get_string(line, kEditLength, items[index], 10, 10);
    // A non-zero answer from the dialog leaves the variable as it was.
    if (result != 0) return;
    opDebug("REtVal %d list[num] %s\n", result, items[index]);
    intdataStoreExportLine(line);
}

void opDoEdiExports(ScriptProgram*) {
    const std::vector<std::string> list = exportListVariables();
    if (list.empty()) {
        opDebug("op_doediexports: no list returned from exportGetVariable List\n");
        return;
    }
    // These pointers refer to the strings in the list, which must stay alive and unchanged until
    // the dialog returns.
    std::vector<const char*> items;
    for (const std::string& line : list) items.push_back(line.c_str());
    const FontScope font(kEditFont);
    dlg_list_select("ExportedVars Name:Tag:Val", items.data(), static_cast<int>(items.size()),
                    editExport, 0, 0, color_inverse_map[kWhite15] | kTextFlagShadow);
}

// One step of a text's seed value: the base-36 number at `p` as a 32-bit
// unsigned conversion reads it (white space, a sign, letters and digits;
// saturating at 0xFFFFFFFF); `p` moves past what it read, and stays when
// nothing parses.
u32 parseBase36(const char*& p, const char* end) {
    // Reads ahead with a separate pointer; the caller's one is moved after a digit has been seen.
    // White space or a sign with no digit behind it therefore counts as not read.
    const char* c = p;
    while (c < end && (*c == ' ' || (*c >= '\t' && *c <= '\r'))) ++c;
    bool negative = false;
    if (c < end && (*c == '+' || *c == '-')) negative = *c++ == '-';
    u64 value = 0;
    bool digits = false, overflow = false;
    for (; c < end; ++c) {
        int d;
        if (*c >= '0' && *c <= '9')
            d = *c - '0';
        else if (*c >= 'a' && *c <= 'z')
            d = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'Z')
            d = *c - 'A' + 10;
        else
            break;
        digits = true;
        value = value * 36 + static_cast<u64>(d);
        // Clamping at each digit keeps the value within 32 bits before the next multiplication, so
        // the 64-bit product can't overflow however long the text is. The remaining digits are
        // still consumed.
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (!digits) return 0;
    p = c;
    // Saturation wins over the sign: "-zzzzzzz" gives 0xFFFFFFFF. Without overflow a minus wraps,
    // so "-1a", 46 in base 36, gives 4294967250.
    if (overflow) return 0xFFFFFFFFu;
    return negative ? static_cast<u32>(0u - static_cast<u32>(value)) : static_cast<u32>(value);
}

// Steps 1 and 2 of the seed value over a part of a text.
u32 seedSum(const char* begin, const char* end) {
    // Adds up numbers times a rising multiplier, plus the code of the character that stopped each
    // number. For "a b" this is 10 * 1, then 32 for the space, then 11 * 2, which makes 64. Sums
    // wrap at 32 bits, and an empty range gives 0.
    u32 sum = 0, multiplier = 1;
    const char* p = begin;
    while (p < end) {
        sum += parseBase36(p, end) * multiplier;
        if (p < end) {
            // The cast to signed char fixes the result on platforms where plain char is unsigned:
            // the byte 0xE9 counts as -23. Stepping past this character also guarantees that the
            // loop moves on when nothing was parsed.
            sum += static_cast<u32>(static_cast<i32>(static_cast<signed char>(*p)));
            ++p;
            ++multiplier;
        }
    }
    return sum;
}

}  // namespace

u32 intdataTextSeed(const std::string& text) {
    const char* begin = text.c_str();
    // The length comes from strlen, so a text with a zero byte inside counts up to that byte.
    const char* end = begin + std::strlen(begin);
    const u32 sum = seedSum(begin, end);
    // The test is on the finished sum, not on whether a number overflowed: "zzzzzzz" gives
    // 0xFFFFFFFF and goes on below, but "zzzzzzz!" adds 33, wraps to 32 and returns that.
    if (sum != 0xFFFFFFFFu) return sum;
    // Saturated: the two halves' values, each under a square root.
    const size_t half = static_cast<size_t>(end - begin) / 2;
    // For "zzzzzzz" the halves are "zzz" (46655) and "zzzz" (1679615); the roots are about 2159.98
    // and 40983.11, and the seed is 43143. Even two saturated halves stay below 3 million, well
    // inside 32 bits.
    const double first = seedSum(begin, begin + half);
    const double second = seedSum(begin + half, end);
    return static_cast<u32>(std::sqrt(first * 100.0) + std::sqrt(second * 1000.0));
}

// Takes a line of the form name:tag:value, such as "hp:INT:25", and stores the value under the
// name. Returns 0 when it is stored and non-zero otherwise; a line with fewer than two colons or
// an unknown tag is refused before anything is stored.
int intdataStoreExportLine(const char* line) {
    const std::string edited = line;
    const size_t colon1 = edited.find(':');
    // With no first colon the second is set to "not found" as well, so the single test below
    // covers both.
    const size_t colon2 = colon1 == std::string::npos ? colon1 : edited.find(':', colon1 + 1);
    if (colon2 == std::string::npos) return 1;
    const std::string name = edited.substr(0, colon1);
    const std::string tag = edited.substr(colon1 + 1, colon2 - colon1 - 1);
    // Everything after the second colon belongs to the value, so a text may contain colons itself.
    const std::string value = edited.substr(colon2 + 1);
    int failed;
    if (tag == "INT") {
        failed =
            exportSetVariableC(name.c_str(), kTagInt, static_cast<u32>(opDecimal(value.c_str())));
    } else if (tag == "FLOAT") {
        // A value that doesn't start with a number is read as 0.
        const double d = std::strtod(value.c_str(), nullptr);
        // Beyond the single-precision range the value becomes infinite.
        float f;
        // Converting a double outside the float range is undefined in C++, so both ends are
        // handled before the cast.
        if (d > FLT_MAX)
            f = INFINITY;
        else if (d < -FLT_MAX)
            f = -INFINITY;
        else
            f = static_cast<float>(d);
        u32 bits;
        // Copies the bit pattern instead of converting the number: 1.0 is stored as 0x3F800000,
        // not as 1.
        std::memcpy(&bits, &f, sizeof bits);
        failed = exportSetVariableC(name.c_str(), kTagFloat, bits);
    } else if (tag == "STR") {
        // Without its quotes; a value too short to hold both is empty.
        const std::string text = value.size() >= 2 ? value.substr(1, value.size() - 2) : "";
        opDebug("TmpChr3 %s\n", text.c_str());
        // The text travels in the last argument and the numeric payload is 0. The first and last
        // characters were dropped without checking that they are quotes, so an unquoted hello is
        // stored as ell.
        failed = exportSetVariableC(name.c_str(), kTagString, 0, text.c_str());
    } else {
        return 1;
    }
    if (failed) opDebug("Error op_doeditexports, sel_func: exportStoreVariableByTag returned 1\n");
    return failed;
}

// The codes follow no order and have gaps, some of them used by other modules: 0x818A, for one,
// belongs to shipsetbridgeview. Check the other registrations before choosing a new one.
void intdataRegisterOperations() {
    interpretRegisterOperation(0x80A1, "createlib", opCreateLib);
    interpretRegisterOperation(0x80A2, "deletelib", opDeleteLib);
    interpretRegisterOperation(0x80A4, "addlibentry", opAddLibEntry);
    interpretRegisterOperation(0x80A5, "deletelibentry", opDeleteLibEntry);
    interpretRegisterOperation(0x8177, "arraynew", opArrayNew);
    interpretRegisterOperation(0x8173, "arrayadd", opArrayAdd);
    interpretRegisterOperation(0x8174, "arraysetelement", opArraySetElement);
    interpretRegisterOperation(0x8178, "arrayquery", opArrayQuery);
    interpretRegisterOperation(0x817A, "arraygetnumelements", opArrayGetNumElements);
    interpretRegisterOperation(0x8175, "arrayclear", opArrayClear);
    interpretRegisterOperation(0x8179, "arrayfree", opArrayFree);
    interpretRegisterOperation(0x8176, "arrayfreeall", opArrayFreeAll);
    interpretRegisterOperation(0x816A, "stringsGet", opStringsGet);
    interpretRegisterOperation(0x814F, "atoi", opAtoi);
    interpretRegisterOperation(0x818D, "strlen", opStrlen);
    interpretRegisterOperation(0x80FD, "op_random", opRandom);
    interpretRegisterOperation(0x80FC, "srand", opSrand);
    interpretRegisterOperation(0x8103, "filewrite", opFileWrite);
    interpretRegisterOperation(0x814D, "readlnfile", opReadLnFile);
    interpretRegisterOperation(0x8147, "saveexports", opSaveExports);
    interpretRegisterOperation(0x8148, "loadexports", opLoadExports);
    interpretRegisterOperation(0x814A, "doediexports", opDoEdiExports);
}
