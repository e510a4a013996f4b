#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine3d/hwpoly.h"
#include "engine3d_fixture.h"
#include "host/files.h"
#include "krx/gfx/color.h"

namespace {

using e3dtest::Engine3dTest;
using e3dtest::printed;

using Lib3dTest = Engine3dTest;

TEST_F(Lib3dTest, ErrorTextsOfTheFailureMask) {
    struct Case {
        int mask;
        const char* text;
    };
    // Bit 32 alone reads like an empty mask. In 2 | 16 | 32 = 50 it adds nothing, and the light
    // and object texts are joined in ascending bit order.
    const Case cases[] = {
        {0, "No errors\n"},          {8, "poly: No errors\n"},
        {32, "No errors\n"},         {2, "light: No errors.\n"},
        {4, "texture: No errors."},  {16, "object: No errors.\n"},
        {1, "color.c: No errors\n"}, {2 | 16 | 32, "light: No errors.\nobject: No errors.\n"},
    };
    for (const Case& c : cases) EXPECT_STREQ(renderErrorText(c.mask), c.text) << c.mask;
}

int g_polyExits;
std::vector<std::string> g_gameAllocFiles;
int g_colourFrees;

void countPolyExit() { ++g_polyExits; }
const char* polyError() { return "poly: broken\n"; }
// Keeps the file label of the request, so a test can tell who allocated.
void* gameMalloc(size_t size, const char* file, int) {
    g_gameAllocFiles.push_back(file);
    return std::malloc(size);
}
void* gameRealloc(void* b, size_t size, const char*, int) { return std::realloc(b, size); }
// Shares the list with gameMalloc. The prefix keeps allocations and frees apart while preserving
// their order.
void gameFree(void* b, const char* file, int) {
    g_gameAllocFiles.push_back(std::string("free ") + file);
    std::free(b);
}

// The colour module's file hooks, over one file at a time.
std::FILE* g_colourFile = nullptr;
// Returns 0 as the handle on success. Reading and closing ignore the handle and use g_colourFile.
int openColourFile(const char* name, int) {
    g_colourFile = host::openFile(name, "rb");
    return g_colourFile ? 0 : -1;
}
int readColourFile(int, void* buffer, int count) {
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(count), g_colourFile));
}
void closeColourFile(int) {
    std::fclose(g_colourFile);
    g_colourFile = nullptr;
}

