/*
 * Packs 8-bit pictures into pages whose rows are all 256 bytes apart, and names each one by a
 * handle made of page slot and byte offset. A load first searches the records by name; on a miss
 * it reads the picture, has it copied into a page and stores the resulting handle in a record.
 * Lookups and use counts then go through that record, while texel access goes from the handle
 * straight to the page. Releasing the last use gives up the texture's cell, and the page goes with
 * its last live cell. All of this shares g_tex without locking, so calls must not overlap.
 */
#include "engine3d/texture.h"

#include <cstdio>
#include <cstring>

#include "engine3d/lib3d.h"
#include "krx/core/ilist.h"
#include "krx/core/textfield.h"

namespace {

constexpr u32 kPageBytes = 256 * 256;
constexpr int kPageLists = 16;
// A slot number has to fit in the upper 16 bits of a handle, and slot 0 is kept out of use so that
// no valid handle is 0.
constexpr u32 kMaxPageSlots = 0xFFFF;
constexpr u16 kSquareCell = 0xFFFF;  // cell height of a square page

struct TexturePage {
    u8* data;
    u16 cellWidth;
    u16 cellHeight;  // 256 tall, kSquareCell square, else whole width
    u16 used;        // next free cell; never decreases
    u16 capacity;
    // Cells still held by a texture, whereas used counts cells ever handed out. After four
    // installs and three releases used is 4 and live is 1, so the page stays and its next texture
    // goes into cell 4.
    u16 live;
    u16 list;
    u32 slot;
    TexturePage* next;
    TexturePage* prev;
};

struct TextureState {
    const char* error = "texture: No errors.";
    char notFound[160] = {};
    u32 serial = 1;
    u8 widthClass[257] = {};  // 2, 4, ..., 256 -> 1..8; else 0

    // Chosen by shape, with k the log2 of the width: square pages are in lists 0-6 (k - 1),
    // whole-width pages in list 7, and tall pages in lists 8-14 (k + 7). A 64 x 64 texture has k =
    // 6 and uses list 5; a 64 x 256 one uses list 13.
    TexturePage* lists[kPageLists] = {};
    TexturePage** slots = nullptr;  // page by slot; null = free slot
    // Length of the slot table, free entries included, not the number of pages.
    u32 slotCount = 0;
    int pages = 0;

