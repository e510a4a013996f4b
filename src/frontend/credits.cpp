#include "frontend/credits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "frontend/hooks.h"
#include "host/clock.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "media/flic.h"
#include "media/music.h"
#include "script/intrpret.h"
#include "shell/gamefile.h"
#include "shell/pcx.h"
#include "shell/settings.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr u32 kWindowFlags = 20;  // modal, above the others
constexpr size_t kLineChars = 511;
constexpr size_t kDirectiveChars = 63;
constexpr u32 kTextFlags = 0x2010000;  // a shadow, the background left as it is
constexpr u32 kFirstMusicChangeMs = 90000;
constexpr u32 kLaterMusicChangeMs = 30000;

CreditsRunRecord g_record;

// ---- files ----

std::string joined(const char* directory, const std::string& name) {
    if (!directory || !*directory) return name;
    return std::string(directory) + "\\" + name;
}

// The lines of a text file, each cut at its first line feed, carriage
// return or zero byte. Every line read is kept, also a last one without a
// line end. False when the file cannot be read or holds no line.
bool readLines(const std::string& path, std::vector<std::string>* lines) {
    lines->clear();
    const bool opened = readTextLines(path.c_str(), kLineChars, [&](std::string& line) {
        line.resize(std::strcspn(line.c_str(), "\n\r"));
        lines->push_back(std::move(line));
        return true;
    });
    return opened && !lines->empty();
}

// ---- directives ----

bool sameNoCase(std::string_view a, std::string_view b) { return host::equalNoCase(a, b); }

int clampColour(int v) { return v < 0 ? 0 : v > 31 ? 31 : v; }

// Applies one "key:value" directive.
void applyDirective(std::string_view key, const std::string& value, CreditsStyle* style,
                    int* holdMs) {
    if (sameNoCase(key, "clr")) {
        int r = 0, g = 0, b = 0;
        if (std::sscanf(value.c_str(), "%d,%d,%d", &r, &g, &b) != 3) return;
        style->red = clampColour(r);
        style->green = clampColour(g);
        style->blue = clampColour(b);
    } else if (sameNoCase(key, "fon")) {
        int font = 0;
        if (std::sscanf(value.c_str(), "%d", &font) == 1) style->font = font;
    } else if (sameNoCase(key, "jfy")) {
        style->justify = value == "rgt"   ? kCreditsRight
                         : value == "ctr" ? kCreditsCentre
                                          : kCreditsLeft;
    } else if (sameNoCase(key, "hld")) {
        int ms = 0;
        if (std::sscanf(value.c_str(), "%d", &ms) == 1 && *holdMs < 0) *holdMs = ms < 0 ? 0 : ms;
    }
}

// ---- drawing ----

int textWidthOf(const std::string& text) { return text_width ? text_width(text.c_str()) + 2 : 0; }

// Draws a piece into the line buffer at its justified place, then copies
// the buffer onto the window skipping colour 0, clipped to the window.
void drawPiece(const CreditsPiece& piece, u8 colour, int y, u8* window, int width, int height,
               std::vector<u8>* lineBuffer) {
    if (piece.text.empty() || !text_draw || !text_height) return;
    const int lineHeight = text_height();
    // A font taller than the line buffer is drawn whole into a taller
    // scratch line and clipped to the buffer's rows when it is copied.
    const int rows = std::max(kCreditsLineRows, lineHeight + 2);
    lineBuffer->assign(static_cast<size_t>(width) * rows, 0);
    const int textWidth = textWidthOf(piece.text);
    int x = piece.x;
    if (piece.justify == kCreditsCentre) x = piece.x + (piece.width - textWidth) / 2;
    if (piece.justify == kCreditsRight) x = piece.x + piece.width - textWidth;
    if (x < 0) x = 0;
    // One column is left for the shadow.
    const int room = width - 1 - x;
    if (room <= 0) return;
    text_draw(lineBuffer->data() + x, piece.text.c_str(), room, width, kTextFlags | colour);
    const int shown = std::min(kCreditsLineRows, lineHeight + 2);
    const int top = std::max(0, y);
    const int bottom = std::min(height, y + shown);
    if (bottom <= top) return;
    blit_copy_trans(lineBuffer->data() + static_cast<size_t>(top - y) * width, width, bottom - top,
                    width, window + static_cast<size_t>(top) * width, width);
}

u8 paletteColour(const CreditsStyle& style) {
    return color_inverse_map[(style.red << 10) | (style.green << 5) | style.blue];
}

