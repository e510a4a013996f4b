// The bridge views and the captain's log: a ship's bridge screen shown,
// the view rectangle of the player's bridge, and the captain's-log scene,
// in which the player's ship flies up to a point while the external
// camera films it and a message with its voice plays.
#pragma once

struct ShipRecord;

void intcaptlogRegisterOperations();

// The captain's-log scene (docaptainslog after its checks): the player's
// ship approaches a point in front of the other ship (or its own place),
// filmed by the ship named "External Camera", while the message plays;
// the seconds bound the first part. Nothing happens while a scene runs,
// and without the camera only a debug line is written.
void intcaptlogScene(ShipRecord* player, const char* speaker, const char* text, const char* voice,
                     int seconds, ShipRecord* other, float distance);
// 1 while a scene runs.
bool intcaptlogRunning();
// The scene guard back (tests).
void intcaptlogReset();
