/*
 * Places sounds relative to a listener and hangs a camera of its own from a ship's model. The
 * listener is the player ship's object, or else the root of the current view's camera chain, so
 * attaching a view can change where sounds are heard from. Sound offsets are taken in world axes,
 * turned into the listener's frame, then given to a 3D buffer or reduced to volume and pan. The
 * one follow camera is kept in g_chain, and a free callback clears it when the object is freed
 * elsewhere.
 */
#include "space/world/viewchain.h"

#include <cmath>

#include "engine3d/object.h"
#include "engine3d/view.h"
#include "host/sound.h"
#include "media/sound.h"
#include "shell/settings.h"
#include "space/hooks.h"
#include "space/world/galaxy.h"

namespace {

struct ViewChainState {
    Object3D* followCamera = nullptr;  // made for a followed ship
    // Set once the free callback is registered, so later attaches do not register it again. After
    // a failed registration it stays false and the next attach tries once more.
    bool watchingFrees = false;
};

ViewChainState g_chain;

// The follow camera hangs from a ship's model and goes with it.
void forgetFreedCamera(Object3D* object) {
    if (object == g_chain.followCamera) g_chain.followCamera = nullptr;
}

// The object sounds are heard from.
const Object3D* listener() {
    if (ShipRecord* player = worldShipHooks().player()) {
        if (const Object3D* o = worldShipHooks().shipObject(player)) return o;
    }
    return viewGetCurrent();
}

bool done(const SoundRecord* s) { return (s->state & kSoundStateDone) != 0; }
bool playing(const SoundRecord* s) { return (s->state & kSoundStatePlaying) != 0; }
bool paused(const SoundRecord* s) { return (s->state & kSoundStatePaused) != 0; }

Point3D offsetFrom(const Object3D* from, const float position[3]) {
    return Point3D{position[0] - from->position.x, position[1] - from->position.y,
                   position[2] - from->position.z};
}

// The transposed orientation undoes the object's rotation, so a world-axis offset comes out along
// the object's own axes.
Point3D inFrame(const Object3D* of, const Point3D& v) {
    Point3D out;
    vecMulMatrixTransposed(&v, &of->orientation, &out);
    return out;
}

host::Sound3DBuffer* buffer3D(SoundRecord* sound) {
    return sound->buffer ? sound->buffer->buffer3D() : nullptr;
}

// The pan of a listener-frame offset: trunc(|z| x 32768) of the unit
// vector, negated when it lies to the right (x > 0), as a 16-bit value. A
// sound at the listener itself has no direction: it is centred.
int panOf(Point3D r) {
    // For a unit offset of x 0.6 and z 0.8 the product truncates to 26214. Being to the right it
    // is negated, and the mask gives 39322; the same sound on the left gives 26214.
    if (vecNormalize(&r) == 0.0f) return 32768;
    const int pan = static_cast<int>(std::fabs(r.z) * 32768.0f);
    return (r.x > 0.0f ? -pan : pan) & 0xFFFF;
}

// The follow camera is the chain's own: taken off its ship and freed.
void releaseFollowCamera() {
    Object3D* camera = g_chain.followCamera;
    if (!camera) return;
    // Cleared before the free, so g_chain never points at a freed object and the free callback
    // finds nothing to match.
    g_chain.followCamera = nullptr;
    objectDetach(camera);
    objectFree(camera);
}

}  // namespace

Object3D* viewGetCurrent() {
    View3D* view = viewCurrent();
    Object3D* o = view ? viewGetCamera(view) : nullptr;
    while (o && o->parent) o = o->parent;
    return o;
}

int viewContains(const Object3D* object) {
    View3D* view = viewCurrent();
    if (!view || !object) return 0;
    for (const Object3D* o = viewGetCamera(view); o; o = o->parent)
        if (o == object) return 1;
    return 0;
}

