/*
 * Shows a copy of a ship's model in part of a window, turns the camera around it with the mouse
 * and flies the camera to the part of a chosen record. objintOpen makes the view and
 * objintSetObject fills it; after that each call of objintPickResource draws one frame, reads the
 * mouse and takes one step of a state machine. A request travels in the caller's selection index,
 * which goes back to -1 once it is taken up or dropped, while g_view.chosen remembers the record
 * on show. A chosen part runs through swing, path entry, flight in and highlight; a new request
 * first flies back out. The state is shared in g_view, and objintClose must free what it owns.
 */
#include "station/objint.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "aimath/rotation.h"
#include "aimath/vector3d.h"
#include "engine3d/bitmap.h"
#include "engine3d/hwpoly.h"
#include "engine3d/light.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/trans.h"
#include "engine3d/view.h"
#include "host/clock.h"
#include "krx/core/debug.h"
#include "krx/input/input.h"
#include "krx/input/mouse.h"
#include "krx/ui/wm.h"
#include "shell/scale.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "station/systems.h"
#include "toolkit/window.h"

namespace {

constexpr u32 kTimerStep = 33;           // ms between camera moves
constexpr u32 kRecolourPeriod = 3000;    // ms between recolourings
constexpr u32 kSpinSample = 50;          // ms between spin samples of a drag
// This and the two zoom limits are multiples of the model's radius: for a radius of 100 the camera
// starts at 175 and zooms between 50 and 400.
constexpr float kStartDistance = 1.75f;  // radii of the model
constexpr float kZoomFar = 4.0f;
constexpr float kZoomNear = 0.5f;
constexpr float kLightIntensity = 0.75f;
constexpr float kExclusiveAmbient = 0.1f;
constexpr double kPiD = 3.14159265358979323846;
// Six degrees for each timer step, so half a turn around the model takes 30 steps, about one
// second.
constexpr double kOrbitStep = kPiD / 30.0;
constexpr double kNoSwing = 1e-6;
constexpr int kDefaultHighlightColour = 144;
constexpr int kDefaultHighlightMode = 1;

// A node of the caller's model and the node of the copy that stands for
// it. The records' parts name model nodes; the view reaches the copy
// through this table, so the records themselves are never rewritten (the
// ship's damage code keeps finding its own model while the view is open).
struct Binding {
    const Object3D* model;
    Object3D* copy;
};

// The state of the single view. The copy, the default camera, the light and the view are owned
// here; paths and their cameras belong to the records' scenes and are only pointed to.
struct ObjintModule {
    View3D* view = nullptr;
    View3D* previousView = nullptr;
    int windowSlot = -1;
    int x = 0, y = 0, width = 0, height = 0;  // in the window

    Object3D* copy = nullptr;
    Object3D* second = nullptr;  // drawn after the copy; never set in this game
    std::vector<Binding> nodes;
    Object3D* defaultCamera = nullptr;
    Object3D* camera = nullptr;  // the default camera or a path's first object
    // Length of the camera's position, kept up to date because turning and the swing both use it
    // as their radius.
    float cameraDistance = 0.0f;
    Light3D* light = nullptr;
    float savedAmbient = 0.0f;

    int exclusive = 0;
    int pageFlip = 0;
    // 0 means not set yet, so objintOpen puts in the default; -1 here or in the mode leaves the
    // polygons' highlight values alone.
    int highlightColour = 0;
    int highlightMode = 0;
    ObjintColourFunction colourFunction = nullptr;
    u8 colourByte = 0;
    ObjintHook afterFrame = nullptr;
    ObjintHook beforeDraw = nullptr;
    ObjintHook afterDraw = nullptr;

    int state = kObjintFree;
    int chosen = -1;
    LwScene* activePath = nullptr;

    // The mouse.
    bool latch = false;
    // Between press and release; lastX and lastY hold the point from which the next move is
    // measured.
    bool pressed = false;
    bool dragging = false;
    int lastX = 0, lastY = 0;
    int dragX = 0, dragY = 0;
    // The latest sampled movement of a drag, which becomes the pan when the button is let go.
    int spinX = 0, spinY = 0;
    u32 spinTime = 0;
    // The turn made on each timer step, in the same units as a mouse movement; both zero means no
    // spin.
    int panX = 0, panY = 0;
    u32 lastTick = 0;
    u32 lastRecolour = 0;

