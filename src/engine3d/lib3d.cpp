/*
 * Keeps one shared state object holding the functions through which the 3D library allocates
 * memory, reads files, prints and loads pictures, and forwards each library call to whichever
 * function is installed. Without a game, memory comes from the C allocator and files from a small
 * table of streams. The same state serves renderer start-up: renderInit installs the memory
 * functions, renderInitModules starts the modules and returns a failure mask, renderErrorText
 * turns that mask into text, and renderExit shuts the modules down. Nothing is locked, and the
 * print and error buffers are reused by the next call.
 */
#include "engine3d/lib3d.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine3d/light.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/texture.h"
#include "host/files.h"
#include "host/process.h"
#include "krx/gfx/color.h"

namespace {

// Declared ahead because the initialisers of Lib3dState name these functions, while the host file
// functions in turn need g_lib3d.
void* defaultMalloc(size_t size, const char* file, int line);
void* defaultRealloc(void* block, size_t size, const char* file, int line);
void defaultFree(void* block, const char*, int) { std::free(block); }

int hostOpen(const char* name, int flags);
int hostClose(int handle);
int hostRead(int handle, void* buffer, int size);
int hostSeek(int handle, i32 offset, int origin);
int hostWrite(int handle, const void* buffer, int size);
i32 hostTell(int handle);

// Handles run from 1 to 32; with all slots taken, hostOpen returns -1.
constexpr int kHostFiles = 32;

// Every member has its default here, so a fresh Lib3dState{} is the full standalone set-up;
// lib3dReset relies on that when a member is added.
struct Lib3dState {
    Lib3dMallocHook malloc = defaultMalloc;
    Lib3dReallocHook realloc = defaultRealloc;
    Lib3dFreeHook free = defaultFree;
    // The game's functions given to renderInit (null until then).
    Lib3dMallocHook gameMalloc = nullptr;
    Lib3dReallocHook gameRealloc = nullptr;
    Lib3dFreeHook gameFree = nullptr;

    Lib3dFileOpenHook open = hostOpen;
    Lib3dFileCloseHook close = hostClose;
    Lib3dFileReadHook read = hostRead;
    Lib3dFileSeekHook seek = hostSeek;
    Lib3dFileWriteHook write = hostWrite;
    Lib3dFileTellHook tell = hostTell;
    // Slot i belongs to handle i + 1; null marks a free slot.
    std::FILE* hostFiles[kHostFiles] = {};

    Lib3dPrintHook print = nullptr;
    // Shared by all lib3dPrintf calls, so a print hook that keeps the text must copy it.
    char printBuffer[256] = {};

    Lib3dImageLoader imageLoader = nullptr;
    Lib3dImageLoader rawImageLoader = nullptr;

    Lib3dPolyModule poly{polyInit, polyErrorText, polyExit};
    // renderErrorText returns a pointer into this buffer, good until its next call or lib3dReset.
    char errorText[512] = {};
};

Lib3dState g_lib3d;

// Writes straight to stderr, as there may be no print hook. Since it does not return, the default
// allocators never hand back null.
[[noreturn]] void outOfMemory(size_t size, const char* file, int line) {
    std::fprintf(stderr, "lib3d: out of memory allocating %zu bytes, %s %d\n", size,
                 file ? file : "?", line);
    host::exitProcess(1);
}

void* defaultMalloc(size_t size, const char* file, int line) {
    // malloc(0) may return null, which would pass for running out of memory, so at least one byte
    // is requested.
    void* p = std::malloc(size ? size : 1);
    if (!p) outOfMemory(size, file, line);
    return p;
}

void* defaultRealloc(void* block, size_t size, const char* file, int line) {
    // A size of 0 could free the block and return null; asking for one byte keeps a live block. A
    // null block acts as a plain allocation.
    void* p = std::realloc(block, size ? size : 1);
    if (!p) outOfMemory(size, file, line);
    return p;
}

// Host files: a small table of open streams; handles start at 1.
std::FILE* hostFile(int handle) {
    // Both the -1 of a failed open and a handle of 0 end here with no stream, so the host
    // functions need no range test of their own.
    if (handle < 1 || handle > kHostFiles) return nullptr;
    return g_lib3d.hostFiles[handle - 1];
}

int hostOpen(const char* name, int flags) {
    if (!name) return -1;
    // Update wins when both flags are set: 3 gives "r+b", which needs an existing file and keeps
    // its contents, while "wb" creates or empties one. Streams are binary whatever the text flag
    // says.
    const char* mode = (flags & kLib3dUpdate) ? "r+b" : (flags & kLib3dWrite) ? "wb" : "rb";
    for (int i = 0; i < kHostFiles; ++i) {
        if (g_lib3d.hostFiles[i]) continue;
        // Opened only once a free slot is found, so a full table cannot empty a file that was to
        // be written.
        std::FILE* f = host::openFile(name, mode);
        if (!f) return -1;
        g_lib3d.hostFiles[i] = f;
        return i + 1;
    }
    return -1;
}

int hostClose(int handle) {
    std::FILE* f = hostFile(handle);
    if (!f) return -1;
    std::fclose(f);
    // Clearing the slot frees the handle for reuse and makes a second close return -1 instead of
    // closing the stream twice.
    g_lib3d.hostFiles[handle - 1] = nullptr;
    return 0;
}

int hostRead(int handle, void* buffer, int size) {
    std::FILE* f = hostFile(handle);
    // A bad handle gives 0, the same answer as the end of the file.
    if (!f || size <= 0) return 0;
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(size), f));
}

