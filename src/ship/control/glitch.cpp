/*
 * Decides whether a weak sensor spoils the current picture and draws the distortion into it.
 * shipSensorGlitch runs once per frame for each caller: it starts a glitch by chance, keeps its
 * kind and deadline in the caller's slot, and passes the frame to draw, which selects the pixel
 * routine. Strength is judged anew each frame from the sensors. The noise and shade routines read
 * the shared g_glitch tables, so shipGlitchInitTables has to run first for them to show white.
 */
#include "ship/control/glitch.h"

#include <algorithm>
#include <cstring>

#include "engine3d/hwpoly.h"
#include "engine3d/view.h"
#include "host/clock.h"
#include "krx/core/random.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"

namespace {

constexpr int kRampSize = 8;
constexpr int kOffsetCount = 8;
constexpr float kChanceScale = 1.3333334f;
constexpr float kStrongGlitch = 0.33f;  // at or below: the strong kind
constexpr int kQuietNoise = 2;          // noise draws up to this leave the pixel

struct Strength {
    int base;
    int offsetMask;
    int noiseMask;
};
// The offset for a row is base minus a masked draw: -10 to 5 for strong, -4 to 3 for weak. Noise
// masks of 7 and 3 keep the draws inside the eight ramp entries; above kQuietNoise, strong noise
// paints for 5 of 8 values and weak for 1 of 4.
constexpr Strength kStrong = {5, 15, 7};
constexpr Strength kWeak = {3, 7, 3};

struct GlitchTables {
    int white = -1;
    u8* mix = nullptr;  // white's mix table, referenced
    u8 ramp[kRampSize] = {};
};

GlitchTables g_glitch;

bool singleKind(int mask) {
    return mask == kGlitchBlank || mask == kGlitchShade || mask == kGlitchShift ||
           mask == kGlitchPixels || mask == kGlitchLines || mask == kGlitchNothing;
}

// A mask of one kind costs no random draw. Otherwise bits are drawn until one is in the mask, so
// the mask must hold at least one of the six kinds or the loop would not end.
int chooseKind(int mask) {
    if (singleKind(mask)) return mask;
    for (;;) {
        const int kind = 1 << (randomNext() % 6);
        if (mask & kind) return kind;
    }
}

u8* row(u8* pixels, int pitch, int y) { return pixels + static_cast<ptrdiff_t>(y) * pitch; }

void blank(u8* pixels, int width, int height, int pitch) {
    for (int y = 0; y < height; ++y)
        std::memset(row(pixels, pitch, y), 0, static_cast<size_t>(width));
}

void shade(u8* pixels, int width, int height, int pitch, int noiseMask) {
    const u8* mix = g_glitch.mix;
    for (int y = 0; y < height; ++y) {
        u8* p = row(pixels, pitch, y);
        for (int x = 0; x < width; ++x) {
            // The draw is made even without a mix table, so the random sequence stays the same.
            // The table has 256 entries per level: level 3 and pixel 10 read entry 778.
            const int level = randomNext() & noiseMask;
            if (mix) p[x] = mix[level * 256 + p[x]];
        }
    }
}

// Moves a row right (positive) or left (negative); uncovered pixels become 0.
void shiftRow(u8* p, int width, int shift) {
    // The remainder keeps its sign and stays smaller than the width, so the sizes below are
    // positive: -330 in a row of 320 becomes -10. A width of 0 must not get here; draw filters it
    // out.
    shift %= width;
    if (shift > 0) {
        std::memmove(p + shift, p, static_cast<size_t>(width - shift));
        std::memset(p, 0, static_cast<size_t>(shift));
    } else if (shift < 0) {
        const int left = -shift;
        std::memmove(p, p + left, static_cast<size_t>(width - left));
        std::memset(p + width - left, 0, static_cast<size_t>(left));
    }
}

void shiftRows(u8* pixels, int width, int height, int pitch, const int (&offsets)[kOffsetCount]) {
    int shift = 0;
    for (int y = 0; y < height; ++y) {
        // The offsets add up from row to row, so the picture slants and wavers instead of each row
        // jumping on its own.
        shift += offsets[randomNext() % kOffsetCount];
        shiftRow(row(pixels, pitch, y), width, shift);
    }
}

// Serves both 8-bit and 16-bit pictures, with the pitch counted in pixels rather than bytes.
template <typename Pixel, typename Colour>
void noise(Pixel* pixels, int width, int height, int pitchPixels, int rowStep, int noiseMask,
           Colour colour) {
    for (int y = 0; y < height; y += rowStep) {
        Pixel* p = pixels + static_cast<ptrdiff_t>(y) * pitchPixels;
        for (int x = 0; x < width; ++x) {
            const int r = randomNext() & noiseMask;
            if (r > kQuietNoise) p[x] = colour(r);
        }
    }
}

// Line noise on the 16-bit back buffer over the current view.
void lineNoiseBackBuffer(int noiseMask) {
    const View3D* view = viewCurrent();
    if (!view) return;
    const bool locked = hwpolyLockBackBuffer(0) != 0;
    int pitch = 0;
    u16* buffer = hwpolyBackBuffer(&pitch);
    if (buffer) {
        int x = 0, y = 0, width = 0, height = 0;
        viewGetRect(view, &x, &y, &width, &height);
        // The far edges are taken before x and y are raised to 0, so a view at x = -10 with width
        // 100 keeps 90 columns, not 100.
        const int right = std::min(x + width, hwpolyBackBufferWidth());
        const int bottom = std::min(y + height, hwpolyBackBufferHeight());
        x = std::max(x, 0);
        y = std::max(y, 0);
        if (right > x && bottom > y)
            noise(buffer + static_cast<ptrdiff_t>(y) * (pitch / 2) + x, right - x, bottom - y,
                  pitch / 2, 3, noiseMask,
                  [](int r) { return video_pixel_table[g_glitch.ramp[r]]; });
    }
    // Unlocks only if the lock was obtained above.
    if (locked) hwpolyUnlockBackBuffer();
}

void draw(int kind, u8* pixels, int width, int height, int pitch, const Strength& strength,
          const int (&offsets)[kOffsetCount]) {
    // Comes before the picture checks, because this path draws without the caller's pixels.
    if (kind == kGlitchLines && hwpolyIsActive()) {
        lineNoiseBackBuffer(strength.noiseMask);
        return;
    }
    if (!pixels || width <= 0 || height <= 0) return;
    const auto ramp = [](int r) { return g_glitch.ramp[r]; };
    switch (kind) {
        case kGlitchBlank:
            blank(pixels, width, height, pitch);
            break;
        case kGlitchShade:
            shade(pixels, width, height, pitch, strength.noiseMask);
            break;
        case kGlitchShift:
            shiftRows(pixels, width, height, pitch, offsets);
            break;
        case kGlitchPixels:
            noise(pixels, width, height, pitch, 1, strength.noiseMask, ramp);
            break;
        case kGlitchLines:
            noise(pixels, width, height, pitch, 3, strength.noiseMask, ramp);
            break;
        default:
            break;
    }
}

}  // namespace

