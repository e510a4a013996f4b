/*
 * Plays sounds through host device buffers, either loaded whole or streamed from a file through a
 * ring of slots. A sound is allocated, configured, loaded and then played; soundUpdate has to run
 * regularly, since it refills the rings and notices when a sound has ended. The device, the hooks,
 * the sound list and the last error live in g_sound, and most calls both return their error code
 * and store it there. Callbacks may delete sounds at awkward moments, so a deleted record is only
 * marked, and is freed once the last Walk over the list ends.
 */
#include "media/sound.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "host/files.h"
#include "host/process.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/files/openmode.h"

namespace {

constexpr int kOpenFlags = kOpenBinary;  // read only
constexpr int kMaxVolume = 32767;
constexpr int kErrorCount = 33;

// Indexed by error code, so the order is fixed: 21 is "not initialized" and 22 "no sound". The
// last entry also serves codes outside the table, see soundErrorString.
const char* const kErrorTexts[kErrorCount] = {
    "sound.c: No error",
    "sound.c: SOS driver not loaded",
    "sound.c: SOS invalid pointer",
    "sound.c: SOS detect initialized",
    "sound.c: SOS fail on file open",
    "sound.c: SOS memory fail",
    "sound.c: SOS invalid driver ID",
    "sound.c: SOS no driver found",
    "sound.c: SOS detection failure",
    "sound.c: SOS driver loaded",
    "sound.c: SOS invalid handle",
    "sound.c: SOS no handles",
    "sound.c: SOS paused",
    "sound.c: SOS not paused",
    "sound.c: SOS invalid data",
    "sound.c: SOS drv file fail",
    "sound.c: SOS invalid port",
    "sound.c: SOS invalid IRQ",
    "sound.c: SOS invalid DMA",
    "sound.c: SOS invalid DMA IRQ",
    "sound.c: no device",
    "sound.c: not initialized",
    "sound.c: no sound",
    "sound.c: function not supported",
    "sound.c: no buffers available",
    "sound.c: file not found",
    "sound.c: already playing",
    "sound.c: not playing",
    "sound.c: already paused",
    "sound.c: not paused",
    "sound.c: invalid handle",
    "sound.c: no memory available",
    "sound.c: unknown error",
};

// ---- Default hooks: the host's files by descriptor ----

// Opened through the file layer, which resolves the name beneath the game
// directory; the sound keeps a descriptor of its own.
int defaultOpen(const char* name, int) {
    if (!name) return -1;
    std::FILE* f = host::openFile(name, "rb");
    if (!f) return -1;
    // The duplicate keeps the file open after fclose closes the stream's own descriptor. The open
    // flags are not used here, as the stream is opened for reading only.
    const int fd = ::fcntl(::fileno(f), F_DUPFD_CLOEXEC, 0);
    std::fclose(f);
    return fd < 0 ? -1 : fd;
}

void defaultClose(int handle) {
    if (handle >= 0) ::close(handle);
}

int defaultRead(int handle, void* buffer, int count) {
    if (handle < 0 || count <= 0) return 0;
    const ssize_t got = ::read(handle, buffer, static_cast<size_t>(count));
    // A read error becomes 0 bytes, which the loaders treat as the end of the data.
    return got < 0 ? 0 : static_cast<int>(got);
}

int defaultWrite(int handle, const void* buffer, int count) {
    if (handle < 0 || count <= 0) return 0;
    const ssize_t put = ::write(handle, buffer, static_cast<size_t>(count));
    return put < 0 ? 0 : static_cast<int>(put);
}

int defaultSeek(int handle, int offset, int origin) {
    // Origin 1 is the current position, 2 the end, and any other value the start.
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    const off_t at = ::lseek(handle, offset, whence);
    // Positions that do not fit an int are reported as -1, the same as a failed seek.
    return at < 0 || at > INT_MAX ? -1 : static_cast<int>(at);
}

int defaultTell(int handle) { return defaultSeek(handle, 0, 1); }

// Tell, seek to the end, seek back.
int defaultLength(int handle) {
    const int here = defaultTell(handle);
    const int end = defaultSeek(handle, 0, 2);
    defaultSeek(handle, here, 0);
    return end;
}

const char* identityName(const char* name) { return name; }

SoundFileIO defaultFileIO() {
    SoundFileIO io;
    io.open = defaultOpen;
    io.close = defaultClose;
    io.read = defaultRead;
    io.write = defaultWrite;
    io.seek = defaultSeek;
    io.tell = defaultTell;
    io.length = defaultLength;
    // -1 stands for "no file" throughout: the load and delete paths close only handles that differ
    // from it.
    io.initialHandle = -1;
    return io;
}

// soundClose drops the device and sounds but leaves the hooks and default file functions in place;
// only soundReset puts the defaults back.
struct SoundState {
    bool initialised = false;
    int lastError = 0;
    std::unique_ptr<host::SoundDevice> device;
    int masterVolume = kMaxVolume;
    int slotCount = 0;
    int slotSize = 0;
    int rate = 0;
    SoundRecord* list = nullptr;
    SoundFileIO fileIO = defaultFileIO();
    SoundNameFn nameHook = identityName;
    SoundAllocFn allocate = std::malloc;
    SoundReallocFn reallocate = std::realloc;
    SoundFreeFn free = std::free;
    SoundPositionFn positionHook = nullptr;
    // Walks of the sound list (and calls that run callbacks) in progress; a
    // sound deleted meanwhile is unlinked and freed when the last ends.
    int walks = 0;
};

SoundState g_sound;

// Returns the code it stores, so a caller can record and return an error in one statement.
int setError(int code) {
    g_sound.lastError = code;
    return code;
}

// Keeps records deleted during a walk until the outermost walk ends.
class Walk {
public:
    // Walks nest: a callback inside soundUpdate may call soundDeleteAll, which opens another.
    Walk() { ++g_sound.walks; }
    ~Walk();
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
};

void freeRecord(SoundRecord* s) {
    // Unlinked first, because the links are inside the record. The destructor is called by hand
    // since soundAllocate builds the record with placement new in memory from the allocation hook.
    IList<SoundRecord>::unlink(g_sound.list, s);
    const SoundFreeFn release = g_sound.free;
    s->~SoundRecord();
    release(s);
}

Walk::~Walk() {
    // Only the outermost walk sweeps the list; an inner one would free records that an outer loop
    // still holds.
    if (--g_sound.walks > 0) return;
    for (SoundRecord* s = g_sound.list; s;) {
        SoundRecord* next = s->next;
        if (s->deleted) freeRecord(s);
        s = next;
    }
}

// Checks for the operations on a sound: 21 before soundInit, 22 without a
// sound (or one already deleted) or, when `needBuffer`, without a buffer.
int checkSound(SoundRecord* s, bool needBuffer) {
    if (!g_sound.initialised) return setError(kSoundErrNotInitialised);
    if (!s || s->deleted || (needBuffer && !s->buffer)) return setError(kSoundErrNoSound);
    return kSoundOk;
}

void* allocate(size_t bytes) { return g_sound.allocate ? g_sound.allocate(bytes) : nullptr; }

void release(void* block) {
    if (block && g_sound.free) g_sound.free(block);
}

void setFormat(host::WaveFormat& f, int channels, int bits, int rate) {
    f.channels = static_cast<u16>(channels);
    f.bits = static_cast<u16>(bits);
    f.rate = static_cast<u32>(rate);
}

int frameSize(const SoundRecord* s) { return static_cast<int>(s->desc.format.blockAlign()); }

// Returns null for results without a name here, so callers must check or pass only named ones.
const char* resultName(host::SoundResult r) {
    using R = host::SoundResult;
    switch (r) {
        case R::Unsupported:
            return "DSERR_UNSUPPORTED";
        case R::NoAggregation:
            return "DSERR_NOAGGREGATION";
        case R::OutOfMemory:
            return "DSERR_OUTOFMEMORY";
        case R::InvalidParam:
            return "DSERR_INVALIDPARAM";
        case R::Allocated:
            return "DSERR_ALLOCATED";
        case R::BadFormat:
            return "DSERR_BADFORMAT";
        case R::Uninitialized:
            return "DSERR_UNINITIALIZED";
        case R::InvalidCall:
            return "DSERR_INVALIDCALL";
        case R::PrioLevelNeeded:
            return "DSERR_PRIOLEVELNEEDED";
        default:
            return nullptr;
    }
}

bool setVolumeOf(SoundRecord* s) {
    // Scales the sound's own volume by the master volume: 16384 under a master of 16384 gives
    // 8192. The 64-bit product avoids overflow for large volumes. The sound must have a buffer.
    const int scaled = static_cast<int>(i64(s->volume) * g_sound.masterVolume / kMaxVolume);
    return host::succeeded(s->buffer->setVolume(soundVolumeToDecibels(scaled)));
}

// Locks `bytes` at `offset`, restoring a lost buffer once.
bool lockBuffer(SoundRecord* s, u32 offset, u32 bytes, host::SoundLock& out) {
    host::SoundResult r = s->buffer->lock(offset, bytes, false, out);
    if (r == host::SoundResult::BufferLost) {
        // The result of the restore is not looked at, since the second lock reports whether it
        // worked.
        s->buffer->restore();
        r = s->buffer->lock(offset, bytes, false, out);
    }
    return host::succeeded(r);
}

// Copies `count` bytes into the locked regions from `*at` on.
void copyToLock(host::SoundLock& lock, u32* at, const u8* bytes, u32 count) {
    // `*at` counts through both regions as if they were one. With a first region of 100 bytes,
    // `*at` 80 and 50 bytes to copy, 20 go to the end of the first region and 30 to the start of
    // the second, leaving `*at` at 130.
    if (*at < lock.firstBytes) {
        const u32 n = std::min(count, lock.firstBytes - *at);
        std::memcpy(lock.first + *at, bytes, n);
        *at += n;
        bytes += n;
        count -= n;
    }
    if (count == 0) return;
    if (!lock.second) {
        debug_printf(
            "Hm, no second write pointer, but buffer not big enough, this shouldn't happen\n");
        return;
    }
    const u32 inSecond = *at - lock.firstBytes;
    // The inner minimum keeps the unsigned subtraction from wrapping when `*at` is already past
    // the second region; the copy is then empty.
    const u32 n = std::min(count, lock.secondBytes - std::min(inSecond, lock.secondBytes));
    std::memcpy(lock.second + inSecond, bytes, n);
    *at += n;
}

int readHook(SoundRecord* s, void* buffer, int count) {
    if (count <= 0 || !s->io.read) return 0;
    const int got = s->io.read(s->file, buffer, count);
    // Whatever a hook returns, the result is usable as an index into the buffer: a negative error
    // code counts as 0 bytes.
    return std::clamp(got, 0, count);
}

int tellHook(SoundRecord* s) { return s->io.tell ? s->io.tell(s->file) : 0; }

void seekHook(SoundRecord* s, int offset) {
    if (s->io.seek) s->io.seek(s->file, offset, 0);
}

// Leaves the callback installed, so it can report each loop pass; the final end in soundContinue
// and soundDelete clears it first.
void callEnd(SoundRecord* s, int reason) {
    if (s->endCallback) s->endCallback(s->endData, reason);
}

// The load proper: the first fill of the buffer (whole, or the ring of a
// streamed sound). Also run by soundRewind for streamed sounds.
int loadData(SoundRecord* s) {
    const int length = s->io.length ? s->io.length(s->file) : 0;
    s->fileLength = length > 0 ? static_cast<u32>(length) : 0;
    u32 amount;
    if (s->type & kSoundTypeStreamed) {
        if (s->slotCount < 1 || s->slotSize < 1) return setError(kSoundErrUnknown);
        // The device buffer of a stream has to loop for its ring to go round, even when the sound
        // itself plays once. kSoundModeRingLoop marks that case, and the tests for the sound's own
        // loop exclude it.
        if (!(s->mode & kSoundModeLoop)) s->mode |= kSoundModeLoop | kSoundModeRingLoop;
        const u32 slot = static_cast<u32>(s->slotSize);
        const u64 ring = u64(s->slotCount) * slot;
        // At most the full ring, otherwise the file length rounded up to whole slots. With 4 slots
        // of 1000 bytes, a file of 10000 gives 4000 and a file of 2500 gives 3000.
        amount = s->fileLength > ring ? static_cast<u32>(ring)
                                      : (s->fileLength + slot - 1) / slot * slot;
    } else {
        s->type = (s->type & ~kSoundTypeStreamed) | kSoundTypeWhole;
        amount = s->fileLength;
    }

    u8* block = amount ? static_cast<u8*>(allocate(amount)) : nullptr;
    if (amount && !block) return setError(kSoundErrUnknown);
    host::mapPagesForWriting(block, amount);  // read, then padded: written whole
    const u32 got =
        static_cast<u32>(readHook(s, block, static_cast<int>(std::min<u32>(amount, INT_MAX))));
    if (got < amount) {
        // A sound that loops by itself is repeated from its start to fill the gap, so no silence
        // is heard at the seam. With 2500 bytes read of 3000, the first 500 are copied to the end.
        // Anything else is padded with zeros.
        const bool ownLoop = (s->mode & kSoundModeLoop) && !(s->mode & kSoundModeRingLoop);
        if (ownLoop && got > 0) {
            for (u32 at = got; at < amount; at += std::min(got, amount - at))
                std::memcpy(block + at, block, std::min(got, amount - at));
        } else {
            std::memset(block + got, 0, amount - got);
        }
    }

    // The buffer is made by the first load only.
    bool ok = true;
    if (!s->buffer) {
        // The buffer takes the format as it stands now, so the channel count has to be set before
        // the first load.
        s->desc.bytes = amount;
        ok = g_sound.device && host::succeeded(g_sound.device->createBuffer(s->desc, s->buffer));
    }
    // Into the buffer from its start: a rewound buffer that plays has its
    // write cursor ahead of the start.
    if (ok && amount) {
        host::SoundLock lock;
        ok = lockBuffer(s, 0, amount, lock);
        if (ok) {
            u32 at = 0;
            // Bounded by what was really locked.
            copyToLock(lock, &at, block, std::min(amount, lock.firstBytes + lock.secondBytes));
            ok = host::succeeded(s->buffer->unlock(lock));
        }
    }
    release(block);
    if (s->buffer) {
        // The ring may hold fewer slots than slotCount when the file is short: 3000 bytes in slots
        // of 1000 make 3. refill works with this count.
        const u32 ring = std::min(amount, s->buffer->size());
        s->ringSlots = s->slotSize > 0 ? static_cast<int>(ring / static_cast<u32>(s->slotSize)) : 0;
    }

    if (s->type & kSoundTypeWhole) {
        // All the data is in the buffer now. Clearing the handle keeps soundLoad and soundDelete
        // from closing it again.
        if (s->io.close && s->file != -1) s->io.close(s->file);
        s->file = -1;
    } else if (!s->slotBuffer) {
        // Made once and kept across rewinds; soundDelete releases it.
        s->slotBuffer = static_cast<u8*>(allocate(static_cast<size_t>(s->slotSize)));
        if (!s->slotBuffer) ok = false;
    }
    return setError(ok ? kSoundOk : kSoundErrUnknown);
}

// One slot of a streamed sound's data in its slot buffer: from the file,
// following the loop points, padded with silence. The whole slot is always
// produced: a read that comes up short ends in silence, never in the bytes
// the slot buffer held before.
void produceSlot(SoundRecord* s) {
    const int slot = s->slotSize;
    u8* out = s->slotBuffer;
    if (s->mode & kSoundModeExhausted) {
        std::memset(out, 0, static_cast<size_t>(slot));
        return;
    }
    // The bytes up to the loop end, when one is set.
    auto allowed = [s](int want) {
        if (s->loopEnd < 0) return want;
        // Never negative: past the loop end nothing more may be read, and the caller goes back to
        // the loop start.
        const i64 left = i64(s->loopEnd) - tellHook(s);
        return static_cast<int>(std::clamp<i64>(left, 0, want));
    };
    int have = readHook(s, out, allowed(slot));
    if (have < slot) {
        const bool ownLoop = (s->mode & kSoundModeLoop) && !(s->mode & kSoundModeRingLoop);
        if (ownLoop) {
            // A loop shorter than a slot may go round several times here. With slots of 1000 and a
            // loop of 300 bytes, one slot can use four passes or more.
            while (have < slot) {
                if (s->loopCount == 0) {
                    // The count is spent: no more loop; the rest of the
                    // file once.
                    s->loopEnd = -1;
                    // Without a loop end, `allowed` no longer limits reads, so the sound runs on
                    // past the old loop end.
                    s->loopStart = 0;
                    s->mode &= ~kSoundModeLoop;
                    have += readHook(s, out + have, slot - have);
                    break;
                }
                // A negative count is never lowered and so loops endlessly.
                if (s->loopCount > 0) --s->loopCount;
                seekHook(s, static_cast<int>(std::min<u32>(s->loopStart, INT_MAX)));
                // The callback may ask for this sound's deletion. soundDelete then only notes the
                // wish, because refill has set `refilling`.
                callEnd(s, kSoundLoopReason);
                const int want = allowed(slot - have);
                const int got = readHook(s, out + have, want);
                have += got;
                // Without this stop, an endless loop over an empty range would never leave the
                // while loop.
                if (want == 0 || got < want) break;  // nothing more to loop over
            }
        } else {
            // Set at the first short read, so later slots are pure silence and the file is not
            // read again.
            s->mode |= kSoundModeExhausted;
        }
        std::memset(out + have, 0, static_cast<size_t>(slot - have));
    }
}

// Refills the played slots of a streamed sound's ring.
void refill(SoundRecord* s) {
    if (s->mode & kSoundModeEnded) return;
    u32 play = 0, write = 0;
    if (!host::succeeded(s->buffer->cursors(play, write))) return;
    const u32 slotSize = static_cast<u32>(s->slotSize);
    const int slots = s->ringSlots;
    if (slots < 1) return;
    const u32 ring = u32(slots) * slotSize;
    // Keeps playSlot below the slot count even if the buffer is longer than the ring.
    play = std::min(play, ring - 1);

    // Distance since the last call, across the ring's end if need be: ring 4000, last 3500 and
    // play 500 give 1000. A full lap between two calls cannot be seen, so updates must come more
    // often than that.
    const u32 moved =
        play >= s->lastPlayCursor ? play - s->lastPlayCursor : ring - s->lastPlayCursor + play;
    s->bytesPlayed += moved;
    // Only sounds that play once end here. With a known length the end is when all file bytes have
    // been played; with an unknown one, when an earlier refill ran out of data. soundContinue acts
    // on kSoundModeEnded at its next call.
    if (s->mode & kSoundModeRingLoop) {
        if (!(s->type & kSoundTypeUnknownLength)) {
            if (s->bytesPlayed >= s->fileLength) s->mode |= kSoundModeEnded | kSoundModeExhausted;
        } else if (s->mode & kSoundModeExhausted) {
            s->mode |= kSoundModeEnded;
        }
    }
    s->lastPlayCursor = play;
    // Wraps the count into 1..fileLength for looping sounds: with a file of 1000, 2500 becomes
    // 500. It comes after the end test above, which needs the unwrapped count.
    if (s->fileLength > 0 && s->bytesPlayed > s->fileLength)
        s->bytesPlayed = (s->bytesPlayed - 1) % s->fileLength + 1;

    const int playSlot = static_cast<int>(play / slotSize);
    // Equal slots mean nothing has been played out yet; the slot under the play cursor is never
    // refilled.
    if (playSlot == s->nextSlot) return;
    // Slots from nextSlot up to, but not including, the playing one. With 4 slots, nextSlot 3 and
    // playSlot 1 the result is 2: slots 3 and 0.
    int free = playSlot > s->nextSlot ? playSlot - s->nextSlot : playSlot + slots - s->nextSlot;
    // Caps one refill at refillLimit bytes, rounded up to whole slots.
    if (u64(free) * slotSize >= s->refillLimit)
        free = static_cast<int>((u64(s->refillLimit) + slotSize - 1) / slotSize);
    // nextSlot stays put, so the free slots add up until a later call finds enough of them.
    if (free < s->minRefill) return;

    host::SoundLock lock;
    const u32 asked = static_cast<u32>(free) * slotSize;
    if (!lockBuffer(s, static_cast<u32>(s->nextSlot) * slotSize, asked, lock)) return;
    const u32 got = lock.firstBytes + lock.secondBytes;
    if (got != asked) {
        debug_printf("locked memory region not big enough, wanted %d (%d * %d), got %d (%d + %d)\n",
                     static_cast<int>(asked), free, s->slotSize, static_cast<int>(got),
                     static_cast<int>(lock.firstBytes), static_cast<int>(lock.secondBytes));
        // Only whole slots are written, so a partly locked slot is left out.
        const int fits = static_cast<int>(got / slotSize);
        debug_printf("Resetting readBuffers from %d to %d\n", free, fits);
        free = fits;
        if (free < s->minRefill) {
            debug_printf("No longer above read buffer size, returning\n");
            s->buffer->unlock(lock);
            return;
        }
    }
    // While this is set, soundDelete defers its work. Otherwise a loop callback could free the
    // slot buffer and the device buffer in the middle of the copy.
    s->refilling = true;
    u32 at = 0;
    for (int i = 0; i < free; ++i) {
        produceSlot(s);
        copyToLock(lock, &at, s->slotBuffer, slotSize);
    }
    s->refilling = false;
    s->buffer->unlock(lock);
    s->nextSlot = playSlot;
}

}  // namespace

