// The operators on typed values, one row per rule of the mixed-type table.
#include "script_fixture.h"

namespace scripttest {

namespace {

struct OpCase {
    const char* code;    // leaves one value on the stack, traced afterwards
    const char* expect;  // the traced value, or "!message" for a script error
};

const OpCase kCases[] = {
    // Comparisons: numbers as numbers, integers as signed integers.
    {"push 3\npush 5\nlt", "i:1"},
    {"push -1\npush 1\nlt", "i:1"},
    {"push 2\npush 2.0\neq", "i:1"},
    {"push 2.5\npush 2\ngt", "i:1"},
    {"push 16777217\npush 16777216.0\ngt", "i:1"},
    {"push 4\npush 4\nle", "i:1"},
    {"push 4\npush 5\nge", "i:0"},
    {"push 4\npush 5\nne", "i:1"},
    // Two strings: byte by byte, as unsigned characters, either kind.
    {"push \"abc\"\npush \"abd\"\nlt", "i:1"},
    {"push \"\\xff\"\npush \"a\"\ngt", "i:1"},
    {"push \"ab\"\npush \"c\"\nadd\npush \"abc\"\neq", "i:1"},
    // A string and a float: the float as "%.05f", in operand order.
    {"push \"1.50000\"\npush 1.5\neq", "i:1"},
    {"push 1.5\npush \"1.5\"\neq", "i:0"},
    {"push 1.5\npush \"1.6\"\nlt", "i:1"},
    // A string and a non-zero integer: the integer as "%d".
    {"push \"10\"\npush 9\nlt", "i:1"},
    {"push 9\npush \"10\"\ngt", "i:1"},
    {"push \"42\"\npush 42\neq", "i:1"},
    // A string and the integer 0: the string's offset against 0.
    {"push \"first\"\npush 0\neq", "i:1"},
    {"push \"a\"\npop\npush \"b\"\npush 0\neq", "i:0"},
    {"push \"a\"\npop\npush \"b\"\npush 0\ngt", "i:1"},
    {"push 0\npush \"a\"\nlt", "i:0"},

    // Addition: integers, overflow into a float, mixed numbers, texts.
    {"push 2\npush 3\nadd", "i:5"},
    {"push 2147483647\npush 1\nadd", "f:2147483648"},
    {"push -2147483647\npush -1\nadd", "f:-2147483648"},
    {"push -2147483647\npush 0\nadd", "i:-2147483647"},
    {"push 1\npush 0.5\nadd", "f:1.5"},
    {"push 0.25\npush 0.5\nadd", "f:0.75"},
    {"push \"abc\"\npush 1.5\nadd", "h:abc1.50000"},
    {"push \"a\"\npush 7\nadd", "h:a7"},
    {"push \"a\"\npush \"b\"\nadd", "h:ab"},
    {"push 7\npush \"x\"\nadd", "h:7x"},
    {"push 1.5\npush \"x\"\nadd", "h:1.50000x"},

    // Subtraction, multiplication, division.
    {"push -2147483647\npush 1\nsub", "i:-2147483648"},
    {"push -2147483648\npush 1\nsub", "i:2147483647"},
    {"push 7.5\npush 2\nsub", "f:5.5"},
    {"push 7\npush 0.5\nsub", "f:6.5"},
    {"push \"x\"\npop\npush 5\npush \"y\"\nsub", "i:3"},
    {"push 6\npush 7\nmul", "i:42"},
    {"push 65536\npush 65536\nmul", "i:0"},
    {"push 2147483647\npush 2\nmul", "i:-2"},
    {"push 1.5\npush 4\nmul", "f:6"},
    {"push -7\npush 2\ndiv", "i:-3"},
    {"push 7\npush 2.0\ndiv", "f:3.5"},
    {"push -2147483648\npush -1\ndiv", "i:-2147483648"},
    {"push 1\npush 0\ndiv", "!Division (DIV) by zero"},
    {"push 1.0\npush -0.0\ndiv", "!Division (DIV) by zero"},
    {"push 1\npush 0.0\ndiv", "!Division (DIV) by zero"},
    {"push 2.0\npush 0\ndiv", "!Division (DIV) by zero"},

    // Modulo.
    {"push -7\npush 2\nmod", "i:-1"},
    {"push 7\npush -2\nmod", "i:1"},
    {"push -2147483648\npush -1\nmod", "i:0"},
    {"push 7.0\npush 2\nmod", "!Trying to MOD a float"},
    {"push 7\npush 2.0\nmod", "!Trying to MOD with a float"},
    {"push 7\npush 0\nmod", "!Division (MOD) by zero"},

    // Logic: strings are true, floats unless zero of either sign.
    {"push \"\"\npush 1\nand", "i:1"},
    {"push -0.0\npush 1\nand", "i:0"},
    {"push 0.5\npush 0\nor", "i:1"},
    {"push 0\npush 0.0\nor", "i:0"},
    {"push -0.0\nnot", "i:0"},
    {"push 0.0\nnot", "i:1"},
    {"push 0\nnot", "i:1"},

    // Bitwise: floats truncated first; A must be a number.
    {"push 12\npush 10\nbwand", "i:8"},
    {"push 12\npush 10\nbwor", "i:14"},
    {"push 12\npush 10\nbwxor", "i:6"},
    {"push 12.9\npush 10\nbwand", "i:8"},
    {"push 12\npush 10.7\nbwor", "i:14"},
    {"push \"x\"\npush 1\nbwand", "!Invalid type given to bwand, 9001"},
    {"push 0\nbwnot", "i:-1"},
    {"push 1.0\nbwnot", "i:-1065353217"},

    // floor, negate.
    {"push 2.7\nfloor", "i:2"},
    {"push -2.7\nfloor", "i:-2"},
    {"push 5\nfloor", "i:5"},
    {"push 3e10\nfloor", "i:-2147483648"},
    {"push \"x\"\nfloor", "!Invalid arg given to floor()"},
    {"push \"a\"\npush \"b\"\nadd\nfloor", "h:ab"},  // a heap string goes back
    {"push \"a\"\npush \"b\"\nadd\nfloor\ndup\nadd", "h:abab"},
    {"push 5\nnegate", "i:-5"},
    {"push -2147483648\nnegate", "i:-2147483648"},
    {"push 1.0\nnegate", "i:-1065353216"},

    // Flow and stack shuffles.
    {"push 7\npush 1\njz_keep", "i:7"},
    {"push skip\npush 0\njz_keep\npush 1\nskip:\npush 2", "i:2"},
    {"push skip\npush 0\njz\npush 1\nskip:\npush 2", "i:2"},
    {"push 1\npush 2\nswap\npop", "i:2"},
    {"push 5\ndup\nadd", "i:10"},
    {"push 1\npush 2\npush 3\npush 2\ndump", "i:1"},
    {"push 4\nto_return\npush 5\nto_return\nswap_return\nfrom_return\nfrom_return\nsub", "i:-1"},
    {"push 9\nto_return\npop_return\npush 3", "i:3"},
    {"push 0\nfetch_proc_address", "i:0"},
    {"push \"a\"\npush \"b\"\nadd\ndup\nadd", "h:abab"},
};

class OperatorTest : public ScriptTest, public testing::WithParamInterface<OpCase> {};

TEST_P(OperatorTest, Row) {
    const OpCase& c = GetParam();
    ScriptProgram* p = load(std::string(".main\n") + c.code + "\ntrace\n.end\n");
    ASSERT_NE(p, nullptr);
    interpretAddProgram(p);
    interpretRun(p, -1);
    if (c.expect[0] == '!') {
        EXPECT_TRUE(traces().empty());
        EXPECT_EQ(p->flags & (kProgFinished | kProgFailed), kProgFinished | kProgFailed);
        EXPECT_TRUE(debugHas(std::string("Error during execution: ") + (c.expect + 1) + "\n"))
            << debugText();
    } else {
        EXPECT_EQ(traces(), std::vector<std::string>{c.expect}) << c.code << "\n" << debugText();
        EXPECT_FALSE(p->flags & kProgFailed) << debugText();
        EXPECT_EQ(p->dataTop, 0u);
        EXPECT_EQ(p->returnTop, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, OperatorTest, testing::ValuesIn(kCases));

}  // namespace

}  // namespace scripttest