    // The swing around the model to a path's start.
    Vector3d u, w;
    // Angles in radians: the whole swing, the part already done and the part added by each step.
    double swept = 0.0, soFar = 0.0, step = 0.0;
    double radius = 0.0, radialStep = 0.0;
    int stepsLeft = 0;
    // The orientation matrix of the path's camera at frame 0, towards which the swing turns the
    // camera.
    float target[9] = {};
};

ObjintModule g_view;

// ---- paths and cameras ------------------------------------------------------------------

LwScene* pathOf(const ShipResource* record) {
    return record ? static_cast<LwScene*>(record->scene) : nullptr;
}

// Null stands for a path that has nothing to play; the callers then treat the path as already at
// its end or its start.
LwClip* clipOf(LwScene* path) {
    if (!path || path->currentClip < 0 || path->currentClip >= path->clipCount || !path->clips)
        return nullptr;
    return &path->clips[path->currentClip];
}

Object3D* pathCamera(const LwScene* path) {
    return path && path->objectCount > 0 && path->objects ? path->objects[0] : nullptr;
}

// Frame 0 of the current clip, applied.
void rewindAndApply(LwScene* path) {
    if (LwClip* clip = clipOf(path)) {
        clip->currentFrame = 0;
        clip->accumulated = 0;
        lwApplyFrame(path);
    }
}

// One frame along the current clip, whatever its timing: 1 when it would
// pass an end (it stays there).
int stepFrame(LwScene* path, int step) {
    // Only the frame number changes here; the caller applies it. With 10 frames, a step of 1 from
    // frame 9 stays at 9 and returns 1, while a step of -1 from frame 1 reaches 0 and returns 0,
    // and only the step after that reports the end. A path without a usable clip reports the end
    // at once, so that no flight waits for it.
    LwClip* clip = clipOf(path);
    if (!clip || clip->frameCount <= 0) return 1;
    int frame = clip->currentFrame + step;
    int ended = 0;
    if (frame >= clip->frameCount) {
        frame = clip->frameCount - 1;
        ended = 1;
    } else if (frame < 0) {
        frame = 0;
        ended = 1;
    }
    clip->currentFrame = static_cast<i16>(frame);
    return ended;
}

bool atStart(LwScene* path) {
    const LwClip* clip = clipOf(path);
    // Without a clip the answer is true, or releaseStep would never get past its way back.
    return !clip || clip->currentFrame <= 0;
}

// The camera's position in the world: through its parents, as the
// renderer places it.
Point3D cameraWorldPosition(const Object3D* camera) {
    // The position is given in the parent's space, so each level turns it by the parent's
    // orientation first and adds the parent's position after; the other order would turn the
    // offset as well.
    Point3D p = camera->position;
    for (const Object3D* a = camera->parent; a; a = a->parent) {
        Point3D turned;
        vecMulMatrix(&p, &a->orientation, &turned);
        p = {turned.x + a->position.x, turned.y + a->position.y, turned.z + a->position.z};
    }
    return p;
}

// Module and view must name the same camera, so a camera change goes through here. The module's
// pointer is kept even without a view.
void useCamera(Object3D* camera) {
    g_view.camera = camera;
    if (g_view.view) viewSetCamera(g_view.view, camera);
}

// Must run after the camera has its final position, for a path camera after the frame is applied.
void takeDistance() {
    g_view.cameraDistance = g_view.camera ? vecLengthFloat(g_view.camera->position) : 0;
}

// ---- the copy -----------------------------------------------------------------------------

// The model's root and its descendants; a sibling of the root is not part
// of the model.
Object3D* copyModel(const Object3D* model) {
    Object3D* copy = objectDuplicate(model);
    if (model->firstChild) {
        // Starting at the first child leaves the root's siblings out; the loop then hangs the
        // copied children under the new root.
        copy->firstChild = objectDuplicateTree(model->firstChild);
        for (Object3D* child = copy->firstChild; child; child = child->nextSibling)
            child->parent = copy;
    }
    return copy;
}

// Walks both trees side by side and pairs nodes by position, which relies on the copy having its
// children in the model's order. It must run before either tree is changed.
void bindTree(const Object3D* model, Object3D* copy) {
    g_view.nodes.push_back({model, copy});
    const Object3D* m = model->firstChild;
    Object3D* c = copy->firstChild;
    for (; m && c; m = m->nextSibling, c = c->nextSibling) bindTree(m, c);
}

// Null for a node outside the shown model, so a record that names such a part is passed over when
// colouring and is never hit by a click.
Object3D* copyOf(const Object3D* modelNode) {
    if (!modelNode) return nullptr;
    for (const Binding& b : g_view.nodes)
        if (b.model == modelNode) return b.copy;
    return nullptr;
}

void freeCopy() {
    if (g_view.copy) objectFree(g_view.copy);
    g_view.copy = nullptr;
    g_view.second = nullptr;
    // The table points into the copy just freed, so both go together.
    g_view.nodes.clear();
}

// ---- colours ------------------------------------------------------------------------------

void colourRecord(const ShipResource* record, int highlighted) {
    if (!record || !record->areas) return;
    // The callback can tell a highlighted record from a plain one; without a callback both get the
    // same fixed byte, and choosing a record changes no colour here.
    const u8 byte =
        g_view.colourFunction ? g_view.colourFunction(record, highlighted) : g_view.colourByte;
    for (int a = 0; a < record->areaCount; ++a) {
        const PartArea& area = record->areas[a];
        Object3D* node = copyOf(area.part);
        if (!node || !node->polygons || !area.polygons) continue;
        for (int i = 0; i < area.count; ++i) {
            const int polygon = area.polygons[i];
            // The polygon numbers come from the record, so they are checked against the node
            // before the array is written.
            if (polygon >= 0 && polygon < node->polygonCount) node->polygons[polygon].colour = byte;
        }
    }
}

void colourAll(ShipResource** records, int count) {
    if (!records) return;
    for (int i = 0; i < count; ++i) colourRecord(records[i], i == g_view.chosen ? 1 : 0);
}

bool validIndex(int index, ShipResource** records, int count) {
    return records && index >= 0 && index < count;
}

void highlightChosen(ShipResource** records, int count, int on) {
    if (validIndex(g_view.chosen, records, count)) colourRecord(records[g_view.chosen], on);
}

void dropChosen(ShipResource** records, int count) {
    // The highlight comes off while the index still names the record; after the next line nobody
    // knows which one to recolour.
    highlightChosen(records, count, 0);
    g_view.chosen = -1;
}

// ---- lights -------------------------------------------------------------------------------

void forgetLight(Light3D* /*light*/, void* /*argument*/) { g_view.light = nullptr; }

// ---- the view's place on the screen -----------------------------------------------------

// The view's top-left pixel on the screen.
void viewOrigin(int* x, int* y) {
    *x = g_view.x;
    *y = g_view.y;
    // The window's place is asked for on each call, so the mouse and the redrawn area follow a
    // window that has moved.
    const WindowSlot* slot = windowSlotAt(g_view.windowSlot);
    Rect r;
    if (slot && slot->used() && wm_get_rect(slot->windowId, &r) == 0) {
        *x += r.left;
        *y += r.top;
    }
}

void mouseInView(int* x, int* y) {
    int mx = 0, my = 0, ox = 0, oy = 0;
    mouse_get_position(&mx, &my);
    viewOrigin(&ox, &oy);
    *x = mx - ox;
    *y = my - oy;
}

// The right and bottom edges are outside: with a width of 100, x runs from 0 to 99. The variant
// below counts 100 as well and serves only to stop a spin.
bool inside(int x, int y) { return x >= 0 && x < g_view.width && y >= 0 && y < g_view.height; }
bool insideWithEdges(int x, int y) {
    return x >= 0 && x <= g_view.width && y >= 0 && y <= g_view.height;
}

// ---- the frame step's parts ---------------------------------------------------------------

void drawFrame() {
    const bool flip = g_view.pageFlip != 0;
    bool hidPointer = false;
    if (flip) {
        // The pointer is hidden only if it was showing, and is shown again only in that case, so a
        // pointer hidden by the caller stays hidden.
        if (!mouse_is_hidden()) {
            mouse_hide();
            hidPointer = true;
        }
        hwpolyBeginFrame();
    }
    viewSetCurrent(g_view.view);
    bitmapEndFrame();
    if (g_view.view->background) bitmapDrawBackground();
    polySetCamera();
    if (g_view.beforeDraw) g_view.beforeDraw();
    if (g_view.copy) polyDrawObject(g_view.copy, 0);
    if (g_view.second) polyDrawObject(g_view.second, 0);
    transFlush();
    if (flip) {
        hwpolyEndScene();
        if (g_view.afterDraw) g_view.afterDraw();
        int x = 0, y = 0;
        viewOrigin(&x, &y);
        // The rectangle's right and bottom are its last pixels, hence the -1: x 10 and width 100
        // give 10 to 109.
        hwpolyAddDirtyRect(Rect{x, y, x + g_view.width - 1, y + g_view.height - 1});
        hwpolySyncBackBuffer();
        hwpolyEndFrame();
        if (hidPointer) mouse_show();
        hwpolyFlip();
    } else {
        if (g_view.afterDraw) g_view.afterDraw();
        bitmapFlush();
    }
}

void lightFrame() {
    if (!g_view.camera) return;
    // The light goes to the camera's position mirrored through the origin, where the model's copy
    // stands: a camera at (5, 0, 0) gives a light at (-5, 0, 0).
    Point3D opposite = cameraWorldPosition(g_view.camera);
    vecNegate(&opposite);
    // In exclusive lighting the model is drawn with a low ambient and this view's light; the light
    // is turned on after the general switch-off. unlightFrame must follow each drawing, or the
    // rest of the program keeps this lighting.
    if (g_view.exclusive) {
        lightSwitchAll(false);
        lightSetAmbient(kExclusiveAmbient);
    }
    if (g_view.light) {
        lightSetPositionV(g_view.light, &opposite);
        lightOn(g_view.light);
    }
}

void unlightFrame() {
    if (g_view.exclusive) {
        lightSwitchAll(true);
        // This goes back to the ambient read when the object was set, not to one read at the start
        // of the frame.
        lightSetAmbient(g_view.savedAmbient);
    }
    if (g_view.light) lightOff(g_view.light);
}

// A released click: the record found under it becomes the selection;
// nothing there deselects.
void pick(ShipResource** records, int count, int x, int y, int* sel) {
    // A hit is only written to the selection; stateStep, which runs after the mouse in the same
    // call, acts on it. A miss leaves the selection alone and sends the camera back out.
    const int found = objintRecordAt(records, count, x, y);
    if (found >= 0) {
        *sel = found;
        return;
    }
    dropChosen(records, count);
    g_view.state = kObjintRelease;
}

void mouseStep(ShipResource** records, int count, int* sel) {
    // Sorts the button into a click, which is a press and release without a move between, and a
    // drag, which starts with the first move while the button is down. Positions are relative to
    // the view.
    const int word = mouse_get_buttons();
    const bool press = (word & kMouseLeftPress) != 0;
    const bool down = (word & (kMouseLeftPress | kMouseLeftHeld)) != 0;
    int x = 0, y = 0;
    mouseInView(&x, &y);

    // A click: latched on the press, taken when the button is up again
    // without a drag.
    if (press && !g_view.latch) g_view.latch = true;
    if (!down && !g_view.dragging && g_view.latch) {
        g_view.latch = false;
        if (inside(x, y)) pick(records, count, x, y, sel);
    }
    // A press stops any spin.
    if (down && !g_view.pressed) {
        g_view.pressed = true;
        g_view.dragging = false;
        g_view.lastX = x;
        g_view.lastY = y;
        if (insideWithEdges(x, y)) g_view.panX = g_view.panY = 0;
    }
    // A move while pressed starts a drag.
    if (g_view.pressed && !g_view.dragging) {
        // A release without a move only ends the press; the click itself was handled above.
        if (!down) {
            g_view.pressed = false;
        } else if (x != g_view.lastX || y != g_view.lastY) {
            // Any move ends the chance of a click, even outside the view. A press made outside can
            // still become a drag once the pointer has moved in.
            g_view.latch = false;
            g_view.lastX = x;
            g_view.lastY = y;
            if (inside(x, y)) {
                // A drag gives up the chosen record and goes through the release state, so that
                // the camera leaves a path at its start before the mouse turns it.
                dropChosen(records, count);
                g_view.panX = g_view.panY = 0;
                g_view.dragging = true;
                g_view.state = kObjintRelease;
            }
        }
    }
    if (g_view.dragging && !down) g_view.dragging = g_view.pressed = g_view.latch = false;
    if (g_view.dragging && g_view.camera) objectUpdateMotion(g_view.camera);
}

// Sets up the swing from the camera to the path's start T, whose
// orientation is the target's.
void startOrbit(const Point3D& start) {
    // The swing is an arc in the plane of two unit vectors at right angles: u points from the
    // model to the camera, w to the side on which the start lies. A point at angle a is (u cos a +
    // w sin a) times the radius. A camera at the model's centre has no direction, so the x axis
    // stands in.
    const Point3D here = g_view.camera->position;
    Vector3d u(here.x, here.y, here.z);
    if (u.Normalize() == 0.0) u = Vector3d(1.0, 0.0, 0.0);
    Vector3d tUnit(start.x, start.y, start.z);
    const double tLength = tUnit.Normalize();
    if (tLength == 0.0) tUnit = u;
    const Vector3d t(start.x, start.y, start.z);
    // Taking the part along u out of t leaves the sideways part. It is zero when the start lies on
    // the line through camera and model; w then becomes the start's own direction, which the next
    // test tells apart as ahead or behind.
    Vector3d w = t - u * t.Dot(u);
    if (w.Normalize() == 0.0) w = tUnit;
    if (u.Dot(w) == -1.0) {
        // The target straight behind the model: any plane through u will
        // do; this one is u turned a quarter about (1, 1, 0), made square
        // to u so that the camera keeps its radius on the way.
        w = RotateAboutAxis(u, Vector3d(1.0, 1.0, 0.0), kPiD / 2.0);
        w = w - u * w.Dot(u);
        // When u itself lies along (1, 1, 0) the turn leaves it unchanged and nothing remains
        // after squaring, so some other perpendicular has to do.
        if (w.Normalize() < 1e-9) w = Vector3d::AnyPerpendicular(u);
    }
    g_view.u = u;
    g_view.w = w;
    g_view.swept = SafeAcos(u.Dot(tUnit));
    g_view.step = kOrbitStep;
    // The count of whole steps, with the fraction cut off: a swing of 1 radian gives 9.55, so 9
    // steps.
    g_view.stepsLeft = static_cast<int>(g_view.swept * 30.0 / kPiD);
    g_view.radius = g_view.cameraDistance;
    g_view.soFar = 0.0;
    g_view.radialStep = 0.0;
    // The radial step only for a real swing: a zero angle would divide by 0.
    if (std::fabs(g_view.swept) <= kNoSwing) {
        g_view.state = kObjintEnterPath;
        return;
    }
    // Spreads the change of radius evenly over the steps: from 10 to 4 in a quarter turn of 15
    // steps is -0.4 for each.
    g_view.radialStep = (tLength - g_view.radius) / (g_view.swept / g_view.step);
    g_view.state = kObjintOrbitToPath;
}

void orbitStep(bool tick) {
    // Ends before a step would pass the target angle; the small rest is covered when the path's
    // camera takes over. For a swing of 1 radian the camera is placed nine times, at angles 0 to
    // 0.84. The test does not wait for a timer step.
    if (g_view.soFar + g_view.step > g_view.swept) {
        g_view.state = kObjintEnterPath;
        return;
    }
    if (!tick || !g_view.camera) return;
    const double a = g_view.soFar;
    g_view.radius += g_view.radialStep;
    // The first step has the angle 0, so it changes only the radius.
    const Vector3d p = (g_view.u * std::cos(a) + g_view.w * std::sin(a)) * g_view.radius;
    Object3D* camera = g_view.camera;
    camera->position = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
    g_view.cameraDistance = static_cast<float>(g_view.radius);
    // The cut-off count can run out before the arc does, and the turn still needs at least one
    // step to work with.
    if (g_view.stepsLeft < 1) g_view.stepsLeft = 1;
    const float position[3] = {camera->position.x, camera->position.y, camera->position.z};
    const float model[3] = {0.0f, 0.0f, 0.0f};
    OrientFloatTowardsWithRoll(camera->orientation.m, position, model, g_view.target,
                               g_view.stepsLeft, camera->orientation.m);
    g_view.soFar += g_view.step;
    --g_view.stepsLeft;
}

// Free: a chosen record starts the orbit to its path's camera, or is
// highlighted at once when it has none.
void freeStep(ShipResource** records, int* sel, bool valid) {
    // A null record leaves the state and the selection as they are.
    if (!valid || !records[*sel]) return;
    ShipResource* record = records[*sel];
    LwScene* path = pathOf(record);
    Object3D* pathCam = pathCamera(path);
    if (!pathCam) {
        // Highlighted at once, where the camera is.
        g_view.chosen = *sel;
        g_view.state = kObjintArrived;
        *sel = -1;
        return;
    }
    if (path == g_view.activePath && g_view.camera) {
        // The default camera takes over where the path's camera is,
        // since the path is about to be rewound.
        Object3D* from = g_view.camera;
        g_view.defaultCamera->position = from->position;
        g_view.defaultCamera->orientation = from->orientation;
        useCamera(g_view.defaultCamera);
        rewindAndApply(g_view.activePath);
    }
    // Frame 0 has to be applied before the camera is read, or the swing would aim at wherever the
    // path was last left.
    rewindAndApply(path);
    // The numbers are copied, so the target no longer depends on what happens to the path's camera
    // during the swing.
    for (int i = 0; i < 9; ++i) g_view.target[i] = pathCam->orientation.m[i];
    startOrbit(pathCam->position);
}

// Entering a path: the chosen record's path camera takes over.
void enterPathStep(ShipResource** records, int* sel, bool valid) {
    if (!records) {
        *sel = -1;
        g_view.state = kObjintEnterPath;
        return;
    }
    // The swing leaves the selection untouched so that this state can read it again; without a
    // valid index it waits here.
    if (!valid) return;
    g_view.second = nullptr;
    g_view.panX = g_view.panY = 0;
    // Puts the path used before back to its start while it is still known.
    if (g_view.activePath) rewindAndApply(g_view.activePath);
    ShipResource* record = records[*sel];
    if (!record) return;  // the request stays pending
    g_view.chosen = *sel;
    g_view.activePath = pathOf(record);
    if (Object3D* camera = pathCamera(g_view.activePath)) {
        LwClip* clip = clipOf(g_view.activePath);
        if (clip) {
            clip->currentFrame = 0;
            clip->accumulated = 0;
        }
        useCamera(camera);
        lwApplyFrame(g_view.activePath);
        // Only now does the camera stand at frame 0, so the distance is taken after the frame is
        // applied.
        takeDistance();
        g_view.state = kObjintPathStarted;
    } else {
        g_view.state = kObjintEnterPath;
    }
    *sel = -1;
}

// Released: back along the path to its start, then to a drag or free.
void releaseStep(int* sel, bool tick) {
    *sel = -1;
    // Requests made on the way back are dropped on each call, with or without a timer step. The
    // way back takes one frame per step, so a camera 30 frames in needs about a second.
    if (!tick) return;
    if (g_view.activePath && !atStart(g_view.activePath)) {
        stepFrame(g_view.activePath, -1);
        lwApplyFrame(g_view.activePath);
        return;
    }
    int x = 0, y = 0;
    mouseInView(&x, &y);
    // The button may have been let go during the way back; only a drag still going on inside the
    // view continues.
    if (g_view.dragging && inside(x, y)) {
        g_view.panX = g_view.panY = 0;
        g_view.state = kObjintDrag;
    } else {
        g_view.state = kObjintFree;
    }
}

// Dragging: the model turns with the mouse.
void dragStep() {
    if (!g_view.dragging) {
        // The model keeps spinning at the last sample.
        g_view.panX = g_view.spinX;
        g_view.panY = g_view.spinY;
        g_view.spinX = g_view.spinY = 0;
        g_view.dragX = g_view.dragY = 0;
        g_view.state = kObjintFree;
        return;
    }
    g_view.panX = g_view.panY = 0;
    int x = 0, y = 0;
    mouseInView(&x, &y);
    g_view.dragX = x - g_view.lastX;
    g_view.dragY = y - g_view.lastY;
    // The sample is the movement seen in one call, taken at most once in about 50 ms. Holding the
    // mouse still for longer than that before letting go samples zero, so the model stops instead
    // of spinning on.
    if (input_elapsed(g_view.spinTime) > kSpinSample) {
        g_view.spinX = g_view.dragX;
        g_view.spinY = g_view.dragY;
        g_view.spinTime = host::ticks();
    }
    if (g_view.dragX != 0 || g_view.dragY != 0) {
        objintRotate(g_view.dragX, g_view.dragY);
        g_view.lastX = x;
        g_view.lastY = y;
    }
}

void stateStep(ShipResource** records, int count, int* sel, bool tick) {
    // A request is any index that fits the list, so -1 or a null list means there is none.
    const bool valid = validIndex(*sel, records, count);
    switch (g_view.state) {
        case kObjintFree:
            freeStep(records, sel, valid);
            break;
        case kObjintOrbitToPath:
            orbitStep(tick);
            break;
        case kObjintEnterPath:
            enterPathStep(records, sel, valid);
            break;
        case kObjintPathStarted:
            // Lasts for one call, which lets the path's first frame be drawn before the camera
            // moves along it.
            g_view.state = kObjintFlyIn;
            break;
        case kObjintFlyIn:
            // The new request is not taken here: it stays in the caller's selection through the
            // flight out, and freeStep starts on it afterwards.
            if (valid) {
                dropChosen(records, count);
                g_view.state = kObjintFlyOut;
            } else if (g_view.activePath && tick) {
                // At the end the frame number has not moved, so there is nothing new to apply.
                if (stepFrame(g_view.activePath, 1))
                    g_view.state = kObjintArrived;
                else
                    lwApplyFrame(g_view.activePath);
            }
            break;
        case kObjintArrived:
            // Flights, jumps and records without a path camera all arrive here, so the highlight
            // is turned on in one place.
            highlightChosen(records, count, 1);
            g_view.state = kObjintShowing;
            break;
        case kObjintShowing:
            if (valid) {
                dropChosen(records, count);
                g_view.state = kObjintFlyOut;
            }
            break;
        case kObjintFlyOut:
            // A record shown without a path has nothing to fly back along.
            if (!g_view.activePath) {
                g_view.state = kObjintFree;
            } else if (tick) {
                if (stepFrame(g_view.activePath, -1))
                    g_view.state = kObjintFree;
                else
                    lwApplyFrame(g_view.activePath);
            }
            break;
        case kObjintRelease:
            releaseStep(sel, tick);
            break;
        case kObjintDrag:
            dragStep();
            break;
        default:
            break;
    }
}

void setUpPolygons(Object3D* object) {
    // Goes through the siblings in a loop and the children by recursion. A colour byte of 0 keeps
    // the polygons' own colours.
    for (Object3D* o = object; o; o = o->nextSibling) {
        for (int i = 0; o->polygons && i < o->polygonCount; ++i) {
            Polygon3D& p = o->polygons[i];
            if (g_view.colourByte != 0) p.colour = g_view.colourByte;
            p.highlightColour = g_view.highlightColour;
            p.highlightMode = g_view.highlightMode;
        }
        if (o->firstChild) setUpPolygons(o->firstChild);
    }
}

// The model an owner shows: its scene's root at the scene's current frame,
// else its own object.
Object3D* modelOf(ShipRecord* owner) {
    if (!owner) return nullptr;
    if (LwScene* scene = owner->currentScene; scene && scene->root) {
        // The frame is applied first so that the copy is made in the pose of that moment.
        lwApplyFrame(scene);
        return scene->root;
    }
    return owner->object;
}

}  // namespace