// ---- Hooks ----

void soundSetMemoryFuncs(SoundAllocFn allocate, SoundReallocFn reallocate, SoundFreeFn free) {
    // Records already made keep being freed by the hook that made them
    // only when it stays; the game sets the hooks before soundInit.
    if (allocate) g_sound.allocate = allocate;
    if (reallocate) g_sound.reallocate = reallocate;
    if (free) g_sound.free = free;
}

int soundSetNameFunc(SoundNameFn hook) {
    // Null puts the unchanged name back.
    g_sound.nameHook = hook ? hook : identityName;
    return setError(kSoundOk);
}

int soundSetDefaultFileIO(SoundOpenFn open, SoundCloseFn close, SoundReadFn read,
                          SoundWriteFn write, SoundSeekFn seek, SoundTellFn tell,
                          SoundLengthFn length) {
    // A null argument keeps the current function. Each sound copies the set in soundAllocate, so a
    // change here affects only sounds allocated later.
    SoundFileIO& io = g_sound.fileIO;
    if (open) io.open = open;
    if (close) io.close = close;
    if (read) io.read = read;
    if (write) io.write = write;
    if (seek) io.seek = seek;
    if (tell) io.tell = tell;
    if (length) io.length = length;
    return setError(kSoundOk);
}

const SoundFileIO& soundGetDefaultFileIO() { return g_sound.fileIO; }

