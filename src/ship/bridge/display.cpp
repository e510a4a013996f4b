/*
 * Draws the instrument panels of the player's current bridge screen, one 8-bit panel buffer per
 * interface, and moves them to the window or the back buffer. shipDrawBridge drives a frame: it
 * picks a drawing routine by the interface's current mode, adds text overlays and the frame
 * picture, hands the panel to toScreen, and blends in the crosshair last. A panel's dirty field
 * says that its picture changed; drawing routines set it, some skip their work while it is clear,
 * and toScreen resets it. Radar blips, the blink pulse and the last object pictured live in
 * g_display between calls, so blips have to be added before the bridge is drawn.
 */
#include "ship/bridge/display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/hwpoly.h"
#include "engine3d/object.h"
#include "engine3d/view.h"
#include "host/clock.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/rect.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "media/flic.h"
#include "media/moviesprite.h"
#include "shell/misc.h"
#include "ship/bridge/screen.h"
#include "ship/bridge/target.h"
#include "ship/control/alert.h"
#include "ship/control/control.h"
#include "ship/control/glitch.h"
#include "ship/control/viewdir.h"
#include "ship/core/catalog.h"
#include "ship/core/range.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipdef.h"
#include "ship/core/update.h"
#include "ship/effects/shield.h"
#include "ship/hooks.h"
#include "space/world/objmgr.h"
#include "space/world/viewchain.h"
#include "toolkit/controls.h"
#include "toolkit/window.h"

namespace {

constexpr int kSmallFont = 8;
constexpr int kLargeFont = 101;
constexpr int kTextFarTarget = 99;
constexpr int kTextCloaked = 544;
constexpr int kTextUncloaked = 543;
constexpr u32 kFarBand = 7;  // beyond: no damage display, name or sub-target
// Columns of the speed bar that show at speed zero. drawSpeedPanel takes the same number off the
// panel width, so that full speed ends exactly at the right edge.
constexpr int kSpeedMargin = 13;
// Intensity levels for shade(), which accepts 0 to 255. A highlighted blip takes this level even
// when it lies below the plane.
constexpr int kHighlightLevel = 192;
constexpr int kBelowLevel = 64;
// Dims the lower part of a charged beam column and is the starting shade of one still charging.
constexpr int kBarDimLevel = 87;
// Multiplied into the sensor efficiency while shields are blocked, so an efficiency of 0.8 is
// judged as 0.48 and the target panel reaches its glitch threshold sooner.
constexpr float kGlitchFactorFog = 0.6f;
constexpr int kGlitchMask = kGlitchBlank | kGlitchShade | kGlitchShift;
constexpr int kGlitchDuration = 1000;
// Overlay bits of the valid-mode word: three per mode from bit 15.
constexpr int kOverlayShift[4] = {15, 18, 21, 24};  // modes 0x1, 0x2, 0x4, 0x8

// State that outlives a frame. Only the first blipCount entries of blips hold current data;
// shownObject is compared as a pointer and not followed, so it may name an object that is gone.
struct DisplayState {
    RadarBlip blips[kMaxBlips];
    int blipCount = 0;
    int pulse = kPulseLow;
    int pulseDirection = 1;
    // Time of the last pulse step taken, not of the last call; it advances in whole steps so that
    // no remainder is lost.
    u32 pulseTime = 0;
    bool pulseStarted = false;
    const SpaceObject* shownObject = nullptr;  // whose picture the target panel shows
};

DisplayState g_display;

u8 colour(DisplayColour c) { return shipDisplayColour(c); }
// Looks up colour c at an intensity. The index is masked and the level clamped, so callers may
// pass computed values, such as a level from a negative fraction, without reading outside the
// table.
u8 shade(int c, int level) { return color_intensity_table[c & 0xFF][std::clamp(level, 0, 255)]; }

// ---- an 8-bit panel ----------------------------------------------------------------

struct Panel {
    // Borrowed from the interface, not owned. Rows follow one another with no padding, so the
    // width is also the pitch.
    u8* pixels;
    int width, height;

