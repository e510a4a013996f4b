// The mission-option panel of the wait screens (netwait.h): up to three
// options of the mission file (option1 to option3), laid out downwards
// from (259, 94), 150 wide, 5 apart. The host sets them with a toggle
// button, a framed scroll box, a slider or an edit field, and sends the
// values to the joiners; a joiner sees them as texts. Labels and value
// texts come from the mission's own string database, named after the
// mission file without its extension (entry slot + 2 is a label).
//
// A mission whose first option is empty has no panel; the animation of
// the set-up screens shows when the panel leaves room (it ends above
// y 166).
#pragma once

#include <string>

#include "host/types.h"
#include "net/netgame.h"

constexpr int kPanelX = 259, kPanelTop = 94, kPanelWidth = 150, kPanelGap = 5;
constexpr int kPanelRoomBottom = 283;
constexpr int kPanelAnimationTop = 166;

// Builds the panel for the role: reads the options of the netgame's
// mission file, lays them out, starts the animation when there is room.
void netpanelBuild();
// Each wait-screen pass: the host sends its values (at most every 62 ms)
// and polls its controls; a joiner shows the values last received.
void netpanelUpdate();
// Removes the panel; a joiner's float regions become 32-bit floats.
void netpanelClose();

// Whether the panel is empty, and the y where it ended.
bool netpanelEmpty();
int netpanelBottom();
// The height of a slot as laid out (0 for none or an unbuilt slot).
int netpanelSlotHeight(int slot);
// The text a joiner's slot shows (empty when it shows none).
std::string netpanelShownText(int slot);

// The layout's arithmetic, for the options of the current netgame:
// the height of the scroll box of `slot` whose box begins at y (below its
// label), by the room left to it and the later slots; the slider's start
// position and the value of a position; the value text of a slider.
int netpanelScrollBoxHeight(int slot, int y);
int netpanelSliderStart(const NetOption& option);
int netpanelSliderValue(const NetOption& option, int position);
// The text of a format from the data with one value: used as a format
// only when it holds exactly one integer conversion (and "%%"), else the
// text followed by the value.
std::string netpanelFormatValue(const char* format, long value);

void netpanelReset();
