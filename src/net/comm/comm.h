// The COMM driver layer: the packet layer reaches its transport only
// through a driver record of eight entry points, filled from a table of
// four drivers (none, IPX, modem, serial cable). Every entry point returns
// a COMM code (0 success). The driver log goes to a printer the caller
// sets.
#pragma once

#include "host/types.h"

// COMM codes.
constexpr int kCommOk = 0;
constexpr int kCommAddressUnreadable = 1;
constexpr int kCommSocketOpen = 2;
constexpr int kCommAlreadySelected = 3;  // also: the driver is initialised already
constexpr int kCommResources = 4;
constexpr int kCommBadLength = 6;
constexpr int kCommNotReady = 7;
constexpr int kCommInvalid = 8;
constexpr int kCommNoTransport = 9;
constexpr int kCommNoHardware = 10;  // also: the modem does not answer
constexpr int kCommNetNotReady = 11;
constexpr int kCommNoMemory = 12;
constexpr int kCommSocketClosed = 13;
constexpr int kCommNotInitialised = 14;  // also: no driver selected
constexpr int kCommNetworkDown = 16;
constexpr int kCommOther = 17;

// Driver kinds.
constexpr u32 kCommNone = 0;
constexpr u32 kCommIpx = 1;
constexpr u32 kCommModem = 2;
constexpr u32 kCommSerial = 3;

constexpr int kCommMaxPacket = 512;
constexpr int kCommLogMax = 256;  // characters of one log line, terminator included

// An IPX address: network number, node, socket number (host order); the
// layout of the address fields of a player record.
struct CommAddress {
    u8 network[4] = {};
    u8 node[6] = {};
    u16 socket = 0;
};

using CommCall = int (*)();
// Sends one packet (address null: broadcast, or the one peer); on success
// *length becomes what was sent.
using CommSend = int (*)(const CommAddress* address, const u8* data, int* length);
// The next packet into a buffer of kCommMaxPacket bytes; *length 0 when none.
using CommReceive = int (*)(u8* buffer, int* length);
// The address the packet received last came from (all zero on a link to
// one peer).
using CommSource = int (*)(CommAddress* address);

struct CommSettings {
    u16 ipxSocket = 0;                 // 0 means 25670
    u32 port = 0;                      // 1 to 4; 0 means 2
    u32 portAddress = 0;               // 0: the port's default (logged only)
    u32 irq = 0;                       // 0: the port's default (logged only)
    u32 baud = 0;                      // 0 means 19200
    const char* phone = nullptr;       // modem: null waits for a call
    const char* initString = nullptr;  // modem: null for none
};

struct CommDriver {
    u32 kind = kCommNone;
    CommCall init = nullptr;
    CommCall shutdown = nullptr;
    CommCall connect = nullptr;
    CommCall disconnect = nullptr;
    CommSend send = nullptr;
    CommReceive receive = nullptr;
    CommCall flush = nullptr;
    CommCall status = nullptr;  // nonzero while the link is up
    CommSource source = nullptr;
    CommSettings settings;
};

// 0, or 3 when a driver is selected already, 8 for a kind outside 0-3.
int commSelectDriver(u32 kind, CommDriver* record);
// 0, or 14 when none is selected; the record becomes the empty driver.
int commDeselectDriver(CommDriver* record);
// The selected record, or null.
CommDriver* commCurrentDriver();
// The settings of the selected record (defaults when none is selected).
const CommSettings& commSettings();
// Fills kind and entry points from the table row (the rest untouched).
void commCopyDriverEntries(u32 kind, CommDriver* record);

using CommLogPrinter = void (*)(const char* line);
void commSetLogFunc(CommLogPrinter printer);
void commSetLogPrinter(CommLogPrinter printer);
// Formats at most 255 characters and hands them to the printer.
void commLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The empty driver.
int commNoneInit();
int commNoneFail();
// The sender on a link to one peer: the zero address.
int commPeerSource(CommAddress* address);

// Everything the transports hold for one link: the driver selection and
// each driver's port, ring and frames. The layer keeps one for the
// process; a program that plays several machines in one process (tests
// over the in-memory hub) gives each machine a context of its own and
// makes it current while that machine runs. The log printer is shared.
struct CommState;
struct IpxState;
struct SerialState;
struct ModemState;
class CommContext {
public:
    CommContext();
    // Gives back what the context's drivers hold; the layer's own context
    // becomes current when this one was.
    ~CommContext();
    CommContext(const CommContext&) = delete;
    CommContext& operator=(const CommContext&) = delete;

private:
    friend void commUseContext(CommContext* context);
    CommState* comm_;
    IpxState* ipx_;
    SerialState* serial_;
    ModemState* modem_;
};
// Makes the context current (null: the layer's own).
void commUseContext(CommContext* context);

// Puts the layer's own context back: nothing selected, no printer (tests).
void commReset();
