/*
 * Gives tests a fresh interpreter and short ways to assemble, load, run and step programs. A
 * program passes from source to image in assembleOk, becomes a loaded program in load, and is
 * listed and run for its first slice in start. The test operations play the part of game code,
 * calling back into the interpreter while a program is running. They look up the shared call
 * target at the moment they run, so a test sets it after SetUp, which clears it.
 */
#include "script_fixture.h"

#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "script/intlib.h"
#include "support/debug_capture.h"

namespace scripttest {

namespace {

void opTracePc(ScriptProgram* p) { traces().push_back(p->name); }

ScriptProgram* g_callTarget = nullptr;

void opCallGame(ScriptProgram* p) {
    // The procedure index comes off the stack of the calling program p, even when the call itself
    // goes to another program.
    ScriptValue v = interpretPopArg(p);
    interpretCallProc(g_callTarget ? g_callTarget : p, v.payload, nullptr, 0);
}

void opCallFail(ScriptProgram* p) {
    opCallGame(p);
    interpretRaise("boom");
}

void opRemoveTarget(ScriptProgram* p) { interpretRemoveProgram(g_callTarget ? g_callTarget : p); }

void opBusyLoop(ScriptProgram* p) {
    p->flags |= kProgBusy;
    interpretUpdate();
    p->flags &= ~kProgBusy;
}

}  // namespace

void setCallTarget(ScriptProgram* p) { g_callTarget = p; }

void ScriptTest::SetUp() {
    ModuleTest::SetUp();
    devices = dev;
    devices->process.setCurrentDirectory(dir.path());
    db_open_database(nullptr, nullptr, "");
    testsupport::captureDebugOutput();
    installLibrary();
    interpretInit();
    interpretSetOutputHook(testsupport::debugCaptureSink);
    // The test operations go in after installLibrary and interpretInit, so they replace whatever
    // those steps put in the same slots.
    const u16 base = testOperationsBase();
    testsupport::registerTraceOperation(base);
    interpretRegisterOperation(base + 1, "tracepc", opTracePc);
    interpretRegisterOperation(base + 2, "callgame", opCallGame);
    interpretRegisterOperation(base + 3, "busyloop", opBusyLoop);
    interpretRegisterOperation(base + 4, "callfail", opCallFail);
    interpretRegisterOperation(base + 5, "removetarget", opRemoveTarget);
    g_callTarget = nullptr;
}

void ScriptTest::TearDown() { ModuleTest::TearDown(); }

std::vector<u8> ScriptTest::assembleOk(const std::string& source) {
    scriptasm::AsmResult r = scriptasm::assemble(source, "test");
    std::string all;
    for (auto& e : r.errors) all += e + "\n";
    // A failed assembly marks the test as failed but does not end it; callers still receive
    // whatever image was produced.
    EXPECT_TRUE(r.ok) << all;
    return r.image;
}

ScriptProgram* ScriptTest::load(const std::string& source, const char* name) {
    std::vector<u8> image = assembleOk(source);
    if (image.empty()) return nullptr;
    return interpretLoadProgramImage(name, std::move(image));
}

ScriptProgram* ScriptTest::start(const std::string& source, const char* name) {
    ScriptProgram* p = load(source, name);
    if (!p) return nullptr;
    interpretAddProgram(p);
    interpretRun(p, kStartBudget);
    return p;
}

void ScriptTest::writeProgram(const std::string& file, const std::string& source) {
    dir.write(file, assembleOk(source));
}

void ScriptTest::frames(int count, u32 msPerFrame) {
    for (int i = 0; i < count; ++i) {
        interpretUpdate();
        // The clock moves after the update: frames(3, 10) updates at 0, 10 and 20 ms from now and
        // leaves the clock at 30.
        devices->clock.advance(msPerFrame);
    }
}

void LibraryTest::installLibrary() { intlibInstall(); }

std::string ScriptTest::debugText() const { return testsupport::debugLog(); }
void ScriptTest::clearDebug() { testsupport::clearDebugLog(); }

}  // namespace scripttest
