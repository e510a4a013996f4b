/*
 * Collects vertices and drawing instructions in two byte buffers and submits both as one execute
 * buffer. Points, lines and fans reserve room first, then queue their vertices, then append items
 * that name those vertices by index. Reserving may flush, which empties both buffers and restarts
 * the indices at 0, so it has to come before the vertices. Consecutive items of one kind share a
 * header, found again through the stored offset of the newest one. A flush drops the queued work
 * whether or not the device accepted it.
 */
#include "engine3d/d3dexec.h"

#include <algorithm>
#include <cstring>

#include "engine3d/d3d.h"
#include "engine3d/d3dtexcache.h"

using host::Result;

namespace {

struct ExecState {
    d3d_VertexBuffer vertices;
    d3d_InstrBuffer instructions;
};

ExecState g_exec;

// Doubles from at least 1024 bytes until needed fits: a 1024-byte block asked for 3000 goes to
// 4096. The block moves, so callers keep offsets into it, not pointers.
void grow(d3d_ByteBuffer& b, u32 needed) {
    if (needed <= b.capacity) return;
    u32 capacity = b.capacity < 1024 ? 1024 : b.capacity;
    while (capacity < needed) capacity *= 2;
    u8* block = new u8[capacity];
    if (b.used) std::memcpy(block, b.data, b.used);
    delete[] b.data;
    b.data = block;
    b.capacity = capacity;
}

void append(d3d_ByteBuffer& b, const void* bytes, u32 n) {
    grow(b, b.used + n);
    if (n) std::memcpy(b.data + b.used, bytes, n);
    b.used += n;
}

host::InstructionHeader headerAt(u32 offset) {
    host::InstructionHeader h;
    std::memcpy(&h, g_exec.instructions.bytes.data + offset, sizeof h);
    return h;
}

void putHeader(u8 opcode, u8 size, u16 count) {
    d3d_InstrBuffer& ib = g_exec.instructions;
    host::InstructionHeader h{opcode, size, count};
    ib.lastHeader = static_cast<i32>(ib.bytes.used);
    append(ib.bytes, &h, sizeof h);
}

// Starts a batch only when lastHeader is -2. The process-vertices item goes in with a count of 0,
// which d3d_FlushExecuteBuffer fills in once the number of vertices is known.
void openBatch() {
    d3d_InstrBuffer& ib = g_exec.instructions;
    if (ib.lastHeader != -2) return;
    ib.lastHeader = -1;
    ib.processVertices = static_cast<i32>(ib.bytes.used);
    putHeader(host::kOpProcessVertices, sizeof(host::ProcessVerticesItem), 1);
    host::ProcessVerticesItem pv{host::kProcessCopy, 0, 0, 0, 0};
    append(ib.bytes, &pv, sizeof pv);
}

// Appends count items of one kind, sharing the newest header when it has
// the same opcode and item size.
void appendInstruction(u8 opcode, u8 size, const void* items, u16 count) {
    openBatch();
    d3d_InstrBuffer& ib = g_exec.instructions;
    host::InstructionHeader last = headerAt(static_cast<u32>(ib.lastHeader));
    // Merging works because the newest header's items end exactly where the stream ends. The sum
    // is an int, so 65535 + 1 fails the test rather than wrapping to 0.
    if (last.opcode == opcode && last.size == size && last.count + count <= 0xFFFF) {
        last.count = static_cast<u16>(last.count + count);
        std::memcpy(ib.bytes.data + ib.lastHeader, &last, sizeof last);
    } else {
        putHeader(opcode, size, count);
    }
    append(ib.bytes, items, static_cast<u32>(size) * count);
}

}  // namespace

const d3d_VertexBuffer& d3dExecVertices() { return g_exec.vertices; }
const d3d_InstrBuffer& d3dExecInstructions() { return g_exec.instructions; }

// The byte buffers have no destructor, so their blocks are freed by hand. The reset leaves null
// pointers and no open batch, so queuing can start afresh.
void d3dExecFreeBuffers() {
    delete[] g_exec.vertices.bytes.data;
    delete[] g_exec.instructions.bytes.data;
    g_exec = ExecState{};
}

