#include "frontend/dialog.h"

#include <cstdio>

#include "media/voice.h"
#include "toolkit/history.h"

namespace {

DialogStandIn g_dialog;

std::string text(const char* s) { return s ? s : "-"; }

int record(const char* routine, const std::string& args, int result) {
    if (g_dialog.onCall) g_dialog.onCall(routine);
    g_dialog.calls.push_back(std::string(routine) + "(" + args + ")");
    return result;
}

std::string numbers(std::initializer_list<double> values) {
    std::string out;
    for (double v : values) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        if (!out.empty()) out += ",";
        out += buf;
    }
    return out;
}

}  // namespace

DialogStandIn& dialogStandIn() { return g_dialog; }
void dialogModuleReset() { g_dialog = DialogStandIn{}; }

// The voice layer starts with the dialog module.
void dialogInit() {
    record("dialogInit", "", 0);
    voiceInit();
}
void dialogClose() { record("dialogClose", "", 0); }

u32 dialogGetFlags() { return g_dialog.flags; }
void dialogToggleFlags(u32 bits) {
    record("dialogToggleFlags", numbers({static_cast<double>(bits)}), 0);
    if ((g_dialog.flags & bits) == bits)
        g_dialog.flags &= ~bits;
    else
        g_dialog.flags |= bits;
}

int sayStart(ScriptProgram* /*program*/) { return record("sayStart", "", g_dialog.result); }
int saySetTitle(const char* title) { return record("saySetTitle", text(title), g_dialog.result); }
int sayReply(const char* name, const char* t) {
    return record("sayReply", text(name) + "," + text(t), g_dialog.result);
}
int sayAddOptionGoto(const char* t, const char* reply) {
    return record("sayAddOptionGoto", text(t) + "," + text(reply), g_dialog.result);
}
int sayAddOptionProc(const char* t, u32 procedure) {
    return record("sayAddOptionProc", text(t) + "," + std::to_string(procedure), g_dialog.result);
}
int sayGotoReply(const char* name) { return record("sayGotoReply", text(name), g_dialog.result); }
int sayRestart() { return record("sayRestart", "", g_dialog.result); }
int sayEnd(int startMode) {
    return record("sayEnd", std::to_string(startMode), g_dialog.endResult);
}
int sayQuit() { return record("sayQuit", "", g_dialog.result); }
int sayGetChoice() { return g_dialog.choice; }
int sayGetLevel() { return g_dialog.level; }
int sayMessageBox(const char* text1, const char* text2, int timeout) {
    return record("sayMessageBox", text(text1) + "," + text(text2) + "," + std::to_string(timeout),
                  g_dialog.result);
}
int saySetOptionWindow(int x, int y, int width, int height, const char* frame) {
    return record(
        "saySetOptionWindow",
        numbers({double(x), double(y), double(width), double(height)}) + "," + text(frame),
        g_dialog.result);
}
int saySetReplyWindow(int x, int y, int width, int height, const char* frame) {
    return record(
        "saySetReplyWindow",
        numbers({double(x), double(y), double(width), double(height)}) + "," + text(frame),
        g_dialog.result);
}
int saySetBorder(int x, int y) {
    return record("saySetBorder", numbers({double(x), double(y)}), g_dialog.result);
}
int saySetScrollUp(int x, int y, const char* p1, const char* p2, const char* p3, const char* p4,
                   int flag) {
    return record("saySetScrollUp",
                  numbers({double(x), double(y)}) + "," + text(p1) + "," + text(p2) + "," +
                      text(p3) + "," + text(p4) + "," + std::to_string(flag),
                  g_dialog.result);
}
int saySetScrollDown(int x, int y, const char* p1, const char* p2, const char* p3, const char* p4,
                     int flag) {
    return record("saySetScrollDown",
                  numbers({double(x), double(y)}) + "," + text(p1) + "," + text(p2) + "," +
                      text(p3) + "," + text(p4) + "," + std::to_string(flag),
                  g_dialog.result);
}
int saySetOptionSpacing(int spacing) {
    return record("saySetOptionSpacing", std::to_string(spacing), g_dialog.result);
}
int saySetOptionColor(float r, float g, float b) {
    return record("saySetOptionColor", numbers({r, g, b}), g_dialog.result);
}
int saySetReplyColor(float r, float g, float b) {
    return record("saySetReplyColor", numbers({r, g, b}), g_dialog.result);
}
int saySetOptionFlags(u32 flags) {
    return record("saySetOptionFlags", std::to_string(flags), g_dialog.flagsResult);
}
int saySetReplyFlags(u32 flags) {
    return record("saySetReplyFlags", std::to_string(flags), g_dialog.flagsResult);
}
void saySetOptionCallback(SayOptionCallback callback) { g_dialog.optionCallback = callback; }
void sayStandInChooseOption(int score) {
    if (g_dialog.optionCallback) g_dialog.optionCallback(score);
}
int sayAddScoredOptionGoto(const char* t, const char* reply, int score) {
    return record("sayAddScoredOptionGoto",
                  text(t) + "," + text(reply) + "," + std::to_string(score), g_dialog.result);
}
int sayAddScoredOptionProc(const char* t, u32 procedure, int score) {
    return record("sayAddScoredOptionProc",
                  text(t) + "," + std::to_string(procedure) + "," + std::to_string(score),
                  g_dialog.result);
}
void dialogSetMediaCallback(ScriptProgram* /*program*/, u32 procedure) {
    record("dialogSetMediaCallback", std::to_string(procedure), 0);
}

