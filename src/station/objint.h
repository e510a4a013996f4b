// The single-object view of the stations: its page-flip request and the
// camera's pan and zoom.
// Stand-in until the module is built: the page-flip request is kept, pan
// and zoom record their arguments (tests read them). Listed under
// "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <string>
#include <vector>

void objintSetPageFlip(int on);
int objintGetPageFlip();
// The camera circles the model by (dx, dy) each step while not (0, 0).
void objintPan(int dx, int dy);
// Moves the camera toward the model by the factor of its distance.
void objintZoom(float factor);

// "pan dx,dy" and "zoom f" in call order (tests).
std::vector<std::string>& objintStandInCalls();
void objintStandInReset();
