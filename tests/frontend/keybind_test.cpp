// Key bindings: the binding file written and read back (the file's list
// numbers 2 and 3 are SHIFT and DIRECT), the load chain on entering space
// flight, the layouts' defaults and reserved keys, key names, the binding
// rows in group order, remapping and the help screen.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "frontend/key.h"
#include "frontend/keybind.h"
#include "frontend/keyfunc.h"
#include "frontend/scancode.h"
#include "frontend_fixture.h"
#include "host/files.h"
#include "krx/input/keyboard.h"

namespace fronttest {
namespace {

// A few names of the string database "zor_".
constexpr const char* kNames =
    "0=Menus\n1=Ship\n2=View\n3=Weapons\n4=Targets\n5=Helm\n"
    "421=on\n425=Zoom in\n432=Thrust up\n436=Pitch up\n441=Next ship\n448=Fire primary\n"
    "449=Tractor\n452=Cloak\n453=Disabling\n454=Help\n494=Alert menu\n496=Stations menu\n"
    "607=???\n611=Space\n612=F1\n623=F12\n624=Up arrow\n631=Page up\n633=Home\n634=Pad 0\n"
    "642=Pad 8\n"
    "651=Ctrl\n652=Alt\n653=Button 1\n667=Button 8\n678=Camera\n";

// Adds to the common fixture a string database with the names the key code looks up, then fills
// the function table and resets the lists. Expected names in these tests are therefore the ones in
// kNames, except where a name is not taken from the database.
class KeyBindTest : public FrontendTest {
protected:
    void SetUp() override {
        FrontendTest::SetUp();
        writeStrings(kNames);
        keyInitFunctionTable();
        keyReset();
    }
    // Three lists that belong to the test and are freed with it. They are never pushed on the key
    // stack, so nothing else releases them, and binding into them leaves the lists in use alone.
    struct Lists {
        KeyList* ascii = keyAllocList(kAsciiListSize);
        KeyList* direct = keyAllocList(kScanListSize);
        KeyList* shift = keyAllocList(kScanListSize);
        ~Lists() {
            keyFreeList(ascii);
            keyFreeList(direct);
            keyFreeList(shift);
        }
    };
    // A missing list gives -99, since -1 is already the value of an unbound key and would hide the
    // difference. The code must lie inside the list.
    static int at(const KeyList* list, int code) {
        return list ? list->entries[static_cast<size_t>(code)] : -99;
    }
    bool exists(const char* name) { return host::fileExists(name); }
};

// Key 72 is bound in both DIRECT and SHIFT with different functions, so lists swapped on writing
// or reading show up at once.
TEST_F(KeyBindTest, AFileWrittenReadsBackWithItsListNumbers) {
    Lists out;
    keyInstall(out.ascii, 'c', 121);
    keyInstall(out.direct, 72, 11);
    keyInstall(out.shift, 72, 7);
    keyInstall(out.direct, 267, 20);
    ASSERT_EQ(keyWriteBindings("custom.kbf", out.ascii, out.direct, out.shift), 1);
    EXPECT_FALSE(exists("custom.kbf.new")) << "written under a new name, then renamed";
    std::vector<std::string> lines;
    std::istringstream text(testsupport::readText(dir.file("custom.kbf")));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // A header and then one line for each key of each list, bound or not: 1 + 541 + 268 + 268 =
    // 1078. The position of a line therefore follows from its list and code.
    ASSERT_EQ(lines.size(), 1u + 541u + 268u + 268u);
    EXPECT_EQ(lines[0], "# Ostravel Pellumin Key Bindings (do not modify)");
    // A line holds the list number, the key code and the function, with -1 for an unbound key.
    EXPECT_EQ(lines[1], "1 0 -1");
    EXPECT_EQ(lines[1 + 'c'], "1 99 121");
    // DIRECT starts after the header and the 541 ASCII lines, so code 72 is at index 614. SHIFT
    // follows 268 lines later, which puts the same code at 882.
    EXPECT_EQ(lines[1 + 541 + 72], "3 72 11") << "the DIRECT list is list 3";
    EXPECT_EQ(lines[1 + 541 + 267], "3 267 20");
    EXPECT_EQ(lines[1 + 541 + 268 + 72], "2 72 7") << "the SHIFT list is list 2";

    // The types are cleared first so that the values checked at the end can only come from reading
    // the file, which gives each function the type of the list it is bound in.
    keySetFunctionListType(7, kListNone);
    keySetFunctionListType(11, kListNone);
    Lists in;
    ASSERT_EQ(keyReadBindings("custom.kbf", in.ascii, in.direct, in.shift), 1);
    EXPECT_EQ(in.ascii->entries, out.ascii->entries);
    EXPECT_EQ(in.direct->entries, out.direct->entries);
    EXPECT_EQ(in.shift->entries, out.shift->entries);
    EXPECT_EQ(keyFunction(7)->listType, kListShift);
    EXPECT_EQ(keyFunction(11)->listType, kListDirect);
    EXPECT_EQ(keyFunction(121)->listType, kListAscii);
}

// One bad line must not stop the reading: the valid lines after it still count. The file mixes
// keys outside their list, functions that do not exist, a line with a number missing and an
// unknown list number.
TEST_F(KeyBindTest, ALineThatIsNotABindingIsSkipped) {
    dir.write("custom.kbf",
              "# comment\n"
              "2 72 7\n"
              "3 72 7\n"
              "1 541 3\n"
              "3 268 3\n"
              "2 -1 3\n"
              "1 10 161\n"
              "1 11 -2\n"
              "1 12\n"
              "4 1 1\n"
              "1 13 -1\n"
              "1 65 22\n"
              "1 65 44\n");
    Lists in;
    // Bound beforehand so that the line "1 13 -1" has something to unbind.
    keyInstall(in.ascii, 13, 120);
    ASSERT_EQ(keyReadBindings("custom.kbf", in.ascii, in.direct, in.shift), 1);
    EXPECT_EQ(at(in.shift, 72), 7);
    EXPECT_EQ(at(in.direct, 72), 7);
    EXPECT_EQ(keyFunction(7)->listType, kListDirect) << "the later line";
    EXPECT_EQ(at(in.ascii, 10), -1);
    EXPECT_EQ(at(in.ascii, 11), -1);
    EXPECT_EQ(at(in.ascii, 13), -1) << "-1 unbinds";
    EXPECT_EQ(keyFunction(120)->listType, kListAscii) << "-1 leaves list types alone";
    EXPECT_EQ(at(in.ascii, 65), 44) << "a key bound twice: the later line wins";
    EXPECT_TRUE(logHas("Malformed KBF line: 1 12\n"));
    EXPECT_TRUE(logHas("Warn:illegal mask (4).\n"));
    EXPECT_TRUE(logHas("Key already installed 65 (A), overwriting.\n"));
    // The reader drops a key outside its list itself, before keyInstall() could log its own
    // message about it.
    EXPECT_FALSE(logHas("outside its key list"));
    // A long line is read in pieces of 79 characters.
    dir.write("long.kbf", std::string(79, ' ') + "1 66 22\n");
    // The 79 blanks make up the first piece and bind nothing; the second piece is then exactly "1
    // 66 22" and is read as a line of its own.
    Lists piece;
    keyReadBindings("long.kbf", piece.ascii, piece.direct, piece.shift);
    EXPECT_EQ(at(piece.ascii, 66), 22);
    EXPECT_EQ(keyReadBindings("missing.kbf", piece.ascii, piece.direct, piece.shift), 0);
    EXPECT_TRUE(logHas("Warning unable to open key bindings file missing.kbf for read.\n"));
}

// The chain is the custom file, then the layout's default file, then the built-in defaults, which
// are also written out as the default file. A custom file with only a comment ends the chain with
// nothing bound, while one of zero length is passed over.
TEST_F(KeyBindTest, TheLoadChainAsATable) {
    struct Case {
        const char* what;
        const char* custom;    // null: no file
        const char* defaults;  // the layout's default file; null: none
        int layout;
        int key, function;  // an ASCII binding that must hold afterwards
        bool created;       // the layout's default file written
    } cases[] = {
        {"no files: the built-in defaults, written to the default file", nullptr, nullptr, 0, 329,
         0, true},
        {"a header-only custom file binds nothing", "# only\n", nullptr, 0, 329, -1, false},
        {"an empty custom file counts as missing", "", "1 65 22\n", 0, 65, 22, false},
        {"the default file when there is no custom file", nullptr, "1 65 22\n", 0, 65, 22, false},
        {"the custom file wins", "1 65 44\n", "1 65 22\n", 0, 65, 44, false},
        {"German: the reverse speeds of its layout", nullptr, nullptr, 2, 167, 102, true},
        {"French: the digits set reverse speeds", nullptr, nullptr, 1, '1', 100, true},
        {"French: forward speeds on the unshifted row", nullptr, nullptr, 1, 233, 82, true},
    };
    const char* files[] = {"default.kbf", "defaultf.kbf", "defaultg.kbf"};
    for (const Case& c : cases) {
        // A default file created in one row would satisfy the next one, so all three names are
        // removed every time.
        for (const char* f : files) host::removeFile(f);
        host::removeFile("custom.kbf");
        // The layout comes before the name, because the name of the default file depends on it.
        kb_set_layout(c.layout);
        const std::string defaultName = optionsDefaultKbfName();
        if (c.custom) dir.write("custom.kbf", c.custom);
        if (c.defaults) dir.write(defaultName, c.defaults);
        debugLog().clear();
        keyLoadBindings();
        // Loading replaces the lists from the previous row instead of stacking on them, so the
        // depth stays at 1.
        EXPECT_EQ(keyStackDepth(), 1) << c.what;
        EXPECT_EQ(keyDispatchEnabled(), 1) << c.what;
        ASSERT_NE(keyDirectList(), nullptr) << c.what;
        ASSERT_NE(keyShiftList(), nullptr) << c.what;
        EXPECT_EQ(at(keyStackTop(), c.key), c.function) << c.what;
        EXPECT_EQ(logHas("Warning: default key bindings file not found...creating.\n"), c.created)
            << c.what;
        // The default file is there afterwards if the row supplied it or the chain created it. In
        // the header-only row neither holds, so no file may appear.
        EXPECT_EQ(exists(defaultName.c_str()), c.created || c.defaults) << c.what;
        EXPECT_EQ(exists("custom.kbf"), c.custom != nullptr) << "never written: " << c.what;
        if (c.created) {
            // What was written reads back as the defaults.
            Lists back;
            keyReadBindings(defaultName.c_str(), back.ascii, back.direct, back.shift);
            EXPECT_EQ(back.ascii->entries, keyStackTop()->entries) << c.what;
            EXPECT_EQ(back.direct->entries, keyDirectList()->entries) << c.what;
        }
    }
    // The last row left the French layout set, and the name follows it.
    EXPECT_EQ(optionsDefaultKbfName(), "defaultf.kbf");
}

TEST_F(KeyBindTest, TheDefaultsOfEveryLayout) {
    Lists lists;
    // A fresh set of lists takes the defaults directly, without files or the key stack.
    keySetDefaults(lists.ascii, lists.direct, lists.shift);
    // Function 20 is on both 256 and 56, so a function may hold several keys. The rows with -1 pin
    // keys that must stay free, such as 76 in SHIFT, on which the full stop must not act while
    // Shift is down.
    struct Case {
        const KeyList* list;
        int code, function;
    } cases[] = {
        {lists.ascii, 329, 0},   {lists.ascii, 9, 120},  {lists.ascii, 27, 33},
        {lists.ascii, 'W', 22},  {lists.ascii, 'a', 44}, {lists.ascii, '0', 90},
        {lists.ascii, 96, 91},   {lists.ascii, 64, 101}, {lists.ascii, 525, 117},
        {lists.direct, 256, 20}, {lists.direct, 56, 20}, {lists.direct, 29, 19},
        {lists.direct, 71, 4},   {lists.direct, 76, 15}, {lists.shift, 72, 7},
        {lists.shift, 77, 10},   {lists.shift, 76, -1},  {lists.direct, 184, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(at(c.list, c.code), c.function) << c.code;
}

// The rows test both sides of each edge: 315 is reserved, 316 is not, 317 is again up to 322, and
// 323 is free. Others depend on the layout: 64 is reserved in layout 0 but free in layout 2.
TEST_F(KeyBindTest, ReservedKeysAsATable) {
    struct Case {
        int layout;
        int code;
        bool reserved;
    } cases[] = {
        {0, '0', true},  {0, '9', true},  {0, 315, true},  {0, 316, false}, {0, 317, true},
        {0, 322, true},  {0, 323, false}, {0, 340, true},  {0, 341, false}, {0, 347, true},
        {0, 13, true},   {0, 529, true},  {0, 530, true},  {0, 531, false}, {0, 64, true},
        {0, 'a', false}, {2, 64, false},  {2, 167, true},  {1, 233, true},  {1, 167, true},
        {1, 130, false}, {3, 163, true},  {3, 156, false}, {4, 183, true},  {4, 250, false},
    };
    for (const Case& c : cases) {
        // The answer depends on the current layout, so it is set for every row.
        kb_set_layout(c.layout);
        EXPECT_EQ(optionsKeyIsReserved(c.code), c.reserved) << c.layout << " " << c.code;
    }
}

TEST_F(KeyBindTest, KeyNamesAsATable) {
    struct Case {
        bool scan;
        int code;
        const char* name;
    } cases[] = {
        {false, 'A', "A"},        {false, '~', "~"},       {false, 32, "Space"},
        {false, 315, "F1"},       {false, 390, "F12"},     {false, 327, "Home"},
        {false, 328, "Up arrow"}, {false, 512, "Pad 0"},   {false, 519, "Pad 8"},
        {false, 527, "Alt"},      {false, 528, "Ctrl"},    {false, 529, "Button 1"},
        {false, 540, "Button 8"}, {false, 600, "???"},     {false, 200, "???"},
        {true, 72, "Pad 8"},      {true, 82, "Pad 0"},     {true, 200, "UP"},
        {true, 205, "RGT"},       {true, 157, "Ctrl"},     {true, 184, "Alt"},
        {true, 256, "Button 1"},  {true, 267, "Button 8"}, {true, 30, "???"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.scan ? keyScanName(c.code) : keyAsciiName(c.code), c.name) << c.code;
}

TEST_F(KeyBindTest, BindingRowsFollowTheGroups) {
    Lists lists;
    keySetDefaults(lists.ascii, lists.direct, lists.shift);
    // Installed to prove a filter: the function has a normal key too, and only the row for this
    // reserved key must be left out.
    keyInstall(lists.ascii, '5', 121);  // a reserved key
    std::vector<KeyBinding> rows;
    const int count = keyBuildBindingList(&rows, lists.ascii, lists.direct, lists.shift);
    ASSERT_EQ(count, static_cast<int>(rows.size()));
    // The named functions bound in the English defaults: 31 typed keys (F1
    // and F3 are reserved, the speeds have no names), 13 held and 4 with
    // Shift.
    ASSERT_EQ(count, 48);
    std::vector<int> functions;
    for (const KeyBinding& r : rows) functions.push_back(r.function);
    // The groups in order (the help and full-view keys hold no place); a
    // function bound twice has its later key in its place.
    const std::vector<int> grouped = {45,  44,  41,  42,  43,  39,  46,  133, 2,   0,   1,  159,
                                      156, 158, 157, 160, 20,  19,  120, 22,  132, 121, 47, 36,
                                      115, 116, 35,  21,  117, 118, 119, 16,  17,  5,   6,  13,
                                      14,  12,  11,  15,  3,   4,   7,   8,   9,   10};
    // The 46 grouped places come first. The two rows left over are second keys of functions that
    // already have a place, so they stand at the end.
    EXPECT_EQ(std::vector<int>(functions.begin(), functions.begin() + 46), grouped);
    EXPECT_EQ(std::vector<int>(functions.begin() + 46, functions.end()), (std::vector<int>{20, 19}))
        << "the other keys of the two fire functions";
    EXPECT_STREQ(rows[0].keyName, "b");
    EXPECT_STREQ(rows[0].functionName, "Stations menu");
    EXPECT_STREQ(rows[9].keyName, "Page up");
    EXPECT_STREQ(rows[16].keyName, "Button 1");
    // Function 20 is bound to 256 and 56. The later key, 256, took the grouped place, and 56 is
    // one of the two rows at the end.
    EXPECT_EQ(rows[16].listType, kListDirect);
    EXPECT_EQ(rows[16].keyCode, 256);
    EXPECT_STREQ(rows[42].keyName, "<S>Pad 8");
    EXPECT_EQ(rows[42].listType, kListShift);
    // The type of a row is that of its function and not of the list where the key was found, so an
    // ASCII key can show DIRECT.
    EXPECT_EQ(rows[28].listType, kListDirect) << "keypad *: an ASCII key of a DIRECT function";
    for (const KeyBinding& r : rows) EXPECT_NE(r.keyCode == '5' && r.function == 121, true);
    // More group places than rows: the sort stops at the last row.
    std::vector<KeyBinding> few(rows.end() - 3, rows.end());
    // Three rows against many more places: the sort must stop when the rows run out, or it would
    // go past the end of the array.
    keySortBindingList(few.data(), static_cast<int>(few.size()));
    EXPECT_EQ(few.size(), 3u);
}

// Remapping moves a function to a new key, and whatever held that key goes to the old one, even
// across lists. A swap within ASCII: 121 leaves 'c' for 'f', and 132, which was on 'f', goes to
// 'c'.
TEST_F(KeyBindTest, RemapAsATable) {
    struct Change {
        // These numbers are list types and differ from those in a binding file, where 2 is SHIFT
        // and 3 is DIRECT.
        int list;  // 1 ASCII, 2 DIRECT, 3 SHIFT (list types)
        int code, function;
    };
    struct Case {
        const char* what;
        // In order: the new key's ASCII code, its scan code or -1 if it has none, whether Shift is
        // held, the function to move, and the type of the list it is in now.
        int a, s, shifted, f, type;
        // Only the keys named here are checked. Function 20 is also on 56, but the expected
        // changes show that the binding on 256 is the one that moves.
        std::vector<Change> after;
        int typeAfter;
        const char* log;
    } cases[] = {
        {"ASCII onto a bound ASCII key: the keys swap",
         'f',
         33,
         0,
         121,
         1,
         {{1, 'c', 132}, {1, 'f', 121}},
         1,
         ""},
        {"ASCII onto a free key: a move", 'x', 45, 0, 121, 1, {{1, 'c', -1}, {1, 'x', 121}}, 1, ""},
        {"ASCII onto a key held in DIRECT: the held bindings swap keys",
         518,
         71,
         0,
         121,
         1,
         {{1, 'c', -1}, {1, 518, 121}, {2, 46, 4}, {2, 71, -1}},
         1,
         ""},
        {"ASCII onto a key without a scan code: a move",
         533,
         -1,
         0,
         121,
         1,
         {{1, 'c', -1}, {1, 533, 121}},
         1,
         ""},
        {"DIRECT onto a DIRECT key: swap", 528, 29, 0, 20, 2, {{2, 256, 19}, {2, 29, 20}}, 2, ""},
        {"DIRECT, Shift held, onto a SHIFT key: the lists trade functions",
         519,
         72,
         1,
         20,
         2,
         {{2, 256, 7}, {3, 72, 20}},
         3,
         ""},
        {"SHIFT without Shift onto a DIRECT key",
         519,
         80,
         0,
         7,
         3,
         {{3, 72, 12}, {2, 80, 7}},
         2,
         ""},
        {"DIRECT onto a free key", 'x', 45, 0, 15, 2, {{2, 76, -1}, {2, 45, 15}}, 2, ""},
        {"DIRECT onto a key without a scan code is refused",
         533,
         -1,
         0,
         20,
         2,
         {{2, 256, 20}, {2, 56, 20}},
         2,
         "ERROR: key(533) has no scan code, func(20) not remapped.\n"},
        {"SHIFT onto a key without a scan code is refused",
         533,
         -1,
         1,
         7,
         3,
         {{3, 72, 7}},
         3,
         "ERROR: key(533) has no scan code, func(7) not remapped.\n"},
        {"a function not in its list",
         'x',
         45,
         0,
         23,
         1,
         {},
         1,
         "ERROR: func(23) missing from ASCII keylist!\n"},
        {"no list type",
         'x',
         45,
         0,
         23,
         0,
         {},
         0,
         "ERROR: invalid keylist type (0) for remapping.\n"},
    };
    for (const Case& c : cases) {
        Lists lists;
        keySetDefaults(lists.ascii, lists.direct, lists.shift);
        // Trades change the list types in the shared function table, so they are put back from the
        // slot table; otherwise one row would affect the next.
        for (int f = 0; f < kKeyFunctionCount; ++f)
            keySetFunctionListType(f, keySlotTable()[f].listType);
        debugLog().clear();
        // A copy, because keyRemap() writes the new type back through the pointer. A refused remap
        // must leave it as it was.
        int type = c.type;
        // The lists are passed as ASCII, SHIFT, DIRECT here, while keySetDefaults() takes DIRECT
        // before SHIFT. All have the same pointer type, so the compiler would not notice a mix-up.
        keyRemap(c.a, c.s, c.shifted, c.f, &type, lists.ascii, lists.shift, lists.direct);
        for (const Change& change : c.after) {
            const KeyList* list = change.list == 1   ? lists.ascii
                                  : change.list == 2 ? lists.direct
                                                     : lists.shift;
            EXPECT_EQ(at(list, change.code), change.function) << c.what << ": " << change.code;
        }
        EXPECT_EQ(type, c.typeAfter) << c.what;
        EXPECT_EQ(debugLog(), c.log) << c.what;
    }
    // The traded functions changed their list types.
    Lists lists;
    keySetDefaults(lists.ascii, lists.direct, lists.shift);
    int type = kListDirect;
    // The same trade as in the table: 20 goes to SHIFT 72 and 7 to DIRECT 256. Now the types kept
    // in the function table are checked as well, and both must have changed.
    keyRemap(519, 72, 1, 20, &type, lists.ascii, lists.shift, lists.direct);
    EXPECT_EQ(keyFunction(20)->listType, kListShift);
    EXPECT_EQ(keyFunction(7)->listType, kListDirect);
}

// What the help screen shows, one text: the title, then per group
// "[name]" and per function "label|name" ("-" where there is none).
std::string helpText() {
    const KeyHelpContents help = keyHelpContents();
    std::string shown = (help.titled ? help.title : "-") + "\n";
    // The group names, their flags and the rows of labels run side by side, so one index g serves
    // them all. A missing name prints as "-" and keeps its place.
    for (size_t g = 0; g < help.groupNames.size(); ++g) {
        shown += "[" + (help.groupNamed[g] ? help.groupNames[g] : "-") + "]\n";
        for (size_t i = 0; i < help.labels[g].size(); ++i)
            shown += help.described[g][i] ? help.labels[g][i] + "|" + help.names[g][i] + "\n"
                                          : std::string("-|-\n");
    }
    return shown;
}

TEST_F(KeyBindTest, TheHelpScreenShowsEveryGroupsKeys) {
    keyLoadBindings();
    // Function 121 also has its typed key, but the help is expected to show the held one, " Alt",
    // for it.
    keyInstall(keyDirectList(), 184, 121);  // Right Alt reads as Alt
    keyInstall(keyStackTop(), 'v', -1);     // the sub-target menu unbound
    const std::string shown = helpText();
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "Help");
    // Short key names are padded on the left to four characters before the colon, longer ones stay
    // whole. find() looks for a part of the text, so "Pad 8:" also occurs inside "<S>Pad 8:"; the
    // function name after it tells the two apart.
    for (const char* line :
         {"[Menus]\n", "   b:  |Stations menu\n", "   a:  |Alert menu\n", "[View]\n",
          "Page up:  |Zoom in\n", "[Weapons]\n", " Alt:  |Fire primary\n", "[Ship]\n",
          " Alt:  |Cloak\n", "[Targets]\n", "Pad 0:  |Next ship\n", "[Helm]\n",
          "<S>Pad 8:  |Thrust up\n", "Pad 8:  |Pitch up\n"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << shown;
    EXPECT_NE(shown.find("-|-\n"), std::string::npos) << "an unbound function";
}

}  // namespace
}  // namespace fronttest
