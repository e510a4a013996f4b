/*
 * Runs assembled script source on the windowed test fixture: SetUp installs the script operations
 * and a trace operation, run assembles, loads and runs a program, and errorOf reads its failure
 * message from the debug log.
 */
#include "winops_fixture.h"

#include <cstring>

#include "asm/script_asm.h"
#include "game/scriptops/scriptops.h"
#include "support/script_trace.h"

namespace scriptopstest {

void WinOpsTest::SetUp() {
    WindowFixture::SetUp();
    scriptopsInstall();
    interpretInit();
    testsupport::registerTraceOperation(0x818C, "optrace");
}

std::vector<std::string>& WinOpsTest::traced() { return testsupport::traces(); }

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
    // The search below takes the first match, so an earlier program's message must not remain.
    wintest::debugLog().clear();
    ScriptProgram* p = run(".main\n" + body + "\n.end\n");
    if (!p || !(p->flags & kProgFailed)) return "";
    const std::string& text = wintest::debugLog();
    const std::string prefix = "Error during execution: ";
    const size_t from = text.find(prefix);
    if (from == std::string::npos) return "?";
    const size_t to = text.find("\nCurrent script", from);
    // Without a "Current script" line the count is huge and substr stops at the text's end.
    return text.substr(from + prefix.size(), to - from - prefix.size());
}

}  // namespace scriptopstest
