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
    // A frame the picture loader would read from the same path is read as
    // it is counted (its opening is the existence check), so that each
    // file is looked up once; any other is loaded by name afterwards.
    struct Frame {
        std::string name;
        bool read = false;  // `bytes` holds the file (or it read short)
        bool whole = false;
        std::vector<u8> bytes;
    };
    std::vector<Frame> frames;
    std::set<std::string> paths;
    while (frames.size() < 0x7FFFFFFF) {
        Frame frame;
        frame.name = frameName(pattern, static_cast<int>(frames.size()) + 1);
        const std::string path = gameResolvePath(frame.name.c_str());
        const char* picture = picturePath(frame.name.c_str());
        if (picture && path == picture) {
            frame.whole = readWholeFile(path.c_str(), &frame.bytes, &frame.read);
            if (!frame.read && !gameFileExists(path.c_str())) break;
        } else if (!gameFileExists(path.c_str())) {
            break;
        }
        if (!paths.insert(path).second) {
            debug_printf("Frame %d of %s repeats an earlier file\n",
                         static_cast<int>(frames.size()) + 1, pattern);
            break;
        }
        frames.push_back(std::move(frame));
    }
    if (frames.empty()) return nullptr;
    const Point3D origin{0.0f, 0.0f, 0.0f};
    Sprite3D* sprite = sprite3dCreate(flags, nullptr, 0, &origin, static_cast<i32>(frames.size()));
    const bool remapped = !(flags & kSpriteCoverage);
    int w = 0, h = 0;
    for (Frame& frame : frames) {
        int fw = 0, fh = 0;
        u8* picture = nullptr;
        if (frame.read)
            picture = frame.whole ? pictureDecode(frame.bytes, remapped, &fw, &fh) : nullptr;
        else
            picture = remapped ? pictureLoadRemapped(frame.name.c_str(), &fw, &fh)
                               : pictureLoad(frame.name.c_str(), &fw, &fh);
        std::vector<u8>().swap(frame.bytes);
        if (!picture) break;
        sprite3dAddFrame(sprite, picture, fw, fh, value);
        w = fw;
        h = fh;
    }
    if (width) *width = w;
    if (height) *height = h;
    return sprite;
}