int shipSensorGlitch(ShipRecord* ship, u8* pixels, int width, int height, int pitch,
                     ShipGlitchState** slot, int kindMask, float factor, int duration) {
    // A mask without any of the six kinds could never choose one.
    if (!ship || !slot || (kindMask & kGlitchKinds) == 0 || !ship->sensors) return 0;
    const float e = shipResourceEfficiency(ship->sensors) * factor;
    if (e > kGlitchCeiling) return 0;
    if (!*slot) {
        *slot = static_cast<ShipGlitchState*>(TRACKED_MALLOC(sizeof(ShipGlitchState)));
        **slot = ShipGlitchState{};
    }
    ShipGlitchState& state = **slot;
    const u32 now = host::ticks();
    if (!state.running) {
        const auto chance = static_cast<int>((1.0f - kChanceScale * e) * 32767.0f);
        if (chance < 1 || randomNext() >= chance) return 0;
        state.running = true;
        state.endless = duration == 0;
        // The length is drawn from 0 to duration - 1 ms, so a glitch may reach its deadline in the
        // very call that starts it.
        state.deadline = duration == 0 ? 0 : now + static_cast<u32>(randomNext() % duration);
        state.kind = chooseKind(kindMask & kGlitchKinds);
    }
    const Strength& strength = e <= kStrongGlitch ? kStrong : kWeak;
    int offsets[kOffsetCount];
    // The offsets are drawn on every frame of a running glitch, whatever its kind and even on its
    // last, which keeps the order of random draws fixed.
    for (int& offset : offsets) offset = strength.base - (randomNext() & strength.offsetMask);
    if (!state.endless && static_cast<i32>(now - state.deadline) >= 0) {
        // The closing frame still returns 1 though nothing is drawn; the next call may start a new
        // glitch.
        state.running = false;
        return 1;
    }
    state.active = 1;
    draw(state.kind, pixels, width, height, pitch, strength, offsets);
    return 1;
}

void shipGlitchFree(ShipGlitchState*& state) { SHIP_FREE(state); }

void shipGlitchInitTables() {
    // Gives back a mix table still held, so a repeated start does not take a second one.
    shipGlitchFreeTables();
    g_glitch.white = color_inverse_map[kWhite15];
    g_glitch.mix = color_get_mix_table(g_glitch.white);
    for (int k = -7; k <= 0; ++k) {
        // Spreads the eight shades evenly over levels 0 to 128: k = -7 gives 0, k = -3 gives 73
        // and k = 0 gives 128.
        const int level = (k * 65536 / 7 + 65536) / 512;
        g_glitch.ramp[k + 7] = color_intensity_table[g_glitch.white][level];
    }
}

void shipGlitchFreeTables() {
    // The table is given back by its colour, so this must come before white is reset to -1.
    if (g_glitch.mix) color_free_mix_table(g_glitch.white);
    g_glitch = GlitchTables{};
}

const u8* shipGlitchNoiseColours() { return g_glitch.ramp; }

// Forgets the mix table without giving it back, unlike shipGlitchFreeTables.
void shipGlitchReset() { g_glitch = GlitchTables{}; }