int mmSayMessage(const char* speaker, const char* t, const char* media, int timeout) {
    return record("mmSayMessage",
                  text(speaker) + "," + text(t) + "," + text(media) + "," + std::to_string(timeout),
                  g_dialog.result);
}
int mmDialogOption(const char* speaker, const char* t, const char* media) {
    return record("mmDialogOption", text(speaker) + "," + text(t) + "," + text(media),
                  g_dialog.result);
}
int mmDialogOptionGoto(const char* t, const char* reply, const char* media) {
    return record("mmDialogOptionGoto", text(t) + "," + text(reply) + "," + text(media),
                  g_dialog.result);
}
int mmDialogOptionProc(const char* t, u32 procedure, const char* media) {
    return record("mmDialogOptionProc",
                  text(t) + "," + std::to_string(procedure) + "," + text(media), g_dialog.result);
}
int mmDialogScoredOptionGoto(const char* t, const char* reply, int score, const char* media) {
    return record("mmDialogScoredOptionGoto",
                  text(t) + "," + text(reply) + "," + std::to_string(score) + "," + text(media),
                  g_dialog.result);
}
int mmDialogScoredOptionProc(const char* t, u32 procedure, int score, const char* media) {
    return record(
        "mmDialogScoredOptionProc",
        text(t) + "," + std::to_string(procedure) + "," + std::to_string(score) + "," + text(media),
        g_dialog.result);
}
void mmQueueMessage(const char* speaker, const char* t, const char* media) {
    record("mmQueueMessage", text(speaker) + "," + text(t) + "," + text(media), 0);
}
void mmQueueClear() { record("mmQueueClear", "", 0); }
void mmSetHistoryMode(int mode) { record("mmSetHistoryMode", std::to_string(mode), 0); }
int mmStartMessage(const char* speaker, const char* t, const char* media) {
    return record("mmStartMessage", text(speaker) + "," + text(t) + "," + text(media), 0);
}
int mmGetMessageBox() { return g_dialog.messageBox; }
int mmPollMessage(int key) {
    return record("mmPollMessage", std::to_string(key), g_dialog.pollResult);
}
void mmEndMessage(int stopMedia) { record("mmEndMessage", std::to_string(stopMedia), 0); }
int mmIsSoundPlaying() { return g_dialog.soundPlaying; }
void mmSetSuspended(int on) { record("mmSetSuspended", std::to_string(on), 0); }
void mmSetEnabled(int on) {
    record("mmSetEnabled", std::to_string(on), 0);
    g_dialog.messagesEnabled = on != 0;
}
int mmIsEnabled() { return g_dialog.messagesEnabled; }
void dialogSetWindowName(const char* name) { record("dialogSetWindowName", text(name), 0); }
void mmStopAll() { record("mmStopAll", "", 0); }
void mmQueueUpdate() {}
void infobarShow() { record("infobarShow", "", 0); }
void infobarClose() { record("infobarClose", "", 0); }
void mmLogMessage(const char* line) {
    record("mmLogMessage", text(line), 0);
    historyAddMessage(line);
}
int mmInfobarSuppressed() { return g_dialog.infobarSuppressed; }
