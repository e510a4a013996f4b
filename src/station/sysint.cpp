/*
 * Draws and steers a rotatable 3D map inside a window, with a galaxy grid, a sector grid, a system
 * preview and a local view of nearby objects. sysintOpen builds the view, camera and light in the
 * one module record g_map. Then sysintSetView is called repeatedly: it picks a level, prepares its
 * data and passes a draw and a pick function to sysintDraw, which resets the camera if needed,
 * renders the frame and then handles the mouse. Picks write the selection and a state that the
 * step returns, and sysintClose gives the resources back. Markers, sprite rectangles and wall
 * sides found while drawing feed the later parts of the same step, so the order within sysintDraw
 * matters.
 */
#include "station/sysint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine3d/bitmap.h"
#include "engine3d/lib3d.h"
#include "engine3d/light.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/trans.h"
#include "engine3d/view.h"
#include "host/clock.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/wm.h"
#include "shell/scale.h"
#include "ship/core/range.h"
#include "ship/core/ship.h"
#include "ship/weapons/shot.h"
#include "space/world/galaxy.h"
#include "space/world/gameclock.h"
#include "space/world/objdef.h"
#include "space/world/objframe.h"
#include "space/world/objmgr.h"
#include "space/world/starsys.h"
#include "station/scan.h"
#include "station/systems.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

// sysintDraw does its work at most once in this many milliseconds, about 30 steps a second,
// however often it is called.
constexpr u32 kStepMs = 33;
// A press released in less than this counts as a quick click, which arms the cursor or picks; a
// longer one is a slow click.
constexpr u32 kQuickClickMs = 125;
// A cube reaching radius r along its axes has its corners at r x 1.732 from the centre, which
// sysintDraw uses for the depth range.
constexpr float kCubeCorner = 1.7320508f;  // the square root of 3
constexpr float kResetDistance = 3.5f;     // radii
constexpr float kMapLightIntensity = 0.75f;
constexpr float kMapAmbient = 0.2f;
// With 16 cells across -8 to 8 a cell is exactly 1 wide. The galaxy and sector drawing rely on
// that by using x - 7.5 without scaling.
constexpr float kGridRadius = 8.0f;
constexpr float kFarLocalRadius = 50000.0f;
constexpr float kNearLocalRadius = 10000.0f;
constexpr float kSystemMargin = 50000.0f;
constexpr float kSystemSpan = 4194304.0f;  // a star system's half-width
constexpr u32 kHiddenShips = 0x12400005;   // dying, cloaked, hidden, deleted, unscannable
constexpr int kCells = 16;
constexpr int kCellCount = kCells * kCells * kCells;
// Sixteen cells need seventeen lines to bound them.
constexpr int kWallPositions = 17;
constexpr int kOrbitSteps = 30;
constexpr int kLabelFont = 8;
constexpr u32 kDotFlags = kSpriteCoverage | kSpriteFixedSize | kSpriteLoop;  // 0xA001
constexpr int kDotSize = 2;
constexpr u8 kDotLevel = 8;
// The greatest depth value, so a node that was not drawn sorts behind any drawn one.
constexpr i32 kNotDrawn = 0x7FFFFFFF;
constexpr int kMoonRecord = 3;
constexpr int kParentDepthLimit = 8;  // a parent chain longer than this is a loop

// Colours, 5-bit red, green, blue.
constexpr int kGridColour = colorRgb15(0, 8, 0);
constexpr int kLabelColour = colorRgb15(0, 25, 0);
constexpr int kOrbitColour = colorRgb15(0, 0, 25);
constexpr int kDropColour = colorRgb15(15, 0, 0);
constexpr int kCourseGridColour = colorRgb15(0, 0, 31);
constexpr int kCourseSystemColour = colorRgb15(0, 31, 0);
constexpr int kShadowFull = colorRgb15(31, 0, 0);
constexpr int kShadowEmpty = colorRgb15(8, 0, 0);

// The hot-spot objects: the cursor's shadows on the three walls, the
// selection and course markers for an empty and an occupied cell, the
// cursor box for each, and the ship's own cell.
enum HotSpot {
    kShadowX,
    kShadowY,
    kShadowZ,
    kSelectEmpty,
    kSelectFull,
    kCourseEmpty,
    kCourseFull,
    kCursorEmpty,
    kCursorFull,
    kShipCell,
    kHotSpots
};
// Selection and course markers use the same class names but have separate slots, so both can stand
// in the grid at once with their own places and animations.
constexpr const char* kHotSpotNames[kHotSpots] = {"npx", "npy", "npz", "sb0", "sb1",
                                                  "sb0", "sb1", "cb0", "cb1", "xbox"};

// One grid line of a wall, stored in map coordinates so that it can be drawn again without being
// recomputed.
struct WallLine {
    Point3D a, b;
};

// The whole state of the map. There is one instance, so one map can be open at a time; assigning a
// default-made record, as sysintReset does, is the closed state.
struct SysintModule {
    // The view.
    View3D* view = nullptr;
    // The view that was current before a step; sysintDraw makes it current again when the step
    // ends.
    View3D* previousView = nullptr;
    int windowSlot = -1;
    int x = 0, y = 0, width = 0, height = 0;  // in the window
    Object3D* camera = nullptr;
    // Zero is a signal as well as a distance: it makes the next step put the camera back to its
    // starting distance, so the level changes set it to zero.
    float cameraDistance = 0.0f;
    // The distance set by the last camera reset. Zooming changes cameraDistance but not this, and
    // spriteScale works from the ratio of the two.
    float referenceDistance = 0.0f;
    Light3D* light = nullptr;
    // The ambient level found on opening, put back after each frame and on closing, because the
    // map lowers it while it draws.
    float savedAmbient = 0.0f;
    Sprite3D* dot = nullptr;
    SysintHook afterDraw = nullptr;
    ShipRecord* ship = nullptr;
    bool callbacks = false;

    // Where the map looks.
    int level = 0;
    // A -1 in these triples means no location, which cellValid rejects and which no real cell
    // equals.
    i32 viewSector[3] = {-1, -1, -1};
    i32 viewSystem[3] = {-1, -1, -1};
    i32 shipSector[3] = {-1, -1, -1};
    i32 shipSystem[3] = {-1, -1, -1};
    Point3D shipPosition{};
    i32* sectorMap = nullptr;  // level 2, owned
    // The sector that sectorMap was built for; sysintShowSector compares it with viewSector to see
    // when the map is out of date.
    i32 sectorMapOf[3] = {-1, -1, -1};
    // Points into this record, so writing through it moves the view itself. It is null on levels
    // without a grid.
    i32* selectionCell = nullptr;  // viewSector (level 1) or viewSystem (level 2)
    int cursor[3] = {0, 0, 0};
    // While armed, the cursor follows the mouse and a quick click picks; otherwise the cursor
    // rests on the selected cell and a quick click arms it.
    bool armed = false;
    int shadowColour = kShadowEmpty;

    // The course.
    bool plotCourse = false;
    i32 courseSector[3] = {-1, -1, -1};
    i32 courseSystem[3] = {-1, -1, -1};
    int coursePlanet = -1;

    // The system preview.
    PlanetRecord* previewRecords = nullptr;
    Sprite3D** previewIcons = nullptr;
    int previewCount = 0;
    float previewExtent = 0.0f;
    i32 previewSector[3] = {-1, -1, -1};
    i32 previewSystem[3] = {-1, -1, -1};
    // Kept the same length as the preview, so an index checked against previewCount is valid here
    // too.
    std::vector<Point3D> iconPositions;  // where each icon was placed this step

    // Hot spots and walls.
    SpaceObject* hotSpots[kHotSpots] = {};
    std::vector<WallLine> walls[3][2];  // per wall, the copy at -radius and at +radius
    // Wider than the 32-bit flags, so that -1 can stand for "not built" without equalling any flag
    // value.
    i64 wallFlags = -1;
    float wallRadius = 0.0f;
    // Where the three walls stand in this frame. sysintDrawGrid sets it, and the cursor's shadows
    // are placed from it afterwards.
    float wallSide[3] = {0.0f, 0.0f, 0.0f};

    // The mouse and the step.
    bool latch = false;
    u32 pressTime = 0;
    bool dragging = false;
    int lastX = 0, lastY = 0;
    int deltaX = 0, deltaY = 0;
    int state = kMapIdle;
    // Set once a step has returned a picked, armed or disarmed state, so that the next step can
    // drop back to idle.
    bool reported = false;
    // The turn applied at each step while the map spins on its own; zero in both means it is
    // still.
    int panX = 0, panY = 0;
    bool stepped = false;
    u32 lastStep = 0;
    i64 previousFlags = -1;

    // The level's list, from the pools.
    std::vector<MapItem> items;
    // These point into items, so they have to be rebuilt whenever items changes.
    std::vector<MapNode> nodes;
    MapNode* list = nullptr;

    // The selection: a MapSelection (kinds 1, 2, 4) or an object.
    int selectionKind = 0;
    MapSelection selection{};
    // Held as a plain pointer. The delete callbacks clear it for ships and space objects, and
    // sysintGetSelection checks it for shots.
    void* selectedObject = nullptr;
};

SysintModule g_map;

// ---- small helpers --------------------------------------------------------------------------

void clear3(i32* to) { to[0] = to[1] = to[2] = -1; }
bool equal3(const i32* a, const i32* b) { return std::memcmp(a, b, 3 * sizeof(i32)) == 0; }

// The centre of cell i of an axis.
float cellCentre(int i, float radius) { return (static_cast<float>(i) - 7.5f) * radius / 8.0f; }

// Does no range check: a cell of -1 gives a point half a cell outside the cube, -8.5 for radius 8.
Point3D cellPoint(const i32* cell, float radius) {
    return {cellCentre(cell[0], radius), cellCentre(cell[1], radius), cellCentre(cell[2], radius)};
}

// x runs fastest, then y, then z: cell {1, 2, 3} is (3 x 16 + 2) x 16 + 1 = 801. The cell must be
// valid, as nothing is checked here.
int cellIndex(const i32* cell) { return (cell[2] * kCells + cell[1]) * kCells + cell[0]; }

bool cellValid(const i32* cell) {
    for (int i = 0; i < 3; ++i)
        if (cell[i] < 0 || cell[i] >= kCells) return false;
    return true;
}

