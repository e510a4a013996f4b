/*
 * Builds a small game in a temporary directory for the front end's tests and drives it with keys,
 * time and scripts. SetUp makes the directory current, opens the file database and installs the
 * path hooks before the ship module starts; the helpers then write strings or ship classes there
 * and make the game read them again. Ships, views and script programs are created on demand, the
 * interpreter with the first script. The recorded calls live in statics that outlast a test, so
 * SetUp empties the traces and the submenu calls, and recordFire empties the fire calls. TearDown
 * frees the views before the base class resets the modules.
 */
#include "frontend_fixture.h"

#include "asm/script_asm.h"
#include "engine3d/lw.h"
#include "engine3d/view.h"
#include "frontend/submenu.h"
#include "host/clock.h"
#include "host/process.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "krx/input/keyboard.h"
#include "script/intrpret.h"
#include "sdb/sdb_writer.h"
#include "shell/event.h"
#include "shell/frameclock.h"
#include "shell/paths.h"
#include "ship/bridge/screen.h"
#include "ship/core/catalog.h"
#include "ship/core/create.h"
#include "ship/core/ship.h"
#include "ship/def_writer.h"
#include "ship/hooks.h"
#include "space/world/viewchain.h"

namespace fronttest {

namespace {

constexpr int kStartBudget = 100000;

// gameResolvePath can return null, and a std::string must not be built from null; such a name is
// passed on unchanged.
std::string mapName(const char* name) {
    const char* resolved = gameResolvePath(name);
    return resolved ? resolved : name;
}

// Outlives the fixture object, so SetUp has to clear it; otherwise the second test's script()
// would skip interpretInit.
bool g_interpreterStarted = false;

}  // namespace

std::vector<FireCall>& fireCalls() {
    static std::vector<FireCall> calls;
    return calls;
}

void recordFire() {
    fireCalls().clear();
    // Starts from the hooks in force and replaces one, so the other AI hooks keep working. The
    // recorder stores the ship's pointer, not a copy: a FireCall may be followed only as long as
    // that ship exists.
    ShipAiHooks hooks = shipAiHooks();
    hooks.fireAtCurrentTarget = [](ShipRecord* ship, ShipRecord* /*fallback*/, int mask) {
        fireCalls().push_back(FireCall{ship, mask});
    };
    shipSetAiHooks(&hooks);
}

std::string shipClass(const std::string& name, const std::string& extraShp, bool withImpulse,
                      const std::string& dir) {
    // The names in the three sections must agree: with dir "kbd" the Animation line says
    // "kbd_main", which is the scene "high/kbd_main.lws", and that scene's object "hull.lwo" is
    // the model above it.
    std::string text = "class " + dir + "\n" + "ship " + dir + "\n" + "Name: " + name +
                       "\n"
                       "Class: Keyboard\n"
                       "MaxVelocity: 200\n"
                       "MaxAcceleration: 2 4 8\n"
                       "MaxAngularVelocity: 50 50 50\n"
                       "MaxAngularAcceleration: 1 2 3\n"
                       "Generator: Main:3000:16:0\n"
                       "Resource: Hull:actLife:useLife:default:default:1000:0:on\n";
    if (withImpulse)
        text += "Resource: Impulse:actImpulse:useImpulse:default:default:1000:400:on\n";
    text +=
        "Resource: Comm:actComm:useComm:default:default:1000:10:on\n"
        "Resource: Sensors:actSensors:useSensors:default:default:1000:100:on\n"
        "Resource: Shields:actShields:useShields:default:default:1000:100:on\n";
    // This line refers to the Impulse resource by name, so it has to come and go together with it.
    if (withImpulse) text += "Primary: 700:Impulse\n";
    // extraShp is put directly before the closing "end", so its last line needs its own newline or
    // the two would run together.
    text +=
        "Primary: 10:Comm\n"
        "Primary: 100:Sensors\n"
        "Primary: 100:Shields\n"
        "Animation: default:" +
        dir +
        "_main\n"
        "Range: high:0\n"
        "DeathCondition: (Hull)\n" +
        extraShp +
        "end\n"
        "model high/obj/hull.lwo\n"
        "box Hull 0 0 0 10 4 20\n"
        "end\n"
        "scene high/" +
        dir +
        "_main.lws\n"
        "frames 0 0\n"
        "object hull.lwo\n"
        "key 0 0 0 0 0 0 0\n"
        "end\n";
    return text;
}

std::vector<std::string>& submenuCalls() {
    static std::vector<std::string> calls;
    return calls;
}

// The panel "main" must exist before modes are added to it by name. It is left in radar mode, so a
// submenu that opens is a real change of mode.
void FrontendTest::givePanel(ShipRecord* ship) {
    shipSetBridgeInterface(ship, nullptr, "main", 0, 0, 0, 160, 60, nullptr);
    shipAddInterfaceModes(ship, nullptr, "main", 0, kModeRadar | kModeSubmenu, 0, nullptr);
    shipSetInterfaceMode("main", kModeRadar);
}

void FrontendTest::SetUp() {
    ModuleTest::SetUp();
    submenuCalls().clear();
    keySubmenuSetTraceSink([](const std::string& call) { submenuCalls().push_back(call); });
    ASSERT_TRUE(dev->process.setCurrentDirectory(dir.path()));
    ASSERT_GE(db_open_database(nullptr, nullptr, ""), 0);
    traces().clear();
    g_interpreterStarted = false;
    testsupport::captureDebugOutput();
    stringsSetResolveHook(gameResolvePath);
    LwGameHooks hooks;
    hooks.mapName = mapName;
    hooks.frameDelta = gameGetFrameDelta;
    lwSetGameHooks(hooks);
    dir.mkdir("ships");
    shipInit();
}

// A view is detached from its ship and taken out of the current place before it is freed, so that
// neither is left pointing at freed memory when the modules are reset.
void FrontendTest::TearDown() {
    for (View3D* view : views) {
        viewAttachToShip(view, nullptr);
        if (viewCurrent() == view) viewSetCurrent(nullptr);
        viewFree(view);
    }
    views.clear();
    debug_set_output(nullptr);
    ModuleTest::TearDown();
}

void FrontendTest::writeStrings(const std::string& listing) {
    std::vector<std::string> texts;
    std::string error;
    ASSERT_TRUE(sdbtool::parseListing(listing, &texts, &error)) << error;
    const std::vector<u8> bytes = sdbtool::writeStringDatabase(texts, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    dir.write("strings/zor_en.sdb", bytes);
    // Closes the database that may be open from an earlier call, so that stringsInit reads the
    // file just written.
    stringsExit();
    ASSERT_EQ(stringsInit(), 1);
}

void FrontendTest::writeClass(const std::string& description) {
    std::string error;
    const auto files = shipwriter::parseClassDescription(description, &error);
    ASSERT_TRUE(error.empty()) << error;
    for (const auto& [path, bytes] : files) dir.write(path, bytes);
    // Scanned after the last file is written, so the catalogue never sees half a class.
    shipScanCatalogue();
}

ShipRecord* FrontendTest::playerShip(const char* definition) {
    ShipRecord* ship = shipCreate(definition, 0.0f, 0.0f, 0.0f);
    EXPECT_NE(ship, nullptr) << debugLog();
    // EXPECT_NE does not leave the function, so null is returned here and the caller has to cope
    // with it.
    if (!ship) return nullptr;
    roundFigures(ship);
    shipSetPlayerPointer(ship);
    return ship;
}

void FrontendTest::roundFigures(ShipRecord* ship) {
    ship->maxVelocity = 200.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // 2 << axis gives 2, 4 and 8 for the axes 0 to 2.
        ship->maxAcceleration[axis] = static_cast<float>(2 << axis);
        ship->maxAngularVelocity[axis] = 50.0f;
        ship->maxAngularAcceleration[axis] = static_cast<float>(axis + 1);
    }
}

View3D* FrontendTest::openView(float fieldOfView) {
    constexpr int kSide = 16;
    // The view draws into this buffer, so the fixture keeps it. When viewBuffers grows, the inner
    // vectors are moved and keep their storage, so the pointers held by earlier views stay good.
    viewBuffers.emplace_back(static_cast<size_t>(kSide * kSide), 0);
    View3D* view = viewCreate(0, viewBuffers.back().data(), 0, 0, kSide, kSide, kSide, nullptr,
                              kSide / 2, kSide / 2, fieldOfView, 1.0f, 2.0f, 1000.0f, 0.5f, 0.0f);
    views.push_back(view);
    viewSetCurrent(view);
    return view;
}

ScriptProgram* FrontendTest::script(const std::string& source) {
    if (!g_interpreterStarted) {
        interpretInit();
        testsupport::registerTraceOperation(0x8180, "keytrace");
        g_interpreterStarted = true;
    }
    scriptasm::AsmResult assembled = scriptasm::assemble(source, "test");
    std::string errors;
    for (const auto& e : assembled.errors) errors += e + "\n";
    EXPECT_TRUE(assembled.ok) << errors;
    // Null comes back when the source does not assemble, which is also recorded as a failure, and
    // when the image cannot be loaded, which is not.
    if (!assembled.ok) return nullptr;
    ScriptProgram* program = interpretLoadProgramImage("test.int", std::move(assembled.image));
    if (!program) return nullptr;
    interpretAddProgram(program);
    interpretRun(program, kStartBudget);
    return program;
}

void FrontendTest::press(int scan) {
    // An extended key is sent as the prefix 0xE0 and its low seven bits: 0xC8 goes down as E0 48
    // and up as E0 C8.
    if (scan >= 0x80) kb_key_event(0xE0);
    kb_key_event(scan & 0x7F);
}

void FrontendTest::release(int scan) {
    if (scan >= 0x80) kb_key_event(0xE0);
    kb_key_event((scan & 0x7F) | 0x80);
}

void FrontendTest::at(u32 time) {
    // The times are unsigned, so without the test a time already past would wrap round to a huge
    // step forward.
    if (time > dev->clock.now()) dev->clock.advance(time - dev->clock.now());
}

u32 FrontendTest::now() const { return dev->clock.now(); }

void FrontendTest::runEvents(u32 ms) {
    // Rounds up to whole steps: 25 ms runs three of them and moves the clock by 30; 0 runs none.
    for (u32 done = 0; done < ms; done += 10) {
        dev->clock.advance(10);
        eventUpdate();
    }
}

}  // namespace fronttest
