#include "script_fixture.h"

#include <cstdio>
#include <cstring>

#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "script/intlib.h"

namespace scripttest {

namespace {

std::vector<std::string> g_traces;
std::string g_debug;

int captureDebug(const char* text) {
    g_debug += text;
    return 1;
}

void opTrace(ScriptProgram* p) {
    ScriptValue v = interpretPopArg(p);
    g_traces.push_back(describe(p, v));
}

void opTracePc(ScriptProgram* p) { g_traces.push_back(p->name); }

ScriptProgram* g_callTarget = nullptr;

void opCallGame(ScriptProgram* p) {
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

std::vector<std::string>& traces() { return g_traces; }
void setCallTarget(ScriptProgram* p) { g_callTarget = p; }

std::string describe(ScriptProgram* p, ScriptValue v) {
    char buf[300];
    switch (v.tag) {
        case kTagInt:
            std::snprintf(buf, sizeof buf, "i:%d", static_cast<i32>(v.payload));
            break;
        case kTagFloat: {
            float f;
            std::memcpy(&f, &v.payload, sizeof f);
            std::snprintf(buf, sizeof buf, "f:%.10g", static_cast<double>(f));
            break;
        }
        case kTagString:
        case kTagHeapString:
            std::snprintf(buf, sizeof buf, "%s:%s", v.tag == kTagString ? "s" : "h",
                          interpretGetString(p, v.tag, v.payload));
            break;
        default:
            std::snprintf(buf, sizeof buf, "?%x:%u", v.tag, v.payload);
            break;
    }
    return buf;
}

void ScriptTest::SetUp() {
    ModuleTest::SetUp();
    devices = dev;
    devices->process.setCurrentDirectory(dir.path());
    db_open_database(nullptr, nullptr, "");
    debug_set_output(captureDebug);
    g_debug.clear();
    g_traces.clear();
    installLibrary();
    interpretInit();
    interpretSetOutputHook(captureDebug);
    const u16 base = testOperationsBase();
    interpretRegisterOperation(base, "trace", opTrace);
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
        devices->clock.advance(msPerFrame);
    }
}

void LibraryTest::installLibrary() { intlibInstall(); }

std::string ScriptTest::debugText() const { return g_debug; }
void ScriptTest::clearDebug() { g_debug.clear(); }

}  // namespace scripttest
