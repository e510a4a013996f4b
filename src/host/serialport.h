// Serial ports with modem control: the operations the serial and modem
// drivers need of a port (open as 8N1 at a baud rate, DTR, hardware flow
// control, reads that never wait, writes timed on the host clock, the
// drain and ready tests, carrier detect, clearing the buffers).
//
// Statuses are small integers: 0 success, the negative values below for
// the failures the drivers tell apart.
//
// Back-ends: termios devices (a port number maps to a device path the
// player configures; on a pseudo-terminal DTR is recorded only and the
// carrier is present while the other side is open), and the headless
// null-modem pair and scripted modem (host/headless/serial_fakes.h).
#pragma once

#include <array>
#include <memory>
#include <string>

#include "host/types.h"

namespace host {

constexpr int kSerialOk = 0;
constexpr int kSerialInvalidPort = -2;
constexpr int kSerialInUse = -3;
constexpr int kSerialNoMemory = -5;
constexpr int kSerialNotSetUp = -6;
constexpr int kSerialInvalidParameter = -7;
constexpr int kSerialNoHardware = -14;
constexpr int kSerialIllegalBaud = -25;
constexpr int kSerialIllegalIrq = -38;
constexpr int kSerialIrqInUse = -39;
constexpr int kSerialTimeout = -50;  // a timed write ran out of time
constexpr int kSerialIoError = -51;  // the device reported an error
constexpr int kSerialNoReply = -52;  // a modem command had no reply in time

const char* serialStatusText(int status);

struct SerialSettings {
    u32 baud = 19200;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
};

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Raises or drops DTR (dropping it hangs a modem up).
    virtual void setDtr(bool on) = 0;
    // Hardware flow control: the port waits for CTS before sending.
    virtual void setHardwareFlow(bool on) = 0;
    // What has arrived, up to max bytes, without waiting: the count.
    virtual int read(u8* buffer, int max) = 0;
    // Writes within limitMs of the host clock: kSerialOk when all was
    // written, else a failure; *written is the count written.
    virtual int write(const u8* data, int length, u32 limitMs, int* written) = 0;
    // True when nothing is left to send.
    virtual bool drained() = 0;
    // True when a write can start.
    virtual bool ready() = 0;
    // True while the carrier is present.
    virtual bool carrier() = 0;
    // Empties the port's buffers.
    virtual int clear() = 0;
    // Waits up to ms for input (returns at once when some is there).
    virtual void waitForInput(u32 ms) = 0;
    // Drops DTR and RTS and closes the port.
    virtual int close() = 0;
};

class SerialSystem {
public:
    virtual ~SerialSystem() = default;
    // Opens port `index` (0 for the first); null with *status on failure.
    virtual std::unique_ptr<SerialPort> open(int index, const SerialSettings& settings,
                                             int* status) = 0;
};

// The machine's serial devices through termios: raw, 8N1, the baud rate
// given; port i is "/dev/ttyS<i>" unless configured otherwise.
class TermiosSerialSystem final : public SerialSystem {
public:
    static constexpr int kPorts = 4;
    TermiosSerialSystem();
    // A device path the player configured (used as the player gave it).
    void setDevicePath(int index, std::string path);
    const std::string& devicePath(int index) const { return paths_[index]; }
    std::unique_ptr<SerialPort> open(int index, const SerialSettings& settings,
                                     int* status) override;

private:
    std::array<std::string, kPorts> paths_;
};

// The installed serial ports; before a back-end installs some, termios.
SerialSystem& serialSystem();
void setSerialSystem(SerialSystem* system);
// The termios ports used when no other system is installed.
TermiosSerialSystem& termiosSerialSystem();

}  // namespace host
