/*
 * Gives the sound layer its file access: small handles onto database files, read either as they
 * are or through a decoder that delivers sample bytes on the fly. The name hook decides at open
 * time which kind a file is, and may rewrite its name. A decoded stream runs only forwards, so a
 * seek is done by reading and discarding bytes, after a fresh start when the target is not ahead.
 * Handles index one shared table, whose closed slots are used again.
 */
#include "media/audio.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/files/openmode.h"
#include "media/audiodec.h"
#include "media/sound.h"

namespace {

constexpr int kForwardPiece = 1024;
constexpr int kRestartPiece = 4096;

struct AudioState {
    std::vector<AudioEntry> entries;
    AudioNameHook nameHook = audioRawName;
};

AudioState g_audio;

// A handle is the slot number plus one, so 0 and negative values are refused, as is a closed slot.
// The pointer is good only until AudioOpen grows the table.
AudioEntry* entryAt(int handle) {
    if (handle < 1 || static_cast<size_t>(handle) > g_audio.entries.size()) return nullptr;
    AudioEntry& e = g_audio.entries[static_cast<size_t>(handle) - 1];
    return (e.flags & kAudioInUse) ? &e : nullptr;
}

// Most significant byte first. *ok is only ever cleared, so a caller can chain reads and test it
// once.
u32 readBe32(DbFile* file, bool* ok) {
    u8 b[4];
    if (db_fread(b, 1, 4, file) != 4) {
        *ok = false;
        return 0;
    }
    return (u32(b[0]) << 24) | (u32(b[1]) << 16) | (u32(b[2]) << 8) | u32(b[3]);
}

void freePrefix(AudioEntry& e) {
    if (e.prefix) TRACKED_FREE(e.prefix);
    e.prefix = nullptr;
    e.prefixLength = 0;
    e.prefixPosition = 0;
}

// Reads the optional wrapper from the file's start and opens the decoder
// after it. The prefix length comes from the file: one that does not fit
// in it fails the open (with the open's failure line) before anything is
// allocated.
bool openStream(AudioEntry& e, const char* name) {
    freePrefix(e);
    db_fseek(e.file, 0, 0);
    bool ok = true;
    const u32 tag = readBe32(e.file, &ok);
    if (ok && tag == kAudioWrapperTag) {
        const u32 length = readBe32(e.file, &ok);
        const long size = db_filelength(e.file);
        // Tag and length take 8 bytes, so a 100-byte file can hold a prefix of at most 92.
        if (!ok || size < 8 || length > u32(size - 8)) {
            debug_printf("AudioOpen: Couldn't open %s for read\n", name);
            return false;
        }
        if (length > 0) {
            e.prefix = static_cast<u8*>(TRACKED_MALLOC(length));
            if (db_fread(e.prefix, 1, length, e.file) != length) {
                debug_printf("AudioOpen: Couldn't open %s for read\n", name);
                freePrefix(e);
                return false;
            }
        }
        e.prefixLength = length;
    } else {
        // Without the tag, the bytes just read belong to the stream itself, so the decoder must
        // start from 0 again.
        db_fseek(e.file, 0, 0);
    }
    u32 samples = 0;
    e.decoder = audioDecoderOpen(audioDecoderFileRead, e.file, &e.channels, &e.rate, &samples);
    // A stream the decoder refuses reads as nothing.
    e.length = e.decoder ? samples * 2 : 0;
    e.position = 0;
    return true;
}

void closeEntry(AudioEntry& e) {
    if (e.file) db_fclose(e.file);
    if (e.decoder) audioDecoderClose(e.decoder);
    freePrefix(e);
    e = AudioEntry{};
}

// Decodes and drops up to `count` bytes in pieces; stops when the decoder
// delivers nothing.
void drop(int handle, u32 count, int piece) {
    // Going through AudioRead keeps the position and the prefix overlay in step with the bytes
    // dropped.
    std::vector<u8> scratch(static_cast<size_t>(piece));
    while (count > 0) {
        const int want = static_cast<int>(std::min<u32>(count, static_cast<u32>(piece)));
        const int got = AudioRead(handle, scratch.data(), want);
        if (got <= 0) break;
        count -= static_cast<u32>(got);
    }
}

}  // namespace

int audioRawName(char* name) {
    if (!name) return 0;
    // Needs room for "raw" and the terminator after the dot: in 64 bytes the dot may stand at
    // index 59 at the latest. A name without a dot stays as it is. The result 0 marks the file as
    // not packed.
    char* dot = std::strrchr(name, '.');
    if (dot && static_cast<size_t>(dot - name) + 4 < size_t(kAudioNameSize))
        std::strcpy(dot + 1, "raw");
    return 0;
}

int audioDecoderFileRead(void* file, void* buffer, int count) {
    if (!file || count <= 0) return 0;
    return static_cast<int>(
        db_fread(buffer, 1, static_cast<size_t>(count), static_cast<DbFile*>(file)));
}

void audioInit(AudioNameHook hook) {
    // Closes what was opened under the previous hook before the new one takes over.
    audioExit();
    g_audio.nameHook = hook ? hook : audioRawName;
    soundSetDefaultFileIO(AudioOpen, AudioClose, AudioRead, AudioWrite, AudioSeek, AudioTell,
                          AudioFileLength);
}

