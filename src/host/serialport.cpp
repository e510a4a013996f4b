// Serial ports over termios, and the registry of the installed serial
// system.
#include "host/serialport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#include "host/clock.h"

namespace host {

namespace {

// Held as a bare pointer and never deleted here, so an installed system has to outlive its
// installation.
SerialSystem* g_serial = nullptr;

// Every rate the ports offer; anything else is an illegal baud rate.
struct Rate {
    u32 baud;
    speed_t speed;
};
constexpr Rate kRates[] = {
    {300, B300},     {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},   {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// Matches the rate exactly, with no rounding to a near one. On false *speed is left unset, so the
// result must be tested before it is used.
bool speedOf(u32 baud, speed_t* speed) {
    for (const Rate& r : kRates) {
        if (r.baud == baud) {
            *speed = r.speed;
            return true;
        }
    }
    return false;
}

// A path that leads to no device counts as a missing port, while a device that is busy or
// forbidden to the player counts as in use.
int statusOfOpenError(int error) {
    switch (error) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR:
            return kSerialNoHardware;
        case EBUSY:
        case EACCES:
        case EPERM:
            return kSerialInUse;
        case ENOMEM:
            return kSerialNoMemory;
        default:
            return kSerialIoError;
    }
}

// Gives the events that occurred, or 0 on a timeout and equally on a failed or interrupted poll,
// so callers that must wait longer have to loop. POLLHUP can come back even when it was not asked
// for, which carrier() relies on.
int pollFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, ms);
    return n > 0 ? p.revents : 0;
}

// Owns the descriptor from construction on. After close() fd_ is -1, and each method tests for
// that before it touches the device.
class TermiosPort final : public SerialPort {
public:
    TermiosPort(int fd, bool modemLines) : fd_(fd), modemLines_(modemLines) {}
    ~TermiosPort() override { close(); }

    void setDtr(bool on) override {
        dtr_ = on;
        if (!modemLines_ || fd_ < 0) return;  // a pseudo-terminal only records it
        const int bits = TIOCM_DTR;
        ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bits);
    }

    void setHardwareFlow(bool on) override {
        // The current settings are read back first, so that only the flow control bit changes and
        // the format and rate from configure() stay.
        termios t;
        if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return;
        if (on)
            t.c_cflag |= CRTSCTS;
        else
            t.c_cflag &= ~CRTSCTS;
        ::tcsetattr(fd_, TCSANOW, &t);
    }

    int read(u8* buffer, int max) override {
        if (fd_ < 0 || max <= 0) return 0;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, static_cast<size_t>(max));
            if (n > 0) return static_cast<int>(n);
            // A signal that arrives before any byte is no sign of an empty port, so the read is
            // tried again.
            if (n < 0 && errno == EINTR) continue;
            return 0;  // nothing waiting, or the other side gone (EIO)
        }
    }

    // Sends in whatever pieces the device takes. The time limit is looked at only after a write
    // that took nothing, so even a limit of 0 makes one attempt. On a failure *written still tells
    // how much went out, and the caller can go on from there.
    int write(const u8* data, int length, u32 limitMs, int* written) override {
        *written = 0;
        if (fd_ < 0) return kSerialNotSetUp;
        const u32 start = ticks();
        while (*written < length) {
            const ssize_t n = ::write(fd_, data + *written, static_cast<size_t>(length - *written));
            if (n > 0) {
                *written += static_cast<int>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) return kSerialIoError;
            // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 is
            // 0x20, or 32 ms.
            const u32 spent = ticks() - start;
            if (spent >= limitMs) return kSerialTimeout;
            // Waits for room in slices of at most 50 ms: with a limit of 120 and nothing sent,
            // about 50, 50 and 20. The slice also keeps a huge limit from turning negative in the
            // cast, which poll would take as waiting without end.
            pollFor(fd_, POLLOUT, static_cast<int>(std::min<u32>(limitMs - spent, 50)));
        }
        return kSerialOk;
    }

    bool drained() override {
        int queued = 0;
        // A closed port, or a device that cannot report its queue, counts as drained, so that a
        // caller waiting for the end of sending does not wait forever.
        if (fd_ < 0 || ::ioctl(fd_, TIOCOUTQ, &queued) != 0) return true;
        return queued == 0;
    }

    bool ready() override { return fd_ >= 0 && (pollFor(fd_, POLLOUT, 0) & POLLOUT); }

    bool carrier() override {
        if (fd_ < 0) return false;
        // With modem lines the carrier detect bit decides, and a failed query reads as no carrier.
        if (modemLines_) {
            int bits = 0;
            return ::ioctl(fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CD);
        }
        // A pseudo-terminal: the carrier is the other side being open.
        return !(pollFor(fd_, POLLIN, 0) & POLLHUP);
    }

    int clear() override {
        if (fd_ < 0) return kSerialNotSetUp;
        return ::tcflush(fd_, TCIOFLUSH) == 0 ? kSerialOk : kSerialIoError;
    }

    void waitForInput(u32 ms) override {
        if (fd_ >= 0) pollFor(fd_, POLLIN, static_cast<int>(ms));
    }

    int close() override {
        // Closing twice is harmless and succeeds, which lets the destructor call this after an
        // explicit close.
        if (fd_ < 0) return kSerialOk;
        if (modemLines_) {
            const int bits = TIOCM_DTR | TIOCM_RTS;
            ::ioctl(fd_, TIOCMBIC, &bits);
        }
        dtr_ = false;
        const int result = ::close(fd_);
        // Forgotten even when closing failed: the number may soon belong to another open file,
        // which a second close would hit.
        fd_ = -1;
        return result == 0 ? kSerialOk : kSerialIoError;
    }