void viewAttachToShip(View3D* view, ShipRecord* ship) {
    // The view lets go of its camera before the follow camera is freed, or it could be left
    // holding a freed object. A null ship, or one without a model, leaves the view with no camera.
    viewClearCamera(view);
    releaseFollowCamera();
    Object3D* model = ship ? worldShipHooks().shipObject(ship) : nullptr;
    if (model) {
        if (!g_chain.watchingFrees)
            g_chain.watchingFrees = objectAddFreeCallback(forgetFreedCamera) != 0;
        g_chain.followCamera = objectCreate();
        viewSetCamera(view, g_chain.followCamera);
        objectAttach(model, g_chain.followCamera);
    }
    worldShipHooks().resetViewDirection();
}

void soundPlayAt(const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                 const Point3D* position, SoundRecord* sound) {
    if (!sound || !position || done(sound)) return;
    const Object3D* ear = listener();
    if (!ear) return;
    // A sound paused here keeps its place: once the location is current again, the same call
    // resumes it below.
    if (!spaceIsCurrentLocation(quadrant, sector, system)) {
        if (playing(sound)) soundPause(sound);
        return;
    }
    const float world[3] = {position->x, position->y, position->z};
    bool placed = false;
    if (sound->mode & kSoundMode3D) {
        if (host::Sound3DBuffer* b = buffer3D(sound)) {
            Point3D r = inFrame(ear, offsetFrom(ear, world));
            if (sound->group == kSoundGroupBeam || sound->group == kSoundGroupShot)
                r.x *= kSound3DWeaponSpread;
            b->setMinDistance(kSound3DMinDistance);
            b->setMaxDistance(kSound3DMaxDistance);
            b->setPosition(r.x, r.y, r.z);
            placed = true;
        }
        // The world position is kept, not the offset, so soundUpdatePosition can work out a new
        // offset after the listener has moved or turned.
        for (int i = 0; i < 3; ++i) sound->position[i] = world[i];
    }
    if (!placed && (sound->mode & (kSoundModeVolume | kSoundModePan | kSoundModeFrequency))) {
        const Point3D r = offsetFrom(ear, world);
        int volume = 0;
        if (sound->mode & kSoundModeVolume) {
            // Volume falls with the square of the distance. At 7,500 units d2 is 56,250,000, a
            // quarter of the limit, so a full volume of 100 becomes 75. An effects volume of zero
            // also ends in the stop below.
            const float d2 = r.x * r.x + r.y * r.y + r.z * r.z;
            const int full = optionsGetEfxVolume();
            if (d2 <= kSoundStopDistanceSquared) {
                volume = static_cast<int>(static_cast<float>(full) *
                                          (1.0f - d2 / kSoundStopDistanceSquared));
                if (volume > full) volume = full;
                if (volume < 0) volume = 0;
            }
            // Out of hearing: stopped, not merely silenced.
            if (volume == 0) {
                soundStop(sound);
                return;
            }
            soundVolume(sound, volume & 0xFFFF);
        }
        if (volume > 0 && (sound->mode & kSoundModePan)) soundPan(sound, panOf(inFrame(ear, r)));
    }
    // A sound already playing is not started again, so repeated calls only update how it is heard.
    if (paused(sound))
        soundResume(sound);
    else if (!playing(sound) && !done(sound))
        soundPlay(sound);
}

void soundRewindToPlayAt(SoundRecord* sound) {
    if (sound && !listener() && !playing(sound) && !paused(sound)) return;
    soundRewind(sound);
}

void soundUpdatePosition(SoundRecord* sound) {
    if (!sound || done(sound) || !(sound->mode & kSoundMode3D)) return;
    const Object3D* ear = listener();
    if (!ear) return;
    host::Sound3DBuffer* b = buffer3D(sound);
    if (!b) return;
    const Point3D r = inFrame(ear, offsetFrom(ear, sound->position));
    b->setPosition(r.x, r.y, r.z);
}

void viewChainReset() {
    // A run left in flight still holds its camera: freed, not dropped.
    releaseFollowCamera();
    // This also forgets that the callback was registered, so the next attach registers it again.
    g_chain = ViewChainState{};
}
