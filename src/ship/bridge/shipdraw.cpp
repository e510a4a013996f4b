/*
 * Draws the current system's ships into the current 3D view and marks the player's target.
 * shipDrawAll walks the ship list, lets shipDrawOne draw each model, and adds blips, lock sprites
 * and tractor beams. shipDrawOne leaves the drawn rectangle in the ship record, and
 * shipDrawTargetMarkers builds a target ship's brackets from it, so the ships have to be drawn
 * first. The marker pass also works out the lock sprites and keeps their visibility in g_draw,
 * which the next shipDrawAll reads. Marked points are taken into the camera's frame before they
 * are projected.
 */
#include "ship/bridge/shipdraw.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine3d/fill.h"
#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/sprite3d.h"
#include "engine3d/view.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "ship/bridge/display.h"
#include "ship/bridge/screen.h"
#include "ship/bridge/target.h"
#include "ship/combat/death.h"
#include "ship/core/catalog.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/shield.h"
#include "ship/effects/tractor.h"
#include "ship/hooks.h"
#include "space/effects/cloak.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"

namespace {

constexpr int kModeCloaked = 24;
constexpr int kModeTargeted = 16;
constexpr int kModeGhost = 8;
// Matched by index with the ship's three stored history placements.
constexpr float kGhostOpacity[3] = {0.9f, 0.6f, 0.3f};
constexpr int kBoxWiden = 2;
constexpr float kPartDepthOffset = 200.0f;
constexpr float kAreaDepthOffset = 10.0f;
// Half the side of the square around a marked point, in camera units; kPointBox is its least size
// in pixels.
constexpr float kPointReach = 8.0f;
constexpr int kPointBox = 8;
constexpr i32 kFullShade = 0x10000;
constexpr u32 kNearBand = 3;
constexpr u32 kMiddleBand = 4;
constexpr u32 kCloseBand = 2;

// Set by shipDrawTargetMarkers, read and cleared by shipDrawAll.
struct DrawState {
    bool beamLockShown = false;
    bool torpedoLockShown = false;
};

DrawState g_draw;

// Whether the object is the camera or carries it.
bool carriesCamera(const Object3D* object, const Object3D* camera) {
    // The walk goes up from the camera, so a camera mounted on a child part still counts as
    // carried. A null camera gives false.
    for (const Object3D* o = camera; o; o = o->parent)
        if (o == object) return true;
    return false;
}

// A world point in the current view's camera frame; false without a camera.
bool toCamera(const Point3D& world, Point3D* out) {
    const View3D* view = viewCurrent();
    const Object3D* camera = view ? viewGetCamera(view) : nullptr;
    if (!camera) return false;
    Point3D position;
    Matrix3 orientation;
    objectWorldPlacement(camera, &position, &orientation);
    const Point3D d{world.x - position.x, world.y - position.y, world.z - position.z};
    // For a pure rotation the transpose is the inverse, so this turns a world offset into the
    // camera's own axes.
    vecMulMatrixTransposed(&d, &orientation, out);
    return true;
}

// The range whose distance the drawn distance has reached, nearest first.
void chooseRange(ShipRecord* ship, float distance) {
    if (ship->rangeCount <= 1) return;
    int chosen = 0;
    // Searched from the far end: with distances 0, 500 and 2000, a drawn distance of 800 stops at
    // range 1. A distance below them all leaves range 0.
    for (int r = ship->rangeCount - 1; r >= 0; --r)
        if (ship->rangeDistances[r] <= distance) {
            chosen = r;
            break;
        }
    LwScene* next = ship->rangeScenes[chosen];
    LwScene* now = ship->currentScene;
    if (!next || next == now || !now) return;
    // The animation goes on across the switch with the same clip and frame, in the ship's stored
    // direction or 1. A frame the new clip lacks becomes its last, so frame 30 in a 20-frame clip
    // becomes 19.
    const int clip = now->currentClip;
    if (clip >= 0 && clip < next->clipCount) {
        lwSetClip(next, clip,
                  ship->clipDirection && clip < ship->clipCount ? ship->clipDirection[clip] : 1);
        next->clips[clip].currentFrame =
            std::min<i16>(now->clips[clip].currentFrame, next->clips[clip].frameCount - 1);
    }
    // shipDrawOne calls this after drawing, so the new scene first shows at the next draw.
    ship->currentScene = next;
}

bool warpGhosts(const ShipRecord* ship) {
    // drawGhosts indexes the first and the last range, so a ship without ranges must stop here.
    if (ship->rangeCount <= 0) return false;
    if (ship->flags & kShipHyperspace) return true;
    // A towed ship gets ghosts along with its holder; the holder's warping-in flag does not count
    // for the player's ship.
    const ShipRecord* holder = ship->tractoredBy;
    if (!holder) return false;
    if (holder->flags & kShipHyperspace) return true;
    return ship != shipGetPlayer() && (holder->flags & kShipWarpingIn);
}

void drawGhosts(ShipRecord* ship) {
    LwScene* first = ship->rangeScenes[0];
    LwScene* last = ship->rangeScenes[ship->rangeCount - 1];
    Object3D* ghost = shipGhostObject();
    if (!first || !last || !ghost) return;
    // The ghosts use the scene of the last range, set to the clip and frame of the first range's
    // scene.
    const int clip = first->currentClip;
    if (clip >= 0 && clip < last->clipCount) {
        if (last->currentClip != clip) lwSetClip(last, clip, 1);
        last->clips[clip].currentFrame =
            std::min<i16>(first->clips[clip].currentFrame, last->clips[clip].frameCount - 1);
    }
    lwApplyFrame(last);
    // The ghost object is not part of the scene, so it has to be given the scene's extents before
    // it stands in for the ship.
    ghost->radius = last->root->radius;
    ghost->squaredRadius = last->root->squaredRadius;
    ghost->boxMin = last->root->boxMin;
    ghost->boxMax = last->root->boxMax;
    for (int i = 0; i < 3; ++i) {
        ghost->position = ship->historyPosition[i];
        ghost->orientation = ship->historyOrientation[i];
        objectSetOpacity(ghost, kGhostOpacity[i]);
        lwDrawScene(ghost, last, kModeGhost);
    }
}

// The blip of a ship: its place in the player's frame.
Point3D blipPosition(const ShipRecord* ship, const ShipRecord* player) {
    const Point3D& a = ship->object->position;
    const Point3D& b = player->object->position;
    const Point3D d{a.x - b.x, a.y - b.y, a.z - b.z};
    Point3D out;
    vecMulMatrixTransposed(&d, &player->object->orientation, &out);
    return out;
}

void screenLine(int x0, int y0, int x1, int y1, int colour, i32 depth) {
    // Pixels become 16.16 fixed point. A line the clipper rejects is not drawn.
    const ScreenPoint a{x0 << 16, y0 << 16, depth}, b{x1 << 16, y1 << 16, depth};
    ScreenPoint ca, cb;
    i32 sa = 0, sb = 0;
    if (polyClipScreenLine(a, kFullShade, b, kFullShade, &ca, &sa, &cb, &sb))
        polyDrawScreenLine(ca, sa, cb, sb, colour);
}

bool viewSize(int* width, int* height) {
    const View3D* view = viewCurrent();
    if (!view) return false;
    *width = view->width;
    *height = view->height;
    return true;
}

// The target's box on the screen, or the point in its direction.
bool targetBox(const TargetRecord* t, int box[4]) {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    const Object3D* object = nullptr;
    if (t->type == kTargetShip) {
        const auto* s = static_cast<const ShipRecord*>(t->pointer);
        x0 = s->screenRect[0], y0 = s->screenRect[1], x1 = s->screenRect[2], y1 = s->screenRect[3];
        object = s->object;
    } else {
        const auto* o = static_cast<const SpaceObject*>(t->pointer);
        x0 = o->rectLeft, y0 = o->rectTop, x1 = o->rectRight, y1 = o->rectBottom;
        object = o->object;
    }
    // An inverted rectangle means nothing was drawn, so the target's centre is projected instead,
    // giving a box around one point.
    if (x1 < x0 || y1 < y0) {
        if (!object) return false;
        Point3D c;
        if (!toCamera(object->position, &c)) return false;
        // Normalising keeps the direction and drops the distance; a length of 0 means the target
        // sits at the camera and has no direction.
        if (vecNormalize(&c) == 0.0f || (polyOutcode(&c) & kOutAll)) return false;
        i32 p[3];
        polyProjectPoint(&c, p);
        x0 = x1 = p[0] >> 16;
        y0 = y1 = p[1] >> 16;
    }
    box[0] = x0 - kBoxWiden, box[1] = y0 - kBoxWiden, box[2] = x1 + kBoxWiden,
    box[3] = y1 + kBoxWiden;
    int w = 0, h = 0;
    if (!viewSize(&w, &h)) return false;
    // Any overlap with the view is enough. The test uses the widened box, so a rectangle ending at
    // x = -1 reaches 1 and still counts.
    return !(box[2] < 0 || box[3] < 0 || box[0] >= w || box[1] >= h);
}

// The sprite is placed only when the weapon is targeting, its resource is on and the hook supplies
// a point. The hook comes last in the condition, so it is asked only when the rest holds, and `at`
// is read only after it has succeeded.
void updateLock(bool& shown, Sprite3D* sprite, ShipRecord* player, int weapon,
                const ShipResource* resource, u8 flags) {
    Point3D at;
    if ((flags & kWeaponTargeting) && resource && (resource->flags & kResOn) && sprite &&
        shipAiHooks().weaponLockPoint(player, weapon, &at)) {
        sprite3dSetPosition(sprite, &at);
        sprite3dUpdate(sprite);
        shown = true;
    } else {
        shown = false;
    }
}

}  // namespace

