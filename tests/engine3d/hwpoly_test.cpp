// Frame control and the Direct3D glue on the headless 16-bit display: the
// states a frame starts with per device, the state cache, premultiplied
// and fogged vertices, back-buffer locks, the three 16-bit blits and the
// bitmap's Direct3D clears.
#include "engine3d/hwpoly.h"
#include "png/png_writer.h"

#include <cstring>
#include <utility>
#include <vector>

#include "d3d_fixture.h"
#include "engine3d/bitmap.h"
#include "engine3d/d3dtexcache.h"
#include "engine3d/view.h"

namespace {

using d3dtest::D3DTest;
using host::TlVertex;
using State = std::pair<u32, u32>;

constexpr int kViewW = 64, kViewH = 48;

// Render states carry 32-bit integers, so a float state travels as its raw bits: 0.25f is
// 0x3E800000. Copying the bytes avoids reading a float through an integer pointer.
u32 floatBits(float f) {
    u32 b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The render states queued since the last flush, in order.
std::vector<State> queuedStates() {
    const d3d_InstrBuffer& ib = d3dExecInstructions();
    std::vector<State> out;
    u32 p = 0;
    // The buffer is a run of instructions, each a four-byte header followed by count items of size
    // bytes. The loop needs a whole header to go on, so it stops at the end of the used bytes.
    while (p + 4 <= ib.bytes.used) {
        host::InstructionHeader h;
        std::memcpy(&h, ib.bytes.data + p, 4);
        p += 4;
        // The offset moves on for skipped opcodes too; without that, the next header would be read
        // from the middle of an item.
        for (u32 i = 0; i < h.count; ++i, p += h.size) {
            if (h.opcode != host::kOpStateRender) continue;
            host::StateItem item;
            std::memcpy(&item, ib.bytes.data + p, sizeof item);
            out.emplace_back(item.state, item.value);
        }
    }
    return out;
}

std::vector<TlVertex> queuedVertices() {
    const d3d_VertexBuffer& vb = d3dExecVertices();
    std::vector<TlVertex> out(vb.count);
    // An empty buffer may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (vb.count) std::memcpy(out.data(), vb.bytes.data, vb.count * sizeof(TlVertex));
    return out;
}

TlVertex vertex(float z, u32 colour) {
    TlVertex v;
    v.sx = 1, v.sy = 1, v.sz = z;
    v.color = colour;
    // Alpha 0xFF in the specular colour means no fog in Direct3D, so a vertex starts unfogged and
    // any lower value seen later was put there by the code under test.
    v.specular = 0xFF000000;
    return v;
}

class HwpolyTest : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        ASSERT_TRUE(start(kViewW, kViewH));
    }
    // Some tests end with the back buffer locked or a frame still open, and a failed assertion can
    // leave either behind. Both are closed here, before the base class takes the display down.
    void TearDown() override {
        hwpolyUnlockBackBuffer();
        hwpolyEndFrame();
        D3DTest::TearDown();
    }
    // States queued by the frame start alone.
    std::vector<State> beginFrameStates() {
        // Flushing first empties the queue, so what is read back was queued by the frame start and
        // not by earlier work.
        d3d_FlushExecuteBuffer();
        hwpolyBeginFrame();
        return queuedStates();
    }
    std::vector<u16> backBuffer() {
        // The display hands back raw bytes, two to a pixel, which are copied into 16-bit values so
        // that tests can index by y * kViewW + x.
        std::vector<u8> bytes = display().pixels(d3dState().renderSurface);
        std::vector<u16> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }
    // Fills the back buffer with a recognisable pattern.
    void pattern() {
        ASSERT_TRUE(hwpolyLockBackBuffer(0));
        int pitch = 0;
        u16* p = hwpolyBackBuffer(&pitch);
        // The pitch is in bytes and is halved to step a 16-bit pointer. The low bits are 0x0F in
        // every pixel, so none is zero and a cleared pixel stands out.
        for (int y = 0; y < kViewH; ++y)
            for (int x = 0; x < kViewW; ++x)
                p[y * (pitch / 2) + x] = static_cast<u16>(((x * 4) << 11) | ((y * 5) << 5) | 0x0F);
        // A second lock fails while one is held, so the pattern has to give its lock back before a
        // test draws.
        hwpolyUnlockBackBuffer();
    }
};

