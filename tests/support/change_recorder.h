// A presenter that records, at each present, the rectangle of the front
// surface that the display says may have changed (left, top, right,
// bottom; all zero when nothing did).
#pragma once

#include <array>
#include <vector>

#include "host/soft_display.h"

namespace testsupport {

using Edges = std::array<int, 4>;

class ChangeRecorder final : public host::Presenter {
public:
    void modeChanged(int, int, int) override {}
    void present(const host::LockedSurface&, const host::PaletteEntry*) override {}
    void presentChanged(const host::LockedSurface&, const host::PaletteEntry*,
                        const host::SurfaceRect& changed) override {
        rects.push_back({changed.left, changed.top, changed.right, changed.bottom});
    }
    std::vector<Edges> rects;
};

}  // namespace testsupport
