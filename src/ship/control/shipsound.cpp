/*
 * Starts ship sounds and ties them to the slots that hold them. shipPlaySound picks the flat or
 * the positioned route by whether the ship is the player's, and the two effect functions add a
 * callback that empties the slot. Both routes split again on the slot: without one the sound must
 * delete itself, with one the caller's pointer is replaced and stays valid until the sound is
 * deleted.
 */
#include "ship/control/shipsound.h"

#include <string>

#include "engine3d/object.h"
#include "krx/core/debug.h"
#include "shell/settings.h"
#include "ship/core/ship.h"
#include "space/world/viewchain.h"

namespace {

constexpr int kUnset = -1;

// Both values are needed; if either is kUnset the sound keeps the buffers it was allocated with.
void setReadBuffers(SoundRecord* sound, int count, int size) {
    if (count != kUnset && size != kUnset) soundSetReadBuffers(sound, count, size);
}

void setFileHooks(SoundRecord* sound, const SoundFileIO* hooks) {
    if (hooks)
        soundSetFileIO(sound, hooks->open, hooks->close, hooks->read, hooks->write, hooks->seek,
                       hooks->tell, hooks->length);
}

void playFlat(SoundRecord* sound) {
    soundVolume(sound, optionsGetEfxVolume());
    soundPlay(sound);
}

}  // namespace

void shipSoundEmptySlot(void* slot, int /*reason*/) { shipSoundClearSlot(slot); }

// `slot` is the address of a SoundRecord pointer, passed untyped as callback data. Null is
// accepted because shipPlayEffect hands on its slot even when the caller gave none.
void shipSoundClearSlot(void* slot) {
    if (slot) *static_cast<SoundRecord**>(slot) = nullptr;
}

// `name` comes without an extension: "hit" plays "hit.sfx" for the player's ship and "hit.efx" for
// another. `stereo` counts only for the player's ship, since the positioned route has no such
// parameter.
int shipPlaySound(ShipRecord* ship, const char* name, SoundRecord** slot, u32 soundType,
                  u32 soundMode, int stereo, SoundEndFn endCallback, void* callbackData,
                  const SoundFileIO* fileHooks) {
    if (!ship || !name) return 0;
    if (ship == shipGetPlayer()) {
        const std::string file = std::string(name) + ".sfx";
        return shipPlaySoundFlat(file.c_str(), slot, soundType, soundMode, stereo, endCallback,
                                 callbackData, fileHooks, kUnset, kUnset);
    }
    const std::string file = std::string(name) + ".efx";
    const Point3D origin{0.0f, 0.0f, 0.0f};
    // A ship without a 3D object sounds from the origin of its own star system location.
    const Point3D* position = ship->object ? &ship->object->position : &origin;
    return shipPlaySoundAt(file.c_str(), ship->location.quadrant, ship->location.sector,
                           ship->location.system, position, slot, soundType, soundMode, endCallback,
                           callbackData, fileHooks, kUnset, kUnset);
}

