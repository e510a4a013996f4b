#include "space/effects/cloak.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/hwpoly.h"
#include "engine3d/view.h"
#include "krx/core/debug.h"

namespace {

constexpr double kSineStep = 0.00024413943920663177;  // 2 pi / 25736
constexpr int kQuarterTurn = 102943;                  // pi / 2 in 16.16: the tables are cosines

struct CloakState {
    std::vector<int> ripple;  // kCloakStrengths tables of kCloakRippleEntries
    int counter = 0;
    CloakEffect queue[kCloakMaxEffects] = {};
    int queued = 0;
    // The saved area, kept from frame to frame.
    std::vector<u8> work;
    // The displacement map of the last area.
    std::vector<CloakShift> map;
    int mapA = 0, mapB = 0;
};

CloakState g_cloak;

int cloakSinFixed(const std::vector<int>& sine, int angle) {
    while (angle < 0) angle += kCloakTwoPi;
    while (angle > kCloakTwoPi) angle -= kCloakTwoPi;
    return sine[static_cast<size_t>(angle / 16)];
}

void cloakRippleTables() {
    std::vector<int> sine(kCloakSineEntries);
    for (int i = 0; i < kCloakSineEntries; ++i)
        sine[static_cast<size_t>(i)] = static_cast<int>(std::sin(i * kSineStep) * 65536.0);
    g_cloak.ripple.assign(static_cast<size_t>(kCloakStrengths * kCloakRippleEntries), 0);
    for (int k = 0; k < kCloakStrengths; ++k) {
        for (int j = 0; j < kCloakRippleEntries; ++j) {
            const int s = cloakSinFixed(sine, j * kCloakTwoPi / kCloakPeriod + kQuarterTurn);
            // Truncated toward zero, then shifted arithmetically: the
            // extremes are not symmetric.
            g_cloak.ripple[static_cast<size_t>(k * kCloakRippleEntries + j)] =
                (s * (k + 1) * 3 / 4) >> 16;
        }
    }
}

// The map of the upper-left quadrant: row r from the top of the area,
// column c from its left; a point inside the ellipse (by its distance from
// the centre) is read from T[counter + c] columns and T[counter + r] rows
// away. The other quadrants use it mirrored, so the wave runs out from the
// centre on every side.
void cloakBuildDisplacement(int a, int b, const int* table) {
    g_cloak.map.resize(static_cast<size_t>(a) * static_cast<size_t>(b));
    g_cloak.mapA = a;
    g_cloak.mapB = b;
    const i64 a2 = static_cast<i64>(a) * a, b2 = static_cast<i64>(b) * b;
    const i64 limit = a2 * b2;
    const int* wave = table + g_cloak.counter;
    for (int r = 0; r < b; ++r) {
        const i64 dy = b - 1 - r;
        const i64 rowTerm = dy * dy * a2;
        const i8 vertical = static_cast<i8>(wave[r]);
        CloakShift* out = &g_cloak.map[static_cast<size_t>(r) * static_cast<size_t>(a)];
        // Columns run from the centre outwards, so the inside ends at the
        // first column that fails.
        int c = a - 1;
        for (i64 dx = 0; c >= 0; ++dx, --c) {
            if (dx * dx * b2 + rowTerm > limit) break;
            out[c] = CloakShift{static_cast<i8>(wave[c]), vertical};
        }
        for (; c >= 0; --c) out[c] = CloakShift{0, 0};
    }
    g_cloak.counter = g_cloak.counter >= kCloakPeriod - 1 ? 0 : g_cloak.counter + 1;
}

// Where pixels may be read and written, in bitmap coordinates (end
// exclusive), and the surface row of bitmap row y.
template <class Pixel>
struct Surface {
    Pixel* origin;  // bitmap pixel (0, 0)
    int pitch;      // in pixels
    int xMin, xMax, yMin, yMax;
    Pixel* row(int y) const { return origin + static_cast<std::ptrdiff_t>(y) * pitch; }
};

// The area (x, y, 2a, 2b) is saved (what lies outside the surface as 0)
// before any pixel is written; then each quadrant is written back from its
// own saved pixels at (position + shift), the read clamped to that
// quadrant, where `keep` allows.
template <class Pixel, class Keep>
void rippleArea(const Surface<Pixel>& s, int x, int y, int a, int b, Keep keep) {
    const int w = 2 * a, h = 2 * b;
    const int c0 = std::max(s.xMin - x, 0), c1 = std::min(s.xMax - x, w);
    const int r0 = std::max(s.yMin - y, 0), r1 = std::min(s.yMax - y, h);
    if (c0 >= c1 || r0 >= r1) return;
    g_cloak.work.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * sizeof(Pixel));
    Pixel* saved = reinterpret_cast<Pixel*>(g_cloak.work.data());
    std::fill(saved, saved + static_cast<size_t>(w) * h, Pixel{0});
    for (int r = r0; r < r1; ++r)
        std::memcpy(saved + static_cast<size_t>(r) * w + c0, s.row(y + r) + x + c0,
                    static_cast<size_t>(c1 - c0) * sizeof(Pixel));
    const CloakShift* map = g_cloak.map.data();
    for (int r = r0; r < r1; ++r) {
        const bool lower = r >= b;
        const int mr = lower ? h - 1 - r : r;
        const int rowLo = lower ? b : 0, rowHi = lower ? h - 1 : b - 1;
        const CloakShift* mapRow = map + static_cast<size_t>(mr) * a;
        Pixel* out = s.row(y + r) + x;
        for (int c = c0; c < c1; ++c) {
            const bool right = c >= a;
            const CloakShift shift = mapRow[right ? w - 1 - c : c];
            if ((shift.dx | shift.dy) == 0 || !keep(x + c, y + r)) continue;
            const int fromRow = std::clamp(r + shift.dy, rowLo, rowHi);
            const int fromColumn = std::clamp(c + shift.dx, right ? a : 0, right ? w - 1 : a - 1);
            out[c] = saved[static_cast<size_t>(fromRow) * w + fromColumn];
        }
    }
}