TEST_F(HwpolyTest, FrameStartStatesFollowTheDevice) {
    struct Case {
        const char* name;
        int hardware, zBuffer, vertexFog, tableFog, fog;
        std::vector<State> fogStates;  // the fog states the frame starts with
    };
    const u32 grey = 0x808080;  // index 128 of the test colour table
    // The second case offers both kinds of fog and gets the vertex kind, with state 35 left at 0.
    // In the table case the last value is 1 - 102 / 255 = 0.6, because the far level 0.4 is first
    // turned into the byte 102.
    const Case cases[] = {
        {"software device, no fog", 0, 1, 1, 1, 0, {{28, 0}, {35, 0}}},
        {"hardware device with vertex fog", 1, 0, 1, 1, 1, {{28, 1}, {34, grey}, {35, 0}}},
        {"table fog",
         0,
         1,
         0,
         1,
         1,
         {{28, 1},
          {34, grey},
          {35, 3},
          {36, floatBits(0.25f)},
          {37, floatBits(0.75f)},
          {38, floatBits(1.0f - 102.0f / 255.0f)}}},
        {"fog asked of a device without fog", 1, 1, 0, 0, 1, {{28, 0}, {35, 0}}},
    };
    // Cases without a z-buffer put 0 in the shared state, so the real surface is kept here and put
    // back after each case.
    const host::SurfaceId zBuffer = d3dState().zBuffer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hwpolyReset();
        D3DState& s = d3dState();
        s.hardware = c.hardware;
        s.zBuffer = c.zBuffer ? zBuffer : 0;
        s.vertexFog = c.vertexFog;
        s.tableFog = c.tableFog;
        if (c.fog) hwpolySetFog(1, 128, 0.25f, 0.75f, 1.0f, 0.4f);
        std::vector<State> expected = c.fogStates;
        // These follow the fog states in this exact order, since the vectors are compared element
        // by element. States 7 and 14 follow the z-buffer; 4, 17 and 18 follow the hardware flag.
        const std::vector<State> rest = {{22, 1},
                                         {8, 3},
                                         {9, 2},
                                         {27, 0},
                                         {19, 2},
                                         {20, 1},
                                         {21, 2},
                                         {25, 8},
                                         {15, 0},
                                         {33, 0},
                                         {1, 0},
                                         {7, u32(c.zBuffer)},
                                         {14, u32(c.zBuffer)},
                                         {23, 4},
                                         {4, u32(c.hardware)},
                                         {17, c.hardware ? 2u : 1u},
                                         {18, c.hardware ? 2u : 1u},
                                         {16, 0}};
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(beginFrameStates(), expected);
        EXPECT_EQ(hwpolyIsActive(), 1);
        EXPECT_EQ(hwpolySceneOpen(), 1);
        hwpolyEndFrame();
        EXPECT_EQ(hwpolyIsActive(), 0);
        EXPECT_EQ(hwpolySceneOpen(), 0);
        s.zBuffer = zBuffer;
    }
}

TEST_F(HwpolyTest, AnAllZeroPaletteKeepsTheSceneClosed) {
    std::memset(video_pixel_table, 0, sizeof video_pixel_table);
    // An active frame and an open scene are separate things: here the frame counts as active, yet
    // no scene opens and no state is queued.
    EXPECT_TRUE(beginFrameStates().empty());
    EXPECT_EQ(hwpolyIsActive(), 1);
    EXPECT_EQ(hwpolySceneOpen(), 0);
    const TlVertex v[3] = {vertex(0, 0), vertex(0, 0), vertex(0, 0)};
    hwpolyFanFlat(v, 3);
    EXPECT_EQ(d3dExecVertices().count, 0u) << "nothing is sent without a scene";
}