void shipPreDraw() {}

int shipDrawOne(ShipRecord* ship) {
    if (!ship || (ship->flags & (kShipDeleted | kShipHidden)) ||
        !spaceInCurrentSystem(ship->location))
        return 0;
    const View3D* view = viewCurrent();
    const Object3D* camera = view ? viewGetCamera(view) : nullptr;
    // A ship that carries the camera is not drawn, yet it can still have ghosts and returns 1.
    if (view && ship->object && !carriesCamera(ship->object, camera)) {
        const bool cloaking = ship->flags & (kShipCloaking | kShipCloaked | kShipDecloaking);
        const ShipRecord* player = shipGetPlayer();
        const bool targeted = player && ship != player && player->target &&
                              player->target->type == kTargetShip &&
                              player->target->pointer == ship;
        const u32 mode = cloaking ? kModeCloaked : targeted ? kModeTargeted : 0;
        const float distance = lwDrawScene(ship->object, ship->currentScene, mode);
        // A result of -1 gives no distance to choose by, so the present range stays.
        if (distance != -1.0f) chooseRange(ship, distance);
        // Read before the shield and the ghosts are drawn, so the rectangle is that of the ship's
        // model.
        polyGetDrawnRect(&ship->screenRect[0], &ship->screenRect[1], &ship->screenRect[2],
                         &ship->screenRect[3]);
        if (cloaking && ship->screenRect[2] >= ship->screenRect[0] &&
            ship->screenRect[3] >= ship->screenRect[1]) {
            const float opacity = objectGetOpacity(ship->object);
            // Opacity 0.5 gives strength 2 and 0.9 gives 0; full transparency gives 1, not the 4
            // of the formula.
            const int strength = opacity == 0.0f ? 1 : static_cast<int>((1.0f - opacity) * 4.0f);
            cloakQueueEffect(ship->screenRect[0], ship->screenRect[1], ship->screenRect[2],
                             ship->screenRect[3], static_cast<u32>(polyGetDrawnDepth()), strength);
        }
        shieldDraw(ship->shield);
    }
    if (warpGhosts(ship)) drawGhosts(ship);
    return 1;
}

