/*
 * Describes a small ship class as text, turns it into game files and connects the 3D library to
 * the game's own loaders, so that tests can create ships with models. testClassText joins the
 * definition, damage areas, models, scenes and shield into one description; writeClass parses
 * that, writes the resulting files and scans the catalogue, and only then can makeModelShip find
 * the class. The hooks must be in place before models are loaded, so they are installed at set-up
 * and again after a restart.
 */
#include "model_fixture.h"

#include <cstring>

#include "engine3d/lib3d.h"
#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "krx/core/alloc.h"
#include "pcx/pcx_writer.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship/def_writer.h"

namespace shiptest {

namespace {

// One scene file of the class: the hull and its turret over four frames;
// the turret turns in the "red" clip.
std::string sceneText(bool turning) {
    // The hull is written first because the turret refers to it as parent 1, counted from one.
    std::string text = "frames 0 3\nfps 10\nobject hull.lwo\n";
    for (int f = 0; f <= 3; ++f) text += "key " + std::to_string(f) + " 0 0 0 0 0 0\n";
    text += "object turret.lwo\nparent 1\npivot 0 0 0\n";
    // In the turning clip the first angle goes 0, 30, 60, 90 over the four frames; in the other it
    // stays 0, which is the only difference between the two scenes.
    for (int f = 0; f <= 3; ++f)
        text += "key " + std::to_string(f) + " 0 5 0 " + std::to_string(turning ? 30 * f : 0) +
                " 0 0\n";
    return text;
}

constexpr const char* kTurret =
    "box Turret 0 0 0 4 4 4\n"
    "marker \"ZeltorStart 3\" 0 0 0\n";
// Half as high as the whole turret and without its ZeltorStart marker, so a test can tell which of
// the two models is in use.
constexpr const char* kDamagedTurret =
    "box Scorched 0 0 0 4 2 4\n"
    "marker ParticleStart 0 0 0\n"
    "marker ParticleDir 0 1 0\n";
constexpr const char* kDebris = "box Debris 0 0 0 1 1 1\n";

// The scene's names are the objects' file names.
std::string block(const std::string& kind, const std::string& path, const std::string& body) {
    // The body must end with a newline, or "end" would run into its last line.
    return kind + " " + path + "\n" + body + "end\n";
}

// The 3D library's picture loader: the game's remapping loader, into a
// block of the library's allocator.
u8* loadTexture(const char* name, int* width, int* height) {
    u8* pixels = pictureLoadRemapped(name, width, height);
    if (!pixels) return nullptr;
    // One byte per pixel. The copy is needed because the two blocks come from different
    // allocators: the tracked one is freed here and the library receives one of its own.
    const size_t bytes = static_cast<size_t>(*width) * static_cast<size_t>(*height);
    auto* copy = static_cast<u8*>(LIB3D_MALLOC(bytes));
    std::memcpy(copy, pixels, bytes);
    TRACKED_FREE(pixels);
    return copy;
}

// Falls back to the name as given when it does not resolve, since a std::string must not be built
// from null.
std::string mapName(const char* name) {
    const char* resolved = gameResolvePath(name);
    return resolved ? resolved : name;
}

}  // namespace

// Each line of extraShp needs its own newline, as "end" follows directly. The names have to agree
// across the text: the Range lines with the directories "high" and "low", and the Animation lines
// with the scene files. "green" refers to the red clip with a leading minus, so two scenes per
// range serve three clips.
std::string testClassText(const std::string& extraShp) {
    std::string text =
        "class tst\n"
        "ship tst\n"
        "Name: Tester\n"
        "Class: Tester\n"
        "Texture: texture\n"
        "Generator: Main:300:16:0\n"
        "Resource: Hull:actLife:useLife:default:default:1000:0:on\n"
        "Resource: Impulse:actImpulse:useImpulse:default:default:1000:100:on\n"
        "Resource: Zeltors:actZeltors:useZeltors:default:default:1000:100:on\n"
        "Resource: Photons:actPhotons:usePhotons:default:default:1000:100:on\n"
        "Resource: Comm:actComm:useComm:default:default:1000:10:on\n"
        "Resource: Probe:actProbe:useProbe:default:default:1000:0:on\n"
        "Primary: 100:Impulse\n"
        "Primary: 100:Zeltors\n"
        "Primary: 50:Photons\n"
        "Primary: 10:Comm\n"
        "Animation: default:tst_main\n"
        "Animation: red:tst_red\n"
        "Animation: green:-tst_red\n"
        "Range: high:0\n"
        "Range: low:5000\n"
        "DeathCondition: (Hull)\n" +
        extraShp + "end\n";
    text += "dmg tst\narea Hull\narea Zeltors\npart 0 1 1 1 1\npart 1 2 2 2 2 2 2\nend\n";
    for (const char* range : {"high", "low"}) {
        const std::string r = range;
        text += block("model", r + "/obj/hull.lwo", "ship 40 2 2\n");
        text += block("model", r + "/obj/turret.lwo", kTurret);
        text += block("scene", r + "/tst_main.lws", sceneText(false));
        text += block("scene", r + "/tst_red.lws", sceneText(true));
    }
    // Every range takes its pieces from the first range's directory.
    text += block("model", "high/pieces1/hull.lwo", "box Wreck 0 0 0 30 5 10\n");
    // The damaged models under pieces1 have one file per part, named like the part, while pieces2
    // has a directory per part with any number of debris models, here two for the turret and one
    // for the hull.
    text += block("model", "high/pieces1/turret.lwo", kDamagedTurret);
    text += block("model", "high/pieces2/turret/a.lwo", kDebris);
    text += block("model", "high/pieces2/turret/b.lwo", kDebris);
    text += block("model", "high/pieces2/hull/c.lwo", kDebris);
    text += block("shield", "", "shield 30 10 30 8 4\n");
    // The preview's scene, "<class>_def", of the hull alone.
    text += block("scene", "high/tst_def.lws", "frames 0 0\nobject hull.lwo\nkey 0 0 0 0 0 0 0\n");
    return text;
}

void ModelShipTest::SetUp() {
    ShipTest::SetUp();
    installHooks();
}

void ModelShipTest::restartModels() {
    restart();
    installHooks();
}

void ModelShipTest::installHooks() {
    pictureSetNameHook(gameResolvePath);
    lib3dSetImageLoader(loadTexture);
    LwGameHooks hooks;
    hooks.mapName = mapName;
    hooks.frameDelta = gameGetFrameDelta;
    lwSetGameHooks(hooks);
    dir.mkdir("ships");
    // The ship module starts last, when the hooks and the "ships" directory are already there for
    // it.
    shipInit();
}

// A description that does not parse stops before anything is written or scanned. Files of an
// earlier class stay in place unless the new one has the same paths.
void ModelShipTest::writeClass(const std::string& description) {
    std::string error;
    const auto files = shipwriter::parseClassDescription(description, &error);
    ASSERT_TRUE(error.empty()) << error;
    for (const auto& [path, bytes] : files) dir.write(path, bytes);
    shipScanCatalogue();
}

void ModelShipTest::writePicture(const std::string& path) {
    pcxwriter::Picture p;
    p.width = 16;
    p.height = 16;
    // The 256 pixels use each palette index exactly once, and the palette is a grey ramp.
    for (int i = 0; i < 256; ++i) p.pixels.push_back(static_cast<u8>(i));
    for (int i = 0; i < 768; ++i) p.palette[i] = static_cast<u8>(i / 3);
    std::string error;
    dir.write(path, pcxwriter::encode(p, {}, &error));
}

ShipRecord* ModelShipTest::makeModelShip(float x, float y, float z) {
    return shipCreate("tst", x, y, z);
}

// Compares names with case and returns the first match, or null when the scene has no such part.
Object3D* partNamed(const LwScene* scene, const char* name) {
    for (int i = 0; i < scene->objectCount; ++i)
        if (std::strcmp(scene->names[i], name) == 0) return scene->objects[i];
    return nullptr;
}

}  // namespace shiptest
