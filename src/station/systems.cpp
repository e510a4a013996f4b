/*
 * Keeps the one interface state shared by the full-screen station screens, with the helpers that
 * build and take down their windows. A screen is ended through flags: Escape, the leave region,
 * the ship callbacks and an abort only set fields of g_systems.state, while the loop in
 * systemsRunStation runs on until the pass function returns false. A nested screen pushes the
 * whole state with systemsSaveOuter and pops it with systemsRestoreOuter, so the two calls must
 * pair up, last in, first out. The abort flag also steers the teardown helpers, which then stop
 * reading the ship's resources.
 */
#include "station/systems.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/lw.h"
#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "krx/core/textfield.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "krx/ui/button.h"
#include "media/sound.h"
#include "shell/misc.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "shell/settings.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "station/objint.h"
#include "station/sysint.h"
#include "toolkit/mousemgr.h"
#include "toolkit/window.h"
#include "toolkit/winregion.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kEscape = 27;
constexpr u32 kBackgroundType = kSoundTypeStreamed | kSoundTypeLoopForever;  // 0x12
constexpr u32 kBackgroundMode = kSoundMode16Bit;
constexpr int kBackgroundNameSize = 32;
constexpr int kPointerOverExit = 12;

// A held pan button: 2, then 5 more per repeat, at most 100. A held zoom
// button: 0.05, then 0.05 more, at most 0.5.
constexpr float kZoomStart = 0.05f;
constexpr float kZoomGrowth = 0.05f;
constexpr float kZoomLimit = 0.5f;

// The amounts the next press or repeat will use, kept between callbacks. The star map and the
// object view own one each, so holding a button of one does not speed up the other.
struct PanZoom {
    int step = kPanStart;
    float zoom = kZoomStart;
};

// An outer screen's state while a nested one is up.
struct SavedScreen {
    SystemsState state;
    // The file name is kept rather than the handle, because the nested screen's own sound replaces
    // the playing one; systemsRestoreOuter loads the file again.
    char sound[kBackgroundNameSize];  // its background sound's file; "" none
};

struct SystemsModule {
    // The values follow the field order of SystemsState, the two -1 being the selections. A field
    // inserted there shifts every value after it.
    SystemsState state{0, 0, 0, 0, nullptr, 0, 0, 0, 0, -1, -1, 0};
    SoundRecord* sound = nullptr;
    char soundName[kBackgroundNameSize] = {};
    PanZoom map;
    PanZoom object;
    // Used as a stack: the last element is the screen directly below the current one.
    std::vector<SavedScreen> outer;
};
SystemsModule g_systems;

void setExitFlags(SystemsState& s) {
    s.systemsLeaveFlag = 1;
    s.systemsScreenExitFlag = 1;
}

// An abort includes both exit flags, so a loop that tests only those ends as well.
void setAbort(SystemsState& s) {
    s.systemsAbortFlag = 1;
    setExitFlags(s);
}

// The sound layer deletes sounds of its own accord too (its shutdown):
// the handle goes with the sound.
void forgetSound(void* /*data*/) { g_systems.sound = nullptr; }

// The action uses the present step and the step grows afterwards, so a held pan button gives 2, 7,
// 12 and so on. The four directions share one step, as do the two zoom codes. Events other than 0
// and 1 move nothing.
void panZoom(PanZoom& set, i32 code, int event, void (*pan)(int, int), void (*zoom)(float)) {
    if (event == 0) {
        switch (code) {
            case 0:
                pan(0, -set.step);
                break;
            case 1:
                pan(0, set.step);
                break;
            case 2:
                pan(-set.step, 0);
                break;
            case 3:
                pan(set.step, 0);
                break;
            case 4:
                zoom(set.zoom);
                break;
            case 5:
                zoom(-set.zoom);
                break;
            default:
                break;
        }
        if (code >= 0 && code <= 3) set.step += kPanGrowth;
        if (code == 4 || code == 5) set.zoom += kZoomGrowth;
    } else if (event == 1) {
        if (code >= 0 && code <= 3) {
            pan(0, 0);  // stops the continuous pan
            set.step = kPanStart;
        } else if (code == 4 || code == 5) {
            set.zoom = kZoomStart;
        }
    }
    // Clamping after the growth makes the limit hold for the next repeat: 97 + 5 = 102 becomes
    // 100.
    if (set.step > kPanLimit) set.step = kPanLimit;
    if (set.zoom > kZoomLimit) set.zoom = kZoomLimit;
}

