// The single-object view of the stations: its page-flip request, the
// camera's pan and zoom, and the view opened over a ship with its frame
// step.
// Stand-in until the module is built: the page-flip request is kept, pan
// and zoom record their arguments (tests read them); the view records its
// opening and closing, keeps its hooks and at every frame step runs the
// before-draw hook and then the after-frame hook, drawing nothing itself.
// Listed in docs/STANDINS.md.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

struct ShipRecord;
struct ShipResource;

// The palette byte of a record's polygons (highlighted 0 or 1).
using ObjintColourFunction = u8 (*)(const ShipResource* record, int highlighted);
using ObjintHook = void (*)();

// Opens the view at (x, y) of the current window, width x height pixels,
// on the owner's model, with the caller's records (picked parts come back
// as their indexes). Null hooks are skipped.
void objintOpen(ShipRecord* owner, ShipResource** records, int count, int x, int y, int width,
                int height, u8 colour, ObjintColourFunction colourFunction, ObjintHook afterFrame,
                ObjintHook beforeDraw);
// The frame step, once per pass of a screen's loop; `selection` (may be
// null) carries a request in and a picked index out. The new state.
int objintPickResource(ShipResource** records, int count, int* selection);
// Ends the view.
void objintClose(ShipResource** records, int count);
bool objintIsOpen();
// The highlight colour and mode of picked parts; (-1, -1) for none.
void objintSetHighlight(int colour, int mode);
void objintDefaultHighlight();  // colour 144, mode 1

void objintSetPageFlip(int on);
int objintGetPageFlip();
// The camera circles the model by (dx, dy) each step while not (0, 0).
void objintPan(int dx, int dy);
// Moves the camera toward the model by the factor of its distance.
void objintZoom(float factor);

// "pan dx,dy", "zoom f", "open x,y,w,h", "close", "highlight c,m" in call
// order (tests).
std::vector<std::string>& objintStandInCalls();
void objintStandInReset();
