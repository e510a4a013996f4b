// The network's script events as a mission script hears them: a program
// with one procedure per event that notes the event, its text and the
// netgame that raised it. `listen` registers the procedures on the
// current netgame (networkSetCallback).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asm/script_asm.h"
#include "net/netgame.h"
#include "net/netplayers.h"
#include "script/intrpret.h"

namespace nettest {

struct HeardEvent {
    const NetGame* game;
    int event;
    std::string text;
};

inline std::vector<HeardEvent>& heardEvents() {
    static std::vector<HeardEvent> heard;
    return heard;
}

inline void opNoteEvent(ScriptProgram* p) {
    const ScriptValue text = interpretPopArg(p);
    const ScriptValue event = interpretPopArg(p);
    const char* t = text.tag == kTagInt ? "" : interpretGetString(p, text.tag, text.payload);
    heardEvents().push_back(
        {netgameCurrent(), static_cast<int>(static_cast<i32>(event.payload)), t ? t : ""});
}

class ScriptEvents {
public:
    ScriptEvents() {
        heardEvents().clear();
        interpretInit();
        interpretRegisterOperation(0x8180, "noteevent", opNoteEvent);
        std::string source;
        for (int e = 0; e < kNetCallbacks; ++e)
            source += ".proc event" + std::to_string(e) + "(text)\n    push " + std::to_string(e) +
                      "\n    get text\n    noteevent\n    ret 0\n.end\n";
        source += ".main\nidle:\n    goto idle\n.end\n";
        scriptasm::AsmResult assembled = scriptasm::assemble(source, "events");
        EXPECT_TRUE(assembled.ok);
        program_ = interpretLoadProgramImage("events.int", std::move(assembled.image));
        EXPECT_NE(program_, nullptr);
        interpretAddProgram(program_);
        interpretRun(program_, kStartBudget);
    }
    // The five procedures, on the current netgame.
    void listen() {
        for (int e = 0; e < kNetCallbacks; ++e) {
            const std::string name = "event" + std::to_string(e);
            EXPECT_EQ(networkSetCallback(e, program_,
                                         static_cast<u32>(interpretFindProc(program_, name))),
                      1);
        }
    }
    // How often the netgame raised the event with the text.
    static int count(const NetGame& game, int event, const std::string& text) {
        int n = 0;
        for (const HeardEvent& h : heardEvents())
            if (h.game == &game && h.event == event && h.text == text) ++n;
        return n;
    }
    static int total() { return static_cast<int>(heardEvents().size()); }
    ScriptProgram* program() const { return program_; }

private:
    ScriptProgram* program_ = nullptr;
};

}  // namespace nettest
