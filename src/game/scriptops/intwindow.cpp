/*
 * Gives scripts their windows, from creating, selecting and deleting them to filling, pictures,
 * text and text styles. Arguments come off the stack last first, or in script order through
 * OpArgs, and then go to the window toolkit, whose failures mostly turn into script errors. The
 * program remembers its window in p->windowIndex, which select and deletewin set. Many drawing and
 * text operations call opSelectProgramWindow just before the toolkit call, since the toolkit
 * functions take no window and work on the one selected.
 */
#include "game/scriptops/intwindow.h"

#include <cstdio>
#include <string>

#include "game/scriptops/opwindow.h"
#include "krx/core/alloc.h"
#include "krx/gfx/color.h"
#include "script/intargs.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

// Holds values already scaled to the screen, not those the script gave.
struct Rect4 {
    int x, y, width, height;
};

// Pops height, width, y, x (their tags are not examined) and scales them
// from the design space.
Rect4 popScaledRect(ScriptProgram* p) {
    // The last argument lies on top of the stack, so the order of these four lines is fixed. The
    // window name was pushed before them, and callers must pop it after this call.
    const i32 height = opIntOf(opPop(p));
    const i32 width = opIntOf(opPop(p));
    const i32 y = opIntOf(opPop(p));
    const i32 x = opIntOf(opPop(p));
    // x and width scale with the horizontal factor, y and height with the vertical one, so a shape
    // may change its proportions.
    return {opScaleX(x), opScaleY(y), opScaleX(width), opScaleY(height)};
}

void opCreateWin(ScriptProgram* p) {
    const Rect4 r = popScaledRect(p);
    const std::string name = opText(p, opPop(p));
    // The background is the palette index nearest to black.
    if (windowCreate(name.c_str(), r.x, r.y, r.width, r.height, color_inverse_map[0], 0) == -1)
        opError("Couldn't create window.");
}

void opDeleteWin(ScriptProgram* p) {
    const std::string name = opText(p, opPop(p));
    // On failure the error comes before windowIndex is touched, and the program keeps the window
    // it had.
    if (!windowDelete(name.c_str())) opError("Error deleting window %s\n", name.c_str());
    // The window that windowPop gives becomes the program's, so later drawing does not go to the
    // deleted one.
    p->windowIndex = windowPop();
}

void opSelect(ScriptProgram* p) {
    const std::string name = opPopString(p, "Invalid type given to select");
    // The index is tested before it is stored; a failed select leaves the program with its earlier
    // window.
    const int index = windowPush(name.c_str());
    // The slip in the message is the operation's own.
    if (index == -1) opError("Error selecing window %s\n", name.c_str());
    p->windowIndex = index;
    // Set anew at each select, so that script output goes through the window printing from here
    // on.
    interpretSetOutputHook(windowScriptPrint);
}

// Takes the same arguments as scalewin and differs in the toolkit function alone.
void opResizeWin(ScriptProgram* p) {
    const Rect4 r = popScaledRect(p);
    const std::string name = opText(p, opPop(p));
    if (windowResize(name.c_str(), r.x, r.y, r.width, r.height) == -1)
        opError("Couldn't resize window.");
}

void opScaleWin(ScriptProgram* p) {
    const Rect4 r = popScaledRect(p);
    const std::string name = opText(p, opPop(p));
    if (windowScale(name.c_str(), r.x, r.y, r.width, r.height) == -1)
        opError("Couldn't scale window.");
}

void opShowWin(ScriptProgram* p) {
    // windowRefresh is given no window, so the program's own must be selected first.
    opSelectProgramWindow(p);
    windowRefresh();
}

// The three colour components of a fill, arguments first..first + 2 of
// `a`, tested red first.
struct Fill {
    float red, green, blue;
};

Fill fillOf(const OpArgs& a, int first, const char* operation) {
    const char* names[3] = {"red", "green", "blue"};
    float c[3];
    for (int i = 0; i < 3; ++i) {
        // Built for each component so that the error names the one at fault, such as "Invalid
        // green value given to fillwin".
        const std::string message =
            std::string("Invalid ") + names[i] + " value given to " + operation;
        c[i] = opFillComponent(a[first + i], message.c_str());
    }
    return {c[0], c[1], c[2]};
}

void opFillWin(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const Fill f = fillOf(a, 1, "fillwin");
    // Comes after the arguments are tested, so a wrong colour changes neither the selection nor
    // the picture.
    opSelectProgramWindow(p);
    windowFill(f.red, f.green, f.blue);
}

