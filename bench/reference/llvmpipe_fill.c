/* The fill benchmarks drawn by Mesa's llvmpipe through OSMesa, limited to
 * one thread: the reference the software 3D device is measured against.
 * Built into bench_raster only when OSMesa is installed. */
#include "fill_case.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <stdlib.h>

enum { kWidth = 640, kHeight = 480 };

static OSMesaContext g_context;
static unsigned short g_colour[kWidth * kHeight];
static GLuint g_texture;

int llvmpipeFillOpen(const unsigned short* texels64x64) {
    /* Rendering in the calling thread only; the driver is llvmpipe. */
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    const int attributes[] = {OSMESA_FORMAT, OSMESA_RGB_565, OSMESA_DEPTH_BITS, 16,
                              OSMESA_PROFILE, OSMESA_COMPAT_PROFILE, 0};
    g_context = OSMesaCreateContextAttribs(attributes, NULL);
    if (!g_context) return 0;
    if (!OSMesaMakeCurrent(g_context, g_colour, GL_UNSIGNED_SHORT_5_6_5, kWidth, kHeight)) {
        llvmpipeFillClose();
        return 0;
    }
    glGenTextures(1, &g_texture);
    glBindTexture(GL_TEXTURE_2D, g_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 64, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, texels64x64);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthFunc(GL_LEQUAL);
    /* Flat shading takes the first vertex's colour, as the device does. */
    typedef void (*ProvokingVertex)(GLenum);
    ProvokingVertex provoking = (ProvokingVertex)OSMesaGetProcAddress("glProvokingVertex");
    if (provoking) provoking(0x8E4D); /* GL_FIRST_VERTEX_CONVENTION */
    return 1;
}

/* Screen position to clip coordinates: pixel centres lie on half
 * coordinates in GL; w is 1 / rhw so that texturing is perspective-correct
 * in the same way. */
static void vertex(const FillVertex* v) {
    const float w = 1.0f / v->rhw;
    const float x = (v->x + 0.5f) * 2.0f / kWidth - 1.0f;
    const float y = 1.0f - (v->y + 0.5f) * 2.0f / kHeight;
    glColor4ub((GLubyte)(v->color >> 16), (GLubyte)(v->color >> 8), (GLubyte)v->color,
               (GLubyte)(v->color >> 24));
    glTexCoord2f(v->u, v->v);
    glVertex4f(x * w, y * w, (2.0f * v->z - 1.0f) * w, w);
}

void llvmpipeFillFrame(const FillVertex* vertices, int triangles, int mode, int depth) {
    glShadeModel(mode == kFillFlat ? GL_FLAT : GL_SMOOTH);
    if (mode == kFillTextured) glEnable(GL_TEXTURE_2D);
    else glDisable(GL_TEXTURE_2D);
    if (mode == kFillBlended) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    if (depth) {
        glEnable(GL_DEPTH_TEST);
        glClear(GL_DEPTH_BUFFER_BIT);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < triangles * 3; ++i) vertex(&vertices[i]);
    glEnd();
    glFinish();
}

void llvmpipeFillClose(void) {
    if (g_texture) glDeleteTextures(1, &g_texture);
    g_texture = 0;
    if (g_context) OSMesaDestroyContext(g_context);
    g_context = NULL;
}
