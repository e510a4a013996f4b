// The calls that the network's stand-ins received (the modules that later
// issues build: the set-up screens, chat), one line each in the order
// made, e.g. "netfaceConfirmConnect". For tests; listed with the stand-ins
// in docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

void netStandInRecord(std::string line);
const std::vector<std::string>& netStandInCalls();
// Whether a call was recorded (a line equal to `line`).
bool netStandInCalled(const std::string& line);
void netStandInReset();