void rippleSoftware(View3D* view, int x, int y, int a, int b, u32 depth) {
    if (!view->rows || !view->zRows) return;
    Surface<u8> s{view->rows[0], view->pitch, 0, view->width, 0, view->height};
    u32** z = view->zRows;
    rippleArea(s, x, y, a, b, [&](int px, int py) { return depth < z[py][px]; });
}

void rippleHardware(View3D* view, int x, int y, int a, int b, u32 depth) {
    if (!hwpolyLockBackBuffer(1)) return;
    int pitchBytes = 0, zPitchBytes = 0;
    u16* back = hwpolyBackBuffer(&pitchBytes);
    u16* zBuffer = hwpolyZBuffer(&zPitchBytes);
    if (back && zBuffer) {
        const int pitch = pitchBytes / 2, zPitch = zPitchBytes / 2;
        const int ox = view->bitmapX, oy = view->bitmapY;
        Surface<u16> s{back + static_cast<std::ptrdiff_t>(oy) * pitch + ox,
                       pitch,
                       std::max(0, -ox),
                       std::min(view->width, hwpolyBackBufferWidth() - ox),
                       std::max(0, -oy),
                       std::min(view->height, hwpolyBackBufferHeight() - oy)};
        const u16 depth16 = static_cast<u16>(depth / 32768u);
        rippleArea(s, x, y, a, b, [&](int px, int py) {
            return depth16 < zBuffer[static_cast<std::ptrdiff_t>(oy + py) * zPitch + ox + px];
        });
    }
    hwpolyUnlockBackBuffer();
}

}  // namespace

void cloakInit() {
    if (g_cloak.ripple.empty()) cloakRippleTables();
}

void cloakExit() {
    g_cloak.ripple = {};
    g_cloak.work = {};
    g_cloak.map = {};
    g_cloak.mapA = g_cloak.mapB = 0;
    g_cloak.queued = 0;
}

void cloakQueueEffect(int x0, int y0, int x1, int y1, u32 depth, int strength) {
    if (g_cloak.queued >= kCloakMaxEffects) {
        debug_printf("Couldn't cloak ships, too many cloak effects already.");
        return;
    }
    g_cloak.queue[g_cloak.queued++] = CloakEffect{x0, y0, x1, y1, depth, strength};
}

void cloakDrawAll() {
    View3D* view = viewCurrent();
    if (view && !g_cloak.ripple.empty()) {
        for (int i = 0; i < g_cloak.queued; ++i) {
            const CloakEffect& e = g_cloak.queue[i];
            cloakRipple(view, (e.x1 - e.x0) / 2, (e.y1 - e.y0) / 2, e.x0, e.y0, e.depth,
                        e.strength);
        }
    }
    g_cloak.queued = 0;
}

void cloakRipple(View3D* view, int a, int b, int x, int y, u32 depth, int strength) {
    if (!view || g_cloak.ripple.empty()) return;
    x -= a / 4;
    a += a / 4;
    y -= b / 4;
    b += b / 4;
    if (a <= 0 || b <= 0 || a > kCloakMaxHalfSize || b > kCloakMaxHalfSize) return;
    if (x + 2 * a <= 0 || y + 2 * b <= 0 || x >= view->width || y >= view->height) return;
    bitmapMarkDirty(x, y, x + 2 * a - 1, y + 2 * b - 1);
    cloakBuildDisplacement(a, b, cloakRippleTable(std::clamp(strength, 0, kCloakStrengths - 1)));
    if (hwpolyIsActive())
        rippleHardware(view, x, y, a, b, depth);
    else
        rippleSoftware(view, x, y, a, b, depth);
}

const int* cloakRippleTable(int strength) {
    if (g_cloak.ripple.empty() || strength < 0 || strength >= kCloakStrengths) return nullptr;
    return &g_cloak.ripple[static_cast<size_t>(strength * kCloakRippleEntries)];
}

int cloakQueuedCount() { return g_cloak.queued; }
int cloakAnimationCounter() { return g_cloak.counter; }

const CloakShift* cloakLastDisplacement(int* a, int* b) {
    if (a) *a = g_cloak.mapA;
    if (b) *b = g_cloak.mapB;
    return g_cloak.map.empty() ? nullptr : g_cloak.map.data();
}

void cloakReset() {
    cloakExit();
    g_cloak = CloakState{};
}
