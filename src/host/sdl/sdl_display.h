// The sdl back-end's display: the software display system with a presenter
// that shows the front surface in a window. The picture keeps the mode's
// aspect ratio (letterboxed) and is scaled with nearest or linear
// filtering. The window appears when the first display mode is set.
#pragma once

#include <memory>
#include <vector>

#include "host/soft_display.h"
#include "host/types.h"

namespace host::sdl {

struct DisplayOptions {
    int windowScale = 1;        // initial window size: 640x480 times this
    bool linear = false;        // linear instead of nearest scaling
    bool fullscreen = false;    // borderless full-screen window on the desktop
};

class SdlPresenter final : public Presenter {
public:
    SdlPresenter();
    ~SdlPresenter() override;
    void setOptions(const DisplayOptions& o) { options_ = o; }
    void modeChanged(int width, int height, int bits) override;
    void present(const LockedSurface& front, const PaletteEntry* palette) override;
    // Draws the last presented picture again and reads the window back as
    // RGB 565 values; false when nothing has been presented.
    bool readBack(std::vector<u16>& out, int& width, int& height);
    u64 presentCount() const { return presents_; }

private:
    bool ensureWindow(int width, int height);
    struct Impl;
    std::unique_ptr<Impl> impl_;
    DisplayOptions options_;
    u64 presents_ = 0;
};

// Sets the options used when the window is made.
void setDisplayOptions(const DisplayOptions& options);
// The installed back-end's display system and presenter (null when the sdl
// back-end is not installed).
SoftDisplaySystem* displaySystem();
SdlPresenter* presenter();

}  // namespace host::sdl