// Integer division that rounds up for values from 0: a height of 14 on a 768-line screen gives (14
// x 768 + 479) / 480 = 23, where the exact value is 22.4.
int scaled(int value, int screen, int design) { return (value * screen + design - 1) / design; }

}  // namespace

SystemsState& systemsState() { return g_systems.state; }

// ---- the interface state -------------------------------------------------------

int systemsIsActive() { return g_systems.state.systemsActiveFlag; }

int systemsExitInterface() {
    setExitFlags(g_systems.state);
    return 1;
}

void systemsAbortInterface() {
    // Only flags change here. An outer screen meets its abort once systemsRestoreOuter has made
    // its saved state the current one again.
    setAbort(g_systems.state);
    // Space flight is being left: the screens below go as well.
    for (SavedScreen& saved : g_systems.outer) setAbort(saved.state);
}

void systemsRequestRedraw() { g_systems.state.systemsRedrawFlag = 1; }

int systemsCheckEscape() {
    // An idle poll gives the time a millisecond, as the other modal loops
    // do: a station neither spins the processor nor stops a fake clock.
    const int key = inputNextEvent();
    // Escape is still returned as a key, so the caller sees 27 besides the flags.
    if (key == kEscape) setExitFlags(g_systems.state);
    return key;
}

void systemsShipDiedCallback(ShipRecord* ship) {
    // A screen without a ship holds null in systemsInterfaceShip; without this test a null
    // argument would match it and end that screen.
    if (!ship) return;
    if (ship == g_systems.state.systemsInterfaceShip) systemsExitInterface();
    for (SavedScreen& saved : g_systems.outer)
        if (saved.state.systemsInterfaceShip == ship) setExitFlags(saved.state);
}

// Deletion sets the abort flag where death sets only the exit flags: systemsRewindPaths and
// systemsDeleteSystemButtons test it before they touch the ship's parts.
void systemsShipDeletedCallback(ShipRecord* ship) {
    if (!ship) return;
    if (ship == g_systems.state.systemsInterfaceShip) setAbort(g_systems.state);
    for (SavedScreen& saved : g_systems.outer)
        if (saved.state.systemsInterfaceShip == ship) setAbort(saved.state);
}

void systemsLeaveStationCallback(Region* /*region*/, i32 /*argument*/, int event) {
    switch (event) {
        case 1:
            setExitFlags(g_systems.state);
            break;
        case 2:
            mouseSetFrame(kStationPointers, kPointerOverExit);
            mouseRefresh();
            break;
        case 3:
            mouseSetFrame(kStationPointers, 0);
            mouseRefresh();
            break;
        default:
            break;
    }
}

void systemsRunStation(ShipRecord* ship, void (*setUp)(ShipRecord*), bool (*pass)(),
                       void (*tearDown)()) {
    // Neither setUp nor tearDown runs in this case, so tearDown can rely on a completed setUp.
    if (!ship) {
        systemsExitInterface();
        return;
    }
    setUp(ship);
    // All the work is done in pass, which runs at least once, even if setUp has already set an
    // exit flag.
    while (pass()) {
    }
    tearDown();
}

void systemsRewindPaths(ShipResource* const* resources, int count) {
    // An aborted screen's ship may be gone with its parts.
    if (g_systems.state.systemsAbortFlag) return;
    // A null array ends the loop at once, and null entries or resources without a scene are
    // skipped.
    for (int i = 0; resources && i < count; ++i) {
        auto* path = resources[i] ? static_cast<LwScene*>(resources[i]->scene) : nullptr;
        // The clip index is checked at both ends because it indexes clips directly; a scene with
        // no valid current clip keeps its pose.
        if (path && path->currentClip >= 0 && path->currentClip < path->clipCount) {
            path->clips[path->currentClip].currentFrame = 0;
            lwApplyFrame(path);
        }
    }
}

