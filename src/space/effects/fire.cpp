/*
 * Keeps a list of live explosions, each pairing an animated sprite copy with a fading light, and
 * plays the sounds that go with them. fireInit fills the shared state g_fire with animations and
 * colour indices, and fireCreateExplosion draws on both. After that, fireUpdateAll advances and
 * frees explosions, while fireDrawAll moves them with their carriers and draws them. Sounds load
 * on first use into a small table of slots and are reused from there. Carrier objects are held by
 * plain pointer, so fireReleaseObject must cut those links before an object goes away.
 */
#include "space/effects/fire.h"

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string>
#include <vector>

#include "engine3d/light.h"
#include "engine3d/object.h"
#include "engine3d/sprite3d.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/core/random.h"
#include "krx/core/textline.h"
#include "krx/files/db.h"
#include "krx/gfx/color.h"
#include "media/sound.h"
#include "script/intrpret.h"
#include "shell/framesequence.h"
#include "space/effects/chain.h"
#include "space/effects/pointmgr.h"
#include "space/world/viewchain.h"

namespace {

constexpr int kLineSize = 81;  // lines of at most 80 characters
constexpr int kFrameRate = 20;
constexpr i32 kFlashRange = 128;
constexpr int kExplosionGroup = 1;
constexpr float kFrameScale = 0.5f;

const char* const kTypeWords[kExplosionTypes] = {"fire1", "fire2", "zeltor"};

const char* const kSoundFiles[kExplosionSoundSets][kSoundSlots] = {
    {"lshull1.efx", "lshull2.efx"}, {"phhull1.efx", "phhull2.efx"}, {"lsshld1.efx", "lsshld2.efx"},
    {"phshld1.efx", "phshld2.efx"}, {"explo5.efx", "explo5.efx"},   {"explo31.efx", "explo32.efx"},
    {"explo21.efx", "explo22.efx"},
};

constexpr u8 kStreakRgb[kStreakColours][3] = {{31, 1, 0},  {31, 2, 1},  {31, 14, 3},  {31, 20, 5},
                                              {31, 25, 8}, {31, 30, 8}, {31, 30, 16}, {31, 31, 24}};

// The two vectors run in parallel: shades[i] belongs to animations[i], so they must grow and be
// emptied together. A shade of 0 means the sprite is drawn without one.
struct ExplosionSet {
    std::vector<Sprite3D*> animations;
    std::vector<u8> shades;
};

// Owns the explosions, the loaded animations and the sound records. soundNames[s] counts the
// usable names in set s, and a null slot means that sound is not loaded at the moment.
struct FireState {
    Explosion* head = nullptr;
    ExplosionSet sets[kExplosionTypes];
    int soundNames[kExplosionSoundSets] = {};
    SoundRecord* slots[kExplosionSoundSets][kSoundSlots] = {};
    u8 streakColours[kStreakColours] = {};
    bool callbackAdded = false;
};

FireState g_fire;

void addAnimation(int type, const std::string& name, u8 shade) {
    char pattern[96];
    // The doubled percent sign leaves a frame-number field in the result: the name "boom" gives
    // "boom%02d.xpl", which loadFrameSequence receives as its pattern.
    std::snprintf(pattern, sizeof pattern, "%s%%02d.xpl", name.c_str());
    int width = 0, height = 0;
    Sprite3D* sprite = loadFrameSequence(pattern, 0, &width, &height, kFrameScale);
    // Returning before either push keeps the two vectors the same length when loading fails.
    if (!sprite) return;
    g_fire.sets[type].animations.push_back(sprite);
    g_fire.sets[type].shades.push_back(shade);
}

// One line of "explos.xcg".
void parseLine(char* line) {
    // Cutting the line ending first lets the next test see a blank line as empty, and keeps the
    // break out of the animation name.
    line[std::strcspn(line, "\r\n")] = '\0';
    if (line[0] == '#' || line[0] == '\0') return;
    char* colon = std::strchr(line, ':');
    if (!colon) return;
    *colon = '\0';
    // The word before the colon is compared whole, ignoring case, so a blank in front of it or
    // before the colon makes the type invalid.
    int type = -1;
    for (int t = 0; t < kExplosionTypes; ++t)
        if (!strcasecmp(line, kTypeWords[t])) type = t;
    if (type < 0) {
        debug_printf("Invalid type in explosions config file %s\n", line);
        return;
    }
    char* mode = const_cast<char*>(skipBlanks(colon + 1));
    char* modeEnd = std::strchr(mode, ':');
    if (!modeEnd) return;
    *modeEnd = '\0';
    const char* rest = skipBlanks(modeEnd + 1);
    if (!strcasecmp(mode, "opaque")) {
        addAnimation(type, rest, 0);
    } else if (!strcasecmp(mode, "transparent")) {
        int r = 0, g = 0, b = 0;
        const char* secondColon = std::strchr(rest, ':');
        const char* comma1 = std::strchr(rest, ',');
        const char* comma2 = comma1 ? std::strchr(comma1 + 1, ',') : nullptr;
        // Both commas must come before the colon that ends the colour. Otherwise a comma inside
        // the name could pass for part of an R,G,B triple.
        if (!comma1 || !comma2 || !secondColon || comma2 > secondColon) return;
        r = std::atoi(rest);
        g = std::atoi(comma1 + 1);
        b = std::atoi(comma2 + 1);
        // Packs three 5-bit parts, red highest: 31,14,3 gives 31744 + 448 + 3 = 32195. The masks
        // keep an oversized part from spilling into its neighbour, so 33 counts as 1.
        const int rgb = ((r & 31) << 10) | ((g & 31) << 5) | (b & 31);
        addAnimation(type, skipBlanks(secondColon + 1), static_cast<u8>(color_rgb15_to_index(rgb)));
    } else {
        debug_printf("Invalid type in explosions config file %s\n", mode);
    }
}

void readConfig() {
    const std::string name = interpretMapName("explos.xcg");
    DbFile* file = db_fopen(name.c_str(), "rb");
    if (!file) return;
    char line[kLineSize];
    while (db_fgets(line, sizeof line, file)) parseLine(line);
    db_fclose(file);
}

// Unlinks and frees one explosion with its light and its sprite copy; the loaded animation stays
// for later use. The pointer is dead afterwards, so a loop must have read the next link
// beforehand.
void release(Explosion* e) {
    IList<Explosion>::unlink(g_fire.head, e);
    if (e->light) lightFree(e->light);
    if (e->sprite) sprite3dFreeCopy(e->sprite);
    TRACKED_FREE(e);
}

void slotDeleted(void* data) {
    // The pointer carries a number, not an address: set * kSoundSlots + slot, as packed in
    // fireExplosionSound. With two slots per set, 7 unpacks to set 3, slot 1.
    const auto where = reinterpret_cast<std::uintptr_t>(data);
    const int set = static_cast<int>(where / kSoundSlots),
              slot = static_cast<int>(where % kSoundSlots);
    if (set < kExplosionSoundSets) g_fire.slots[set][slot] = nullptr;
}

void deleteSounds() {
    for (auto& set : g_fire.slots)
        for (SoundRecord*& sound : set)
            if (sound) soundDelete(sound);  // the callback clears the slot
}

void freeAnimations() {
    for (ExplosionSet& set : g_fire.sets) {
        for (Sprite3D* sprite : set.animations) sprite3dFree(sprite);
        // Given back whole: the shutdown report counts what is left.
        std::vector<Sprite3D*>().swap(set.animations);
        std::vector<u8>().swap(set.shades);
    }
}

void onObjectFreed(Object3D* object) { fireReleaseObject(object); }

}  // namespace

