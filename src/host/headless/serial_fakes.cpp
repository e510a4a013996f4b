/*
 * Serial ports backed by memory shared between the port object and the object a test keeps. Each
 * side holds the same State through a shared_ptr, so either may be destroyed first. On the cable,
 * a write lands directly in the other end's queue. On the modem, writes collect into command
 * lines, commands queue replies stamped with a due tick, and a read hands those out once the host
 * clock has reached them. Reading a connect reply is what switches later writes from commands to
 * data.
 */
#include "host/headless/serial_fakes.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "host/clock.h"

namespace host::headless {

// ---- Null-modem cable --------------------------------------------------------

struct NullModemCable::State {
    std::deque<u8> toEnd[2];  // bytes waiting to be read by each end
    bool open[2] = {false, false};
    bool dtr[2] = {false, false};
    bool flow[2] = {false, false};
    bool ready[2] = {true, true};
    // A status stays in force for every later write of that end until it is set back to kSerialOk.
    int failWrites[2] = {kSerialOk, kSerialOk};
};

namespace {

class CablePort final : public SerialPort {
public:
    CablePort(std::shared_ptr<NullModemCable::State> state, int end)
        : state_(std::move(state)), end_(end) {
        state_->open[end_] = true;
    }
    ~CablePort() override { close(); }

    void setDtr(bool on) override { state_->dtr[end_] = on; }
    void setHardwareFlow(bool on) override { state_->flow[end_] = on; }

    int read(u8* buffer, int max) override {
        std::deque<u8>& in = state_->toEnd[end_];
        int n = 0;
        while (n < max && !in.empty()) {
            buffer[n++] = in.front();
            in.pop_front();
        }
        return n;
    }

    int write(const u8* data, int length, u32, int* written) override {
        *written = 0;
        if (!open_) return kSerialNotSetUp;
        // Tested before anything is queued, so a failed write leaves *written at 0 and the other
        // end sees no bytes.
        if (state_->failWrites[end_] != kSerialOk) return state_->failWrites[end_];
        // The index 1 - end_ crosses the wires: end 0 writes into toEnd[1], end 1 into toEnd[0].
        std::deque<u8>& out = state_->toEnd[1 - end_];
        out.insert(out.end(), data, data + length);
        *written = length;
        return kSerialOk;
    }

    bool drained() override { return true; }
    bool ready() override { return open_ && state_->ready[end_]; }
    bool carrier() override { return open_ && state_->open[1 - end_]; }

    int clear() override {
        // Drops only what this end has yet to read; bytes it has sent stay queued for the other
        // end.
        state_->toEnd[end_].clear();
        return kSerialOk;
    }

    void waitForInput(u32 ms) override {
        // The queue is checked once, before the sleep; bytes that arrive meanwhile do not shorten
        // it.
        if (state_->toEnd[end_].empty()) host::clock().sleep(ms);
    }

    int close() override {
        // The destructor calls this again after an explicit close. Without the early return,
        // destroying an old port would mark the end closed even if a newer port had opened it
        // since.
        if (!open_) return kSerialOk;
        open_ = false;
        state_->open[end_] = false;
        state_->dtr[end_] = false;
        return kSerialOk;
    }

private:
    std::shared_ptr<NullModemCable::State> state_;
    int end_;
    bool open_ = true;
};

}  // namespace

NullModemCable::NullModemCable() : state_(std::make_shared<State>()) {}

std::unique_ptr<SerialPort> NullModemCable::openEnd(int end) {
    // Masking keeps the array index at 0 or 1 whatever is passed: 2 becomes end 0 and 3 becomes
    // end 1.
    return std::make_unique<CablePort>(state_, end & 1);
}

bool NullModemCable::isOpen(int end) const { return state_->open[end & 1]; }
bool NullModemCable::dtr(int end) const { return state_->dtr[end & 1]; }
bool NullModemCable::hardwareFlow(int end) const { return state_->flow[end & 1]; }
size_t NullModemCable::waiting(int end) const { return state_->toEnd[end & 1].size(); }
void NullModemCable::setReady(int end, bool ready) { state_->ready[end & 1] = ready; }
void NullModemCable::failWrites(int end, int status) { state_->failWrites[end & 1] = status; }

// Goes straight to the queue, so neither a failWrites status nor a closed end stops it.
void NullModemCable::send(int from, const std::vector<u8>& bytes) {
    std::deque<u8>& out = state_->toEnd[1 - (from & 1)];
    out.insert(out.end(), bytes.begin(), bytes.end());
}

std::vector<u8> NullModemCable::take(int to) {
    std::deque<u8>& in = state_->toEnd[to & 1];
    std::vector<u8> bytes(in.begin(), in.end());
    in.clear();
    return bytes;
}

// ---- Scripted modem ---------------------------------------------------------

struct ScriptedModem::State {
    // Null once the modem object is gone, so every use tests it first.
    ScriptedModem* owner = nullptr;
    struct Pending {
        u32 due;
        std::string text;
        bool connects;
    };
    // Only the front entry is tested for delivery, so a long delay holds back what follows: with a
    // dial reply due at tick 3000, a "RING" queued at 1500 is read after it.
    std::deque<Pending> output;  // what the port will read, in order
    std::string line;            // the command line being typed
    bool open = false;
    bool dtr = false;
    bool flow = false;
    bool carrier = false;
    bool dataMode = false;
    int hangups = 0;

