// The credits: pictures from a list, in random order, dissolving into one
// another, with credit lines scrolling up over them and the music's level
// changing as time passes; a modal loop with the game paused and the
// script interpreter stopped, until the text has scrolled away, a final
// hold has run out or the player presses Esc. Then the picture dissolves
// to black while the music fades out.
//
// Files (through the file database, each name joined to the directory
// with a backslash): the picture list, one picture file name a line, and
// the credits text, one credit line a line; lines are read up to 511
// characters and cut at the first line feed or carriage return.
//
// A credit line may begin with a directive block, '@' directives '@' text,
// the directives "key:value" separated by '#' (at most 63 characters):
// "clr" the colour "r,g,b" (0-31 each), "fon" the font, "jfy" the
// justification ("rgt" right, "ctr" centred, anything else left), "hld"
// the final hold in ms (only the first counts); other keys are ignored, and
// a segment without a colon makes the whole line, block and all, plain
// text. Directives hold from their line on. In the text, '|' splits the
// line into a left-justified left half and a right-justified right half,
// '^' into a right-justified left half and a left-justified right half, '~'
// into two centred halves; they are looked for in that order and nest.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

constexpr int kCreditsFont = 101;
constexpr int kCreditsSpeed = 30;             // pixels per second
constexpr int kCreditsLineRows = 26;          // the line buffer's height
constexpr int kCreditsDissolvePixels = 3000;  // per step
constexpr u32 kCreditsDissolveStride = 296323;

// Justification codes.
constexpr int kCreditsLeft = 0;
constexpr int kCreditsRight = 1;
constexpr int kCreditsCentre = 2;

// Runs the sequence: each picture held for holdMs after its dissolve, the
// files in `directory`, the music started at musicLevel (its changes
// count from base 5 when the level is 5 or more, else from base 1).
void creditsRun(int holdMs, const char* directory, const char* textFile, const char* listFile,
                int musicLevel);

// ---- the parts of the sequence, for tests ----

// The font, colour and justification in force.
struct CreditsStyle {
    int font = kCreditsFont;
    int red = 31, green = 31, blue = 31;
    int justify = kCreditsLeft;
};

// Applies the line's directive block to the style and returns the text to
// show; *holdMs gets the block's hold, or -1.
std::string creditsApplyDirectives(const std::string& line, CreditsStyle* style, int* holdMs);

// A piece of a line after its splits, with the box it is justified in.
struct CreditsPiece {
    std::string text;
    int x = 0;
    int width = 0;
    int justify = kCreditsLeft;
};
std::vector<CreditsPiece> creditsSplitLine(const std::string& text, int x, int width, int justify);

// The music level after `level`, counting from base 1 or 5.
int creditsNextMusicLevel(int base, int level);

// One dissolve step: up to 3000 more pixels of `next` copied into
// `current` (both `size` pixels) in the scattered order of the stride;
// true once every pixel has been copied.
struct CreditsDissolve {
    u32 next = 0;    // the next pixel index
    u32 copied = 0;  // pixels copied so far
};
bool creditsDissolveStep(CreditsDissolve* dissolve, u8* current, const u8* next, u32 size);

// The scrolling text: the lines, the first still on screen and its y, the
// style at that line, the time of the last move and the final hold.
struct CreditsScroll {
    std::vector<std::string> lines;
    int first = 0;
    int firstY = 0;
    CreditsStyle saved;
    u32 lastMove = 0;
    u32 carry = 0;  // thousandths of a pixel not yet moved
    bool holdBegun = false;
    u32 holdEnd = 0;
};
// The scroll at its start: the text entering at the bottom of a window of
// that height, moving from `now`.
CreditsScroll creditsStartScroll(std::vector<std::string> lines, int windowHeight, u32 now);
// One pass: draws the lines on screen into the window's pixels (pitch =
// width) through the line buffer, then moves the text (unless a final hold
// has begun). True when every line has left the screen.
bool creditsDrawText(CreditsScroll* scroll, u8* window, int width, int height,
                     std::vector<u8>* lineBuffer, u32 now);

// What the last run did (tests): the pictures it loaded, in order, and the
// music levels it set with their times.
struct CreditsRunRecord {
    std::vector<std::string> pictures;
    std::vector<int> musicLevels;
    std::vector<u32> musicTimes;
};
const CreditsRunRecord& creditsLastRun();
void creditsModuleReset();