void opFillRect(ScriptProgram* p) {
    const OpArgs a(p, 7);
    const i32 x = a.integer(1, "Invalid arg 1 given to fillrect");
    const i32 y = a.integer(2, "Invalid arg 2 given to fillrect");
    const i32 width = a.integer(3, "Invalid arg 3 given to fillrect");
    const i32 height = a.integer(4, "Invalid arg 4 given to fillrect");
    // Red, green and blue are arguments 5, 6 and 7. The four numbers before them go to the toolkit
    // as given, without the scaling that createwin applies.
    const Fill f = fillOf(a, 5, "fillrect");
    opSelectProgramWindow(p);
    windowFillRect(x, y, width, height, f.red, f.green, f.blue);
}

void opFillWin3x3(ScriptProgram* p) {
    const std::string file = opPopString(p, "Invalid type given to fillwin3x3");
    // The script's file name is mapped first, and the error below shows the mapped name, the one
    // that was really tried.
    const std::string mapped = interpretMapName(file.c_str());
    int width = 0, height = 0;
    // The picture belongs to this function and has to be freed here once it is drawn.
    u8* picture = pictureLoadRemapped(mapped.c_str(), &width, &height);
    if (!picture) opError("cannot load 3x3 file '%s'", mapped.c_str());
    opSelectProgramWindow(p);
    // Without a buffer nothing is drawn, but the picture is still freed below. Buffer, width and
    // height are all those of the window just selected.
    if (u8* buffer = windowGetBuffer())
        windowDraw3x3(picture, width, height, buffer, windowGetWidth(), windowGetHeight());
    TRACKED_FREE(picture);
}

void opDisplay(ScriptProgram* p) {
    const std::string file = opPopString(p, "Invalid type given to display");
    opSelectProgramWindow(p);
    windowDisplay(interpretMapName(file.c_str()).c_str());
}

void opDisplayGfx(ScriptProgram* p) {
    // All five values are popped before the file's type is looked at, so the stack is in order
    // even when nothing is drawn.
    const i32 height = opIntOf(opPop(p));
    const i32 width = opIntOf(opPop(p));
    const i32 y = opIntOf(opPop(p));
    const i32 x = opIntOf(opPop(p));
    const ScriptValue file = opPop(p);
    // No type is examined; a file that is no string would name no picture,
    // so nothing is drawn.
    if (!opIsString(file)) return;
    const std::string mapped = interpretMapName(opText(p, file).c_str());
    windowDrawPictureAt(mapped.c_str(), x, y, width, height);
}

void opDisplayRaw(ScriptProgram* p) {
    const std::string file = opPopString(p, "Invalid type given to displayraw");
    opSelectProgramWindow(p);
    windowDisplayRaw(interpretMapName(file.c_str()).c_str());
}

void opGotoXY(ScriptProgram* p) {
    // y was pushed last and comes off first; swapping these two lines would swap the coordinates.
    const i32 y = opPopInt(p, "Invalid operand given to gotoxy");
    const i32 x = opPopInt(p, "Invalid operand given to gotoxy");
    opSelectProgramWindow(p);
    windowGotoXY(x, y);
}

void opPrint(ScriptProgram* p) {
    const ScriptValue v = opPop(p);
    opSelectProgramWindow(p);
    // Text is passed through "%s", so a percent sign in it is printed and not read as a format. A
    // float gets five decimals, 0.5 giving 0.50000. Values of other kinds are popped and print
    // nothing.
    if (opIsString(v))
        interpretPrintf("%s", opText(p, v).c_str());
    else if (opIsFloat(v))
        interpretPrintf("%.5f", static_cast<double>(opFloatOf(v)));
    else if (opIsInt(v))
        interpretPrintf("%d", opIntOf(v));
}

void opFormat(ScriptProgram* p) {
    // Tested in script order, so the first wrong argument is the one reported. Unlike printrect it
    // takes the position from the script instead of the cursor, and accepts just text.
    const OpArgs a(p, 6);
    const std::string& text = a.string(1, "Invalid arg 1 given to format\n");
    const i32 x = a.integer(2, "Invalid arg 2 given to format\n");
    const i32 y = a.integer(3, "Invalid arg 3 given to format\n");
    const i32 width = a.integer(4, "Invalid arg 4 given to format\n");
    const i32 height = a.integer(5, "Invalid arg 5 given to format\n");
    const i32 justification = a.integer(6, "Invalid arg 6 given to format\n");
    if (!windowPrint(text.c_str(), x, y, width, height, justification))
        opError("Error formatting message\n");
}