void fireInit() {
    if (!g_fire.callbackAdded) {
        objectAddFreeCallback(onObjectFreed);
        g_fire.callbackAdded = true;
    }
    for (int s = 0; s < kExplosionSoundSets; ++s) {
        g_fire.soundNames[s] = 0;
        // The count becomes the modulus for picking a name, so names in a set must fill it from
        // the front with no null between them.
        for (const char* name : kSoundFiles[s])
            if (name) ++g_fire.soundNames[s];
    }
    for (int i = 0; i < kStreakColours; ++i) {
        const u8* c = kStreakRgb[i];
        g_fire.streakColours[i] =
            static_cast<u8>(color_rgb15_to_index((c[0] << 10) | (c[1] << 5) | c[2]));
    }
    readConfig();
}

// Explosions go first because their sprites are copies of the animations freed next.
void fireExit() {
    fireClearAll();
    freeAnimations();
}

void fireStart() {}

// Each release moves the head on, so the loop ends with an empty list. Loaded animations survive,
// and new explosions can be created without another fireInit.
void fireClearAll() {
    while (g_fire.head) release(g_fire.head);
    deleteSounds();
}

// The position is in the attached object's frame, or in world space when there is no chain. An
// unknown type or an empty animation set leaves the sprite null; the explosion then lasts as long
// as its light, or until the next fireUpdateAll if it has none.
Explosion* fireCreateExplosion(Object3D* root, Object3D* attached, const Point3D* position,
                               const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                               float scale, int light, int type, int soundSet) {
    auto* e = static_cast<Explosion*>(TRACKED_CALLOC(1, sizeof(Explosion)));
    IList<Explosion>::pushFront(g_fire.head, e);
    e->attachedObject = attached;
    e->rootObject = root;
    e->position = *position;
    e->scale = scale;
    if (type >= 0 && type < kExplosionTypes && !g_fire.sets[type].animations.empty()) {
        const ExplosionSet& set = g_fire.sets[type];
        const size_t index = static_cast<size_t>(randomNext()) % set.animations.size();
        e->sprite = sprite3dCopy(set.animations[index], position);
        if (set.shades[index]) sprite3dSetShade(e->sprite, set.shades[index]);
        sprite3dSetRate(e->sprite, kFrameRate);
    }
    if (light) {
        e->flicker = 0;
        e->light = lightCreateV(position, kFlashIntensity);
        lightMakePoint(e->light);
        lightSetColour(e->light, g_fire.streakColours[0]);
        lightSetRange(e->light, kFlashRange);
    }
    // The sprite and light were created at the untransformed position, so this moves them to their
    // place in the world before anything is drawn.
    fireUpdatePosition(e);
    fireExplosionSound(root, attached, position, quadrant, sector, system, soundSet);
    return e;
}