// ---- the run ----

// What the sequence set up, for taking it down again.
struct CreditsScreen {
    int window = -1;
    u8* windowPixels = nullptr;
    std::vector<u8> lineBuffer;
    std::vector<std::string> pictures;
    std::vector<std::string> text;
    u8* current = nullptr;  // the picture on screen (the first picture's buffer)
    int width = 0, height = 0;
    u32 size = 0;
};

// Undoes the set-up of a sequence that could not start.
void abandonScreen(CreditsScreen* s) {
    if (s->current) TRACKED_FREE(s->current);
    s->current = nullptr;
    if (s->window >= 0) wm_delete(s->window);
    s->window = -1;
    color_pop_palette();
}

// Copies the picture on screen into the window.
void showPicture(const CreditsScreen& s) {
    blit_copy(s.current, std::min(s.width, kWindowWidth), std::min(s.height, kWindowHeight),
              s.width, s.windowPixels, kWindowWidth);
}

// One pass of a loop: the picture, the text, the window on screen. True
// when the text is finished.
bool drawPass(CreditsScreen* s, CreditsScroll* scroll) {
    showPicture(*s);
    const bool finished = creditsDrawText(scroll, s->windowPixels, kWindowWidth, kWindowHeight,
                                          &s->lineBuffer, host::ticks());
    wm_draw(s->window);
    return finished;
}

// A picture of the list that can dissolve in: its pixels, or null when it
// does not load or its size is not the first picture's (there is nothing
// to dissolve it into then), with a debug line.
u8* loadNextPicture(const CreditsScreen& s, const std::string& path) {
    int width = 0, height = 0;
    u8* pixels = pictureLoad(path.c_str(), &width, &height);
    if (!pixels) {
        debug_printf("Couldn't find file %s\n", path.c_str());
        return nullptr;
    }
    if (width != s.width || height != s.height) {
        debug_printf("Credits: %s is %d x %d, not %d x %d: skipped\n", path.c_str(), width, height,
                     s.width, s.height);
        TRACKED_FREE(pixels);
        return nullptr;
    }
    g_record.pictures.push_back(path);
    return pixels;
}

enum class Outcome { Go, End };

// Dissolves the picture on screen into `next`, a pass per step.
Outcome dissolveInto(CreditsScreen* s, CreditsScroll* scroll, const u8* next) {
    CreditsDissolve dissolve;
    for (;;) {
        const bool done = creditsDissolveStep(&dissolve, s->current, next, s->size);
        // Whatever the stride, the new picture is whole once it is done.
        if (done) std::memcpy(s->current, next, s->size);
        const bool finished = drawPass(s, scroll);
        if (finished || inputNextIsEscape()) return Outcome::End;
        if (done) return Outcome::Go;
    }
}

// Holds the picture on screen for holdMs.
Outcome holdPicture(CreditsScreen* s, CreditsScroll* scroll, int holdMs) {
    const u32 start = host::ticks();
    while (host::ticks() - start < static_cast<u32>(holdMs > 0 ? holdMs : 0)) {
        const bool finished = drawPass(s, scroll);
        if (finished || inputNextIsEscape()) return Outcome::End;
    }
    return Outcome::Go;
}

// The closing dissolve to black with the music fading out.
void closeToBlack(CreditsScreen* s, CreditsScroll* scroll) {
    const int volume = musicGetVolume();
    int level = volume;
    const int fadeStep =
        s->size ? static_cast<int>(i64(kCreditsDissolvePixels) * volume / s->size) : volume;
    std::vector<u8> black(s->size, 0);
    CreditsDissolve dissolve;
    bool done = false;
    while (!done) {
        done = creditsDissolveStep(&dissolve, s->current, black.data(), s->size);
        if (done) std::memcpy(s->current, black.data(), s->size);
        level = std::max(0, level - fadeStep);
        musicSetVolume(level);
        drawPass(s, scroll);
        inputNextEvent();  // the frame tick services the fading music
    }
    musicStop();
    musicSetVolume(volume);
    showPicture(*s);
    wm_draw(s->window);
}

void recordMusic(int level) {
    g_record.musicLevels.push_back(level);
    g_record.musicTimes.push_back(host::ticks());
}