void soundSetPositionHook(SoundPositionFn hook) { g_sound.positionHook = hook; }

// ---- The device ----

int soundInit(int slotCount, int slotSize, int rate) {
    // A second call starts afresh, deleting all sounds of the first.
    if (g_sound.initialised) soundClose();
    host::removeFile("sound3d.txt");

    // Prefers a 3D device and falls back to the plain one.
    std::unique_ptr<host::SoundDevice> device = host::soundSystem().open3D();
    if (!device && !host::succeeded(host::soundSystem().open(device))) device.reset();
    if (!device) return setError(kSoundErrDetection);
    if (!host::succeeded(device->setCooperativeLevel(true))) return setError(kSoundErrUnknown);

    g_sound.device = std::move(device);
    g_sound.slotCount = slotCount;
    g_sound.slotSize = slotSize;
    g_sound.rate = rate;
    g_sound.initialised = true;

    const host::SoundResult made = g_sound.device->createPrimary();
    if (!host::succeeded(made)) {
        if (const char* name = resultName(made); name && made != host::SoundResult::InvalidCall &&
                                                 made != host::SoundResult::PrioLevelNeeded)
            debug_printf("%s:%s\n", "CreateSoundBuffer", name);
        // Without a primary buffer the whole program ends; soundInit does not return an error for
        // it.
        host::exitProcess(1);
    }
    u32 caps = 0;
    if (host::succeeded(g_sound.device->capabilities(caps))) {
        host::WaveFormat primary;
        setFormat(primary, (caps & host::kSoundCapsPrimaryStereo) ? 2 : 1,
                  (caps & host::kSoundCapsPrimary16Bit) ? 16 : 8, rate);
        const host::SoundResult r = g_sound.device->setPrimaryFormat(primary);
        if (!host::succeeded(r)) {
            using R = host::SoundResult;
            // Each result listed here has a name in resultName, so no null reaches the format
            // string. A refused format is only logged and the set-up carries on.
            if (r == R::Unsupported || r == R::OutOfMemory || r == R::InvalidParam ||
                r == R::InvalidCall || r == R::PrioLevelNeeded || r == R::BadFormat)
                debug_printf("%s:%s\n", "SetFormat", resultName(r));
        }
    }
    g_sound.masterVolume = kMaxVolume;
    // The 3D listener: no back-end has one, so nothing is placed.
    return setError(kSoundOk);
}

