// Text output of the script windows: the current text style (font, text
// and highlight colours, flags), the text cursor of each window, word
// wrapping, printing into rectangles with optional shrinking of the font,
// and the output sink of script programs. Everything is drawn with the
// current font's functions of the text layer into the windows' buffers.
//
// Colours are kept as three 5-bit components and looked up in the inverse
// colour map when text is drawn, so a palette change in between is
// honoured. Printing operations put back the font they found.
#pragma once

#include "host/types.h"

// Text flags beside the ink colour in the low byte.
constexpr u32 kTextFlagShadow = 0x10000;         // black shadow right and down
constexpr u32 kTextFlagMono = 0x40000;           // monospaced
constexpr u32 kTextFlagTransparent = 0x2000000;  // a printed line leaves its background
constexpr u32 kDefaultTextFlags = 0x2010000;

constexpr int kJustifyLeft = 0;
constexpr int kJustifyRight = 1;
constexpr int kJustifyCentre = 2;
constexpr int kMaxTextLine = 255;  // characters of one drawn line

// ---- style --------------------------------------------------------------------

int windowSetFont(int font);  // remembers it and makes it current; 1
int windowGetFont();
void windowResetTextStyle();  // white text, the default flags
int windowSetTextFlags(u32 flags);
u32 windowGetTextFlags();
// Fractions 0.0-1.0 (others are held to that range); 1.
int windowSetTextColor(float r, float g, float b);
int windowSetHighlightColor(float r, float g, float b);
int windowGetTextColorIndex();
int windowGetHighlightColorIndex();
void windowShrinkFontToFit(int on);
void windowSetMinShrinkFont(int font);
bool windowShrinkEnabled();
int windowGetMinShrinkFont();
// The start-up's defaults: highlight yellow, the default flags, white text.
void windowTextDefaults();

// ---- cursor and script output ---------------------------------------------------

// The current window's cursor becomes (x, y) times its scale; 1, or 0
// without a current window.
int windowGotoXY(int x, int y);
// Prints at the current window's cursor (already scaled) in the text
// colour and flags; the cursor stays. 1, or 0 without a current window.
int windowScriptPrint(const char* text);

// ---- wrapping -------------------------------------------------------------------

// Lines the text needs at this width in the current font, each starting
// at x = indent; at least 1.
int windowCountWrappedLines(const char* text, int width, int indent);
// The lines (a newline stays at the end of its line); the first starts at
// x = indent, the others at 0. Null and 0 lines for a null or empty text.
// Free with windowFreeTextLines.
char** windowSplitText(const char* text, int width, int indent, int* count);
void windowFreeTextLines(char** lines, int count);

// ---- printing -------------------------------------------------------------------

// One line (its first n characters, at most 255) at (x, y) of a platform
// window, justified in width; nothing when its bottom would pass `bottom`.
// The drawn block is clipped to the window.
void windowDrawTextLine(int windowId, const char* text, int n, int width, int bottom, int x, int y,
                        u32 flags, int justification);
// The text word-wrapped into the rectangle; whole lines only. The number
// of lines (0 for a null text).
int windowPrintRectEx(int windowId, const char* text, int width, int height, int x, int y,
                      u32 flags, int justification, int extraSpacing);
int windowPrintRect(int windowId, const char* text, int width, int height, int x, int y, u32 flags,
                    int justification);
// In the current window, window pixels (not scaled): in the text colour
// without a shadow, or with the caller's flags.
int windowPrint(const char* text, int x, int y, int width, int height, int justification);
int windowPrintColor(const char* text, int x, int y, int width, int height, int justification,
                     u32 flags);
// At the current window's cursor, width times the scale, down to the
// window's bottom.
int windowPrintRectAtCursor(const char* text, int width, int justification);
// One line through the window drawing's print at (x, y) times the scale,
// shrinking the font first when shrinking is on.
int windowDrawText(const char* text, int width, int x, int y, u32 flags);
int windowDrawTextFont(const char* text, int width, int x, int y, u32 flags, int font);

// Puts the whole style back to its starting state (tests).
void wintextReset();