void runSequence(CreditsScreen* s, int holdMs, const char* directory, int musicLevel) {
    const int base = musicLevel >= 5 ? 5 : 1;
    CreditsScroll scroll = creditsStartScroll(std::move(s->text), kWindowHeight, host::ticks());
    debug_printf("Music play returned %d\n", musicStart(musicLevel));
    int level = musicLevel;
    recordMusic(level);
    u32 nextMusic = host::ticks() + kFirstMusicChangeMs;
    const std::vector<u8> black(s->size, 0);

    size_t entry = 0;
    for (;;) {
        const u8* next = black.data();
        u8* loaded = nullptr;
        if (!scroll.holdBegun) {
            loaded = loadNextPicture(*s, joined(directory, s->pictures[entry]));
            next = loaded;
        }
        // A picture that did not load is skipped: the one on screen stays
        // for a pass.
        Outcome dissolved = Outcome::Go;
        if (next)
            dissolved = dissolveInto(s, &scroll, next);
        else if (drawPass(s, &scroll) || inputNextIsEscape())
            dissolved = Outcome::End;
        if (loaded) TRACKED_FREE(loaded);
        if (dissolved == Outcome::End) break;
        entry = (entry + 1) % s->pictures.size();

        const u32 now = host::ticks();
        if (scroll.holdBegun && static_cast<i32>(now - scroll.holdEnd) >= 0) break;
        if (static_cast<i32>(now - nextMusic) >= 0) {
            nextMusic = now + static_cast<u32>(holdMs > 0 ? holdMs : 0) + kLaterMusicChangeMs;
            level = creditsNextMusicLevel(base, level);
            musicSetLevel(level);
            recordMusic(level);
        }
        if (!scroll.holdBegun && holdPicture(s, &scroll, holdMs) == Outcome::End) break;
    }
    closeToBlack(s, &scroll);
}

}  // namespace

std::string creditsApplyDirectives(const std::string& line, CreditsStyle* style, int* holdMs) {
    *holdMs = -1;
    if (line.empty() || line[0] != '@') return line;
    const size_t close = line.find('@', 1);
    if (close == std::string::npos) return line;
    const std::string block = line.substr(1, close - 1);
    const std::string text = line.substr(close + 1);
    if (block.size() > kDirectiveChars) {
        debug_printf("Credits: directive block of %zu characters ignored\n", block.size());
        return text;
    }
    size_t start = 0;
    while (start <= block.size()) {
        size_t end = block.find('#', start);
        if (end == std::string::npos) end = block.size();
        const std::string segment = block.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) continue;
        const size_t colon = segment.find(':');
        if (colon == std::string::npos) return line;
        applyDirective(std::string_view(segment).substr(0, colon), segment.substr(colon + 1), style,
                       holdMs);
    }
    return text;
}

std::vector<CreditsPiece> creditsSplitLine(const std::string& text, int x, int width, int justify) {
    struct Split {
        char mark;
        int left, right;  // the halves' justifications
    };
    static constexpr Split kSplits[] = {{'|', kCreditsLeft, kCreditsRight},
                                        {'^', kCreditsRight, kCreditsLeft},
                                        {'~', kCreditsCentre, kCreditsCentre}};
    for (const Split& split : kSplits) {
        const size_t at = text.find(split.mark);
        if (at == std::string::npos) continue;
        const int half = width / 2;
        std::vector<CreditsPiece> pieces =
            creditsSplitLine(text.substr(0, at), x, half, split.left);
        std::vector<CreditsPiece> rest =
            creditsSplitLine(text.substr(at + 1), x + half, width - half, split.right);
        pieces.insert(pieces.end(), rest.begin(), rest.end());
        return pieces;
    }
    return {CreditsPiece{text, x, width, justify}};
}

int creditsNextMusicLevel(int base, int level) {
    switch (base - level) {
        case 0:
            return base + 2;
        case -1:
            return base + 3;
        case -3:
            return base + 2;
        default:
            return base + 1;
    }
}

bool creditsDissolveStep(CreditsDissolve* d, u8* current, const u8* next, u32 size) {
    if (size == 0) return true;
    for (int n = 0; n < kCreditsDissolvePixels && d->copied < size; ++n) {
        // The index wraps modulo the size, so a picture smaller than the
        // stride is covered too.
        d->next %= size;
        current[d->next] = next[d->next];
        d->next = static_cast<u32>((u64(d->next) + kCreditsDissolveStride) % size);
        ++d->copied;
    }
    return d->copied >= size;
}

CreditsScroll creditsStartScroll(std::vector<std::string> lines, int windowHeight, u32 now) {
    CreditsScroll s;
    s.lines = std::move(lines);
    s.firstY = windowHeight - 1;
    s.lastMove = now;
    return s;
}