void soundClose() {
    // Sounds go before the device, as their buffers were made by it.
    if (g_sound.list) soundDeleteAll();
    if (g_sound.device) g_sound.device->releasePrimary();
    g_sound.device.reset();
    g_sound.initialised = false;
    g_sound.lastError = kSoundOk;
}

bool soundIsInitialised() { return g_sound.initialised; }

host::SoundDevice* soundDevice() { return g_sound.initialised ? g_sound.device.get() : nullptr; }

// ---- Sounds ----

SoundRecord* soundAllocate(u32 type, u32 mode) {
    if (!g_sound.initialised) {
        setError(kSoundErrNotInitialised);
        return nullptr;
    }
    void* memory = allocate(sizeof(SoundRecord));
    if (!memory) {
        setError(kSoundErrUnknown);
        return nullptr;
    }
    std::memset(memory, 0, sizeof(SoundRecord));
    // Built in place because the memory comes from the hook; freeRecord undoes this in two steps,
    // destructor and then free hook.
    SoundRecord* s = new (memory) SoundRecord();
    s->io = g_sound.fileIO;
    s->file = g_sound.fileIO.initialHandle;
    // Mono until soundSetChannels says otherwise.
    setFormat(s->desc.format, 1, (mode & kSoundMode16Bit) ? 16 : 8, g_sound.rate);
    s->mode = mode | kSoundModeVolume;
    u32 flags = host::kSoundBufAccurateCursor | host::kSoundBufVolume;
    // 3D and panning exclude each other; a sound that asks for both gets 3D only.
    if (mode & kSoundMode3D)
        flags |= host::kSoundBuf3D;
    else if (mode & kSoundModePan)
        flags |= host::kSoundBufPan;
    if (mode & kSoundModeFrequency) flags |= host::kSoundBufFrequency;
    s->desc.flags = flags;
    s->type = type;
    if (type & kSoundTypeLoopForever) {
        s->mode |= kSoundModeLoop;
        // -1 is the endless count, which produceSlot does not lower.
        s->loopCount = -1;
    }
    s->slotCount = g_sound.slotCount;
    s->slotSize = g_sound.slotSize;
    // By default one refill may cover the whole ring. It is worked out from the geometry given to
    // soundInit, and soundSetReadBuffers does not change it.
    s->refillLimit =
        static_cast<u32>(std::max(0, g_sound.slotCount) * std::max(0, g_sound.slotSize));
    IList<SoundRecord>::pushFront(g_sound.list, s);
    setError(kSoundOk);
    return s;
}