// ---- set-up and close ---------------------------------------------------------------------

void objintOpen(ShipRecord* owner, ShipResource** records, int count, int x, int y, int width,
                int height, u8 colour, ObjintColourFunction colourFunction, ObjintHook afterFrame,
                ObjintHook beforeDraw) {
    // A highlight chosen before opening is kept; only an unset one gets the default.
    if (g_view.highlightColour == 0) objintDefaultHighlight();
    const WindowSlot* slot = windowCurrentUsed();
    u8* buffer = windowGetBuffer();
    // A view that is already open stays as it is, and the call then only changes the model in it.
    if (slot && buffer && !g_view.view) {
        // Only what lies inside the window is drawn into.
        const int left = std::max(x, 0), top = std::max(y, 0);
        // An x of -20 with a width of 100 gives left 0 and right 80, so the view is 80 wide and
        // its middle moves with it.
        const int right = std::min(x + std::max(width, 0), slot->width);
        const int bottom = std::min(y + std::max(height, 0), slot->height);
        if (right > left && bottom > top) {
            g_view.windowSlot = windowGetCurrent();
            g_view.x = left;
            g_view.y = top;
            g_view.width = right - left;
            g_view.height = bottom - top;
            const int screenWidth = windowGetScreenWidth(), screenHeight = windowGetScreenHeight();
            // Corrects for pixels that are not square on a 4:3 screen: 640 by 480 gives 1, 1280 by
            // 720 gives 0.75.
            const float aspect = screenWidth > 0 && screenHeight > 0
                                     ? 4.0f / 3.0f * static_cast<float>(screenHeight) /
                                           static_cast<float>(screenWidth)
                                     : 1.0f;
            // The view draws straight into the window's buffer, from its own first pixel and with
            // the window's width as the row length: top 10 and left 20 in a window 640 wide start
            // at byte 6420.
            g_view.view = viewCreate(
                static_cast<u32>(g_view.windowSlot),
                buffer + static_cast<size_t>(top) * static_cast<size_t>(slot->width) + left, left,
                top, g_view.width, g_view.height, slot->width, windowRefreshRectOfContext,
                g_view.width / 2, g_view.height / 2, std::numbers::pi_v<float> / 2.0f, aspect, 1.0f,
                5000.0f, 0.5f, 0.0f);
        }
    }
    // Runs even if no view could be made; copy, camera and light then exist, but
    // objintPickResource does nothing.
    objintSetObject(owner, records, count, colour, colourFunction, afterFrame, beforeDraw);
    hwpolySetPageFlip(g_view.pageFlip);
}

