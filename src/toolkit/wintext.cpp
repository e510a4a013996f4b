/*
 * Keeps one text style shared by the script windows and turns text into lines that are wrapped,
 * justified, clipped and copied into a window's buffer. Rectangle printing runs from
 * windowPrintRectEx, which splits the text and may shrink the font, to windowDrawTextLine, which
 * draws one line into a temporary image and copies its visible part. windowScriptPrint and
 * windowDrawText skip the wrapping and hand the text to wm_print. Measuring uses the text layer's
 * current font, so a font change between splitting and drawing would make the line breaks wrong.
 * Cursors belong to the window slots, not to the style.
 */
#include "toolkit/wintext.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/text.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "toolkit/window.h"

namespace {

// Components run from 0 to 31, the form windowRgbIndex is given.
struct Rgb5 {
    int r, g, b;
};

// The font here is the one chosen with windowSetFont. Shrinking calls text_set_font directly and
// leaves this field alone, so windowGetFont still reports the chosen font.
struct TextState {
    int font = 0;
    Rgb5 colour{31, 31, 31};
    Rgb5 highlight{31, 31, 0};
    u32 flags = kDefaultTextFlags;
    bool shrink = false;
    int minShrinkFont = 0;
};
TextState g_text;

Rgb5 fromFractions(float r, float g, float b) {
    return {windowFractionComponent(r), windowFractionComponent(g), windowFractionComponent(b)};
}

// The text layer's functions are reached through pointers that can be null; wrap and charWidth
// call them unchecked, so callers test here first.
bool haveTextFunctions() {
    return text_draw && text_height && text_width && text_char_width && text_spacing;
}

// The cast keeps characters above 127 from becoming negative where char is signed: -23 is passed
// as 233.
int charWidth(char c) { return text_char_width(static_cast<unsigned char>(c)); }

// The word wrap shared by the count and the split: calls line(start,
// length) for every line it breaks off and returns where the unbroken
// rest begins. Later lines start at x = nextIndent.
template <class LineFn>
const char* wrap(const char* text, int width, int indent, int nextIndent, LineFn line) {
    // With characters 9 wide, spacing 1, width 50 and no indent, "abc def" overflows at the e,
    // where x is 59. Stepping back gives x = 50 at the d, the space before it is found, and the
    // line is "abc". The rest, "def", is returned and not passed to line, so callers must deal
    // with it themselves.
    const char* start = text;
    const char* p = text;
    i64 x = indent;
    while (*p) {
        x += charWidth(*p);
        if (*p == '\n' && x <= width) {
            // breaks at p
        } else if (x <= width) {
            ++p;
            x += text_spacing();
            continue;
        } else {
            // Step back until the line fits; never behind the line's first
            // character, so a character wider than the width (or an indent
            // beyond it) still makes a line of one character.
            while (x > width && p > start) {
                // Takes off the character that did not fit, so x again stands for the text before
                // it.
                x -= charWidth(*p);
                --p;
            }
        }
        // Break at p: after it for a newline or the line's first
        // character; else before the last space between the line's second
        // character and p, or after p when there is none.
        const char* end = p + 1;
        // Either branch leaves end beyond start, so each pass uses up at least one character and
        // the loop ends. Without a space the word is cut: at width 50 in the font of the example
        // above, "abcdefgh" gives "abcde".
        if (*p != '\n' && p != start) {
            for (const char* q = p; q > start; --q)
                if (*q == ' ') {
                    end = q;
                    break;
                }
        }
        line(start, static_cast<int>(end - start));
        // Spaces at the break are dropped, and so are those after a newline; leading spaces of the
        // whole text stay.
        p = end;
        while (*p == ' ') ++p;
        start = p;
        x = nextIndent;
    }
    return start;
}

// The piece has no terminator of its own within the text, hence the extra byte. The copy is
// released with TRACKED_FREE.
char* copyLine(const char* start, int length) {
    char* line = static_cast<char*>(TRACKED_MALLOC(static_cast<size_t>(length) + 1));
    std::memcpy(line, start, static_cast<size_t>(length));
    line[length] = '\0';
    return line;
}

// Lines as the split makes them, in a vector (freed by the caller).
std::vector<char*> splitLines(const char* text, int width, int indent) {
    std::vector<char*> lines;
    if (!text || !*text || !haveTextFunctions()) return lines;
    const char* rest = wrap(text, width, indent, 0, [&](const char* start, int length) {
        lines.push_back(copyLine(start, length));
    });
    // An empty rest, as after a final newline, adds no line.
    if (*rest) lines.push_back(copyLine(rest, static_cast<int>(std::strlen(rest))));
    return lines;
}

void freeLines(std::vector<char*>& lines) {
    for (char* line : lines) TRACKED_FREE(line);
    lines.clear();
}

u32 colourFlags() { return static_cast<u32>(windowGetTextColorIndex()) | kTextFlagTransparent; }

}  // namespace