TEST_F(HwpolyTest, WithoutTheLayerAFrameDrawsInSoftware) {
    d3d_Release();
    // With the layer released, the frame start must leave both flags at 0, unlike the zero palette
    // above, where the frame is still active.
    hwpolyBeginFrame();
    EXPECT_EQ(hwpolyIsActive(), 0);
    EXPECT_EQ(hwpolySceneOpen(), 0);
}

TEST_F(HwpolyTest, SubmittersSendOnlyTheStatesThatChange) {
    beginFrameStates();
    // Empties the queue but not the cache, which still holds the values the frame started with.
    // The first step is measured against those.
    d3d_FlushExecuteBuffer();
    const TlVertex v[3] = {vertex(0, 0), vertex(0, 0), vertex(0, 0)};
    std::vector<u8> pixels(8 * 8, 1);
    TextureImage image;
    image.id = 5;
    image.width = image.height = image.pitch = 8;
    image.pixels = pixels.data();
    // The copy shares the same pixels and differs only in id, so the step that sends state 1 for
    // it shows that textures are told apart by id, not by content.
    TextureImage other = image;
    other.id = 6;

    struct Step {
        const char* name;
        void (*submit)(const TlVertex*, int, const TextureImage*);
        const TextureImage* texture;
        std::vector<u32> states;  // the states sent, in order
    };
    // Lambdas without captures convert to plain function pointers, which lets submitters with
    // different parameters sit in one table.
    auto flat = [](const TlVertex* p, int n, const TextureImage*) { hwpolyFanFlat(p, n); };
    auto gouraud = [](const TlVertex* p, int n, const TextureImage*) { hwpolyFanGouraud(p, n); };
    auto translucent = [](const TlVertex* p, int n, const TextureImage*) {
        hwpolyFanTranslucent(p, n);
    };
    auto textured = [](const TlVertex* p, int n, const TextureImage* t) {
        hwpolyFanTextured(p, n, t);
    };
    auto lines = [](const TlVertex* p, int n, const TextureImage*) { hwpolyLinesFlat(p, n); };
    auto points = [](const TlVertex* p, int n, const TextureImage*) { hwpolyPoints(p, n); };
    // Translucent blending also sets the alpha test's reference.
    const std::vector<u32> translucentStates = {19, 20, 21, 25, 24, 15, 33, 27};
    // The steps form one sequence and their order matters, because each is compared with the state
    // the one before left. Flat changes state 9 from its starting value and gouraud changes it
    // again; translucent then sends no 9, so it shares gouraud's shade mode. Going back to opaque
    // drawing leaves state 24 alone.
    const Step steps[] = {
        {"flat", flat, nullptr, {9}},
        {"flat again", flat, nullptr, {}},
        {"gouraud", gouraud, nullptr, {9}},
        {"translucent", translucent, nullptr, translucentStates},
        {"translucent again", translucent, nullptr, {}},
        {"textured", textured, &image, {19, 20, 21, 25, 15, 33, 27, 1}},
        {"same texture", textured, &image, {}},
        {"another texture", textured, &other, {1}},
        {"untextured clears it", gouraud, nullptr, {1}},
        {"flat lines", lines, nullptr, {9}},
        {"points keep the shade mode", points, nullptr, {}},
    };
    for (const Step& s : steps) {
        // The queue is emptied between steps while the cache lives on, which is why a repeated
        // submitter has nothing to send.
        d3d_FlushExecuteBuffer();
        s.submit(v, 3, s.texture);
        std::vector<u32> sent;
        for (const State& st : queuedStates()) sent.push_back(st.first);
        EXPECT_EQ(sent, s.states) << s.name;
    }
}