void systemsSaveOuter() {
    SavedScreen saved{};
    saved.state = g_systems.state;
    // The handle decides, not the name: forgetSound clears the handle but leaves soundName filled,
    // and a sound that has already gone must not be started again later.
    if (g_systems.sound) copyTextField(saved.sound, g_systems.soundName);
    // The current state is not cleared, so the nested screen begins with the outer one's values
    // until it writes its own.
    g_systems.outer.push_back(saved);
}

void systemsRestoreOuter() {
    if (g_systems.outer.empty()) return;
    // A copy, not a reference, since pop_back destroys the element.
    const SavedScreen saved = g_systems.outer.back();
    g_systems.outer.pop_back();
    // Exit and abort flags set on the saved copy during the nesting take effect from here.
    g_systems.state = saved.state;
    // The nested screen's sound ends even when the outer one had none to bring back.
    systemsStopBackgroundSound();
    if (saved.sound[0]) systemsStartBackgroundSound(saved.sound);
}

int systemsNestingDepth() { return static_cast<int>(g_systems.outer.size()); }

// ---- the background sound ----------------------------------------------------

void systemsStartBackgroundSound(const char* name) {
    // One loop at a time: a sound still playing would never be stopped.
    systemsStopBackgroundSound();
    SoundRecord* sound = soundAllocate(kBackgroundType, kBackgroundMode);
    if (!sound) return;
    // The null test comes first, so soundLoad is not called without a name. On failure the record
    // is deleted before the handle is stored, and systemsBackgroundSound stays null.
    if (!name || soundLoad(sound, name) != 0) {
        soundDelete(sound);
        return;
    }
    g_systems.sound = sound;
    // The argument must not be g_systems.soundName itself, which the stop above has just emptied;
    // systemsRestoreOuter passes its own copy.
    copyTextField(g_systems.soundName, name);
    soundSetDeleteCallback(sound, forgetSound, nullptr);
    soundVolume(sound, optionsGetEfxVolume());
    soundPlay(sound);
}

void systemsStopBackgroundSound() {
    if (SoundRecord* sound = g_systems.sound) {
        // Unhooked first, so this deletion does not come back through forgetSound; the handle is
        // cleared below.
        soundSetDeleteCallback(sound, nullptr, nullptr);
        soundDelete(sound);
    }
    g_systems.sound = nullptr;
    g_systems.soundName[0] = '\0';
}

SoundRecord* systemsBackgroundSound() { return g_systems.sound; }

// ---- pan and zoom ---------------------------------------------------------------

void systemsMapPanZoom(i32 code, int event) {
    panZoom(g_systems.map, code, event, sysintPan, sysintZoom);
}

void systemsObjectPanZoom(i32 code, int event) {
    panZoom(g_systems.object, code, event, objintPan, objintZoom);
}

bool systemsTurnCamera(Object3D* camera, int dx, int dy, float distance) {
    if (!camera) return false;
    // At least 1, so that the divisions below cannot divide by zero.
    const int screenWidth = std::max(windowGetScreenWidth(), 1);
    const int screenHeight = std::max(windowGetScreenHeight(), 1);
    const float a = 2.0f * static_cast<float>(dx) / static_cast<float>(screenWidth);
    const float b = 2.0f * static_cast<float>(dy) / static_cast<float>(screenHeight);
    const float angle = std::sqrt(a * a + b * b);
    // Without a drag there is no axis, and the division below would be 0 / 0.
    if (angle == 0.0f) return false;
    // Dividing by the angle, which is the length of (a, b), gives a unit axis at right angles to
    // the drag: a purely horizontal drag to the right has b = 0 and turns about (0, 1, 0).
    const Point3D axis{b / angle, a / angle, 0.0f};
    Matrix3 turn;
    matAxisAngle(&turn, &axis, angle);
    matMultiplySafe(&camera->orientation, &turn, &camera->orientation);
    // The position is computed afresh from the new orientation instead of turning the old one, so
    // rounding does not pile up in the distance over many drags.
    const Point3D back{0.0f, 0.0f, -distance};
    vecMulMatrix(&back, &camera->orientation, &camera->position);
    return true;
}