// A cell of the current grid holds something: a system (sector map), a
// sector of a class (the galaxy grid; 0 and 255 mark none).
bool cellOccupied(const i32* cell) {
    // This must come first, because the -1 of an unset location would index before the start of
    // the map.
    if (!cellValid(cell)) return false;
    if (g_map.level == 2 && g_map.sectorMap) return g_map.sectorMap[cellIndex(cell)] != -1;
    if (g_map.level == 1) {
        const u8* grid = spaceGetGalaxyGrid();
        const u8 value = grid ? grid[cellIndex(cell)] : 0;
        return value != 0 && value != 255;
    }
    return false;
}

// Clearing reported gives the new state a full step in which the caller can see it before
// mouseStep returns it to idle.
void setState(int state) {
    g_map.state = state;
    g_map.reported = false;
}

// The camera's axes are the columns of its orientation: x right, y up,
// z forward. Aims the camera at the map's centre.
void aimAtCentre(Object3D* camera) {
    Point3D forward = camera->position;
    vecNegate(&forward);
    // At the centre itself there is no direction to look along, so the z axis stands in for it.
    if (vecNormalize(&forward) == 0.0f) forward = {0.0f, 0.0f, 1.0f};
    Point3D up{0.0f, 1.0f, 0.0f};
    // Looking nearly straight up or down, the y axis is almost parallel to forward and their cross
    // product would vanish, so z serves as the up hint.
    if (std::fabs(forward.y) > 0.999f) up = {0.0f, 0.0f, 1.0f};
    Point3D right, trueUp;
    vecCross(&up, &forward, &right);
    vecNormalize(&right);
    // The up hint is generally not at right angles to forward; this second product gives the one
    // that is.
    vecCross(&forward, &right, &trueUp);
    float* m = camera->orientation.m;
    m[0] = right.x;
    m[3] = right.y;
    m[6] = right.z;
    m[1] = trueUp.x;
    m[4] = trueUp.y;
    m[7] = trueUp.z;
    m[2] = forward.x;
    m[5] = forward.y;
    m[8] = forward.z;
}

// ---- the window and the mouse ---------------------------------------------------------------

int mapWindowId() {
    const WindowSlot* slot = windowSlotAt(g_map.windowSlot);
    return slot && slot->used() ? slot->windowId : -1;
}

// The view's corner on the screen: its place within the window plus the window's own corner. If
// the window cannot be found, the place within the window is all that is returned.
void mapOrigin(int* x, int* y) {
    *x = g_map.x;
    *y = g_map.y;
    Rect r;
    const int id = mapWindowId();
    if (id >= 0 && wm_get_rect(id, &r) == 0) {
        *x += r.left;
        *y += r.top;
    }
}

struct MouseAt {
    int x = 0, y = 0;  // relative to the view
    bool overWindow = false;
    bool inside = false;
};

MouseAt mouseAt() {
    MouseAt m;
    int mx = 0, my = 0, ox = 0, oy = 0;
    mouse_get_position(&mx, &my);
    mapOrigin(&ox, &oy);
    m.x = mx - ox;
    m.y = my - oy;
    const int id = mapWindowId();
    // The two tests differ: overWindow asks the window manager which window lies at the point,
    // while inside tests the map's rectangle alone. Picking needs both, so a point covered by
    // another window does not count.
    m.overWindow = id >= 0 && wm_find_at(mx, my) == id;
    m.inside = m.x >= 0 && m.x < g_map.width && m.y >= 0 && m.y < g_map.height;
    return m;
}

// Either of the two keys is enough, and a missing key table counts as not held.
bool shiftHeld() {
    const u8* keys = kbKeyDownTable();
    return keys && (keys[0x2A] != kKeyUp || keys[0x36] != kKeyUp);
}

// ---- lights -----------------------------------------------------------------------------------

void sysintLightFreed(Light3D* /*light*/, void* /*argument*/) { g_map.light = nullptr; }

// Every light off and the ambient level down: the map's own light alone.
void sysintLightsExclusive() {
    lightSwitchAll(false);
    lightSetAmbient(kMapAmbient);
}

// Puts the light at the camera's position mirrored through the centre: a camera at (0, 0, -28)
// gives (0, 0, 28). It has to be repeated in each step, since the camera turns.
void placeLight() {
    if (!g_map.light || !g_map.camera) return;
    Point3D opposite = g_map.camera->position;
    vecNegate(&opposite);
    lightSetPositionV(g_map.light, &opposite);
}

// ---- the selection and the objects it names -------------------------------------------------

void fillSelection(int planet, int kind) {
    MapSelection& s = g_map.selection;
    s.quadrant[0] = s.quadrant[1] = s.quadrant[2] = 0;
    copyLocationTriple(s.sector, g_map.viewSector);
    copyLocationTriple(s.system, g_map.viewSystem);
    s.planet = planet;
    g_map.selectionKind = kind;
    g_map.selectedObject = nullptr;
}

void clearSelection() {
    g_map.selectionKind = 0;
    g_map.selectedObject = nullptr;
}

// These kinds match the level numbers of the galaxy, sector and system maps. With them the
// selection is the MapSelection record, with others it is selectedObject.
bool isMapSelectionKind(int kind) { return kind == 1 || kind == 2 || kind == 4; }

// A ship or space object going: no reference to it stays behind.
void mapShipDeleted(ShipRecord* ship) {
    // Compares addresses without reading the record, which is on its way out.
    if (g_map.selectedObject == ship) clearSelection();
    if (g_map.ship == ship) g_map.ship = nullptr;
}

void spaceObjectDeleted(SpaceObject* object) {
    if (g_map.selectedObject == object) clearSelection();
}

// A selected torpedo is looked for among the live shots.
bool shotAlive(const void* shot) {
    for (ShotRecord* s = shotGetNext(nullptr); s; s = shotGetNext(s))
        if (s == shot) return true;
    return false;
}

// ---- the system preview ---------------------------------------------------------------------

void freePreview() {
    // The records, icons and count are given back together, then reset, so a second call does
    // nothing more.
    if (g_map.previewRecords || g_map.previewIcons)
        spaceFreeSystemObjects(g_map.previewRecords, g_map.previewIcons, g_map.previewCount);
    g_map.previewRecords = nullptr;
    g_map.previewIcons = nullptr;
    g_map.previewCount = 0;
    g_map.previewExtent = 0.0f;
    g_map.iconPositions.clear();
}

// Unlike freePreview this also unsets the location, which makes showSystem load the preview again
// even for the same system.
void forgetPreview() {
    freePreview();
    clear3(g_map.previewSector);
    clear3(g_map.previewSystem);
}

void loadPreview() {
    freePreview();
    const i32 quadrant[3] = {0, 0, 0};
    spaceGetSystemIcons(quadrant, g_map.viewSector, g_map.viewSystem, &g_map.previewIcons,
                        &g_map.previewRecords, &g_map.previewCount);
    g_map.previewExtent = spaceGetSystemRadius(quadrant, g_map.viewSector, g_map.viewSystem);
    // Remembered even when the system yielded no bodies, so an empty system is not loaded again at
    // each step.
    copyLocationTriple(g_map.previewSector, g_map.viewSector);
    copyLocationTriple(g_map.previewSystem, g_map.viewSystem);
    // Sized at once, because the item drawing writes here by index and the course line reads from
    // it.
    g_map.iconPositions.assign(static_cast<size_t>(std::max(g_map.previewCount, 0)), Point3D{});
}

// Finds the parent's place at the date first and uses it as the centre of this body's orbit. A
// body without a valid parent circles the origin. If records 2 and 3 name each other as parents,
// the recursion stops at depth 8, where the centre stays at the origin. The index itself must be
// valid.
Point3D bodyPosition(const PlanetRecord* records, int count, int index, double date, int depth) {
    const PlanetRecord& r = records[index];
    Point3D centre{0.0f, 0.0f, 0.0f};
    if (r.parent >= 0 && r.parent < count && r.parent != index && depth < kParentDepthLimit)
        centre = bodyPosition(records, count, r.parent, date, depth + 1);
    // Starts from the position in the record, which the orbit function is then given to update.
    Point3D place = r.position;
    spaceBodyOnOrbit(&r, centre, date, &place);
    return place;
}

Point3D bodyPosition(int index, double date) {
    return bodyPosition(g_map.previewRecords, g_map.previewCount, index, date, 0);
}

// ---- hot spots ------------------------------------------------------------------------------

void sysintObjectFreed(SpaceObject* /*object*/, std::uintptr_t slot) {
    // Empties the slot when something else deletes the object, so sysintLoadObject will make a new
    // one instead of using a dead pointer.
    if (slot < kHotSpots) g_map.hotSpots[slot] = nullptr;
}

SpaceObject* sysintLoadObject(int slot) {
    // A reference to the slot, so the creation below fills the table directly. A failed load
    // leaves it null and the next step tries again.
    SpaceObject*& object = g_map.hotSpots[slot];
    if (object) return object;
    const char* name = kHotSpotNames[slot];
    // A directory the objects catalogue does not list would end the
    // program in the object creation: it is reported and tried again.
    if (!objmgrGetClassName(name)) {
        debug_printf("Couldn't load %s\n", name);
        return nullptr;
    }
    object = objmgrCreate(name, 0.0f, 0.0f, 0.0f);
    if (!object) {
        debug_printf("Couldn't load %s\n", name);
        return nullptr;
    }
    objmgrSetFlags(object, kObjEveryLocation);
    // The slot number travels as the hook's argument, which is how sysintObjectFreed knows which
    // entry to clear.
    objmgrSetDeleteHook(object, sysintObjectFreed, static_cast<std::uintptr_t>(slot));
    return object;
}

void freeHotSpots() {
    for (int i = 0; i < kHotSpots; ++i)
        if (SpaceObject* object = g_map.hotSpots[i]) {
            // The hook is removed and the slot emptied before the deletion, so that deleting does
            // not call back into the table.
            objmgrSetDeleteHook(object, nullptr, 0);
            g_map.hotSpots[i] = nullptr;
            objmgrDelete(object);
        }
}

