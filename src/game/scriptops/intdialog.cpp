/*
 * Connects the scripts' dialog operations to the dialog module. An operation pops its arguments,
 * last one first, hands them to a say routine and raises a script error when that routine reports
 * failure. Routines that may run a loop of their own are called under an OpBusy mark, which ends
 * with its block. The start mode kept by saystart or saystartpos is shared state that sayend reads
 * later, and a sayend that cannot run at once parks the program on intlibSayEndWait.
 */
#include "game/scriptops/intdialog.h"

#include <optional>
#include <string>

#include "frontend/dialog.h"
#include "frontend/dialogmedia.h"
#include "media/movie.h"
#include "script/intargs.h"
#include "script/intlib.h"

namespace {

constexpr u32 kOneOptionPause = 0x100;  // bit 8 of the dialog media flags

struct IntdialogState {
    int startMode = 0;  // handed to sayEnd; set by saystart and saystartpos
};
// There is one mode for all programs, so the latest saystart or saystartpos from any script
// decides what the next sayend passes on.
IntdialogState g_say;

// A text argument: its text, or none for any other kind.
std::optional<std::string> popTextOrNone(ScriptProgram* p) {
    // The value leaves the stack whatever its kind, so the arguments below it stay in step even
    // when the result is none.
    const ScriptValue v = opPop(p);
    if (!opIsString(v)) return std::nullopt;
    return opText(p, v);
}

void start(ScriptProgram* p, int mode) {
    OpBusy busy(p);
    // Kept before sayStart runs, so the new mode stays in place even when starting fails.
    g_say.startMode = mode;
    if (sayStart(p)) opError("Error starting dialog.");
}

void opSayStart(ScriptProgram* p) { start(p, 0); }
// The argument's kind is not tested here; opIntOf takes the payload as it is.
void opSayStartPos(ScriptProgram* p) { start(p, opIntOf(opPop(p))); }

// An argument that is not a string reaches saySetTitle as null instead of raising a kind error.
void opSayTitle(ScriptProgram* p) {
    const std::optional<std::string> title = popTextOrNone(p);
    if (saySetTitle(opOrNull(title))) opError("Error setting title.");
}

// The text is the last argument and so comes off first; the script's order is name, then text.
// Both are off the stack before the busy mark is set.
void opSayReply(ScriptProgram* p) {
    const std::optional<std::string> text = popTextOrNone(p);
    const std::optional<std::string> name = popTextOrNone(p);
    OpBusy busy(p);
    if (sayReply(opOrNull(name), opOrNull(text))) opError("Error setting option.");
}

// The kind of the second argument picks the option's effect: a string names the reply to go to, an
// integer is the procedure to call. Any other kind is an error before the option's text is popped.
void opSayOption(ScriptProgram* p) {
    const ScriptValue target = opPop(p);
    if (!opIsString(target) && !opIsInt(target)) opError("Invalid arg 2 to sayOption");
    const std::string reply = opText(p, target);
    const std::optional<std::string> text = popTextOrNone(p);
    OpBusy busy(p);
    // `reply` matters only for the goto form, and it is a local copy that outlives the call. The
    // procedure form passes the raw payload.
    const int failed = opIsString(target) ? sayAddOptionGoto(opOrNull(text), reply.c_str())
                                          : sayAddOptionProc(opOrNull(text), target.payload);
    if (failed) opError("Error setting option.");
}

// A target that is not a string is passed as null, and the error text then shows "(null)" in its
// place.
void opSayGotoReply(ScriptProgram* p) {
    const std::optional<std::string> name = popTextOrNone(p);
    if (sayGotoReply(opOrNull(name)))
        opError("Error during goto, couldn't find reply target %s\n",
                name ? name->c_str() : "(null)");
}

void opSayRestart(ScriptProgram*) {
    if (sayRestart()) opError("Error restarting option");
}

// Unlike its neighbours this raises no error: a result other than -2 is simply dropped and the
// program goes on.
void opSayEnd(ScriptProgram* p) {
    int result;
    {
        // The inner block limits the busy mark to sayEnd itself, so it is already gone when the
        // wait below is set up.
        OpBusy busy(p);
        result = sayEnd(g_say.startMode);
    }
    // A full-screen station has to close first: the dialog runs later by
    // itself, and the program waits until it has ended.
    if (result == -2) interpretWaitOn(p, intlibSayEndWait);
}

void opSayQuit(ScriptProgram*) {
    if (sayQuit()) opError("Error quitting option.");
}

void opSayGetChoice(ScriptProgram* p) { opPushInt(p, sayGetChoice()); }

// The second text is on top of the stack, so it is popped first. The timeout is not an argument:
// it is the value last set through intlib, as saymsgtimeout does.
void opSayMessage(ScriptProgram* p) {
    const std::optional<std::string> text2 = popTextOrNone(p);
    const std::optional<std::string> text1 = popTextOrNone(p);
    OpBusy busy(p);
    if (sayMessageBox(opOrNull(text1), opOrNull(text2), intlibGetSayMsgTimeout()))
        opError("Error setting option.");
}

void opSayMsgTimeout(ScriptProgram* p) {
    // The payload of any kind of value.
    intlibSetSayMsgTimeout(opIntOf(opPop(p)));
}

using WindowSetter = int (*)(int, int, int, int, const char*);

// Shared body of the two window operations. The script passes x, y, width, height, picture, and
// the pops run backwards: (10, 20, 300, 80, picture) yields picture, 80, 300, 20, 10, and `set`
// gets them in the script's order again. Only the picture has a kind message; the four numbers are
// taken as they are.
void sayWindow(ScriptProgram* p, WindowSetter set, const char* argMessage, const char* failure) {
    const std::optional<std::string> picture = opPopMappedNameOrZero(p, argMessage);
    const i32 height = opIntOf(opPop(p));
    const i32 width = opIntOf(opPop(p));
    const i32 y = opIntOf(opPop(p));
    const i32 x = opIntOf(opPop(p));
    // The message goes through "%s", so it is never read as a format string itself.
    if (set(x, y, width, height, opOrNull(picture))) opError("%s", failure);
}

void opSayReplyWindow(ScriptProgram* p) {
    sayWindow(p, saySetReplyWindow, "Invalid arg 5 given to sayreplywindow",
              "Error setting reply window");
}

void opSayOptionWindow(ScriptProgram* p) {
    sayWindow(p, saySetOptionWindow, "Invalid arg 5 given to sayoptionwindow",
              "Error setting option window");
}

void opSayBorder(ScriptProgram* p) {
    // OpArgs numbers its arguments from 1 in the script's order, unlike the single pops elsewhere,
    // so x is tested before y.
    const OpArgs a(p, 2);
    const i32 x = a.integer(1, "Invalid arg 1 given to sayborder");
    const i32 y = a.integer(2, "Invalid arg 2 given to sayborder");
    if (saySetBorder(x, y)) opError("Error setting dialog border");
}

using ScrollSetter = int (*)(int, int, const char*, const char*, const char*, const char*, int);

// A scroll picture, argument n of `a`: a file name mapped to its data
// file, or the integer 0 for none; picture 4 may also be -1 (none, and
// `minusOne` set).
std::optional<std::string> scrollPicture(const OpArgs& a, int n, const char* message,
                                         bool* minusOne) {
    if (a.isString(n)) return interpretMapName(a.text(n).c_str());
    if (a.isInt(n) && a.raw(n) == 0) return std::nullopt;
    // Only a caller that passes `minusOne` accepts -1; for the other pictures it falls through to
    // the error.
    if (minusOne && a.isInt(n) && a.raw(n) == -1) {
        *minusOne = true;
        return std::nullopt;
    }
    // opError does not come back, which is why no return follows it.
    opError("%s", message);
}

// Shared body of the two scroll operations. Arguments 1 and 2 go to the setter untested; arguments
// 3 to 6 are the pictures. The messages count pictures, not arguments: i = 2 reads argument 5 and
// reports "arg 3".
void sayScroll(ScriptProgram* p, ScrollSetter set, const char* const argMessages[4],
               const char* failure) {
    const OpArgs a(p, 6);
    std::optional<std::string> pictures[4];
    bool minusOne = false;
    for (int i = 0; i < 4; ++i)
        pictures[i] = scrollPicture(a, i + 3, argMessages[i], i == 3 ? &minusOne : nullptr);
    // The setter runs only after all four pictures have passed, so a bad one leaves the scroll
    // control untouched.
    if (set(a.raw(1), a.raw(2), opOrNull(pictures[0]), opOrNull(pictures[1]), opOrNull(pictures[2]),
            opOrNull(pictures[3]), minusOne ? 1 : 0))
        opError("%s", failure);
}

void opSayScrollUp(ScriptProgram* p) {
    static const char* const kMessages[4] = {
        "Invalid arg 1 given to sayscrollup", "Invalid arg 2 given to sayscrollup",
        "Invalid arg 3 given to sayscrollup", "Invalid arg 4 given to sayscrollup"};
    sayScroll(p, saySetScrollUp, kMessages, "Error setting scroll up");
}

void opSayScrollDown(ScriptProgram* p) {
    // Picture 4's message names sayscrollup: the operation's own slip.
    static const char* const kMessages[4] = {
        "Invalid arg 1 given to sayscrolldown", "Invalid arg 2 given to sayscrolldown",
        "Invalid arg 3 given to sayscrolldown", "Invalid arg 4 given to sayscrollup"};
    sayScroll(p, saySetScrollDown, kMessages, "Error setting scroll down");
}

void opSaySetSpacing(ScriptProgram* p) {
    if (saySetOptionSpacing(opPopInt(p, "Invalid arg 1 given to saysetspacing")))
        opError("Error setting option spacing");
}

using ColourSetter = int (*)(float, float, float);

// Blue is the last argument and is popped first, so the setter receives red, green, blue as the
// script wrote them. One message serves all three components.
void sayColour(ScriptProgram* p, ColourSetter set, const char* typeMessage, const char* failure) {
    const float blue = opPopTextComponent(p, typeMessage);
    const float green = opPopTextComponent(p, typeMessage);
    const float red = opPopTextComponent(p, typeMessage);
    if (set(red, green, blue)) opError("%s", failure);
}

void opSayOptionColor(ScriptProgram* p) {
    sayColour(p, saySetOptionColor, "Invalid type given to sayoptioncolor",
              "Error setting option color");
}

void opSayReplyColor(ScriptProgram* p) {
    sayColour(p, saySetReplyColor, "Invalid type given to sayreplycolor",
              "Error setting reply color");
}

void opSayReplyFlags(ScriptProgram* p) {
    const i32 flags = opPopInt(p, "Invalid arg 1 given to sayreplyflags");
    // These two setters report success as non-zero.
    if (!saySetReplyFlags(static_cast<u32>(flags))) opError("Error setting reply flags");
}

void opSayOptionFlags(ScriptProgram* p) {
    const i32 flags = opPopInt(p, "Invalid arg 1 given to sayoptionflags");
    if (!saySetOptionFlags(static_cast<u32>(flags))) opError("Error setting option flags");
}

void opSetOneOptPause(ScriptProgram* p) {
    const i32 value = opPopInt(p, "SetOneOptPause: invalid arg passed (non-integer).");
    // Worked through: value 0 with the bit clear compares true with false and toggles it on; value
    // 5 with the bit set compares false with true and toggles it off; value 0 with the bit set is
    // equal and changes nothing.
    const bool set = (dialogGetFlags() & kOneOptionPause) != 0;
    // 0 sets the bit, anything else clears it; the toggle flips it only
    // when it is not already as wanted.
    if ((value == 0) != set) dialogToggleFlags(kOneOptionPause);
}

}  // namespace