TEST_F(HwpolyTest, TranslucentBlendingStipplesWithoutAlphaBlending) {
    d3dState().alphaBlend = 0;
    beginFrameStates();
    d3d_FlushExecuteBuffer();
    const TlVertex v[3] = {vertex(0, 0), vertex(0, 0), vertex(0, 0)};
    hwpolyFanTranslucent(v, 3);
    // All eight are sent because none matches the frame start: 19 goes from 2 to 5, for example,
    // and 24 was not set there at all.
    const std::vector<State> expected = {{19, 5},  {20, 6}, {21, 4}, {25, 5},
                                         {24, 15}, {15, 1}, {33, 1}, {27, 1}};
    EXPECT_EQ(queuedStates(), expected);
}

TEST_F(HwpolyTest, TranslucentVerticesArePremultipliedWithoutAlphaBlending) {
    struct Case {
        const char* name;
        int alphaBlend, flatAlphaOnly;
        u32 out[3];
    };
    const u32 in[3] = {0x40FF8040, 0x80FF8040, 0x80204080};
    // By its own alpha, 0x40FF8040 scales by 64 / 255: 255 becomes 64, 128 becomes 32 and 64
    // becomes 16. With flat alpha the fan takes the largest, 0x80, and the same vertex scales by
    // 64 / 128: 255 becomes 127 and 128 becomes 64. Vertices already at the largest alpha keep
    // their channels.
    const Case cases[] = {
        {"device blends", 1, 0, {0x40FF8040, 0x80FF8040, 0x80204080}},
        {"each vertex by its alpha", 0, 0, {0x40402010, 0x80804020, 0x80102040}},
        {"flat alpha: the largest, channels by alpha / largest",
         0,
         1,
         {0x807F4020, 0x80FF8040, 0x80204080}},
    };
    for (const Case& c : cases) {
        d3dState().alphaBlend = c.alphaBlend;
        d3dState().flatAlphaOnly = c.flatAlphaOnly;
        beginFrameStates();
        d3d_FlushExecuteBuffer();
        const TlVertex v[3] = {vertex(0, in[0]), vertex(0, in[1]), vertex(0, in[2])};
        hwpolyFanTranslucent(v, 3);
        const std::vector<TlVertex> sent = queuedVertices();
        ASSERT_EQ(sent.size(), 3u) << c.name;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(sent[i].color, c.out[i]) << c.name << " vertex " << i;
        // Opaque fans are never premultiplied.
        d3d_FlushExecuteBuffer();
        // The same array goes in again and must come out as given, so the translucent call has to
        // premultiply a copy and leave the caller's vertices alone.
        hwpolyFanGouraud(v, 3);
        EXPECT_EQ(queuedVertices()[0].color, in[0]) << c.name;
        // Closes the frame so that the next case starts a new one under its own device flags.
        hwpolyEndFrame();
    }
}

