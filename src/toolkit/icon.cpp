/*
 * Loads pictures as sprites and keeps a record for each, linked to its sprite by a number rather
 * than a pointer. iconMgrLoad passes that number as the step argument; iconMgrRemap uses it to
 * find the saved pixels and palette, and iconMgrFree to drop the record. Icons should be released
 * through iconMgrFree so that sprite and record go together.
 */
#include "toolkit/icon.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <list>
#include <vector>

#include "engine3d/sprite3d.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "shell/pcx.h"

namespace {

constexpr int kFormattedSize = 80;

struct IconRecord {
    u32 id = 0;  // the sprite's step argument
    Sprite3D* sprite = nullptr;
    u8* pixels = nullptr;  // the frame's, owned by the sprite
    std::vector<u8> pristine;
    int width = 0, height = 0;
    char name[kIconNameSize] = {};
    u8 palette[768] = {};
};

struct IconState {
    std::list<IconRecord> records;  // newest first
    u32 nextId = 1;
};
IconState g_icons;

IconRecord* findRecord(u32 id) {
    for (IconRecord& r : g_icons.records)
        if (r.id == id) return &r;
    return nullptr;
}

}  // namespace

// The pattern is checked in full before it reaches snprintf, since a conversion without a matching
// argument would be undefined behaviour. A pattern such as "disk%02d.pcx" becomes "disk00.pcx".
bool iconFormatName(const char* pattern, char* out, int size) {
    if (!pattern || !out || size <= 0) return false;
    // Plain text, and at most one integer field: %d or %0Nd ('%%' is a
    // percent sign). N is at most the 15 characters a name keeps: a wider
    // field names nothing the table can hold (and a huge one would pad for
    // seconds).
    int fields = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        int width = 0;
        if (*p == '0') {
            ++p;
            // The width is capped at 16 on each digit, so a long run of digits cannot overflow the
            // int and still ends above the accepted 15.
            for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
                width = std::min(width * 10 + (*p - '0'), kIconNameSize);
        }
        // A percent sign at the very end also stops here, because the terminating zero is not 'd'.
        // "%3d" is refused too: a width must begin with 0.
        if (*p != 'd' || ++fields > 1 || width > kIconNameSize - 1) {
            debug_printf("iconMgrLoad: bad name pattern %s\n", pattern);
            return false;
        }
    }
    char formatted[kFormattedSize];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(formatted, sizeof formatted, pattern, 0);  // checked above
#pragma GCC diagnostic pop
    copyTextField(out, static_cast<size_t>(size), formatted);
    return true;
}

void iconMgrInit() {}

void iconMgrClose() {
    if (g_icons.records.empty()) return;
    debug_printf("iconMgrClose: data still in icon heap!!! this shouldn't happen\n");
    for (const IconRecord& r : g_icons.records) debug_printf("%s\n", r.name);
}

Sprite3D* iconMgrLoad(u32 flags, const char* pattern, float x, float y, float z, float value) {
    char name[kFormattedSize];
    if (!iconFormatName(pattern, name, sizeof name)) return nullptr;
    int width = 0, height = 0;
    u8* pixels = pictureLoad(name, &width, &height);
    if (!pixels) return nullptr;

    IconRecord record;
    record.id = g_icons.nextId++;
    // The palette getter takes no picture name, so the palette is copied right after the load,
    // before another picture can replace it.
    std::memcpy(record.palette, pictureGetPalette(), sizeof record.palette);
    const Point3D position{x, y, z};
    record.sprite = sprite3dCreate(flags | kIconSpriteFlags, iconMgrRemap, record.id, &position, 1);
    sprite3dAddFrame(record.sprite, pixels, width, height, value);
    record.width = width;
    record.height = height;
    copyTextField(record.name, name);  // cut to 15 characters
    record.pixels = pixels;
    // This copy is taken before the first remap, while the pixels still refer to the picture's own
    // palette.
    record.pristine.assign(pixels,
                           pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    g_icons.records.push_front(std::move(record));
    return g_icons.records.front().sprite;
}

i32 iconMgrRemap(Sprite3D* /*sprite*/, u32 id) {
    IconRecord* r = findRecord(id);
    if (!r) return 1;
    // Remapping works in place, so it must start from the untouched copy: pixels already remapped
    // hold game palette indices, and a second pass would look them up in the icon's palette.
    std::copy(r->pristine.begin(), r->pristine.end(), r->pixels);
    pictureRemap(r->pixels, r->palette, r->width, r->height);
    return 1;
}

void iconMgrFree(Sprite3D* icon) {
    if (!icon) return;
    // The number is read first, because the sprite is gone after sprite3dFree.
    const u32 id = icon->stepArgument;
    sprite3dFree(icon);
    g_icons.records.remove_if([&](const IconRecord& r) { return r.id == id; });
}

int iconCount() { return static_cast<int>(g_icons.records.size()); }

void iconReset() { g_icons = IconState{}; }