// Flushes when v more vertices or b more item bytes would pass a device limit; a limit of 0 means
// none, and reaching it exactly is allowed. With a limit of 1000 vertices, 900 queued and 60
// skipped, 40 more fit but 41 cause a flush.
void d3d_Reserve(u32 v, u32 b) {
    const D3DState& s = d3dState();
    const u64 V = u64{g_exec.vertices.count} + g_exec.vertices.skipped;
    const u64 I = g_exec.instructions.bytes.used;
    if (s.maxVertexCount && V + v > s.maxVertexCount) {
        d3d_FlushExecuteBuffer();
        return;
    }
    if (s.maxBufferSize && (V + v) * sizeof(host::TlVertex) + I + b + 8 > s.maxBufferSize)
        d3d_FlushExecuteBuffer();
}

void d3d_SetRenderState(u32 state, u32 value) {
    d3d_Reserve(0, 8);
    host::StateItem item{state, value};
    appendInstruction(host::kOpStateRender, sizeof item, &item, 1);
}

void d3d_SetRenderStateFloat(u32 state, float value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    d3d_SetRenderState(state, bits);
}

void d3d_SetTexture(const TextureImage* image) {
    u32 handle = image ? d3d_TextureCacheLookup(image) : 0;
    d3d_SetRenderState(host::kStateTextureHandle, handle);
}

// Returns the index of the first new vertex, valid until the next flush. It makes no room itself,
// so d3d_Reserve must be called before it.
u32 d3d_AddVertices(const host::TlVertex* vertices, u32 n) {
    u32 first = g_exec.vertices.count;
    append(g_exec.vertices.bytes, vertices, n * static_cast<u32>(sizeof(host::TlVertex)));
    g_exec.vertices.count += n;
    return first;
}

void d3d_AddPoints(const host::TlVertex* vertices, u32 n) {
    if (n == 0 || n > 0xFFFF) return;
    d3d_Reserve(n, 4);
    u32 first = d3d_AddVertices(vertices, n);
    host::PointItem item{static_cast<u16>(n), static_cast<u16>(first)};
    appendInstruction(host::kOpPoint, sizeof item, &item, 1);
}

// Splits the strip into n - 1 segments that share their inner vertices: four vertices from index
// 10 give 10-11, 11-12 and 12-13.
void d3d_AddLines(const host::TlVertex* vertices, u32 n) {
    if (n < 2 || n > 0xFFFF) return;
    d3d_Reserve(n, (n - 1) * 4);
    u32 first = d3d_AddVertices(vertices, n);
    for (u32 i = 0; i + 1 < n; ++i) {
        host::LineItem item{static_cast<u16>(first + i), static_cast<u16>(first + i + 1)};
        appendInstruction(host::kOpLine, sizeof item, &item, 1);
    }
}

// Takes indices obtained from d3d_AddVertices and reserves nothing, so the caller makes room
// beforehand. A run joins the newest header only if it fits as a whole.
void d3d_AddTriangles(const host::TriangleItem* triangles, u32 n) {
    if (n == 0) return;
    openBatch();
    d3d_InstrBuffer& ib = g_exec.instructions;
    while (n > 0) {
        u16 count = static_cast<u16>(n > 0xFFFF ? 0xFFFF : n);
        host::InstructionHeader last = headerAt(static_cast<u32>(ib.lastHeader));
        if (last.opcode == host::kOpTriangle && last.size == sizeof(host::TriangleItem) &&
            last.count + count <= 0xFFFF) {
            last.count = static_cast<u16>(last.count + count);
            std::memcpy(ib.bytes.data + ib.lastHeader, &last, sizeof last);
        } else {
            // Triangle items start on an 8-byte boundary of the stream.
            if (ib.bytes.used % 8 == 0) putHeader(host::kOpTriangle, sizeof(host::TriangleItem), 0);
            // A header takes 4 bytes. At offset 24 an empty header goes in first, this one lands
            // at 28 and the items at 32; at offset 20 this header alone puts them at 24.
            putHeader(host::kOpTriangle, sizeof(host::TriangleItem), count);
        }
        append(ib.bytes, triangles, count * static_cast<u32>(sizeof(host::TriangleItem)));
        triangles += count;
        n -= count;
    }
}

