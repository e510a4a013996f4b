#include "game/scriptops/intiface.h"

#include <cstring>
#include <string>

#include "frontend/dialog.h"
#include "frontend/dialogmedia.h"
#include "frontend/message.h"
#include "game/scriptops/opwindow.h"
#include "host/clock.h"
#include "krx/gfx/color.h"
#include "krx/input/input.h"
#include "krx/ui/dialog.h"
#include "media/music.h"
#include "script/intargs.h"
#include "script/intfade.h"
#include "script/intlib.h"
#include "ship/control/combatmusic.h"
#include "ship/core/catalog.h"
#include "ship/core/ship.h"
#include "toolkit/history.h"
#include "toolkit/window.h"
#include "toolkit/winoutput.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kEntryLength = 24;  // characters of iogetstr and iogetint
constexpr int kEntryX = 200;
constexpr int kEntryY = 200;

// ---- status bar ------------------------------------------------------------
// The name is tested and otherwise unused: there is one bar.

void opSetStatusBar(ScriptProgram* p) {
    const OpArgs a(p, 5);
    const i32 x = a.integer(4, "Invalid arg 4 given to setstatusbar");
    const i32 y = a.integer(5, "Invalid arg 5 given to setstatusbar");
    const std::string& empty = a.string(3, "Invalid arg 3 given to setstatusbar");
    const std::string& full = a.string(2, "Invalid arg 2 given to setstatusbar");
    a.string(1, "Invalid arg 1 given to setstatusbar");
    opSelectProgramWindow(p);
    win_statusbar_add(nullptr, __FILE__, windowGetCurrentId(), full.c_str(), empty.c_str(), x, y,
                      __LINE__);
}

void opUpdateStatusBar(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const float end = a.number(3, "updatestatusbar");
    const float start = a.number(2, "updatestatusbar");
    a.string(1, "Invalid arg 1 given to updatestatusbar");
    win_statusbar_update(nullptr, __FILE__, start, end, __LINE__);
}

void opDeleteStatusBar(ScriptProgram* p) {
    opPopString(p, "Invalid arg 1 given to deletestatusbar");
    win_statusbar_delete(nullptr, __FILE__, __LINE__);
}

// ---- dialog options and messages ------------------------------------------
// A text argument that is not a string is passed on as none.

void opSayOptScored(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const i32 score = a.integer(3, "Error in sayOptScored: non-integer score.");
    if (!a.isString(2) && !a.isInt(2)) opError("Invalid arg 2 to sayOptScored");
    OpBusy busy(p);
    const int failed =
        a.isString(2) ? sayAddScoredOptionGoto(a.textOrNull(1), a.text(2).c_str(), score)
                      : sayAddScoredOptionProc(a.textOrNull(1), static_cast<u32>(a.raw(2)), score);
    if (failed) opError("Error setting option (in sayOptScored).");
}

void opMmSayMessage(ScriptProgram* p) {
    const OpArgs a(p, 3);
    OpBusy busy(p);
    if (mmSayMessage(a.textOrNull(1), a.textOrNull(2), a.textOrNull(3), intlibGetSayMsgTimeout()))
        opError("mmSayMessage:  Error setting option.");
}

void opMmSayReply(ScriptProgram* p) {
    const OpArgs a(p, 3);
    OpBusy busy(p);
    if (mmDialogOption(a.textOrNull(1), a.textOrNull(2), a.textOrNull(3)))
        opError("Error setting option.");
}

void opMmSayOption(ScriptProgram* p) {
    const OpArgs a(p, 3);
    if (!a.isString(2) && !a.isInt(2)) opError("Invalid arg 2 to mmsayOption");
    OpBusy busy(p);
    const int failed =
        a.isString(2)
            ? mmDialogOptionGoto(a.textOrNull(1), a.text(2).c_str(), a.textOrNull(3))
            : mmDialogOptionProc(a.textOrNull(1), static_cast<u32>(a.raw(2)), a.textOrNull(3));
    if (failed) opError("Error setting option.");
}