int hostSeek(int handle, i32 offset, int origin) {
    std::FILE* f = hostFile(handle);
    if (!f) return -1;
    // Any origin other than 1 or 2 counts from the start of the file.
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return std::fseek(f, offset, whence);
}

int hostWrite(int handle, const void* buffer, int size) {
    std::FILE* f = hostFile(handle);
    if (!f || size <= 0) return 0;
    return static_cast<int>(std::fwrite(buffer, 1, static_cast<size_t>(size), f));
}

i32 hostTell(int handle) {
    std::FILE* f = hostFile(handle);
    if (!f) return -1;
    return static_cast<i32>(std::ftell(f));
}

void closeHostFiles() {
    // Taken by reference so that setting f to null clears the table entry itself.
    for (std::FILE*& f : g_lib3d.hostFiles) {
        if (f) std::fclose(f);
        f = nullptr;
    }
}

// Appends as much of the text as fits; the buffer must already hold a terminated string. With size
// 512 and 500 characters used, a 20-character text is cut to 512 - 1 - 500 = 11, leaving the last
// byte for the terminator.
void appendText(char* buffer, size_t size, const char* text) {
    if (!text) return;
    size_t used = std::strlen(buffer);
    size_t n = std::strlen(text);
    if (n > size - 1 - used) n = size - 1 - used;
    std::memcpy(buffer + used, text, n);
    buffer[used + n] = 0;
}

}  // namespace

// ---- allocation ---------------------------------------------------------

void lib3dSetAllocHooks(Lib3dMallocHook malloc, Lib3dReallocHook realloc, Lib3dFreeHook free) {
    // Each null falls back on its own, but the three must belong together: a block is released by
    // whichever free hook is installed at that time, not by the one that was there when it was
    // allocated.
    g_lib3d.malloc = malloc ? malloc : defaultMalloc;
    g_lib3d.realloc = realloc ? realloc : defaultRealloc;
    g_lib3d.free = free ? free : defaultFree;
}

void* lib3dMalloc(size_t size, const char* file, int line) {
    return g_lib3d.malloc(size, file, line);
}

void* lib3dRealloc(void* block, size_t size, const char* file, int line) {
    return g_lib3d.realloc(block, size, file, line);
}

void lib3dFreeMem(void* block, const char* file, int line) {
    // Null stops here, so an installed free hook need not cope with it.
    if (block) g_lib3d.free(block, file, line);
}

// ---- files --------------------------------------------------------------

void lib3dSetFileHooks(Lib3dFileOpenHook open, Lib3dFileCloseHook close, Lib3dFileReadHook read,
                       Lib3dFileSeekHook seek, Lib3dFileWriteHook write, Lib3dFileTellHook tell) {
    g_lib3d.open = open;
    g_lib3d.close = close;
    g_lib3d.read = read;
    g_lib3d.seek = seek;
    g_lib3d.write = write;
    g_lib3d.tell = tell;
}

void lib3dUseHostFiles() {
    lib3dSetFileHooks(hostOpen, hostClose, hostRead, hostSeek, hostWrite, hostTell);
}

// These reach the host table whatever hooks are installed, so a game's own hooks can pass calls on
// to them.
int lib3dHostOpen(const char* name, int flags) { return hostOpen(name, flags); }
int lib3dHostClose(int handle) { return hostClose(handle); }
int lib3dHostRead(int handle, void* buffer, int size) { return hostRead(handle, buffer, size); }
int lib3dHostSeek(int handle, i32 offset, int origin) { return hostSeek(handle, offset, origin); }
int lib3dHostWrite(int handle, const void* buffer, int size) {
    return hostWrite(handle, buffer, size);
}
i32 lib3dHostTell(int handle) { return hostTell(handle); }

