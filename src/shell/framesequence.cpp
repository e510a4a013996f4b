#include "shell/framesequence.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine3d/sprite3d.h"
#include "krx/core/debug.h"
#include "shell/gamefile.h"
#include "shell/paths.h"
#include "shell/pcx.h"

namespace {

// A frame pattern may come from game data: it must hold exactly one integer
// conversion ("%d" with flags and a width) and otherwise only "%%".
bool isFramePattern(const char* pattern) {
    int conversions = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p == '0' || *p == '-' || *p == '+' || *p == ' ') ++p;
        for (int digits = 0; *p >= '0' && *p <= '9'; ++p)
            if (++digits > 2) return false;
        if (*p != 'd' && *p != 'i') return false;
        ++conversions;
    }
    return conversions == 1;
}

std::string frameName(const char* pattern, int number) {
    char name[kResolveBufferSize * 2];
    std::snprintf(name, sizeof name, pattern, number);  // checked by isFramePattern
    return name;
}

}  // namespace

Sprite3D* loadFrameSequence(const char* pattern, u32 flags, int* width, int* height, float value) {
    if (!pattern || !isFramePattern(pattern)) {
        debug_printf("Bad frame pattern %s\n", pattern ? pattern : "(null)");
        return nullptr;
    }
    // A long pattern can give names that the resolver cuts to one path:
    // counting stops at the first frame whose path an earlier frame had.
    std::vector<std::string> names;
    std::set<std::string> paths;
    while (names.size() < 0x7FFFFFFF) {
        std::string name = frameName(pattern, static_cast<int>(names.size()) + 1);
        const std::string path = gameResolvePath(name.c_str());
        if (!gameFileExists(path.c_str())) break;
        if (!paths.insert(path).second) {
            debug_printf("Frame %d of %s repeats an earlier file\n",
                         static_cast<int>(names.size()) + 1, pattern);
            break;
        }
        names.push_back(std::move(name));
    }
    if (names.empty()) return nullptr;
    const Point3D origin{0.0f, 0.0f, 0.0f};
    Sprite3D* sprite = sprite3dCreate(flags, nullptr, 0, &origin, static_cast<i32>(names.size()));
    int w = 0, h = 0;
    for (const std::string& name : names) {
        int fw = 0, fh = 0;
        u8* picture = (flags & kSpriteCoverage) ? pictureLoad(name.c_str(), &fw, &fh)
                                                : pictureLoadRemapped(name.c_str(), &fw, &fh);
        if (!picture) break;
        sprite3dAddFrame(sprite, picture, fw, fh, value);
        w = fw;
        h = fh;
    }
    if (width) *width = w;
    if (height) *height = h;
    return sprite;
}