void shipDrawAll() {
    shipClearBlips();
    ShipRecord* player = shipGetPlayer();
    const ShipRecord* camera = shipGetExternalCamera();
    for (ShipRecord* s = shipGetNext(nullptr); s; s = shipGetNext(s)) {
        if (s->tractoredBy && (s->tractoredBy->flags & kShipHidden)) continue;
        if (s == camera || host::equalNoCase(s->name, "external camera")) continue;
        // shipDrawOne has to stand first: the later tests only withhold the blip, and the ship is
        // drawn even when they apply. The cloaking and decloaking flags do not withhold a blip by
        // themselves.
        if (!shipDrawOne(s) || s == player || (s->flags & (kShipUnscannable | kShipCloaked)))
            continue;
        if (!shipRadarPanel() || !player || !player->object || !s->object) continue;
        const Point3D at = blipPosition(s, player);
        const bool highlight =
            player->target && player->target->type == kTargetShip && player->target->pointer == s;
        const u8 colour = shipDisplayColour((s->flags & kShipFriendly) ? DisplayColour::Blue
                                                                       : DisplayColour::Red);
        shipAddBlip(&at, highlight ? 1 : 0, colour, 0, 0, s->radius, -1.0f, -1.0f);
    }
    // Without a ship as target both flags are cleared, so an old lock does not reappear when a
    // ship is next targeted.
    if (player && player->target && player->target->type == kTargetShip) {
        if (g_draw.beamLockShown && shipBeamLockSprite()) sprite3dDraw(shipBeamLockSprite(), 0);
        if (g_draw.torpedoLockShown && shipTorpedoLockSprite())
            sprite3dDraw(shipTorpedoLockSprite(), 0);
    } else {
        g_draw.beamLockShown = g_draw.torpedoLockShown = false;
    }
    tractorDrawAll();
}