    // Drops points outside the panel, which lets drawRuns and the radar pass coordinates that fall
    // beyond its edges.
    void set(int x, int y, u8 c) const {
        if (x >= 0 && y >= 0 && x < width && y < height)
            pixels[static_cast<ptrdiff_t>(y) * width + x] = c;
    }
    u8 at(int x, int y) const { return pixels[static_cast<ptrdiff_t>(y) * width + x]; }
    // Both end columns are included, and a range whose start lies beyond its end draws nothing.
    // beamColumn relies on this when a panel is too low for one of its parts.
    void hline(int x0, int x1, int y, u8 c) const {
        if (y < 0 || y >= height) return;
        for (int x = std::max(x0, 0); x <= std::min(x1, width - 1); ++x)
            pixels[static_cast<ptrdiff_t>(y) * width + x] = c;
    }
    void vline(int x, int y0, int y1, u8 c) const {
        if (x < 0 || x >= width) return;
        for (int y = std::max(y0, 0); y <= std::min(y1, height - 1); ++y)
            pixels[static_cast<ptrdiff_t>(y) * width + x] = c;
    }
    void outline(int x0, int y0, int x1, int y1, u8 c) const {
        hline(x0, x1, y0, c);
        hline(x0, x1, y1, c);
        vline(x0, y0, y1, c);
        vline(x1, y0, y1, c);
    }
    void clear() const {
        std::memset(pixels, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
    }
    // A picture at (x, y), clipped; colour 0 of the source left out when
    // transparent.
    void copy(const u8* source, int sw, int sh, int x, int y, bool transparent, int columnsFrom = 0,
              int columns = -1) const {
        // Clipping is done against the panel alone. The caller must keep columnsFrom + columns
        // within the source width, as speedBar does by taking both from the graphic's width.
        if (!source) return;
        // Only a negative count means "the rest of the row"; a count of 0 copies nothing, which
        // speedBar needs for a fast reverse.
        if (columns < 0) columns = sw - columnsFrom;
        for (int row = 0; row < sh; ++row) {
            const int ty = y + row;
            if (ty < 0 || ty >= height) continue;
            const u8* s = source + static_cast<ptrdiff_t>(row) * sw + columnsFrom;
            u8* d = pixels + static_cast<ptrdiff_t>(ty) * width;
            for (int col = 0; col < columns; ++col) {
                const int tx = x + col;
                if (tx < 0 || tx >= width) continue;
                if (!transparent || s[col]) d[tx] = s[col];
            }
        }
    }
};

Panel panelOf(BridgeInterface* face) { return Panel{face->panel, face->width, face->height}; }

// A run image (runs.h of the 3D engine) drawn at (x0, y0), each pixel
// shaded in the colour by its value, clipped to the panel.
void drawRuns(const Panel& panel, const RunImage* image, int x0, int y0, int c) {
    if (!image || !image->data) return;
    const u8* p = image->data;
    const u8* end = image->data + image->size;
    // The data has no row markers: a row ends once its runs add up to the image width, and the
    // next record belongs to the next row.
    for (int y = 0; y < image->height && p < end; ++y) {
        int x = 0;
        while (x < image->width && p + 4 <= end) {
            // Copied out with memcpy, since the byte pointer carries no promise of the alignment a
            // u32 read would want.
            u32 record;
            std::memcpy(&record, p, 4);
            p += 4;
            // A set top bit makes the record a gap, with the low 31 bits giving the number of
            // pixels to step over. Otherwise the record is a count of pixel bytes that follow it.
            if (record & 0x80000000u) {
                x += static_cast<int>(record & 0x7FFFFFFFu);
                continue;
            }
            const int n = static_cast<int>(record);
            // A count that would run past the end of the data abandons the whole image, with the
            // rows drawn so far left in place.
            if (n <= 0 || p + n > end) return;
            // The pixel value is halved to give the intensity level: a value of 200 shades the
            // colour at level 100.
            for (int i = 0; i < n; ++i) panel.set(x0 + x + i, y0 + y, shade(c, p[i] >> 1));
            x += n;
            // Pixel bytes are padded to a multiple of four, so a run of 5 pixels takes up 8 bytes
            // before the next record.
            p += (n + 3) & ~3;
        }
    }
}

void drawRunsCentred(const Panel& panel, const RunImage* image, int c) {
    if (!image) return;
    // An image larger than the panel gets a negative origin and loses its margins to the clipping
    // in Panel::set.
    drawRuns(panel, image, (panel.width - image->width) / 2, (panel.height - image->height) / 2, c);
}

void panelText(BridgeInterface* face, const char* text, int x, int y, int font, u8 c) {
    // The dirty field is put back after the text is drawn, so overlays written in each frame do
    // not by themselves make a panel count as changed. A caller whose text is the panel's real
    // content sets dirty itself.
    const u16 dirty = face->dirty;
    shipPanelText(face, text, x, y, font, c);
    face->dirty = dirty;
}

int textHeightOf(int font) {
    // The text routines are reached through pointers that may be null; the height is then 0 and
    // the layout goes on without it.
    if (!text_height) return 0;
    // Has to be in place before the measurement and live through it, because text_height takes no
    // font argument.
    const FontScope scope(font);
    return text_height();
}

int textWidthOf(int font, const char* text) {
    if (!text_width) return 0;
    const FontScope scope(font);
    return text_width(text);
}

const char* zorText(int index) {
    // A missing string becomes an empty one, so the result can go straight to panelText.
    const char* text = stringsGet("zor_", index);
    return text ? text : "";
}

const InterfaceGraphic* graphic(const BridgeInterface* face, int n) {
    // A number out of range, an absent array and an empty slot all come back as null, which leaves
    // callers a single case to test.
    if (n < 0 || n >= face->graphicCount || !face->graphics) return nullptr;
    const InterfaceGraphic* g = &face->graphics[n];
    return g->kind == kGraphicNone ? nullptr : g;
}

const u8* pictureOf(const InterfaceGraphic* g) {
    // The data pointer holds pixels for a picture but a FlicPlayer for an animation, so the kind
    // has to be checked before the cast.
    return g && g->kind == kGraphicPicture ? static_cast<const u8*>(g->data) : nullptr;
}

void updatePulse() {
    const u32 now = host::ticks();
    // The first call only takes the time. Without it the loop below would count steps from time 0
    // and run for as long as the clock has been going.
    if (!g_display.pulseStarted) {
        g_display.pulseStarted = true;
        g_display.pulseTime = now;
        return;
    }
    // Catches up on all steps due since the last call, so the blink speed depends on time and not
    // on frame rate or on how many panels call this. The unsigned difference stays right when the
    // tick counter wraps.
    while (now - g_display.pulseTime >= kPulseStep) {
        g_display.pulseTime += kPulseStep;
        g_display.pulse += g_display.pulseDirection * kPulseLow;
        // The pulse goes up and down between its limits in steps of kPulseLow. Each limit is
        // clamped before the direction turns, so an overshoot cannot carry it outside the range.
        if (g_display.pulse >= kPulseHigh) {
            g_display.pulse = kPulseHigh;
            g_display.pulseDirection = -1;
        } else if (g_display.pulse <= kPulseLow) {
            g_display.pulse = kPulseLow;
            g_display.pulseDirection = 1;
        }
    }
}

// ---- radar -------------------------------------------------------------------------

float radarRange(const ShipRecord* player) {
    return player && (player->flags & kShipLongRadar) ? kLongRadarRange : kRadarRange;
}

void plotCircle(const Panel& panel, const u8* mask, int maskW, int maskH, int cx, int cy, int dx,
                int dy, float yScale, u8 c) {
    // Radii are measured in panel columns, so the vertical offset is scaled to the panel's
    // proportions. On a panel 100 wide and 80 high an offset of 10 becomes 8 rows.
    const int sy = static_cast<int>(static_cast<float>(dy) * yScale);
    const int points[4][2] = {
        {cx + dx, cy + sy}, {cx - dx, cy + sy}, {cx + dx, cy - sy}, {cx - dx, cy - sy}};
    for (const auto& p : points) {
        if (p[0] < 0 || p[1] < 0 || p[0] >= panel.width || p[1] >= panel.height) continue;
        // Pixels covered by the frame picture are left out. Beyond the mask's own size nothing is
        // masked.
        if (mask && p[0] < maskW && p[1] < maskH && mask[p[1] * maskW + p[0]]) continue;
        panel.set(p[0], p[1], c);
    }
}

// The midpoint method, both octants of a quadrant per step.
void drawCircle(const Panel& panel, const u8* mask, int maskW, int maskH, int cx, int cy,
                int radius, u8 c) {
    // A body whose circle shrinks below one pixel draws no circle at all, though its stalk may
    // still show.
    if (radius <= 0) return;
    const float yScale = static_cast<float>(panel.height) / static_cast<float>(panel.width);
    // d tells whether the next point falls inside or outside the circle. Radius 3 starts with d =
    // -2 and plots (0,3), (1,3) and (2,2), with the swapped pairs from the second call, and stops
    // when x passes y.
    int x = 0, y = radius, d = 1 - radius;
    while (x <= y) {
        plotCircle(panel, mask, maskW, maskH, cx, cy, x, y, yScale, c);
        plotCircle(panel, mask, maskW, maskH, cx, cy, y, x, yScale, c);
        if (d < 0) {
            d += 2 * x + 3;
        } else {
            d += 2 * (x - y) + 5;
            --y;
        }
        ++x;
    }
}

// ---- damage displays -----------------------------------------------------------------

bool isSubtargetOf(const ShipRecord* player, const RadarPart& member) {
    const SubtargetRecord* sub = player ? player->subtarget : nullptr;
    if (!sub || !member.part) return false;
    // The kind decides what the part pointer refers to, so it is tested before any cast. A system
    // has to match exactly, while a resource also matches through its parents, which makes the
    // sections of all parts under a chosen parent blink.
    if (member.kind == kRadarPartSystem)
        return sub->type == kSubtargetTypeSystem && sub->target == member.part;
    if (sub->type != kSubtargetTypeResource) return false;
    // The sub-target is the member or one of the member's parents.
    for (const ShipResource* r = static_cast<const ShipResource*>(member.part); r; r = r->parent)
        if (r == sub->target) return true;
    return false;
}

u8 sectionColour(const ShipRecord* ship, const RadarSection* section, bool marked) {
    if (ship->flags & kShipDisabled) return colour(DisplayColour::Red);
    float sum = 0.0f;
    int active = 0;
    for (int i = 0; i < section->partCount; ++i) {
        const RadarPart& m = section->parts[i];
        if (!m.part) continue;
        // A system counts as active whatever its state, while a resource counts only when it is
        // on. The health of a resource that is off still goes into the average.
        if (m.kind == kRadarPartSystem) {
            const auto* s = static_cast<const ShipSystem*>(m.part);
            sum += s->capacity > 0
                       ? 1.0f - static_cast<float>(s->damage) / static_cast<float>(s->capacity)
                       : 1.0f;
            ++active;
        } else {
            const auto* r = static_cast<const ShipResource*>(m.part);
            sum += r->health;
            if (r->flags & kResOn) ++active;
        }
    }
    // Idle needs both: no active part and a section not marked as on. It is decided before the
    // health, so a damaged section that is off shows as idle and not as red.
    if (active == 0 && !section->on) return colour(DisplayColour::Idle);
    // The mean health picks the colour. A system with damage 30 of capacity 100 (0.7) and a
    // resource at 0.9 give 1.6 / 2 = 0.8, which is green; at 0.5 and 0.6 the mean of 0.55 gives
    // the warning colour.
    const float a = section->partCount > 0 ? sum / static_cast<float>(section->partCount) : 0.0f;
    u8 c = a >= 0.75f  ? colour(DisplayColour::Green)
           : a >= 0.4f ? colour(DisplayColour::Warning)
                       : colour(DisplayColour::Red);
    // The sub-target's section blinks because its intensity follows the pulse. As the shaded
    // colour differs from the stored one, shipDrawDamage then sees a change and redraws.
    if (marked) c = shade(c, g_display.pulse >> 9);
    return c;
}

u8 shieldColour(const ShipRecord* ship) {
    // The arcs take the colour of the shield mesh's first polygon, so the panel follows the
    // shield's look in space. Without a mesh the colour is 0.
    const Object3D* mesh = ship->shield ? ship->shield->object : nullptr;
    return mesh && mesh->polygonCount > 0 ? mesh->polygons[0].colour : 0;
}

// ---- panel modes ---------------------------------------------------------------------

bool sensorsGlitching(const ShipRecord* player, float* factor) {
    const ShipResource* sensors = player->sensors;
    if (!sensors) return false;
    // Blocked shields cause glitches even when the sensors are off. Without them, sensors that are
    // off give false, and factor is written only when the result is true.
    const bool fog = shipShieldsBlocked() != 0;
    if (!(sensors->flags & kResOn) && !fog) return false;
    *factor = fog ? kGlitchFactorFog : 1.0f;
    return true;
}

void drawRadarPanel(ShipRecord* player, BridgeInterface* face) {
    const Panel panel = panelOf(face);
    // The order of layers matters: background, blips, glitch, then the view direction overlay,
    // which therefore stays readable over a disturbed radar.
    panel.clear();
    const bool longRange = player->flags & kShipLongRadar;
    const InterfaceGraphic* background = graphic(face, longRange ? 1 : 0);
    const u8* backgroundPixels = pictureOf(background);
    if (backgroundPixels)
        panel.copy(backgroundPixels, background->width, background->height, 0, 0, false, 0,
                   std::min(background->width, panel.width));
    shipDrawRadar(face, backgroundPixels, background ? background->width : 0,
                  background ? background->height : 0);
    float factor = 1.0f;
    if (sensorsGlitching(player, &factor))
        shipSensorGlitch(player, panel.pixels, panel.width, panel.height, panel.width,
                         &face->glitch, kGlitchMask, factor, kGlitchDuration);
    // Graphics 0 and 1 are the normal and long range backgrounds. Graphic 2 stands for the whole
    // overlay set: when it is absent none of the four directions is drawn. Direction 0 uses
    // graphic 5 and direction 3 uses graphic 2.
    if (graphic(face, 2)) {
        static constexpr int kOverlay[4] = {5, 4, 3, 2};  // by view direction 0..3
        const int direction = std::clamp(shipGetViewDirection(), 0, 3);
        const InterfaceGraphic* overlay = graphic(face, kOverlay[direction]);
        if (const u8* pixels = pictureOf(overlay))
            panel.copy(pixels, overlay->width, overlay->height, 0, 0, true);
    }
    // Set without a test, as the radar is rebuilt from scratch each time it is drawn.
    face->dirty = 1;
}

// False when the panel is left alone this frame.
bool drawTargetPanel(ShipRecord* player, BridgeInterface* face) {
    const Panel panel = panelOf(face);
    float factor = 1.0f;
    bool glitch = false;
    // The sensor check comes first because it fills in factor and returns false when there are no
    // sensors, which the efficiency call then need not face.
    if (sensorsGlitching(player, &factor) &&
        shipResourceEfficiency(player->sensors) * factor <= kGlitchCeiling) {
        panel.clear();
        glitch = true;
        face->glitching = 1;
    } else if (face->glitching) {
        // First frame after a glitch: the disturbance wiped the panel, and the picture routines
        // skip an unchanged picture. Setting dirty makes them draw it again.
        face->glitching = 0;
        panel.clear();
        face->dirty = 1;
    }
    const TargetRecord* t = player->target;
    if (!t) {
        // With no target an already empty panel needs no work. The false result makes
        // shipDrawBridge skip the overlays, the frame picture and the screen copy as well.
        if (!face->dirty && !glitch) return false;
        panel.clear();
    } else if (t->type == kTargetObject) {
        shipDrawObjectPicture(static_cast<SpaceObject*>(t->pointer), face);
    } else if (t->rangeBand > kFarBand) {
        panel.clear();
        panelText(face, zorText(kTextFarTarget), -1, -1, kSmallFont, colour(DisplayColour::Green));
        face->dirty = 1;
    } else {
        shipDrawDamage(static_cast<ShipRecord*>(t->pointer), face);
    }
    // Applied after the content so that it disturbs whatever was drawn. It sets dirty because it
    // changes pixels even when the picture below did not change.
    if (glitch) {
        shipSensorGlitch(player, panel.pixels, panel.width, panel.height, panel.width,
                         &face->glitch, kGlitchMask, factor, kGlitchDuration);
        face->dirty = 1;
    }
    return true;
}

void drawAlertPanel(ShipRecord* player, BridgeInterface* face) {
    if (face->graphicCount == 0) {
        shipClearPanel(face);
        return;
    }
    const u32 alert = player->flags & kShipAlertMask;
    // The result is the graphic's index in the interface: 0 red, 1 yellow, 2 green. No matching
    // alert state clears the panel.
    const int index = alert == kShipRedAlert      ? 0
                      : alert == kShipYellowAlert ? 1
                      : alert == kShipGreenAlert  ? 2
                                                  : -1;
    if (index < 0) {
        shipClearPanel(face);
        return;
    }
    shipDrawAlertLamp(face, index);
}

// The rightmost value + 13 columns of a graphic at the panel's left edge.
// A reverse value keeps its sign: the faster in reverse, the fewer columns.
void speedBar(const Panel& panel, const BridgeInterface* face, int n, int value, const char* what) {
    const InterfaceGraphic* g = graphic(face, n);
    const u8* pixels = pictureOf(g);
    if (!pixels) {
        const char* name =
            n < face->graphicCount && face->graphicNames[n] ? face->graphicNames[n] : "";
        debug_printf(what, name);
        return;
    }
    // With a graphic 100 wide and a panel at least as wide, a value of 50 gives 63 columns, taken
    // from column 37 on, so the graphic's right end moves along the panel. A value of -5 leaves 8
    // columns, and -13 or less leaves none.
    const int width = std::clamp(value + kSpeedMargin, 0, std::min(panel.width, g->width));
    panel.copy(pixels, g->width, std::min(g->height, panel.height), 0, 0, true, g->width - width,
               width);
}

void drawSpeedPanel(ShipRecord* player, BridgeInterface* face) {
    const Panel panel = panelOf(face);
    const float top = player->maxVelocity;
    // Columns left for the speed itself. A panel 113 wide has 100, so half of the top speed gives
    // a value of 50.
    const auto room = static_cast<float>(panel.width - kSpeedMargin);
    // Multiplied before the division: full speed fills the room exactly.
    const int set = top != 0.0f ? static_cast<int>(room * player->velocity[2] / top) : 0;
    int current = top != 0.0f ? static_cast<int>(room * player->speed / top) : 0;
    // The direction of travel comes from the object's own motion along its z axis, so a ship still
    // drifting backwards shows the reverse bar even when a forward speed is set.
    if (player->object && player->object->localVelocity.z < 0.0f) current = -std::abs(current);
    panel.clear();
    if (set < 0)
        speedBar(panel, face, 2, set, "Couldn't find reverse set gfx %s\n");
    else
        speedBar(panel, face, 0, set, "Couldn't find set gfx %s\n");
    if (current < 0)
        speedBar(panel, face, 3, current, "Couldn't find reverse current gfx %s\n");
    else
        speedBar(panel, face, 1, current, "Couldn't find current gfx %s\n");
    face->dirty = 1;
}

void beamColumn(const Panel& panel, int x, int ready, float f, u8 c) {
    const int h = panel.height;
    // A full charge fills the short part above the ready line at full colour and the long part
    // below it dimmed. The gaps of 3 rows keep the line itself visible.
    if (f >= 1.0f) {
        panel.vline(x, 2, ready - 3, c);
        panel.vline(x, ready + 3, h - 2, shade(c, kBarDimLevel));
        return;
    }
    const int room = h - ready - 4;
    // The column grows upward from the bottom and brightens as it charges. With h = 100 and ready
    // = 9 there are 87 rows of room; at f = 0.5 the bar covers rows 55 to 98, and its level is
    // 32768 >> 9 = 64.
    const int k = std::min(static_cast<int>(static_cast<float>(room) * f), room);
    panel.vline(x, h - 2 - k, h - 2,
                shade(shade(c, kBarDimLevel), static_cast<int>(f * 65536.0f) >> 9));
}

void drawBeamPanel(ShipRecord* player, BridgeInterface* face, bool packed) {
    if (!player->primaryWeapon) return;
    const Panel panel = panelOf(face);
    const int w = panel.width, h = panel.height;
    const int n = player->beamCount;
    panel.clear();
    int spacing = 0;
    int x0 = 0;
    if (packed) {
        spacing = 5;
        // The packed gauge is pushed to the right edge. With w = 60 and 4 beams it starts at 34
        // and its bars stand at 39, 44, 49 and 54. Too many beams would give a negative start,
        // which is held at 0.
        x0 = std::max(w - 5 * n - 6, 0);
    } else {
        // Spreads the bars evenly with a space on both sides: w = 62 and 4 beams give 12, with
        // bars at 12, 24, 36 and 48.
        spacing = (w - 2) / (n + 1);  // whole pixels
    }
    const u8 frame = colour(DisplayColour::GaugeFrame);
    panel.outline(x0, 0, w - 1, h - 1, frame);
    // The ready line sits at a tenth of the height but at least at row 7, which leaves space for
    // the bright part above it. The same value is the tick distance, so the minimum also keeps the
    // tick loop moving.
    const int ready = std::max((h - 2) / 10, 7);
    panel.hline(x0 + 1, w - 1, ready, frame);
    const u8 tick = colour(DisplayColour::GaugeTick);
    for (int y = 2 * ready; y < h - 1; y += ready) {
        panel.set(x0 + 1, y, tick);
        panel.set(w - 2, y, tick);
        if (!packed) {
            panel.set(x0 + 2, y, tick);
            panel.set(w - 3, y, tick);
        }
    }
    const u8 bar = (player->primaryFlags & kWeaponDisabling) ? colour(DisplayColour::Blue)
                                                             : colour(DisplayColour::Green);
    int x = x0 + spacing;
    // Two passes over the mounts put the forward ones on the left and the others after them,
    // whatever their order in the ship's table.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < n; ++i) {
            const bool forward = player->beamMounts[i].flags & kMountForward;
            if (forward != (pass == 0)) continue;
            const ShipResource* r = shipGetPrimaryMount(player, i);
            // Bars within the panel only: packed gauges of many mounts are clipped.
            if (r && (r->flags & kResOn)) beamColumn(panel, x, ready, shipChargeFraction(r), bar);
            // Moves on even when the mount is missing or off, so the other bars keep their places
            // as beams fail.
            x += spacing;
        }
    face->dirty = 1;
}

bool hasTorpedoPanel(const ShipRecord* player) {
    // Shared guard of the torpedo panels. The test for tubes also protects drawTorpedoIcons from
    // dividing by zero.
    return player->tubeCount > 0 && player->secondaryWeapon &&
           player->secondaryWeapon->subCount > 0;
}

void drawTorpedoIcons(ShipRecord* player, BridgeInterface* face) {
    if (!hasTorpedoPanel(player)) return;
    const Panel panel = panelOf(face);
    panel.clear();
    const InterfaceGraphic* icon = graphic(face, 0);
    const u8* pixels = pictureOf(icon);
    const int n = player->tubeCount;
    // Kept as a float so that rounding does not add up across the tubes. A panel 82 wide with 4
    // tubes gives 20 per tube, and an icon 10 wide lands at 7, 27, 47 and 67.
    const float spacing = static_cast<float>(panel.width - 2) / static_cast<float>(n);
    float x = (spacing - static_cast<float>(icon ? icon->width : 0)) / 2.0f + 2.0f;
    for (int i = 0; i < n; ++i) {
        const ShipResource* r = shipGetSecondaryMount(player, i);
        // An icon means a tube that is on, fully charged and still supplied: tube i needs more
        // than i torpedoes left, so with 2 torpedoes only tubes 0 and 1 can show one.
        if (pixels && r && (r->flags & kResOn) && player->torpedoes > i &&
            shipChargeFraction(r) >= 1.0f)
            panel.copy(pixels, icon->width, icon->height, static_cast<int>(x), 0, false);
        x += spacing;
    }
    face->dirty = 1;
}

void stripes(const Panel& panel, int x0, int x1, int from, int step, u8 c) {
    // A spacing of 0 draws no stripes.
    if (step <= 0) return;
    for (int y = from; y < panel.height - 1; y += step) panel.hline(x0, x1, y, c);
}

void drawTorpedoColumns(ShipRecord* player, BridgeInterface* face) {
    if (!hasTorpedoPanel(player)) return;
    const Panel panel = panelOf(face);
    const int h = panel.height;
    const InterfaceGraphic* icon = graphic(face, 0);
    const u8* pixels = pictureOf(icon);
    const int g = icon ? icon->width : 0, gh = icon ? icon->height : 0;
    // The icon plus a border column on both sides.
    const int cw = g + 2;
    const int stripeArea = h - gh - 2;
    // Ten steps of reload height. In a very low panel this comes to 0, and both users of it then
    // draw no stripes.
    const int spacing = stripeArea / 10;
    panel.clear();
    const u8 frame = colour(DisplayColour::GaugeFrame);
    const u8 stripe = colour(DisplayColour::ReloadStripe);
    // Columns are laid from the right edge leftward. The first pass takes the mounts that are not
    // forward, so the forward tubes end up on the left, as in the beam gauge.
    int x = panel.width - cw;
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < player->tubeCount; ++i) {
            const bool forward = player->tubes[i].flags & kMountForward;
            if (forward != (pass == 1)) continue;
            panel.outline(x, 0, x + cw - 1, h - 1, frame);
            const ShipResource* r = shipGetSecondaryMount(player, i);
            if (r && (r->flags & kResOn) && player->torpedoes > i) {
                const float f = shipChargeFraction(r);
                if (f >= 1.0f) {
                    if (pixels) panel.copy(pixels, g, gh, x + 1, 1, false);
                    stripes(panel, x + 1, x + cw - 1, gh + 1, spacing, stripe);
                } else if (spacing > 0) {
                    // The height is rounded down to whole stripes, so the pile grows a stripe at a
                    // time. With h = 92 and an icon 10 high the area is 80 and the spacing 8; f =
                    // 0.55 gives 44, cut to 40, and stripes start at row 50.
                    const int v =
                        static_cast<int>(static_cast<float>(stripeArea) * f) / spacing * spacing;
                    stripes(panel, x + 1, x + cw - 1, h - 2 - v, spacing, stripe);
                }
            }
            // One less than the column width, so that neighbouring columns share a border line.
            x -= cw - 1;
        }
    face->dirty = 1;
}

