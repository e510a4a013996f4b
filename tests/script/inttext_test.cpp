// Tokens: found whole and by value, empty tokens, the end of the text.
#include "script_fixture.h"

#include <string>

#include "script/inttext.h"

namespace scripttest {

namespace {

using InttextTest = LibraryTest;

TEST_F(InttextTest, TokensAsATable) {
    struct Case {
        const char* text;
        const char* previous;  // a quoted text or 0
        const char* result;
    };
    const Case cases[] = {
        {"a,b,c", "0", "h:a"},
        {"a,b,c", "\"a\"", "h:b"},
        {"a,b,c", "\"b\"", "h:c"},
        {"a,b,c", "\"c\"", "i:0"},
        {"a,,b", "\"a\"", "h:"},      // an empty token
        {"a,b,a,c", "\"a\"", "h:b"},  // by value: c is never reached
        {"ab,b", "\"b\"", "i:0"},     // inside ab does not count; b is the last
        {"a,b", "\"z\"", "i:0"},      // no such token
        {"", "0", "h:"},
        {",x", "0", "h:"},
        {"a,b", "\"\"", "i:0"},  // an empty token is never found
    };
    for (const Case& c : cases) {
        traces().clear();
        start(std::string(".main\n    push \"") + c.text + "\"\n    push " + c.previous +
              "\n    push 44\n    tokenize\n    trace\n.end\n");
        EXPECT_EQ(traces(), std::vector<std::string>{c.result}) << c.text << " " << c.previous;
    }
}

TEST_F(InttextTest, TokenizeChecksItsArguments) {
    struct Case {
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {"push \"a\"\npush 0\npush \",\"\ntokenize", "Error, invalid arg 3 to tokenize."},
        {"push \"a\"\npush 1\npush 44\ntokenize",
         "Error, invalid arg 2 to tokenize. (only accept 0 for int value)"},
        {"push \"a\"\npush 1.0\npush 44\ntokenize", "Error, invalid arg 2 to tokenize. (string)"},
        {"push 7\npush 0\npush 44\ntokenize", "Error, invalid arg 1 to tokenize."},
    };
    for (const Case& c : cases) {
        clearDebug();
        ScriptProgram* p = start(std::string(".main\n") + c.body + "\n.end\n");
        EXPECT_TRUE(p->flags & kProgFailed) << c.body;
        EXPECT_TRUE(debugHas(std::string("Error during execution: ") + c.error + "\n")) << c.body;
    }
}

TEST_F(InttextTest, FindTokenFindsWholeOccurrences) {
    EXPECT_EQ(intlibFindToken("ab,b", "b", ','), 3u);
    EXPECT_EQ(intlibFindToken("b,ab", "b", ','), 0u);
    EXPECT_EQ(intlibFindToken("bb,b", "b", ','), 3u);
    EXPECT_EQ(intlibFindToken("abc", "b", ','), std::string_view::npos);
    EXPECT_EQ(intlibFindToken("x;y", "y", ';'), 2u);
    EXPECT_EQ(intlibFindToken("x", "", ','), std::string_view::npos);
}

}  // namespace

}  // namespace scripttest
