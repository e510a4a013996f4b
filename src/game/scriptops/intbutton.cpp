/*
 * Lets scripts build and control the regions and buttons of their windows and the mouse pointer. A
 * typical handler takes its arguments off the program's stack, checks them, selects the program's
 * window and passes the values to the toolkit; where a refusal is checked for, it ends in opError.
 * No state is kept here: later operations find a region or button again by the name the script
 * gave it. Bound procedures go to the toolkit together with their program, while refreshmouse runs
 * its procedure directly. intbuttonRegisterOperations has to run before scripts can reach the
 * handlers.
 */
#include "game/scriptops/intbutton.h"

#include <optional>
#include <string>
#include <vector>

#include "game/scriptops/opwindow.h"
#include "krx/input/mouse.h"
#include "script/intargs.h"
#include "toolkit/mousemgr.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/winregion.h"

namespace {

struct RegionPoint {
    i32 x, y;
};

// A name, or the integer -1 for all (nullopt); any other value is
// `message`.
std::optional<std::string> popNameOrAll(ScriptProgram* p, const char* message) {
    const ScriptValue v = opPop(p);
    if (opIsString(v)) return opText(p, v);
    if (opIsInt(v) && opIntOf(v) == -1) return std::nullopt;
    // Nothing is returned after this call, so the function relies on opError not coming back.
    opError("%s", message);
}

// The stack holds, from the top, the count, then y above x for each point, then the name. The
// count covers the coordinates and the name together, so a valid one is odd: 9 means four points
// and a name.
void opAddRegion(ScriptProgram* p) {
    const ScriptValue count = opPop(p);
    if (!opIsInt(count)) opError("Invalid number of elements given to region");
    // A count of 2 passes here and one point is popped, but the parity test below then refuses it.
    if (opIntOf(count) < 2) opError("addregion call without enough points!");
    opSelectProgramWindow(p);
    // Every argument is popped and checked before the region is begun, so
    // a script error never leaves a half-built region behind. The points
    // come off last first and are added in that order.
    std::vector<RegionPoint> points;
    // Integer division drops the name from the count: 7 / 2 gives 3 points and leaves the name on
    // the stack for the pop below.
    for (i32 i = 0; i < opIntOf(count) / 2; ++i) {
        const i32 y = opPopInt(p, "Invalid y value given to region");
        const i32 x = opPopInt(p, "Invalid x value given to region");
        points.push_back({x, y});
    }
    if (opIntOf(count) % 2 == 0) opError("Unnamed regions not allowed\n");
    // The name may also be the integer 0, which leaves the optional empty; another integer or
    // another type is an error.
    const ScriptValue nameValue = opPop(p);
    std::optional<std::string> name;
    if (opIsString(nameValue))
        name = opText(p, nameValue);
    else if (!opIsInt(nameValue) || nameValue.payload != 0)
        opError("Invalid name given to region");
    // The toolkit gets the number of points first, then the points, then the name, and the end
    // call closes the region. The coordinates go in as the script gave them, without the opScaleX
    // and opScaleY that addbutton applies.
    windowBeginRegion(static_cast<int>(points.size()));
    for (const RegionPoint& point : points) windowAddRegionPoint(point.x, point.y, 1);
    windowNameRegion(opOrNull(name));
    windowEndRegion();
}

// The region is looked up by name without selecting the program's window first, unlike the
// operations that bind procedures.
void opAddRegionFlag(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(1, "Invalid arg 1 given to addregionflag");
    const i32 flags = a.integer(2, "Invalid arg 2 given to addregionflag");
    if (!windowSetRegionFlags(name.c_str(), static_cast<u32>(flags)))
        opError("Error setting flag on region %s", name.c_str());
}

// The name and `count` procedures of a region or button, tested in that
// order with the operation's messages.
struct Procs {
    std::string name;
    i32 proc[4];
};

// Pops the name and the procedures as one block of count + 1 arguments: the name is argument 1 and
// procedure n is argument n + 1, stored at proc[n - 1]. With a count of 2 the last two entries
// stay 0 from the empty initialiser. The name is copied into the result because the arguments go
// away on return.
Procs popProcs(ScriptProgram* p, int count, const char* operation) {
    const OpArgs a(p, count + 1);
    Procs r{a.string(1, (std::string("Invalid name given to ") + operation).c_str()), {}};
    for (int n = 1; n <= count; ++n) {
        // The number in the message is the procedure's, counted from 1, not the argument's:
        // argument 3 is reported as procedure 2.
        const std::string message =
            "Invalid procedure " + std::to_string(n) + " name given to " + operation;
        r.proc[n - 1] = a.integer(n + 1, message.c_str());
    }
    return r;
}

void opAddRegionProc(ScriptProgram* p) {
    const Procs r = popProcs(p, 4, "addregionproc");
    opSelectProgramWindow(p);
    // The program is passed along with the procedure numbers, because a number means something
    // only within the program that it belongs to.
    if (!windowSetRegionProcs(r.name.c_str(), p, r.proc[0], r.proc[1], r.proc[2], r.proc[3]))
        opError("Error setting procedures to region %s\n", r.name.c_str());
}

void opAddRegionRightProc(ScriptProgram* p) {
    const Procs r = popProcs(p, 2, "addregionrightproc");
    opSelectProgramWindow(p);
    if (!windowSetRegionRightProcs(r.name.c_str(), p, r.proc[0], r.proc[1]))
        opError("Error setting right button procedures to region %s\n", r.name.c_str());
}

void opDeleteRegion(ScriptProgram* p) {
    const std::optional<std::string> name = popNameOrAll(p, "Invalid type given to deleteregion");
    opSelectProgramWindow(p);
    // An empty name becomes null here, which stands for all regions. No result is tested, whereas
    // deletebutton raises an error when its call fails.
    windowDeleteRegion(opOrNull(name));
}

void opCallRegionProc(ScriptProgram* p) {
    // The number was pushed last and so comes off before the name; the two pops must keep this
    // order.
    const i32 n = opIntOf(opPop(p));
    const std::string name = opText(p, opPop(p));
    windowRegionCallProc(name.c_str(), n);
}

void opCheckRegion(ScriptProgram* p) {
    const std::string name = opPopString(p, "Invalid arg 1 given to checkregion();\n");
    opPushInt(p, windowRegionExists(name.c_str()));
}

void opAddButton(ScriptProgram* p) {
    const OpArgs a(p, 5);
    const std::string& name = a.string(1, "Invalid name given to addbutton");
    const i32 x = a.integer(2, "Invalid x given to addbutton");
    const i32 y = a.integer(3, "Invalid y given to addbutton");
    const i32 width = a.integer(4, "Invalid width given to addbutton");
    const i32 height = a.integer(5, "Invalid height given to addbutton");
    opSelectProgramWindow(p);
    // Position and size are both scaled, x and width by the horizontal rule and y and height by
    // the vertical one, so that a button keeps its proportions to the design space.
    windowAddButton(name.c_str(), opScaleX(x), opScaleY(y), opScaleX(width), opScaleY(height), 0);
}

void opAddButtonText(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(1, "Invalid name given to addbuttontext");
    const std::string& text = a.string(2, "Invalid text string given to addbuttontext");
    opSelectProgramWindow(p);
    if (!windowSetButtonText(name.c_str(), text.c_str()))
        opError("Error setting text to button %s\n", name.c_str());
}

void opAddButtonFlag(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(1, "Invalid arg 1 given to addbuttonflag");
    const i32 flags = a.integer(2, "Invalid arg 2 given to addbuttonflag");
    if (!windowSetButtonFlags(name.c_str(), static_cast<u32>(flags)))
        opError("Error setting flag on button %s", name.c_str());
}

void opAddButtonGfx(ScriptProgram* p) {
    const char* message = "Invalid filename given to addbuttongfx";
    // The pops run backwards through the script's arguments, which are name, down, up, hover. The
    // toolkit call below lists the pictures in the script's order again, so a change to one order
    // needs the other checked. A picture given as 0 arrives as an empty optional.
    const std::optional<std::string> hover = opPopMappedNameOrZero(p, message);
    const std::optional<std::string> up = opPopMappedNameOrZero(p, message);
    const std::optional<std::string> down = opPopMappedNameOrZero(p, message);
    // The slip in the message is the operation's own.
    const std::string name = opPopString(p, "Invalid name given to addbuttontext");
    opSelectProgramWindow(p);
    if (!windowSetButtonGfx(name.c_str(), opOrNull(down), opOrNull(up), opOrNull(hover)))
        opError("Error setting graphics to button %s\n", name.c_str());
}

void opAddButtonProc(ScriptProgram* p) {
    const Procs r = popProcs(p, 4, "addbuttonproc");
    opSelectProgramWindow(p);
    if (!windowSetButtonProcs(r.name.c_str(), p, r.proc[0], r.proc[1], r.proc[2], r.proc[3]))
        opError("Error setting procedures to button %s\n", r.name.c_str());
}

void opAddButtonRightProc(ScriptProgram* p) {
    const Procs r = popProcs(p, 2, "addbuttonrightproc");
    opSelectProgramWindow(p);
    if (!windowSetButtonRightProcs(r.name.c_str(), p, r.proc[0], r.proc[1]))
        opError("Error setting right button procedures to button %s\n", r.name.c_str());
}

void opDeleteButton(ScriptProgram* p) {
    const std::optional<std::string> name = popNameOrAll(p, "Invalid type given to delete button");
    opSelectProgramWindow(p);
    // The integer -1 reaches the toolkit as null, for all buttons.
    if (!windowDeleteButton(opOrNull(name))) opError("Error deleting button");
}

void opHideMouse(ScriptProgram*) { mouse_hide(); }
void opShowMouse(ScriptProgram*) { mouse_show(); }

void opMouseShape(ScriptProgram* p) {
    const OpArgs a(p, 3);
    // The name is not mapped: the pointer manager maps it itself.
    const std::string& file = a.string(1, "Invalid filename given to mouseshape");
    const i32 x = a.integer(2, "Invalid arg 2 given to mouseshape");
    const i32 y = a.integer(3, "Invalid arg 3 given to mouseshape");
    // The two integers are passed on unscaled.
    if (!mouseLoadStatic(file.c_str(), x, y)) opError("Error loading mouse shape.");
}

void opRefreshMouse(ScriptProgram* p) {
    const i32 procedure = opPopInt(p, "Invalid arg 1 given to refreshmouse");
    // The pointer is tracked even when the procedure is 0, because that test stands first. The
    // script's procedure runs when tracking returns 0 and the procedure is not 0.
    if (windowTrackMouseNow() == 0 && procedure != 0)
        interpretInterrupt(p, static_cast<u32>(procedure));
}

// Registered all the same, so that a script using the operation stops with this message.
void opSetGlobalMouseFunc(ScriptProgram*) { opError("setglobalmousefunc not defined"); }

}  // namespace

