/*
 * Moves and draws the registry's objects in two separate passes over its list. The update pass
 * runs the AI hook, counts down life, advances the animation, moves the object across system
 * borders and updates its icon. The drawing pass deletes objects whose life has reached zero,
 * hands the rest to objmgrPrepareObject and adds radar blips. The passes meet in the object's
 * fields: life is counted down in one and acted on in the other, and the detail level picked while
 * drawing decides which scene the next update animates.
 */
#include "space/world/objframe.h"

#include <algorithm>

#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/sprite3d.h"
#include "engine3d/view.h"
#include "krx/core/random.h"
#include "krx/gfx/color.h"
#include "shell/frameclock.h"
#include "space/effects/chain.h"
#include "space/effects/fire.h"
#include "space/hooks.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"

namespace {

constexpr int kExpiryChance = 4095;  // of 32768: an expired object explodes
// Times randomNext(), which runs from 0 to 32767, this gives a brightness step from 0 to 0.0625.
constexpr float kFlickerStep = 0.0625f / 32767.0f;
constexpr int kExpirySoundSet = 6;

// Puts one 5-bit level in red, green and blue, so the level must stay within 0 to 31; 25 gives (25
// << 10) | (25 << 5) | 25 = 26425.
int grey(int level) { return color_rgb15_to_index((level << 10) | (level << 5) | level); }

// Hazes and coronas turn their face (Z) to the camera, at its place in the
// world: the view's camera rides on the player's ship (the follow camera),
// so its own position is in the ship's frame.
void aimAtCamera(Object3D* object, const Object3D* camera) {
    if (!camera) return;
    // The topmost parent is the frame in which a camera hanging from other objects gets its world
    // position.
    const Object3D* root = camera;
    while (root->parent) root = root->parent;
    const Point3D at =
        camera->parent ? chainToWorld(camera->position, camera->parent, root) : camera->position;
    objectAimAt(object, &at, 2, 0, 1, -1);
}

void advanceAnimation(SpaceObject* object) {
    LwScene* scene = object->scene;
    const int clip = scene->currentClip;
    // The clip indexes direction and nextAnimation, which hold animationCount entries, so a clip
    // outside that range is left alone.
    if (clip < 0 || clip >= object->animationCount) return;
    if (!lwAdvance(scene, object->direction[clip])) return;
    // Once lwAdvance returns true the next clip takes over with its own direction; with none (-1)
    // the scene stays on the current clip.
    const int next = object->nextAnimation[clip];
    if (next >= 0 && next < object->animationCount) lwSetClip(scene, next, object->direction[next]);
}

// The level for the distance takes over from the next frame, at the clip and
// frame the current level has reached.
void switchLevel(SpaceObject* object, float distance) {
    LwScene* level = object->levelScenes[objmgrChooseLevel(object, distance)];
    LwScene* current = object->scene;
    if (!level || level == current) return;
    if (current) {
        const int clip = current->currentClip;
        // The frame is carried over only when both levels have the clip. A clip that is shorter in
        // the new level is held at its last frame: frame 40 against 30 frames becomes 29.
        if (clip >= 0 && clip < level->clipCount && clip < current->clipCount) {
            level->currentClip = clip;
            level->clips[clip].currentFrame =
                std::min<i16>(current->clips[clip].currentFrame, level->clips[clip].frameCount - 1);
        }
    }
    object->scene = level;
}

}  // namespace

void objmgrUpdateAll() {
    const u32 delta = gameGetFrameDelta();
    SpaceObject* next = nullptr;
    for (SpaceObject* object = objmgrGetNext(nullptr); object; object = next) {
        next = object->next;
        if (object->agent) worldAiHooks().tickObject(object);
        Object3D* root = object->object;
        // Life stops at exactly 0, the value objmgrDrawAll takes as expired. Life 10 with a delta
        // of 16 must not become -6, because a negative life is not counted down and does not
        // expire here.
        if (root && root->life > 0)
            root->life =
                root->life > static_cast<i32>(delta) ? root->life - static_cast<i32>(delta) : 0;
        if (object->scene && object->animationRunning) advanceAnimation(object);
        if (root) objmgrMove(object);
        if (object->icon) sprite3dUpdate(object->icon);
        // A border crossing rebuilds the star system, which may delete the
        // successor noted above: take it again.
        next = object->next;
    }
}