void objintSetObject(ShipRecord* owner, ShipResource** records, int count, u8 colour,
                     ObjintColourFunction colourFunction, ObjintHook afterFrame,
                     ObjintHook beforeDraw) {
    // Must not be called from the drawing hooks: it frees the copy being drawn, and the ambient it
    // saves would be the view's own low one.
    freeCopy();
    if (g_view.view) viewClearCamera(g_view.view);
    if (const Object3D* model = modelOf(owner)) {
        g_view.copy = copyModel(model);
        // The copy stands unturned at the origin, whatever the ship's model is doing, because the
        // swing, the zoom and the light all measure from there.
        matIdentity(&g_view.copy->orientation);
        matIdentity(&g_view.copy->spinStep);
        bindTree(model, g_view.copy);
    }
    g_view.colourByte = colour;
    g_view.colourFunction = colourFunction;
    g_view.afterFrame = afterFrame;
    g_view.beforeDraw = beforeDraw;
    if (g_view.copy && g_view.highlightColour != -1 && g_view.highlightMode != -1)
        setUpPolygons(g_view.copy);
    // The choice is cleared before the records are coloured: a choice left
    // from the previous model or list would otherwise be coloured
    // highlighted on the new one, where its index may name another part.
    g_view.chosen = -1;
    // Comes after the general set-up, whose colours it replaces on the records' polygons, and
    // after the node table and the colour function are in place.
    colourAll(records, count);
    g_view.latch = false;
    g_view.activePath = nullptr;
    // One default camera serves each model in turn until the view is closed.
    if (!g_view.defaultCamera) g_view.defaultCamera = objectCreate();
    const float radius = g_view.copy ? g_view.copy->radius : 0.0f;
    if (g_view.copy) objectSetPosition(g_view.copy, 0.0f, 0.0f, 0.0f);
    objectSetPosition(g_view.defaultCamera, kStartDistance * radius, 0.0f, 0.0f);
    objectSetRotation(g_view.defaultCamera, 0.0f, -std::numbers::pi_v<float> / 2.0f, 0.0f);
    useCamera(g_view.defaultCamera);
    takeDistance();
    g_view.savedAmbient = lightGetAmbient();
    if (!g_view.light) {
        g_view.light = lightCreateV(&g_view.defaultCamera->position, kLightIntensity);
        // If the light is freed elsewhere, the callback clears the pointer, and the next call here
        // makes a new one.
        lightSetFreeCallback(g_view.light, forgetLight, nullptr);
    }
    Point3D opposite = g_view.defaultCamera->position;
    vecNegate(&opposite);
    lightSetPositionV(g_view.light, &opposite);
    g_view.dragging = g_view.pressed = false;
    g_view.panX = g_view.panY = 0;
    g_view.state = kObjintFree;
    g_view.lastTick = g_view.lastRecolour = host::ticks();
    // Exclusive lighting is turned on for each new model, so a caller who wants it off must say so
    // after this call.
    g_view.exclusive = 1;
}

