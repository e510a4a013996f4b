// The execute-buffer builder: instruction encoding, header sharing, the
// fan's triangle strip, alignment, device limits, flushing and scenes.
#include <cstring>

#include "d3d_fixture.h"

namespace {

using d3dtest::D3DTest;
using d3dtest::debugLog;
using host::Result;
using host::SoftOp;

// One decoded instruction. The offset is where its 4-byte header starts in the stream, so its
// items begin at offset + 4, which is the value the alignment check needs.
struct Instr {
    u32 offset;
    host::InstructionHeader header;
    std::vector<u8> items;
};

// Walks the queued stream from header to header, skipping size * count item bytes after each. The
// final check that the walk ends exactly at the used byte count catches a header whose size or
// count disagrees with the items written after it.
std::vector<Instr> queued() {
    const d3d_InstrBuffer& ib = d3dExecInstructions();
    std::vector<Instr> out;
    u32 p = 0;
    while (p + 4 <= ib.bytes.used) {
        Instr in;
        in.offset = p;
        std::memcpy(&in.header, ib.bytes.data + p, 4);
        p += 4;
        // The size is widened first so that the product is computed in 32 bits; a run may hold up
        // to 65535 items of 8 bytes.
        u32 n = static_cast<u32>(in.header.size) * in.header.count;
        in.items.assign(ib.bytes.data + p, ib.bytes.data + p + n);
        p += n;
        out.push_back(in);
    }
    EXPECT_EQ(p, ib.bytes.used);
    return out;
}

// Collects the items of all triangle runs in stream order, checking the alignment of each run on
// the way. Headers with a count of 0 are padding, have no items to align and add nothing to the
// result.
std::vector<host::TriangleItem> triangles() {
    std::vector<host::TriangleItem> out;
    for (const Instr& in : queued()) {
        if (in.header.opcode != host::kOpTriangle) continue;
        if (in.header.count) {
            EXPECT_EQ((in.offset + 4) % 8, 0u) << "triangle items must start on 8 bytes";
        }
        for (u32 i = 0; i < in.header.count; ++i) {
            host::TriangleItem t;
            std::memcpy(&t, in.items.data() + i * 8, 8);
            out.push_back(t);
        }
    }
    return out;
}

// Zeroed vertices are enough for most tests here, because they look at counts, indices and bytes
// rather than at positions.
std::vector<host::TlVertex> verts(int n) {
    return std::vector<host::TlVertex>(static_cast<size_t>(n));
}

class ExecTest : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        ASSERT_TRUE(start(32, 32));
    }
    // Starts again on a device whose description the change edits.
    template <typename Change>
    bool restartWith(Change change) {
        // The device is released before the object is dropped, and the description is edited
        // before the new start, so that the limits are in place when the device is set up.
        d3d_Release();
        object_.reset();
        change(config().devices[0].hardware);
        return start(32, 32);
    }
    // Counts the execute calls since the trace was last cleared. Tests clear it after
    // d3d_BeginScene so that only their own flushes are counted.
    int executes() {
        int n = 0;
        for (const std::string& e : system().trace()) n += e == "execute";
        return n;
    }
};

TEST_F(ExecTest, FanOfThreeIsOneTriangleWithEveryEdge) {
    auto v = verts(3);
    d3d_AddFan(v.data(), 3);
    // Bits 0x100, 0x200 and 0x400 mark the edges v1-v2, v2-v3 and v3-v1 as outline edges; a lone
    // triangle has all three, hence 0x700.
    const std::vector<host::TriangleItem> expected = {{0, 1, 2, 0x700}};
    EXPECT_EQ(triangles(), expected);
}