    void queue(std::string text, u32 delay = 0, bool connects = false) {
        output.push_back({host::clock().ticks() + delay, std::move(text), connects});
    }
    void reply(const std::string& text, u32 delay = 0) {
        // Only text passing through here can raise the carrier; a "CONNECT" sent with say() or
        // feed() stays plain bytes. The prefix is tested before the line breaks are added.
        queue("\r\n" + text + "\r\n", delay, text.rfind("CONNECT", 0) == 0);
    }
    bool due(const Pending& p) const {
        // The signed difference survives the tick counter wrapping: with due at 0x10 and the clock
        // at 0xFFFFFFF0 it is -32, not due yet. It holds for delays below 2^31 ticks.
        return static_cast<i32>(host::clock().ticks() - p.due) >= 0;
    }
    void hangUp() {
        // Counts only the loss of a live connection, so dropping DTR and then closing the port
        // adds one, not two.
        if (carrier) ++hangups;
        carrier = false;
        dataMode = false;
    }
    void command(const std::string& text) {
        if (!owner || text.empty()) return;
        ScriptedModem& m = *owner;
        // Recorded as typed, before the silent test and the upper-case copy, so tests also see
        // commands that get no answer.
        m.commands.push_back(text);
        if (m.silent) return;
        std::string upper = text;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper.rfind("AT", 0) != 0) return;
        if (upper.rfind("ATD", 0) == 0) {
            // An empty reply string leaves the dial unanswered, without even an "OK".
            if (!m.dialReply.empty()) reply(m.dialReply, m.dialDelayMs);
        } else if (upper.rfind("ATA", 0) == 0) {
            if (!m.answerReply.empty()) reply(m.answerReply, m.answerDelayMs);
        } else {
            reply("OK");
        }
    }
    void typed(u8 c) {
        // Ignored so that a line ended by "\r\n" does not leave a stray "\n" at the start of the
        // next command.
        if (c == '\n') return;
        if (c != '\r') {
            line.push_back(static_cast<char>(c));
            return;
        }
        // The echo is queued as a whole line once the carriage return arrives, ahead of the
        // command's reply. It is sent even when the modem is silent.
        if (owner && owner->echo) queue(line + "\r");
        std::string text;
        std::swap(text, line);
        command(text);
    }
};

namespace {

class ModemPort final : public SerialPort {
public:
    explicit ModemPort(std::shared_ptr<ScriptedModem::State> state) : state_(std::move(state)) {
        state_->open = true;
    }
    ~ModemPort() override { close(); }

    void setDtr(bool on) override {
        state_->dtr = on;
        if (!on) state_->hangUp();
    }
    void setHardwareFlow(bool on) override { state_->flow = on; }

