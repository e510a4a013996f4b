/*
 * Connects the packet layer to one of four transports by copying a row of function pointers into a
 * record the caller owns. Selecting a driver fills the record and keeps its address; commSettings
 * then reads the settings through that address, as ipxConnect does. A CommContext groups one
 * selection state with a state for each transport, and commUseContext switches all of them
 * together. The log printer lies outside the contexts.
 */
#include "net/comm/comm.h"

#include <cstdarg>
#include <cstdio>

#include "net/comm/ipx.h"
#include "net/comm/modem.h"
#include "net/comm/serial.h"

struct CommState {
    bool selected = false;
    CommDriver* current = nullptr;
};

namespace {

CommState g_commOwn;
// Points at g_commOwn or at a live context's state and is never null, so the functions below use
// it unchecked.
CommState* g_comm = &g_commOwn;
CommLogPrinter g_printer = nullptr;

int noneSend(const CommAddress*, const u8*, int*) { return commNoneFail(); }
int noneReceive(u8*, int*) { return commNoneFail(); }

int noneSource(CommAddress*) { return commNoneFail(); }

struct Row {
    CommCall init, shutdown, connect, disconnect;
    CommSend send;
    CommReceive receive;
    CommCall flush, status;
    CommSource source;
};

// The kind is the index, so the rows must stay in the order of kCommNone (0), kCommIpx (1),
// kCommModem (2) and kCommSerial (3).
const Row kDrivers[] = {
    {commNoneInit, commNoneFail, commNoneFail, commNoneFail, noneSend, noneReceive, commNoneFail,
     commNoneFail, noneSource},
    {ipxInit, ipxExit, ipxConnect, ipxDisconnect, ipxSend, ipxReceive, ipxFlush, ipxIsOpen,
     ipxGetSender},
    {modemInit, modemExit, modemOpenPort, modemDisconnect, modemSend, modemReceive, modemFlush,
     modemPollConnect, commPeerSource},
    {serialInit, serialExit, serialOpenPort, SerialDisconnect, serialSend, serialReceive,
     serialFlush, serialIsConnected, commPeerSource},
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
    record->source = r.source;
}

int commSelectDriver(u32 kind, CommDriver* record) {
    // A kind outside the table would index past it.
    if (kind > kCommSerial || !record) return kCommInvalid;
    // A second selection is refused, even for the same record, until commDeselectDriver runs; the
    // record passed is left untouched.
    if (g_comm->selected) return kCommAlreadySelected;
    *record = CommDriver{};
    commCopyDriverEntries(kind, record);
    // Only the address is kept, so the record must outlive the selection. Its settings were
    // cleared just above, so the caller fills them in after selecting and before connecting.
    g_comm->current = record;
    g_comm->selected = true;
    return kCommOk;
}

int commDeselectDriver(CommDriver* record) {
    if (!g_comm->selected) return kCommNotInitialised;
    // The record may be null; the selection ends either way.
    if (record) {
        *record = CommDriver{};
        commCopyDriverEntries(kCommNone, record);
    }
    g_comm->current = nullptr;
    g_comm->selected = false;
    return kCommOk;
}

CommDriver* commCurrentDriver() { return g_comm->current; }

const CommSettings& commSettings() {
    static const CommSettings defaults;
    // The static defaults give callers a valid reference when nothing is selected.
    return g_comm->current ? g_comm->current->settings : defaults;
}

void commSetLogFunc(CommLogPrinter printer) { g_printer = printer; }
void commSetLogPrinter(CommLogPrinter printer) { g_printer = printer; }

void commLog(const char* format, ...) {
    if (!g_printer) return;
    char line[kCommLogMax];
    va_list ap;
    va_start(ap, format);
    // Longer text is cut to fit and still terminated.
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    g_printer(line);
}

int commNoneInit() { return kCommNoTransport; }
int commNoneFail() { return kCommNotInitialised; }

int commPeerSource(CommAddress* address) {
    if (!address) return kCommInvalid;
    *address = CommAddress{};
    return kCommOk;
}

CommContext::CommContext()
    : comm_(new CommState),
      ipx_(ipxCreateState()),
      serial_(serialCreateState()),
      modem_(modemCreateState()) {}

CommContext::~CommContext() {
    // The pointer must leave this state before it is deleted below, or later calls would use freed
    // memory.
    if (g_comm == comm_) g_comm = &g_commOwn;
    modemDestroyState(modem_);
    serialDestroyState(serial_);
    ipxDestroyState(ipx_);
    delete comm_;
}

void commUseContext(CommContext* context) {
    // The four pointers must change together; otherwise one machine's selection would run on
    // another machine's ports.
    g_comm = context ? context->comm_ : &g_commOwn;
    ipxUseState(context ? context->ipx_ : nullptr);
    serialUseState(context ? context->serial_ : nullptr);
    modemUseState(context ? context->modem_ : nullptr);
}

void commReset() {
    g_comm = &g_commOwn;
    g_commOwn = CommState{};
    g_printer = nullptr;
}
