// The execute-buffer builder: between the beginning and the end of a scene
// the frame glue hands it projected, lit vertices, points, line strips,
// convex polygons, render states and textures; it collects them as
// instructions in two growable buffers and executes the collection as one
// execute buffer when the next item would pass the device's limits and
// when the scene ends.
#pragma once

#include "host/device3d.h"
#include "host/types.h"

struct TextureImage;

// A growable byte buffer: capacity starts at 1024 bytes and doubles.
struct d3d_ByteBuffer {
    u8* data = nullptr;
    u32 used = 0;
    u32 capacity = 0;
};

struct d3d_VertexBuffer {
    d3d_ByteBuffer bytes;
    u32 count = 0;    // queued vertices
    u32 skipped = 0;  // vertices of fans left out since the last flush
};

struct d3d_InstrBuffer {
    d3d_ByteBuffer bytes;
    i32 lastHeader = -2;       // -2 no batch, -1 opening, else newest header offset
    i32 processVertices = -1;  // offset of the batch's process-vertices instruction
};

int d3d_BeginScene();
int d3d_EndScene();
int d3d_FlushExecuteBuffer();
void d3d_Reserve(u32 vertices, u32 instructionBytes);
void d3d_SetRenderState(u32 state, u32 value);
void d3d_SetRenderStateFloat(u32 state, float value);
void d3d_SetTexture(const TextureImage* image);
u32 d3d_AddVertices(const host::TlVertex* vertices, u32 n);
void d3d_AddPoints(const host::TlVertex* vertices, u32 n);
void d3d_AddLines(const host::TlVertex* vertices, u32 n);
void d3d_AddFan(const host::TlVertex* vertices, u32 n);
// Whether the fan's triangles could set a pixel of the device (only the
// positions are read): false only when the device says none can and a fan
// left out can be accounted for exactly (the device limits the vertices of
// an execute buffer, not its bytes).
int d3d_FanMayDraw(const host::TlVertex* vertices, u32 n);
// Stands for a fan of n vertices that d3d_FanMayDraw found to draw nothing:
// nothing is queued, but the buffer is flushed where queuing the fan would
// have flushed it, so what is drawn around it (and what is written into the
// back buffer between flushes) stays in the same order.
void d3d_SkipFan(u32 n);
void d3d_AddTriangles(const host::TriangleItem* triangles, u32 n);

// The queued work, for tests.
const d3d_VertexBuffer& d3dExecVertices();
const d3d_InstrBuffer& d3dExecInstructions();
// Frees both buffers (at exit and when the layer is released).
void d3dExecFreeBuffers();