// Slots go by whether the selected cell holds something, so moving the selection can switch to
// another object, which is loaded on its first use.
int selectionMarkerSlot() {
    return g_map.selectionCell && cellOccupied(g_map.selectionCell) ? kSelectFull : kSelectEmpty;
}
int courseMarkerSlot() { return selectionMarkerSlot() == kSelectFull ? kCourseFull : kCourseEmpty; }
int cursorBoxSlot() { return selectionMarkerSlot() == kSelectFull ? kCursorFull : kCursorEmpty; }

// The colour is worked out when the cursor or selection changes, not at each frame, so code that
// moves either of them has to call this.
void sysintUpdateMarkers() {
    const i32 cell[3] = {g_map.cursor[0], g_map.cursor[1], g_map.cursor[2]};
    g_map.shadowColour = cellOccupied(cell) ? kShadowFull : kShadowEmpty;
}

void startAnimation(SpaceObject* object, const char* name) {
    if (object) objmgrSetAnimation(object, name);
}

void place(SpaceObject* object, const Point3D& p) {
    if (object && object->object) objectSetPositionV(object->object, &p);
}

void drawObject(SpaceObject* object) {
    if (object) objmgrPrepareObject(object);
}

// ---- grid walls -----------------------------------------------------------------------------

void buildWalls(u32 flags, float radius) {
    g_map.wallFlags = flags;
    g_map.wallRadius = radius;
    const float step = radius / 8.0f;
    for (int wall = 0; wall < 3; ++wall) {
        for (int copy = 0; copy < 2; ++copy) {
            std::vector<WallLine>& lines = g_map.walls[wall][copy];
            lines.clear();
            // The list was emptied just before, so a wall that is not asked for draws nothing.
            if (!(flags & (kMapWallX << wall))) continue;
            // A centred grid has its walls through the origin, so both copies are the same there.
            const float at = (flags & kMapCentred) ? 0.0f : (copy == 0 ? -radius : radius);
            for (int i = 0; i < kWallPositions; ++i) {
                const float p = -radius + static_cast<float>(i) * step;
                switch (wall) {
                    case 0:
                        // Each position gives one line in each direction of the wall, 34 lines in
                        // a copy.
                        lines.push_back({{at, p, -radius}, {at, p, radius}});
                        lines.push_back({{at, -radius, p}, {at, radius, p}});
                        break;
                    case 1:
                        lines.push_back({{-radius, at, p}, {radius, at, p}});
                        lines.push_back({{p, at, -radius}, {p, at, radius}});
                        break;
                    default:
                        lines.push_back({{-radius, p, at}, {radius, p, at}});
                        lines.push_back({{p, -radius, at}, {p, radius, at}});
                        break;
                }
            }
        }
    }
}

void sysintDrawGrid(u32 flags, float radius) {
    // The lines depend on flags and radius alone, so they are kept until one of these changes.
    if (g_map.wallFlags != static_cast<i64>(flags) || g_map.wallRadius != radius)
        buildWalls(flags, radius);
    // Needed at each step, as the camera may have turned to the other side of a wall.
    sysintWallSides(g_map.camera->position, radius, flags, g_map.wallSide);
    const int colour = color_rgb15_to_index(kGridColour);
    for (int wall = 0; wall < 3; ++wall) {
        // The copy at +radius for a side of +radius (the z wall's usual one).
        const int copy = g_map.wallSide[wall] > 0.0f ? 1 : 0;
        for (const WallLine& line : g_map.walls[wall][copy]) polyDrawLine(&line.a, &line.b, colour);
    }
}

// ---- the grid levels --------------------------------------------------------------------------

void sysintDrawGalaxy(ShipRecord* /*ship*/, void* data, u32 /*flags*/, float /*radius*/) {
    const u8* grid = static_cast<const u8*>(data);
    if (!grid || !g_map.dot) return;
    // No shade has been set yet, so the first dot sets it; afterwards the shade changes only when
    // a sector's colour differs from the last one.
    int shade = -1;
    for (int z = 0; z < kCells; ++z)
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x) {
                const u8 value = grid[(z * kCells + y) * kCells + x];
                // Sectors with 0 or a value above 127 get no dot.
                if (value < 1 || value > 127) continue;
                const int colour = spaceGetSectorColour(value);
                if (colour != shade) {
                    sprite3dSetShade(g_map.dot, colour);
                    shade = colour;
                }
                // The centre of a cell for a radius of 8, where a cell is 1 wide.
                const Point3D p{static_cast<float>(x) - 7.5f, static_cast<float>(y) - 7.5f,
                                static_cast<float>(z) - 7.5f};
                sprite3dSetPosition(g_map.dot, &p);
                sprite3dDraw(g_map.dot, 0);
            }
}

void sysintDrawSector(ShipRecord* /*ship*/, void* data, u32 /*flags*/, float /*radius*/) {
    const i32* map = static_cast<const i32*>(data);
    if (!map) return;
    for (int z = 0; z < kCells; ++z)
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x) {
                const i32 kind = map[(z * kCells + y) * kCells + x];
                if (kind == -1) continue;
                const Point3D p{static_cast<float>(x) - 7.5f, static_cast<float>(y) - 7.5f,
                                static_cast<float>(z) - 7.5f};
                // The low byte of a map entry selects the star's colour; the higher bits are
                // masked off here.
                polyDrawPoint(&p, spaceGetStarColour(static_cast<int>(kind & 0xFF)));
            }
}

void sysintPickSector(void* /*data*/, int /*x*/, int /*y*/, int mode) {
    if (mode == kPickQuickClick && g_map.selectionCell) {
        // Writes through the pointer into viewSector or viewSystem, so a pick also moves what the
        // map looks at. fillSelection must follow, as it copies from there.
        for (int i = 0; i < 3; ++i) g_map.selectionCell[i] = g_map.cursor[i];
        fillSelection(-1, g_map.level);
        setState(kMapPicked);
        sysintUpdateMarkers();
        // The slot is asked for after the cell has changed, so the marker that fits the new cell's
        // content is the one animated. It may not be loaded yet, which startAnimation accepts.
        startAnimation(g_map.hotSpots[selectionMarkerSlot()], "select");
    } else if (mode == kPickCursorMoved) {
        sysintUpdateMarkers();
    }
}

// The galaxy level picks as the sector level does.
void sysintPickGalaxy(void* data, int x, int y, int mode) { sysintPickSector(data, x, y, mode); }

// The armed cursor follows the mouse through a plane of the grid.
void moveCursor(void* data, SysintPickFunction pick, float radius) {
    // Works on a copy, so that the comparison at the end can tell whether the cursor really moved.
    int cell[3] = {g_map.cursor[0], g_map.cursor[1], g_map.cursor[2]};
    const MouseAt m = mouseAt();
    if (g_map.armed && m.overWindow && m.inside) {
        // Pixels become 16.16 fixed point: 100 is passed as 6553600.
        const i32 screen[2] = {static_cast<i32>(static_cast<u32>(m.x) << 16),
                               static_cast<i32>(static_cast<u32>(m.y) << 16)};
        Point3D d{0.0f, 0.0f, 1.0f};
        polyScreenToDirection(screen, &d);
        const Point3D o = g_map.camera->position;
        // The plane z = the cursor's z gives x and y; with Shift the plane
        // y = the cursor's y gives x and z.
        const int axis = shiftHeld() ? 1 : 2;
        const float plane = cellCentre(cell[axis], radius);
        const float along = vecComponent(&d, axis);
        // A ray parallel to the plane meets it nowhere, and the cursor keeps its cell.
        if (along != 0.0f) {
            // Solves o + t x d = plane along the chosen axis. With the camera at z = -28, the
            // plane at 0.5 and a direction z of 1, t is 28.5, and the other two coordinates follow
            // from it.
            const float t = (plane - vecComponent(&o, axis)) / along;
            if (std::isfinite(t)) {
                cell[0] = sysintCursorCell(o.x + t * d.x, radius);
                if (axis == 2)
                    cell[1] = sysintCursorCell(o.y + t * d.y, radius);
                else
                    cell[2] = sysintCursorCell(o.z + t * d.z, radius);
            }
        }
    } else if (!g_map.armed && g_map.selectionCell) {
        // A disarmed cursor falls back to the selected cell, so arming starts from there.
        for (int i = 0; i < 3; ++i) cell[i] = g_map.selectionCell[i];
    }
    if (cell[0] != g_map.cursor[0] || cell[1] != g_map.cursor[1] || cell[2] != g_map.cursor[2]) {
        for (int i = 0; i < 3; ++i) g_map.cursor[i] = cell[i];
        // The pick function hears of a move when the cell changes, not for mouse motion within a
        // cell; it refreshes the shadow colour.
        if (pick) pick(data, m.x, m.y, kPickCursorMoved);
    }
}