void opMmSayOptScored(ScriptProgram* p) {
    const OpArgs a(p, 4);
    const i32 score = a.integer(3, "Error in mmsayOptScored: non-integer score.");
    if (!a.isString(2) && !a.isInt(2)) opError("Invalid arg 2 to mmsayOptScored");
    OpBusy busy(p);
    const int failed =
        a.isString(2)
            ? mmDialogScoredOptionGoto(a.textOrNull(1), a.text(2).c_str(), score, a.textOrNull(4))
            : mmDialogScoredOptionProc(a.textOrNull(1), static_cast<u32>(a.raw(2)), score,
                                       a.textOrNull(4));
    if (failed) opError("Error setting option (mmsayOptScored).");
}

void opMmQMessage(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const std::string& media = a.string(3, "Invalid arg 3 passed to mmqmessage.");
    const std::string& text = a.string(2, "Invalid arg 2 passed to mmqmessage.");
    const std::string& speaker = a.string(1, "Invalid arg 1 passed to mmqmessage.");
    mmQueueMessage(speaker.c_str(), text.c_str(), media.c_str());
}

void opMmQueueClear(ScriptProgram*) { mmQueueClear(); }

void opSetDiaMediaCallback(ScriptProgram* p) {
    const i32 procedure = opPopInt(p, "Invalid arg1 to setDiaMediaCallback");
    dialogSetMediaCallback(p, static_cast<u32>(procedure));
}

void opHistory(ScriptProgram* p) {
    mmSetHistoryMode(opPopInt(p, "Invalid arg given to op_history."));
}

void opHistoryClear(ScriptProgram*) { historyClear(); }

// ---- music -------------------------------------------------------------------

void opMusicSetSong(ScriptProgram* p) {
    // Index to level: none, then the two sets interleaved kind by kind.
    static constexpr int kLevels[] = {0, 1, 5, 2, 6, 3, 7, 4, 8};
    const i32 index = opPopInt(p, "Invalid arg 1 given to musicsetsong");
    musicSetLevel(index >= 0 && index <= 8 ? kLevels[index] : -1);
}

void opMusicTransSong(ScriptProgram* p) {
    const i32 kind = opPopInt(p, "Invalid arg 1 given to musictransong");
    const int level = musicGetCurrentLevel();
    int base = 0;
    if (level == 0)
        opDebug("No song currently playing.\n");
    else if (level == 3)
        opDebug("Song currently tie1 can't change.\n");
    else if (level == 7)
        opDebug("Song currently tie2 can't change.\n");
    else if (level == 1 || level == 2 || level == 4)
        base = 1;
    else if (level == 5 || level == 6 || level == 8)
        base = 5;
    int target = -1;
    if (base != 0) {
        static const char* const kChoices[] = {"Chose none\n", "Chose explore\n", "Chose loose\n",
                                               "Chose tie\n", "Chose win\n"};
        if (kind >= 0 && kind <= 4) {
            opDebug("%s", kChoices[kind]);
            target = kind == 0 ? 0 : base + kind - 1;
        } else {
            opDebug("No song of specified type.\n");
        }
    }
    if (target < 0) {
        opDebug("Invalid Song type passed to musictranssong.\n");
        return;
    }
    opDebug("musictransong: index %d\n", target);
    musicSetLevel(target);
}

void opShipSetCombatMusicDelay(ScriptProgram* p) {
    const i32 delay = opPopInt(p, "Invalid arg1 passed to shipsetcombatmusicdelay.");
    shipSetCombatMusicDelay(static_cast<u32>(delay));
}

// The ship model's combat-music value: the ships its combat table holds
// (0 while there is no fight).
void opGetCombatMusic(ScriptProgram* p) { opPushInt(p, shipCombatCount()); }

// ---- fades -------------------------------------------------------------------

// The one-colour palette of three fractions, each times 31 truncated.
void fadeColour(const OpArgs& a, const char* operation, u8 palette[kPaletteBytes]) {
    const float blue = a.number(3, operation);
    const float green = a.number(2, operation);
    const float red = a.number(1, operation);
    const u8 rgb[3] = {static_cast<u8>(opTruncate(red * 31.0)),
                       static_cast<u8>(opTruncate(green * 31.0)),
                       static_cast<u8>(opTruncate(blue * 31.0))};
    for (int i = 0; i < kPaletteBytes; ++i) palette[i] = rgb[i % 3];
}

void opFadeToColor(ScriptProgram* p) {
    const OpArgs a(p, 4);
    const i32 time = a.integer(4, "invalid arg 4 given to fadetocolor");
    u8 target[kPaletteBytes];
    fadeColour(a, "fadetocolor", target);
    OpBusy busy(p);
    intlibFadePaletteInput(color_table_palette, target, static_cast<float>(time));
}