int soundSetReadBuffers(SoundRecord* s, int slotCount, int slotSize) {
    // Meant for the time between soundAllocate and the first soundLoad.
    if (const int e = checkSound(s, false)) return e;
    // The first load made the ring and the slot buffer for this geometry,
    // and later loads keep them: a new geometry would overrun them.
    if (s->buffer || s->slotBuffer) {
        debug_printf("soundSetReadBuffers: sound already loaded, ring kept at %d x %d\n",
                     s->slotCount, s->slotSize);
        return setError(kSoundErrNotSupported);
    }
    // A count or size below 1 would leave no ring (or divide by zero).
    if (slotCount >= 1) s->slotCount = slotCount;
    if (slotSize >= 1) s->slotSize = slotSize;
    return setError(kSoundOk);
}

int soundSetChannels(SoundRecord* s, int code) {
    if (const int e = checkSound(s, false)) return e;
    // Other codes are accepted but leave the channel count as it is. Takes effect only before the
    // first load, which creates the buffer with this format.
    if (code == kSoundStereo) s->desc.format.channels = 2;
    return setError(kSoundOk);
}

int soundSetFileIO(SoundRecord* s, SoundOpenFn open, SoundCloseFn close, SoundReadFn read,
                   SoundWriteFn write, SoundSeekFn seek, SoundTellFn tell, SoundLengthFn length) {
    // Overrides the functions for this sound alone; null arguments keep those copied at
    // allocation. The new set also applies to a file that is already open.
    if (const int e = checkSound(s, false)) return e;
    if (open) s->io.open = open;
    if (close) s->io.close = close;
    if (read) s->io.read = read;
    if (write) s->io.write = write;
    if (seek) s->io.seek = seek;
    if (tell) s->io.tell = tell;
    if (length) s->io.length = length;
    return setError(kSoundOk);
}

