// A fixture for the dialogs and crew messages: the script windows'
// fixture on a 640 x 480 8-bit screen (grey colour table, buttons linked,
// scripted mouse and keys on the fake clock), the game fonts 100-104
// (lower-case letters only, each font wider and taller than the last), the
// string database "zor_", the sound layer on the null device with the
// voice layer in space flight, the FLC player, the data paths for pictures
// and strings, the game's pause seen through the front end's hook, and a
// frame tick in the input poll (the voice update with the message queue,
// the sound service, the window update with the movie step, the timed
// events while the game runs, the registered outputs' timers). Media files are written where the
// data paths look.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontend/dialog.h"
#include "script/intrpret.h"
#include "toolkit/window_fixture.h"

namespace dialogtest {

// What the front end asked of the game: pause(1) and pause(0) in order.
std::vector<int>& pauses();
// Media callbacks in order ("cb:NAME"), and notes of procedures ("p3").
std::vector<std::string>& heard();
// With box skipping on, the frame tick answers every reply or message box
// it sees (outside the option window) with a space, noting the reply to
// run: the replies whose box came up, in order.
std::vector<int>& shownReplies();
void skipBoxes(bool on);
// The reply to run of the top level, or null.
const SayReplyView* replyToRun(const std::vector<SayLevelView>& levels);

class DialogFixture : public wintest::WindowFixture {
public:
    std::vector<u8> screenBytes() { return screen(); }

protected:
    WmModeFunction mode() override { return video_mode_640x480; }
    void SetUp() override;
    void TearDown() override;

    // The string database "zor_" with these entries.
    void strings(const std::map<int, std::string>& entries);
    // A spoken line of `ms` milliseconds under the name's "%s.msf" path.
    void sound(const std::string& name, int ms);
    // A movie of `frames` frames under the name's movie path.
    void movie(const std::string& name, int frames);
    // A picture (the grey palette) under the name's "%s.gfx" path, or a
    // data name's path.
    void picture(const std::string& name, int width, int height, u8 fill);
    void pictureFile(const std::string& dataName, int width, int height,
                     const std::vector<u8>& pixels);
    // The "fullscreen" window over the whole screen, current.
    int fullscreen();

    // A program whose procedures 1-6 note "pN" (with their argument, when
    // they get one: "pN:TEXT"); procedure 7 is the media callback
    // ("cb:NAME"); procedure 8 goes to the reply named "next"; procedure 9
    // calls sayEnd (which must fail inside an option).
    ScriptProgram* program();

    // The choice function: asked whenever the option window is up, with
    // the reply to run; the index it gives is chosen by moving the pointer
    // over the option and releasing the button there (-1: not yet).
    void choose(std::function<int(const SayReplyView& reply)> chooser);

    // An 8-bit picture of the screen, and the screen's bytes.
    std::vector<u8> screenPicture();
    int frameTicks() const;
};

}  // namespace dialogtest
