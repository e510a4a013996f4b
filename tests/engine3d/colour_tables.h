// Synthetic colour tables for the drawing tests: every entry follows a small
// formula the tests can compute themselves, so a wrong row or column shows.
#pragma once

#include <cstring>
#include <vector>

#include "host/types.h"
#include "krx/gfx/color.h"

namespace e3dtest {

// shading[colour][level]
inline u8 synthShade(u32 colour, u32 level) { return static_cast<u8>(colour * 7 + level); }
// blend[a][b]
inline u8 synthBlend(u32 a, u32 b) { return static_cast<u8>(a ^ (b * 3)); }
// The 5-5-5 colour of an index and the index of a 5-5-5 colour.
inline u32 synthRgb15(u32 index) {
    return ((index & 31) << 10) | (((index >> 2) & 31) << 5) | ((index >> 3) & 31);
}
inline u8 synthInverse(u32 rgb15) {
    return static_cast<u8>(((rgb15 >> 10) & 31) * 7 + ((rgb15 >> 5) & 31) * 3 + (rgb15 & 31));
}
// Indices below 200 are shadeable.
inline bool synthShadeable(u32 index) { return index < 200; }

class SyntheticColours {
public:
    SyntheticColours() : shading_(65536), blend_(65536), inverse_(32768), shadeable_(256) {
        for (u32 c = 0; c < 256; ++c)
            for (u32 l = 0; l < 256; ++l) {
                shading_[c * 256 + l] = synthShade(c, l);
                blend_[c * 256 + l] = synthBlend(c, l);
            }
        for (u32 v = 0; v < 32768; ++v) inverse_[v] = synthInverse(v);
        for (u32 i = 0; i < 256; ++i) shadeable_[i] = synthShadeable(i) ? 1 : 0;
    }

    // Puts the tables into the colour module (krx/gfx/color), which the 3D
    // library reads, with a table palette whose colours are synthRgb15 (the
    // colours' mix tables are built from these when first asked for).
    void install() const {
        std::memcpy(&color_intensity_table[0][0], shading_.data(), shading_.size());
        std::memcpy(&color_multiply_table[0][0], blend_.data(), blend_.size());
        std::memcpy(color_inverse_map, inverse_.data(), inverse_.size());
        std::memcpy(color_valid, shadeable_.data(), shadeable_.size());
        for (u32 i = 0; i < 256; ++i) {
            const u32 c = synthRgb15(i);
            color_table_palette[i * 3] = static_cast<u8>(((c >> 10) & 31) << 1);
            color_table_palette[i * 3 + 1] = static_cast<u8>(((c >> 5) & 31) << 1);
            color_table_palette[i * 3 + 2] = static_cast<u8>((c & 31) << 1);
        }
    }

    const u8* shading() const { return shading_.data(); }
    const u8* blend() const { return blend_.data(); }

private:
    std::vector<u8> shading_, blend_, inverse_, shadeable_;
};

}  // namespace e3dtest