void objintReplaceObject(ShipRecord* owner, ShipResource** /*oldRecords*/, int /*oldCount*/,
                         ShipResource** newRecords, int newCount, u8 colour,
                         ObjintColourFunction colourFunction, ObjintHook afterFrame,
                         ObjintHook beforeDraw) {
    // The old records were never rewritten: there is nothing to give back.
    objintSetObject(owner, newRecords, newCount, colour, colourFunction, afterFrame, beforeDraw);
}

void objintClose(ShipResource** /*records*/, int /*count*/) {
    // The view lets go of its camera before the camera is freed.
    if (g_view.view) viewClearCamera(g_view.view);
    freeCopy();
    if (g_view.defaultCamera) objectFree(g_view.defaultCamera);
    g_view.defaultCamera = nullptr;
    // This may be a path's camera, which belongs to its scene, so the pointer is only dropped.
    g_view.camera = nullptr;
    if (g_view.light) lightFree(g_view.light);  // its callback forgets it
    g_view.light = nullptr;
    if (g_view.view) {
        if (viewCurrent() == g_view.view) viewSetCurrent(nullptr);
        viewFree(g_view.view);
    }
    g_view.view = nullptr;
    viewSetCurrent(nullptr);
    if (g_view.exclusive) {
        lightSwitchAll(true);
        lightSetAmbient(g_view.savedAmbient);
    }
    hwpolySetPageFlip(0);
    // Page flipping has to be asked for again before the next opening; the highlight settings
    // stay.
    g_view.pageFlip = 0;
    g_view.activePath = nullptr;
    g_view.chosen = -1;  // a closed view keeps no choice for the next one
    g_view.state = kObjintFree;
    g_view.windowSlot = -1;
}