// ---- style ----------------------------------------------------------------------------

int windowSetFont(int font) {
    g_text.font = font;
    text_set_font(font);
    return 1;
}

int windowGetFont() { return g_text.font; }

// Unlike windowTextDefaults, this leaves the highlight colour as it is; neither touches the font
// or the shrink settings.
void windowResetTextStyle() {
    g_text.colour = {31, 31, 31};
    g_text.flags = kDefaultTextFlags;
}

int windowSetTextFlags(u32 flags) {
    g_text.flags = flags;
    return 1;
}

u32 windowGetTextFlags() { return g_text.flags; }

int windowSetTextColor(float r, float g, float b) {
    g_text.colour = fromFractions(r, g, b);
    return 1;
}

int windowSetHighlightColor(float r, float g, float b) {
    g_text.highlight = fromFractions(r, g, b);
    return 1;
}

// Looked up at each call rather than stored, so the index follows the inverse colour map of the
// moment.
int windowGetTextColorIndex() {
    return windowRgbIndex(g_text.colour.r, g_text.colour.g, g_text.colour.b);
}

int windowGetHighlightColorIndex() {
    return windowRgbIndex(g_text.highlight.r, g_text.highlight.g, g_text.highlight.b);
}

void windowShrinkFontToFit(int on) { g_text.shrink = on != 0; }
void windowSetMinShrinkFont(int font) { g_text.minShrinkFont = font; }
bool windowShrinkEnabled() { return g_text.shrink; }
int windowGetMinShrinkFont() { return g_text.minShrinkFont; }

void windowTextDefaults() {
    g_text.highlight = {31, 31, 0};
    g_text.flags = kDefaultTextFlags;
    g_text.colour = {31, 31, 31};
}

// ---- cursor and script output -----------------------------------------------------------

int windowGotoXY(int x, int y) {
    WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    // The scaled position is stored, so a later change of the window's scale does not move a
    // cursor already set.
    slot->cursorX = windowScaleCoord(x, slot->scaleX);
    slot->cursorY = windowScaleCoord(y, slot->scaleY);
    return 1;
}

// The colour index is added to the flags, so the flags must have a clear low byte or the sum would
// change the colour. A cursor past the right or bottom edge prints nothing, yet the result is
// still 1.
int windowScriptPrint(const char* text) {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    // The cursor was scaled when it was set.
    if (slot->cursorX < slot->width && slot->cursorY < slot->height)
        wm_print(slot->windowId, text, 0, slot->cursorX, slot->cursorY,
                 static_cast<u32>(windowGetTextColorIndex()) + g_text.flags);
    return 1;
}

// ---- wrapping ---------------------------------------------------------------------------

int windowCountWrappedLines(const char* text, int width, int indent) {
    // Starts at 1 for the rest that wrap does not report, even an empty one: "ab" with a final
    // newline counts as 2, while windowSplitText gives 1 line for it.
    int count = 1;
    if (text && haveTextFunctions())
        wrap(text, width, indent, indent, [&](const char*, int) { ++count; });
    return count;
}

