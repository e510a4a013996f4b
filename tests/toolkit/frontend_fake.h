// The front end as the toolkit's tests see it: hooks that record what the
// toolkit asks of the layer above it (tests/toolkit only; the toolkit's
// tests link no front end).
#pragma once

#include <string>
#include <vector>

namespace toolkittest {

struct FrontendFake {
    int buttons = 0;                   // joystick 0's button word
    int infobarShows = 0;              // infobarShow calls
    std::vector<int> keyDispatch;      // keyEnableDispatch's arguments
    std::vector<std::string> credits;  // "creditsRun(3000,gfx\credits,...)"
};

// Installs the fake's hooks into the toolkit, with a fresh record; the
// module fixture's reset takes them out again.
FrontendFake& installFrontendFake();

}  // namespace toolkittest