void audioExit() {
    for (AudioEntry& e : g_audio.entries)
        if (e.flags & kAudioInUse) closeEntry(e);
    g_audio.entries.clear();
    g_audio.entries.shrink_to_fit();
}

int AudioOpen(const char* name, int flags) {
    // The name hook works in a 64-byte buffer: a longer name is refused.
    if (!name || std::strlen(name) >= size_t(kAudioNameSize)) {
        debug_printf("AudioOpen: Couldn't open %s for read\n", name ? name : "");
        return -1;
    }
    char buffer[kAudioNameSize];
    std::strcpy(buffer, name);
    const bool packed = g_audio.nameHook && g_audio.nameHook(buffer) != 0;
    // The hook may have filled the buffer to its last byte; the name must still end inside it.
    buffer[kAudioNameSize - 1] = '\0';

    DbFile* file = db_fopen(buffer, openModeOf(flags).text);
    if (!file) {
        debug_printf("AudioOpen: Couldn't open %s for read\n", buffer);
        return -1;
    }
    size_t slot = 0;
    while (slot < g_audio.entries.size() && (g_audio.entries[slot].flags & kAudioInUse)) ++slot;
    if (slot == g_audio.entries.size()) g_audio.entries.emplace_back();
    // Taken only after the table has grown, since growth moves the entries.
    AudioEntry& e = g_audio.entries[slot];
    e = AudioEntry{};
    e.file = file;
    e.flags = kAudioInUse;
    if (!packed) {
        const long length = db_filelength(file);
        e.length = length > 0 ? static_cast<u32>(length) : 0;
    } else {
        e.flags |= kAudioPacked;
        if (!openStream(e, buffer)) {
            closeEntry(e);
            return -1;
        }
    }
    return static_cast<int>(slot) + 1;
}

void AudioClose(int handle) {
    if (AudioEntry* e = entryAt(handle)) closeEntry(*e);
}

int AudioRead(int handle, void* destination, int count) {
    AudioEntry* e = entryAt(handle);
    if (!e || !destination || count <= 0) return 0;
    if (!(e->flags & kAudioPacked)) {
        const int got =
            static_cast<int>(db_fread(destination, 1, static_cast<size_t>(count), e->file));
        e->position += static_cast<u32>(got);
        return got;
    }
    if (!e->decoder) return 0;
    // A negative decoder result counts as nothing read.
    const int got = std::clamp(audioDecoderRead(e->decoder, destination, count), 0, count);
    // The stored prefix over the first bytes delivered, never past them.
    if (e->prefixPosition < e->prefixLength) {
        const u32 n = std::min(e->prefixLength - e->prefixPosition, static_cast<u32>(got));
        std::memcpy(destination, e->prefix + e->prefixPosition, n);
        e->prefixPosition += n;
    }
    e->position += static_cast<u32>(got);
    return got;
}

int AudioWrite(int, const void*, int) {
    debug_printf("AudioWrite should never be called\n");
    return 0;
}

int AudioSeek(int handle, int offset, int origin) {
    AudioEntry* e = entryAt(handle);
    if (!e) return -1;
    // Worked out in 64 bits so that position plus offset cannot wrap before it is clamped. Origin
    // 1 counts from the current position, 2 from the end, anything else from the start.
    i64 target = offset;
    if (origin == 1)
        target += e->position;
    else if (origin == 2)
        target += e->length;
    target = std::clamp<i64>(target, 0, 0xFFFFFFFF);
    if (!(e->flags & kAudioPacked)) {
        // The database's own result (0 or -1), as the sound layer expects.
        const int result = db_fseek(e->file, offset, origin);
        e->position = static_cast<u32>(target);
        return result;
    }
    if (target > e->position) {
        // From 5000 to 8000 this drops 3000 bytes as 1024, 1024 and 952. If the stream ends
        // sooner, the position returned is the one really reached.
        drop(handle, static_cast<u32>(target - e->position), kForwardPiece);
    } else {
        // Back to the start (also for the current position): a new decoder.
        if (e->decoder) audioDecoderClose(e->decoder);
        // Cleared first because openStream can fail before it sets a new decoder, and the closed
        // one must not be used again.
        e->decoder = nullptr;
        if (!openStream(*e, "")) e->length = 0;
        // openStream has put the position back to 0, so the whole target is the distance to drop.
        drop(handle, static_cast<u32>(target), kRestartPiece);
    }
    return static_cast<int>(std::min<u32>(e->position, 0x7FFFFFFF));
}

int AudioTell(int handle) {
    AudioEntry* e = entryAt(handle);
    // Held to the largest int, so that a large position cannot be mistaken for the -1 of a bad
    // handle.
    return e ? static_cast<int>(std::min<u32>(e->position, 0x7FFFFFFF)) : -1;
}

int AudioFileLength(int handle) {
    AudioEntry* e = entryAt(handle);
    return e ? static_cast<int>(std::min<u32>(e->length, 0x7FFFFFFF)) : -1;
}

const AudioEntry* audioEntry(int handle) { return entryAt(handle); }

void audioReset() {
    // Entries must be closed before the state is replaced, or their files and decoders would be
    // lost. Unlike audioExit, this also restores the default name hook.
    audioExit();
    g_audio = AudioState{};
}