void shipDrawBrackets(const int tl[2], const int br[2], int length, int colour, i32 depth) {
    const int w = br[0] - tl[0], h = br[1] - tl[1];
    // Half the side is the limit, so opposite strokes do not cross: a box 12 wide turns length 10
    // into 6.
    const int lx = std::min(length, w / 2), ly = std::min(length, h / 2);
    // Two strokes at each corner.
    screenLine(tl[0], tl[1], tl[0] + lx, tl[1], colour, depth);
    screenLine(tl[0], tl[1], tl[0], tl[1] + ly, colour, depth);
    screenLine(br[0], tl[1], br[0] - lx, tl[1], colour, depth);
    screenLine(br[0], tl[1], br[0], tl[1] + ly, colour, depth);
    screenLine(tl[0], br[1], tl[0] + lx, br[1], colour, depth);
    screenLine(tl[0], br[1], tl[0], br[1] - ly, colour, depth);
    screenLine(br[0], br[1], br[0] - lx, br[1], colour, depth);
    screenLine(br[0], br[1], br[0], br[1] - ly, colour, depth);
}

void shipDrawCross(const int tl[2], const int br[2], int length, int colour, i32 depth) {
    const int mx = (tl[0] + br[0]) / 2, my = (tl[1] + br[1]) / 2;
    screenLine(mx, tl[1], mx, tl[1] + length, colour, depth);
    screenLine(mx, br[1], mx, br[1] - length, colour, depth);
    screenLine(tl[0], my, tl[0] + length, my, colour, depth);
    screenLine(br[0], my, br[0] - length, my, colour, depth);
}

void shipMarkPoint(const Object3D* part, const Point3D* point, const Object3D* object,
                   float depthOffset) {
    Point3D world = *point;
    const Object3D* top = nullptr;
    // Each level takes off its pivot, turns, then adds its position, in that order, carrying the
    // point from the part's frame up through its root.
    for (const Object3D* o = part; o; o = o->parent) {
        const Point3D local{world.x - o->pivot.x, world.y - o->pivot.y, world.z - o->pivot.z};
        vecMulMatrix(&local, &o->orientation, &world);
        vecAdd(&world, &o->position);
        top = o;
    }
    // A part whose root is not linked to the object is still in the object's own frame and needs
    // one more turn and shift. Just the object's own placement is applied, so an object with a
    // parent is left out.
    if (object && top != object && !object->parent) {
        Point3D turned;
        vecMulMatrix(&world, &object->orientation, &turned);
        vecAdd(&turned, &object->position);
        world = turned;
    }
    Point3D c;
    if (!toCamera(world, &c) || c.z <= 0.0f) return;
    const Point3D corners[2] = {{c.x - kPointReach, c.y + kPointReach, c.z},
                                {c.x + kPointReach, c.y - kPointReach, c.z}};
    i32 a[3], b[3];
    if ((polyOutcode(&corners[0]) & kOutAll) || (polyOutcode(&corners[1]) & kOutAll)) return;
    polyProjectPoint(&corners[0], a);
    polyProjectPoint(&corners[1], b);
    int tl[2] = {a[0] >> 16, a[1] >> 16}, br[2] = {b[0] >> 16, b[1] >> 16};
    // The centre is fixed before widening: a square 2 pixels wide around 100 becomes 96 to 104.
    const int cx = (tl[0] + br[0]) / 2, cy = (tl[1] + br[1]) / 2;
    if (br[0] - tl[0] < kPointBox) tl[0] = cx - kPointBox / 2, br[0] = cx + kPointBox / 2;
    if (br[1] - tl[1] < kPointBox) tl[1] = cy - kPointBox / 2, br[1] = cy + kPointBox / 2;
    shipDrawBrackets(tl, br, kPointBracketLength, shipDisplayColour(DisplayColour::PartMarker),
                     polyDepth(c.z - depthOffset));
}