    TextureRecord* records = nullptr;
    int recordCount = 0;
};

TextureState g_tex;

void fillWidthTable() {
    std::memset(g_tex.widthClass, 0, sizeof g_tex.widthClass);
    for (int k = 1; k <= 8; ++k) g_tex.widthClass[1 << k] = static_cast<u8>(k);
}

// Returns k for a size of 2^k from 2 to 256, and 0 for anything else. The range test comes first
// because the size is used as an index into the table.
int sizeClass(int size) {
    if (size < 0 || size > 256) return 0;
    return g_tex.widthClass[size];
}

// A free slot for a new page, or 0 when the slot table is full.
u32 takeSlot(TexturePage* page) {
    // The lowest free slot is taken again first, so a handle value can return for a different
    // texture after its page was freed. The record's serial tells the two apart.
    for (u32 i = 0; i < g_tex.slotCount; ++i) {
        if (!g_tex.slots[i]) {
            g_tex.slots[i] = page;
            return i + 1;
        }
    }
    if (g_tex.slotCount >= kMaxPageSlots) return 0;
    u32 grown = g_tex.slotCount ? g_tex.slotCount * 2 : 16;
    if (grown > kMaxPageSlots) grown = kMaxPageSlots;
    g_tex.slots =
        static_cast<TexturePage**>(LIB3D_REALLOC(g_tex.slots, grown * sizeof(TexturePage*)));
    for (u32 i = g_tex.slotCount; i < grown; ++i) g_tex.slots[i] = nullptr;
    u32 slot = g_tex.slotCount + 1;
    g_tex.slots[g_tex.slotCount] = page;
    g_tex.slotCount = grown;
    return slot;
}

// The page comes back unlinked with its list number set; the caller must link it, since freePage
// unlinks it from that list. The slot is taken before the texel block is allocated, so a full slot
// table leaves just the page record to undo.
TexturePage* newPage(int list, u16 cellWidth, u16 cellHeight, u16 capacity, u32 bytes) {
    auto* page = static_cast<TexturePage*>(LIB3D_MALLOC(sizeof(TexturePage)));
    std::memset(page, 0, sizeof *page);
    page->slot = takeSlot(page);
    if (!page->slot) {
        LIB3D_FREE(page);
        return nullptr;
    }
    page->data = static_cast<u8*>(LIB3D_MALLOC(bytes));
    // Cells of a shared page are filled one at a time, so the rest must start as zero. A shorter
    // whole-width page is overwritten completely by its one texture.
    if (bytes == kPageBytes) std::memset(page->data, 0, bytes);
    page->cellWidth = cellWidth;
    page->cellHeight = cellHeight;
    page->capacity = capacity;
    page->list = static_cast<u16>(list);
    ++g_tex.pages;
    return page;
}

void linkHead(TexturePage* page) { IList<TexturePage>::pushFront(g_tex.lists[page->list], page); }

void linkTail(TexturePage* page) { IList<TexturePage>::pushBack(g_tex.lists[page->list], page); }

void freePage(TexturePage* page) {
    IList<TexturePage>::unlink(g_tex.lists[page->list], page);
    g_tex.slots[page->slot - 1] = nullptr;
    LIB3D_FREE(page->data);
    LIB3D_FREE(page);
    --g_tex.pages;
}

TexturePage* pageOf(u32 handle) {
    u32 slot = textureHandlePage(handle);
    if (slot == 0 || slot > g_tex.slotCount) return nullptr;
    return g_tex.slots[slot - 1];
}

void copyRows(u8* dst, const u8* src, int width, int height, int pitch, bool halve) {
    for (int y = 0; y < height; ++y) {
        u8* d = dst + y * kTexturePitch;
        const u8* s = src + static_cast<size_t>(y) * pitch;
        if (halve)
            for (int x = 0; x < width; ++x) d[x] = static_cast<u8>(s[x] >> 1);
        else
            std::memcpy(d, s, static_cast<size_t>(width));
    }
}

// Takes the next cell of the first page of a list with room, making a new
// 64 KB page at the end of the list when none has one.
u32 placeInCell(int list, int width, bool square) {
    int across = 256 / width;
    u16 capacity = static_cast<u16>(square ? across * across : across);
    // Since used never decreases, a page passed over as full stays full for the rest of its life.
    TexturePage* page = g_tex.lists[list];
    while (page && page->used >= page->capacity) page = page->next;
    if (!page) {
        page = newPage(list, static_cast<u16>(width), square ? kSquareCell : u16(256), capacity,
                       kPageBytes);
        if (!page) return 0;
        linkTail(page);
    }
    u32 c = page->used++;
    ++page->live;
    // For square cells of width 64, across is 4, so cell 5 is in row 1, column 1: 1 x 64 x 256 + 1
    // x 64 = 16448. For tall cells of width 32, cell 3 starts at byte 96 of the first row.
    u32 offset = square ? (c / across) * width * 256 + (c % across) * width : c * width;
    return (page->slot << 16) | offset;
}

}  // namespace

int textureModuleInit() {
    fillWidthTable();
    g_tex.serial = 1;
    return 1;
}

const char* textureErrorText() { return g_tex.error; }

u32 textureInstall(u8* pixels, int width, int height, int pitch, int halve) {
    // Entry 2 is non-zero once the table is filled, so installing also works before
    // textureModuleInit or after textureReset.
    if (!g_tex.widthClass[2]) fillWidthTable();
    int k = sizeClass(width);
    if (!k) {
        g_tex.error = "texture: width not a power of 2 greater than 1.";
        return 0;
    }
    if (!sizeClass(height)) {
        g_tex.error = "texture: height not a power of 2 greater than 1.";
        return 0;
    }
    u32 handle = 0;
    if (width == 256) {
        TexturePage* page = newPage(7, 256, static_cast<u16>(height), 1, 256u * height);
        if (!page) {
            g_tex.error = "texture: out of texture pages.";
            return 0;
        }
        page->used = 1;
        page->live = 1;
        linkHead(page);
        handle = page->slot << 16;
    } else if (height == 256) {
        handle = placeInCell(k + 7, width, false);
    } else if (width == height) {
        handle = placeInCell(k - 1, width, true);
    } else {
        g_tex.error = "texture: texture not square.";
        return 0;
    }
    if (!handle) {
        g_tex.error = "texture: out of texture pages.";
        return 0;
    }
    copyRows(textureTexels(handle), pixels, width, height, pitch, halve != 0);
    LIB3D_FREE(pixels);
    return handle;
}