int soundLoad(SoundRecord* s, const char* name) {
    if (const int e = checkSound(s, false)) return e;
    // A file still open from an earlier load is done with.
    if (s->file != -1 && s->io.close) s->io.close(s->file);
    s->file = -1;
    // The hook may map the name to another one before it is opened.
    const char* mapped = g_sound.nameHook ? g_sound.nameHook(name) : name;
    s->file = s->io.open ? s->io.open(mapped, kOpenFlags) : -1;
    if (s->file == -1) return setError(kSoundErrFileNotFound);
    return loadData(s);
}

int soundPlay(SoundRecord* s) {
    if (const int e = checkSound(s, true)) return e;
    // A sound that has run to its end starts over. For a stream this also reloads the ring, which
    // holds silence or old data by now.
    if (s->state & kSoundStateDone) soundRewind(s);
    // A volume set before the load had no buffer to go to and is applied here.
    setVolumeOf(s);
    if (!host::succeeded(s->buffer->play((s->mode & kSoundModeLoop) != 0)))
        return setError(kSoundErrUnknown);
    // The next refill starts counting at the slot now under the play cursor, so only slots played
    // from here on are replaced.
    u32 play = 0, write = 0;
    if (host::succeeded(s->buffer->cursors(play, write)) && s->slotSize > 0)
        s->nextSlot = static_cast<int>(play / static_cast<u32>(s->slotSize));
    s->state |= kSoundStatePlaying;
    return setError(kSoundOk);
}

int soundStop(SoundRecord* s) {
    if (const int e = checkSound(s, true)) return e;
    // A paused sound is not in the playing state either, so stopping it gives this error too.
    if (!(s->state & kSoundStatePlaying)) return setError(kSoundErrNotPlaying);
    if (!host::succeeded(s->buffer->stop())) return setError(kSoundErrUnknown);
    s->state &= ~kSoundStatePlaying;
    return setError(kSoundOk);
}

int soundPause(SoundRecord* s) {
    if (const int e = checkSound(s, true)) return e;
    if (s->state & kSoundStatePaused) return setError(kSoundErrAlreadyPaused);
    if (!(s->state & kSoundStatePlaying)) return setError(kSoundErrNotPlaying);
    u32 play = 0, write = 0;
    if (!host::succeeded(s->buffer->cursors(play, write))) return setError(kSoundErrUnknown);
    // Read before the stop below; soundResume sets the buffer back to it.
    s->pausePosition = play;
    // soundStop clears the playing bit, so a paused sound has the paused bit alone. soundResume
    // checks for just that.
    s->state |= kSoundStatePaused;
    return soundStop(s);
}

int soundResume(SoundRecord* s) {
    if (const int e = checkSound(s, true)) return e;
    if ((s->state & kSoundStatePlaying) || !(s->state & kSoundStatePaused))
        return setError(kSoundErrNotPaused);
    if (!host::succeeded(s->buffer->setPosition(s->pausePosition)))
        return setError(kSoundErrUnknown);
    s->pausePosition = 0;
    // Cleared before soundPlay, since soundContinue refuses a sound that is still marked as
    // paused.
    s->state &= ~kSoundStatePaused;
    return soundPlay(s);
}

int soundPauseAll() {
    Walk walk;
    for (SoundRecord* s = g_sound.list; s; s = s->next) {
        if (s->deleted) continue;
        // Sounds that are not playing fail here and are merely logged; the call as a whole still
        // succeeds. Code -1 asks for the text of the error just stored.
        if (soundPause(s) != kSoundOk) debug_printf("soundPauseAll: %s\n", soundErrorString(-1));
    }
    return setError(kSoundOk);
}

int soundResumeAll() {
    Walk walk;
    for (SoundRecord* s = g_sound.list; s; s = s->next)
        if (!s->deleted) soundResume(s);
    return setError(kSoundOk);
}

