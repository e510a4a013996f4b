/*
 * Keeps the connection settings of the current netgame as text fields and turns them into numbers
 * and back. Setters store raw text without checking it; parsing happens on each read, where text
 * that fits neither accepted form gives defaults. The save routines first update the field in the
 * netgame and then write that same field to the options file, so the two agree. The printing
 * routine reads the settings back through the getters and runs them through a small formatter that
 * checks each conversion of the format text against the values supplied.
 */
#include "net/netsettings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "net/netface.h"
#include "net/netgame.h"
#include "shell/config.h"
#include "shell/gamefile.h"

namespace {

// These three numbers and the phone number below replace the whole set when parsing fails; they
// are not mixed with fields that did parse.
constexpr u32 kDefaultPort = 2;
constexpr u32 kDefaultModemSpeed = 115200;
constexpr u32 kDefaultSerialSpeed = 19200;
constexpr const char* kDefaultPhone = "123-4567";
// Two digits limit a width or a precision to 99, so "%99d" is formatted while "%100d" is copied
// out as written.
constexpr int kFormatMaxDigits = 2;  // of a width or a precision from the data

// Hands out the live settings, not a copy: a write through this reference is at once visible to
// the other functions here.
NetSettings& settings() { return netgame().settings; }

// Reads fields the way the C library's scanning does ("%s", "%x", "%d"):
// white space before each, every field required.
class Fields {
public:
    // Only the pointer is kept, so the text must outlive the reader and stay unchanged while it is
    // read. Null reads as empty, which makes each field fail.
    explicit Fields(const char* text) : p_(text ? text : "") {}
    bool word(char* out, int size) {
        skipBlanks();
        const char* start = p_;
        while (*p_ && !std::isspace(static_cast<unsigned char>(*p_))) ++p_;
        if (p_ == start) return false;
        // The temporary string ends the word where the white space begins, since the source text
        // runs on past it.
        copyTextField(out, size, std::string(start, p_).c_str());
        return true;
    }
    // Takes the digits with or without a leading 0x and stops at the first character that is not a
    // hex digit: "3f8" gives 1016.
    bool hex(u32* out) {
        skipBlanks();
        char* end = nullptr;
        const unsigned long v = std::strtoul(p_, &end, 16);
        if (end == p_) return false;
        p_ = end;
        *out = static_cast<u32>(v);
        return true;
    }
    // A negative number wraps when stored as u32; the formatters' casts to int turn it back.
    bool dec(u32* out) {
        int v = 0;
        if (!readLeadingInt(p_, &v)) return false;
        *out = static_cast<u32>(v);
        return true;
    }

private:
    void skipBlanks() {
        while (*p_ && std::isspace(static_cast<unsigned char>(*p_))) ++p_;
    }
    const char* p_;
};

// The role number 0 means host. The settings getters return this, so their result says nothing
// about whether the text parsed.
int isHost() { return netfaceGetRole() == 0 ? 1 : 0; }

// No line end is added here; the texts passed in already finish with a line feed.
void writeLine(const char* key, const char* text) {
    writeConfigLine(kOptionsFile, (std::string(key) + " = " + text).c_str());
}

}  // namespace

void netfaceSetCommSettings(const char* text) {
    copyTextField(settings().comm, kSettingsTextBytes, text);
}
void netfaceSetSerialSettings(const char* text) {
    copyTextField(settings().serial, kSettingsTextBytes, text);
}
// Both calls return a pointer into the live field, so a later set, format or save changes what the
// caller sees.
const char* netfaceGetCommText() { return settings().comm; }
const char* netfaceGetSerialText() { return settings().serial; }

int netfaceGetCommSettings(u32* port, u32* speed, u32* address, u32* irq, char* phone,
                           int phoneSize) {
    char number[kSettingsTextBytes] = {};
    u32 p = 0, s = 0, a = 0, i = 0;
    // Two readers start from the same text because a failed first attempt has already moved its
    // own position.
    Fields withAddress(settings().comm);
    Fields withPort(settings().comm);
    // The longer form must be tried first. "123-4567 2 115200" reads 2 as the address and 115200
    // as the irq, then fails for want of a speed, and the second form takes over. Tried the other
    // way round, a text with an address could pass as a port and a speed.
    if (withAddress.word(number, sizeof number) && withAddress.hex(&a) && withAddress.dec(&i) &&
        withAddress.dec(&s)) {
        p = 0;
    } else if (withPort.word(number, sizeof number) && withPort.dec(&p) && withPort.dec(&s)) {
        // The failed first attempt may have left numbers in these, and a nonzero address would
        // make callers choose the address form.
        a = i = 0;
    } else {
        debug_printf("No Valid Comm Settings found, using defaults.\n");
        p = kDefaultPort;
        s = kDefaultModemSpeed;
        a = i = 0;
        copyTextField(number, sizeof number, kDefaultPhone);
    }
    // Each output is optional; a null pointer skips it.
    if (port) *port = p;
    if (speed) *speed = s;
    if (address) *address = a;
    if (irq) *irq = i;
    if (phone && phoneSize > 0) copyTextField(phone, phoneSize, number);
    return isHost();
}

