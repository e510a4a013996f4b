/*
 * Draws the sky behind the space scene: stars at fixed directions around the camera, a few
 * replaced by 3D background objects, and dust that drifts past or stretches into streaks at warp.
 * It also draws lens flares and switches the fog. One shared state holds star slots, dust and
 * queued flares. spaceInitStarfield must run before showStarfield draws anything; a drawing then
 * works out the camera in world terms, projects slots and specks, and writes pixels to the buffer
 * in use. Background objects live in the registry, and a delete hook turns their slots back into
 * plain stars.
 */
#include "space/world/starfield.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine3d/bitmap.h"
#include "engine3d/hwpoly.h"
#include "engine3d/math3d.h"
#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/sprite3d.h"
#include "engine3d/view.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "shell/pcx.h"
#include "shell/settings.h"
#include "space/hooks.h"
#include "space/world/objdef.h"
#include "space/world/objframe.h"
#include "space/world/objmgr.h"

namespace {

// Length of a star direction. It has to exceed the view's near distance, or spaceProjectStar
// rejects the star; kObjectsApart is measured at this length too.
constexpr float kStarDistance = 16.0f;
constexpr float kObjectScale = 1.5f;    // background objects lie at 24
constexpr float kObjectsApart = 20.0f;  // on some axis, between background objects
constexpr int kApartTries = 10000;      // a bound on the search for a free direction
constexpr int kTwinkleStep = 4;
constexpr int kGlowLength = 5;
// Brightness along an arm of the glow, out of 65536: about 15, 30, 60, 30 and 15 percent.
constexpr int kGlowProfile[kGlowLength] = {9830, 19660, 39321, 19660, 9830};
constexpr int kGlowColours[2] = {32470, 23263};
constexpr float kDustScale = 9.0f;
constexpr float kWarpDustScale = 0.04f;
// Equals kDustScale minus kWarpDustScale; drawDust depends on that when a ship leaves warp.
constexpr float kDustScaleChange = 8.96f;
constexpr float kDustFar = 23265.28f;
// Fading runs from here to 13107.2 + 3276.8 = 16384, which is kDustLimit, so the three values
// belong together.
constexpr float kDustFadeStart = 13107.2f;
constexpr float kDustFadeLength = 3276.8f;
constexpr float kDustLimit = 16384.0f;
constexpr u32 kWarpFlag = 0x1000000;
// Fractions of the line on which spaceDrawFlares puts the sprites; 0.5 would be the centre of the
// view.
constexpr float kFlarePlace[kFlareSprites] = {0.8f, 0.66f, 0.33f, 0.25f};
constexpr u32 kFlareFlags = 0xA001;
constexpr float kFogNear = 2.0f;
constexpr float kFogFar = 4000.0f;
constexpr float kClearFar = 80000.0f;

// What the backdrop needs of the view's projection: a camera-space point
// projects to (centreX + X/Z scaleX, centreY - Y/Z scaleY).
struct ViewProjection {
    float nearDistance;
    // A point is within the view sideways when |x| is at most its depth times this slope;
    // verticalSlope does the same for y.
    float horizontalSlope;
    float verticalSlope;
    float centreX, centreY, scaleX, scaleY;
    int width, height;
};

bool viewGetProjection(const View3D* view, ViewProjection* out) {
    if (!view) return false;
    *out = {view->nearDistance,
            view->slopeX,
            view->slopeY,
            static_cast<float>(view->centreX),
            static_cast<float>(view->centreY),
            view->scaleX,
            view->scaleY,
            view->width,
            view->height};
    return true;
}

// The tile of a pixel (clamped to the map) is copied in this frame and the next.
void viewMarkTile(View3D* view, int tileX, int tileY, int mark) {
    // The clamp below needs at least one tile on each axis.
    if (!view || !view->redrawMap || view->tilesAcross <= 0 || view->tilesDown <= 0) return;
    tileX = tileX < 0 ? 0 : tileX >= view->tilesAcross ? view->tilesAcross - 1 : tileX;
    tileY = tileY < 0 ? 0 : tileY >= view->tilesDown ? view->tilesDown - 1 : tileY;
    view->redrawMap[tileY * view->tilesAcross + tileX] = static_cast<u8>(mark);
}

struct StarfieldState {
    StarSlot slots[kStarSlots] = {};
    DustParticle dust[kDustParticles] = {};
    int twinkle[256] = {};
    bool on = false;
    Point3D flares[kMaxFlares] = {};
    int flareCount = 0;
    Sprite3D* flareSprites[kFlareSprites] = {};
    int fog = 0;
    // Background objects and flares are left out while this is false.
    bool noFog = true;
    // The ship of the last dust drawing, compared by address to notice when that same ship leaves
    // warp.
    const ShipRecord* dustShip = nullptr;
    bool dustShipWarping = false;
    bool reportedEmptySlot = false;
};

StarfieldState g_field;

int white() { return color_rgb15_to_index(0x7FFF); }
int whiteShade(int level) { return color_intensity(level, white()); }

// Twelve turns by random angles about X, Y, Z, X, Z, Y, Y, X, Z, Y, Z, X.
Point3D spaceRandomStarDirection() {
    static const char kAxes[] = "XYZXZYYXZYZX";
    Point3D p = {1.0f, 0.0f, 0.0f};
    for (const char* axis = kAxes; *axis; ++axis) {
        const float angle = static_cast<float>(randomNext()) * kTwoPi / 32767.0f;
        if (*axis == 'X')
            vecRotateX(&p, angle);
        else if (*axis == 'Y')
            vecRotateY(&p, angle);
        else
            vecRotateZ(&p, angle);
    }
    // The turns leave small rounding errors in the length, so it is restored before the scaling.
    vecNormalize(&p);
    vecScale(&p, &p, kStarDistance);
    return p;
}

bool spaceDirectionsApart(const Point3D& a, const Point3D& b) {
    // A difference of 20 on one axis is enough. (16, 0, 0) and (0, 16, 0) differ by 16 on two axes
    // and count as too close; (16, 0, 0) and (-16, 0, 0) differ by 32 and pass.
    return std::fabs(a.x - b.x) >= kObjectsApart || std::fabs(a.y - b.y) >= kObjectsApart ||
           std::fabs(a.z - b.z) >= kObjectsApart;
}

// A uniform choice among the catalogue entries of a type; null when none.
const char* spaceRandomCatalogueObject(int type) {
    const int count = objmgrGetCatalogueCount();
    const int* types = objmgrGetCatalogueTypes();
    int matching = 0;
    for (int i = 0; i < count; ++i)
        if (types[i] == type) ++matching;
    // This also keeps the modulo below from dividing by zero.
    if (matching == 0) return nullptr;
    int pick = randomNext() % matching;
    // The type is tested first, so pick is lowered only at matching entries. For type 5 among
    // types 5, 1, 5, 5, a pick of 1 returns the entry at index 2.
    for (int i = 0; i < count; ++i)
        if (types[i] == type && pick-- == 0) return objmgrGetCatalogueDirectories()[i];
    return nullptr;
}

void makeGrey(StarSlot& slot) {
    // Spreads the random value over 0 to 65536; the largest product, 32767 * 65536 = 2147418112,
    // still fits a 32-bit int. For a grey star, value holds a finished palette index.
    slot.value = static_cast<u32>(whiteShade((randomNext() * 65536 / 32767)));
    slot.kind = kStarGrey;
    slot.object = nullptr;
}

void makeTwinkle(StarSlot& slot) {
    // Starts in the darker half, 0 to 32768. Here value is a position in the twinkle table, not a
    // colour.
    slot.level = (randomNext() * 65536 / 32767) / 2;
    slot.value = static_cast<u32>(randomNext() & 255);
    slot.kind = kStarTwinkle;
}

void spaceStarObjectDeleted(SpaceObject* /*object*/, std::uintptr_t slot) {
    // Called while the object is being deleted. The slot drops its pointer and goes on as a grey
    // star, so neither drawStars nor spaceBuildStarfield reaches the freed record.
    if (slot < kStarSlots) makeGrey(g_field.slots[slot]);
}

// The camera's place and turn in the world, through every object it hangs
// from (in flight, the player's ship), as the polygon pipeline takes them.
struct CameraFrame {
    Point3D position;
    Matrix3 orientation;
};

CameraFrame worldCamera(const Object3D* camera) {
    CameraFrame f{camera->position, camera->orientation};
    // Each pass carries the camera out of one parent's frame into the next. The position is turned
    // before the parent's own position is added, because it was measured along the parent's axes.
    for (const Object3D* a = camera->parent; a; a = a->parent) {
        Matrix3 turned;
        matMultiply(&f.orientation, &a->orientation, &turned);  // the parent's turn after ours
        f.orientation = turned;
        Point3D at;
        vecMulMatrix(&f.position, &a->orientation, &at);
        vecAddTo(&at, &a->position, &f.position);
    }
    return f;
}

// Camera space of a world direction or point.
Point3D toCamera(const CameraFrame& camera, const Point3D& world) {
    Point3D p;
    // The transpose undoes a pure rotation. Nothing is subtracted, so a point must first be made
    // relative to the camera, as spaceProjectDust does. A star direction goes in unchanged, which
    // keeps stars from shifting as the camera travels.
    vecMulMatrixTransposed(&world, &camera.orientation, &p);
    return p;
}

bool spaceProjectStar(const ViewProjection& v, const CameraFrame& camera, const Point3D& direction,
                      int* x, int* y) {
    const Point3D p = toCamera(camera, direction);
    // Rejects points behind or very close to the camera before the division by z.
    if (p.z < v.nearDistance) return false;
    if (std::fabs(p.x) > p.z * v.horizontalSlope || std::fabs(p.y) > p.z * v.verticalSlope)
        return false;
    *x = static_cast<int>(v.centreX + p.x / p.z * v.scaleX);
    *y = static_cast<int>(v.centreY - p.y / p.z * v.scaleY);
    // The slope test admits the exact edge, which can land one pixel outside: with centreX and
    // scaleX 320 and a slope of 1, x / z = 1 gives 640 in a view 640 wide.
    return *x >= 0 && *x < v.width && *y >= 0 && *y < v.height;
}

// Where the stars go: the view's 8-bit bitmap, or (while a Direct3D frame
// is open) the locked 16-bit back buffer at the view's screen position.
struct Target {
    View3D* view;
    int width, height;
    // Null on the hardware path, where pixels16 is set; writePixel picks its format by these two
    // pointers.
    u8* pixels;
    int pitch;
    u16* pixels16;
    int pitch16;  // in pixels
    int originX, originY;
    int backWidth, backHeight;
};

void writePixel(const Target& t, int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
    if (t.pixels16) {
        // The view may reach beyond the back buffer, so the pixel is tested again in buffer
        // coordinates.
        const int bx = t.originX + x, by = t.originY + y;
        if (bx < 0 || by < 0 || bx >= t.backWidth || by >= t.backHeight) return;
        t.pixels16[static_cast<size_t>(by) * static_cast<size_t>(t.pitch16) +
                   static_cast<size_t>(bx)] = video_pixel_table[colour & 0xFF];
    } else if (t.pixels) {
        t.pixels[static_cast<size_t>(y) * static_cast<size_t>(t.pitch) + static_cast<size_t>(x)] =
            static_cast<u8>(colour);
    }
}

void putPixel(const Target& t, int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= t.width || y >= t.height) return;
    writePixel(t, x, y, colour);
    // A tile is 16 by 16 pixels, so the pixel (100, 40) marks tile (6, 2).
    viewMarkTile(t.view, x / 16, y / 16, 2);
}

