/*
 * Runs the script operations that play sounds and movies. A sound lives in a fixed table of slots,
 * and the script holds a handle made of a tag and the slot number, which slotOf checks and turns
 * back into a slot for the later operations. A slot is emptied either by deleteSlot or by the end
 * routine that intlibSoundPlay attaches, which reports back through intlibSoundEnded. The movie
 * operations keep no state here: they settle the file name, select the program's window and hand
 * the playing to the window layer.
 */
#include "game/scriptops/intsound.h"

#include <array>
#include <cstdint>
#include <string>

#include "game/scriptops/intdialog.h"
#include "game/scriptops/opwindow.h"
#include "krx/core/debug.h"
#include "media/movie.h"
#include "media/sound.h"
#include "script/intargs.h"
#include "toolkit/window.h"

namespace {

// Play flags of soundplay.
constexpr i32 kPlayLoop = 0x0001;
constexpr i32 kPlayMode = 0x0002;
// Selects a streamed sound in place of one held whole, which lets intlibSoundPause pause it
// instead of stopping it.
constexpr i32 kPlayPausable = 0x0200;
constexpr i32 kPlayStereo2 = 0x1000;
constexpr i32 kPlayStereo3 = 0x2000;
constexpr u16 kLoopForever = 65535;
// Without kPlayMode a sound is given the mode bit 0x10, which the sound layer
// keeps but never reads (its samples are 8-bit).
constexpr u32 kModeUnread = 0x10;
// kPlayStereo2 asks soundSetChannels for code 2, which leaves the format alone.
constexpr int kChannelsKept = 2;
// The sound layer's result codes from 20 on, and their names.
constexpr int kFirstSoundError = 20;
constexpr const char* kSoundErrorNames[] = {"SOUND_NO_DEVICE",
                                            "SOUND_NOT_INITIALIZED",
                                            "SOUND_NO_SOUND",
                                            "SOUND_FUNC_NOT_SUPPORTED",
                                            "SOUND_NO_BUFFERS_AVAILABLE",
                                            "SOUND_FILE_NOT_FOUND",
                                            "SOUND_ALREADY_PLAYING",
                                            "SOUND_NOT_PLAYING",
                                            "SOUND_ALREADY_PAUSED",
                                            "SOUND_NOT_PAUSED",
                                            "SOUND_INVALID_HANDLE",
                                            "SOUND_NO_MEMORY",
                                            "SOUND_ERROR"};
// With 13 names the last code is 20 + 13 - 1 = 32, so the range follows the table when a name is
// added at its end.
constexpr int kLastSoundError =
    kFirstSoundError + static_cast<int>(std::size(kSoundErrorNames)) - 1;

// The index is the slot number carried in a handle, and null marks a free slot.
struct IntsoundState {
    std::array<SoundRecord*, kScriptSoundSlots> slots{};
};
IntsoundState g_sounds;

// The data pointer is the slot number itself, cast by intlibSoundPlay, and must not be
// dereferenced.
void endRoutine(void* data, int reason) {
    intlibSoundEnded(static_cast<int>(reinterpret_cast<std::uintptr_t>(data)), reason);
}

// Deletes a slot's sound; its end routine is taken off first, so a sound
// freed later by the layer cannot empty a slot taken again meanwhile.
void deleteSlot(int slot) {
    // The slot is emptied before soundDelete, so the table does not point at a record being freed.
    // An already empty slot is left alone.
    SoundRecord* sound = g_sounds.slots[static_cast<size_t>(slot)];
    g_sounds.slots[static_cast<size_t>(slot)] = nullptr;
    if (!sound) return;
    soundSetCallback(sound, nullptr, nullptr);
    soundDelete(sound);
}

// The sound a handle names: -1 for the handle -1, which needs no work;
// -2 when it names no occupied slot.
int slotOf(u32 handle) {
    if (handle == 0xFFFFFFFF) return -1;
    if ((handle & kScriptSoundTag) != kScriptSoundTag) return -2;
    const u32 slot = handle & ~kScriptSoundTag;
    if (slot >= kScriptSoundSlots || !g_sounds.slots[slot]) return -2;
    return static_cast<int>(slot);
}

void opSoundPlay(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& file = a.string(1, "Invalid arg 1 given to soundplay");
    const i32 flags = a.integer(2, "Invalid arg 2 given to soundplay");
    // A failed start returns 0xFFFFFFFF, which the script receives as -1; the other sound
    // operations accept that handle and do nothing.
    opPushInt(p, static_cast<i32>(intlibSoundPlay(interpretMapName(file.c_str()).c_str(), flags)));
}

// The helper's result is dropped here and in the four operations below, so the script gets no sign
// of a stale handle.
void opSoundPause(ScriptProgram* p) {
    intlibSoundPause(static_cast<u32>(opPopInt(p, "Invalid arg 1 given to soundpause")));
}

void opSoundResume(ScriptProgram* p) {
    intlibSoundResume(static_cast<u32>(opPopInt(p, "Invalid arg 1 given to soundresume")));
}

void opSoundStop(ScriptProgram* p) {
    // Stopping pauses, as the operation always did: the slot stays taken
    // until sounddelete or the sound's end.
    intlibSoundPause(static_cast<u32>(opPopInt(p, "Invalid arg 1 given to soundstop")));
}

void opSoundRewind(ScriptProgram* p) {
    intlibSoundRewind(static_cast<u32>(opPopInt(p, "Invalid arg 1 given to soundrewind")));
}

// This operation, not soundstop, reaches intlibSoundStop and gives the slot back.
void opSoundDelete(ScriptProgram* p) {
    intlibSoundStop(static_cast<u32>(opPopInt(p, "Invalid arg 1 given to sounddelete")));
}

// The longest movie names the operations' buffers hold.
constexpr size_t kMovieNameMax = 227;
constexpr size_t kMovieRectNameMax = 99;

// The movie name as played: ".rpf" added when the name holds no '.', then
// mapped to its data file; refused when it does not fit the buffer.
std::string movieName(const std::string& name, size_t limit) {
    std::string full = name;
    if (full.find('.') == std::string::npos) full += ".rpf";
    // The limit applies after the extension is added and before mapping: for playmovie, 223
    // characters without a dot become 227 and pass, while 224 become 228 and are refused.
    if (full.size() > limit) opError("Error playing movie");
    return interpretMapName(full.c_str());
}

void opPlayMovie(ScriptProgram* p) {
    const std::string name = opPopString(p, "Invalid arg given to playmovie");
    const std::string file = movieName(name, kMovieNameMax);
    // windowPlayMovie takes no window argument, so the program's window has to be selected
    // beforehand.
    opSelectProgramWindow(p);
    interpretWaitOn(p, intlibDialogOrMovieBusy);
    if (!windowPlayMovie(file.c_str())) opError("Error playing movie");
}

void opPlayMovieRect(ScriptProgram* p) {
    // The four integers' tags are not examined.
    const i32 height = opIntOf(opPop(p));
    const i32 width = opIntOf(opPop(p));
    const i32 y = opIntOf(opPop(p));
    const i32 x = opIntOf(opPop(p));
    const std::string name = opPopString(p, "Invalid arg given to playmovie");
    const std::string file = movieName(name, kMovieRectNameMax);
    opSelectProgramWindow(p);
    interpretWaitOn(p, intlibDialogOrMovieBusy);
    if (!windowPlayMovieRect(file.c_str(), x, y, width, height)) opError("Error playing movie");
}

void opStopMovie(ScriptProgram* p) {
    movieAbort();
    p->flags |= kProgYield;
}

void opSetMovieFlags(ScriptProgram* p) {
    if (!windowSetMovieFlags(opIntOf(opPop(p)))) opError("Error setting movie flags\n");
}

}  // namespace