int soundRewind(SoundRecord* s) {
    if (const int e = checkSound(s, true)) return e;
    int loaded = kSoundOk;
    // The ring of a stream holds data from further on, so the file goes back to its start and the
    // ring is filled again. A whole sound only needs its play position moved.
    if (s->type & kSoundTypeStreamed) {
        seekHook(s, 0);
        s->nextSlot = 0;
        s->lastPlayCursor = 0;
        s->bytesPlayed = 0;
        // With these left set, refill would return at once and produceSlot would give only
        // silence.
        s->mode &= ~(kSoundModeEnded | kSoundModeExhausted);
        if (!host::succeeded(s->buffer->setPosition(0))) return setError(kSoundErrUnknown);
        loaded = loadData(s);
    } else if (!host::succeeded(s->buffer->setPosition(0))) {
        return setError(kSoundErrUnknown);
    }
    s->state &= ~kSoundStateDone;
    return setError(loaded);
}

int soundDelete(SoundRecord* s) {
    if (!g_sound.initialised) return setError(kSoundErrNotInitialised);
    if (!s) return setError(kSoundErrNoSound);
    // Deleting twice is not an error, which is why checkSound is not used here.
    if (s->deleted) return setError(kSoundOk);
    if (s->refilling) {
        // A loop callback inside the refill: the deletion waits for it.
        s->deleteWanted = true;
        return setError(kSoundOk);
    }
    // Keeps the record alive while the callbacks below run. Outside any other walk it is freed
    // when this function returns, and the caller's pointer is then dead.
    Walk walk;
    // Set before the callbacks, so that calls they make on this sound are turned away by
    // checkSound.
    s->deleted = true;
    if (s->file != -1 && s->io.close) s->io.close(s->file);
    s->file = -1;
    if (s->buffer) {
        if (s->state & kSoundStatePlaying) s->buffer->stop();
        if (s->endCallback) {
            const SoundEndFn end = s->endCallback;
            // Cleared before the call, so the callback runs once even if it comes back here.
            s->endCallback = nullptr;
            end(s->endData, kSoundEndReason);
        }
        s->buffer.reset();
    }
    if (s->deleteCallback) {
        const SoundDeleteFn gone = s->deleteCallback;
        // Same order as above. By now the file is closed and the device buffer gone, but the
        // record can still be read.
        s->deleteCallback = nullptr;
        gone(s->deleteData);
    }
    release(s->slotBuffer);
    s->slotBuffer = nullptr;
    return setError(kSoundOk);
}

int soundDeleteAll() {
    // soundDelete only marks the records while this walk lasts, so s->next stays valid in the
    // loop.
    Walk walk;
    for (SoundRecord* s = g_sound.list; s; s = s->next)
        if (!s->deleted) soundDelete(s);
    return setError(kSoundOk);
}

int soundContinue(SoundRecord* s) {
    if (const int e = checkSound(s, true)) return e;
    if (!(s->state & kSoundStatePlaying) || (s->state & kSoundStatePaused))
        return setError(kSoundErrNotPlaying);
    if (s->state & kSoundStateDone) return setError(kSoundErrUnknown);
    u32 status = 0;
    if (!host::succeeded(s->buffer->status(status))) return setError(kSoundErrUnknown);

    // The callbacks below may delete the sound; the walk keeps `s` readable for the checks that
    // follow them.
    Walk walk;
    const u32 running = host::kSoundStatusPlaying | host::kSoundStatusLooping;
    // A stream that has played out has kSoundModeEnded set although its looping buffer still runs,
    // so the device status alone would not show the end.
    if (!(s->mode & kSoundModeEnded) && (status & running)) {
        if (s->type & kSoundTypeStreamed) {
            refill(s);
            // Carries out a deletion that a loop callback asked for during the refill.
            if (s->deleteWanted) {
                s->deleteWanted = false;
                soundDelete(s);
                return setError(kSoundOk);
            }
            if ((s->mode & kSoundMode3D) && g_sound.positionHook) g_sound.positionHook(s);
        }
        return setError(kSoundOk);
    }

    // The sound has ended.
    if (s->endCallback) {
        const SoundEndFn end = s->endCallback;
        // Cleared first, so a new callback installed from inside this one is kept.
        s->endCallback = nullptr;
        end(s->endData, kSoundEndReason);
    }
    if (s->deleted) return setError(kSoundOk);  // the callback deleted it
    if (s->type & kSoundTypeAutoDelete) {
        soundDelete(s);
        return setError(kSoundOk);
    }
    // Makes the next soundPlay rewind first.
    s->state |= kSoundStateDone;
    // The rewind clears kSoundStateDone again and leaves the sound ready at its start.
    if (s->mode & kSoundMode3D) soundRewind(s);
    // Silences a stream's ring, which would otherwise go on looping, and clears the playing bit so
    // that later updates skip the sound.
    soundStop(s);
    return setError(kSoundOk);
}

void soundUpdate() {
    // Keeps `next` valid even if a callback deletes that sound too. Errors of sounds that are not
    // playing are ignored, but they do replace the last error.
    Walk walk;
    for (SoundRecord* s = g_sound.list; s;) {
        SoundRecord* next = s->next;
        if (!s->deleted) soundContinue(s);
        s = next;
    }
}

int soundVolume(SoundRecord* s, int volume) {
    if (const int e = checkSound(s, false)) return e;
    // Stored even without a buffer; soundPlay applies it later.
    s->volume = volume;
    if (s->buffer && !setVolumeOf(s)) return setError(kSoundErrUnknown);
    return setError(kSoundOk);
}