namespace {

// Appends triangle items exactly as that many calls of d3d_AddTriangles with
// one item each would: into the newest header while it has room, else
// under a new header (on an 8-byte boundary) that the rest join.
void appendTrianglesOneByOne(const host::TriangleItem* triangles, u32 n) {
    openBatch();
    d3d_InstrBuffer& ib = g_exec.instructions;
    while (n > 0) {
        host::InstructionHeader last = headerAt(static_cast<u32>(ib.lastHeader));
        u32 count = 0;
        if (last.opcode == host::kOpTriangle && last.size == sizeof(host::TriangleItem) &&
            last.count < 0xFFFF) {
            // Fills the header to its limit first: with 65530 items in it and 32 to add, 5 go here
            // and 27 under a new header, where d3d_AddTriangles would move all 32.
            count = std::min<u32>(n, 0xFFFFu - last.count);
            last.count = static_cast<u16>(last.count + count);
            std::memcpy(ib.bytes.data + ib.lastHeader, &last, sizeof last);
        } else {
            count = std::min<u32>(n, 0xFFFF);
            if (ib.bytes.used % 8 == 0) putHeader(host::kOpTriangle, sizeof(host::TriangleItem), 0);
            putHeader(host::kOpTriangle, sizeof(host::TriangleItem), static_cast<u16>(count));
        }
        append(ib.bytes, triangles, count * static_cast<u32>(sizeof(host::TriangleItem)));
        triangles += count;
        n -= count;
    }
}

}  // namespace

// Cuts a convex polygon into n - 2 triangles that zigzag between its two sides. Five vertices from
// index 0 give (0,1,4), (4,1,2) and (4,2,3).
void d3d_AddFan(const host::TlVertex* vertices, u32 n) {
    if (n < 3 || n > 0xFFFF) return;
    d3d_Reserve(n, (n - 2) * 8);
    const u16 f = static_cast<u16>(d3d_AddVertices(vertices, n));
    host::TriangleItem t{f, static_cast<u16>(f + 1), static_cast<u16>(f + n - 1), 0x500};
    // The strip's items go in groups rather than one call each.
    constexpr u32 kGroup = 32;
    host::TriangleItem group[kGroup];
    u32 grouped = 0;
    for (u32 i = 0; i + 2 < n; ++i) {
        host::TriangleItem emit = t;
        if (i == n - 3) emit.flags |= 0x600;
        group[grouped++] = emit;
        if (grouped == kGroup) {
            appendTrianglesOneByOne(group, grouped);
            grouped = 0;
        }
        // Even steps advance along the low indices, odd steps come down from the high ones. The
        // successor of the last triangle is worked out too but never queued.
        host::TriangleItem next = t;
        if (i % 2 == 0) {
            next.v1 = t.v3;
            next.v3 = static_cast<u16>(t.v2 + 1);
            next.flags = 0x21E;
        } else {
            next.v2 = t.v3;
            next.v3 = static_cast<u16>(t.v1 - 1);
            next.flags = 0x41F;
        }
        t = next;
    }
    if (grouped) appendTrianglesOneByOne(group, grouped);
}

// Answers 1, meaning queue the fan, whenever it can't tell. A byte limit forces that answer
// because skipped fans are counted in vertices only, not in instruction bytes.
int d3d_FanMayDraw(const host::TlVertex* vertices, u32 n) {
    const D3DState& s = d3dState();
    if (n < 3 || n > 0xFFFF || !s.d3d || !s.device || s.maxBufferSize) return 1;
    return s.d3d->fillMayCoverPixel(s.device, vertices, n) ? 1 : 0;
}

void d3d_SkipFan(u32 n) {
    if (n < 3 || n > 0xFFFF) return;
    d3d_Reserve(n, (n - 2) * 8);
    // Added after d3d_Reserve, since a flush there sets skipped back to 0.
    g_exec.vertices.skipped += n;
}