// ---- the frame step -------------------------------------------------------------------------

int objintPickResource(ShipResource** records, int count, int* selection) {
    int local = -1;
    // The caller's variable has to live on between calls, since it carries a request through the
    // swing and the flight out. With null, a click is known only during the call that sees it.
    int* sel = selection ? selection : &local;
    if (!g_view.view) return g_view.state;

    bool tick = false;
    // However late the call comes, it makes one step and starts counting from now: after 100 ms
    // the camera moves once, not three times.
    if (input_elapsed(g_view.lastTick) >= kTimerStep) {
        if (g_view.panX != 0 || g_view.panY != 0) objintRotate(g_view.panX, g_view.panY);
        tick = true;
        g_view.lastTick = host::ticks();
    }
    // Calls the colour function again so that changes in the records show up. Flights are left
    // out, and a recolouring that fell due during one is made as soon as the view rests.
    if (input_elapsed(g_view.lastRecolour) > kRecolourPeriod &&
        (g_view.state == kObjintShowing || g_view.state == kObjintFree ||
         g_view.state == kObjintDrag)) {
        colourAll(records, count);
        g_view.lastRecolour = host::ticks();
    }

    // The current view is shared by the whole program, so it is put back at the end.
    g_view.previousView = viewCurrent();
    lightFrame();
    drawFrame();
    unlightFrame();
    if (g_view.afterFrame) g_view.afterFrame();

    // The mouse is read before the state step, so a click takes effect in the same call and is
    // seen in the next frame.
    mouseStep(records, count, sel);
    stateStep(records, count, sel, tick);
    viewSetCurrent(g_view.previousView);
    return g_view.state;
}