void sysintDrawHotSpots(void* data, SysintPickFunction pick, float radius) {
    const int level = g_map.level;
    // Calling the loader at each step costs little once the objects exist, and it brings back any
    // that were deleted meanwhile.
    for (int slot : {kShadowX, kShadowY, kShadowZ}) sysintLoadObject(slot);
    SpaceObject* selection = sysintLoadObject(selectionMarkerSlot());
    SpaceObject* shipCell = sysintLoadObject(kShipCell);
    SpaceObject* course = sysintLoadObject(courseMarkerSlot());
    SpaceObject* cursorBox = sysintLoadObject(cursorBoxSlot());

    // Has to run before the boxes and shadows are placed, or they would lag one step behind the
    // mouse.
    moveCursor(data, pick, radius);

    const i32 cursor[3] = {g_map.cursor[0], g_map.cursor[1], g_map.cursor[2]};
    const Point3D box = cellPoint(cursor, radius);
    place(cursorBox, box);
    // Each shadow takes the cursor's place with one coordinate replaced by that of its wall, so
    // sysintDrawGrid must have set wallSide earlier in this frame.
    place(g_map.hotSpots[kShadowX], {g_map.wallSide[0], box.y, box.z});
    place(g_map.hotSpots[kShadowY], {box.x, g_map.wallSide[1], box.z});
    place(g_map.hotSpots[kShadowZ], {box.x, box.y, g_map.wallSide[2]});

    // The markers keep their cells in their locations.
    if (selection) {
        objmgrSetLocation(selection, g_map.viewSector, g_map.viewSystem);
        if (g_map.selectionCell) place(selection, cellPoint(g_map.selectionCell, radius));
    }
    if (shipCell) {
        objmgrSetLocation(shipCell, g_map.shipSector, g_map.shipSystem);
        // The galaxy level shows the ship's sector as a cell, the sector level its system within
        // the sector.
        place(shipCell, cellPoint(level == 1 ? g_map.shipSector : g_map.shipSystem, radius));
    }
    if (course) {
        objmgrSetLocation(course, g_map.courseSector, g_map.courseSystem);
        place(course, cellPoint(level == 1 ? g_map.courseSector : g_map.courseSystem, radius));
    }

    // The course line, from the course marker to the ship's cell.
    if (g_map.plotCourse) {
        Point3D a = cellPoint(level == 1 ? g_map.courseSector : g_map.courseSystem, radius);
        Point3D b = cellPoint(level == 1 ? g_map.shipSector : g_map.shipSystem, radius);
        bool visible = true;
        if (level == 2) {
            for (int i = 0; i < 3; ++i) {
                // Shifts an end by whole sectors, as neighbouring sectors lie 2 x radius apart: a
                // course one sector further in x moves by 16 for radius 8.
                vecComponent(&a, i) +=
                    static_cast<float>(g_map.courseSector[i] - g_map.viewSector[i]) * 2.0f * radius;
                vecComponent(&b, i) +=
                    static_cast<float>(g_map.shipSector[i] - g_map.viewSector[i]) * 2.0f * radius;
            }
            // Ends in other sectors lie outside the cube; the line is cut at its faces, and
            // dropped if it does not cross the cube at all.
            visible = sysintClipSegment(&a, &b, radius);
        }
        if (visible && (a.x != b.x || a.y != b.y || a.z != b.z))
            polyDrawLine(&a, &b, color_rgb15_to_index(kCourseGridColour));
    }

    // The cursor's shadows on the walls.
    const int shadow = color_rgb15_to_index(g_map.shadowColour);
    for (int slot : {kShadowX, kShadowY, kShadowZ}) {
        SpaceObject* s = g_map.hotSpots[slot];
        // The line runs to where the shadow object stands, so the object must have been placed
        // first.
        if (s && s->object) polyDrawLine(&box, &s->object->position, shadow);
    }
    if (g_map.armed) drawObject(cursorBox);
    const bool courseHere = g_map.plotCourse && equal3(g_map.courseSector, g_map.viewSector);
    if (level == 1) {
        drawObject(shipCell);
        if (g_map.plotCourse) drawObject(course);
        // When the course leads to the viewed sector, its marker takes the place of the
        // selection's, since both would stand in one cell.
        if (!courseHere) drawObject(selection);
    } else {
        // On the sector level the ship's cell has meaning only if the ship is in the sector shown.
        if (equal3(g_map.shipSector, g_map.viewSector)) drawObject(shipCell);
        if (g_map.plotCourse && courseHere) drawObject(course);
        if (!(courseHere && equal3(g_map.courseSystem, g_map.viewSystem))) drawObject(selection);
    }
    for (int slot : {kShadowX, kShadowY, kShadowZ}) drawObject(g_map.hotSpots[slot]);
}

// ---- the item levels ----------------------------------------------------------------------

MapItem* newItem(void* object, int index, int kind, MapGetSprite getSprite) {
    g_map.items.push_back(MapItem{object, index, kind, getSprite, nullptr, {}});
    return &g_map.items.back();
}

// Nodes are made once every item is in: the items do not move after.
void linkNodes(MapNodeDraw draw) {
    g_map.nodes.clear();
    // Reserving the full size keeps the nodes in place while they are added; without it, growth
    // would break the next pointers and the list head.
    g_map.nodes.reserve(g_map.items.size());
    MapNode* previous = nullptr;
    for (MapItem& item : g_map.items) {
        // The node files a planet icon under planets, while the item keeps its own kind, which the
        // label, drawing and pick code look at.
        const int kind = item.kind == kMapKindPlanetIcon ? kMapKindPlanet : item.kind;
        g_map.nodes.push_back(MapNode{&item, kind, draw, -1, -1, -1, -1, kNotDrawn, nullptr});
        MapNode* node = &g_map.nodes.back();
        if (previous)
            previous->next = node;
        else
            g_map.list = node;
        previous = node;
    }
}

// Clears the vectors but keeps their memory, as the lists are rebuilt at each call. Also nulls the
// head, which linkNodes sets only when there are items.
void freeList() {
    g_map.items.clear();
    g_map.nodes.clear();
    g_map.list = nullptr;
}

Sprite3D* planetIconSprite(const MapItem* item) { return getPlanetIcon(item->index, item->kind); }
Sprite3D* shipSprite(const MapItem* item) { return static_cast<ShipRecord*>(item->object)->icons; }
Sprite3D* shotSprite(const MapItem* item) { return static_cast<ShotRecord*>(item->object)->sprite; }
Sprite3D* objectSprite(const MapItem* item) {
    return static_cast<SpaceObject*>(item->object)->icon;
}

// The kind is tested as well as the pointer, because a selection of kind 1, 2 or 4 names a place,
// not an object.
bool isSelected(const MapItem* item) {
    return g_map.selectedObject && g_map.selectedObject == item->object &&
           !isMapSelectionKind(g_map.selectionKind);
}

// The name shown beside an item, or null.
const char* labelOf(const MapItem* item, ShipRecord* viewer) {
    switch (item->kind) {
        case kMapKindPlanetIcon: {
            if (!isMapSelectionKind(g_map.selectionKind) || item->index != g_map.selection.planet)
                return nullptr;
            // The planet number can come from a caller through sysintSetSelection, so it is
            // checked before it indexes the records.
            if (item->index < 0 || item->index >= g_map.previewCount) return nullptr;
            return g_map.previewRecords[item->index].name;
        }
        case kMapKindShip: {
            if (!isSelected(item)) return nullptr;
            auto* ship = static_cast<ShipRecord*>(item->object);
            // Without a viewing ship there is nobody to scan, so the plain class name is shown;
            // otherwise the name depends on the scan and the distance.
            if (!viewer) return ship->className;
            return scanGetTargetName(viewer, ship, kMapKindShip,
                                     scanObjectDistance(viewer, ship, kMapKindShip));
        }
        case kMapKindPlanet:
        case kMapKindMoon:
        case kMapKindSun:
        case kMapKindAsteroid: {
            if (!isSelected(item)) return nullptr;
            auto* object = static_cast<SpaceObject*>(item->object);
            int kind = item->kind;
            if (kind == kMapKindAsteroid) {
                // An asteroid is named like a planet only when it has a
                // name of its own.
                if (!std::strcmp(object->name, object->className)) return nullptr;
                kind = kMapKindPlanet;
            }
            if (!viewer) return object->name;
            return scanGetTargetName(viewer, object, kind,
                                     scanObjectDistance(viewer, object, kind));
        }
        default:
            return nullptr;
    }
}

// Puts the text on the side of the sprite that points to the nearer window edge. In a view 400
// wide, a sprite from 250 to 260 gets its text at 261, while one starting at 50 with a text 80
// wide gets max(50 - 80, 0) = 0.
void sysintDrawLabel(const MapNode* node, ShipRecord* viewer) {
    const char* text = labelOf(node->item, viewer);
    if (!text || !text[0]) return;
    int w = 0, h = 0;
    {
        // The font is selected just for measuring; the block ends its scope before the text is
        // drawn with its own font argument.
        const FontScope font(kLabelFont);
        w = text_width ? text_width(text) : 0;
        h = text_height ? text_height() : 0;
    }
    if (w <= 0 || h <= 0) return;
    int lx, ly;
    if (node->x0 < g_map.width / 2)
        lx = std::max(node->x0 - w, 0);
    else
        lx = node->x1 + 1;
    if (node->y0 < g_map.height / 2)
        ly = node->y0 - h;
    else
        ly = node->y1 + 1;
    // Keeps the label inside the view. If the text is wider than the view it starts at 0, and the
    // width passed to the drawing is limited below.
    lx = std::clamp(lx, 0, std::max(g_map.width - w, 0));
    ly = std::clamp(ly, 0, std::max(g_map.height - h, 0));
    // Text goes to the window, so the view's offset is added, whereas the redraw mark below uses
    // the view's own coordinates.
    windowDrawTextFont(text, std::min(w, g_map.width), g_map.x + lx, g_map.y + ly,
                       kTextFlagTransparent | color_rgb15_to_index(kLabelColour), kLabelFont);
    bitmapMarkRedraw(lx, ly, lx + w - 1, ly + h - 1);
}

// The sprite's size follows the camera, so it keeps its size on the screen.
float spriteScale(float radius) {
    const float projection = g_map.view ? g_map.view->scaleX : 1.0f;
    // Written as "not greater" so that NaN is caught along with zero and negative values before
    // the division.
    if (!(projection > 0.0f) || !(g_map.referenceDistance > 0.0f)) return 1.0f;
    return g_map.cameraDistance / (projection * g_map.referenceDistance) * radius;
}

// Draws the node's sprite at p; its rectangle and depth are recorded.
bool drawSpriteAt(MapNode* node, const Point3D& p, float radius) {
    MapItem* item = node->item;
    // Marks the node as not drawn before anything can fail, and sysintSpriteHit skips such nodes.
    // The rectangle is filled in after a successful draw.
    node->x0 = -1;
    node->depth = kNotDrawn;
    item->sprite = item->getSprite ? item->getSprite(item) : nullptr;
    Sprite3D* sprite = item->sprite;
    if (!sprite) return false;
    // The sprite belongs to its owner, who places it elsewhere.
    const Point3D kept = sprite->position;
    sprite3dSetPosition(sprite, &p);
    const int drawn = sprite3dDrawScaled(sprite, 0, spriteScale(radius));
    // Put back before the result is tested, so the owner's position survives a failed draw too.
    sprite3dSetPosition(sprite, &kept);
    if (!drawn) return false;
    // These getters report on the last sprite drawn, so they must be read before another one is.
    sprite3dGetDrawnRect(&node->x0, &node->y0, &node->x1, &node->y1);
    node->depth = sprite3dGetDrawnDepth();
    item->drawn = sprite3dGetDrawState();
    return true;
}

