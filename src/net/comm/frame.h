// The frames of the serial and modem links, their check words and the
// serial kit's status map. A frame (little-endian) is the sync byte 0xDA,
// a u32 sequence number the receiver ignores, the u16 data length (1 to
// 512), the check of bytes 0 to 6, the check of the data, then the data.
// The receiver resynchronises on the sync byte, so noise, bad headers and
// bad data are dropped without stopping the link.
#pragma once

#include "host/serialport.h"
#include "host/types.h"

constexpr u8 kFrameSync = 0xDA;
constexpr int kFrameHeaderBytes = 11;
constexpr int kFrameBufferBytes = 1024;
constexpr u32 kFrameWriteLimitMs = 1000;

// A check word over count bytes, starting from `initial`.
using FrameCheck = u16 (*)(int count, u16 initial, const u8* data);
// The sum of the bytes modulo 65536 (the cable's check); a count below 1
// gives the initial value.
u16 serialChecksum(int count, u16 initial, const u8* data);
// CRC-16/XMODEM (polynomial 0x1021, most significant bit first, no
// reflection, no final XOR): the modem line's check.
u16 commCrc16(int count, u16 initial, const u8* data);

// The COMM code of a serial status (the same map for both drivers); an
// unknown status is logged.
int commMapSerialStatus(int status);

// Waits, sleeping 10 ms at a time, until the port has sent what it holds,
// for at most a second, so a dead line cannot hang a disconnect.
void commWaitDrained(host::SerialPort* port);

// One driver's side of a framed link.
class FrameLink {
public:
    // `name` starts the send failure lines ("serialSend", "modemSend").
    FrameLink(FrameCheck check, const char* name) : check_(check), name_(name) {}
    // Sequence number 0, receive buffer empty.
    void reset();
    void clearReceived() { fill_ = 0; }
    // 6 for a length outside 1-512, 7 when the port is not ready; else
    // the header and the data, each written within 1000 ms.
    int send(host::SerialPort* port, const u8* data, int* length);
    // Reads what has arrived and returns at most one frame's data (*length
    // 0 when none is complete yet).
    int receive(host::SerialPort* port, u8* buffer, int* length);
    int held() const { return fill_; }

private:
    void drop(int count);

    FrameCheck check_;
    const char* name_;
    u32 sequence_ = 0;
    u8 header_[kFrameHeaderBytes] = {};
    u8 buffer_[kFrameBufferBytes] = {};
    int fill_ = 0;
};