int netfaceGetSerialSettings(u32* port, u32* speed, u32* address, u32* irq) {
    u32 p = 0, s = 0, a = 0, i = 0;
    Fields withAddress(settings().serial);
    Fields withPort(settings().serial);
    // Same order as for the modem, without the phone word: "3f8 4 9600" fills all three fields,
    // while "2 19200" runs out after the irq and is read again as port 2 at speed 19200.
    if (withAddress.hex(&a) && withAddress.dec(&i) && withAddress.dec(&s)) {
        p = 0;
    } else if (withPort.dec(&p) && withPort.dec(&s)) {
        a = i = 0;
    } else {
        debug_printf("No Valid Serial Settings found, using defaults.\n");
        p = kDefaultPort;
        s = kDefaultSerialSpeed;
        a = i = 0;
    }
    if (port) *port = p;
    if (speed) *speed = s;
    if (address) *address = a;
    if (irq) *irq = i;
    return isHost();
}

void netfaceFormatCommSettings(u32 port, u32 speed, u32 address, u32 irq, const char* phone) {
    char* out = settings().comm;
    if (!phone) phone = "";
    // A nonzero address selects the form with address and irq and drops the port; zero selects the
    // port form and drops the irq. Port 2 at 115200 with phone 123-4567 becomes "123-4567 2
    // 115200". The field order must match what netfaceGetCommSettings reads.
    if (address)
        std::snprintf(out, kSettingsTextBytes, "%s %x %d %d\n", phone, address,
                      static_cast<int>(irq), static_cast<int>(speed));
    else
        std::snprintf(out, kSettingsTextBytes, "%s %d %d\n", phone, static_cast<int>(port),
                      static_cast<int>(speed));
}

void netfaceSaveCommSettings(u32 port, u32 speed, u32 address, u32 irq, const char* phone) {
    netfaceFormatCommSettings(port, speed, address, irq, phone);
    writeLine("comm", settings().comm);
}

void netfaceFormatSerialSettings(u32 port, u32 speed, u32 address, u32 irq) {
    char* out = settings().serial;
    // The address is written in hex and the rest in decimal, as netfaceGetSerialSettings expects:
    // address 1016, irq 4, speed 9600 become "3f8 4 9600".
    if (address)
        std::snprintf(out, kSettingsTextBytes, "%x %d %d\n", address, static_cast<int>(irq),
                      static_cast<int>(speed));
    else
        std::snprintf(out, kSettingsTextBytes, "%d %d\n", static_cast<int>(port),
                      static_cast<int>(speed));
}

void netfaceSaveSerialSettings(u32 port, u32 speed, u32 address, u32 irq) {
    netfaceFormatSerialSettings(port, speed, address, irq);
    writeLine("serial", settings().serial);
}

void netfaceSetModemInit(const char* text) {
    copyTextField(settings().modemInit, kSettingsTextBytes, text);
}

void netfaceGetModemInit(char* out, int size) {
    if (out && size > 0) copyTextField(out, size, settings().modemInit);
}

void netfaceSaveModemInit(const char* text) {
    std::string init = text ? text : "";
    // The line feed stays when the text is cut to the field.
    if (init.size() > kSettingsTextBytes - 2) init.resize(kSettingsTextBytes - 2);
    // The cut above leaves two bytes free, one for this line feed and one for the terminator.
    init += '\n';
    copyTextField(settings().modemInit, kSettingsTextBytes, init.c_str());
    writeLine("initModem", settings().modemInit);
}

int netfaceGetIpxChannel() { return settings().ipxChannel; }

void netfaceSetIpxChannel(int channel) {
    // A channel outside 0 to kIpxChannels - 1 is reported and the previous one stays in force.
    if (channel < 0 || channel >= kIpxChannels) {
        debug_printf("netfaceSetIpxChannel:  no channel %d.\n", channel);
        return;
    }
    settings().ipxChannel = static_cast<u16>(channel);
}

