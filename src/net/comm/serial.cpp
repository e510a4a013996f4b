/*
 * Joins one host serial port to one FrameLink, both held in the state g_serial points at.
 * serialInit comes first, then serialOpenPort, which counts the link as connected as soon as the
 * port opens, with no dialogue in between. Sending and receiving hand the current port and the
 * caller's buffer to the link. serialExit disconnects if needed, after which another open needs a
 * new init.
 */
#include "net/comm/serial.h"

#include <memory>

#include "host/serialport.h"
#include "net/comm/frame.h"

struct SerialState {
    bool initialised = false;
    bool connected = false;
    std::unique_ptr<host::SerialPort> port;
    FrameLink link{serialChecksum, "serialSend"};
};

namespace {

SerialState g_serialOwn;
SerialState* g_serial = &g_serialOwn;

struct PortDefaults {
    u32 address, irq;
};
constexpr PortDefaults kDefaults[] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

}  // namespace

// With every setting 0 the result is port 2, address 0x2F8, interrupt 3 and 19200 baud. Port 5
// returns false before anything is written to out.
bool serialApplyDefaults(const CommSettings& s, SerialPortSettings* out) {
    const u32 port = s.port ? s.port : 2;
    if (port > 4) return false;
    out->port = port;
    out->address = s.portAddress ? s.portAddress : kDefaults[port - 1].address;
    out->irq = s.irq ? s.irq : kDefaults[port - 1].irq;
    out->baud = s.baud ? s.baud : 19200;
    return true;
}

int serialMapError(int status) { return commMapSerialStatus(status); }

// A second init without an exit is refused before the link is reset, so a running link keeps its
// frame count.
int serialInit() {
    SerialState& g = *g_serial;
    if (g.initialised) return kCommAlreadySelected;
    g.initialised = true;
    g.link.reset();
    return kCommOk;
}

int serialExit() {
    SerialState& g = *g_serial;
    if (!g.initialised) return kCommNotInitialised;
    if (g.connected) SerialDisconnect();
    g.initialised = false;
    return kCommOk;
}

int serialOpenPort() {
    SerialState& g = *g_serial;
    if (!g.initialised) return kCommNotInitialised;
    SerialPortSettings s;
    if (!serialApplyDefaults(commSettings(), &s)) return kCommInvalid;
    commLog("portNum %d, portaddr %x, irq %d, baudRate %ld\n", static_cast<int>(s.port), s.address,
            static_cast<int>(s.irq), static_cast<long>(s.baud));
    // The port is in use while it is open here.
    if (g.port) return kCommResources;
    int status = host::kSerialOk;
    host::SerialSettings settings;
    settings.baud = s.baud;
    // The host counts ports from 0, so port 2 opens index 1. The address and interrupt go no
    // further than the log line above.
    g.port = host::serialSystem().open(static_cast<int>(s.port) - 1, settings, &status);
    if (!g.port || status != host::kSerialOk) {
        // No port with an OK status still has to reach the caller as a failure.
        if (status == host::kSerialOk) status = host::kSerialNoHardware;
        // Also drops a port that came with an error status, or the next open would be refused as
        // in use.
        g.port.reset();
        commLog("COMM: Opening serial port, %s\n", host::serialStatusText(status));
        return serialMapError(status);
    }
    g.port->setDtr(true);
    g.port->setHardwareFlow(true);
    g.connected = true;
    return kCommOk;
}

int SerialDisconnect() {
    SerialState& g = *g_serial;
    commLog("SerialDisconnect... serialConnect = %d\n", g.connected ? 1 : 0);
    if (g.connected && g.port) {
        // Waits for the output to drain before the close. A failing close is logged, and the link
        // still ends up disconnected.
        commWaitDrained(g.port.get());
        commLog("Closing port...\n");
        const int status = g.port->close();
        if (status != host::kSerialOk) commLog("Port Close, %s", host::serialStatusText(status));
        g.port.reset();
    }
    g.connected = false;
    return kCommOk;
}

int serialSend(const CommAddress*, const u8* data, int* length) {
    return g_serial->link.send(g_serial->port.get(), data, length);
}

int serialReceive(u8* buffer, int* length) {
    return g_serial->link.receive(g_serial->port.get(), buffer, length);
}

int serialFlush() {
    SerialState& g = *g_serial;
    if (!g.port) return kCommNotInitialised;
    g.link.clearReceived();
    return serialMapError(g.port->clear());
}

int serialIsConnected() { return g_serial->connected ? 1 : 0; }

SerialState* serialCreateState() { return new SerialState; }

void serialDestroyState(SerialState* state) {
    if (!state) return;
    // Keeps g_serial from pointing at freed memory. The state is deleted, so it has to come from
    // serialCreateState.
    if (g_serial == state) g_serial = &g_serialOwn;
    delete state;
}

void serialUseState(SerialState* state) { g_serial = state ? state : &g_serialOwn; }

void serialReset() {
    g_serial = &g_serialOwn;
    g_serialOwn = SerialState{};
}