void drawTorpedoCount(ShipRecord* player, BridgeInterface* face, bool large) {
    if (!hasTorpedoPanel(player)) return;
    shipClearPanel(face);
    char text[16];
    std::snprintf(text, sizeof text, "%d", player->torpedoes);
    const int font = large ? kLargeFont : kSmallFont;
    // Centred by measured width, since the number of digits changes; the small font is set one
    // column further right.
    const int x = (face->width - textWidthOf(font, text)) / 2 + (large ? 0 : 1);
    panelText(face, text, x, large ? 0 : 2, font, colour(DisplayColour::Green));
}

// ---- text overlays -------------------------------------------------------------------

const char* subtargetName(const ShipRecord* player) {
    const SubtargetRecord* sub = player->subtarget;
    if (!sub) return nullptr;
    switch (sub->type) {
        case kSubtargetTypeResource:
            return systemDisplayName(static_cast<const ShipResource*>(sub->target)->name);
        case kSubtargetTypeSystem:
            return systemDisplayName(static_cast<const ShipSystem*>(sub->target)->name);
        case kSubtargetTypePart: {
            // Needs a target, which drawOverlays has checked before it asks for a name. The part
            // index is tested against the target's own part table, as it may not fit the object.
            const auto* object = static_cast<const SpaceObject*>(player->target->pointer);
            if (player->target->type == kTargetObject && sub->partIndex >= 0 &&
                sub->partIndex < object->partCount)
                return object->parts[sub->partIndex].name;
            return nullptr;
        }
        default:
            debug_printf("Invalid subtarget type %d\n", sub->type);
            return "Invalid subtarget";
    }
}

