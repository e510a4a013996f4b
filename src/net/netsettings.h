// The connection settings of the current netgame's machine: the modem
// settings text ("phone port speed" or "phone address interrupt speed",
// the address in hexadecimal), the serial-cable settings text ("port
// speed" or "address interrupt speed"), the modem's initialisation string,
// the IPX channel and the call sign, with their lines of "options.cfg"
// ("comm = ", "serial = ", "initModem = "). The configuration reader sets
// them at start; networkInit leaves them.
#pragma once

#include <initializer_list>
#include <string>

#include "host/types.h"

constexpr const char* kOptionsFile = "options.cfg";
// The set-up screens' protocols.
constexpr int kProtocolIpx = 0;
constexpr int kProtocolModem = 1;
constexpr int kProtocolSerial = 2;
// Texts of "zor_".
constexpr int kTextSerialPort = 385;
constexpr int kTextSerialAddress = 386;
constexpr int kTextModemPort = 408;
constexpr int kTextModemAddress = 409;
constexpr int kTextIpxChannel = 595;
constexpr int kIpxChannels = 10;

// The settings texts, at most 79 characters each.
void netfaceSetCommSettings(const char* text);
void netfaceSetSerialSettings(const char* text);
const char* netfaceGetCommText();
const char* netfaceGetSerialText();
// Parses the modem settings: first as phone, address, interrupt and speed
// (port 0), else as phone, port and speed (address and interrupt 0); when
// neither gives all its fields it logs and gives port 2 at 115200 bit/s,
// phone "123-4567". The phone is cut to its field (`phoneSize` bytes with
// the terminator). 1 when the player hosts, 0 for a joiner.
int netfaceGetCommSettings(u32* port, u32* speed, u32* address, u32* irq, char* phone,
                           int phoneSize);
// The same for the cable: address, interrupt and speed (port 0), else port
// and speed, else port 2 at 19200 bit/s.
int netfaceGetSerialSettings(u32* port, u32* speed, u32* address, u32* irq);
// Rewrite the settings text from values, ending in a line feed: with an
// address "%s %x %d %d", else "%s %d %d" (modem); "%x %d %d" or "%d %d"
// (cable). The Save forms also write the line of "options.cfg".
void netfaceFormatCommSettings(u32 port, u32 speed, u32 address, u32 irq, const char* phone);
void netfaceSaveCommSettings(u32 port, u32 speed, u32 address, u32 irq, const char* phone);
void netfaceFormatSerialSettings(u32 port, u32 speed, u32 address, u32 irq);
void netfaceSaveSerialSettings(u32 port, u32 speed, u32 address, u32 irq);
// The modem's initialisation string (79 characters at most). Saving
// appends a line feed, which the string keeps, and writes the
// "initModem = " line with it.
void netfaceSetModemInit(const char* text);
void netfaceGetModemInit(char* out, int size);
void netfaceSaveModemInit(const char* text);
// The IPX channel 0 to 9 (another value is refused), added to the socket.
int netfaceGetIpxChannel();
void netfaceSetIpxChannel(int channel);
// The call sign: at most 31 characters.
void netfaceSetCallSign(const char* text);
const char* netfaceGetCallSign();
// Prints the settings of a protocol (0 IPX, 1 modem, 2 cable) into the
// set-up screens' message box with their texts of "zor_".
void printCommSettings(int protocol);
// Formats a text of the data with values: each conversion (flags, width,
// precision, then d, i, u, x, X, c, s, or f, e, E, g, G) takes the next
// value when it is of its kind (an integer, a text for %s, a real number
// for the floating conversions); "%%" is a percent sign; any other
// conversion, or one without a fitting value, is copied as written.
struct FormatValue {
    enum Kind { kInteger, kText, kReal };
    Kind kind;
    long number;
    double real;
    const char* text;
    FormatValue(long n) : kind(kInteger), number(n), real(0.0), text(nullptr) {}  // NOLINT
    FormatValue(double d) : kind(kReal), number(0), real(d), text(nullptr) {}     // NOLINT
    FormatValue(const char* t) : kind(kText), number(0), real(0.0), text(t) {}    // NOLINT
};
std::string netFormatText(const char* format, std::initializer_list<FormatValue> values);