// Joins an item to the floor, or to the middle plane of a centred grid, so that its height can be
// seen.
void dropLine(const Point3D& p, u32 flags, float radius) {
    if (!(flags & kMapDropLines)) return;
    const Point3D floor{p.x, (flags & kMapCentred) ? 0.0f : -radius, p.z};
    polyDrawLine(&p, &floor, color_rgb15_to_index(kDropColour));
}

void sysintDrawOrbit(int index) {
    const PlanetRecord& r = g_map.previewRecords[index];
    // A body without a period has no orbit to trace, and the step in time would be zero.
    if (!(r.period > 0.0f)) return;
    const double now = static_cast<double>(spaceGetChrondel());
    // Thirty steps cover one period: 3600 gives points 120 apart, the last a full turn after the
    // first.
    const double step = static_cast<double>(r.period) / kOrbitSteps;
    const int colour = color_rgb15_to_index(kOrbitColour);
    Point3D previous = bodyPosition(index, now);
    for (int k = 1; k <= kOrbitSteps; ++k) {
        // Each point is the body's place at that later date. The parent is moved to the same date,
        // so the line around a moving parent need not close.
        const Point3D next = bodyPosition(index, now + step * k);
        polyDrawLine(&previous, &next, colour);
        previous = next;
    }
}

void sysintDrawSystemItem(ShipRecord* ship, MapNode* node, u32 flags, float radius) {
    MapItem* item = node->item;
    Point3D p{0.0f, 0.0f, 0.0f};
    const bool icon = item->kind == kMapKindPlanetIcon;
    if (icon) {
        if (item->index < 0 || item->index >= g_map.previewCount) return;
        p = bodyPosition(item->index, static_cast<double>(spaceGetChrondel()));
        // Kept for sysintDrawCourseLine, which runs later in the same frame and ends the line at
        // the icon's place.
        g_map.iconPositions[static_cast<size_t>(item->index)] = p;
    } else if (auto* s = static_cast<ShipRecord*>(item->object); s && s->object) {
        p = s->object->position;
    }
    // An item that was not drawn gets no drop line, orbit or label either.
    if (!drawSpriteAt(node, p, radius)) return;
    dropLine(p, flags, radius);
    if (icon) {
        const PlanetRecord& r = g_map.previewRecords[item->index];
        // Both orbit values at zero mean there is no path to draw around the centre.
        if (r.orbitA != 0.0f || r.orbitB != 0.0f) sysintDrawOrbit(item->index);
    }
    sysintDrawLabel(node, ship);
}

void sysintDrawLocalItem(ShipRecord* ship, MapNode* node, u32 flags, float radius) {
    MapItem* item = node->item;
    Point3D at{0.0f, 0.0f, 0.0f};
    switch (item->kind) {
        case kMapKindShip: {
            // A ship or space object without a 3D object has no position and is left out; shots
            // carry their own.
            const auto* s = static_cast<ShipRecord*>(item->object);
            if (!s->object) return;
            at = s->object->position;
            break;
        }
        case kMapKindShot:
            at = static_cast<ShotRecord*>(item->object)->position;
            break;
        default: {
            const auto* o = static_cast<SpaceObject*>(item->object);
            if (!o->object) return;
            at = o->object->position;
            break;
        }
    }
    // Relative to the viewing ship, in its own frame.
    Point3D p = at;
    if (ship && ship->object) {
        const Point3D rel{at.x - ship->object->position.x, at.y - ship->object->position.y,
                          at.z - ship->object->position.z};
        // The transposed orientation undoes the ship's rotation, so the map turns with the ship
        // and its forward direction lies along z. Without a viewing ship the positions stay as
        // they are.
        vecMulMatrixTransposed(&rel, &ship->object->orientation, &p);
    }
    if (!drawSpriteAt(node, p, radius)) return;
    dropLine(p, flags, radius);
    sysintDrawLabel(node, ship);
}

void sysintDrawItems(ShipRecord* ship, void* data, u32 flags, float radius) {
    // The list is walked in the order the items were added; each node brings its own draw
    // function.
    for (MapNode* node = static_cast<MapNode*>(data); node; node = node->next)
        if (node->draw) node->draw(ship, node, flags, radius);
}

// The node under a point: the nearest one whose sprite has a pixel there.
MapNode* sysintSpriteHit(MapNode* list, int x, int y) {
    MapNode* best = nullptr;
    for (MapNode* node = list; node; node = node->next) {
        // The cheap rectangle test comes first and also drops nodes that were not drawn this
        // frame, whose x0 is -1.
        if (node->x0 < 0 || x < node->x0 || x > node->x1 || y < node->y0 || y > node->y1) continue;
        // At equal depth the earlier node is kept.
        if (best && node->depth >= best->depth) continue;
        const Sprite3DDrawState& st = node->item->drawn;
        if (!st.image || st.imageWidth <= 0 || st.imageHeight <= 0) continue;
        // Turns the pixel into a place in the sprite's image, counted from the unclipped corner in
        // 16.16 steps. With a step of 32768, half an image pixel per screen pixel, 10 pixels in
        // gives image column 5.
        const i64 u = (static_cast<i64>(x - st.fullLeft) * st.uStep) >> 16;
        const i64 v = (static_cast<i64>(y - st.fullTop) * st.vStep) >> 16;
        if (u < 0 || v < 0 || u >= st.imageWidth || v >= st.imageHeight) continue;
        // Colour 0 is see-through, so a click there can reach a sprite behind.
        if (st.image[v * st.imageWidth + u] == 0) continue;
        best = node;
    }
    return best;
}

void sysintPickPlanet(void* data, int x, int y, int mode) {
    if (mode != kPickQuickClick) return;
    MapNode* hit = sysintSpriteHit(static_cast<MapNode*>(data), x, y);
    // The nearest sprite decides alone: a ship in front of a planet takes the click, and nothing
    // is selected.
    if (!hit || hit->item->kind != kMapKindPlanetIcon) return;
    MapSelection& s = g_map.selection;
    s.quadrant[0] = s.quadrant[1] = s.quadrant[2] = 0;
    // Taken from the preview's location, since the planet number means something only together
    // with the system it was loaded from.
    copyLocationTriple(s.sector, g_map.previewSector);
    copyLocationTriple(s.system, g_map.previewSystem);
    s.planet = hit->item->index;
    g_map.selectionKind = 4;
    g_map.selectedObject = nullptr;
    setState(kMapPicked);
}

void sysintPickLocal(void* data, int x, int y, int mode) {
    if (mode != kPickQuickClick) return;
    MapNode* hit = sysintSpriteHit(static_cast<MapNode*>(data), x, y);
    if (!hit) return;
    // Keeps the object, not the item: the list is freed as soon as the step is over.
    g_map.selectedObject = hit->item->object;
    g_map.selectionKind = hit->item->kind;
    setState(kMapPicked);
}

// The course line of the system level: from the ship to the course's
// planet, through the grid of systems around the viewed one.
void sysintDrawCourseLine(float radius) {
    if (!g_map.plotCourse || g_map.coursePlanet < 0) return;
    Point3D a{}, b{};
    for (int i = 0; i < 3; ++i) {
        const float span = 2.0f * radius;
        vecComponent(&a, i) =
            (static_cast<float>(g_map.shipSystem[i] - g_map.viewSystem[i]) +
             static_cast<float>(g_map.shipSector[i] - g_map.viewSector[i]) * span) *
            span;
        vecComponent(&b, i) =
            (static_cast<float>(g_map.courseSystem[i] - g_map.viewSystem[i]) +
             static_cast<float>(g_map.courseSector[i] - g_map.viewSector[i]) * span) *
            span;
    }
    const float toMap = radius / kSystemSpan;
    a.x += g_map.shipPosition.x * toMap;
    a.y += g_map.shipPosition.y * toMap;
    a.z += g_map.shipPosition.z * toMap;
    if (equal3(g_map.courseSector, g_map.viewSector) &&
        equal3(g_map.courseSystem, g_map.viewSystem)) {
        // The planet index may come from anywhere (a script's destination):
        // it names an icon only inside the preview.
        const int planet = g_map.coursePlanet;
        // A negative number was turned away at the top, so this completes the range check before
        // the icon and its position are read.
        if (planet >= g_map.previewCount || !g_map.previewIcons || !g_map.previewIcons[planet]) {
            debug_printf("Hm, no icon for selected planet\n");
        } else {
            const Point3D& icon = g_map.iconPositions[static_cast<size_t>(planet)];
            b.x += icon.x;
            b.y += icon.y;
            b.z += icon.z;
        }
    }
    // Nothing is drawn when the line misses the cube, or when both ends fall together.
    if (!sysintClipSegment(&a, &b, radius)) return;
    if (a.x == b.x && a.y == b.y && a.z == b.z) return;
    polyDrawLine(&a, &b, color_rgb15_to_index(kCourseSystemColour));
}

// ---- the mouse ----------------------------------------------------------------------------