void drawGlow(const Target& t, int x, int y, u32 colour15) {
    const int colour = color_rgb15_to_index(static_cast<int>(colour15));
    // Draws both arms of a cross in one pass, from 2 pixels before the centre to 2 after it. Each
    // pixel is clipped by itself, and the enclosing square is marked for redraw once at the end.
    for (int i = 0; i < kGlowLength; ++i) {
        const int shade = color_intensity(kGlowProfile[i], colour);
        writePixel(t, x - kGlowLength / 2 + i, y, shade);
        writePixel(t, x, y - kGlowLength / 2 + i, shade);
    }
    bitmapMarkRedraw(x - kGlowLength / 2, y - kGlowLength / 2, x + kGlowLength / 2,
                     y + kGlowLength / 2);
}

// ---- dust ---------------------------------------------------------------

float dustScale(const ShipRecord* ship) {
    return ship && (worldShipHooks().shipFlags(ship) & kWarpFlag) ? kWarpDustScale : kDustScale;
}

// Returns 0 with the pixel when the speck is visible, or else the reason it is not: 1 too near or
// behind, 2 too far, 3 left, 4 right, 5 and 7 above, 6 and 8 below. spaceRespawnDust takes this
// code as its reason. The depth is set in each case, x and y only once the slope tests have
// passed.
int spaceProjectDust(const ViewProjection& v, const CameraFrame& camera, float scale,
                     const DustParticle& d, int* x, int* y, float* depth) {
    // Dust positions belong to a space in which the camera stands at its world position times
    // scale, so a larger scale makes the specks pass faster.
    Point3D rel = {d.position.x - camera.position.x * scale,
                   d.position.y - camera.position.y * scale,
                   d.position.z - camera.position.z * scale};
    const Point3D p = toCamera(camera, rel);
    *depth = p.z;
    if (p.z < v.nearDistance) return 1;
    if (p.z > kDustFar) return 2;
    if (p.x > p.z * v.horizontalSlope) return 4;
    if (p.x < -(p.z * v.horizontalSlope)) return 3;
    if (p.y > p.z * v.verticalSlope) return 5;
    if (p.y < -(p.z * v.verticalSlope)) return 6;
    *x = static_cast<int>(v.centreX + p.x / p.z * v.scaleX);
    *y = static_cast<int>(v.centreY - p.y / p.z * v.scaleY);
    if (*x < 0) return 3;
    if (*x >= v.width) return 4;
    if (*y < 0) return 7;
    if (*y >= v.height) return 8;
    return 0;
}

