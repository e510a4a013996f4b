// The two pictures of the network set-up that are not screens of their
// own: the banner shown while a modem link connects, and a ship's damage
// picture on the ship screen.
#pragma once

#include "host/types.h"

constexpr u32 kBannerTimeoutMs = 60000;
constexpr int kEscKeyCode = 27;
// Texts of "zor_".
constexpr int kTextBannerTitle = 405;
constexpr int kTextBannerHint = 406;
constexpr int kTextBannerCancelled = 407;
constexpr int kTextBannerTimedOut = 594;

// Shows the window "wait banner" (FLC animations held on their first
// frame) until the COMM driver reports the connection (0), Esc is pressed
// or 60000 ms of the host clock pass (1, with the reason's text of "zor_"
// in `reason`). Each pass runs the network's pass hook too.
int waitBanner(char* reason, int size);
// Draws the damage picture of a ship ("ships/<dir>/damage/<dir>.pcx", the
// class directory of the load name's catalogue entry) into the current
// window at (x, y), scaled to width x height (0 keeps the picture's own),
// shaded by the 15-bit colour; a picture that cannot be loaded leaves the
// box black. Clipped to the window.
void netfaceDrawDamagePicture(const char* loadName, int x, int y, int width, int height,
                              u32 colour);
