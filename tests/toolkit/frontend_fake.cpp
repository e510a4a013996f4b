/*
 * Stands in for the front end by giving the toolkit hooks that answer from, or write to, one
 * shared record. Tests set the button word there and read back the calls.
 */
#include "frontend_fake.h"

#include "toolkit/hooks.h"

namespace toolkittest {
namespace {

FrontendFake g_fake;

void buttons(int /*joystick*/, int* word) {
    if (word) *word = g_fake.buttons;
}
void infobar() { ++g_fake.infobarShows; }
void keyDispatch(int enable) { g_fake.keyDispatch.push_back(enable); }
void credits(int time, const char* pictures, const char* text, const char* list, int mode) {
    // A null string is recorded as "-", since std::string cannot be built from a null pointer.
    auto str = [](const char* s) { return std::string(s ? s : "-"); };
    g_fake.credits.push_back("creditsRun(" + std::to_string(time) + "," + str(pictures) + "," +
                             str(text) + "," + str(list) + "," + std::to_string(mode) + ")");
}

}  // namespace

// Later calls clear the same record, so references handed out earlier see the reset too.
FrontendFake& installFrontendFake() {
    g_fake = FrontendFake{};
    // Static, so the pointer handed over outlives this call.
    static constexpr ToolkitFrontendHooks kHooks = {.joystickButtons = buttons,
                                                    .showInfobar = infobar,
                                                    .enableKeyDispatch = keyDispatch,
                                                    .runCredits = credits};
    toolkitSetFrontendHooks(&kHooks);
    return g_fake;
}

}  // namespace toolkittest
