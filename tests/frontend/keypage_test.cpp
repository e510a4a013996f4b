// The key page of the options, run inside the main menu: moving the
// selection, remapping a row by Enter or a click with the key that
// follows, Esc and reserved keys while waiting, a key without a scan code
// for a held-key row, the defaults button without a default file,
// "custom.kbf" written on leaving and the keys installed at once in
// flight, and the page's picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/key.h"
#include "frontend/keybind.h"
#include "frontend/keypage.h"
#include "krx/input/input.h"
#include "options_fixture.h"
#include "shell/paths.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "support/test_support.h"

namespace menutest {
namespace {

using wmtest::scan::kEnter;
using wmtest::scan::kEscape;
using wmtest::scan::of;

// Three lists, freed at the end.
struct Lists {
    KeyList* ascii = keyAllocList(kAsciiListSize);
    KeyList* direct = keyAllocList(kScanListSize);
    KeyList* shift = keyAllocList(kScanListSize);
    ~Lists() {
        keyFreeList(ascii);
        keyFreeList(direct);
        keyFreeList(shift);
    }
    int at(int listType, int code) const {
        const KeyList* list = listType == kListAscii    ? ascii
                              : listType == kListDirect ? direct
                                                        : shift;
        return list->entries[static_cast<size_t>(code)];
    }
};

class KeyPageTest : public OptionsTest {
protected:
    void SetUp() override {
        OptionsTest::SetUp();
        // The rows the page shows with the built-in defaults.
        Lists lists;
        keySetDefaults(lists.ascii, lists.direct, lists.shift);
        keyBuildBindingList(&rows, lists.ascii, lists.direct, lists.shift);
        half = (static_cast<int>(rows.size()) + 1) / 2;
    }

    // Runs the key page; after the scheduled input, Esc goes back to the
    // video page and the menu resumes.
    void runKeys() {
        key(kEscape, 200);
        then([] { menuSetResultCode(kMenuResultResume); }, 100);
        runMenu(kMenuOptionsSet, kPageKeyOptions);
    }
    int rowOf(int function) const {
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].function == function) return static_cast<int>(r);
        ADD_FAILURE() << "no row of function " << function;
        return 0;
    }
    // A click on a row's name.
    void clickRow(int row) {
        const int column = row < half ? 0 : 1;
        click(kKeyColumnLeft + kKeyColumnWidth * column + 40,
              kKeyRowsTop + kKeyRowHeight * (row - column * half) + 5);
    }
    // "custom.kbf" read back.
    bool readCustom(Lists* lists) {
        return keyReadBindings(gameResolvePath(kCustomBindings), lists->ascii, lists->direct,
                               lists->shift) != 0;
    }

    std::vector<KeyBinding> rows;
    int half = 0;
};

// The arrows move the selection within 0 ... rows - 1; Left and Right
// jump between the columns' same rows.
TEST_F(KeyPageTest, TheArrowsMoveTheSelection) {
    using namespace wmtest::scan;
    const int last = static_cast<int>(rows.size()) - 1;
    struct Case {
        u8 scan;
        int selection;
    };
    const Case cases[] = {
        {kUp, 0},              // already at the top
        {kDown, 1},            //
        {kRight, 1 + half},    // the same row of the right column
        {kUp, half},           // the right column's top
        {kLeft, 0},            // back to the left column's top
        {kRight, half},        //
        {kRight, last},        // held at the last row
        {kDown, last},         //
        {kLeft, last - half},  //
    };
    std::vector<int> seen;
    for (const Case& c : cases) {
        key(c.scan, 60);
        then([&] { seen.push_back(optionsKeymapSelection()); }, 40);
    }
    runKeys();
    ASSERT_GT(half, 2);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], cases[i].selection) << i;
}

// Enter on a row waits for a key, reserved keys ignored; leaving writes
// "custom.kbf" with the new key. Outside flight the game's keys stay.
TEST_F(KeyPageTest, EnterRemapsTheSelectedRowAndLeavingWritesCustomKbf) {
    const int row = rowOf(44);  // the alert menu, on 'a'
    for (int i = 0; i < row; ++i) key(wmtest::scan::kDown, 30);
    key(kEnter, 60);
    key(of('1'), 80);  // a speed key: reserved
    key(of('k'), 80);
    int boundK = -1;
    then([&] { boundK = optionsKeymapList(kListAscii)->entries['k']; }, 60);
    runKeys();
    EXPECT_EQ(boundK, 44);
    Lists custom;
    ASSERT_TRUE(readCustom(&custom));
    EXPECT_EQ(custom.at(kListAscii, 'k'), 44);
    EXPECT_EQ(custom.at(kListAscii, 'a'), -1);
    EXPECT_EQ(custom.at(kListAscii, '1'), 81) << "the reserved key kept its own function";
    EXPECT_EQ(keyStackTop()->entries['k'], -1) << "not in flight: the game's lists stay";
    EXPECT_NE(wintest::debugLog().find("Warning2: default key bindings file not found"),
              std::string::npos);
}