void drawOverlays(ShipRecord* player, BridgeInterface* face) {
    // Only the four lowest mode bits have overlays. Other modes leave slot at -1 and return.
    const u32 mode = face->currentMode & kModeMask;
    int slot = -1;
    for (int i = 0; i < 4; ++i)
        if (mode == (1u << i)) slot = i;
    if (slot < 0) return;
    // Three switches for the current mode: 1 distance, 2 name, 4 sub-target. For mode 0x2 the
    // shift is 18, so a word with bits 18 and 20 set gives 5: distance and sub-target but no name.
    const u32 bits = (face->validModes >> kOverlayShift[slot]) & 7u;
    if (!bits) return;
    const int lineHeight = textHeightOf(kSmallFont);
    const u8 green = colour(DisplayColour::Green);
    // On the player's own damage display any of the three switches brings up the cloak line, and a
    // ship without a cloak has none.
    if (mode == kModePlayerDamage) {
        if (!player->cloak) return;
        const bool cloaked = player->flags & kShipCloaked;
        panelText(
            face, zorText(cloaked ? kTextCloaked : kTextUncloaked), -1,
            face->height - lineHeight - 3, kSmallFont,
            cloaked ? colour(DisplayColour::CloakedText) : colour(DisplayColour::UncloakedText));
        return;
    }
    const TargetRecord* t = player->target;
    if (!t) return;
    // A ship beyond the far band keeps its distance text but loses its name and sub-target, in
    // step with drawTargetPanel, which shows a message in place of its damage.
    const bool far = t->type == kTargetShip && t->rangeBand > kFarBand;
    if (bits & 1)
        panelText(face, shipDistanceText(t->distanceSquared).c_str(), 12, 2, kSmallFont, green);
    if ((bits & 2) && !far) {
        const char* name = shipStationHooks().targetName(
            player, t->pointer, t->type == kTargetShip ? kScanShip : kScanPlanet,
            t->distanceSquared);
        panelText(face, name ? name : "", -1, face->height - lineHeight - 4, kSmallFont, green);
    }
    if ((bits & 4) && !far)
        if (const char* name = subtargetName(player))
            panelText(face, name, face->width - textWidthOf(kSmallFont, name) - 12, 2, kSmallFont,
                      green);
}

