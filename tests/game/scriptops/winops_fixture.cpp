#include "winops_fixture.h"

#include <cstring>

#include "asm/script_asm.h"
#include "game/scriptops/scriptops.h"
#include "script/intargs.h"

namespace scriptopstest {

namespace {

std::vector<std::string> g_traced;

// optrace: pops a value and notes it ("i:5", "f:1.5", "s:abc" for any string).
void opTrace(ScriptProgram* p) {
    const ScriptValue v = opPop(p);
    char buf[300];
    if (opIsInt(v))
        std::snprintf(buf, sizeof buf, "i:%d", opIntOf(v));
    else if (opIsFloat(v))
        std::snprintf(buf, sizeof buf, "f:%g", static_cast<double>(opFloatOf(v)));
    else
        std::snprintf(buf, sizeof buf, "s:%s", opText(p, v).c_str());
    g_traced.push_back(buf);
}

}  // namespace

void WinOpsTest::SetUp() {
    WindowFixture::SetUp();
    g_traced.clear();
    scriptopsInstall();
    interpretInit();
    interpretRegisterOperation(0x818C, "optrace", opTrace);
}

std::vector<std::string>& WinOpsTest::traced() { return g_traced; }

ScriptProgram* WinOpsTest::run(const std::string& source) {
    scriptasm::AsmResult r = scriptasm::assemble(source, "winops");
    std::string errors;
    for (const std::string& e : r.errors) errors += e + "\n";
    EXPECT_TRUE(r.ok) << errors;
    if (!r.ok) return nullptr;
    ScriptProgram* p = interpretLoadProgramImage("winops.int", std::move(r.image));
    interpretAddProgram(p);
    interpretRun(p, -1);
    return p;
}

std::string WinOpsTest::errorOf(const std::string& body) {
    wintest::debugLog().clear();
    ScriptProgram* p = run(".main\n" + body + "\n.end\n");
    if (!p || !(p->flags & kProgFailed)) return "";
    const std::string& text = wintest::debugLog();
    const std::string prefix = "Error during execution: ";
    const size_t from = text.find(prefix);
    if (from == std::string::npos) return "?";
    const size_t to = text.find("\nCurrent script", from);
    return text.substr(from + prefix.size(), to - from - prefix.size());
}

}  // namespace scriptopstest