TEST_F(ExecTest, FanOfSixIsAZigzagStripKeepingTheOutline) {
    auto v = verts(6);
    d3d_AddFan(v.data(), 3);  // the second fan starts at f = 3
    d3d_AddFan(v.data(), 6);
    const u16 f = 3;
    // The strip closes in from both ends of the fan, and only edges between neighbouring fan
    // vertices keep their edge bit. In the second fan's first triangle (3, 4, 8), edges 3-4 and
    // 8-3 are outline and 4-8 is interior, so it gets 0x100 | 0x400. The last triangle (7, 5, 6)
    // has two outline edges, 5-6 and 6-7, hence the 0x600.
    const std::vector<host::TriangleItem> expected = {
        {0, 1, 2, 0x700},
        {f, f + 1, f + 5, 0x500},
        {f + 5, f + 1, f + 2, 0x21E},
        {f + 5, f + 2, f + 4, 0x41F},
        {f + 4, f + 2, f + 3, 0x21E | 0x600},
    };
    EXPECT_EQ(triangles(), expected);
}

// A fan's items are laid out as if each were added on its own: they join
// the newest triangle header until it is full, then start another.
TEST_F(ExecTest, AFanQueuesTheBytesOfItsTrianglesAddedOneByOne) {
    struct Case {
        u32 before;  // triangle items queued first in one call
        u32 fan;
    };
    // The last two cases cross the limit of a header's 16-bit count. In {10, 0xFFFF} the fan gives
    // 65533 triangles, which with the 10 before them pass 65535, so the run is split. In {0xFFFF,
    // 5} the header is already full when the fan's 3 triangles arrive.
    const Case cases[] = {{0, 3}, {0, 6}, {1, 40}, {3, 70}, {10, 0xFFFF}, {0xFFFF, 5}};
    const auto v = verts(0xFFFF);
    const std::vector<host::TriangleItem> first(0xFFFF, host::TriangleItem{0, 1, 2, 0});
    auto bytes = [] {
        const d3d_InstrBuffer& ib = d3dExecInstructions();
        return std::vector<u8>(ib.bytes.data, ib.bytes.data + ib.bytes.used);
    };
    ASSERT_TRUE(d3d_BeginScene());
    for (const Case& c : cases) {
        d3d_AddTriangles(first.data(), c.before);
        d3d_AddFan(v.data(), c.fan);
        const std::vector<u8> together = bytes();
        const std::vector<host::TriangleItem> items = triangles();
        ASSERT_EQ(items.size(), c.before + c.fan - 2);
        // Flushing empties the vertices and instructions, so the second pass starts from the same
        // state and the fan's indices, counted from vertex 0, can be reused unchanged.
        d3d_FlushExecuteBuffer();

        d3d_AddTriangles(first.data(), c.before);
        d3d_AddVertices(v.data(), c.fan);
        // Replays the items the fan produced, one call each, after queueing its vertices
        // separately. Equal bytes then prove that headers and padding also fall in the same
        // places.
        for (size_t i = c.before; i < items.size(); ++i) d3d_AddTriangles(&items[i], 1);
        EXPECT_EQ(bytes(), together) << c.before << " then a fan of " << c.fan;
        d3d_FlushExecuteBuffer();
    }
    EXPECT_TRUE(d3d_EndScene());
}

TEST_F(ExecTest, ShortStripsAndFansQueueNothing) {
    auto v = verts(2);
    // A line strip needs two vertices and a fan three. Anything shorter must leave no vertices
    // behind either, and lastHeader stays at -2, its value for an empty buffer.
    d3d_AddLines(v.data(), 1);
    d3d_AddFan(v.data(), 2);
    EXPECT_EQ(d3dExecVertices().count, 0u);
    EXPECT_EQ(d3dExecInstructions().bytes.used, 0u);
    EXPECT_EQ(d3dExecInstructions().lastHeader, -2);
}