// ---- to the screen -------------------------------------------------------------------

void toBackBuffer(const BridgeInterface* face) {
    // The result is kept so that the buffer is unlocked at the end only if this call locked it.
    const bool locked = hwpolyLockBackBuffer(0) != 0;
    int pitch = 0;
    if (u16* back = hwpolyBackBuffer(&pitch)) {
        const int bw = hwpolyBackBufferWidth(), bh = hwpolyBackBufferHeight();
        for (int y = 0; y < face->height; ++y) {
            const int ty = face->y + y;
            if (ty < 0 || ty >= bh) continue;
            // The pitch is in bytes and the pixels are 16 bits wide, hence the halving.
            u16* row = back + static_cast<ptrdiff_t>(ty) * (pitch / 2);
            const u8* src = face->panel + static_cast<ptrdiff_t>(y) * face->width;
            for (int x = 0; x < face->width; ++x) {
                const int tx = face->x + x;
                // Colour 0 is left out so that the 3D view shows through the panel. Other indices
                // are turned into screen pixels by the palette table.
                if (tx >= 0 && tx < bw && src[x]) row[tx] = video_pixel_table[src[x]];
            }
        }
    }
    if (locked) hwpolyUnlockBackBuffer();
}

void toScreen(BridgeInterface* face) {
    // Right and bottom are the last pixels inside the panel, not one past them.
    Rect rect{face->x, face->y, face->x + face->width - 1, face->y + face->height - 1};
    const Panel panel = panelOf(face);
    // A panel clear of the 3D view is copied whole into the window. One that overlaps the view
    // goes over the rendered picture, into the back buffer when the hardware renderer is active.
    if (!rectOverlapsView(rect)) {
        shipCopyToWindow(face, panel.pixels, panel.width, panel.height, panel.width, false);
        // Comes after the copy, which has just written over the same rectangle of the window.
        movieSpriteRedrawRect(rect);
        // The copy above is made in any case; dirty only decides whether the rectangle is also
        // refreshed on the screen.
        if (face->dirty) windowRefreshRect(rect.left, rect.top, rect.right, rect.bottom);
    } else {
        if (hwpolyIsActive()) {
            toBackBuffer(face);
        } else {
            shipCopyToWindow(face, panel.pixels, panel.width, panel.height, panel.width, true);
        }
        movieSpriteRedrawRect(rect);
        if (face->dirty) clipRectToView(&rect);
    }
    // Cleared last, once the change has been passed on. The drawing routines of the next frame
    // start from this.
    face->dirty = 0;
}