int lib3dFileOpen(const char* name, int flags) {
    return g_lib3d.open ? g_lib3d.open(name, flags) : 0;
}
int lib3dFileClose(int handle) { return g_lib3d.close ? g_lib3d.close(handle) : 0; }
int lib3dFileRead(int handle, void* buffer, int size) {
    return g_lib3d.read ? g_lib3d.read(handle, buffer, size) : 0;
}
int lib3dFileSeek(int handle, i32 offset, int origin) {
    return g_lib3d.seek ? g_lib3d.seek(handle, offset, origin) : 0;
}
i32 lib3dFileTell(int handle) { return g_lib3d.tell ? g_lib3d.tell(handle) : 0; }

u8 lib3dReadByte(int handle) {
    // Preset so that a failed read gives 0 rather than an undefined byte.
    u8 b = 0;
    lib3dFileRead(handle, &b, 1);
    return b;
}

u16 lib3dReadShort(int handle) {
    // The high byte is read in a statement of its own because the operands of | have no fixed
    // order of evaluation. Bytes 12 34 (hex) give 0x1234.
    u16 hi = lib3dReadByte(handle);
    return static_cast<u16>((hi << 8) | lib3dReadByte(handle));
}

u32 lib3dReadLong(int handle) {
    u32 hi = lib3dReadShort(handle);
    return (hi << 16) | lib3dReadShort(handle);
}