void fireUpdatePosition(Explosion* e) {
    const Point3D p = chainToWorld(e->position, e->attachedObject, e->rootObject);
    if (e->sprite) sprite3dSetPosition(e->sprite, &p);
    if (e->light) lightSetPositionV(e->light, &p);
}

void fireUpdateAll() {
    Explosion* next = nullptr;
    for (Explosion* e = g_fire.head; e; e = next) {
        // Read before the body runs, since release may free e.
        next = e->next;
        if (e->sprite) {
            // A nonzero result ends the explosion together with its light, even if the light has
            // not faded yet.
            if (sprite3dUpdate(e->sprite)) {
                release(e);
                continue;
            }
        } else if (!e->light) {
            // Nothing to show: without a sprite it goes at once.
            release(e);
            continue;
        }
        if (e->light) {
            // The light loses a fixed step per call: 0.075 / 0.00375 gives about 20 updates to
            // darkness. A sprite that runs longer keeps its light at zero.
            const float intensity = lightGetIntensity(e->light) - kFlashFade;
            lightSetIntensity(e->light, intensity > 0.0f ? intensity : 0.0f);
            // The mask wraps 7 back to 0 and so relies on kStreakColours being 8.
            e->flicker = (e->flicker + 1) & 7;
            lightSetColour(e->light, g_fire.streakColours[e->flicker]);
            // Without a sprite it goes once its light has faded out.
            if (!e->sprite && intensity <= 0.0f) release(e);
        }
    }
}

void fireDrawAll() {
    for (Explosion* e = g_fire.head; e; e = e->next) {
        // The place is worked out again for each draw, so the fireball follows a carrier that has
        // moved since the last one.
        fireUpdatePosition(e);
        // One depth unit nearer, so the fireball shows over the hull spot
        // it sits on.
        if (e->sprite) sprite3dDrawScaled(e->sprite, kExplosionDepthBias, e->scale);
    }
}