bool creditsDrawText(CreditsScroll* s, u8* window, int width, int height,
                     std::vector<u8>* lineBuffer, u32 now) {
    const FontScope font;
    CreditsStyle style = s->saved;
    int y = s->firstY;
    for (size_t i = static_cast<size_t>(s->first); i < s->lines.size(); ++i) {
        // A line that starts at or below the bottom is not reached yet: its
        // directives wait until it shows.
        if (y >= height) break;
        int holdMs = -1;
        const std::string text = creditsApplyDirectives(s->lines[i], &style, &holdMs);
        if (holdMs >= 0 && !s->holdBegun) {
            s->holdBegun = true;
            s->holdEnd = now + static_cast<u32>(holdMs);
        }
        if (i == static_cast<size_t>(s->first)) s->saved = style;
        text_set_font(style.font);
        const int step = (text_height ? text_height() : 0) + 2;
        const u8 colour = paletteColour(style);
        for (const CreditsPiece& piece : creditsSplitLine(text, 0, width, style.justify))
            drawPiece(piece, colour, y, window, width, height, lineBuffer);
        if (i == static_cast<size_t>(s->first) && y + step < 1) {
            // Gone above the top: the next pass starts below it.
            ++s->first;
            s->firstY += step;
        }
        y += step;
    }
    if (!s->holdBegun) {
        // Whole pixels move; the part of a pixel left over carries to the
        // next pass, exactly.
        const u64 units = u64(kCreditsSpeed) * (now - s->lastMove) + s->carry;
        s->firstY -= static_cast<int>(units / 1000);
        s->carry = static_cast<u32>(units % 1000);
        s->lastMove = now;
    }
    return static_cast<size_t>(s->first) >= s->lines.size();
}

void creditsRun(int holdMs, const char* directory, const char* textFile, const char* listFile,
                int musicLevel) {
    g_record = CreditsRunRecord{};
    CreditsScreen s;
    color_push_palette();
    s.window = wm_create(0, 0, kWindowWidth, kWindowHeight, color_inverse_map[0], kWindowFlags);
    if (s.window < 0) {
        debug_printf("Credits: no window\n");
        abandonScreen(&s);
        return;
    }
    s.windowPixels = wm_get_buffer(s.window);

    const std::string listPath = joined(directory, listFile ? listFile : "");
    if (!readLines(listPath, &s.pictures)) {
        debug_printf("Couldn't find file %s\n", listPath.c_str());
        abandonScreen(&s);
        return;
    }
    // Every position swaps with one drawn from the C runtime's generator.
    const int count = static_cast<int>(s.pictures.size());
    for (int i = 0; i < count; ++i) std::swap(s.pictures[i], s.pictures[crtRand() % count]);
    const std::string textPath = joined(directory, textFile ? textFile : "");
    if (!readLines(textPath, &s.text)) {
        debug_printf("Couldn't find file %s\n", textPath.c_str());
        abandonScreen(&s);
        return;
    }
    const std::string firstPath = joined(directory, s.pictures[0]);
    s.current = pictureLoad(firstPath.c_str(), &s.width, &s.height);
    if (!s.current) {
        debug_printf("Couldn't find file %s\n", firstPath.c_str());
        abandonScreen(&s);
        return;
    }
    s.size = static_cast<u32>(s.width) * static_cast<u32>(s.height);

    color_set_black_palette();
    u8 keep[256] = {};
    keep[0] = keep[255] = 1;
    color_build_inverse_map(pictureGetPalette(), keep);
    wm_fill(s.window, 0, 0, kWindowWidth, kWindowHeight, color_inverse_map[0]);
    wm_show(s.window);
    frontendGameHooks().pause(1);
    mouse_hide();
    flicFirstFrameOnly();
    interpretSetEnabled(0);
    color_set_palette(color_get_table_palette());
    std::memset(s.current, 0, s.size);

    runSequence(&s, holdMs, directory, musicLevel);

    TRACKED_FREE(s.current);
    color_set_black_palette();
    color_pop_palette();
    wm_delete(s.window);
    frontendGameHooks().pause(0);
    interpretSetEnabled(1);
    if (optionsTestFlag(kOptAnims)) flicAllFrames();
    color_set_palette(color_get_table_palette());
    mouse_show();
}

const CreditsRunRecord& creditsLastRun() { return g_record; }

void creditsModuleReset() { g_record = CreditsRunRecord{}; }
