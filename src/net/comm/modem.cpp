#include "net/comm/modem.h"

#include <strings.h>
#include <memory>
#include <string>

#include "host/clock.h"
#include "host/serialport.h"
#include "net/comm/atcmd.h"
#include "net/comm/frame.h"
#include "net/comm/serial.h"

struct ModemState {
    bool initialised = false;
    bool opened = false;     // the port is open and the dialogue sent
    bool connected = false;  // carrier
    bool answering = false;
    std::unique_ptr<host::SerialPort> port;
    ModemCommands at;
    FrameLink link{commCrc16, "modemSend"};
};

namespace {

ModemState g_modemOwn;
ModemState* g_modem = &g_modemOwn;

constexpr u32 kCheckWaitMs = 5000;
constexpr u32 kLineWaitMs = 500;
constexpr int kLineSize = 80;

// The init string without a trailing carriage return or line feed (the
// command adds its own).
std::string trimmedInit(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

void closePort() {
    ModemState& g = *g_modem;
    if (g.port) g.port->close();
    g.port.reset();
    g.opened = false;
    g.connected = false;
}

}  // namespace

int modemMapError(int status) { return commMapSerialStatus(status); }

int modemInit() {
    ModemState& g = *g_modem;
    if (g.initialised) return kCommAlreadySelected;
    g.initialised = true;
    // Only the serial driver's init restarts the frame count; the modem's
    // runs on from session to session.
    g.at.reset();
    return kCommOk;
}

int modemExit() {
    ModemState& g = *g_modem;
    if (!g.initialised) return kCommNotInitialised;
    // A port still dialling or waiting for a call is closed too.
    if (g.opened || g.connected) modemDisconnect();
    g.initialised = false;
    return kCommOk;
}

bool modemCheck() {
    ModemState& g = *g_modem;
    g.at.setReplyWait(kCheckWaitMs, "OK");
    g.at.sendText(g.port.get(), "AT");
    return g.at.command(g.port.get(), "AT") == host::kSerialOk;
}

int modemOpenPort() {
    ModemState& g = *g_modem;
    if (!g.initialised) return kCommNotInitialised;
    g.answering = false;
    SerialPortSettings s;
    if (!serialApplyDefaults(commSettings(), &s)) return kCommInvalid;
    if (g.port) return kCommResources;
    int status = host::kSerialOk;
    host::SerialSettings settings;
    settings.baud = s.baud;
    g.port = host::serialSystem().open(static_cast<int>(s.port) - 1, settings, &status);
    if (!g.port || status != host::kSerialOk) {
        if (status == host::kSerialOk) status = host::kSerialNoHardware;
        g.port.reset();
        commLog("COMM: Opening serial port, %s\n", host::serialStatusText(status));
        return modemMapError(status);
    }
    g.link.clearReceived();
    if (!modemCheck()) {
        // A silent modem: the port is given back so it can be tried again.
        closePort();
        return kCommNoHardware;
    }
    host::SerialPort* port = g.port.get();
    port->setDtr(true);
    port->setHardwareFlow(true);
    g.at.resetModem(port);
    g.at.command(port, "ATS0=0\r");
    const CommSettings& line = commSettings();
    const std::string init = trimmedInit(line.initString);
    if (!init.empty()) g.at.command(port, init.c_str());
    // The dial is sent without waiting for a reply: a quick CONNECT is
    // left for modemPollConnect to read.
    if (line.phone)
        g.at.dial(port, line.phone);
    else
        g.at.command(port, "AT");
    g.opened = true;
    return kCommOk;
}

int modemPollConnect() {
    ModemState& g = *g_modem;
    if (!g.opened || !g.port) return 0;
    if (g.connected) {
        if (!g.port->carrier()) g.connected = false;
        return g.connected ? 1 : 0;
    }
    char line[kLineSize];
    if (g.at.readLine(g.port.get(), kLineWaitMs, line, sizeof line) == 0) return 0;
    if (strncasecmp(line, "CONNECT", 7) == 0) {
        const char* rate = line + 7;
        if (*rate == ' ') ++rate;
        commLog("Connected at %s\n", rate);
        g.connected = true;
        g.answering = false;
        return 1;
    }
    if (strncasecmp(line, "RING", 4) == 0) {
        commLog("Answering...");
        g.at.answer(g.port.get());
        g.answering = true;
    }
    return 0;
}

int modemDisconnect() {
    ModemState& g = *g_modem;
    if (!g.initialised) return kCommNotInitialised;
    if (!g.opened || !g.port) {
        g.connected = false;
        return kCommOk;
    }
    if (g.connected) {
        commWaitDrained(g.port.get());
        g.port->setDtr(false);  // hangs up
    } else {
        g.at.sendText(g.port.get(), "");  // stops a dial or the wait for a call
        g.answering = false;
    }
    closePort();
    return kCommOk;
}

int modemSend(const CommAddress*, const u8* data, int* length) {
    return g_modem->link.send(g_modem->port.get(), data, length);
}

int modemReceive(u8* buffer, int* length) {
    return g_modem->link.receive(g_modem->port.get(), buffer, length);
}

int modemFlush() {
    ModemState& g = *g_modem;
    if (!g.port) return kCommNotInitialised;
    g.link.clearReceived();
    return modemMapError(g.port->clear());
}

ModemState* modemCreateState() { return new ModemState; }

void modemDestroyState(ModemState* state) {
    if (!state) return;
    if (g_modem == state) g_modem = &g_modemOwn;
    delete state;
}

void modemUseState(ModemState* state) { g_modem = state ? state : &g_modemOwn; }

void modemReset() {
    g_modem = &g_modemOwn;
    g_modemOwn = ModemState{};
}