void spaceRespawnDust(const ViewProjection& v, const CameraFrame& camera, float scale,
                      DustParticle& d, int reason) {
    // In camera space x runs from -16384 to 16383 and y from -8192 to 8191.
    float x = static_cast<float>((randomNext() & 0x7FFF) - 16384);
    float y = static_cast<float>((randomNext() & 0x3FFF) - 8192);
    float z = kDustLimit;
    // A speck that fell behind starts again at the far limit, where plain dust is not yet drawn,
    // and fades in as it comes nearer. One that was too far away comes back just past the near
    // distance.
    if (reason == 1) {
        z = kDustLimit;
    } else if (reason == 2) {
        z = v.nearDistance + 1.0f;
    } else {
        // A speck lost on one side gets the sign of the opposite side: reason 3, left, makes x
        // positive. Reasons 0, 7 and 8 keep the random signs.
        if (reason == 3)
            x = std::fabs(x);
        else if (reason == 4)
            x = -std::fabs(x);
        else if (reason == 5)
            y = -std::fabs(y);
        else if (reason == 6)
            y = std::fabs(y);
        int k = 0;
        float slope = v.horizontalSlope;
        if (y < x) {
            k = std::abs(static_cast<int>(x));
        } else {
            k = y == 0.0f ? 0 : std::abs(static_cast<int>(y));
            slope = v.verticalSlope;
        }
        // A k of 0 cannot be a divisor, so the speck then goes to the far limit.
        z = k == 0 ? kDustLimit : static_cast<float>(randomNext() % k) * slope;
        if (z < v.nearDistance) z = v.nearDistance;
    }
    const Point3D local = {x, y, z};
    Point3D world;
    // The reverse of spaceProjectDust: turned to world axes, then moved by the scaled camera
    // position. Both must therefore be given the same scale.
    vecMulMatrix(&local, &camera.orientation, &world);
    d.position = {world.x + camera.position.x * scale, world.y + camera.position.y * scale,
                  world.z + camera.position.z * scale};
    // Kind 1 marks a speck without a place, as spaceBuildStarfield leaves it; from here on it
    // counts as placed.
    if (d.kind == 1) d.kind = 2;
}

