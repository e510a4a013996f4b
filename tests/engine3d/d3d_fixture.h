// A headless 16-bit display with the 3D layer started the way the screen
// starts it, for the layer's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine3d/d3d.h"
#include "engine3d/d3dexec.h"
#include "engine3d/d3dtexcache.h"
#include "host/headless/headless.h"
#include "krx/core/debug.h"
#include "krx/gfx/screen.h"
#include "support/debug_capture.h"
#include "support/reset_all.h"
#include "support/test_support.h"

namespace d3dtest {

using testsupport::debugLog;

// The colour table of a 565 screen: index i is grey i, except a few
// pure colours at the start.
inline void setColourTable565() {
    video_pixel_format.red = {0xF800, 8};
    video_pixel_format.green = {0x07E0, 3};
    video_pixel_format.blue = {0x001F, -3};
    for (int i = 0; i < 256; ++i)
        video_pixel_table[i] = static_cast<u16>(((i >> 3) << 11) | ((i >> 2) << 5) | (i >> 3));
    video_pixel_table[1] = 0xF800;  // red
    video_pixel_table[2] = 0x07E0;  // green
    video_pixel_table[3] = 0x001F;  // blue
}

class D3DTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        devices_ = dev;
        devices_->process.setCurrentDirectory(dir_.path());
        testsupport::captureDebugOutput();
        setColourTable565();
    }

    void TearDown() override {
        d3d_Release();  // before the display object it uses goes
        object_.reset();
        ModuleTest::TearDown();
    }

    host::SoftDisplaySystem& system() { return devices_->display; }
    host::SoftConfig& config() { return devices_->display.config(); }
    host::SoftDisplay& display() { return *devices_->display.display(); }

    // Creates the display object, takes the display and sets 640x480x16.
    bool openDisplay() {
        if (!d3d_CreateDirectDraw(object_)) return false;
        object_->setCooperativeLevel(host::kCoopExclusive | host::kCoopFullscreen);
        return object_->setMode(640, 480, 16) == host::Result::Ok;
    }

    // The whole start: display, layer, surfaces (0, 0 for the flip chain).
    bool start(int width = 0, int height = 0) {
        return openDisplay() && d3d_Init(object_.get()) && d3d_CreateSurface(width, height);
    }

    std::string errlog() const { return testsupport::readText(dir_.file("errlog.txt")); }

    testsupport::TempDir dir_;
    host::headless::Devices* devices_ = nullptr;
    std::unique_ptr<host::DisplayDevice> object_;
};

}  // namespace d3dtest