void drawCrosshair(const ShipRecord* player) {
    // One weapon with the targeting flag is enough, primary or secondary.
    if (!((player->primaryFlags | player->secondaryFlags) & kWeaponTargeting)) return;
    int iw = 0, ih = 0;
    const u8* coverage = shipCrosshair(&iw, &ih);
    View3D* view = viewCurrent();
    if (!coverage || !view || iw <= 0 || ih <= 0) return;
    int vx = 0, vy = 0, vw = 0, vh = 0;
    viewGetRect(view, &vx, &vy, &vw, &vh);
    const int x = (vw - iw) / 2, y = (vh - ih) / 2;
    const u8 green = colour(DisplayColour::Green);
    if (hwpolyIsActive()) {
        const bool locked = hwpolyLockBackBuffer(0) != 0;
        int pitch = 0;
        if (u16* back = hwpolyBackBuffer(&pitch)) {
            const u16 ink = video_pixel_table[green];
            for (int row = 0; row < ih; ++row) {
                const int ty = vy + y + row;
                if (ty < 0 || ty >= hwpolyBackBufferHeight()) continue;
                u16* d = back + static_cast<ptrdiff_t>(ty) * (pitch / 2);
                for (int col = 0; col < iw; ++col) {
                    const int tx = vx + x + col;
                    // Coverage is limited to 16, which stands for pure crosshair colour; 0 leaves
                    // the pixel as it is.
                    const int level = std::min<int>(coverage[row * iw + col], 16);
                    if (tx < 0 || tx >= hwpolyBackBufferWidth() || level == 0) continue;
                    const u16 old = d[tx];
                    // Blends one colour channel of a 16-bit pixel laid out as 5, 6 and 5 bits.
                    // Channels are mixed apart so that no carry reaches a neighbour: an old value
                    // of 31 under an ink value of 0 at level 4 gives 31 * 12 / 16 = 23.
                    const auto mix = [&](int shift, int mask) {
                        const int a = (old >> shift) & mask, b = (ink >> shift) & mask;
                        return ((a * (16 - level) + b * level) / 16) << shift;
                    };
                    d[tx] = static_cast<u16>(mix(11, 31) | mix(5, 63) | mix(0, 31));
                }
            }
        }
        if (locked) hwpolyUnlockBackBuffer();
    } else if (view->pixels) {
        // shipBlendPicture does no clipping, so the overlap is worked out here and the coverage
        // pointer moved to match. A crosshair 40 wide in a view 30 wide has x = -5: drawing starts
        // at view column 0 from coverage column 5 and is 30 wide.
        const int x0 = std::max(x, 0), y0 = std::max(y, 0);
        const int w = std::min(iw - (x0 - x), vw - x0), h = std::min(ih - (y0 - y), vh - y0);
        if (w > 0 && h > 0)
            shipBlendPicture(coverage + (y0 - y) * iw + (x0 - x), w, h, iw,
                             view->pixels + static_cast<ptrdiff_t>(y0) * view->pitch + x0,
                             view->pitch, green);
    }
    // The view offset is added because the crosshair's position so far was relative to the view.
    Rect rect{vx + x, vy + y, vx + x + iw - 1, vy + y + ih - 1};
    clipRectToView(&rect);
}

}  // namespace

// The enum value is a 15-bit colour, used as an index into the inverse map to find a palette
// entry. The mask keeps the index within 15 bits.
u8 shipDisplayColour(DisplayColour c) { return color_inverse_map[static_cast<u32>(c) & 0x7FFF]; }

// Only the count is reset; old entries stay in the array until they are overwritten. shipDrawRadar
// does not empty the list, so without this call blips pile up from frame to frame.
void shipClearBlips() { g_display.blipCount = 0; }

// Adds a blip for the next radar drawing. Nothing is stored without a player, working sensors and
// a radar panel. A radius of -1 for the second or third circle means that there is none.
void shipAddBlip(const Point3D* position, int highlight, int colour1, int colour2, int colour3,
                 float radius1, float radius2, float radius3) {
    const ShipRecord* player = shipGetPlayer();
    if (!player || !player->sensors || !(player->sensors->flags & kResOn) || !shipRadarPanel())
        return;
    // A full list drops the new blip with a debug line and keeps the ones already there.
    if (g_display.blipCount >= kMaxBlips) {
        debug_printf("Too many blips, max %d!!\r", kMaxBlips);
        return;
    }
    RadarBlip& b = g_display.blips[g_display.blipCount++];
    b.position = *position;
    b.highlight = highlight;
    b.colours[0] = static_cast<u8>(colour1);
    b.colours[1] = static_cast<u8>(colour2);
    b.colours[2] = static_cast<u8>(colour3);
    b.radii[0] = radius1;
    b.radii[1] = radius2;
    b.radii[2] = radius3;
}

int shipBlipCount() { return g_display.blipCount; }
// Points into the module's own array. The first shipBlipCount() entries are current, and clearing,
// adding or resetting changes what they hold.
const RadarBlip* shipBlips() { return g_display.blips; }