void objmgrMove(SpaceObject* object) {
    Object3D* root = object->object;
    const Point3D& velocity = root->localVelocity;
    // An object at rest cannot reach a border, so the test is skipped, but objectUpdateMotion
    // still runs for it.
    if (velocity.x == 0.0f && velocity.y == 0.0f && velocity.z == 0.0f) {
        objectUpdateMotion(root);
        return;
    }
    Point3D world;
    // The velocity is in the object's own axes and the borders lie along the world's, hence the
    // turn.
    vecMulMatrix(&velocity, &root->orientation, &world);
    i32 delta[3] = {0, 0, 0};
    bool crossed = false;
    for (int axis = 0; axis < 3; ++axis) {
        float& position = vecComponent(&root->position, axis);
        // The border is tested against the place the velocity leads to, but only the wrap is
        // written here, not the step. With x at 4194300 and a step of 10, moved is 4194310, so x
        // becomes 4194300 - 8388609 = -4194309 and delta[0] is 1; the step then leads to -4194299,
        // inside the border.
        const float moved = position + vecComponent(&world, axis);
        if (moved >= kSystemBorder) {
            position -= kSystemWrap;
            delta[axis] = 1;
            crossed = true;
        } else if (moved <= -kSystemBorder) {
            position += kSystemWrap;
            delta[axis] = -1;
            crossed = true;
        }
    }
    // The axes are gathered first, so crossing two borders at once changes the location in a
    // single call.
    if (crossed) {
        GalaxyLocation& l = object->location;
        spaceOffsetLocation(delta, l.system, l.sector, l.quadrant);
    }
    objectUpdateMotion(root);
}

void objmgrDrawAll() {
    const WorldShipHooks& ships = worldShipHooks();
    const ShipRecord* player = ships.player();
    const void* targetObject = ships.targetedSpaceObject(player);
    View3D* view = viewCurrent();
    const Object3D* camera = view ? viewGetCamera(view) : nullptr;
    const Object3D* playerObject = player ? ships.shipObject(player) : nullptr;
    SpaceObject* next = nullptr;
    for (SpaceObject* object = objmgrGetNext(nullptr); object; object = next) {
        next = object->next;
        Object3D* root = object->object;
        // An expired object is removed before it could be drawn. Its successor was taken above
        // because objmgrDelete frees the record.
        if (root && root->life == 0) {
            // About one expired object in eight explodes (4095 of 32768); the others vanish
            // without an effect.
            if (randomNext() < kExpiryChance) {
                const GalaxyLocation& l = object->location;
                fireCreateExplosion(nullptr, nullptr, &root->position, l.quadrant, l.sector,
                                    l.system, 1.0f, 1, 0, kExpirySoundSet);
            }
            objmgrDelete(object);
            continue;
        }
        // This call does the drawing too. A 0 means hidden, at another location or without a root,
        // and such an object gets no blip.
        if (!objmgrPrepareObject(object) || !root) continue;
        const int type = static_cast<int>(object->type);
        if (type == kObjExternal || type == kObjBackground || type == kObjCorona) continue;
        if (object->flags & (kObjHidden | kObjNoBlip)) continue;
        Point3D position;
        polyGetDrawnViewPosition(&position);
        if (camera && camera != playerObject)
            vecMulMatrix(&position, &camera->orientation, &position);
        const float r = root->radius;
        ships.addBlip(&position, object == targetObject, grey(25), grey(20), grey(15), r * 1.5f,
                      r * 2.0f, r * 2.5f);
    }
}

