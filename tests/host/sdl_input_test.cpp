// The sdl window's events as the game sees them: losing the input focus
// lets go of the keyboard and the mouse but leaves the game running (two
// players' windows on one desktop); minimizing and restoring the window
// put the application aside and back.
#include <gtest/gtest.h>

#include <vector>

#include "host/input.h"
#include "host/sdl/sdl.h"
#include "host/sdl/sdl_input.h"

namespace {

class SdlInputTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host::sdl::install()); }
    void TearDown() override { host::sdl::uninstall(); }

    static void windowEvent(SDL_WindowEventID id) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = static_cast<Uint8>(id);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // The messages the pump posted since the last call.
    static std::vector<host::WindowMessage> messages(host::sdl::SdlInput& input) {
        input.pumpEvents();
        std::vector<host::WindowMessage> out;
        host::WindowMessage m;
        while (input.pump.next(m)) out.push_back(m);
        return out;
    }
};

TEST_F(SdlInputTest, TheFocusMovesTheDevicesOnlyAndMinimizingPutsTheGameAside) {
    host::sdl::SdlInput input;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_TRUE(messages(input).empty()) << "the game goes on without the focus";
    EXPECT_FALSE(input.foreground());
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_TRUE(messages(input).empty());
    EXPECT_TRUE(input.foreground());

    struct Case {
        SDL_WindowEventID event;
        int active;
    };
    for (const Case c : {Case{SDL_WINDOWEVENT_MINIMIZED, 0}, Case{SDL_WINDOWEVENT_RESTORED, 1}}) {
        windowEvent(c.event);
        const std::vector<host::WindowMessage> posted = messages(input);
        ASSERT_EQ(posted.size(), 1u) << c.event;
        EXPECT_EQ(posted[0].kind, host::WindowMessageKind::Activate);
        EXPECT_EQ(posted[0].active, c.active);
    }
}

// Right after SDL's wait has read the window system's queue, a pump takes
// what SDL's queue holds without reading the system's again: nothing
// queued is lost or held back, SDL's own end-of-poll mark included.
TEST_F(SdlInputTest, APumpRightAfterAWaitTakesWhatSdlQueued) {
    host::sdl::SdlInput input;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_WaitEventTimeout(nullptr, 1);  // leaves SDL's end-of-poll mark queued
    input.notePumped();
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    const std::vector<host::WindowMessage> posted = messages(input);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].active, 0);
    EXPECT_EQ(posted[1].active, 1);
    EXPECT_TRUE(messages(input).empty());
}

}  // namespace
