/*
 * Holds a modem's text dialogue over a serial port: texts go out ending in a carriage return, and
 * incoming bytes are gathered into lines. command() sends its text, then calls readLine again and
 * again, passing each returned remainder as the next limit, so one time budget covers the whole
 * wait. Bytes of an unfinished line stay in partial_ between calls, so a line may arrive over
 * several reads.
 */
#include "net/comm/atcmd.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "host/clock.h"
#include "krx/core/textfield.h"

namespace {

constexpr u32 kWriteLimitMs = 1000;
constexpr u32 kPollMs = 10;       // the longest single wait for input
constexpr size_t kMaxLine = 256;  // characters of a line kept; the rest are dropped

int writeAll(host::SerialPort* port, const std::string& text) {
    if (!port) return host::kSerialNotSetUp;
    int written = 0;
    return port->write(reinterpret_cast<const u8*>(text.data()), static_cast<int>(text.size()),
                       kWriteLimitMs, &written);
}

}  // namespace

void ModemCommands::reset() { *this = ModemCommands{}; }

void ModemCommands::setReplyWait(u32 ms, const char* expected) {
    replyWaitMs_ = ms;
    if (expected) expected_ = expected;
}

int ModemCommands::sendText(host::SerialPort* port, const char* text) {
    return writeAll(port, std::string(text ? text : "") + "\r");
}

int ModemCommands::dial(host::SerialPort* port, const char* number) {
    return sendText(port, (std::string("ATDT") + (number ? number : "")).c_str());
}

int ModemCommands::command(host::SerialPort* port, const char* text) {
    const int status = sendText(port, text);
    if (status != host::kSerialOk) return status;
    // Echoes and other lines are skipped until the reply or the time's end.
    u32 left = replyWaitMs_;
    char line[128];
    // A reply wait of 0 skips the loop: the text is sent and the result is kSerialNoReply.
    while (left > 0) {
        left = readLine(port, left, line, sizeof line);
        // Case is ignored and only the expected text's length is compared, so "OK" also accepts
        // "ok" or "OK 1".
        if (left > 0 && strncasecmp(line, expected_.c_str(), expected_.size()) == 0)
            return host::kSerialOk;
    }
    return host::kSerialNoReply;
}

u32 ModemCommands::readLine(host::SerialPort* port, u32 ms, char* buffer, int size) {
    if (!port || !buffer || size < 1) return 0;
    const u32 start = host::ticks();
    for (;;) {
        u8 c;
        // Input is drained before the clock is tested, so a complete line already waiting is
        // returned even with ms 0.
        while (port->read(&c, 1) == 1) {
            if (c == '\n') continue;
            if (c != '\r') {
                if (partial_.size() < kMaxLine) partial_.push_back(static_cast<char>(c));
                continue;
            }
            if (partial_.empty()) continue;
            copyTextField(buffer, static_cast<size_t>(size), partial_);
            partial_.clear();
            const u32 spent = host::ticks() - start;
            // With ms 2000 and 300 spent this gives 1700. A line finished at or past the limit
            // gives 1, because 0 tells the caller that time ran out.
            return spent < ms ? ms - spent : 1;
        }
        const u32 spent = host::ticks() - start;
        if (spent >= ms) {
            buffer[0] = 0;
            return 0;
        }
        port->waitForInput(std::min(ms - spent, kPollMs));
    }
}