void opPrintRect(ScriptProgram* p) {
    const ScriptValue j = opPop(p);
    // The range is tested along with the type, so a justification of 3 gives the same message as a
    // string.
    if (!opIsInt(j) || opIntOf(j) < 0 || opIntOf(j) > 2)
        opError("Invalid arg 3 given to printrect, expecting int");
    const i32 width = opPopInt(p, "Invalid arg 2 given to printrect, expecting int");
    const ScriptValue v = opPop(p);
    std::string text;
    if (opIsString(v)) {
        text = opText(p, v);
    } else if (opIsFloat(v) || opIsInt(v)) {
        // Large enough for any float: the greatest, about 3.4e38, needs 39 digits, a point, five
        // decimals and a sign, 46 characters in all.
        char buf[64];
        if (opIsFloat(v))
            std::snprintf(buf, sizeof buf, "%.5f", static_cast<double>(opFloatOf(v)));
        else
            std::snprintf(buf, sizeof buf, "%d", opIntOf(v));
        text = buf;
    } else {
        // The three arguments are already off the stack, so leaving here does no harm to the next
        // operation.
        return;  // no text for any other kind
    }
    opSelectProgramWindow(p);
    if (!windowPrintRectAtCursor(text.c_str(), width, opIntOf(j))) opError("Error in printrect");
}

void opSetFont(ScriptProgram* p) {
    if (!windowSetFont(opPopInt(p, "Invalid arg 1 given to setfont")))
        opError("Error setting font");
}

void opSetFlags(ScriptProgram* p) {
    const i32 flags = opPopInt(p, "Invalid arg 1 given to setflags");
    // The integer's bits are taken over unchanged, so a negative number arrives with its high bits
    // set.
    if (!windowSetTextFlags(static_cast<u32>(flags))) opError("Error setting text flags");
}

void opSetTextColor(ScriptProgram* p) {
    const char* message = "Invalid type given to settextcolor";
    // Blue was pushed last and is popped first. All three components are taken before the colour
    // is set, so one of a wrong type leaves the old colour in place. sethighlightcolor follows the
    // same order.
    const float blue = opPopTextComponent(p, message);
    const float green = opPopTextComponent(p, message);
    const float red = opPopTextComponent(p, message);
    if (!windowSetTextColor(red, green, blue)) opError("Error setting text color");
}

void opSetHighlightColor(ScriptProgram* p) {
    const char* message = "Invalid type given to sethighlightcolor";
    const float blue = opPopTextComponent(p, message);
    const float green = opPopTextComponent(p, message);
    const float red = opPopTextComponent(p, message);
    if (!windowSetHighlightColor(red, green, blue)) opError("Error setting text highlight color");
}

}  // namespace

void intwindowRegisterOperations() {
    interpretRegisterOperation(0x8062, "createwin", opCreateWin);
    interpretRegisterOperation(0x8063, "deletewin", opDeleteWin);
    interpretRegisterOperation(0x8064, "select", opSelect);
    interpretRegisterOperation(0x8065, "resizewin", opResizeWin);
    interpretRegisterOperation(0x8066, "scalewin", opScaleWin);
    interpretRegisterOperation(0x8067, "showwin", opShowWin);
    interpretRegisterOperation(0x8068, "fillwin", opFillWin);
    interpretRegisterOperation(0x8069, "fillrect", opFillRect);
    interpretRegisterOperation(0x806A, "fillwin3x3", opFillWin3x3);
    interpretRegisterOperation(0x806B, "display", opDisplay);
    interpretRegisterOperation(0x806C, "displaygfx", opDisplayGfx);
    interpretRegisterOperation(0x806D, "displayraw", opDisplayRaw);
    interpretRegisterOperation(0x8071, "gotoxy", opGotoXY);
    interpretRegisterOperation(0x8072, "print", opPrint);
    interpretRegisterOperation(0x8073, "format", opFormat);
    interpretRegisterOperation(0x8074, "printrect", opPrintRect);
    interpretRegisterOperation(0x8075, "setfont", opSetFont);
    interpretRegisterOperation(0x8076, "setflags", opSetFlags);
    interpretRegisterOperation(0x8077, "settextcolor", opSetTextColor);
    interpretRegisterOperation(0x8078, "sethighlightcolor", opSetHighlightColor);
}
