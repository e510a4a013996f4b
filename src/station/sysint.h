// The star-system map of the stations: the map's pan and zoom.
// Stand-in until the module is built: pan and zoom record their
// arguments (tests read them). Listed under "Stand-ins" in
// docs/ARCHITECTURE.md.
#pragma once

#include <string>
#include <vector>

// The map turns by (dx, dy) each step while not (0, 0).
void sysintPan(int dx, int dy);
// Moves the map's camera by the factor of its distance.
void sysintZoom(float factor);

// "pan dx,dy" and "zoom f" in call order (tests).
std::vector<std::string>& sysintStandInCalls();
void sysintStandInReset();
