/*
 * Packs packets into checked frames for a byte stream and finds them again on the other side.
 * FrameLink::send writes a header and then the data; FrameLink::receive collects bytes in buffer_,
 * searches for the sync byte and hands out one frame per call. The check function given to the
 * constructor covers header and data alike, so both ends must use the same one. Bytes not yet used
 * stay at the front of buffer_ for the next call.
 */
#include "net/comm/frame.h"

#include <cstring>

#include "host/clock.h"
#include "krx/core/bytes.h"
#include "net/comm/comm.h"

u16 serialChecksum(int count, u16 initial, const u8* data) {
    u16 sum = initial;
    // The cast wraps the sum at 16 bits: 0xFFFF plus 2 gives 1.
    for (int i = 0; i < count; ++i) sum = static_cast<u16>(sum + data[i]);
    return sum;
}

// Each byte enters at the top and is shifted out bit by bit. For the single byte 0x01 from 0, crc
// starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth gives 0x1021.
u16 commCrc16(int count, u16 initial, const u8* data) {
    u16 crc = initial;
    for (int i = 0; i < count; ++i) {
        crc ^= static_cast<u16>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<u16>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

void commWaitDrained(host::SerialPort* port) {
    constexpr u32 kDrainLimitMs = 1000;
    const u32 start = host::ticks();
    while (!port->drained() && host::ticks() - start < kDrainLimitMs) host::clock().sleep(10);
}

int commMapSerialStatus(int status) {
    switch (status) {
        case host::kSerialOk:
            return kCommOk;
        case host::kSerialInvalidPort:
        case host::kSerialInvalidParameter:
        case host::kSerialIllegalBaud:
        case host::kSerialIllegalIrq:
            return kCommInvalid;
        case host::kSerialInUse:
        case host::kSerialIrqInUse:
            return kCommResources;
        case host::kSerialNoMemory:
            return kCommNoMemory;
        case host::kSerialNotSetUp:
            return kCommNotInitialised;
        case host::kSerialNoHardware:
            return kCommNoHardware;
        default:
            commLog("Greenleaf error (%d), %s\n", status, host::serialStatusText(status));
            return kCommOther;
    }
}

void FrameLink::reset() {
    sequence_ = 0;
    fill_ = 0;
}

void FrameLink::drop(int count) {
    if (count >= fill_) {
        fill_ = 0;
        return;
    }
    // The two ranges can overlap, which memmove allows and memcpy does not.
    std::memmove(buffer_, buffer_ + count, static_cast<size_t>(fill_ - count));
    fill_ -= count;
}

int FrameLink::send(host::SerialPort* port, const u8* data, int* length) {
    if (!length) return kCommInvalid;
    if (*length < 1 || *length > kCommMaxPacket) return kCommBadLength;
    if (!data) return kCommInvalid;
    if (!port || !port->ready()) return kCommNotReady;
    header_[0] = kFrameSync;
    // The number is used up even if a write below fails.
    const u32 sequence = sequence_++;
    for (int i = 0; i < 4; ++i) header_[1 + i] = static_cast<u8>(sequence >> (8 * i));
    storeLe16(header_ + 5, static_cast<u16>(*length));
    // Covers the sync byte, sequence and length, so those seven bytes must be stored first.
    storeLe16(header_ + 7, check_(7, 0, header_));
    storeLe16(header_ + 9, check_(*length, 0, data));
    int written = 0;
    int status = port->write(header_, kFrameHeaderBytes, kFrameWriteLimitMs, &written);
    if (status != host::kSerialOk) {
        commLog("%s (packet), %s\n", name_, host::serialStatusText(status));
        return commMapSerialStatus(status);
    }
    // If this write fails after the header went out, the peer takes later bytes as the missing
    // data, fails the data check and searches again.
    status = port->write(data, *length, kFrameWriteLimitMs, &written);
    if (status != host::kSerialOk) {
        commLog("%s (data), %s\n", name_, host::serialStatusText(status));
        return commMapSerialStatus(status);
    }
    *length = written;
    return kCommOk;
}

int FrameLink::receive(host::SerialPort* port, u8* buffer, int* length) {
    if (!buffer || !length) return kCommInvalid;
    *length = 0;
    if (port && fill_ < kFrameBufferBytes)
        fill_ += port->read(buffer_ + fill_, kFrameBufferBytes - fill_);
    // Drops what cannot start a frame until a frame is complete or more
    // bytes are needed.
    for (;;) {
        // Four is the least the sync search works with; fewer bytes wait for the next call.
        if (fill_ < 4) return kCommOk;
        int sync = -1;
        for (int i = 0; i <= fill_ - 4; ++i) {
            if (buffer_[i] == kFrameSync) {
                sync = i;
                break;
            }
        }
        // With 10 bytes held, positions 0 to 6 were searched; those 7 are dropped and the last 3
        // kept.
        if (sync < 0) {
            // A sync byte may be among the last three.
            drop(fill_ - 3);
            return kCommOk;
        }
        drop(sync);
        if (fill_ < kFrameHeaderBytes) return kCommOk;
        const int n = loadLe16(buffer_ + 5);
        // The length is tested even when the check matches, since it bounds the copy into the
        // caller's 512-byte buffer.
        if (check_(7, 0, buffer_) != loadLe16(buffer_ + 7) || n > kCommMaxPacket) {
            // Only the sync byte goes: a real frame may start at 1 to 3.
            drop(1);
            continue;
        }
        // An empty frame is skipped because a length of 0 tells the caller that no packet came.
        if (n == 0) {
            drop(kFrameHeaderBytes);
            continue;
        }
        // The largest frame is 11 + 512 = 523 bytes, so an incomplete one always has room to
        // finish in the 1024-byte buffer.
        if (fill_ < kFrameHeaderBytes + n) return kCommOk;
        if (check_(n, 0, buffer_ + kFrameHeaderBytes) != loadLe16(buffer_ + 9)) {
            // Only the header goes: the bytes counted as data may hold the start of a real frame.
            drop(kFrameHeaderBytes);
            continue;
        }
        std::memcpy(buffer, buffer_ + kFrameHeaderBytes, static_cast<size_t>(n));
        *length = n;
        drop(kFrameHeaderBytes + n);
        return kCommOk;
    }
}