void fireReleaseObject(Object3D* object) {
    if (!object) return;
    for (Explosion* e = g_fire.head; e; e = e->next) {
        if (e->rootObject != object && e->attachedObject != object) continue;
        // The world position has to be computed while both links are still set and the object
        // still exists. Clearing them afterwards marks the stored position as world space, so
        // later updates no longer touch the object. Both links go even if only one matched.
        e->position = chainToWorld(e->position, e->attachedObject, e->rootObject);
        e->attachedObject = nullptr;
        e->rootObject = nullptr;
    }
    pointmgrReleaseObject(object);
}

void fireObjectDeleted(Object3D* object) {
    for (Explosion* e = g_fire.head; e; e = e->next)
        if (e->attachedObject == object) e->attachedObject = nullptr;
}

void fireAddStreak(Object3D* root, Object3D* attached, const Point3D* position,
                   const Point3D* velocity, float rate, float spread, float intensity, float growth,
                   int lifetime) {
    // The emitter makes its own copy of the colour table, so it does not depend on g_fire later.
    pointmgrAddStreak(root, attached, position, velocity, rate, spread, intensity, growth, lifetime,
                      g_fire.streakColours, kStreakColours);
}

void fireSetStreaksHidden(Object3D* object, int hidden) { pointmgrSetHidden(object, hidden); }

// Picks a random sound of the set but prefers one not loaded yet, so repeated hits fill the slots
// before one is reused. An out-of-range set, such as -1, plays nothing.
void fireExplosionSound(Object3D* root, Object3D* attached, const Point3D* position,
                        const i32 quadrant[3], const i32 sector[3], const i32 system[3],
                        int soundSet) {
    if (soundSet < 0 || soundSet >= kExplosionSoundSets) return;
    const int n = g_fire.soundNames[soundSet];
    if (n == 0) return;
    SoundRecord** slots = g_fire.slots[soundSet];
    int r = crtRand() % n;
    // With n = 2 and r = 1 already loaded, the search tries (1 + 1) % 2 = 0 and takes it if empty.
    // If every slot is loaded, r stays and its sound is rewound and played again.
    if (slots[r]) {
        for (int k = 1; k < n; ++k) {
            const int candidate = (r + k) % n;
            if (!slots[candidate]) {
                r = candidate;
                break;
            }
        }
    }
    SoundRecord* sound = slots[r];
    if (sound) {
        soundRewind(sound);
    } else {
        sound = soundAllocate(0, 0);
        if (!sound) return;
        // On failure the record is deleted before it has a callback or a slot, so the table is
        // unchanged and a later call can try again.
        if (soundLoad(sound, kSoundFiles[soundSet][r]) != 0) {
            soundDelete(sound);
            return;
        }
        // The callback empties the slot whenever the record is deleted, which keeps the table from
        // holding a dead pointer.
        soundSetDeleteCallback(
            sound, slotDeleted,
            reinterpret_cast<void*>(static_cast<std::uintptr_t>(soundSet * kSoundSlots + r)));
        slots[r] = sound;
    }
    soundSetGroup(sound, kExplosionGroup);
    const Point3D world = chainToWorld(*position, attached, root);
    soundPlayAt(quadrant, sector, system, &world, sound);
}

Explosion* fireFirstExplosion() { return g_fire.head; }
int fireAnimationCount(int type) {
    return type >= 0 && type < kExplosionTypes
               ? static_cast<int>(g_fire.sets[type].animations.size())
               : 0;
}
// Does no range check: the type must be valid and the index below fireAnimationCount(type).
u8 fireAnimationShade(int type, int index) {
    return g_fire.sets[type].shades[static_cast<size_t>(index)];
}
SoundRecord* fireSoundSlot(int set, int slot) { return g_fire.slots[set][slot]; }
const u8* fireStreakColours() { return g_fire.streakColours; }

void fireReset() {
    while (g_fire.head) release(g_fire.head);
    deleteSounds();
    freeAnimations();
    // Only after everything is freed may the state be overwritten, or the pointers would be lost.
    // This also clears callbackAdded, so the next fireInit registers its callback again.
    g_fire = FireState{};
}