void shipDrawRadar(BridgeInterface* face, const u8* background, int backgroundWidth,
                   int backgroundHeight) {
    if (!face || !face->panel) return;
    const Panel panel = panelOf(face);
    const int w = panel.width, h = panel.height;
    const float range = radarRange(shipGetPlayer());
    const u8* mask = face->framePicture;
    const int maskW = face->frameWidth, maskH = face->frameHeight;
    // True where the frame picture will cover the panel. Callers pass coordinates already inside
    // the panel, so only the upper limits are tested.
    auto masked = [&](int x, int y) {
        return mask && x < maskW && y < maskH && mask[y * maskW + x] != 0;
    };
    auto backgroundSet = [&](int x, int y) {
        return background && x < backgroundWidth && y < backgroundHeight &&
               background[y * backgroundWidth + x] != 0;
    };
    for (int i = 0; i < g_display.blipCount; ++i) {
        const RadarBlip& b = g_display.blips[i];
        const Point3D& p = b.position;
        const bool inside =
            std::fabs(p.x) < range && std::fabs(p.y) < range && std::fabs(p.z) < range;
        // The range is a box, tested on all three axes. Large bodies are exempt, because their
        // circle can reach into the panel while their centre is outside it.
        if (!inside && !(b.radii[0] >= 1000.0f)) continue;
        // The panel's width spans twice the range, with the origin in the middle. On a panel 200
        // wide, an x of half the range lands at 100 + 50 = 150. Positive z goes up the panel, so
        // it is subtracted.
        const int px = w / 2 + static_cast<int>(p.x * static_cast<float>(w) / (2.0f * range));
        const int py = h / 2 - static_cast<int>(p.z * static_cast<float>(h) / (2.0f * range));
        // The height above the plane becomes a vertical offset from the ground point. It is
        // clamped to the panel, so a stalk may be cut short but its end stays inside.
        const int top = std::clamp(
            py - static_cast<int>(p.y * static_cast<float>(h) / (2.0f * range)), 0, h - 1);
        u8 c[3] = {b.colours[0], b.colours[1], b.colours[2]};
        const bool below = p.y < 0.0f;
        if (b.highlight)
            for (u8& each : c) each = shade(each, kHighlightLevel);
        else if (below)
            for (u8& each : c) each = shade(each, kBelowLevel);
        // The stalk wherever the ground point lies in the panel (also for a
        // large body beyond the range above or below the plane).
        if (px >= 0 && px < w && py >= 0 && py < h) {
            const int step = top <= py ? -1 : 1;
            // The end is tested after drawing, so a blip in the plane, where top equals py, still
            // gets its one pixel.
            for (int y = py;; y += step) {
                // Parts of a stalk below the plane are hidden behind the background's set pixels,
                // which makes the blip appear to lie under the radar disc.
                if (!masked(px, y) && !(below && backgroundSet(px, y))) panel.set(px, y, c[0]);
                if (y == top) break;
            }
            panel.set(px + 1, top, c[0]);
        }
        const float r1 = b.radii[0];
        // A large body shows where its sphere cuts the radar plane, so it has to reach that plane:
        // the height must be less than the radius. That also keeps the value under the root
        // positive.
        if (r1 > 1000.0f && std::fabs(p.y) < r1) {
            // Multiplied before the division, as the ground point: a round
            // radius is not cut a pixel short.
            auto circle = [&](float r, u8 col) {
                // Radius of the cut through the sphere: a radius of 5000 at a height of 3000
                // leaves a circle of 4000.
                const float cut = std::sqrt(r * r - p.y * p.y);
                const float radius = cut * static_cast<float>(w) / (2.0f * range);
                drawCircle(panel, mask, maskW, maskH, px, py, static_cast<int>(radius), col);
            };
            circle(r1, c[0]);
            // The second and third radius are drawn when they differ from the first, are not -1
            // and reach the plane by themselves.
            for (int k = 1; k < 3; ++k)
                if (b.radii[k] != b.radii[0] && b.radii[k] != -1.0f && std::fabs(p.y) < b.radii[k])
                    circle(b.radii[k], c[k]);
        }
    }
}

// Redraws the damage silhouette only when a section colour changed or the panel is dirty; the
// result is 1 when the panel was drawn. The colours stored in the ship's sections serve as the
// memory of what was last shown.
int shipDrawDamage(ShipRecord* ship, BridgeInterface* face) {
    ShipRecord* player = shipGetPlayer();
    if (!player || !face || !face->panel) return 0;
    const Panel panel = panelOf(face);
    if (!ship) {
        if (!face->dirty) return 0;
        panel.clear();
        return 1;
    }
    RadarDisplay* radar = ship->radar;
    const u8 green = colour(DisplayColour::Green);
    // Without a silhouette the ship's name stands in for it.
    if (!radar || !radar->runs) {
        panel.clear();
        panelText(face, ship->name, -1, -1, kSmallFont, green);
        face->dirty = 1;
        return 1;
    }
    // Has to come before the section colours, which use the pulse for the blinking sub-target.
    updatePulse();
    // Sections are marked only on the player's target, and the player's own ship is ruled out, so
    // the own damage display does not blink.
    const bool targeted = player->target && player->target->type == kTargetShip &&
                          player->target->pointer == ship && ship != player;
    bool changed = false;
    for (int i = 0; i < radar->sectionCount; ++i) {
        RadarSection* section = radar->sections[i];
        if (!section) continue;
        bool marked = false;
        if (targeted)
            for (int m = 0; m < section->partCount && !marked; ++m)
                marked = isSubtargetOf(player, section->parts[m]);
        const u8 c = sectionColour(ship, section, marked);
        if (c != section->colour) changed = true;
        section->colour = c;
    }
    // Shield arcs fade with health: 1.0 gives level 128, 0.5 gives 64. The section's first part
    // stands for the whole arc, and a shield that is off takes colour 0.
    if (ship->shields && ship->shield)
        for (RadarSection* section : radar->shieldSections) {
            if (!section || section->partCount == 0) continue;
            const auto* r = static_cast<const ShipResource*>(section->parts[0].part);
            const u8 c =
                r && (r->flags & kResOn)
                    ? shade(shieldColour(ship), static_cast<int>(r->health * 65536.0f) >> 9)
                    : 0;
            if (c != section->colour) changed = true;
            section->colour = c;
        }
    // All colours are brought up to date before this test, so an early return leaves them matching
    // the picture in the panel.
    if (!changed && !face->dirty) return 0;
    panel.clear();
    // A disabled ship is a plain red silhouette, with neither sections nor shield arcs on top.
    const bool disabled = ship->flags & kShipDisabled;
    drawRunsCentred(panel, radar->runs, disabled ? colour(DisplayColour::Red) : green);
    if (!disabled) {
        for (int i = 0; i < radar->sectionCount; ++i)
            if (radar->sections[i])
                drawRunsCentred(panel, radar->sections[i]->runs, radar->sections[i]->colour);
        // A shield section that is off keeps colour 0, the colour the panel
        // was cleared to, and is left out rather than drawn in it: the arcs
        // cross the silhouette, and drawing one in the background colour
        // would cut a dark gap through the hull and engines beneath. A
        // failed shield's arc is simply gone.
        for (RadarSection* section : radar->shieldSections)
            if (section && section->colour) drawRunsCentred(panel, section->runs, section->colour);
    }
    face->dirty = 1;
    return 1;
}

int shipDrawObjectPicture(SpaceObject* object, BridgeInterface* face) {
    if (!object || !face || !face->panel || !object->radarPicture) return 0;
    // The picture does not change by itself, so it is drawn again only for another object or a
    // dirty panel.
    if (g_display.shownObject == object && !face->dirty) return 0;
    const Panel panel = panelOf(face);
    panel.clear();
    drawRunsCentred(panel, object->radarPicture, colour(DisplayColour::Green));
    g_display.shownObject = object;
    face->dirty = 1;
    return 1;
}