// The codes run without a gap from 0x807F to 0x8091, in the order of the handlers above.
void intbuttonRegisterOperations() {
    interpretRegisterOperation(0x807F, "addregion", opAddRegion);
    interpretRegisterOperation(0x8080, "addregionflag", opAddRegionFlag);
    interpretRegisterOperation(0x8081, "addregionproc", opAddRegionProc);
    interpretRegisterOperation(0x8082, "addregionrightproc", opAddRegionRightProc);
    interpretRegisterOperation(0x8083, "deleteregion", opDeleteRegion);
    interpretRegisterOperation(0x8084, "callregionproc", opCallRegionProc);
    interpretRegisterOperation(0x8085, "checkregion", opCheckRegion);
    interpretRegisterOperation(0x8086, "addbutton", opAddButton);
    interpretRegisterOperation(0x8087, "addbuttontext", opAddButtonText);
    interpretRegisterOperation(0x8088, "addbuttonflag", opAddButtonFlag);
    interpretRegisterOperation(0x8089, "addbuttongfx", opAddButtonGfx);
    interpretRegisterOperation(0x808A, "addbuttonproc", opAddButtonProc);
    interpretRegisterOperation(0x808B, "addbuttonrightproc", opAddButtonRightProc);
    interpretRegisterOperation(0x808C, "deletebutton", opDeleteButton);
    interpretRegisterOperation(0x808D, "hidemouse", opHideMouse);
    interpretRegisterOperation(0x808E, "showmouse", opShowMouse);
    interpretRegisterOperation(0x808F, "mouseshape", opMouseShape);
    interpretRegisterOperation(0x8090, "refreshmouse", opRefreshMouse);
    interpretRegisterOperation(0x8091, "setglobalmousefunc", opSetGlobalMouseFunc);
}