void mouseStep(void* data, SysintPickFunction pick) {
    // Picked, armed and disarmed are events: once returned to the caller they give way to idle,
    // while turning lasts as long as the drag.
    if (g_map.reported &&
        (g_map.state == kMapPicked || g_map.state == kMapArmed || g_map.state == kMapDisarmed))
        setState(kMapIdle);
    const int word = mouse_get_buttons();
    // Press and held both count, so a button that went down since the last step is not missed.
    const bool down = (word & (kMouseLeftPress | kMouseLeftHeld)) != 0;
    const MouseAt m = mouseAt();
    const u32 now = host::ticks();

    // The click latch: the press, then the release.
    if (!g_map.latch && down) {
        g_map.latch = true;
        // A press in the window but beside the map disarms the cursor; one outside the window
        // changes nothing but the latch.
        if (m.overWindow) {
            if (m.inside) {
                if (pick) pick(data, m.x, m.y, kPickPress);
            } else if (g_map.armed) {
                g_map.armed = false;
                setState(kMapDisarmed);
            }
        }
        // Noted wherever the press happened, because the release is judged by it.
        g_map.pressTime = now;
    } else if (g_map.latch && !down) {
        g_map.latch = false;
        if (m.overWindow && m.inside && pick) {
            // The unsigned difference stays right when the tick counter wraps. Released after 124
            // ms a click is quick, after 125 ms slow.
            if (now - g_map.pressTime < kQuickClickMs) {
                // The first quick click arms the cursor and picks nothing; once armed, further
                // quick clicks pick.
                if (!g_map.armed) {
                    g_map.armed = true;
                    setState(kMapArmed);
                } else {
                    pick(data, m.x, m.y, kPickQuickClick);
                }
            } else {
                pick(data, m.x, m.y, kPickSlowClick);
            }
        }
    }

    // The drag.
    if (down && !g_map.dragging) {
        g_map.dragging = true;
        g_map.lastX = m.x;
        g_map.lastY = m.y;
    } else if (!down && g_map.dragging) {
        g_map.dragging = false;
    }
    if (g_map.dragging && g_map.camera) objectUpdateMotion(g_map.camera);

    // The state machine.
    if (g_map.state == kMapIdle) {
        if (g_map.dragging && m.overWindow && m.inside) {
            // Taking hold of the map stops a spin that is still running.
            g_map.panX = g_map.panY = 0;
            setState(kMapTurning);
        }
    } else if (g_map.state == kMapTurning) {
        if (g_map.dragging) {
            // Off the window the map stays still and the last position is kept, so coming back
            // turns it by the whole distance at once.
            if (m.overWindow) {
                g_map.deltaX = m.x - g_map.lastX;
                g_map.deltaY = m.y - g_map.lastY;
                g_map.lastX = m.x;
                g_map.lastY = m.y;
                if (g_map.deltaX != 0 || g_map.deltaY != 0)
                    sysintRotate(g_map.deltaX, g_map.deltaY);
            }
        } else {
            // Released in motion: the map spins on at the last step's speed.
            g_map.panX = g_map.deltaX;
            g_map.panY = g_map.deltaY;
            setState(kMapIdle);
        }
    }
}

// ---- the levels' set-up -------------------------------------------------------------------

void freeSectorMap() {
    if (g_map.sectorMap) TRACKED_FREE(g_map.sectorMap);
    g_map.sectorMap = nullptr;
    clear3(g_map.sectorMapOf);
}

void buildSectorMap() {
    freeSectorMap();
    const i32 quadrant[3] = {0, 0, 0};
    // The returned map is owned by this module and released by freeSectorMap, which runs first so
    // that the former map is not lost.
    g_map.sectorMap = spaceGetSectorMap(quadrant, g_map.viewSector);
    copyLocationTriple(g_map.sectorMapOf, g_map.viewSector);
}

// Shared by the levels without cells; with no selection cell, sysintMoveSelection and the cursor
// code have nothing to act on.
void leaveGridLevel() {
    freeSectorMap();
    g_map.selectionCell = nullptr;
}

int sysintShowGalaxy(ShipRecord* ship, u32 flags) {
    // The block runs on entering the level, not at each step, so it does not disturb the camera or
    // selection later.
    if (g_map.level != 1) {
        g_map.cameraDistance = 0.0f;
        freeSectorMap();
        // Selecting a cell on this level means choosing the viewed sector.
        g_map.selectionCell = g_map.viewSector;
        forgetPreview();
        g_map.level = 1;
        // With a course plotted, the selection starts as the viewed place together with the
        // course's planet.
        if (g_map.plotCourse) fillSelection(g_map.coursePlanet, 1);
    }
    // The cast drops const for the shared callback type; sysintDrawGalaxy reads the grid as const
    // again.
    return sysintDraw(ship, const_cast<u8*>(spaceGetGalaxyGrid()), flags, kGridRadius,
                      sysintDrawGalaxy, sysintPickGalaxy);
}

int sysintShowSector(ShipRecord* ship, u32 flags) {
    if (g_map.level != 2) {
        g_map.cameraDistance = 0.0f;
        buildSectorMap();
        g_map.selectionCell = g_map.viewSystem;
        forgetPreview();
        g_map.level = 2;
        if (g_map.plotCourse) fillSelection(g_map.coursePlanet, 2);
    } else if (!g_map.sectorMap || !equal3(g_map.sectorMapOf, g_map.viewSector)) {
        buildSectorMap();
    }
    return sysintDraw(ship, g_map.sectorMap, flags, kGridRadius, sysintDrawSector,
                      sysintPickSector);
}

int showSystem(ShipRecord* ship, u32 flags) {
    if (g_map.level != 4) {
        g_map.cameraDistance = 0.0f;
        leaveGridLevel();
        g_map.level = 4;
    }
    // Rebuilt for each call, as ships and preview may have changed since; the nodes must not
    // outlive it.
    freeList();
    const i32 viewQuadrant[3] = {0, 0, 0};
    // Only the viewing ship is put on this level, and only if it is in the system shown.
    if (ship && equal3(ship->location.quadrant, viewQuadrant) &&
        equal3(ship->location.sector, g_map.viewSector) &&
        equal3(ship->location.system, g_map.viewSystem))
        newItem(ship, -1, kMapKindShip, shipSprite);
    if (!equal3(g_map.previewSector, g_map.viewSector) ||
        !equal3(g_map.previewSystem, g_map.viewSystem))
        loadPreview();
    // Moons are left off the map but keep their place in the records, so the item's index still
    // matches the preview.
    for (int i = 0; i < g_map.previewCount; ++i)
        if (g_map.previewRecords[i].type != kMoonRecord)
            newItem(nullptr, i, kMapKindPlanetIcon, planetIconSprite);
    linkNodes(sysintDrawSystemItem);
    // Sized to the system's extent plus a margin, so the outermost body does not sit on the wall;
    // without an extent the full half-width is used.
    const float radius =
        g_map.previewExtent != 0.0f ? g_map.previewExtent + kSystemMargin : kSystemSpan;
    const int state =
        sysintDraw(ship, g_map.list, flags, radius, sysintDrawItems, sysintPickPlanet);
    freeList();
    return state;
}

int sysintShowLocal(ShipRecord* ship, u32 flags) {
    // The flag bits themselves serve as the level number, so switching between near and far is a
    // change of level and resets the camera.
    const int level = static_cast<int>(flags & (kMapLocalFar | kMapLocalNear));
    if (g_map.level != level) {
        g_map.cameraDistance = 0.0f;
        leaveGridLevel();
        g_map.level = level;
        forgetPreview();
    }
    freeList();
    if (flags & kMapShowShips)
        for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s))
            if (sysintShowsShip(s)) newItem(s, -1, kMapKindShip, shipSprite);
    if (flags & kMapShowShots)
        for (ShotRecord* s = shotGetNext(nullptr); s; s = shotGetNext(s))
            newItem(s, -1, kMapKindShot, shotSprite);
    struct Body {
        u32 flag;
        int type;
        int kind;
    };
    // Pairs each show flag with the type to search for and the kind given to the item. The order
    // here is the order of drawing after ships and shots.
    static constexpr Body kBodies[] = {{kMapShowPlanets, kObjPlanet, kMapKindPlanet},
                                       {kMapShowMoons, kObjMoon, kMapKindMoon},
                                       {kMapShowSuns, kObjSun, kMapKindSun},
                                       {kMapShowAsteroids, kObjAsteroid, kMapKindAsteroid}};
    for (const Body& body : kBodies)
        if (flags & body.flag)
            for (SpaceObject* o = objmgrFindType(nullptr, body.type); o;
                 o = objmgrFindType(o, body.type))
                newItem(o, -1, body.kind, objectSprite);
    linkNodes(sysintDrawLocalItem);
    const float radius = (flags & kMapLocalFar) ? kFarLocalRadius : kNearLocalRadius;
    const int state = sysintDraw(ship, g_map.list, flags, radius, sysintDrawItems, sysintPickLocal);
    freeList();
    return state;
}

void registerCallbacks(bool on) {
    // Registering or removing twice is ignored, so open, close and reset may call this freely.
    if (on == g_map.callbacks) return;
    if (on) {
        shipDeleteCallback(mapShipDeleted);
        objmgrDeleteCallback(spaceObjectDeleted);
    } else {
        shipRemoveDeleteCallback(mapShipDeleted);
        objmgrRemoveDeleteCallback(spaceObjectDeleted);
    }
    g_map.callbacks = on;
}

}  // namespace

// ---- opening and closing ----------------------------------------------------------------------