void shipMarkAreas(const PartArea* areas, int count, const Object3D* object) {
    for (int i = 0; i < count; ++i)
        if (areas[i].part) shipMarkPoint(areas[i].part, &areas[i].centre, object, kAreaDepthOffset);
}

void shipDrawTargetMarkers() {
    ShipRecord* player = shipGetPlayer();
    if (!player || !player->target || !player->object || !viewCurrent()) return;
    // The markers belong to the view from the player's ship; an outside camera shows none.
    if (!carriesCamera(player->object, viewGetCamera(viewCurrent()))) return;
    const TargetRecord* t = player->target;
    int box[4];
    if (targetBox(t, box)) {
        const bool red = player->flags & kShipRedAlert;
        // Away from red alert, 9 stands in for the band. It is above each limit, so the box gets
        // the far colour and no cross.
        const u32 band = red ? t->rangeBand : 9;
        const DisplayColour c = band > kMiddleBand    ? DisplayColour::FarMarker
                                : band == kMiddleBand ? DisplayColour::MiddleMarker
                                                      : DisplayColour::NearMarker;
        const int tl[2] = {box[0], box[1]}, br[2] = {box[2], box[3]};
        shipDrawBrackets(tl, br, kBracketLength, shipDisplayColour(c), 1);
        if (band <= kCloseBand) shipDrawCross(tl, br, kCrossLength, shipDisplayColour(c), 1);
    }
    const SubtargetRecord* sub = player->subtarget;
    if (sub && t->type == kTargetObject && sub->type == kSubtargetTypePart) {
        const auto* object = static_cast<const SpaceObject*>(t->pointer);
        if (object->partCount <= 0) {
            debug_printf("Subtarget set to SUB_OBJECT, but object doesn't have subtargets\n");
        } else if (sub->partIndex >= 0 && sub->partIndex < object->partCount && object->scene) {
            const SpaceObjectPart& part = object->parts[sub->partIndex];
            const LwScene* scene = object->scene;
            // The part names its object and polygon by index; each is checked against the scene
            // before it is followed.
            if (part.sceneObject < static_cast<u32>(scene->objectCount)) {
                const Object3D* o = scene->objects[part.sceneObject];
                if (o && part.polygon < o->polygonCount &&
                    o->polygons[part.polygon].vertexCount > 0) {
                    // The first vertex of the polygon stands for the whole part.
                    const Point3D point = o->points[o->polygons[part.polygon].indices[0]];
                    shipMarkPoint(o, &point, object->object, kPartDepthOffset);
                }
            }
        }
    } else if (sub && t->type == kTargetShip) {
        const auto* target = static_cast<const ShipRecord*>(t->pointer);
        // With 9 outside red alert the next test fails, so a ship's sub-target is marked just at
        // red alert and in band 3 or lower.
        const u32 band = (player->flags & kShipRedAlert) ? t->rangeBand : 9;
        if (band <= kNearBand) {
            if (sub->type == kSubtargetTypeSystem) {
                const auto* s = static_cast<const ShipSystem*>(sub->target);
                shipMarkAreas(s->areas, s->areaCount, target->object);
            } else if (sub->type == kSubtargetTypeResource) {
                const auto* r = static_cast<const ShipResource*>(sub->target);
                shipMarkAreas(r->areas, r->areaCount, target->object);
                for (int i = 0; i < r->subCount; ++i)
                    shipMarkAreas(r->subResources[i]->areas, r->subResources[i]->areaCount,
                                  target->object);
            }
        }
    }
    if (t->type == kTargetShip) {
        updateLock(g_draw.beamLockShown, shipBeamLockSprite(), player, 0, player->primaryWeapon,
                   player->primaryFlags);
        updateLock(g_draw.torpedoLockShown, shipTorpedoLockSprite(), player, 1,
                   player->secondaryWeapon, player->secondaryFlags);
    }
}

void shipDrawReset() { g_draw = DrawState{}; }