char** windowSplitText(const char* text, int width, int indent, int* count) {
    std::vector<char*> lines = splitLines(text, width, indent);
    // Set before the early return, so an empty result also reports 0. The caller needs this count
    // again to free the lines.
    if (count) *count = static_cast<int>(lines.size());
    if (lines.empty()) return nullptr;
    auto** array = static_cast<char**>(TRACKED_MALLOC(lines.size() * sizeof(char*)));
    std::copy(lines.begin(), lines.end(), array);
    return array;
}

void windowFreeTextLines(char** lines, int count) {
    if (!lines) return;
    for (int i = 0; i < count; ++i) TRACKED_FREE(lines[i]);
    TRACKED_FREE(lines);
}

// ---- printing ---------------------------------------------------------------------------

void windowDrawTextLine(int windowId, const char* text, int n, int width, int bottom, int x, int y,
                        u32 flags, int justification) {
    WinRecord* window = wm_get(windowId);
    if (!text || !window || !window->buffer || !haveTextFunctions()) return;
    // The bottom is exclusive: a font 10 high at y = 90 is drawn for bottom 100, at y = 91 it is
    // not. The sum is made in 64 bits so that a large y cannot overflow.
    if (static_cast<i64>(y) + text_height() > bottom) return;  // no partial lines

    char line[kMaxTextLine + 1];
    // A negative n counts as 0, and reading stops at n characters or the terminator, so text need
    // not be terminated within n.
    const size_t length = strnlen(text, static_cast<size_t>(std::clamp(n, 0, kMaxTextLine)));
    std::memcpy(line, text, length);
    line[length] = '\0';
    int tw = text_width(line), th = text_height();
    if (tw <= 0 || th <= 0) return;
    // The shadow falls one pixel right and down, so the image needs one more column and row.
    if (flags & kTextFlagShadow) ++tw, ++th;
    std::vector<u8> image(static_cast<size_t>(tw) * static_cast<size_t>(th), 0);
    text_draw(image.data(), line, tw, tw, flags);

    // The visible columns of the image and where they go.
    i64 column = 0, visible = std::min(tw, width), left = x;
    if (justification == kJustifyRight) {
        if (tw > width) {
            column = tw - width;
        } else {
            left += width - tw;
            visible = tw;
        }
    } else if (justification == kJustifyCentre) {
        if (tw > width) {
            column = (tw - width) / 2;
        } else {
            left += (width - tw) / 2;
            visible = tw;
        }
    }
    i64 row = 0, rows = th, top = y;
    // Clipped to the window on every side.
    if (left < 0) {
        // Columns left of the window are skipped in the image as well: 60 columns at left = -15
        // become 45, starting at column 15. The rows are treated the same way.
        column -= left;
        visible += left;
        left = 0;
    }
    if (top < 0) {
        row -= top;
        rows += top;
        top = 0;
    }
    visible = std::min<i64>(visible, window->width - left);
    rows = std::min<i64>(rows, window->height - top);
    // Must come before the pointers are formed, since a line wholly outside would give offsets
    // beyond the image or the buffer.
    if (visible <= 0 || rows <= 0) return;
    // The image has rows of tw bytes and the window rows of window->width bytes, so each side is
    // stepped by its own width.
    const u8* from = image.data() + row * tw + column;
    u8* to = window->buffer + top * window->width + left;
    if (flags & kTextFlagTransparent)
        blit_copy_trans(from, static_cast<int>(visible), static_cast<int>(rows), tw, to,
                        window->width);
    else
        blit_copy(from, static_cast<int>(visible), static_cast<int>(rows), tw, to, window->width);
}