    int read(u8* buffer, int max) override {
        ScriptedModem::State& s = *state_;
        int n = 0;
        while (n < max && !s.output.empty() && s.due(s.output.front())) {
            auto& front = s.output.front();
            // The carrier rises as the connect message starts to arrive.
            if (front.connects) {
                s.carrier = true;
                s.dataMode = true;
                // Cleared so that a hang-up between two partial reads is not undone by reading the
                // rest of the message.
                front.connects = false;
            }
            const size_t take = std::min(front.text.size(), static_cast<size_t>(max - n));
            std::copy_n(front.text.begin(), take, buffer + n);
            n += static_cast<int>(take);
            front.text.erase(0, take);
            // Text left over means the buffer is full: "\r\nOK\r\n" read with max 4 leaves its
            // last two bytes at the front for the next read.
            if (!front.text.empty()) break;
            s.output.pop_front();
        }
        return n;
    }

    int write(const u8* data, int length, u32, int* written) override {
        ScriptedModem::State& s = *state_;
        *written = 0;
        if (!open_) return kSerialNotSetUp;
        if (s.owner)
            s.owner->wire.append(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) {
            // Data mode begins in read(), so bytes written before the connect reply is read still
            // count as command text.
            if (!s.dataMode)
                s.typed(data[i]);
            else if (s.owner)
                s.owner->data.push_back(data[i]);
        }
        *written = length;
        return kSerialOk;
    }

    bool drained() override { return true; }
    bool ready() override { return open_; }
    bool carrier() override { return open_ && state_->carrier; }

    int clear() override {
        // Empties what has arrived; replies still on their way stay.
        auto& out = state_->output;
        // Tests each entry, not just the front. A connect reply removed here unread never raises
        // the carrier.
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [this](const auto& p) { return state_->due(p); }),
                  out.end());
        return kSerialOk;
    }

    void waitForInput(u32 ms) override {
        auto& out = state_->output;
        if (!out.empty() && state_->due(out.front())) return;
        u32 wait = ms;
        // Sleeps no longer than the next reply needs: with ms at 5000 and a reply due in 1200
        // ticks, it sleeps 1200.
        if (!out.empty()) wait = std::min(wait, out.front().due - host::clock().ticks());
        host::clock().sleep(wait);
    }

    int close() override {
        if (!open_) return kSerialOk;
        open_ = false;
        state_->open = false;
        state_->dtr = false;
        state_->hangUp();
        return kSerialOk;
    }

private:
    std::shared_ptr<ScriptedModem::State> state_;
    bool open_ = true;
};

}  // namespace

// The shared state points back at this object, so its address must not change while it lives.
ScriptedModem::ScriptedModem() : state_(std::make_shared<State>()) { state_->owner = this; }

// A port that outlives the modem object keeps working without recording.
ScriptedModem::~ScriptedModem() { state_->owner = nullptr; }

std::unique_ptr<SerialPort> ScriptedModem::open() { return std::make_unique<ModemPort>(state_); }

bool ScriptedModem::dtr() const { return state_->dtr; }
bool ScriptedModem::hardwareFlow() const { return state_->flow; }
bool ScriptedModem::carrier() const { return state_->carrier; }
bool ScriptedModem::isOpen() const { return state_->open; }
int ScriptedModem::hangups() const { return state_->hangups; }

void ScriptedModem::ring() { state_->reply("RING"); }
void ScriptedModem::say(const std::string& text) { state_->queue(text); }

void ScriptedModem::feed(const std::vector<u8>& bytes) {
    // The string is built from iterators, so zero bytes in the data are kept.
    state_->queue(std::string(bytes.begin(), bytes.end()));
}

void ScriptedModem::dropCarrier() { state_->hangUp(); }

// ---- Serial system ----------------------------------------------------------

std::unique_ptr<SerialPort> HeadlessSerialSystem::open(int index, const SerialSettings& settings,
                                                       int* status) {
    // Recorded before the outcome is known, so failed attempts are listed too.
    opened.push_back({index, settings});
    *status = std::exchange(failOpen, kSerialOk);
    // The exchange has already reset failOpen, so one setting fails a single open.
    if (*status != kSerialOk) return nullptr;
    auto it = plugs_.find(index);
    if (it == plugs_.end()) {
        *status = kSerialNoHardware;
        return nullptr;
    }
    return it->second();
}

}  // namespace host::headless