// ---- colours ----------------------------------------------------------------------

u8 systemsStatusColor(const ShipResource* resource, int /*highlighted*/) {
    // Indices into the inverse map with 5 bits per component, red highest: full green is 31 x 32 =
    // 992. The result depends on the palette the map was last built for.
    constexpr int kGreen = 31 << 5, kYellow = (31 << 10) | (31 << 5), kRed = 31 << 10;
    // A missing resource counts as health 0 and shows red.
    const float health = resource ? resource->health : 0.0f;
    if (health >= 0.75f) return color_inverse_map[kGreen];
    if (health >= 0.5f) return color_inverse_map[kYellow];
    return color_inverse_map[kRed];
}

void systemsEmptyCallback() {}

// ---- selectable systems and their buttons ---------------------------------------

void systemsGetUsableSystems(const ShipRecord* ship, ShipResource*** list, int* count) {
    *list = nullptr;
    *count = 0;
    if (!ship) return;
    auto usable = [](const ShipResource* r) { return r && !r->parent && !(r->flags & kResHidden); };
    // Counted first and filled in a second pass with the same test, so the array has exactly n
    // entries and k cannot run past it.
    int n = 0;
    for (int i = 0; i < ship->resourceCount; ++i)
        if (usable(ship->resources[i])) ++n;
    if (n == 0) return;
    auto* out =
        static_cast<ShipResource**>(TRACKED_CALLOC(static_cast<size_t>(n), sizeof(ShipResource*)));
    int k = 0;
    for (int i = 0; i < ship->resourceCount; ++i)
        if (usable(ship->resources[i])) out[k++] = ship->resources[i];
    *list = out;
    *count = n;
}

int systemsScaleX(int x) { return scaled(x, windowGetScreenWidth(), 640); }
int systemsScaleY(int y) { return scaled(y, windowGetScreenHeight(), 480); }

void systemsAddLeaveRegion() {
    windowBeginRegion(4);
    windowNameRegion("leaveStation");
    windowAddRegionPoint(5, 460, 0);
    windowAddRegionPoint(635, 460, 0);
    windowAddRegionPoint(635, 480, 0);
    windowAddRegionPoint(5, 480, 0);
    windowEndRegion();
    windowSetRegionCallback("leaveStation", systemsLeaveStationCallback, 99);
}

void systemsTakePicturePalette(u8* out, int firstHigh) {
    const u8* palette = pictureGetPalette();
    // `out` keeps its old contents when there is no palette.
    if (!palette) return;
    u8 exclude[256] = {};
    exclude[0] = 1;
    // A negative `firstHigh` is raised to 0 to keep the index inside the array; from 256 up only
    // entry 0 stays excluded.
    for (int i = std::max(firstHigh, 0); i < 256; ++i) exclude[i] = 1;
    color_build_inverse_map(palette, exclude);
    // Dropping two bits turns 8-bit components into 6-bit ones: 255 becomes 63.
    for (int i = 0; i < kPaletteBytes; ++i) out[i] = static_cast<u8>(palette[i] >> 2);
}

void systemsSetViewBackground(View3D* view, int viewWidth, int viewHeight, const u8* picture,
                              int width, int height) {
    if (!view) return;
    // A null picture takes this path whatever its size, so clearing needs no valid width or
    // height.
    if (!picture || (width == viewWidth && height == viewHeight)) {
        bitmapSetBackground(view, picture, width, height);
        return;
    }
    if (width <= 0 || height <= 0) return;
    std::vector<u8> scaled(static_cast<size_t>(viewWidth) * static_cast<size_t>(viewHeight));
    windowScaleImage(scaled.data(), viewWidth, viewHeight, picture, width, height);
    bitmapSetBackground(view, scaled.data(), viewWidth, viewHeight);
}

void systemsAddScaledButton(const char* name, int x, int y, int w, int h, u32 flags, i32 code,
                            const char* down, const char* up, WindowButtonCallback callback) {
    // The button has to exist before the next two calls, which find it by its name.
    windowAddButton(name, systemsScaleX(x), systemsScaleY(y), systemsScaleX(w), systemsScaleY(h),
                    flags);
    windowSetButtonGfx(name, down, up, nullptr);
    windowSetButtonCallback(name, callback, code);
}