int shipPlaySoundAt(const char* fileName, const i32* quadrant, const i32* sector, const i32* system,
                    const Point3D* position, SoundRecord** slot, u32 soundType, u32 soundMode,
                    SoundEndFn endCallback, void* callbackData, const SoundFileIO* fileHooks,
                    int readBufferCount, int readBufferSize) {
    soundMode |= kShipSoundPositioned;
    if (!slot) {
        // Nobody receives this record, so the auto-delete bit is forced whatever the caller's type
        // says.
        SoundRecord* sound = soundAllocate(soundType | kShipSoundAutoDelete, soundMode);
        if (!sound) return 0;
        soundSetCallback(sound, endCallback, callbackData);
        setReadBuffers(sound, readBufferCount, readBufferSize);
        setFileHooks(sound, fileHooks);
        if (soundLoad(sound, fileName) != 0) {
            debug_printf("Couldn't find sound %s\n", fileName);
            // Never played, so it would never delete itself.
            soundSetCallback(sound, nullptr, nullptr);
            soundDelete(sound);
            return 0;
        }
        soundPlayAt(quadrant, sector, system, position, sound);
        return 1;
    }
    // A slot holds one sound, so the old one goes before the new one is allocated. If the
    // allocation or the load then fails, the slot ends up null and the old sound is gone as well.
    if (*slot) soundDelete(*slot);
    *slot = soundAllocate(soundType, soundMode);
    if (!*slot) return 0;
    setReadBuffers(*slot, readBufferCount, readBufferSize);
    if (soundLoad(*slot, fileName) != 0) {
        debug_printf("Couldn't find sound %s\n", fileName);
        soundDelete(*slot);
        *slot = nullptr;
        return 0;
    }
    // The layer keeps a group only for a loaded sound.
    soundSetGroup(*slot, kSoundGroupShip);
    setFileHooks(*slot, fileHooks);
    // Attached only after a successful load, so the failure path above has no callback to take
    // off. A kept sound without the auto-delete bit gets no end callback; its record stays in the
    // slot until the caller or the next play deletes it.
    if (soundType & kShipSoundAutoDelete) soundSetCallback(*slot, endCallback, callbackData);
    soundPlayAt(quadrant, sector, system, position, *slot);
    return 1;
}

// Takes the same two paths as shipPlaySoundAt, but without a place: the volume comes from the
// effects option at the moment of playing. Stereo is chosen before the load in both paths.
int shipPlaySoundFlat(const char* fileName, SoundRecord** slot, u32 soundType, u32 soundMode,
                      int stereo, SoundEndFn endCallback, void* callbackData,
                      const SoundFileIO* fileHooks, int readBufferCount, int readBufferSize) {
    if (!slot) {
        SoundRecord* sound = soundAllocate(soundType | kShipSoundAutoDelete, soundMode);
        if (!sound) return 0;
        soundSetCallback(sound, endCallback, callbackData);
        setReadBuffers(sound, readBufferCount, readBufferSize);
        setFileHooks(sound, fileHooks);
        if (stereo) soundSetChannels(sound, kSoundStereo);
        const int error = soundLoad(sound, fileName);
        if (error != 0) {
            debug_printf("Couldn't find sound %s, error code %d\n", fileName, error);
            // With the callback removed first, the delete cannot report an end to the caller for a
            // sound that never played.
            soundSetCallback(sound, nullptr, nullptr);
            soundDelete(sound);
            return 0;
        }
        playFlat(sound);
        return 1;
    }
    if (*slot) soundDelete(*slot);
    *slot = soundAllocate(soundType, soundMode);
    if (!*slot) return 0;
    setReadBuffers(*slot, readBufferCount, readBufferSize);
    if (stereo) soundSetChannels(*slot, kSoundStereo);
    const int error = soundLoad(*slot, fileName);
    if (error != 0) {
        debug_printf("Couldn't find sound %s, error code %d\n", fileName, error);
        soundDelete(*slot);
        *slot = nullptr;
        return 0;
    }
    setFileHooks(*slot, fileHooks);
    if (soundType & kShipSoundAutoDelete) soundSetCallback(*slot, endCallback, callbackData);
    playFlat(*slot);
    return 1;
}

// The slot's address doubles as the callback data, so the memory holding the slot must outlive the
// sound: the end callback writes null through it.
int shipPlayEffect(ShipRecord* ship, const char* name, SoundRecord** slot, u32 soundType,
                   u32 soundMode, int stereo) {
    return shipPlaySound(ship, name, slot, soundType, soundMode, stereo, shipSoundEmptySlot, slot,
                         nullptr);
}

int shipPlayEffectAt(const char* fileName, const i32* quadrant, const i32* sector,
                     const i32* system, const Point3D* position, SoundRecord** slot, u32 soundType,
                     u32 soundMode) {
    return shipPlaySoundAt(fileName, quadrant, sector, system, position, slot, soundType, soundMode,
                           shipSoundEmptySlot, slot, nullptr, kUnset, kUnset);
}