private:
    int fd_;
    // Found out in TermiosSerialSystem::open by asking the device for its line states.
    bool modemLines_;  // false on a pseudo-terminal
    bool dtr_ = false;
};

// Raw mode with the character format and rate of the settings.
int configure(int fd, const SerialSettings& s) {
    speed_t speed;
    if (!speedOf(s.baud, &speed)) return kSerialIllegalBaud;
    termios t;
    if (::tcgetattr(fd, &t) != 0) return kSerialNoHardware;
    ::cfmakeraw(&t);
    // The settings below are only OR-ed in, so the old bits must go first. The data size is a
    // field of several bits, and cfmakeraw has just set it to CS8, which OR-ing in CS7 would not
    // undo.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (s.dataBits) {
        case 5:
            t.c_cflag |= CS5;
            break;
        case 6:
            t.c_cflag |= CS6;
            break;
        case 7:
            t.c_cflag |= CS7;
            break;
        case 8:
            t.c_cflag |= CS8;
            break;
        default:
            return kSerialInvalidParameter;
    }
    switch (s.parity) {
        case 'N':
        case 'n':
            break;
        case 'E':
        case 'e':
            t.c_cflag |= PARENB;
            break;
        case 'O':
        case 'o':
            t.c_cflag |= PARENB | PARODD;
            break;
        default:
            return kSerialInvalidParameter;
    }
    if (s.stopBits == 2)
        t.c_cflag |= CSTOPB;
    else if (s.stopBits != 1)
        return kSerialInvalidParameter;
    // CREAD turns the receiver on. CLOCAL makes the driver ignore the modem status lines, so a
    // lost carrier does not hang up the terminal and is seen through carrier() instead.
    t.c_cflag |= CREAD | CLOCAL;
    // With both at zero a read returns at once with what is there, as SerialPort::read promises.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0) return kSerialIllegalBaud;
    // The device is first changed here, so settings refused above leave it as it was.
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return kSerialIoError;
    return kSerialOk;
}

}  // namespace

const char* serialStatusText(int status) {
    switch (status) {
        case kSerialOk:
            return "success";
        case kSerialInvalidPort:
            return "invalid port";
        case kSerialInUse:
            return "port in use";
        case kSerialNoMemory:
            return "no memory available";
        case kSerialNotSetUp:
            return "port not set up";
        case kSerialInvalidParameter:
            return "invalid parameter";
        case kSerialNoHardware:
            return "no serial port present";
        case kSerialIllegalBaud:
            return "illegal baud rate";
        case kSerialIllegalIrq:
            return "illegal interrupt line";
        case kSerialIrqInUse:
            return "interrupt line in use";
        case kSerialTimeout:
            return "timed out";
        case kSerialIoError:
            return "device error";
        case kSerialNoReply:
            return "no reply from the modem";
        default:
            return "unknown serial status";
    }
}

TermiosSerialSystem::TermiosSerialSystem() {
    for (int i = 0; i < kPorts; ++i) paths_[i] = "/dev/ttyS" + std::to_string(i);
}

// An index out of range is ignored. The path is used at the next open; a port already open keeps
// its device.
void TermiosSerialSystem::setDevicePath(int index, std::string path) {
    if (index >= 0 && index < kPorts) paths_[index] = std::move(path);
}

std::unique_ptr<SerialPort> TermiosSerialSystem::open(int index, const SerialSettings& settings,
                                                      int* status) {
    if (index < 0 || index >= kPorts) {
        *status = kSerialInvalidPort;
        return nullptr;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier and later reads and writes from
    // blocking. O_NOCTTY keeps the port from becoming the controlling terminal, and O_CLOEXEC
    // keeps it out of programs started later.
    const int fd = ::open(paths_[index].c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *status = statusOfOpenError(errno);
        return nullptr;
    }
    // The path is the player's and may name an ordinary file, which opens well but is no serial
    // port.
    if (!::isatty(fd)) {
        ::close(fd);
        *status = kSerialNoHardware;
        return nullptr;
    }
    *status = configure(fd, settings);
    if (*status != kSerialOk) {
        ::close(fd);
        return nullptr;
    }
    int bits = 0;
    // Only success matters here, not the bits: a pseudo-terminal fails this query, and the port
    // then does without modem lines.
    const bool modemLines = ::ioctl(fd, TIOCMGET, &bits) == 0;
    return std::make_unique<TermiosPort>(fd, modemLines);
}

SerialSystem& serialSystem() { return g_serial ? *g_serial : termiosSerialSystem(); }

// Null brings the termios ports back.
void setSerialSystem(SerialSystem* system) { g_serial = system; }

TermiosSerialSystem& termiosSerialSystem() {
    static TermiosSerialSystem system;
    return system;
}

}  // namespace host