// Only level -1 ends the wait. Level 0 still counts as open here, whereas intlibDialogOrMovieBusy
// ignores it.
int intlibSayEndWait(ScriptProgram* program) {
    if (sayGetLevel() == -1) return 0;
    program->flags |= kProgYield;
    return 1;
}

int intlibDialogOrMovieBusy(ScriptProgram* /*program*/) {
    return sayGetLevel() >= 1 || movieIsPlaying() ? 1 : 0;
}

// The codes run without a gap from 0x804C to 0x8061; SetOneOptPause stands apart at 0x809E.
void intdialogRegisterOperations() {
    interpretRegisterOperation(0x804C, "sayquit", opSayQuit);
    interpretRegisterOperation(0x804D, "sayend", opSayEnd);
    interpretRegisterOperation(0x804E, "saystart", opSayStart);
    interpretRegisterOperation(0x804F, "saystartpos", opSayStartPos);
    interpretRegisterOperation(0x8050, "saytitle", opSayTitle);
    interpretRegisterOperation(0x8051, "saygotoreply", opSayGotoReply);
    interpretRegisterOperation(0x8052, "sayreply", opSayReply);
    interpretRegisterOperation(0x8053, "sayOption", opSayOption);
    interpretRegisterOperation(0x8054, "saymessage", opSayMessage);
    interpretRegisterOperation(0x8055, "sayreplywindow", opSayReplyWindow);
    interpretRegisterOperation(0x8056, "sayoptionwindow", opSayOptionWindow);
    interpretRegisterOperation(0x8057, "sayborder", opSayBorder);
    interpretRegisterOperation(0x8058, "sayscrollup", opSayScrollUp);
    interpretRegisterOperation(0x8059, "sayscrolldown", opSayScrollDown);
    interpretRegisterOperation(0x805A, "saysetspacing", opSaySetSpacing);
    interpretRegisterOperation(0x805B, "sayoptioncolor", opSayOptionColor);
    interpretRegisterOperation(0x805C, "sayreplycolor", opSayReplyColor);
    interpretRegisterOperation(0x805D, "sayrestart", opSayRestart);
    interpretRegisterOperation(0x805E, "saygetchoice", opSayGetChoice);
    interpretRegisterOperation(0x805F, "sayreplyflags", opSayReplyFlags);
    interpretRegisterOperation(0x8060, "sayoptionflags", opSayOptionFlags);
    interpretRegisterOperation(0x8061, "sayMsgTimeout", opSayMsgTimeout);
    interpretRegisterOperation(0x809E, "SetOneOptPause", opSetOneOptPause);
}

// Only the start mode goes back to 0; the message timeout is held by intlib and keeps its value.
void intdialogReset() { g_say = IntdialogState{}; }