// Esc while the page waits for a key keeps the row's key.
TEST_F(KeyPageTest, EscWhileWaitingKeepsTheKey) {
    clickRow(rowOf(44));
    key(kEscape, 80);
    runKeys();
    Lists custom, defaults;
    ASSERT_TRUE(readCustom(&custom));
    keySetDefaults(defaults.ascii, defaults.direct, defaults.shift);
    EXPECT_EQ(custom.ascii->entries, defaults.ascii->entries);
    EXPECT_EQ(custom.direct->entries, defaults.direct->entries);
    EXPECT_EQ(custom.shift->entries, defaults.shift->entries);
}

// A held-key row (DIRECT) cannot take a key without a scan code (the
// joystick's hat): the binding stays.
TEST_F(KeyPageTest, AKeyWithoutAScanCodeIsRefusedForAHeldKeyRow) {
    const int row = rowOf(4);  // a DIRECT function, on the keypad's 7
    ASSERT_EQ(rows[static_cast<size_t>(row)].listType, kListDirect);
    clickRow(row);
    then([] { input_push_key(533); }, 80);  // the hat forward
    runKeys();
    Lists custom;
    ASSERT_TRUE(readCustom(&custom));
    EXPECT_EQ(custom.at(kListDirect, 71), 4);
    EXPECT_NE(wintest::debugLog().find("has no scan code"), std::string::npos);
}

// The defaults button without a default file takes the built-in keys,
// never a page of unbound functions.
TEST_F(KeyPageTest, TheDefaultsButtonWithoutADefaultFileTakesTheBuiltInKeys) {
    {
        Lists mine;
        keySetDefaults(mine.ascii, mine.direct, mine.shift);
        mine.ascii->entries['a'] = -1;
        mine.ascii->entries['k'] = 44;
        ASSERT_EQ(
            keyWriteBindings(gameResolvePath(kCustomBindings), mine.ascii, mine.direct, mine.shift),
            1);
    }
    int beforeK = -1, afterK = -1;
    size_t shown = 0;
    then([&] { beforeK = optionsKeymapList(kListAscii)->entries['k']; }, 100);
    click(144 + 85, 384 + 13);
    then(
        [&] {
            afterK = optionsKeymapList(kListAscii)->entries['k'];
            shown = optionsKeymapRows().size();
        },
        100);
    runKeys();
    EXPECT_EQ(beforeK, 44) << "the page read custom.kbf";
    EXPECT_EQ(afterK, -1);
    EXPECT_EQ(shown, rows.size());
    Lists custom, defaults;
    ASSERT_TRUE(readCustom(&custom));
    keySetDefaults(defaults.ascii, defaults.direct, defaults.shift);
    EXPECT_EQ(custom.ascii->entries, defaults.ascii->entries);
    EXPECT_FALSE(testsupport::readText(dir.file("default.kbf")).size() > 0)
        << "the page writes no default file";
}

// In flight the page's keys are the game's as soon as it is left.
TEST_F(KeyPageTest, InFlightTheNewKeysWorkAtOnce) {
    flying(true);
    ShipRecord* ship = shipAlloc();
    shipSetPlayerPointer(ship);
    clickRow(rowOf(44));
    key(of('k'), 80);
    runKeys();
    shipSetPlayerPointer(nullptr);
    shipFree(ship);
    ASSERT_NE(keyStackTop(), nullptr);
    EXPECT_EQ(keyStackTop()->entries['k'], 44);
    EXPECT_EQ(keyStackTop()->entries['a'], -1);
    ASSERT_NE(keyDirectList(), nullptr);
    EXPECT_EQ(keyDirectList()->entries[71], 4);
}

TEST_F(KeyPageTest, ThePageMatchesItsPicture) {
    key(wmtest::scan::kDown, 60);
    key(wmtest::scan::kRight, 60);
    capture("keys", 200, "key remap");
    runKeys();
    EXPECT_MATCHES_REFERENCE("frontend/options_keys.png", captured("keys"));
}

}  // namespace
}  // namespace menutest
