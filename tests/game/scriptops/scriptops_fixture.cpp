/*
 * Runs a piece of script as a main block and turns the outcome into one text: errorOf cuts the
 * error message out of the debug output, and traced builds on it to return the last value traced.
 */
#include "scriptops_fixture.h"

#include "game/scriptops/scriptops.h"

namespace scriptopstest {

void GameOpsTest::installLibrary() { scriptopsInstall(); }

std::string GameOpsTest::errorOf(const std::string& body) {
    clearDebug();
    ScriptProgram* p = start(".main\n" + body + "\n.end\n");
    if (!p || !(p->flags & kProgFailed)) return "";
    const std::string text = debugText();
    const std::string prefix = "Error during execution: ";
    const size_t from = text.find(prefix);
    // The program failed but no message was logged, which must not look like success.
    if (from == std::string::npos) return "?";
    // Without this marker the count stays huge and substr returns the rest of the text.
    const size_t to = text.find("\nCurrent script", from);
    return text.substr(from + prefix.size(), to - from - prefix.size());
}

std::string GameOpsTest::traced(const std::string& body) {
    traces().clear();
    const std::string error = errorOf(body + "\ntrace");
    if (!error.empty()) return "error: " + error;
    return traces().empty() ? "" : traces().back();
}

}  // namespace scriptopstest