TEST_F(Lib3dTest, StartUpReportsFailedModulesAndShutdownRunsEveryStep) {
    g_polyExits = g_colourFrees = 0;
    // No colour table can be read: the colour module's start-up fails.
    Lib3dPolyModule poly;
    // An init result of 0 counts as failure, which is why the mask below holds kRenderFailPoly.
    poly.init = [] { return 0; };
    poly.errorText = polyError;
    poly.exit = countPolyExit;
    renderSetPolyModule(poly);

    int mask = renderInitModules();
    EXPECT_EQ(mask, kRenderFailColour | kRenderFailPoly);
    EXPECT_STREQ(renderErrorText(mask), "color.c: color table not found\npoly: broken\n");

    // Shutdown frees textures and lights and runs the colour and pipeline
    // exits (the colour module's frees the mix tables it keeps).
    color_set_alloc_hooks(std::malloc, std::realloc, [](void* block) {
        ++g_colourFrees;
        std::free(block);
    });
    ASSERT_NE(color_get_mix_table(9), nullptr);
    // Giving the table back does not release its block; the single counted free comes from
    // renderExit.
    color_free_mix_table(9);
    lightCreate(0.5f, 1, 2, 3);
    u8* pixels = static_cast<u8*>(LIB3D_MALLOC(16));
    // The test does not free pixels itself. The count of zero live blocks at the end needs the
    // shutdown to release them.
    ASSERT_NE(textureInstall(pixels, 4, 4, 4, 0), 0u);
    renderExit();
    EXPECT_EQ(g_colourFrees, 1);
    EXPECT_EQ(g_polyExits, 1);
    EXPECT_EQ(lightCount(), 0);
    EXPECT_EQ(texturePageCount(), 0);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

TEST_F(Lib3dTest, WithAColourTableEverythingStarts) {
    useTempDir();
    // The table has to exist before renderInitModules, which reads it through the three hooks.
    tmp.write("color.pal", colorEncodeTableFile(true));
    lib3dReset();
    color_set_file_hooks(openColourFile, readColourFile, closeColourFile);
    EXPECT_EQ(renderInitModules(), 0);
    renderExit();
}

TEST_F(Lib3dTest, RenderInitRoutesTheColourModulesAllocationThroughTheGame) {
    g_gameAllocFiles.clear();
    renderInit(gameMalloc, gameRealloc, gameFree);
    ASSERT_NE(color_get_mix_table(5), nullptr);
    color_free_mix_table(5);
    color_exit();  // frees the table the module kept
    void* own = LIB3D_MALLOC(4);
    LIB3D_FREE(own);
    // The mix table gives entries 0 and 1, labelled Render. LIB3D_MALLOC passes this source file's
    // name, giving entry 2, and LIB3D_FREE adds the last. A fifth entry would mean
    // color_free_mix_table had freed the block early.
    ASSERT_EQ(g_gameAllocFiles.size(), 4u);
    EXPECT_EQ(g_gameAllocFiles[0], "Render");
    EXPECT_EQ(g_gameAllocFiles[1], "free Render");
    EXPECT_NE(g_gameAllocFiles[2].find("lib3d_test"), std::string::npos);
}

TEST_F(Lib3dTest, BigEndianReadersThroughTheFileHooks) {
    useTempDir();
    // Laid out as a short, a float (0x3F800000 is 1.0), a long and one spare byte: 2 + 4 + 4 + 1 =
    // 11.
    const u8 bytes[] = {0x12, 0x34, 0x3F, 0x80, 0x00, 0x00, 0xDE, 0xAD, 0xBE, 0xEF, 0x7F};
    tmp.write("data.bin", std::vector<u8>(bytes, bytes + sizeof bytes));
    int h = lib3dFileOpen("DATA.BIN", kLib3dBinary);  // names match without regard to case
    ASSERT_NE(h, -1);
    EXPECT_EQ(lib3dReadShort(h), 0x1234);
    EXPECT_EQ(lib3dReadFloat(h), 1.0f);
    EXPECT_EQ(lib3dReadLong(h), 0xDEADBEEFu);
    EXPECT_EQ(lib3dFileTell(h), 10);
    // One byte is left at offset 10. It becomes the high byte and the low byte reads as 0.
    EXPECT_EQ(lib3dReadShort(h), 0x7F00);  // a short read is not reported
    // Offset 2 from the start is the first byte of the float.
    EXPECT_EQ(lib3dFileSeek(h, 2, 0), 0);
    EXPECT_EQ(lib3dReadByte(h), 0x3F);
    EXPECT_EQ(lib3dFileClose(h), 0);

    EXPECT_EQ(lib3dFileOpen("missing.bin", kLib3dBinary), -1);
    EXPECT_EQ(lib3dFileOpen("../outside.bin", kLib3dBinary), -1);  // confined to the game directory
}

TEST_F(Lib3dTest, MissingFileHooksReturnZero) {
    lib3dSetFileHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Without a hook the result is 0, not the -1 of a file that cannot be opened.
    EXPECT_EQ(lib3dFileOpen("x", 0), 0);
    char buf[4];
    EXPECT_EQ(lib3dFileRead(0, buf, 4), 0);
    EXPECT_EQ(lib3dFileSeek(0, 0, 0), 0);
    EXPECT_EQ(lib3dFileTell(0), 0);
    EXPECT_EQ(lib3dFileClose(0), 0);
    size_t size = 1;
    EXPECT_EQ(lib3dReadWholeFile("x", 100, &size), nullptr);
}

TEST_F(Lib3dTest, PrintfFormatsOnlyWithAHook) {
    EXPECT_EQ(lib3dPrintf("value %d\n", 42), 9);
    EXPECT_EQ(printed(), "value 42\n");
    std::string longText(400, 'a');
    // The text is cut to 255 characters, and the result counts what was printed, not the 400 asked
    // for.
    EXPECT_EQ(lib3dPrintf("%s", longText.c_str()), 255);
    // The captured output accumulates, so the 9 characters of the first call are still in it.
    EXPECT_EQ(printed().size(), 9u + 255u);
    lib3dSetPrintHook(nullptr);
    EXPECT_EQ(lib3dPrintf("value %d\n", 42), 0);
}

TEST_F(Lib3dTest, PictureLoadersAndTime) {
    int w = 0, h = 0;
    u8* p = lib3dLoadImage("pic_4x2.pcx", &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    // The caller owns the loaded picture.
    LIB3D_FREE(p);
    lib3dSetImageLoader(nullptr);
    EXPECT_EQ(lib3dLoadImage("pic_4x2.pcx", &w, &h), nullptr);

    EXPECT_EQ(lib3dGetTime(), 0u);
    lib3dSetTimeFunction([]() -> u32 { return 1234; });
    lib3dSetTickRate(1000);
    EXPECT_EQ(lib3dGetTime(), 1234u);
    EXPECT_EQ(lib3dGetTickRate(), 1000u);
    Object3D* o = objectCreate();
    // objectCreate stamps the object from the time function installed above.
    EXPECT_EQ(o->createdTime, 1234u);
    objectFree(o);
}

TEST_F(Lib3dTest, WholeFilesAreReadUpToALimit) {
    useTempDir();
    tmp.write("big.bin", std::string(10000, 'x'));
    size_t size = 0;
    u8* data = lib3dReadWholeFile("big.bin", 20000, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 10000u);
    LIB3D_FREE(data);
    // One byte over the limit refuses the whole file instead of cutting it, and no buffer stays
    // allocated.
    EXPECT_EQ(lib3dReadWholeFile("big.bin", 9999, &size), nullptr);
    EXPECT_EQ(e3dtest::liveBlocks(), 0);
}

}  // namespace