int objmgrPrepareObject(SpaceObject* object) {
    // kObjEveryLocation overrides both the hidden flag and the location test; drawStars raises it
    // for one call to show its hidden background objects.
    if (!(object->flags & kObjEveryLocation)) {
        const GalaxyLocation& l = object->location;
        if ((object->flags & kObjHidden) || !spaceIsCurrentLocation(l.quadrant, l.sector, l.system))
            return 0;
    }
    Object3D* root = object->object;
    if (!root) return 0;
    if (View3D* view = viewCurrent()) {
        const Object3D* camera = viewGetCamera(view);
        // The haze is a separate object, so it is brought to the planet's place and turned before
        // the planet is drawn.
        if (object->type == kObjPlanet && object->bodyData) {
            SpaceObject* haze = static_cast<PlanetData*>(object->bodyData)->haze;
            if (haze && haze->object) {
                objectSetPositionV(haze->object, &root->position);
                aimAtCamera(haze->object, camera);
            }
        } else if (object->type == kObjSun && object->bodyData) {
            auto* sun = static_cast<SunData*>(object->bodyData);
            // The corona is moved and aimed at the pace of its flicker, not on each drawing.
            if (sun->corona && sun->corona->object &&
                objmgrFlickerCorona(sun, gameGetFrameDelta())) {
                objectSetPositionV(sun->corona->object, &root->position);
                aimAtCamera(sun->corona->object, camera);
            }
        }
    }
    const float distance = object->scene ? lwDrawScene(root, object->scene, object->drawFlags)
                                         : polyDrawObject(root, object->drawFlags);
    // The distance is a result of the drawing, so the level can be picked only afterwards; a
    // negative distance keeps the current level.
    if (distance >= 0.0f && object->levelCount > 0) switchLevel(object, distance);
    polyGetDrawnRect(&object->rectLeft, &object->rectTop, &object->rectRight, &object->rectBottom);
    return 1;
}

// The ranges must be ascending, as objmgrLoadScenes sorts them. With ranges 0, 500 and 2000 a
// distance of 700 gives level 1; a distance below the first range gives level 0.
int objmgrChooseLevel(const SpaceObject* object, float distance) {
    int chosen = 0;
    for (int i = 0; i < object->levelCount; ++i)
        if (object->levelRanges[i] <= distance) chosen = i;
    return chosen;
}

int objmgrFlickerCorona(SunData* sun, u32 elapsed) {
    sun->flickerTimer += elapsed;
    if (sun->flickerTimer <= kFlickerPeriod) return 0;
    // Takes off whole periods but leaves 1 to 125 ms, so a long frame causes one step and not a
    // burst: 300 becomes 300 - 125 * (299 / 125) = 50, and 250 becomes 125.
    sun->flickerTimer -= kFlickerPeriod * ((sun->flickerTimer - 1) / kFlickerPeriod);
    const SpaceObject* corona = sun->corona;
    const LwScene* scene = corona ? corona->scene : nullptr;
    Object3D* first = scene && scene->objectCount > 0 ? scene->objects[0] : nullptr;
    // Still 1 without points to change, since objmgrPrepareObject uses the result to move and aim
    // the corona.
    if (!first || !first->pointLight) return 1;
    for (int i = 0; i < sun->flickerCount; ++i) {
        const int point = sun->flickerPoints[i];
        if (point < 0 || point >= first->pointCount) continue;
        float& brightness = first->pointLight[point];
        const float step = static_cast<float>(randomNext()) * kFlickerStep;
        brightness += sun->flickerDirections[i] > 0 ? step : -step;
        // At either limit the brightness is pinned and the direction reversed, so a point swings
        // between 0.66 and 1.
        if (brightness >= 1.0f) {
            brightness = 1.0f;
            sun->flickerDirections[i] = -1;
        } else if (brightness < kFlickerMin) {
            brightness = kFlickerMin;
            sun->flickerDirections[i] = 1;
        }
    }
    return 1;
}