int windowPrintRectEx(int windowId, const char* text, int width, int height, int x, int y,
                      u32 flags, int justification, int extraSpacing) {
    if (!text || !haveTextFunctions()) return 0;
    const FontScope scope;
    const int font = scope.previous();
    // Taken before any shrinking, because the centring below needs the height of the original
    // font.
    const int lineHeight = text_height();
    std::vector<char*> lines = splitLines(text, width, 0);
    if (g_text.shrink && lines.size() > 1) {
        // Lower numbers are tried as smaller fonts, down to and including the minimum: from font 3
        // with minimum 1, fonts 2 and 1. The first that puts the text on one line is kept.
        for (int smaller = font - 1; smaller >= g_text.minShrinkFont && lines.size() > 1;
             --smaller) {
            text_set_font(smaller);
            freeLines(lines);
            lines = splitLines(text, width, 0);
        }
        // No font gave a single line, so the text is wrapped in the original font rather than in
        // the smallest.
        if (lines.size() > 1) {
            text_set_font(font);
            freeLines(lines);
            lines = splitLines(text, width, 0);
        }
    }
    i64 top = y;
    // A smaller font stays centred in the line; the rectangle's bottom
    // moves down with it.
    if (lines.size() == 1) top += (lineHeight - text_height()) / 2;
    const int bottom = static_cast<int>(std::clamp<i64>(top + height, INT32_MIN, INT32_MAX));
    const i64 step = static_cast<i64>(text_height()) + extraSpacing;
    for (size_t i = 0; i < lines.size(); ++i) {
        const i64 lineY = top + static_cast<i64>(i) * step;
        // Such a line cannot be passed on as an int; it is skipped but still counted.
        if (lineY < INT32_MIN || lineY > INT32_MAX) continue;
        windowDrawTextLine(windowId, lines[i], static_cast<int>(std::strlen(lines[i])), width,
                           bottom, x, static_cast<int>(lineY), flags, justification);
    }
    // Read before freeLines empties the vector. It includes lines that were left out for lack of
    // height.
    const int count = static_cast<int>(lines.size());
    freeLines(lines);
    return count;
}

int windowPrintRect(int windowId, const char* text, int width, int height, int x, int y, u32 flags,
                    int justification) {
    return windowPrintRectEx(windowId, text, width, height, x, y, flags, justification, 0);
}

int windowPrint(const char* text, int x, int y, int width, int height, int justification) {
    return windowPrintColor(text, x, y, width, height, justification, colourFlags());
}

int windowPrintColor(const char* text, int x, int y, int width, int height, int justification,
                     u32 flags) {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    windowPrintRect(slot->windowId, text, width, height, x, y, flags, justification);
    return 1;
}

int windowPrintRectAtCursor(const char* text, int width, int justification) {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    // The full window height is passed from the cursor down: with height 200 and the cursor at 150
    // the bottom is 350, and windowDrawTextLine clips what passes the window's edge.
    windowPrintRect(slot->windowId, text, windowScaleCoord(width, slot->scaleX), slot->height,
                    slot->cursorX, slot->cursorY, colourFlags(), justification);
    return 1;
}

int windowDrawText(const char* text, int width, int x, int y, u32 flags) {
    const WindowSlot* slot = windowCurrentUsed();
    if (!slot) return 0;
    if (!text || !haveTextFunctions()) return 1;
    // The font is shrunk one step at a time until the text fits or the minimum is reached. Unlike
    // windowPrintRectEx, the smallest font is kept when the text is still too wide. The width is
    // compared unscaled, while x and y are scaled below.
    const FontScope font;
    if (g_text.shrink)
        for (int smaller = font.previous();
             text_width(text) > width && smaller > g_text.minShrinkFont;)
            text_set_font(--smaller);
    const int left = windowScaleCoord(x, slot->scaleX), top = windowScaleCoord(y, slot->scaleY);
    // The window drawing refuses lines that start outside the window or
    // reach past it (unless told to cut them); a width beyond the window
    // is held just past it, which keeps that answer without overflowing.
    if (left < slot->width && top < slot->height)
        wm_print(slot->windowId, text, std::min(width, slot->width + 1), left, top, flags);
    return 1;
}

int windowDrawTextFont(const char* text, int width, int x, int y, u32 flags, int font) {
    // The given font is current while windowDrawText runs, so any shrinking starts from it.
    const FontScope scope(font);
    return windowDrawText(text, width, x, y, flags);
}

// Only the stored style is reset; the text layer's current font stays until the next
// windowSetFont.
void wintextReset() { g_text = TextState{}; }