void netfaceSetCallSign(const char* text) {
    copyTextField(settings().callSign, kNetNameBytes, text);
}

const char* netfaceGetCallSign() { return settings().callSign; }

void printCommSettings(int protocol) {
    std::string message;
    if (protocol == kProtocolIpx) {
        // Here and below, values must come in the order and kind that the text's conversions ask
        // for. Integers are passed as long, matching the length modifier netFormatText adds.
        message = netFormatText(netfaceText(kTextIpxChannel).c_str(),
                                {static_cast<long>(netfaceGetIpxChannel())});
    } else if (protocol == kProtocolModem) {
        u32 port = 0, speed = 0, address = 0, irq = 0;
        char phone[kSettingsTextBytes];
        netfaceGetCommSettings(&port, &speed, &address, &irq, phone, sizeof phone);
        const char* init = settings().modemInit;
        if (address)
            message = netFormatText(netfaceText(kTextModemAddress).c_str(),
                                    {static_cast<long>(address), static_cast<long>(irq),
                                     static_cast<long>(speed), phone, init});
        else
            message =
                netFormatText(netfaceText(kTextModemPort).c_str(),
                              {static_cast<long>(port), static_cast<long>(speed), phone, init});
    } else if (protocol == kProtocolSerial) {
        u32 port = 0, speed = 0, address = 0, irq = 0;
        netfaceGetSerialSettings(&port, &speed, &address, &irq);
        if (address)
            message = netFormatText(
                netfaceText(kTextSerialAddress).c_str(),
                {static_cast<long>(address), static_cast<long>(irq), static_cast<long>(speed)});
        else
            message = netFormatText(netfaceText(kTextSerialPort).c_str(),
                                    {static_cast<long>(port), static_cast<long>(speed)});
    } else {
        debug_printf("printCommSettings: ERROR!! unknown protocol %d!\n", protocol);
        return;
    }
    netfacePrintMessage(message.c_str());
}

// Walks the format once, giving each accepted conversion the next value if the kinds agree. A
// mismatch consumes nothing: with the single value 7, "%s %d" gives "%s 7". Values left over are
// ignored, and conversions left over appear as written.
std::string netFormatText(const char* format, std::initializer_list<FormatValue> values) {
    std::string out;
    if (!format) return out;
    const FormatValue* next = values.begin();
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        // flags, width, precision, conversion
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0", *q)) ++q;
        const char* digits = q;
        while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
        bool fits = q - digits <= kFormatMaxDigits;
        if (*q == '.') {
            digits = ++q;
            while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
            fits = fits && q - digits <= kFormatMaxDigits;
        }
        // This is the terminator when the text ends inside a conversion. The tests below check for
        // it first because strchr would also find a terminator. A length modifier or "*" lands
        // here too and is refused, so "%ld" comes out unchanged.
        const char conversion = *q;
        FormatValue::Kind kind = FormatValue::kInteger;
        if (conversion == 's')
            kind = FormatValue::kText;
        else if (conversion && std::strchr("feEgG", conversion))
            kind = FormatValue::kReal;
        else if (!conversion || !std::strchr("diuxXc", conversion))
            fits = false;
        if (!fits || next == values.end() || next->kind != kind) {
            // Copied as written; the values stay for the conversions after it.
            const char* end = conversion ? q + 1 : q;
            out.append(p, end);
            p = end;
            continue;
        }
        // Holds the percent sign, flags, width and precision but not the conversion letter, which
        // each branch adds to suit the argument type it passes. "%03d" with 7 becomes "%03ld" and
        // yields "007".
        std::string spec(p, q);
        // One converted value is cut to 255 characters; plain text of the format is not limited by
        // this.
        char piece[256];
        if (kind == FormatValue::kText) {
            spec += 's';
            std::snprintf(piece, sizeof piece, spec.c_str(), next->text ? next->text : "");
        } else if (kind == FormatValue::kReal) {
            spec += conversion;
            std::snprintf(piece, sizeof piece, spec.c_str(), next->real);
        } else if (conversion == 'c') {
            spec += 'c';
            std::snprintf(piece, sizeof piece, spec.c_str(), static_cast<int>(next->number & 0xFF));
        } else {
            spec += 'l';
            spec += conversion;
            std::snprintf(piece, sizeof piece, spec.c_str(), next->number);
        }
        out += piece;
        ++next;
        p = q + 1;
    }
    return out;
}