TEST_F(ExecTest, ItemsOfOneKindShareAHeader) {
    auto v = verts(4);
    d3d_SetRenderState(host::kStateShadeMode, 1);
    d3d_SetRenderStateFloat(host::kStateFogTableStart, 0.5f);
    d3d_AddLines(v.data(), 4);
    d3d_AddPoints(v.data(), 2);
    auto in = queued();
    ASSERT_EQ(in.size(), 4u);
    // The vertex-processing instruction comes first in the stream even though the render states
    // were set before any vertex was added.
    EXPECT_EQ(in[0].header.opcode, host::kOpProcessVertices);
    EXPECT_EQ(in[0].header.size, 16);
    host::ProcessVerticesItem pv;
    std::memcpy(&pv, in[0].items.data(), 16);
    EXPECT_EQ(pv.flags, host::kProcessCopy);
    EXPECT_EQ(in[1].header.opcode, host::kOpStateRender);
    EXPECT_EQ(in[1].header.count, 2);
    host::StateItem st[2];
    std::memcpy(st, in[1].items.data(), 16);
    EXPECT_EQ(st[0].state, u32(host::kStateShadeMode));
    float start;
    std::memcpy(&start, &st[1].value, 4);
    EXPECT_EQ(start, 0.5f);
    EXPECT_EQ(in[2].header.opcode, host::kOpLine);
    // Four strip vertices make three lines, (0,1), (1,2) and (2,3), under one header.
    EXPECT_EQ(in[2].header.count, 3);
    host::LineItem lines[3];
    std::memcpy(lines, in[2].items.data(), 12);
    EXPECT_EQ(lines[2].v1, 2);
    EXPECT_EQ(lines[2].v2, 3);
    EXPECT_EQ(in[3].header.opcode, host::kOpPoint);
    host::PointItem pt;
    std::memcpy(&pt, in[3].items.data(), 4);
    // Points are stored as a range: one item covers both, starting at vertex 4 because the line
    // strip took 0 to 3.
    EXPECT_EQ(pt.count, 2);
    EXPECT_EQ(pt.first, 4);
    EXPECT_EQ(d3dExecVertices().count, 6u);
}

TEST_F(ExecTest, TriangleItemsAlwaysStartOn8Bytes) {
    // Mix states (8-byte items after a 4-byte header) with triangles so that
    // both paddings occur; triangles() checks every run's alignment.
    auto v = verts(5);
    // The vertex instruction takes 20 bytes, then a point header and two 4-byte items bring the
    // stream to 32. A triangle header there would put its items at 36, so a 4-byte empty header
    // goes in first and the items start at 40.
    d3d_AddPoints(v.data(), 1);
    d3d_AddPoints(v.data(), 1);  // the stream is now 8-aligned
    for (int i = 0; i < 4; ++i) {
        d3d_AddFan(v.data(), 3 + i % 3);
        d3d_SetRenderState(host::kStateZEnable, static_cast<u32>(i));
        if (i % 2) d3d_SetRenderState(host::kStateZFunc, 4);
    }
    auto tris = triangles();
    // Fan sizes run 3, 4, 5, 3 as i goes from 0 to 3, and a fan of n vertices gives n - 2
    // triangles.
    EXPECT_EQ(tris.size(), 1u + 2u + 3u + 1u);
    // A zero-count triangle header pads where the stream was 8-aligned.
    bool sawPad = false;
    for (const Instr& in : queued())
        sawPad |= in.header.opcode == host::kOpTriangle && in.header.count == 0;
    EXPECT_TRUE(sawPad);
}

TEST_F(ExecTest, FlushWithNothingQueuedStillExecutes) {
    ASSERT_TRUE(d3d_BeginScene());
    system().trace().clear();
    EXPECT_TRUE(d3d_FlushExecuteBuffer());
    EXPECT_EQ(executes(), 1);
    EXPECT_EQ(d3dExecInstructions().bytes.used, 0u);
    EXPECT_EQ(d3dExecInstructions().lastHeader, -2);
    EXPECT_TRUE(d3d_EndScene());
}