u32 textureLoad(const char* name, int* width, int* height, int mode) {
    TextureRecord* free = nullptr;
    for (int i = 0; i < g_tex.recordCount; ++i) {
        TextureRecord& r = g_tex.records[i];
        if (!r.handle) {
            if (!free) free = &r;
            continue;
        }
        // The length test keeps a name of 80 or more characters from matching a record that agrees
        // with its first 79.
        if (std::strncmp(r.name, name, kTextureNameSize - 1) == 0 &&
            std::strlen(name) <= kTextureNameSize - 1) {
            *width = r.width;
            *height = r.height;
            ++r.useCount;
            return r.handle;
        }
    }
    int w = 0, h = 0;
    u8* pixels = mode == 1 ? lib3dLoadRawImage(name, &w, &h) : lib3dLoadImage(name, &w, &h);
    if (!pixels) {
        std::snprintf(g_tex.notFound, sizeof g_tex.notFound, "Couldn't find texture %s.", name);
        g_tex.error = g_tex.notFound;
        return 0;
    }
    u32 handle = textureInstall(pixels, w, h, w, mode == 1);
    if (!handle) {
        LIB3D_FREE(pixels);
        lib3dPrintf("couldn't install texture %s, %s\n", name, g_tex.error);
        return 0;
    }
    // Growing may move the array, so a TextureRecord pointer from textureFind must not be kept
    // across a load.
    if (!free) {
        ptrdiff_t n = g_tex.recordCount + 1;
        g_tex.records = static_cast<TextureRecord*>(
            LIB3D_REALLOC(g_tex.records, static_cast<size_t>(n) * sizeof(TextureRecord)));
        free = &g_tex.records[g_tex.recordCount];
        std::memset(free, 0, sizeof *free);
        g_tex.recordCount = static_cast<int>(n);
    }
    copyTextField(free->name, name);
    free->handle = handle;
    free->width = static_cast<u16>(w);
    free->height = static_cast<u16>(h);
    free->loadMode = static_cast<u32>(mode);
    free->useCount = 1;
    free->serial = g_tex.serial++;
    *width = w;
    *height = h;
    return handle;
}

TextureRecord* textureFind(u32 handle) {
    // Free records hold handle 0, so a search for 0 would otherwise return one of them.
    if (!handle) return nullptr;
    for (int i = 0; i < g_tex.recordCount; ++i)
        if (g_tex.records[i].handle == handle) return &g_tex.records[i];
    return nullptr;
}

u32 textureAddRef(u32 handle) {
    TextureRecord* r = textureFind(handle);
    if (!r) return 0;
    ++r->useCount;
    return handle;
}

u32 textureGetData(u32 handle) {
    TextureRecord* r = textureFind(handle);
    return r ? r->serial : 0;
}

void textureRelease(u32 handle) {
    TextureRecord* r = textureFind(handle);
    if (!r) return;
    if (r->useCount > 0) --r->useCount;
    if (r->useCount > 0) return;
    TexturePage* page = pageOf(handle);
    // Other textures in the same page keep it alive; their handles stay valid because cells are
    // never moved.
    if (page && page->live > 0 && --page->live == 0) freePage(page);
    // A zero handle marks the record free for textureLoad to refill; the array itself never
    // shrinks here.
    r->handle = 0;
    std::memset(r->name, 0, sizeof r->name);
    r->width = r->height = 0;
    r->loadMode = 0;
}

void textureCloseAll() {
    // head refers to the list's own entry, so each freePage unlinks the first page and moves head
    // on. This must run before the slot table is freed, because freePage clears the page's slot.
    for (TexturePage*& head : g_tex.lists) {
        while (head) freePage(head);
    }
    LIB3D_FREE(g_tex.slots);
    g_tex.slots = nullptr;
    g_tex.slotCount = 0;
    g_tex.pages = 0;
    LIB3D_FREE(g_tex.records);
    g_tex.records = nullptr;
    g_tex.recordCount = 0;
}

void textureReset() {
    textureCloseAll();
    g_tex = TextureState{};
}

u8* textureTexels(u32 handle) {
    TexturePage* page = pageOf(handle);
    if (!page) return nullptr;
    // A whole-width page is as long as its texture is tall: 256 x 64 gives 16384 bytes, and an
    // offset at or past that yields null.
    u32 bytes = page->cellWidth == 256 ? 256u * page->cellHeight : kPageBytes;
    if (textureHandleOffset(handle) >= bytes) return nullptr;
    return page->data + textureHandleOffset(handle);
}

int texturePageCount() { return g_tex.pages; }

int texturePageLiveCells(u32 handle) {
    TexturePage* page = pageOf(handle);
    return page ? page->live : -1;
}