float lib3dReadFloat(int handle) {
    u32 bits = lib3dReadLong(handle);
    float f;
    // Copies the bit pattern rather than converting the number: bytes 3F 80 00 00 become 1.0f.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Reads until the hook returns no more bytes, doubling the block whenever it is full, as the file
// hooks offer no direct way to ask for a length.
u8* lib3dReadWholeFile(const char* name, size_t maxBytes, size_t* size) {
    *size = 0;
    int handle = lib3dFileOpen(name, kLib3dBinary);
    // Without an open hook lib3dFileOpen returns 0, not -1, so the hook has to be tested as well.
    if (handle == -1 || !g_lib3d.open) return nullptr;
    size_t capacity = 4096, used = 0;
    u8* data = static_cast<u8*>(LIB3D_MALLOC(capacity));
    for (;;) {
        if (used == capacity) {
            // Growth stops only once a full block exceeds the limit. With maxBytes 4096, a file of
            // exactly 4096 bytes fills the first block, which then doubles so that one more read
            // can find the end. Smaller overruns are caught after the loop.
            if (capacity > maxBytes) {
                lib3dPrintf("%s: file too large\n", name);
                LIB3D_FREE(data);
                lib3dFileClose(handle);
                return nullptr;
            }
            capacity *= 2;
            data = static_cast<u8*>(LIB3D_REALLOC(data, capacity));
        }
        size_t want = capacity - used;
        // At most 1 MiB per read, which keeps the size within the int the hook takes.
        if (want > 1u << 20) want = 1u << 20;
        int got = lib3dFileRead(handle, data + used, static_cast<int>(want));
        if (got <= 0) break;
        used += static_cast<size_t>(got);
    }
    lib3dFileClose(handle);
    if (used > maxBytes) {
        lib3dPrintf("%s: file too large\n", name);
        LIB3D_FREE(data);
        return nullptr;
    }
    *size = used;
    return data;
}

// ---- printing -----------------------------------------------------------

void lib3dSetPrintHook(Lib3dPrintHook hook) { g_lib3d.print = hook; }

int lib3dPrintf(const char* format, ...) {
    if (!g_lib3d.print) return 0;
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(g_lib3d.printBuffer, sizeof g_lib3d.printBuffer, format, ap);
    va_end(ap);
    if (n < 0) return 0;
    // vsnprintf returns the length the whole text would have had; 300 characters are reported as
    // the 255 that were kept.
    if (n > static_cast<int>(sizeof g_lib3d.printBuffer) - 1)
        n = static_cast<int>(sizeof g_lib3d.printBuffer) - 1;
    g_lib3d.print(g_lib3d.printBuffer);
    return n;
}

// ---- pictures -----------------------------------------------------------

void lib3dSetImageLoader(Lib3dImageLoader loader) { g_lib3d.imageLoader = loader; }
void lib3dSetRawImageLoader(Lib3dImageLoader loader) { g_lib3d.rawImageLoader = loader; }

// With no loader installed the result is null and width and height are left untouched.
u8* lib3dLoadImage(const char* name, int* width, int* height) {
    return g_lib3d.imageLoader ? g_lib3d.imageLoader(name, width, height) : nullptr;
}

u8* lib3dLoadRawImage(const char* name, int* width, int* height) {
    return g_lib3d.rawImageLoader ? g_lib3d.rawImageLoader(name, width, height) : nullptr;
}

// ---- the colour module --------------------------------------------------

const u8* lib3dShadingTable() { return &color_intensity_table[0][0]; }
const u8* lib3dBlendTable() { return &color_multiply_table[0][0]; }

// The mask keeps the index inside the 32768 entries; higher bits are ignored.
u8 lib3dColourFromRgb15(u32 rgb15) { return color_inverse_map[rgb15 & 0x7FFF]; }

// Both indices wrap at 256 rather than saturate: level 256 reads column 0, so callers must limit
// the level first.
u8 lib3dShadeColour(u32 colour, u32 level) {
    return color_intensity_table[colour & 0xFF][level & 0xFF];
}

u8 lib3dBlendColour(u32 newColour, u32 oldColour) {
    return color_multiply_table[newColour & 0xFF][oldColour & 0xFF];
}

u32 lib3dColourToRgb15(u32 colour) {
    return static_cast<u32>(color_index_to_rgb15(static_cast<int>(colour & 0xFF))) & 0x7FFF;
}

bool lib3dColourShadeable(u32 colour) { return color_valid[colour & 0xFF] != 0; }

// Looked up on each call, so the answer follows the inverse map in use at that moment. 0 and
// 0x7FFF have all three 5-bit parts empty or full.
u8 lib3dBlackColour() { return lib3dColourFromRgb15(0); }
u8 lib3dReferenceColour() { return lib3dColourFromRgb15(0x7FFF); }

// ---- library start-up and shutdown --------------------------------------

void renderSetPolyModule(const Lib3dPolyModule& module) { g_lib3d.poly = module; }

// Call this before anything allocates, or older blocks would be released by a free function that
// did not allocate them.
void renderInit(Lib3dMallocHook malloc, Lib3dReallocHook realloc, Lib3dFreeHook free) {
    g_lib3d.gameMalloc = malloc;
    g_lib3d.gameRealloc = realloc;
    g_lib3d.gameFree = free;
    lib3dSetAllocHooks(malloc, realloc, free);
    // The colour module gets the render functions because its callbacks carry no file and line;
    // these add them.
    color_set_alloc_hooks(renderAlloc, renderRealloc, renderFree);
}

// Prefers the function given to renderInit, so a later lib3dSetAllocHooks does not redirect this
// path while the game's function is set.
void* renderAlloc(size_t size) {
    return g_lib3d.gameMalloc ? g_lib3d.gameMalloc(size, "Render", __LINE__)
                              : lib3dMalloc(size, "Render", __LINE__);
}

void* renderRealloc(void* block, size_t size) {
    return g_lib3d.gameRealloc ? g_lib3d.gameRealloc(block, size, "Render", __LINE__)
                               : lib3dRealloc(block, size, "Render", __LINE__);
}

void renderFree(void* block) {
    if (g_lib3d.gameFree)
        g_lib3d.gameFree(block, "Render", __LINE__);
    else
        lib3dFreeMem(block, "Render", __LINE__);
}

int renderModuleInit() { return 1; }

// Every module is started even when an earlier one failed, so the mask shows all failures at once:
// lights and polygons failing give 2 | 8 = 10.
int renderInitModules() {
    int mask = 0;
    if (!color_init()) mask |= kRenderFailColour;
    if (!lightModuleInit()) mask |= kRenderFailLights;
    if (!textureModuleInit()) mask |= kRenderFailTextures;
    // A null init entry counts as success.
    if (g_lib3d.poly.init && !g_lib3d.poly.init()) mask |= kRenderFailPoly;
    if (!objectModuleInit()) mask |= kRenderFailObjects;
    if (!renderModuleInit()) mask |= kRenderFailRender;
    return mask;
}

const char* renderErrorText(int mask) {
    char* text = g_lib3d.errorText;
    size_t size = sizeof g_lib3d.errorText;
    // Starts from an empty string so that appendText has a terminator to find and nothing remains
    // from the last call.
    text[0] = 0;
    if (mask & kRenderFailColour) appendText(text, size, color_get_error());
    if (mask & kRenderFailLights) appendText(text, size, lightErrorText());
    if (mask & kRenderFailTextures) appendText(text, size, textureErrorText());
    if (mask & kRenderFailPoly)
        appendText(text, size,
                   g_lib3d.poly.errorText ? g_lib3d.poly.errorText() : "poly: No errors\n");
    if (mask & kRenderFailObjects) appendText(text, size, objectErrorText());
    if (!text[0]) appendText(text, size, "No errors\n");
    return text;
}

// Objects, which start last, are shut down first, followed by polygons and textures; the colour
// module and the lights, which start first, go last.
void renderExit() {
    objectModuleExit();
    if (g_lib3d.poly.exit) g_lib3d.poly.exit();
    textureCloseAll();
    color_exit();
    lightFreeAll();
}

void lib3dReset() {
    // Must come before the assignment, which clears the table and would leave open streams with no
    // way to close them. Blocks from a game's allocator must be freed before this call too, since
    // afterwards LIB3D_FREE goes to the C library.
    closeHostFiles();
    g_lib3d = Lib3dState{};
}