// Returns the handle, or 0xFFFFFFFF when the table is full or when allocating, loading or starting
// fails. Once the slot is taken, a failure has to go through deleteSlot, or the slot would stay
// occupied.
u32 intlibSoundPlay(const char* file, i32 flags) {
    int slot = 0;
    while (slot < kScriptSoundSlots && g_sounds.slots[static_cast<size_t>(slot)]) ++slot;
    if (slot == kScriptSoundSlots) return 0xFFFFFFFF;
    const bool loop = (flags & kPlayLoop) != 0;
    // A sound that does not loop deletes itself when it ends, while a looping one stays until it
    // is deleted. The pausable flag swaps only the whole bit for the streamed one: flags 0x0201
    // give a streamed, looping sound without auto-delete.
    u32 type = loop ? kSoundTypeWhole : kSoundTypeWhole | kSoundTypeAutoDelete;
    if (flags & kPlayPausable) type = (type & ~kSoundTypeWhole) | kSoundTypeStreamed;
    const u32 samples = (flags & kPlayMode) ? kSoundMode16Bit : kModeUnread;
    const u32 mode = loop ? samples | kSoundModeLoop : samples;
    SoundRecord* sound = soundAllocate(type, mode);
    if (!sound) return 0xFFFFFFFF;
    g_sounds.slots[static_cast<size_t>(slot)] = sound;
    soundSetCallback(sound, endRoutine, reinterpret_cast<void*>(static_cast<std::uintptr_t>(slot)));
    if (loop) soundSetLooping(sound, kLoopForever);
    if (flags & kPlayStereo2) soundSetChannels(sound, kChannelsKept);
    if (flags & kPlayStereo3) soundSetChannels(sound, kSoundStereo);
    if (soundLoad(sound, file) != 0) {
        deleteSlot(slot);
        return 0xFFFFFFFF;
    }
    const int result = soundPlay(sound);
    // Only codes 20 to 32 count as failure; 26, for instance, logs entry 6, SOUND_ALREADY_PLAYING.
    if (result >= kFirstSoundError && result <= kLastSoundError) {
        debug_printf("soundPlay error: %s\n", kSoundErrorNames[result - kFirstSoundError]);
        deleteSlot(slot);
        return 0xFFFFFFFF;
    }
    return kScriptSoundTag | static_cast<u32>(slot);
}