// Appending the exit instruction opens a batch if there is none, so even an empty queue is
// submitted. Each device step runs only if the one before succeeded, and the result is 1 only when
// execute did.
int d3d_FlushExecuteBuffer() {
    D3DState& s = d3dState();
    d3d_InstrBuffer& ib = g_exec.instructions;
    d3d_VertexBuffer& vb = g_exec.vertices;

    bool exitLast =
        ib.lastHeader >= 0 && headerAt(static_cast<u32>(ib.lastHeader)).opcode == host::kOpExit;
    if (!exitLast) appendInstruction(host::kOpExit, 0, nullptr, 0);
    host::ProcessVerticesItem pv;
    const u32 pvItem = static_cast<u32>(ib.processVertices) + sizeof(host::InstructionHeader);
    std::memcpy(&pv, ib.bytes.data + pvItem, sizeof pv);
    pv.count = vb.count;
    std::memcpy(ib.bytes.data + pvItem, &pv, sizeof pv);

    const u32 vertexBytes = vb.count * static_cast<u32>(sizeof(host::TlVertex));
    int result = 0;
    host::ExecuteBufferId buffer = 0;
    if (!s.d3d || !s.device) {
        s.lastResult = static_cast<u32>(Result::InvalidObject);
        d3d_ReportError("Create Execute Buffer failed.");
    } else if (!d3dCheck(
                   s.d3d->createExecuteBuffer(s.device, vertexBytes + ib.bytes.used, buffer))) {
        buffer = 0;
        d3d_ReportError("Create Execute Buffer failed.");
    } else {
        u8* data = nullptr;
        u32 size = 0;
        if (!d3dCheck(s.d3d->lockExecuteBuffer(buffer, data, size)) ||
            size < vertexBytes + ib.bytes.used) {
            d3d_ReportError("Lock Execute Buffer failed.");
        } else {
            if (vertexBytes) std::memcpy(data, vb.bytes.data, vertexBytes);
            std::memcpy(data + vertexBytes, ib.bytes.data, ib.bytes.used);
            if (!d3dCheck(s.d3d->unlockExecuteBuffer(buffer))) {
                d3d_ReportError("D3D Unlock Execute Buffer failed.");
            } else {
                host::ExecuteData ed{0, vb.count, vertexBytes, ib.bytes.used};
                if (!d3dCheck(s.d3d->setExecuteData(buffer, ed))) {
                    d3d_ReportError("D3D Set Execute Data failed.");
                } else if (!d3dCheck(s.d3d->execute(s.device, buffer, s.viewport,
                                                    host::kExecuteClipped))) {
                    d3d_ReportError("D3D Execute failed.");
                } else {
                    result = 1;
                }
            }
        }
    }
    if (buffer) s.d3d->release(buffer);
    vb.count = 0;
    vb.skipped = 0;
    vb.bytes.used = 0;
    ib.bytes.used = 0;
    // Sends the next append through openBatch, so each execute buffer gets its own
    // process-vertices instruction. The blocks stay allocated for reuse.
    ib.lastHeader = -2;
    ib.processVertices = -1;
    return result;
}

// Advances the texture cache's frame first, so textures used in this scene are stamped with the
// new number. After a lost surface, the start is tried once more, provided that every restore
// succeeded.
int d3d_BeginScene() {
    D3DState& s = d3dState();
    d3d_TextureCacheNewFrame();
    if (!s.d3d || !s.device) {
        s.lastResult = static_cast<u32>(Result::InvalidObject);
        d3d_ReportError("BeginScene failed.");
        return 0;
    }
    Result r = s.d3d->beginScene(s.device);
    if (r == Result::SurfaceLost && s.display) {
        bool restored = true;
        for (host::SurfaceId id : {s.frontSurface, s.renderSurface, s.zBuffer})
            if (id && !d3dCheck(s.display->restore(id))) restored = false;
        if (restored) r = s.d3d->beginScene(s.device);
    }
    if (!d3dCheck(r)) {
        d3d_ReportError("BeginScene failed.");
        return 0;
    }
    return 1;
}

// Does not flush: queued items must be sent with d3d_FlushExecuteBuffer before this call to be
// part of the scene.
int d3d_EndScene() {
    D3DState& s = d3dState();
    if (!s.d3d || !s.device || !d3dCheck(s.d3d->endScene(s.device))) {
        d3d_ReportError("EndScene failed.");
        return 0;
    }
    return 1;
}
