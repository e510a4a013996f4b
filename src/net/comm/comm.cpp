#include "net/comm/comm.h"

#include <cstdarg>
#include <cstdio>

#include "net/comm/ipx.h"
#include "net/comm/modem.h"
#include "net/comm/serial.h"

namespace {

struct State {
    bool selected = false;
    CommDriver* current = nullptr;
    CommLogPrinter printer = nullptr;
};

State g_comm;

int noneSend(const CommAddress*, const u8*, int*) { return commNoneFail(); }
int noneReceive(u8*, int*) { return commNoneFail(); }

struct Row {
    CommEntry init, shutdown, connect, disconnect;
    CommSend send;
    CommReceive receive;
    CommEntry flush, status;
};

const Row kDrivers[] = {
    {commNoneInit, commNoneFail, commNoneFail, commNoneFail, noneSend, noneReceive, commNoneFail,
     commNoneFail},
    {ipxInit, ipxExit, ipxConnect, ipxDisconnect, ipxSend, ipxReceive, ipxFlush, ipxIsOpen},
    {modemInit, modemExit, modemOpenPort, modemDisconnect, modemSend, modemReceive, modemFlush,
     modemPollConnect},
    {serialInit, serialExit, serialOpenPort, SerialDisconnect, serialSend, serialReceive,
     serialFlush, serialIsConnected},
};

}  // namespace

void commCopyDriverEntries(u32 kind, CommDriver* record) {
    if (!record || kind > kCommSerial) return;
    const Row& r = kDrivers[kind];
    record->kind = kind;
    record->init = r.init;
    record->shutdown = r.shutdown;
    record->connect = r.connect;
    record->disconnect = r.disconnect;
    record->send = r.send;
    record->receive = r.receive;
    record->flush = r.flush;
    record->status = r.status;
}

int commSelectDriver(u32 kind, CommDriver* record) {
    // A kind outside the table would index past it.
    if (kind > kCommSerial || !record) return kCommInvalid;
    if (g_comm.selected) return kCommAlreadySelected;
    *record = CommDriver{};
    commCopyDriverEntries(kind, record);
    g_comm.current = record;
    g_comm.selected = true;
    return kCommOk;
}

int commDeselectDriver(CommDriver* record) {
    if (!g_comm.selected) return kCommNotInitialised;
    if (record) {
        *record = CommDriver{};
        commCopyDriverEntries(kCommNone, record);
    }
    g_comm.current = nullptr;
    g_comm.selected = false;
    return kCommOk;
}

CommDriver* commCurrentDriver() { return g_comm.current; }

const CommSettings& commSettings() {
    static const CommSettings defaults;
    return g_comm.current ? g_comm.current->settings : defaults;
}

void commSetLogFunc(CommLogPrinter printer) { g_comm.printer = printer; }
void commSetLogPrinter(CommLogPrinter printer) { g_comm.printer = printer; }

void commLog(const char* format, ...) {
    if (!g_comm.printer) return;
    char line[kCommLogMax];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    g_comm.printer(line);
}

int commNoneInit() { return kCommNoTransport; }
int commNoneFail() { return kCommNotInitialised; }

void commReset() { g_comm = State{}; }