int objintRecordAt(ShipResource** records, int count, int x, int y) {
    if (!g_view.view || !g_view.camera || !g_view.copy) return -1;
    View3D* previous = viewCurrent();
    viewSetCurrent(g_view.view);
    // Pixels become 16.16 fixed point: x 3 gives 196608. The shift is done unsigned so that a
    // negative coordinate is carried over bit by bit.
    const i32 screen[2] = {static_cast<i32>(static_cast<u32>(x) << 16),
                           static_cast<i32>(static_cast<u32>(y) << 16)};
    Point3D direction{0, 0, 1};
    polyScreenToDirection(screen, &direction);
    // The view is needed only for the direction and is put back before any return below.
    viewSetCurrent(previous);
    Point3D origin = cameraWorldPosition(g_view.camera);
    int polygon = -1;
    Object3D* hit = nullptr;
    const float distance =
        objectIntersectRay(&origin, &direction, g_view.copy, &polygon, &hit, kRayPolygons);
    // Written as a negated comparison so that a distance that is not a number counts as a miss
    // too.
    if (!(distance > 0.0f) || !hit) return -1;
    // The chosen record is skipped, so clicking it again deselects it.
    for (int i = 0; records && i < count; ++i) {
        const ShipResource* r = records[i];
        if (i == g_view.chosen || !r || !r->areas) continue;
        for (int a = 0; a < r->areaCount; ++a) {
            const PartArea& area = r->areas[a];
            // The ray hits nodes of the copy while the record names nodes of the model, so the
            // part is translated before comparing. The first matching record in the list wins.
            if (copyOf(area.part) != hit || !area.polygons) continue;
            for (int k = 0; k < area.count; ++k)
                if (area.polygons[k] == polygon) return i;
        }
    }
    debug_printf("No resource found for given poly\n");
    return -1;
}