// At warp every speck is a streak along the ship's forward axis, black to
// blue to green to red to black.
void drawWarpStreaks(const ViewProjection& v, const CameraFrame& camera, const ShipRecord* ship,
                     float scale) {
    const Object3D* object = worldShipHooks().shipObject(ship);
    if (!object) return;
    const Matrix3& m = object->orientation;
    // The third column of the matrix is the ship's Z axis in the world. The segments are drawn in
    // camera space, so the axis is turned once here for the whole field.
    const Point3D forward = toCamera(camera, Point3D{m.m[2], m.m[5], m.m[8]});
    const float speed = worldShipHooks().shipSpeed(ship);
    // The segments take 1/150, 1/75, 1/75 and 1/150 of the speed, 0.04 in sum: a speed of 3000
    // gives 20, 40, 40 and 20.
    const float lengths[4] = {speed * 0.006666667f, speed * 0.013333334f, speed * 0.013333334f,
                              speed * 0.006666667f};
    const int colours[5] = {colorIndexOfRgb(0, 0, 0), colorIndexOfRgb(0, 0, 31),
                            colorIndexOfRgb(0, 25, 0), colorIndexOfRgb(31, 0, 0),
                            colorIndexOfRgb(0, 0, 0)};
    for (DustParticle& d : g_field.dust) {
        int x = 0, y = 0;
        float depth = 0.0f;
        if (d.kind == 1) spaceRespawnDust(v, camera, scale, d, 0);
        const int code = spaceProjectDust(v, camera, scale, d, &x, &y, &depth);
        // A speck out of view gets a new place but no streak in this frame, as the new place has
        // not been projected.
        if (code != 0) {
            spaceRespawnDust(v, camera, scale, d, code);
            continue;
        }
        Point3D rel = {d.position.x - camera.position.x * scale,
                       d.position.y - camera.position.y * scale,
                       d.position.z - camera.position.z * scale};
        Point3D a = toCamera(camera, rel);
        // A segment begins where the last one ended, with the same colour there, so the streak has
        // no breaks.
        for (int s = 0; s < 4; ++s) {
            Point3D b;
            vecScale(&forward, &b, lengths[s]);
            vecAdd(&b, &a);
            polyDrawLineView(&a, &b, colours[s], colours[s + 1]);
            a = b;
        }
    }
}