int soundVolumeToDecibels(int volume) {
    // The unsigned comparison also catches negative volumes, which count as full volume.
    if (static_cast<unsigned>(volume) > unsigned(kMaxVolume)) volume = kMaxVolume;
    if (volume == 0) return -10000;
    // In hundredths of a decibel: each halving of the volume costs about 1000. 32767 gives 0 and
    // 16384 gives -999; values below 32 reach the floor of -10000. Zero is handled above because
    // it would divide by zero.
    const double db = -1000.0 * std::log2(double(kMaxVolume) / volume);
    return static_cast<int>(std::clamp(db, -10000.0, 0.0));
}

int soundPan(SoundRecord* s, int pan) {
    if (const int e = checkSound(s, true)) return e;
    // Maps the low 16 bits to -10000..10000: 0 is -10000, 32768 is 0 and 65535 is 10000.
    const int value = static_cast<int>(i64(pan & 0xFFFF) * 20000 / 65535) - 10000;
    if (!host::succeeded(s->buffer->setPan(value))) return setError(kSoundErrUnknown);
    return setError(kSoundOk);
}

int soundSetMasterVolume(int volume) {
    if (volume < 0 || volume > kMaxVolume) return setError(kSoundErrUnknown);
    g_sound.masterVolume = volume;
    Walk walk;
    for (SoundRecord* s = g_sound.list; s; s = s->next)
        if (!s->deleted) soundVolume(s, s->volume);
    return setError(kSoundOk);
}

int soundSetLooping(SoundRecord* s, u16 count) {
    if (const int e = checkSound(s, false)) return e;
    // The count is a signed 16-bit number: 0xFFFF (-1) loops endlessly.
    const int n = static_cast<i16>(count);
    if (n == 0) {
        s->mode &= ~kSoundModeLoop;
        s->loopCount = 0;
        s->loopStart = 0;
        s->loopEnd = -1;
    } else {
        s->mode |= kSoundModeLoop;
        // Every negative count becomes -1, so 0xFFFE loops endlessly as well.
        s->loopCount = n > 0 ? n : -1;
    }
    return setError(kSoundOk);
}

int soundSetLoop(SoundRecord* s, int count, int startFrame, int lengthFrames) {
    if (const int e = checkSound(s, false)) return e;
    // The frame size depends on the channels and bits set so far, so soundSetChannels has to come
    // first.
    const i64 frame = frameSize(s);
    s->mode |= kSoundModeLoop;
    s->loopCount = count;
    // Loop points are kept in bytes. For 4-byte frames, start 100 and length 50 give 400 and 600.
    // Only produceSlot follows them; a whole sound loops over its entire buffer.
    s->loopStart = static_cast<u32>(std::clamp<i64>(i64(startFrame) * frame, 0, INT_MAX));
    s->loopEnd = lengthFrames == -1 ? -1
                                    : static_cast<int>(std::clamp<i64>(
                                          (i64(startFrame) + lengthFrames) * frame, 0, INT_MAX));
    return setError(kSoundOk);
}

int soundSetCallback(SoundRecord* s, SoundEndFn callback, void* data) {
    if (const int e = checkSound(s, false)) return e;
    // Called with kSoundLoopReason at each loop pass of a stream and once with kSoundEndReason.
    // After that it is cleared and has to be set again for another play.
    s->endCallback = callback;
    s->endData = data;
    return setError(kSoundOk);
}

int soundSetDeleteCallback(SoundRecord* s, SoundDeleteFn callback, void* data) {
    if (const int e = checkSound(s, false)) return e;
    // Called once, from soundDelete, after the end callback.
    s->deleteCallback = callback;
    s->deleteData = data;
    return setError(kSoundOk);
}

int soundSetGroup(SoundRecord* s, int group) {
    if (const int e = checkSound(s, true)) return e;
    s->group = group;
    return setError(kSoundOk);
}

int soundIsPlaying(SoundRecord* s) {
    // An error reads as "not playing"; soundLastError tells the two apart. On success the value is
    // the state bit itself, not necessarily 1.
    if (checkSound(s, true)) return 0;
    setError(kSoundOk);
    return static_cast<int>(s->state & kSoundStatePlaying);
}

int soundIsDone(SoundRecord* s) {
    if (checkSound(s, true)) return 0;
    setError(kSoundOk);
    return static_cast<int>(s->state & kSoundStateDone);
}

int soundIsPaused(SoundRecord* s) {
    if (checkSound(s, true)) return 0;
    setError(kSoundOk);
    return static_cast<int>(s->state & kSoundStatePaused);
}

u32 soundTestMode(SoundRecord* s, u32 mask) {
    if (checkSound(s, true)) return 0;
    setError(kSoundOk);
    // Returns the matching bits, so with several bits in the mask a nonzero result means at least
    // one is set.
    return s->mode & mask;
}

u32 soundTestType(SoundRecord* s, u32 mask) {
    if (checkSound(s, true)) return 0;
    setError(kSoundOk);
    return s->type & mask;
}

const char* soundErrorString(int code) {
    if (code == -1) code = g_sound.lastError;
    // Codes outside the table get the "unknown error" text.
    if (code < 0 || code >= kErrorCount) code = kErrorCount - 1;
    return kErrorTexts[code];
}

int soundLastError() { return g_sound.lastError; }

// During a walk this may be a record already marked as deleted.
SoundRecord* soundFirst() { return g_sound.list; }

void soundReset() {
    // With the count at zero, the deletions in soundClose free their records at once. For that
    // reason this must be called outside any walk or callback.
    g_sound.walks = 0;
    if (g_sound.initialised) soundClose();
    g_sound = SoundState{};
}
