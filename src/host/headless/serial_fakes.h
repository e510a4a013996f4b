// The headless serial ports: a null-modem cable in memory, a scripted
// modem on the host clock, and the serial system that opens them by port
// index. Tests keep the cable or the modem and look at both sides.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/serialport.h"

namespace host::headless {

// Two ends joined crosswise: what one end writes, the other reads. Each
// end's carrier is the other end being open.
class NullModemCable {
public:
    NullModemCable();
    // A port on end 0 or 1.
    std::unique_ptr<SerialPort> openEnd(int end);

    // Test view and controls, per end.
    bool isOpen(int end) const;
    bool dtr(int end) const;
    bool hardwareFlow(int end) const;
    size_t waiting(int end) const;  // bytes not yet read by that end
    void setReady(int end, bool ready);
    // Writes of that end fail with this status (kSerialOk: they succeed).
    void failWrites(int end, int status);
    // Writes bytes as if end `from` had sent them.
    void send(int from, const std::vector<u8>& bytes);
    // Takes what end `to` would read.
    std::vector<u8> take(int to);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A modem on the host clock. In command mode every line the port writes
// (ended by a carriage return) is a command: it is echoed, and an "AT"
// command is answered with "OK" at once; a dial ("ATD...") with
// `dialReply` after `dialDelayMs`, an answer ("ATA") with `answerReply`
// after `answerDelayMs`. A reply beginning with "CONNECT" raises the
// carrier and switches to data mode as it starts to be read; then what the
// port writes is kept in `data` and `feed` supplies what it reads.
// Dropping DTR while connected hangs up.
class ScriptedModem {
public:
    ScriptedModem();
    ~ScriptedModem();
    ScriptedModem(const ScriptedModem&) = delete;
    ScriptedModem& operator=(const ScriptedModem&) = delete;
    std::unique_ptr<SerialPort> open();

    // The modem's answers.
    bool silent = false;  // answers nothing
    bool echo = true;
    std::string dialReply = "CONNECT 28800";
    u32 dialDelayMs = 2000;
    std::string answerReply = "CONNECT 28800";
    u32 answerDelayMs = 1000;

    // What happened.
    std::string wire;                   // every byte written, commands and data
    std::vector<std::string> commands;  // the command lines, in order
    std::vector<u8> data;               // bytes written in data mode
    bool dtr() const;
    bool hardwareFlow() const;
    bool carrier() const;
    bool isOpen() const;
    int hangups() const;

    // Events on the line.
    void ring();                        // "RING" now
    void say(const std::string& text);  // raw text, now
    void feed(const std::vector<u8>& bytes);
    void dropCarrier();

    struct State;

private:
    std::shared_ptr<State> state_;
};

// Opens what a test plugged into each port index; an empty index has no
// hardware.
class HeadlessSerialSystem final : public SerialSystem {
public:
    using Opener = std::function<std::unique_ptr<SerialPort>()>;
    void plug(int index, Opener opener) { plugs_[index] = std::move(opener); }
    void unplugAll() { plugs_.clear(); }
    std::unique_ptr<SerialPort> open(int index, const SerialSettings& settings,
                                     int* status) override;

    // Every open asked for, in order, and a status the next open fails with.
    struct Opened {
        int index;
        SerialSettings settings;
    };
    std::vector<Opened> opened;
    int failOpen = kSerialOk;

private:
    std::map<int, Opener> plugs_;
};

}  // namespace host::headless