TEST_F(ExecTest, VertexLimitFlushesBeforeTheItemThatWouldPassIt) {
    ASSERT_TRUE(restartWith([](host::DeviceDesc& d) { d.maxVertexCount = 100; }));
    ASSERT_TRUE(d3d_BeginScene());
    system().trace().clear();
    auto v = verts(60);
    d3d_AddFan(v.data(), 50);
    EXPECT_EQ(executes(), 0);
    // 50 + 60 would pass 100, so the first fan is executed alone and the second starts an empty
    // buffer, with its indices counted from 0 again.
    d3d_AddFan(v.data(), 60);
    EXPECT_EQ(executes(), 1);
    EXPECT_EQ(d3dExecVertices().count, 60u);
    EXPECT_EQ(triangles().front().v1, 0);
}

// A fan left out because it draws nothing still counts toward the vertex
// limit, so the buffer is flushed where it would have been had the fan
// been queued (what is written into the back buffer between flushes keeps
// its order with the triangles).
TEST_F(ExecTest, ASkippedFanCountsTowardTheVertexLimit) {
    ASSERT_TRUE(restartWith([](host::DeviceDesc& d) { d.maxVertexCount = 100; }));
    ASSERT_TRUE(d3d_BeginScene());
    system().trace().clear();
    auto v = verts(50);
    d3d_AddFan(v.data(), 50);
    // Skipping adds 40 to the running total, now 90, but queues nothing. The next 20 would make
    // 110, so they cause a flush although only 50 vertices are really held.
    d3d_SkipFan(40);
    EXPECT_EQ(executes(), 0);
    EXPECT_EQ(d3dExecVertices().count, 50u);
    d3d_AddFan(v.data(), 20);
    EXPECT_EQ(executes(), 1);
    EXPECT_EQ(d3dExecVertices().count, 20u);
    d3d_SkipFan(40);
    d3d_SkipFan(40);  // 100 with the queued 20
    EXPECT_EQ(executes(), 1);
    // The total of exactly 100 was still allowed; 103 is not. The flush sends the 20 queued
    // vertices, and the skipped fan leaves the new buffer empty.
    d3d_SkipFan(3);
    EXPECT_EQ(executes(), 2);
    EXPECT_EQ(d3dExecVertices().count, 0u);
    EXPECT_TRUE(triangles().empty());
}

// Whether a fan can draw is the device's answer, asked only where a fan
// left out can be accounted for exactly (no limit on the buffer's bytes).
TEST_F(ExecTest, AFanMayBeLeftOutOnlyWhereTheDeviceSaysItDrawsNothing) {
    auto at = [](std::initializer_list<std::pair<float, float>> points) {
        std::vector<host::TlVertex> out;
        for (auto [x, y] : points) {
            host::TlVertex v;
            v.sx = x, v.sy = y;
            out.push_back(v);
        }
        return out;
    };
    // The first triangle lies strictly between whole pixel coordinates and covers none of them.
    // Moving one corner to (2.5, 2.5) makes it cover the point (3, 3), so it may draw.
    const auto between = at({{3.1f, 3.1f}, {3.9f, 3.2f}, {3.5f, 3.9f}});
    const auto over = at({{2.5f, 2.5f}, {3.9f, 3.2f}, {3.5f, 3.9f}});
    EXPECT_FALSE(d3d_FanMayDraw(between.data(), 3));
    EXPECT_TRUE(d3d_FanMayDraw(over.data(), 3));
    EXPECT_TRUE(d3d_FanMayDraw(between.data(), 2));  // not a fan: queued as ever

    ASSERT_TRUE(restartWith([](host::DeviceDesc& d) { d.maxBufferSize = 4000; }));
    // With a byte limit the answer is true even for the triangle that draws nothing, since a
    // skipped fan is not accounted for in bytes.
    EXPECT_TRUE(d3d_FanMayDraw(between.data(), 3));
}