void systemsCreateSystemButtons(int** ids, ShipResource* const* resources, int count, int x, int y,
                                const SystemButtonLayout* layout, WindowButtonCallback callback,
                                u32 flags) {
    *ids = nullptr;
    if (count <= 0 || !resources || !layout) return;
    int* out = static_cast<int*>(TRACKED_MALLOC(static_cast<size_t>(count) * sizeof(int)));
    const bool oneColumn = flags & kSystemButtonsOneColumn;
    // This flag concerns only the layout here and is removed before the flags reach
    // windowAddButton.
    flags &= ~kSystemButtonsOneColumn;
    windowSetTextFlags(kTextFlagTransparent);
    windowSetTextColor(0.0f, 0.0f, 0.0f);
    const int w = layout->width, h = layout->height;
    const u8* down = systemsImageBlock(&layout->image, layout->downX, layout->downY, w, h);
    const u8* up = systemsImageBlock(&layout->image, layout->upX, layout->upY, w, h);
    const u8* hover = systemsImageBlock(&layout->image, layout->hoverX, layout->hoverY, w, h);
    for (int i = 0; i < count; ++i) {
        const char* name = resources[i] ? resources[i]->name : "";
        // Two columns fill row by row: with the default width 113 and gap 4, index 3 lies at x +
        // 117, y + 14. In one column the rows are 2 units further apart, so index 3 lies at y +
        // 48.
        const int bx = oneColumn || i % 2 == 0 ? x : x + w + layout->gap;
        const int by = oneColumn ? y + i * (h + 2) : y + (i / 2) * h;
        windowAddButton(name, systemsScaleX(bx), systemsScaleY(by), systemsScaleX(w),
                        systemsScaleY(h), flags);
        // The images keep their unscaled size and the source picture's pitch; only the button
        // rectangle is scaled.
        windowSetButtonImages(name, down, up, hover, w, h, layout->image.pitch);
        windowSetButtonCallback(name, callback, i);
        windowDrawButtonText(name, systemDisplayName(name), 0, 2, 0, 2);
        out[i] = windowGetButtonId(name);
    }
    windowResetTextStyle();
    // Grouped after the loop, when every id has been filled in.
    button_make_radio_group(count, out);
    *ids = out;
}

void systemsCreateSystemButtonsDefault(int** ids, ShipResource* const* resources, int count, int x,
                                       int y, const StationImage* image,
                                       WindowButtonCallback callback, u32 flags) {
    SystemButtonLayout layout{0, 18, 0, 0, kNoHoverImage, kNoHoverImage, 113, 14, 4, {}};
    if (image) layout.image = *image;
    systemsCreateSystemButtons(ids, resources, count, x, y, &layout, callback, flags);
}

void systemsDeleteButtons(ShipResource* const* resources, int count) {
    if (!resources) return;
    for (int i = 0; i < count; ++i)
        if (resources[i]) windowDeleteButton(resources[i]->name);
}

void systemsDeleteSystemButtons(ShipResource* const* resources, const int* ids, int count) {
    if (!g_systems.state.systemsAbortFlag) {
        systemsDeleteButtons(resources, count);
        return;
    }
    // The resources' names may be gone with the ship: the window's buttons
    // keep their own.
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot || !ids || count <= 0) return;
    // The names are copied before anything is deleted, since deleting during the walk could
    // disturb slot->buttons and the name in use.
    std::vector<std::string> names;
    for (const WindowButton& b : slot->buttons)
        if (std::find(ids, ids + count, b.buttonId) != ids + count) names.emplace_back(b.name);
    for (const std::string& name : names) windowDeleteButton(name.c_str());
}

void systemsDeleteButtonsAndBack(ShipResource* const* resources, int count) {
    systemsDeleteButtons(resources, count);
    // "Back" is deleted even when the resource list is null.
    windowDeleteButton("Back");
}

void systemsReset() {
    // The sound goes first: overwriting the module would lose the handle while the sound still
    // plays. Saved outer screens are dropped without being restored.
    systemsStopBackgroundSound();
    g_systems = SystemsModule{};
}