// ---- the camera ---------------------------------------------------------------------------

void objintPan(int dx, int dy) {
    // Turns the camera on each timer step until it is set to zero, a press lands in the view, or a
    // drag, a path or a new model clears it.
    g_view.panX = dx;
    g_view.panY = dy;
}

void objintZoom(float factor) {
    Object3D* camera = g_view.camera;
    if (!camera || !g_view.copy) return;
    const Point3D before = camera->position;
    // The factor is the share of the distance to take away: from 100, a factor of 0.1 goes to 90
    // and -0.1 goes to 110.
    const float scale = 1.0f - factor;
    const float radius = g_view.copy->radius;
    Point3D after{before.x * scale, before.y * scale, before.z * scale};
    const float newDistance = vecLengthFloat(after);
    // A factor of 1 or more would put the camera on or through the model.
    const bool tooFar = factor < 0.0f && newDistance > kZoomFar * radius;
    // Each limit counts only in its own direction, so a camera already past one can still come
    // back. A move that would go too far is refused whole, not cut short.
    const bool tooNear = factor > 0.0f && (scale <= 0.0f || newDistance < kZoomNear * radius);
    if (tooFar || tooNear) {
        camera->position = before;
        return;
    }
    camera->position = after;
    g_view.cameraDistance = newDistance;
}

void objintRotate(int dx, int dy) {
    Object3D* camera = g_view.camera;
    if (!systemsTurnCamera(camera, dx, dy, g_view.cameraDistance)) return;
    // Turning only moves the camera around the model, so it is aimed at the model again
    // afterwards.
    if (g_view.copy) objectAimAtObject(camera, g_view.copy, 2, -1, -1, -1);
}

void objintJumpToResource(ShipResource** records, int count, int index) {
    if (!validIndex(index, records, count) || !records[index]) return;
    LwScene* path = pathOf(records[index]);
    Object3D* camera = pathCamera(path);
    LwClip* clip = clipOf(path);
    // Both are needed: the camera to look through and the clip to find the end of the flight.
    if (!camera || !clip) return;
    // Goes straight to the last frame, 39 of 40, and enters the arrived state, so the next step
    // turns the highlight on without a flight.
    clip->currentFrame = static_cast<i16>(clip->frameCount > 0 ? clip->frameCount - 1 : 0);
    useCamera(camera);
    lwApplyFrame(path);
    takeDistance();
    g_view.activePath = path;
    g_view.chosen = index;
    g_view.state = kObjintArrived;
}

// ---- settings -----------------------------------------------------------------------------

void objintSetHighlight(int colour, int mode) {
    // Only stored here; the polygons take the values when the next model is set.
    g_view.highlightColour = colour;
    g_view.highlightMode = mode;
}

void objintDefaultHighlight() {
    objintSetHighlight(kDefaultHighlightColour, kDefaultHighlightMode);
}

void objintSetPageFlip(int flag) { g_view.pageFlip = flag; }
int objintGetPageFlip() { return g_view.pageFlip; }
void objintSetAfterDrawHook(ObjintHook hook) { g_view.afterDraw = hook; }
void objintSetExclusiveLighting(int flag) { g_view.exclusive = flag; }

void objintSetBackground(const u8* picture, int width, int height) {
    // Works with the size left after clipping to the window, so it belongs after objintOpen.
    systemsSetViewBackground(g_view.view, g_view.width, g_view.height, picture, width, height);
}

int objintState() { return g_view.state; }
int objintChosen() { return g_view.chosen; }
void objintGetPan(int* dx, int* dy) {
    if (dx) *dx = g_view.panX;
    if (dy) *dy = g_view.panY;
}
float objintCameraDistance() { return g_view.cameraDistance; }
bool objintIsOpen() { return g_view.view != nullptr; }
const Object3D* objintDisplayCopy() { return g_view.copy; }
const Object3D* objintCamera() { return g_view.camera; }

void objintReset() {
    if (g_view.view) objintClose(nullptr, 0);
    // Copy, camera and light can exist without a view, when opening found no window, so they are
    // freed here as well; after a close these lines find nothing.
    freeCopy();
    if (g_view.defaultCamera) objectFree(g_view.defaultCamera);
    if (g_view.light) lightFree(g_view.light);
    // Overwrites the pointers, hooks and settings alike, so whatever is owned has to be freed by
    // now.
    g_view = ObjintModule{};
}