void sysintOpen(ShipRecord* ship, int x, int y, int width, int height, SysintHook afterDraw) {
    // Opening over an open map closes that one first, so its view, camera and light are not lost.
    if (g_map.view) sysintClose();
    const WindowSlot* slot = windowCurrentUsed();
    u8* buffer = windowGetBuffer();
    // On this and the next return the view stays null, which sysintIsOpen reports and
    // sysintSetView answers with idle.
    if (!slot || !buffer) return;
    // Only what lies inside the window is drawn into.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + std::max(width, 0), slot->width);
    // An area starting at x = -10 with width 100 becomes left 0, right 90, so the view is 90 wide.
    const int bottom = std::min(y + std::max(height, 0), slot->height);
    if (right <= left || bottom <= top) return;
    g_map.windowSlot = windowGetCurrent();
    g_map.x = left;
    g_map.y = top;
    g_map.width = right - left;
    g_map.height = bottom - top;
    const int screenWidth = windowGetScreenWidth(), screenHeight = windowGetScreenHeight();
    // Corrects for pixels that are not square on a 4:3 screen: 640 x 480 gives 1, 320 x 200 gives
    // 0.833.
    const float aspect =
        screenWidth > 0 && screenHeight > 0
            ? 4.0f / 3.0f * static_cast<float>(screenHeight) / static_cast<float>(screenWidth)
            : 1.0f;
    // The view draws straight into the window's buffer, from its own corner and with the window's
    // width as row length: left 10 and top 2 in a window 640 wide start at byte 1290.
    g_map.view = viewCreate(
        static_cast<u32>(g_map.windowSlot),
        buffer + static_cast<size_t>(top) * static_cast<size_t>(slot->width) + left, left, top,
        g_map.width, g_map.height, slot->width, windowRefreshRectOfContext, g_map.width / 2,
        g_map.height / 2, std::numbers::pi_v<float> / 3.0f, aspect, 1.0f, 1000000.0f, 0.3f, 0.15f);
    g_map.afterDraw = afterDraw;

    clear3(g_map.courseSector);
    clear3(g_map.courseSystem);
    clear3(g_map.previewSector);
    clear3(g_map.previewSystem);
    clear3(g_map.viewSector);
    clear3(g_map.viewSystem);
    clear3(g_map.shipSector);
    clear3(g_map.shipSystem);
    const GalaxyLocation none{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    // Without a ship the map opens on sector and system 0, 0, 0.
    const GalaxyLocation& at = ship ? ship->location : none;
    copyLocationTriple(g_map.viewSector, at.sector);
    copyLocationTriple(g_map.viewSystem, at.system);
    copyLocationTriple(g_map.shipSector, at.sector);
    copyLocationTriple(g_map.shipSystem, at.system);
    // Needs viewSector, so it follows the copies above.
    buildSectorMap();

    g_map.camera = objectCreate();
    // Only the direction counts here: the zero distance set below makes the first step move the
    // camera out along it.
    objectSetPosition(g_map.camera, 0.0f, 0.0f, -1.0f);
    aimAtCentre(g_map.camera);
    viewSetCamera(g_map.view, g_map.camera);
    g_map.cameraDistance = g_map.referenceDistance = 0.0f;
    // Must be read before the first step lowers the ambient level, or the lowered value would be
    // restored.
    g_map.savedAmbient = lightGetAmbient();
    g_map.light = lightCreateV(&g_map.camera->position, kMapLightIntensity);
    if (g_map.light) lightSetFreeCallback(g_map.light, sysintLightFreed, nullptr);
    placeLight();

    g_map.latch = g_map.dragging = false;
    g_map.deltaX = g_map.deltaY = 0;
    g_map.panX = g_map.panY = 0;
    g_map.plotCourse = false;
    g_map.cursor[0] = g_map.cursor[1] = g_map.cursor[2] = 0;
    g_map.armed = false;
    g_map.coursePlanet = -1;
    g_map.shadowColour = kShadowEmpty;
    setState(kMapIdle);
    // Lets the first sysintDraw through without waiting for the step time.
    g_map.stepped = false;
    g_map.previousFlags = -1;
    // Forces the walls to be built at the first frame, whatever a former map left there.
    g_map.wallFlags = -1;
    freeHotSpots();
    g_map.ship = ship;
    clearSelection();
    // No level has this number, so the first sysintSetView enters its level as new and runs its
    // set-up.
    g_map.level = 0;
    registerCallbacks(true);

    g_map.dot = sprite3dCreate(kDotFlags, nullptr, 0, nullptr, 1);
    if (g_map.dot) {
        // One small square of a single level serves for all the galaxy's dots; it is shaded and
        // moved for each sector.
        auto* pixels = static_cast<u8*>(LIB3D_MALLOC(kDotSize * kDotSize));
        std::memset(pixels, kDotLevel, kDotSize * kDotSize);
        sprite3dAddFrame(g_map.dot, pixels, kDotSize, kDotSize, 1.0f);
    }
}

void sysintClose() {
    // The view lets go of the camera before the camera is freed.
    if (g_map.view) viewClearCamera(g_map.view);
    if (g_map.dot) sprite3dFree(g_map.dot);
    g_map.dot = nullptr;
    if (g_map.camera) objectFree(g_map.camera);
    g_map.camera = nullptr;
    forgetPreview();
    freeHotSpots();
    if (g_map.view) {
        // The view must not stay current once it is freed.
        if (viewCurrent() == g_map.view) viewSetCurrent(nullptr);
        viewFree(g_map.view);
        viewSetCurrent(nullptr);
    }
    g_map.view = nullptr;
    if (g_map.light) lightFree(g_map.light);  // its callback forgets it
    g_map.light = nullptr;
    lightSwitchAll(true);
    lightSetAmbient(g_map.savedAmbient);
    // The pools.
    g_map.items = std::vector<MapItem>();
    g_map.nodes = std::vector<MapNode>();
    g_map.list = nullptr;
    freeSectorMap();
    for (auto& wall : g_map.walls)
        for (auto& copy : wall) copy = std::vector<WallLine>();
    g_map.wallFlags = -1;
    g_map.selectionCell = nullptr;
    g_map.level = 0;
    g_map.previousFlags = -1;
    g_map.ship = nullptr;
    g_map.windowSlot = -1;
    clearSelection();
    // Done last: the callbacks may still find their objects while the parts above are taken down,
    // and the pointers they clear are already null.
    registerCallbacks(false);
}

bool sysintIsOpen() { return g_map.view != nullptr; }
int sysintLevel() { return g_map.level; }

// ---- the step ---------------------------------------------------------------------------------

int sysintSetView(ShipRecord* ship, u32 flags) {
    if (!g_map.view) return kMapIdle;
    // The flags are tried in this order, so if several levels are set the system map wins, then
    // local, sector and galaxy. With none set nothing is drawn.
    if (flags & kMapSystem) return showSystem(ship, flags);
    if (flags & (kMapLocalFar | kMapLocalNear)) return sysintShowLocal(ship, flags);
    if (flags & kMapSector) return sysintShowSector(ship, flags);
    if (flags & kMapGalaxy) return sysintShowGalaxy(ship, flags);
    return kMapIdle;
}

int sysintDraw(ShipRecord* ship, void* data, u32 flags, float radius, SysintDrawFunction draw,
               SysintPickFunction pick) {
    if (!g_map.view || !g_map.camera) return kMapIdle;
    const u32 now = host::ticks();
    // Calls that come too early get the last state and do no drawing or mouse work, so an event
    // such as kMapPicked can be returned several times before the next step.
    if (g_map.stepped && now - g_map.lastStep < kStepMs) return g_map.state;
    g_map.stepped = true;
    g_map.lastStep = now;

    // 1. The camera back to 3.5 radii on a new level or new flags.
    Object3D* camera = g_map.camera;
    // Keeps the direction and resets the distance, so the map does not swing round when flags
    // change. For radius 8 the camera goes to 28.
    if (g_map.cameraDistance == 0.0f || g_map.previousFlags != static_cast<i64>(flags)) {
        Point3D p = camera->position;
        if (vecNormalize(&p) == 0.0f) p = {0.0f, 0.0f, -1.0f};
        const float distance = kResetDistance * radius;
        camera->position = {p.x * distance, p.y * distance, p.z * distance};
        g_map.cameraDistance = g_map.referenceDistance = distance;
    }
    g_map.previousFlags = flags;

    // 2. The depth range follows the cube around the centre.
    const float corner = radius * kCubeCorner;
    // Just wide enough for the whole cube: at distance 28 with radius 8 it runs from 14.1 to 41.9.
    // Zoomed in past the corner distance, the near limit is 1.
    const float nearDistance = g_map.cameraDistance > corner ? g_map.cameraDistance - corner : 1.0f;
    viewSetDepthRange(g_map.view, nearDistance, g_map.cameraDistance + corner);

    // 3. The spin.
    if (g_map.panX != 0 || g_map.panY != 0) sysintRotate(g_map.panX, g_map.panY);

    // 4. The map's light alone.
    sysintLightsExclusive();
    if (g_map.light) {
        lightOn(g_map.light);
        placeLight();
    }

    // 5. The ship's place.
    if (ship) {
        copyLocationTriple(g_map.shipSector, ship->location.sector);
        copyLocationTriple(g_map.shipSystem, ship->location.system);
        // Kept in the module, so the last known place remains if the ship has no object or none is
        // passed.
        if (ship->object) g_map.shipPosition = ship->object->position;
    }

    // 6. The frame.
    g_map.previousView = viewCurrent();
    viewSetCurrent(g_map.view);
    viewSetCamera(g_map.view, camera);
    bitmapEndFrame();
    if (g_map.view->background) bitmapDrawBackground();
    polySetCamera();
    // Before the hot spots, which need the wall sides it sets.
    sysintDrawGrid(flags, radius);
    if (draw) draw(ship, data, flags, radius);
    if (g_map.level == 1 || g_map.level == 2) sysintDrawHotSpots(data, pick, radius);
    if (g_map.level == 4) sysintDrawCourseLine(radius);
    transFlush();
    // The hook runs after the map is drawn but before the flush, with the map's view still
    // current.
    if (g_map.afterDraw) g_map.afterDraw();
    bitmapFlush();
    lightSwitchAll(true);
    lightSetAmbient(g_map.savedAmbient);
    if (g_map.light) lightOff(g_map.light);

    // 7. The mouse.
    mouseStep(data, pick);
    viewSetCurrent(g_map.previousView);
    // Marks the event as delivered; mouseStep then clears it at the start of its next run.
    if (g_map.state == kMapPicked || g_map.state == kMapArmed || g_map.state == kMapDisarmed)
        g_map.reported = true;
    return g_map.state;
}

// ---- the camera -------------------------------------------------------------------------------

void sysintPan(int dx, int dy) {
    g_map.panX = dx;
    g_map.panY = dy;
}

void sysintZoom(float factor) {
    Object3D* camera = g_map.camera;
    if (!camera) return;
    // A factor of 0.1 brings the camera a tenth nearer and a negative one moves it away. A factor
    // of 1 puts it in the centre, and the distance of zero then triggers a reset at the next step.
    const float scale = 1.0f - factor;
    camera->position = {camera->position.x * scale, camera->position.y * scale,
                        camera->position.z * scale};
    g_map.cameraDistance = vecLengthFloat(camera->position);
}

void sysintRotate(int dx, int dy) { systemsTurnCamera(g_map.camera, dx, dy, g_map.cameraDistance); }

// The vector is multiplied by the distance as it is, so it should have length 1; otherwise the
// camera's real distance no longer agrees with cameraDistance.
void sysintSetCameraDirection(float x, float y, float z) {
    Object3D* camera = g_map.camera;
    if (!camera) return;
    // Before the first step there is no distance yet, so the camera's present one is taken.
    if (g_map.cameraDistance == 0.0f) g_map.cameraDistance = vecLengthFloat(camera->position);
    camera->position = {x * g_map.cameraDistance, y * g_map.cameraDistance,
                        z * g_map.cameraDistance};
    aimAtCentre(camera);
}

void sysintSetBackground(const u8* picture, int width, int height) {
    systemsSetViewBackground(g_map.view, g_map.width, g_map.height, picture, width, height);
}

float sysintCameraDistance() { return g_map.cameraDistance; }
float sysintReferenceDistance() { return g_map.referenceDistance; }
void sysintGetPan(int* dx, int* dy) {
    if (dx) *dx = g_map.panX;
    if (dy) *dy = g_map.panY;
}

// ---- selection, course and location ---------------------------------------------------------

void sysintGetSelection(void** item, int* kind) {
    void* out = nullptr;
    int outKind = 0;
    if (isMapSelectionKind(g_map.selectionKind)) {
        // For kinds 1, 2 and 4 the caller gets a pointer into the module, whose contents change
        // with the next selection.
        out = &g_map.selection;
        outKind = g_map.selectionKind;
    } else if (g_map.selectedObject) {
        // A shot that has gone is dropped here, and the caller sees no selection.
        if (g_map.selectionKind == kMapKindShot && !shotAlive(g_map.selectedObject)) {
            clearSelection();
        } else {
            out = g_map.selectedObject;
            outKind = g_map.selectionKind;
        }
    }
    if (item) *item = out;
    if (kind) *kind = outKind;
}

void sysintSetSelection(void* item, int kind) {
    if (!item) {
        clearSelection();
        return;
    }
    if (isMapSelectionKind(kind)) {
        // A place is copied, so the caller's record need not last. The test skips copying the
        // record onto itself when a result of sysintGetSelection is passed back.
        if (item != &g_map.selection) g_map.selection = *static_cast<const MapSelection*>(item);
        g_map.selectionKind = kind;
        g_map.selectedObject = nullptr;
        return;
    }
    // An object is kept by pointer and must be of the type that the kind says.
    g_map.selectedObject = item;
    g_map.selectionKind = kind;
}

void sysintSetLocation(const i32* /*quadrant*/, const i32 sector[3], const i32 system[3]) {
    for (int i = 0; i < 3; ++i) {
        // Keeps the low four bits, so values outside the grid wrap round: 16 becomes 0 and -1
        // becomes 15.
        g_map.viewSector[i] = sector[i] & 15;
        g_map.viewSystem[i] = system[i] & 15;
    }
    buildSectorMap();
    // Set by hand together with the map and the selection cell, so sysintShowSector finds its
    // level already entered and keeps the camera as it is.
    g_map.level = 2;
    g_map.selectionCell = g_map.viewSystem;
    fillSelection(-1, 2);
}

void sysintSetCourse(int on, int planet) {
    g_map.plotCourse = on != 0;
    // Switching off leaves the stored course in place; sysintGetCourse still returns it, with
    // false as its result.
    if (!g_map.plotCourse) return;
    // The course leads to the place in view at this moment, so the location has to be set before
    // the call.
    copyLocationTriple(g_map.courseSector, g_map.viewSector);
    copyLocationTriple(g_map.courseSystem, g_map.viewSystem);
    g_map.coursePlanet = planet;
    sysintUpdateMarkers();
    startAnimation(g_map.hotSpots[courseMarkerSlot()], "plotcourse");
}

void sysintMoveSelection(int dx, int dy, int dz) {
    if ((g_map.level != 1 && g_map.level != 2) || !g_map.selectionCell) return;
    const int delta[3] = {dx, dy, dz};
    // Held at the edge of the grid and not wrapped: moving by 3 from 14 ends at 15.
    for (int i = 0; i < 3; ++i)
        g_map.selectionCell[i] = std::clamp(g_map.selectionCell[i] + delta[i], 0, kCells - 1);
    fillSelection(-1, g_map.level);
    setState(kMapPicked);
    sysintUpdateMarkers();
    startAnimation(g_map.hotSpots[selectionMarkerSlot()], "select");
}

void sysintSelectNextSystem() {
    if (g_map.level != 2 || !g_map.selectionCell || !g_map.selectionKind) return;
    sysintStepSystem(g_map.sectorMap, g_map.selectionCell, 1);
    // The step wrote the new cell directly; a move by zero then refreshes the selection, the state
    // and the markers.
    sysintMoveSelection(0, 0, 0);
}

void sysintSelectPrevSystem() {
    if (g_map.level != 2 || !g_map.selectionCell || !g_map.selectionKind) return;
    sysintStepSystem(g_map.sectorMap, g_map.selectionCell, -1);
    sysintMoveSelection(0, 0, 0);
}

void sysintGetLocation(i32 sector[3], i32 system[3]) {
    if (sector) copyLocationTriple(sector, g_map.viewSector);
    if (system) copyLocationTriple(system, g_map.viewSystem);
}

bool sysintGetCourse(i32 sector[3], i32 system[3], int* planet) {
    if (sector) copyLocationTriple(sector, g_map.courseSector);
    if (system) copyLocationTriple(system, g_map.courseSystem);
    if (planet) *planet = g_map.coursePlanet;
    return g_map.plotCourse;
}

void sysintGetCursor(int cell[3]) {
    for (int i = 0; i < 3; ++i) cell[i] = g_map.cursor[i];
}

bool sysintArmed() { return g_map.armed; }

Sprite3D* getPlanetIcon(int index, int kind) {
    // The kind is checked because an index means nothing for other items; an index outside the
    // preview gives null without a message.
    if (kind != kMapKindPlanetIcon) {
        debug_printf("Invalid type given to getPlanetIcon\n");
        return nullptr;
    }
    if (index < 0 || index >= g_map.previewCount || !g_map.previewIcons) return nullptr;
    return g_map.previewIcons[index];
}

// ---- the parts of the step ------------------------------------------------------------------

int sysintCursorCell(float hit, float radius) {
    if (!(radius > 0.0f)) return 8;
    // Turns a map coordinate into cells counted from the middle. For radius 8 a hit at 2.5 gives
    // 2, so cell 10, whose centre is 2.5; one at -4.5 gives -5, so cell 3. A hit between two
    // centres goes to the one nearer the middle.
    const float j = hit / (2.0f * radius) * 16.0f - 0.5f;
    // Kept to the grid before the conversion: a hit far outside (a ray
    // nearly along the plane) would not fit an integer.
    const float held = std::clamp(std::isfinite(j) ? j : 0.0f, -8.0f, 7.0f);
    return static_cast<int>(held) + 8;  // truncated toward zero
}

bool sysintClipSegment(Point3D* a, Point3D* b, float half) {
    // t0 and t1 bound the part of the line inside the cube so far, as fractions from a to b; each
    // plane can only narrow them. From x = -16 to 0 with half 8, the near plane gives t0 = 0.5,
    // and a moves to -8.
    float t0 = 0.0f, t1 = 1.0f;
    const float d[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
    for (int axis = 0; axis < 3; ++axis) {
        const float start = vecComponent(a, axis);
        // The two planes of the axis: p t <= q.
        const float p[2] = {-d[axis], d[axis]};
        const float q[2] = {start + half, half - start};
        for (int side = 0; side < 2; ++side) {
            if (p[side] == 0.0f) {
                if (q[side] < 0.0f) return false;  // parallel and outside
                continue;
            }
            const float t = q[side] / p[side];
            // A negative p means the line enters through this plane, a positive one that it
            // leaves. Entering after it has left means that it misses the cube.
            if (p[side] < 0.0f) {
                if (t > t1) return false;
                if (t > t0) t0 = t;
            } else {
                if (t < t0) return false;
                if (t < t1) t1 = t;
            }
        }
    }
    // Both new ends are computed from the old start, so it is saved before a is overwritten.
    const Point3D start = *a;
    if (t1 < 1.0f) *b = {start.x + t1 * d[0], start.y + t1 * d[1], start.z + t1 * d[2]};
    if (t0 > 0.0f) *a = {start.x + t0 * d[0], start.y + t0 * d[1], start.z + t0 * d[2]};
    return true;
}

void sysintWallSides(const Point3D& camera, float radius, u32 flags, float sides[3]) {
    if (flags & kMapCentred) {
        sides[0] = sides[1] = sides[2] = 0.0f;
        return;
    }
    // Picks the wall on the far side of the grid, so that it stands behind the contents. A camera
    // at (0, 0, -28) with radius 8 gives -8, -8 and 8.
    sides[0] = camera.x >= -radius ? -radius : radius;
    sides[1] = camera.y >= -radius ? -radius : radius;
    sides[2] = camera.z <= radius ? radius : -radius;
}

bool sysintShowsShip(const ShipRecord* ship) {
    if (!ship || host::equalNoCase(ship->name, "external camera")) return false;
    // One of these flags is enough to keep a ship off the map.
    if (ship->flags & kHiddenShips) return false;
    const GalaxyLocation& l = ship->location;
    return spaceIsCurrentLocation(l.quadrant, l.sector, l.system) != 0;
}

Point3D sysintBodyPosition(const PlanetRecord* records, int count, int index, double date) {
    return bodyPosition(records, count, index, date, 0);
}

bool sysintStepSystem(const i32* sectorMap, i32 cell[3], int direction) {
    if (!sectorMap || !cellValid(cell)) return false;
    // Counted as y x 256 + x x 16 + z; the map is read by its own index.
    const int start = cell[1] * 256 + cell[0] * 16 + cell[2];
    // Going back adds 4095, which modulo 4096 equals subtracting 1 and keeps the number from
    // turning negative.
    const int step = direction < 0 ? kCellCount - 1 : 1;
    // The last try is the starting cell itself, so a lone system is found again and the result is
    // true; false means that the sector is empty.
    for (int n = 1; n <= kCellCount; ++n) {
        const int at = (start + n * step) % kCellCount;
        // Takes the count apart again. From cell {2, 1, 15}, counted as 303, a step on gives 304,
        // which is cell {3, 1, 0}.
        const i32 next[3] = {(at >> 4) & 15, at >> 8, at & 15};
        if (sectorMap[cellIndex(next)] != -1) {
            copyLocationTriple(cell, next);
            return true;
        }
    }
    return false;
}

void sysintReset() {
    // Closing first restores the lights; the calls below then cover what may exist without a view,
    // such as a sector map built by sysintSetLocation.
    if (g_map.view) sysintClose();
    registerCallbacks(false);
    forgetPreview();
    freeHotSpots();
    freeSectorMap();
    if (g_map.dot) sprite3dFree(g_map.dot);
    if (g_map.camera) objectFree(g_map.camera);
    if (g_map.light) lightFree(g_map.light);
    // Comes last, since it overwrites the pointers that the calls above need.
    g_map = SysintModule{};
}
