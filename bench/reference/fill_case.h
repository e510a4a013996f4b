/* The triangles of the fill benchmarks, as both renderers draw them: screen
 * positions with pixel centres on integer coordinates, depth 0..1, the
 * reciprocal of w, a colour 0xAARRGGBB and texture coordinates. */
#ifndef ZOR_BENCH_FILL_CASE_H
#define ZOR_BENCH_FILL_CASE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FillVertex {
    float x, y, z, rhw;
    unsigned color;
    float u, v;
} FillVertex;

enum FillMode { kFillFlat, kFillGouraud, kFillTextured, kFillBlended };

/* The reference renderer (OSMesa's llvmpipe, one thread) on a 640 x 480
 * RGB 565 buffer with a 16-bit depth buffer and a 64 x 64 RGB 565 texture.
 * Open returns 0 when no context can be made. */
int llvmpipeFillOpen(const unsigned short* texels64x64);
/* One frame: clears the depth buffer when depth is on, draws the triangles
 * (three vertices each) and waits for the result. */
void llvmpipeFillFrame(const FillVertex* vertices, int triangles, int mode, int depth);
void llvmpipeFillClose(void);

#ifdef __cplusplus
}
#endif

#endif