TEST_F(ExecTest, BufferSizeLimitFlushes) {
    ASSERT_TRUE(restartWith([](host::DeviceDesc& d) { d.maxBufferSize = 400; }));
    ASSERT_TRUE(d3d_BeginScene());
    system().trace().clear();
    auto v = verts(4);
    d3d_AddFan(v.data(), 4);  // 128 vertex bytes + 20 + 4 + 4 + 16
    d3d_AddFan(v.data(), 4);
    EXPECT_EQ(executes(), 0);
    // Two fans need 256 vertex bytes and about 56 of instructions. A third would bring the
    // vertices to 384 and the instructions to over 70, so the first two are flushed and only the
    // third's 4 vertices remain.
    d3d_AddFan(v.data(), 4);  // 384 + instructions would pass 400
    EXPECT_EQ(executes(), 1);
    EXPECT_EQ(d3dExecVertices().count, 4u);
}

TEST_F(ExecTest, AFailingFlushStepIsLoggedAndTheBatchDropped) {
    struct Case {
        SoftOp op;
        const char* message;
    };
    // One case for each step of a flush, in the order the steps run. Each failure is injected
    // once, so the next round starts with working calls and an empty batch.
    const Case cases[] = {
        {SoftOp::CreateExecuteBuffer, "Create Execute Buffer failed."},
        {SoftOp::LockExecuteBuffer, "Lock Execute Buffer failed."},
        {SoftOp::UnlockExecuteBuffer, "D3D Unlock Execute Buffer failed."},
        {SoftOp::SetExecuteData, "D3D Set Execute Data failed."},
        {SoftOp::Execute, "D3D Execute failed."},
    };
    ASSERT_TRUE(d3d_BeginScene());
    auto v = verts(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        d3d_AddFan(v.data(), 3);
        system().failAt(c.op, Result::ExecuteFailed);
        EXPECT_FALSE(d3d_FlushExecuteBuffer());
        EXPECT_NE(errlog().find(std::string(c.message) + "\nD3DERR_EXECUTE_FAILED"),
                  std::string::npos);
        EXPECT_EQ(d3dExecVertices().count, 0u);
        EXPECT_EQ(d3dExecInstructions().bytes.used, 0u);
        EXPECT_EQ(display().live3dObjects(), 3);  // the execute buffer is gone
    }
    // After all the failures a normal batch still goes through, so a dropped batch leaves nothing
    // behind that blocks later ones.
    d3d_AddFan(v.data(), 3);
    EXPECT_TRUE(d3d_FlushExecuteBuffer());
}

TEST_F(ExecTest, BeginSceneRestoresLostSurfacesOnce) {
    d3d_Release();
    object_.reset();
    ASSERT_TRUE(start());
    display().loseSurfaces();
    system().trace().clear();
    EXPECT_TRUE(d3d_BeginScene());
    const std::vector<std::string> expected = {"restore primary", "restore backbuffer",
                                               "restore zbuffer"};
    // The whole trace is compared, so each surface must be restored exactly once and in this
    // order.
    EXPECT_EQ(system().trace(), expected);
    EXPECT_TRUE(d3d_EndScene());

    display().loseSurfaces();
    // The last argument lets one call through before the failure. The first attempt fails because
    // the surfaces are lost, and this makes the retry fail too, which must end in an error instead
    // of another restore.
    system().failAt(SoftOp::BeginScene, Result::SurfaceLost, 1);  // lost again after the restore
    EXPECT_FALSE(d3d_BeginScene());
    EXPECT_NE(errlog().find("BeginScene failed.\nAccess to this surface"), std::string::npos);
    // No scene was opened, so ending it must fail and be logged as well.
    EXPECT_FALSE(d3d_EndScene());
    EXPECT_NE(errlog().find("EndScene failed."), std::string::npos);
}

TEST_F(ExecTest, BeginSceneAdvancesTheTextureFrame) {
    u32 before = d3dFrameNumber();
    ASSERT_TRUE(d3d_BeginScene());
    EXPECT_EQ(d3dFrameNumber(), before + 1);
}

}  // namespace