void drawDust(const Target& t, const ViewProjection& v, const CameraFrame& camera) {
    const ShipRecord* player = worldShipHooks().player();
    if (!player) return;
    const bool warping = (worldShipHooks().shipFlags(player) & kWarpFlag) != 0;
    // Leaving warp raises the scale from 0.04 to 9, which would throw the field away from the
    // camera. Adding 8.96 times the camera position c cancels this: d + 8.96c - 9c = d - 0.04c.
    // The ship must be the one seen last time, so that a change of the player's ship is not taken
    // for the end of warp.
    if (player == g_field.dustShip && g_field.dustShipWarping && !warping) {
        for (DustParticle& d : g_field.dust) {
            d.position.x += kDustScaleChange * camera.position.x;
            d.position.y += kDustScaleChange * camera.position.y;
            d.position.z += kDustScaleChange * camera.position.z;
        }
    }
    g_field.dustShip = player;
    g_field.dustShipWarping = warping;
    const float scale = dustScale(player);
    const int grey = colorIndexOfRgb(20, 20, 31);
    if (warping) {
        drawWarpStreaks(v, camera, player, scale);
        return;
    }
    for (DustParticle& d : g_field.dust) {
        int x = 0, y = 0;
        float depth = 0.0f;
        if (d.kind == 1) spaceRespawnDust(v, camera, scale, d, 0);
        int code = spaceProjectDust(v, camera, scale, d, &x, &y, &depth);
        // Specks lost in depth are placed anew and projected again at once. Those off to a side
        // are left where they are, since a turn of the camera can bring them back.
        if (code == 1 || code == 2) {
            spaceRespawnDust(v, camera, scale, d, code);
            code = spaceProjectDust(v, camera, scale, d, &x, &y, &depth);
        }
        if (code != 0) continue;
        if (depth >= kDustLimit) continue;
        int shade = 65536;
        // Fades to black towards the limit: at depth 14745.6 the shade is one half, 32768.
        if (depth >= kDustFadeStart)
            shade =
                static_cast<int>((1.0f - (depth - kDustFadeStart) / kDustFadeLength) * 65536.0f);
        putPixel(t, x, y, color_intensity(shade, grey));
    }
}

}  // namespace

void spaceInitStarfield() {
    std::memset(g_field.slots, 0, sizeof g_field.slots);
    std::memset(g_field.dust, 0, sizeof g_field.dust);
    // The fixed seed gives the same twinkle table and the same first sky for the same catalogue.
    // It also restarts the sequence for other users of randomNext().
    randomSeed(0);
    // Entries are changes of brightness from -8191 to 8192, which spaceTwinkleStar adds to a
    // star's level.
    for (int& entry : g_field.twinkle) entry = static_cast<int>((randomNext() - 16383) * 0.5);
    g_field.on = true;
    spaceBuildStarfield();
}