void opFadeFromColor(ScriptProgram* p) {
    const OpArgs a(p, 4);
    const i32 time = a.integer(4, "invalid arg 4 given to fadefromcolor");
    u8 source[kPaletteBytes];
    fadeColour(a, "fadefromcolor", source);
    OpBusy busy(p);
    color_set_palette(source);
    intlibFadePaletteInput(source, color_table_palette, static_cast<float>(time));
}

// ---- input dialogs -----------------------------------------------------------

u32 whiteShadowed() { return color_inverse_map[kWhite15] | kTextFlagShadow; }

void opIoGetFileListShip(ScriptProgram* p) {
    OpBusy busy(p);
    char** names = shipGetCatalogueDisplayNames();
    const int count = names ? shipGetCatalogueCount() : 0;
    const int chosen =
        dlg_list_select("Ships Available", names, count, nullptr, 10, 250, whiteShadowed());
    if (chosen < 0 || chosen >= count) {
        opDebug("iogetfilelistship i: %d, NumShipsLoadable: %d\n", chosen, count);
        opPushInt(p, 0);
        return;
    }
    opPushText(p, names[chosen]);
}

// The entered text of a line-entry box (as edited, also after Esc).
std::string enterText(ScriptProgram* p, const std::string& prompt) {
    char text[kEntryLength + 2] = {};
    OpBusy busy(p);
    dlg_get_string(text, kEntryLength, prompt.c_str(), kEntryX, kEntryY);
    return text;
}

void opIoGetStr(ScriptProgram* p) {
    const std::string prompt = opPopString(p, "Invalid arg 1 given to iogetstr");
    opPushText(p, enterText(p, prompt));
}

void opIoGetInt(ScriptProgram* p) {
    const std::string prompt = opPopString(p, "Invalid arg 1 given to iogetint");
    opPushInt(p, opDecimal(enterText(p, prompt).c_str()));
}

void opWaitKey(ScriptProgram* p) {
    OpBusy busy(p);
    // An idle poll waits a millisecond, so the wait does not spin.
    while (input_get_event() == -1) host::clock().sleep(1);
}

}  // namespace

void intifaceRegisterOperations() {
    interpretRegisterOperation(0x8113, "setstatusbar", opSetStatusBar);
    interpretRegisterOperation(0x8114, "updatestatusbar", opUpdateStatusBar);
    interpretRegisterOperation(0x8115, "deletestatusbar", opDeleteStatusBar);
    interpretRegisterOperation(0x80C0, "sayOptScored", opSayOptScored);
    interpretRegisterOperation(0x80DC, "mmSayMessage", opMmSayMessage);
    interpretRegisterOperation(0x80DD, "mmsayReply", opMmSayReply);
    interpretRegisterOperation(0x80DE, "mmsayOption", opMmSayOption);
    interpretRegisterOperation(0x80DF, "mmsayOptScored", opMmSayOptScored);
    interpretRegisterOperation(0x8169, "mmqmessage", opMmQMessage);
    interpretRegisterOperation(0x816B, "mmqueueclear", opMmQueueClear);
    interpretRegisterOperation(0x8163, "setDiaMediaCallback", opSetDiaMediaCallback);
    interpretRegisterOperation(0x80FE, "op_history", opHistory);
    interpretRegisterOperation(0x80FF, "historyclear", opHistoryClear);
    interpretRegisterOperation(0x815C, "musicsetsong", opMusicSetSong);
    interpretRegisterOperation(0x815D, "musictranssong", opMusicTransSong);
    interpretRegisterOperation(0x817D, "shipsetcombatmusicdelay", opShipSetCombatMusicDelay);
    interpretRegisterOperation(0x817E, "getcombatmusic", opGetCombatMusic);
    interpretRegisterOperation(0x8128, "fadetocolor", opFadeToColor);
    interpretRegisterOperation(0x8127, "fadefromcolor", opFadeFromColor);
    interpretRegisterOperation(0x80F8, "iogetfilelistship", opIoGetFileListShip);
    interpretRegisterOperation(0x80F9, "iogetstr", opIoGetStr);
    interpretRegisterOperation(0x80FA, "iogetint", opIoGetInt);
    interpretRegisterOperation(0x8185, "waitkey", opWaitKey);
}
