/*
 * Gives scripts two text operations: choosing a file from a list box and stepping through the
 * separated fields of a text. Both pop their arguments from the program's stack, last argument
 * first, and push either a text or the integer 0 for no result. The stepping keeps no state
 * between calls: the script hands back the previous token, and intlibFindToken locates it again to
 * find where the next one begins.
 */
#include "script/inttext.h"

#include <string>

#include "krx/files/slist.h"
#include "krx/gfx/text.h"
#include "krx/ui/dialog.h"
#include "krx/ui/wmdraw.h"
#include "script/intargs.h"

namespace {

// The list's x is this less half the title's width: a width of 100 gives 310 - 50 = 260.
constexpr int kListCentreX = 310;
constexpr int kListY = 200;
constexpr u32 kListColour = kColourScheme5 | 0x10000;  // the scheme's highlight colour

// The token that starts at `from`: up to the next separator or the end.
std::string tokenAt(std::string_view text, size_t from, char separator) {
    // `from` may equal the length, which yields an empty token, but substr throws beyond it; the
    // callers pass 0 or one past a separator they found.
    const size_t end = text.find(separator, from);
    return std::string(text.substr(from, end == std::string_view::npos ? text.npos : end - from));
}

void opSelectFileList(ScriptProgram* p) {
    OpBusy busy(p);
    const std::string pattern = opPopString(p, "Error, invalid arg 2 given to selectfilelist");
    const std::string title = opPopString(p, "Error, invalid arg 1 given to selectfilelist");
    const std::string mapped = interpretMapName(pattern.c_str());
    int count = 0;
    char** names = fileListFiles(mapped.c_str(), &count);
    if (!names || count < 1) {
        fileListFree(names);
        opPushInt(p, 0);
        return;
    }
    // Halving the signed width rounds toward zero, as the list's own
    // placement expects.
    const int x = kListCentreX - text_width(title.c_str()) / 2;
    const int chosen =
        dlg_list_select(title.c_str(), names, count, nullptr, x, kListY, kListColour);
    std::string choice;
    // The choice is copied before fileListFree releases the names it points into.
    if (chosen >= 0 && chosen < count) choice = names[chosen];
    fileListFree(names);
    if (chosen >= 0 && chosen < count)
        opPushText(p, choice);
    else
        opPushInt(p, 0);
}

void opTokenize(ScriptProgram* p) {
    const char separator =
        static_cast<char>(opPopInt(p, "Error, invalid arg 3 to tokenize.") & 0xFF);
    // An integer 0 here asks for the first token; a string asks for the one after it.
    const ScriptValue previous = opPop(p);
    std::string after;
    bool first = false;
    if (opIsString(previous))
        after = opText(p, previous);
    else if (opIsInt(previous) && previous.payload == 0)
        first = true;
    else if (opIsInt(previous))
        opError("Error, invalid arg 2 to tokenize. (only accept 0 for int value)");
    else
        opError("Error, invalid arg 2 to tokenize. (string)");
    const std::string text = opPopString(p, "Error, invalid arg 1 to tokenize.");

    if (first) {
        opPushText(p, tokenAt(text, 0, separator));
        return;
    }
    const size_t at = intlibFindToken(text, after, separator);
    if (at == std::string::npos) {
        opPushInt(p, 0);
        return;
    }
    size_t next = at + after.size();
    if (next < text.size() && text[next] != separator) {
        next = text.find(separator, next);
        if (next == std::string::npos) next = text.size();
    }
    // With "a,b," and previous token "b", next is 3, a separator, so an empty text is pushed;
    // passing that back finds nothing and gives 0.
    if (next >= text.size())
        opPushInt(p, 0);
    else
        opPushText(p, tokenAt(text, next + 1, separator));
}

}  // namespace

size_t intlibFindToken(std::string_view text, std::string_view token, char separator) {
    if (token.empty()) return std::string_view::npos;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find(token, from);
        if (at == std::string_view::npos) return at;
        const size_t end = at + token.size();
        // Looking for "b" in "ab,b" rejects the match at 1, which follows "a", and accepts the one
        // at 3.
        const bool starts = at == 0 || text[at - 1] == separator;
        const bool ends = end == text.size() || text[end] == separator;
        if (starts && ends) return at;
        from = end;
    }
}

void inttextRegisterOperations() {
    interpretRegisterOperation(0x809F, "selectfilelist", opSelectFileList);
    interpretRegisterOperation(0x80A0, "tokenize", opTokenize);
}
