#include "frontend/optpages.h"

namespace {

OptionsPagesStandIn g_pages;

std::string text(const char* s) { return s ? s : "-"; }

}  // namespace

void optionsHelpScreen(const char* title, const char* const* groupNames, int groupCount,
                       const int* counts, const char* const* const* labels,
                       const char* const* const* names) {
    std::string shown = text(title) + "\n";
    for (int g = 0; g < groupCount; ++g) {
        shown += "[" + text(groupNames[g]) + "]\n";
        for (int i = 0; i < counts[g]; ++i)
            shown += text(labels[g][i]) + "|" + text(names[g][i]) + "\n";
    }
    g_pages.helpScreens.push_back(shown);
}

OptionsPagesStandIn& optionsPagesStandIn() { return g_pages; }
void optionsPagesStandInReset() { g_pages = OptionsPagesStandIn{}; }