TEST_F(HwpolyTest, VertexFogGoesIntoTheSpecularAlpha) {
    d3dState().vertexFog = 1;
    // Set before the frame starts. The levels become bytes: 1.0 gives 255 and 0.4 gives 102.
    hwpolySetFog(1, 128, 0.25f, 0.75f, 1.0f, 0.4f);  // near alpha 255, far 102
    beginFrameStates();
    ASSERT_EQ(hwpolyFogMode(), 2);
    struct Case {
        float depth;
        u32 alpha;
    };
    // Between 0.25 and 0.75 the alpha falls by 153, and the fall is cut to a whole number. Halfway
    // it is 76.5, cut to 76, so 255 - 76 = 179; at 0.7499 it is 152.97, cut to 152, so 103.
    // Outside the range the alpha stays at the nearer end's level.
    const Case cases[] = {{0.0f, 255},    {0.2499f, 255}, {0.25f, 255}, {0.5f, 179},
                          {0.7499f, 103}, {0.75f, 102},   {1.0f, 102}};
    for (const Case& c : cases) {
        EXPECT_EQ(hwpolyVertexFogAlpha(c.depth), c.alpha) << c.depth;
        d3d_FlushExecuteBuffer();
        const TlVertex v[2] = {vertex(c.depth, 0), vertex(c.depth, 0)};
        hwpolyLinesGouraud(v, 2);
        // Looks at the second vertex, so fogging just the first one would not pass.
        EXPECT_EQ(queuedVertices()[1].specular >> 24, c.alpha) << c.depth;
    }
    // Turning fog off works in the middle of a frame: the mode drops to 0 at once, without a new
    // frame start.
    hwpolySetFog(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(hwpolyFogMode(), 0);
    d3d_FlushExecuteBuffer();
    const TlVertex v[2] = {vertex(0.9f, 0), vertex(0.9f, 0)};
    hwpolyLinesGouraud(v, 2);
    EXPECT_EQ(queuedVertices()[1].specular >> 24, 255u) << "no fog: the vertices stay as given";
}

TEST_F(HwpolyTest, FogColourComesFromTheColourTable) {
    // Channels are shifted up without filling the low bits, so a full five-bit red gives 0xF8 and
    // a full six-bit green 0xFC, not 0xFF.
    EXPECT_EQ(hwpolyColourRgb(1), 0xF80000u);
    EXPECT_EQ(hwpolyColourRgb(2), 0x00FC00u);
    EXPECT_EQ(hwpolyColourRgb(3), 0x0000F8u);
    hwpolySetFog(1, 1, 0.0f, 1.0f, 1.0f, 0.0f);
    d3dState().tableFog = 1;
    d3dState().vertexFog = 0;
    const std::vector<State> states = beginFrameStates();
    ASSERT_GE(states.size(), 2u);
    // The colour is the second state queued, straight after the one that turns fog on. Index 1 of
    // the table is red.
    EXPECT_EQ(states[1], (State{34, 0xF80000}));
}

TEST_F(HwpolyTest, LockingTwiceFailsAndLostSurfacesAreRestored) {
    // The argument asks for the z-buffer to be locked together with the back buffer.
    ASSERT_EQ(hwpolyLockBackBuffer(1), 1);
    int pitch = 0, zPitch = 0;
    EXPECT_NE(hwpolyBackBuffer(&pitch), nullptr);
    EXPECT_EQ(pitch, kViewW * 2);
    EXPECT_NE(hwpolyZBuffer(&zPitch), nullptr);
    EXPECT_EQ(hwpolyLockBackBuffer(0), 0) << "already locked";
    hwpolyUnlockBackBuffer();
    EXPECT_EQ(hwpolyBackBuffer(&pitch), nullptr);
    // Without a lock the pointer is null and the pitch is written as 0, so no old pitch is left in
    // the caller's variable.
    EXPECT_EQ(pitch, 0);

    // A lost surface is restored and the lock tried again.
    system().failAt(host::SoftOp::Lock, host::Result::SurfaceLost, 0, 1);
    // The fault hits one lock and then ends, so the second try after the restore succeeds.
    EXPECT_EQ(hwpolyLockBackBuffer(0), 1);
    hwpolyUnlockBackBuffer();
    // A restore that fails gives up.
    system().failAt(host::SoftOp::Lock, host::Result::SurfaceLost, 0, 1);
    system().failAt(host::SoftOp::Restore, host::Result::Failed, 0, -1);
    EXPECT_EQ(hwpolyLockBackBuffer(0), 0);
    // Faults given a count of -1 go on until cleared, and would spoil the locks that follow.
    system().clearFaults();
    // A surface lost for good is given up too.
    system().failAt(host::SoftOp::Lock, host::Result::SurfaceLost, 0, -1);
    EXPECT_EQ(hwpolyLockBackBuffer(0), 0);
    system().clearFaults();
    // When the z-buffer cannot be locked the back buffer is let go.
    system().failAt(host::SoftOp::Lock, host::Result::Failed, 1, 1);
    // The fault lets one lock pass and fails the next: the back buffer is locked first, then the
    // z-buffer.
    EXPECT_EQ(hwpolyLockBackBuffer(1), 0);
    EXPECT_EQ(hwpolyLockBackBuffer(0), 1) << "the back buffer was unlocked";
}

TEST_F(HwpolyTest, BlitsDrawIntoTheBackBuffer) {
    pattern();
    const std::vector<u16> before = backBuffer();
    // 8-bit pixels with index 0 transparent, partly off the left and bottom.
    std::vector<u8> image(10 * 6);
    // Every fourth pixel is transparent. The others are i * 4, at most 59 * 4 = 236, so none wraps
    // round to 0 by accident.
    for (size_t i = 0; i < image.size(); ++i) image[i] = (i % 4 == 0) ? 0 : static_cast<u8>(i * 4);
    hwpolyBlit8(image.data(), 10, 6, 10, -3, 44);
    // Coverage levels 0 to 20 (above 16 counts as 16) of red.
    std::vector<u8> coverage(21 * 3);
    // Each row runs through the levels 0 to 20, so column 16 is the first at full coverage, the
    // one checked below.
    for (size_t i = 0; i < coverage.size(); ++i) coverage[i] = static_cast<u8>(i % 21);
    hwpolyBlitShade(coverage.data(), 21, 3, 21, 20, 4, 1);
    // A movie frame of 8 x 4 with a mask of skips, copies and alpha runs,
    // rows 1 to 3 and columns 1 to 6 drawn.
    std::vector<u8> frame(8 * 4);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<u8>(100 + i * 3);
    // Each run starts with a two-byte word, high byte first: the top two bits give the kind and
    // the rest the length. An alpha run is followed by one byte per pixel, padded to an even
    // count, hence the extra 0 after three alphas in row 1.
    const std::vector<u8> mask = {
        0x40, 0x08,                                              // row 0: copy 8 (not drawn)
        0x80, 0x02, 0x40, 0x03, 0x00, 0x03, 0,   128, 255, 0,    // row 1: skip 2, copy 3, alpha 3
        0x00, 0x08, 0,    32,   64,   96,   128, 160, 192, 224,  // row 2: alpha 8
        0x40, 0x04, 0x80, 0x04,                                  // row 3: copy 4, skip 4
    };
    hwpolyBlitMovieFrame(frame.data(), 8, 4, 40, 30, mask.data(), mask.size(), 1, 1, 6, 4);
    std::vector<u16> buffer = backBuffer();
    EXPECT_MATCHES_REFERENCE("engine3d/hwpoly_blits.png",
                             pngwriter::encode565(buffer.data(), kViewW, kViewH, kViewW));
    // Spot checks of the rules behind the picture.
    EXPECT_EQ(buffer[45 * kViewW + 0], video_pixel_table[image[1 * 10 + 3]]);
    EXPECT_EQ(buffer[4 * kViewW + 20 + 16], 0xF800) << "full coverage is the colour";
    // The first row asked for, frame row 1, lands on screen row 30. Its mask skips two pixels, so
    // column 2 is the first one copied.
    EXPECT_EQ(buffer[30 * kViewW + 40 + 2], video_pixel_table[frame[8 + 2]]) << "copy run";
    EXPECT_EQ(buffer[31 * kViewW + 40 + 0], before[31 * kViewW + 40 + 0])
        << "column 0 is not asked for";
    EXPECT_EQ(buffer[29 * kViewW + 40 + 3], before[29 * kViewW + 40 + 3])
        << "frame row 0 is not drawn";
}

TEST_F(HwpolyTest, DamagedMasksWriteNothingOutsideTheFrame) {
    struct Case {
        const char* name;
        std::vector<u8> mask;
    };
    // The first mask asks for a copy of 0x3FFF pixels in a row of four, then an alpha run just as
    // long. The second promises eight alpha bytes and holds three. Runs of length zero must not
    // upset the row position or hang the loop.
    const Case cases[] = {
        {"runs longer than the row", {0x7F, 0xFF, 0x3F, 0xFF}},
        {"mask ends inside an alpha run", {0x00, 0x08, 1, 2, 3}},
        {"mask ends inside a word", {0x40}},
        {"zero-length runs", {0x40, 0x00, 0x00, 0x00, 0x80, 0x00, 0x40, 0x04}},
        {"odd alpha count with its pad missing", {0x00, 0x03, 9, 9, 9}},
    };
    std::vector<u8> frame(4 * 3, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pattern();
        const std::vector<u16> before = backBuffer();
        // Exactly sized copies, so any read past the end shows under asan.
        std::vector<u8> mask(c.mask);
        hwpolyBlitMovieFrame(frame.data(), 4, 3, kViewW - 2, kViewH - 2, mask.data(), mask.size(),
                             0, 0, 100, 100);
        const std::vector<u16> after = backBuffer();
        for (int y = 0; y < kViewH; ++y)
            for (int x = 0; x < kViewW; ++x) {
                // The frame sits at the bottom right corner with just two columns and two rows on
                // screen. What a damaged mask draws within that corner is left open; all other
                // pixels must be unchanged.
                if (x < kViewW - 2 || y < kViewH - 2) {
                    ASSERT_EQ(after[y * kViewW + x], before[y * kViewW + x]) << x << "," << y;
                }
            }
    }
}

TEST_F(HwpolyTest, BitmapClearsAndBackgroundGoThroughTheBackBuffer) {
    pattern();
    ASSERT_TRUE(d3d_SetBackground(0.0f, 0.0f, 0.0f));
    std::vector<u8> pixels(20 * 18);
    View3D* view = viewCreate(0, pixels.data(), 8, 4, 20, 18, 20, nullptr, 10, 9, 1.5707964f, 1.0f,
                              1.0f, 100.0f, 1.0f, 0.0f);
    viewSetCurrent(view);
    // The entries not listed are 0, so indices 1 to 3 in the first row are all that should show;
    // index 0 lets the cleared pixel through.
    const u8 background[20 * 2] = {0, 1, 2, 3};
    bitmapSetBackground(view, background, 20, 2);
    const std::vector<u16> before = backBuffer();
    hwpolyBeginFrame();
    // Clearing comes before the background; the other way round, the clear would wipe the three
    // background pixels.
    bitmapEndFrame();  // every tile is cleared through the viewport
    bitmapDrawBackground();
    hwpolyEndFrame();
    const std::vector<u16> after = backBuffer();
    for (int y = 0; y < kViewH; ++y)
        for (int x = 0; x < kViewW; ++x) {
            // The view is 20 x 18 at (8, 4), covering columns 8 to 27 and rows 4 to 21. Outside it
            // the pattern must survive.
            const bool inside = x >= 8 && x < 28 && y >= 4 && y < 22;
            u16 expected = inside ? 0 : before[y * kViewW + x];
            if (y == 4 && x >= 9 && x <= 11) expected = video_pixel_table[x - 8];
            ASSERT_EQ(after[y * kViewW + x], expected) << x << "," << y;
        }
    viewFree(view);
}

TEST_F(HwpolyTest, TheLibraryClockIsWholeSecondsUntilSet) {
    devices_->clock.set(12345);
    EXPECT_EQ(lib3dGetTickRate(), 1u);
    // The clock counts milliseconds and the default rate is one tick a second, so 12345 is cut to
    // 12.
    EXPECT_EQ(lib3dGetTime(), 12u);
    lib3dSetTimeFunction([]() -> u32 { return 777; });
    lib3dSetTickRate(1000);
    // The function's value comes back as it is, not scaled by the tick rate.
    EXPECT_EQ(lib3dGetTime(), 777u);
    EXPECT_EQ(lib3dGetTickRate(), 1000u);
    lib3dSetTimeFunction(nullptr);
    // Taking the function away gives 0 and does not bring back the default clock.
    EXPECT_EQ(lib3dGetTime(), 0u);
}

}  // namespace
