// The sdl back-end's display: the software display system with a presenter
// that shows the front surface in a window. The picture keeps the mode's
// aspect ratio (letterboxed) and is scaled with nearest or linear
// filtering. The window appears when the first display mode is set.
//
// By default the picture goes to the window's own surface (converted to its
// format and scaled in software, with SDL's framebuffer acceleration off),
// so no GL library is loaded: a quick start and a small process. An SDL
// renderer (which may load GL) is used instead when the options ask for it;
// install() takes that from the environment variable ZOR_PRESENTER set to
// "renderer".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/soft_display.h"
#include "host/types.h"

namespace host::sdl {

struct DisplayOptions {
    int windowScale = 1;      // initial window size: 640x480 times this
    bool linear = false;      // linear instead of nearest scaling
    bool fullscreen = false;  // borderless full-screen window on the desktop
    bool renderer = false;    // present through an SDL renderer
};

class SdlPresenter final : public Presenter {
public:
    SdlPresenter();
    ~SdlPresenter() override;
    void setOptions(const DisplayOptions& o) { options_ = o; }
    void modeChanged(int width, int height, int bits) override;
    // Shows the front surface; a frame the window shows already (the same
    // pixels, palette and window size) is not drawn again. present() takes
    // the whole frame as changed; presentChanged() looks only at `changed`
    // (nothing at all when it is empty) and sends the display only the
    // rectangle that differs.
    void present(const LockedSurface& front, const PaletteEntry* palette) override;
    void presentChanged(const LockedSurface& front, const PaletteEntry* palette,
                        const SurfaceRect& changed) override;
    // The next frame is drawn whatever the window shows (it was exposed).
    void redrawNext();
    // The window's caption: set now when the window exists, and used when
    // it is made.
    void setTitle(std::string_view title);
    // The caption the window shows ("" without a window).
    std::string windowTitle() const;
    // Resizes the window as its user would (tests).
    void setWindowSize(int width, int height);
    // Reads the window's picture back as RGB 565 values (the last presented
    // picture, drawn again through a renderer); false when nothing has been
    // presented.
    bool readBack(std::vector<u16>& out, int& width, int& height);
    // Frames drawn into the window.
    u64 presentCount() const { return presents_; }

private:
    bool ensureWindow(int width, int height);
    enum class Shown { Failed, Unchanged, Drawn };
    Shown presentToSurface(const LockedSurface& front, const PaletteEntry* palette,
                           const SurfaceRect& changed);
    bool presentToRenderer(const LockedSurface& front, const PaletteEntry* palette);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    DisplayOptions options_;
    u64 presents_ = 0;
};

// Sets the options used when the window is made.
void setDisplayOptions(const DisplayOptions& options);

// Whether the window's display has gone (its X server ended or the
// connection broke). Xlib meets that in any call and, left alone, exits
// from inside the call, where the exit's clean-up meets the dead
// connection again. Under X the presenter hands Xlib a handler of its
// own: it writes a line to standard error, marks the display lost and
// ends the game through the host's exit with status 1; from then on the
// back-end touches the display no more.
bool displayLost();
// The installed back-end's display system and presenter (null when the sdl
// back-end is not installed).
SoftDisplaySystem* displaySystem();
SdlPresenter* presenter();

}  // namespace host::sdl