// Returns 1 when the sound is gone or the handle is -1, and 0 when the handle names no occupied
// slot.
int intlibSoundStop(u32 handle) {
    const int slot = slotOf(handle);
    if (slot == -1) return 1;
    if (slot < 0) return 0;
    SoundRecord* sound = g_sounds.slots[static_cast<size_t>(slot)];
    if (soundIsPlaying(sound)) soundStop(sound);
    // deleteSlot reads the table again, so if the end routine emptied the slot during soundStop,
    // nothing is deleted twice.
    deleteSlot(slot);
    return 1;
}

void intlibStopAllSounds() {
    for (int slot = 0; slot < kScriptSoundSlots; ++slot)
        if (g_sounds.slots[static_cast<size_t>(slot)])
            intlibSoundStop(kScriptSoundTag | static_cast<u32>(slot));
}

// Either way the slot stays taken, so intlibSoundResume can use the same handle later.
int intlibSoundPause(u32 handle) {
    const int slot = slotOf(handle);
    if (slot == -1) return 1;
    if (slot < 0) return 0;
    SoundRecord* sound = g_sounds.slots[static_cast<size_t>(slot)];
    // A sound started without the pausable flag is stopped instead.
    const int result = soundTestType(sound, 1) ? soundStop(sound) : soundPause(sound);
    // The sound layer reports success as 0, which is turned into 1 for callers.
    return result == 0 ? 1 : 0;
}

int intlibSoundResume(u32 handle) {
    const int slot = slotOf(handle);
    if (slot == -1) return 1;
    if (slot < 0) return 0;
    SoundRecord* sound = g_sounds.slots[static_cast<size_t>(slot)];
    // ... and played again from the start.
    const int result = soundTestType(sound, 1) ? soundPlay(sound) : soundResume(sound);
    return result == 0 ? 1 : 0;
}

int intlibSoundRewind(u32 handle) {
    const int slot = slotOf(handle);
    if (slot == -1) return 1;
    if (slot < 0) return 0;
    SoundRecord* sound = g_sounds.slots[static_cast<size_t>(slot)];
    // A sound that is not playing is left as it is, and this counts as success.
    if (!soundIsPlaying(sound)) return 1;
    soundStop(sound);
    return soundPlay(sound) == 0 ? 1 : 0;
}

// Other reasons leave the slot taken, since the record still belongs to the table. Calling
// deleteSlot here would free the sound a second time.
void intlibSoundEnded(int slot, int reason) {
    // The sound finished: the layer frees it itself.
    if (reason == kSoundEndReason && slot >= 0 && slot < kScriptSoundSlots)
        g_sounds.slots[static_cast<size_t>(slot)] = nullptr;
}

// Gives null for an empty slot or a number out of range. The table keeps ownership, so the pointer
// must not be held past the sound's end or deletion.
SoundRecord* intlibSoundInSlot(int slot) {
    return slot >= 0 && slot < kScriptSoundSlots ? g_sounds.slots[static_cast<size_t>(slot)]
                                                 : nullptr;
}

// Forgets the records without stopping or deleting them, so intlibStopAllSounds has to come first
// where sounds may still be held.
void intsoundReset() { g_sounds = IntsoundState{}; }

void intsoundRegisterOperations() {
    interpretRegisterOperation(0x8079, "stopmovie", opStopMovie);
    interpretRegisterOperation(0x807A, "playmovie", opPlayMovie);
    interpretRegisterOperation(0x807B, "setmovieflags", opSetMovieFlags);
    interpretRegisterOperation(0x807C, "playmovierect", opPlayMovieRect);
    interpretRegisterOperation(0x8098, "soundplay", opSoundPlay);
    interpretRegisterOperation(0x8099, "soundpause", opSoundPause);
    interpretRegisterOperation(0x809A, "soundresume", opSoundResume);
    interpretRegisterOperation(0x809B, "soundstop", opSoundStop);
    interpretRegisterOperation(0x809C, "soundrewind", opSoundRewind);
    interpretRegisterOperation(0x809D, "sounddelete", opSoundDelete);
}