void spaceBuildStarfield() {
    int placed = 0;
    const char* used[kMaxBackgroundObjects] = {};
    Point3D placedAt[kMaxBackgroundObjects] = {};
    bool emptySlot = false;
    for (int i = 0; i < kStarSlots; ++i) {
        StarSlot& slot = g_field.slots[i];
        // The delete hook already turns the slot grey; the next line covers a slot of this kind
        // that has no object.
        if (slot.kind == kStarObject && slot.object) objmgrDelete(slot.object);
        if (slot.kind == kStarObject) slot.kind = kStarGrey;
        slot.position = spaceRandomStarDirection();
        // Of five slots, on average, one glows, two are grey, one twinkles and one asks for a
        // background object. That last one twinkles instead when the limit is reached or the
        // chosen object is already in the sky.
        const int d = randomNext() % 5;
        if (d == 0 && placed < kMaxBackgroundObjects) {
            const char* directory = spaceRandomCatalogueObject(kObjBackground);
            bool seen = false;
            // Comparing pointers is enough, because both come from the same catalogue array.
            for (int j = 0; j < placed; ++j) seen = seen || (directory && used[j] == directory);
            if (!directory) {
                // Keeps its kind and value; a slot that never had one draws nothing.
                if (slot.kind == kStarNone) emptySlot = true;
            } else if (seen) {
                makeTwinkle(slot);
            } else {
                // Draws new directions until one is far enough from the objects already placed.
                // When the tries run out, the last direction is used as it is.
                for (int tries = 0; tries < kApartTries; ++tries) {
                    bool apart = true;
                    for (int j = 0; j < placed; ++j)
                        apart = apart && spaceDirectionsApart(slot.position, placedAt[j]);
                    if (apart) break;
                    slot.position = spaceRandomStarDirection();
                }
                Point3D at;
                vecScale(&slot.position, &at, kObjectScale);
                SpaceObject* object = objmgrCreate(directory, at.x, at.y, at.z);
                objmgrSetDrawFlags(object, 5);
                // Being hidden keeps the object out of objmgrDrawAll; drawStars shows it by
                // raising kObjEveryLocation around its own call.
                objmgrSetFlags(object, kObjHidden);
                objmgrSetType(object, kObjBackground);
                objmgrSetDeleteHook(object, spaceStarObjectDeleted, static_cast<std::uintptr_t>(i));
                const Point3D origin = {0.0f, 0.0f, 0.0f};
                Object3D* root = objmgrGetObject3D(object);
                // The origin takes the camera's part here. drawStars later puts the object at the
                // camera plus this same offset, so the facing stays right wherever the camera
                // goes.
                pointMatrix(&root->orientation, &at, &origin, 1, 2, &root->orientation);
                pointMatrix(&root->orientation, &at, &origin, 0, 2, &root->orientation);
                slot.kind = kStarObject;
                slot.object = object;
                used[placed] = directory;
                // Stored before the scaling below, because spaceDirectionsApart compares
                // directions of length 16.
                placedAt[placed] = slot.position;
                vecScale(&slot.position, &slot.position, kObjectScale);
                ++placed;
            }
        } else if (d == 0 || d == 1) {
            makeTwinkle(slot);
        } else if (d == 2 || d == 3) {
            makeGrey(slot);
        } else {
            slot.value = static_cast<u32>(kGlowColours[randomNext() % 2 == 0 ? 0 : 1]);
            slot.kind = kStarGlow;
        }
    }
    // The dust gets its places at the next drawing, when a camera is known.
    for (DustParticle& d : g_field.dust) d.kind = 1;
    if (emptySlot) debug_printf("spaceBuildStarfield: no background objects in the catalogue\n");
}

void spaceReleaseStarObjects() {
    // The delete hook turns the slot grey, so the sky can still be drawn afterwards.
    for (StarSlot& slot : g_field.slots)
        if (slot.kind == kStarObject && slot.object) objmgrDelete(slot.object);
}

void spaceTwinkleStar(StarSlot* slot) {
    // The table gives a change and not a level, so the brightness wanders and has to be held
    // within 0 to 65535.
    int level = slot->level + g_field.twinkle[slot->value & 255];
    if (level < 0) level = 0;
    if (level > 65535) level = 65535;
    slot->level = level;
}