void shipObjectPictureNeeded(const SpaceObject* object) {
    // Forgetting the object makes the next shipDrawObjectPicture draw even when the panel is not
    // dirty. Other objects are not affected.
    if (g_display.shownObject == object) g_display.shownObject = nullptr;
}

int shipDrawAlertLamp(BridgeInterface* face, int index) {
    if (!face || index < 0 || index >= face->graphicCount) return 0;
    // Closes the animations of the other lamps, so at most the chosen one stays open. The slot is
    // reset after closing, which drops the dead player pointer and lets the lamp be loaded again
    // by name later.
    for (int i = 0; i < face->graphicCount; ++i) {
        InterfaceGraphic& g = face->graphics[i];
        if (i == index || g.kind != kGraphicFlic) continue;
        flicClose(static_cast<FlicPlayer*>(g.data));
        g = InterfaceGraphic{};
    }
    InterfaceGraphic& g = face->graphics[index];
    const Panel panel = panelOf(face);
    // Loads on first use. If loading fails the slot stays empty, the function returns 0, and the
    // next call tries again.
    if (g.kind == kGraphicNone && face->graphicNames[index]) {
        if (FlicPlayer* flic = flicLoad(face->graphicNames[index])) {
            flicPreloadSmall(flic, kFlicPreload);
            const FlicImage* image = flicGetImage(flic);
            g = InterfaceGraphic{kGraphicFlic, image ? image->width : 0, image ? image->height : 0,
                                 flic};
        }
    }
    if (g.kind == kGraphicPicture) {
        panel.copy(static_cast<const u8*>(g.data), g.width, g.height, 0, 0, true);
        face->dirty = 1;
        return 1;
    }
    if (g.kind == kGraphicFlic) {
        auto* flic = static_cast<FlicPlayer*>(g.data);
        const FlicImage* image = flicGetImage(flic);
        if (!image || image->width <= 0 || image->height <= 0) return 0;
        // Decoded apart and copied in, so a larger animation stays inside.
        std::vector<u8> frame(static_cast<size_t>(image->width) *
                              static_cast<size_t>(image->height));
        // When no new frame is delivered, the panel keeps the last one and dirty is left alone.
        // The result is still 1, as the lamp is in place.
        if (flicNextFrame(flic, frame.data(), image->width) == kFlicOk) {
            panel.copy(frame.data(), image->width, image->height, 0, 0, false);
            face->dirty = 1;
        }
        return 1;
    }
    return 0;
}

std::string shipDistanceText(float squaredDistance) {
    char text[32];
    const double distance = std::sqrt(static_cast<double>(squaredDistance));
    // The limit is a squared distance, equal to 100000 units. A squared distance of 2.25e10 gives
    // "150k " and 2.5e7 gives "5000  "; fractions are cut off, not rounded.
    if (squaredDistance >= 1.0e10f)
        std::snprintf(text, sizeof text, "%dk ", static_cast<int>(distance / 1000.0));
    else
        std::snprintf(text, sizeof text, "%d  ", static_cast<int>(distance));
    return text;
}

// Blends colour c into an 8-bit picture by coverage. There is no clipping, so the whole rectangle
// must lie inside both buffers.
void shipBlendPicture(const u8* coverage, int width, int height, int coveragePitch, u8* destination,
                      int destinationPitch, int c) {
    const u8* mix = color_get_mix_table(c);
    // Without a mix table nothing is drawn, and there is nothing to give back at the end.
    if (!mix) return;
    for (int y = 0; y < height; ++y) {
        u8* d = destination + static_cast<ptrdiff_t>(y) * destinationPitch;
        const u8* s = coverage + static_cast<ptrdiff_t>(y) * coveragePitch;
        // The table has 256 entries per coverage level, one for each colour underneath. Coverage 3
        // over colour 20 reads entry 3 * 256 + 20 = 788; coverage above 15 uses the last row.
        for (int x = 0; x < width; ++x) d[x] = mix[std::min<int>(s[x], 15) * 256 + d[x]];
    }
    color_free_mix_table(c);
}

float shipChargeFraction(const ShipResource* r) {
    // Anything not recharging counts as full, and so does a null resource; callers that must tell
    // a missing mount from a ready one test the pointer first. A recharge time of 0 is caught here
    // before the division.
    if (!r || !(r->flags & kResRecharging) || r->rechargeTime <= 0.0f) return 1.0f;
    const float rate = r->ship ? r->ship->rechargeRate : 1.0f;
    // The remaining time is scaled by the ship's recharge rate: 2 left of 6 at a rate of 1.5 gives
    // 1 - 3 / 6 = 0.5.
    return 1.0f - r->rechargeRemaining * rate / r->rechargeTime;
}

void shipDrawBridge() {
    ShipRecord* player = shipGetPlayer();
    // The bridge is drawn only while the current view contains the player's own object and the
    // ship has screens.
    if (!player || !player->object || !viewContains(player->object) || !player->screens) return;
    BridgeScreen* screen = player->screens->current;
    if (!screen) return;
    for (int i = 0; i < screen->interfaceCount; ++i) {
        BridgeInterface* face = &screen->interfaces[i];
        if (!face->panel || face->width <= 0 || face->height <= 0) continue;
        switch (face->currentMode & kModeMask) {
            case kModeRadar:
                drawRadarPanel(player, face);
                break;
            case kModeTargetDamage:
                // This continue leaves the loop body, not just the switch, so an untouched target
                // panel is neither overlaid nor copied.
                if (!drawTargetPanel(player, face)) continue;
                break;
            case kModePlayerDamage:
                shipDrawDamage(player, face);
                break;
            case kModeAlert:
                drawAlertPanel(player, face);
                break;
            case kModeSpeed:
                drawSpeedPanel(player, face);
                break;
            case kModeZeltor:
                drawBeamPanel(player, face, false);
                break;
            case kModeFZeltor:
                drawBeamPanel(player, face, true);
                break;
            case kModePhoton:
                drawTorpedoIcons(player, face);
                break;
            case kModeFPhoton:
                drawTorpedoColumns(player, face);
                break;
            case kModeBillboard:
                // The billboard is drawn by the network hook, whose result decides whether the
                // panel counts as changed.
                face->dirty =
                    shipNetHooks().billboardDraw(face->panel, face->width, face->height) ? 1 : 0;
                break;
            case kModeFNumPhoton:
                drawTorpedoCount(player, face, false);
                break;
            case kModeNumPhoton:
                drawTorpedoCount(player, face, true);
                break;
            default:
                break;  // the submenu is drawn by the keys
        }
        // Runs after the mode's drawing, which may clear the panel, and before the frame picture,
        // so the frame covers any text that reaches under it.
        drawOverlays(player, face);
        if (face->framePicture)
            panelOf(face).copy(face->framePicture, face->frameWidth, face->frameHeight, 0, 0, true);
        toScreen(face);
    }
    // Last, so that the crosshair lies over panels that overlap the view.
    drawCrosshair(player);
}

// Back to the starting state: no blips, no shown object, and a pulse that takes its time afresh at
// the next use.
void shipDisplayReset() { g_display = DisplayState{}; }
