// The calls that the network's stand-ins received (the modules that later
// issues build: services, hand-over, players, set-up screens, chat), one
// line each in the order made, e.g. "netfaceConfirmConnect" or
// "networkDoCallback 3 Bob". For tests; listed with the stand-ins in
// docs/ARCHITECTURE.md.
#pragma once

#include <string>
#include <vector>

void netStandInRecord(std::string line);
const std::vector<std::string>& netStandInCalls();
// Whether a call was recorded (a line equal to `line`).
bool netStandInCalled(const std::string& line);
void netStandInReset();