namespace {

void drawStars(const Target& t, const ViewProjection& v, const CameraFrame& camera) {
    const bool fewStars = optionsTestFlag(kOptFewStars);
    const int count = fewStars ? kStarSlots / 2 : kStarSlots;
    // When this is false, background objects are drawn as single white dots.
    const bool models = !fewStars && polyGetRenderMode() >= 5;
    for (int i = 0; i < count; ++i) {
        StarSlot& slot = g_field.slots[i];
        int x = 0, y = 0;
        switch (slot.kind) {
            case kStarTwinkle:
                // Steps of 4 through 256 entries repeat after 64 drawings. The position moves on
                // even off screen, the level only while the star is in view.
                slot.value = (slot.value + kTwinkleStep) & 255;
                if (spaceProjectStar(v, camera, slot.position, &x, &y)) {
                    spaceTwinkleStar(&slot);
                    putPixel(t, x, y, whiteShade(slot.level));
                }
                break;
            case kStarGrey:
                if (spaceProjectStar(v, camera, slot.position, &x, &y))
                    putPixel(t, x, y, static_cast<int>(slot.value));
                break;
            case kStarGlow:
                if (spaceProjectStar(v, camera, slot.position, &x, &y))
                    drawGlow(t, x, y, slot.value);
                break;
            case kStarObject:
                // In fog the background object is left out, its dot included.
                if (!g_field.noFog) break;
                if (models && slot.object) {
                    Object3D* root = objmgrGetObject3D(slot.object);
                    // Moved along with the camera, the object keeps a constant offset and cannot
                    // be approached.
                    objectSetPosition(root, camera.position.x + slot.position.x,
                                      camera.position.y + slot.position.y,
                                      camera.position.z + slot.position.z);
                    objmgrSetFlags(slot.object, kObjEveryLocation);
                    objmgrPrepareObject(slot.object);
                    objmgrClearFlags(slot.object, kObjEveryLocation);
                } else if (spaceProjectStar(v, camera, slot.position, &x, &y)) {
                    putPixel(t, x, y, white());
                }
                break;
            default:
                // A slot without a kind (no background object in the catalogue)
                // draws nothing; the build reported it.
                break;
        }
    }
}

// The same drawing into the locked 16-bit back buffer.
void showStarfieldHardware(View3D* view, const CameraFrame& camera, const ViewProjection& v) {
    // Without the lock neither stars nor dust appear in this frame.
    if (!hwpolyLockBackBuffer(0)) return;
    Target t{};
    t.view = view;
    t.width = view->width;
    t.height = view->height;
    int pitchBytes = 0;
    t.pixels16 = hwpolyBackBuffer(&pitchBytes);
    // The pitch is given in bytes, while writePixel counts in 16-bit pixels.
    t.pitch16 = pitchBytes / 2;
    t.originX = view->bitmapX;
    t.originY = view->bitmapY;
    t.backWidth = hwpolyBackBufferWidth();
    t.backHeight = hwpolyBackBufferHeight();
    const ShipRecord* player = worldShipHooks().player();
    const bool warping = player && (worldShipHooks().shipFlags(player) & kWarpFlag);
    drawStars(t, v, camera);
    // Warp streaks go through the pipeline, so the buffer is given back first.
    if (!warping) drawDust(t, v, camera);
    hwpolyUnlockBackBuffer();
    if (warping) drawDust(t, v, camera);
}

}  // namespace

void showStarfield(View3D* view) {
    if (!g_field.on || !view || !polyDrawingEnabled()) return;
    const Object3D* cameraObject = viewGetCamera(view);
    ViewProjection v{};
    if (!cameraObject || !viewGetProjection(view, &v)) return;
    const CameraFrame camera = worldCamera(cameraObject);
    if (hwpolyIsActive()) {
        showStarfieldHardware(view, camera, v);
        return;
    }
    Target t{};
    t.view = view;
    t.pixels = viewGetBuffer(view, &t.width, &t.height, &t.pitch);
    drawStars(t, v, camera);
    drawDust(t, v, camera);
}

void spaceQueueFlare(const Point3D* point) {
    // Points beyond the limit are dropped. They are expected in camera space, since
    // spaceDrawFlares turns them by the camera's orientation.
    if (g_field.flareCount >= kMaxFlares) return;
    g_field.flares[g_field.flareCount++] = *point;
}

int spaceQueuedFlareCount() { return g_field.flareCount; }

