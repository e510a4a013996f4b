// Script movies against the movie player's stand-in (the script sounds
// are tested with the sound layer).
#include "scriptops_fixture.h"

#include <string>

#include "frontend/dialog.h"
#include "media/movie.h"

namespace scriptopstest {

namespace {

using IntmovieTest = GameOpsTest;

TEST_F(IntmovieTest, MovieNamesGetTheirExtensionAndFitTheBuffers) {
    const std::string long227(223, 'm');  // with ".rpf": 227 characters
    const std::string long99(95, 'm');    // with ".rpf": 99
    struct Case {
        std::string body;
        std::string call;
        std::string error;
    };
    const Case cases[] = {
        {"push \"intro\"\nplaymovie", "moviePlay(intro.rpf)", ""},
        {"push \"intro.flc\"\nplaymovie", "moviePlay(intro.flc)", ""},
        {"push \"" + long227 + "\"\nplaymovie", "moviePlay(" + long227 + ".rpf)", ""},
        {"push \"" + long227 + "m\"\nplaymovie", "", "Error playing movie"},
        {"push 3\nplaymovie", "", "Invalid arg given to playmovie"},
        {"push \"intro\"\npush 1\npush 2\npush 3\npush 4\nplaymovierect",
         "moviePlayRect(intro.rpf,1,2,3,4)", ""},
        {"push \"" + long99 + "\"\npush 1\npush 2\npush 3\npush 4\nplaymovierect",
         "moviePlayRect(" + long99 + ".rpf,1,2,3,4)", ""},
        {"push \"" + long99 + "m\"\npush 1\npush 2\npush 3\npush 4\nplaymovierect", "",
         "Error playing movie"},
        {"push 5\nsetmovieflags", "movieSetFlags(5)", ""},
        {"stopmovie", "movieAbort()", ""},
    };
    for (const Case& c : cases) {
        movieStandIn().calls.clear();
        EXPECT_EQ(errorOf(c.body), c.error) << c.body;
        const std::vector<std::string> expected =
            c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call};
        EXPECT_EQ(movieStandIn().calls, expected) << c.body;
    }
    movieStandIn().playResult = 1;
    movieStandIn().flagsResult = 1;
    EXPECT_EQ(errorOf("push \"intro\"\nplaymovie"), "Error playing movie");
    EXPECT_EQ(errorOf("push \"i\"\npush 1\npush 2\npush 3\npush 4\nplaymovierect"),
              "Error playing movie");
    EXPECT_EQ(errorOf("push 1\nsetmovieflags"), "Error setting movie flags\n");
}

TEST_F(IntmovieTest, TheProgramWaitsWhileAMoviePlaysOrASecondDialogLevelIsOpen) {
    movieStandIn().playing = 1;
    ScriptProgram* p = start(R"(
.main
    push "intro"
    playmovie
    push "after"
    trace
.end
)");
    for (int i = 0; i < 3; ++i) frames(1);
    EXPECT_TRUE(traces().empty());
    movieStandIn().playing = 0;
    dialogStandIn().level = 1;
    frames(2);
    EXPECT_TRUE(traces().empty());
    dialogStandIn().level = 0;
    frames(1);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:after"});
    EXPECT_FALSE(p->flags & kProgFailed);
}

TEST_F(IntmovieTest, StopMovieEndsTheSlice) {
    start(R"(
.main
    stopmovie
    push "next"
    trace
.end
)");
    EXPECT_TRUE(traces().empty());
    frames(1);
    EXPECT_EQ(traces(), std::vector<std::string>{"s:next"});
}

}  // namespace

}  // namespace scriptopstest
