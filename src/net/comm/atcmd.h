// The modem's text dialogue over a serial port: commands with a timed
// wait for the expected reply, texts sent without waiting, and lines read
// within a time, all on the host clock.
#pragma once

#include <string>

#include "host/serialport.h"
#include "host/types.h"

class ModemCommands {
public:
    // The reply wait back to its default (2000 ms for "OK"), nothing read.
    void reset();
    // After each command, wait up to ms for a reply beginning with
    // `expected` (null keeps the expected reply).
    void setReplyWait(u32 ms, const char* expected);
    // Sends the text and a carriage return, then waits for the reply:
    // kSerialOk, kSerialNoReply, or the write's failure.
    int command(host::SerialPort* port, const char* text);
    // Sends the text and a carriage return without waiting.
    int sendText(host::SerialPort* port, const char* text);
    int resetModem(host::SerialPort* port) { return command(port, "ATZ"); }
    // Tone dialling; the reply is left for the caller to read.
    int dial(host::SerialPort* port, const char* number);
    int answer(host::SerialPort* port) { return sendText(port, "ATA"); }
    // Reads one line (to a carriage return; line feeds and empty lines
    // skipped) within ms into buffer (at most size - 1 characters kept,
    // terminated). Returns the time left, at least 1, or 0 when the time
    // ran out (the part read waits for the next call).
    u32 readLine(host::SerialPort* port, u32 ms, char* buffer, int size);

private:
    u32 replyWaitMs_ = 2000;
    std::string expected_ = "OK";
    std::string partial_;
};