void spaceDrawFlares(int empty) {
    View3D* view = viewCurrent();
    const Object3D* cameraObject = view ? viewGetCamera(view) : nullptr;
    ViewProjection v{};
    if (view && cameraObject && optionsTestFlag(kOptLensFlare) && g_field.noFog &&
        viewGetProjection(view, &v)) {
        const CameraFrame camera = worldCamera(cameraObject);
        for (int i = 0; i < g_field.flareCount; ++i) {
            const Point3D& p = g_field.flares[i];
            // The sprites lie on a line from the flare point through the middle of the view. For p
            // = (30, 0, 100) and a near distance of 1, zNear is 90 and d is (-60, 0, -20), so the
            // place 0.8 gives (-18, 0, 84), across the centre, and 0.25 gives (15, 0, 95). The
            // lower bound keeps zNear beyond the near distance for close points.
            const float zNear = std::fmax(p.z - 10.0f, 2.0f * v.nearDistance);
            const Point3D d = {2.0f * -p.x, 2.0f * -p.y, 2.0f * (zNear - p.z)};
            for (int k = 0; k < kFlareSprites; ++k) {
                if (!g_field.flareSprites[k]) continue;
                Point3D local = {p.x + d.x * kFlarePlace[k], p.y + d.y * kFlarePlace[k],
                                 p.z + d.z * kFlarePlace[k]};
                Point3D world;
                vecMulMatrix(&local, &camera.orientation, &world);
                vecAdd(&world, &camera.position);
                sprite3dSetPosition(g_field.flareSprites[k], &world);
                sprite3dDraw(g_field.flareSprites[k], k);
            }
        }
    }
    // The queue is emptied even when the flares were not drawn, so old points do not build up;
    // with 0 the same points can be drawn again.
    if (empty) g_field.flareCount = 0;
}

void spaceLoadFlares() {
    for (int k = 0; k < kFlareSprites; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "flare%d.gfx", k + 1);
        int width = 0, height = 0;
        u8* picture = pictureLoad(name, &width, &height);
        // A picture that fails to load adds no sprite, and spaceDrawFlares passes over an empty
        // entry.
        if (!picture) continue;
        Sprite3D* sprite = sprite3dCreate(kFlareFlags, nullptr, 0, nullptr, 1);
        sprite3dAddFrame(sprite, picture, width, height, 1.0f);
        sprite3dSetShade(sprite, k < 3 ? colorIndexOfRgb(7, 8, 4) : colorIndexOfRgb(4, 4, 12));
        g_field.flareSprites[k] = sprite;
    }
}

void spaceFreeFlares() {
    for (Sprite3D*& sprite : g_field.flareSprites) {
        if (sprite) sprite3dFree(sprite);
        sprite = nullptr;
    }
}

void spaceSetFog(int colour) {
    // Masked before the test, so 256 counts as 0 and clears the fog.
    colour &= 0xFF;
    View3D* view = viewCurrent();
    g_field.noFog = colour == 0;
    if (view) viewSetBackgroundColour(colour);
    worldShipHooks().blockShieldsAll(colour != 0);
    // Without a current view the state and the shields still change, but no view receives the
    // settings.
    if (view) {
        // Fog pulls the far distance in from 80000 to 4000; clearing it restores the long range.
        if (colour) {
            viewSetDepthRange(view, kFogNear, kFogFar);
            viewSetHaze(view, 1.0f, 1.0f);
            viewSetFog(view, colour, 0.0f, 1.0f, 0.0f, 0.75f);
        } else {
            viewSetDepthRange(view, kFogNear, kClearFar);
            viewSetHaze(view, 0.5f, 0.0f);
            viewSetFog(view, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    g_field.fog = colour;
}

int spaceGetFog() { return g_field.fog; }

void spaceShipDeleted(ShipRecord* ship) {
    // A later ship could be allocated at the same address and be taken for the one that was
    // warping.
    if (g_field.dustShip == ship) g_field.dustShip = nullptr;
}

const StarSlot* spaceGetStarSlot(int index) {
    return index >= 0 && index < kStarSlots ? &g_field.slots[index] : nullptr;
}

const int* spaceGetTwinkleTable() { return g_field.twinkle; }

void starfieldReset() {
    // The sprites are freed first, as replacing the state would lose the pointers to them.
    spaceFreeFlares();
    g_field = StarfieldState{};
}
