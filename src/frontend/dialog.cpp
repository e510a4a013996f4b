/*
 * Builds and runs branching conversations. Building calls push a level on a small stack and append
 * replies and options to it; sayEnd then hands the top level to sayRun, which alternates
 * executeReply (media, then the wait or the option window) with sayExecuteOption until an option
 * leads nowhere or the talk is quit. One state object, g_say, holds the levels, the window
 * settings and the open option window. A level must be started before replies are added, and a
 * reply before its options. The media of a picked option is left pending for the next
 * executeReply. Message boxes share the settings and the drawing helpers.
 */
#include "frontend/dialog.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "frontend/dialogmedia.h"
#include "frontend/hooks.h"
#include "frontend/message.h"
#include "host/clock.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/button.h"
#include "krx/ui/dialog.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "media/movie.h"
#include "media/sound.h"
#include "net/network.h"
#include "script/intrpret.h"
#include "shell/event.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "station/systems.h"
#include "toolkit/mousemgr.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

using Text = std::optional<std::string>;

constexpr int kDefaultMargin = 7;
constexpr int kDefaultSpacing = 5;
// sayEnd tries again after this delay while another interface is still closing.
constexpr int kRetryMs = 50;
constexpr u32 kBoxFlags = 37;  // inherited flags, on top, drawn through its blit in composition
constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 480;
constexpr int kAutoWidth = 300;    // of 640
constexpr int kAutoOptionY = 320;  // of 480
// An option takes at most this many lines in its window; a longer one ends in a continuation mark
// and shows its whole text in a popup under the pointer.
constexpr int kMaxOptionLines = 2;
constexpr int kDefaultGrey = 8;  // the windows' colour, RGB15 (8, 8, 8)
constexpr const char* kMissingMediaLine = "mmDialogOption:  invalid filename passed.\n";

// One answer to a reply. kind decides which of procedure and target counts. top and height are
// window rows written by drawOptions, so they are current just for the options it last drew.
struct DialogOption {
    Text text;
    char media[kMediaNameSize] = {};
    u32 procedure = 0;  // kind 1
    Text target;        // kind 2
    int kind = 0;
    int top = 0, height = 0;
    int score = 0;
    i16 font = 0, justification = 0;
};

// One speech with its answers. Title, font and justification are taken from the settings when the
// reply is added, so later changes of the settings leave it as it is. kept is the index of the
// first option shown when its window last closed, and the list reopens there.
struct DialogReply {
    Text title, name, text;
    char media[kMediaNameSize] = {};
    std::vector<DialogOption> options;
    int kept = 0;
    i16 font = 0, justification = 0;
};

// One conversation. current is the reply that new options join, toRun the one the run loop shows
// next, both indices into replies or -1. depth is 1 plus the number of this level's option
// procedures now running, which is how sayEnd tells that it was called from inside one.
struct DialogLevel {
    u32 program = 0;  // program handle
    std::vector<DialogReply> replies;
    int current = -1;
    int toRun = -1;
    int depth = 1;
};

// Components of a window colour; while set is false the default grey is used and the platform
// library may draw its own frame.
struct Colour {
    int r = 0, g = 0, b = 0;
    bool set = false;
};

// A zero in a position or size means that it is worked out from the screen and the text, so a
// window cannot be placed at column or row 0 by asking for it here.
struct WindowSetting {
    int x = 0, y = 0, width = 0, height = 0;
    Text frame;
};

struct ScrollSetting {
    int x = 0, y = 0, value = 0;
    Text pictures[4];
};

// The option window while the player chooses.
struct OptionWindow {
    // Negative ids mean no window; closeOptionWindow puts the whole struct back to that state.
    int id = -1;
    int width = 0, height = 0;
    std::vector<u8> background;  // the window without its options
    // The options drawn are shownFrom up to, but not including, shownFrom + visible. Both change
    // together in drawOptions, and the hit test and the scroll limit depend on them.
    int shownFrom = 0;
    int visible = 0;
    int popup = -1;
};

// The levels are a fixed array, so a reference to a level stays good while an option procedure
// starts another one. A reference to a reply does not outlast an addition to its vector.
struct DialogState {
    DialogLevel levels[kDialogLevels];
    // Index of the newest level, -1 when there is none.
    int top = -1;
    Text title;
    int lastReply = 0, lastOption = 0;
    // How many run loops are active, one inside the other; 0 means that no conversation is being
    // shown.
    int runDepth = 0;
    // Ends the waits of the nested loops as well; the outermost loop clears it on its way out.
    bool quit = false;
    SayOptionCallback optionCallback = nullptr;
    WindowSetting reply, option;
    int marginX = kDefaultMargin, marginY = kDefaultMargin;
    int spacing = kDefaultSpacing;
    Colour optionColour, replyColour;
    i16 optionJustification = 0, replyJustification = 0;
    ScrollSetting scrollUp, scrollDown;
    EventHandle retry = kNoEvent;
    int retryPreset = -1;
    OptionWindow window;
};
DialogState g_say;

// Null and the empty string stay distinct: a reply without a name can be found by a null name, one
// named "" cannot.
Text copyOf(const char* s) { return s ? Text(s) : std::nullopt; }
// The pointer is good only while the Text lives unchanged, so callers copy the Text first where a
// script may run in between.
const char* cstr(const Text& t) { return t ? t->c_str() : nullptr; }

// A media argument: none stores "empty", with the debug line.
void storeMedia(char (&field)[kMediaNameSize], const char* name) {
    // The field is filled even for a null name, so later tests can compare it with kNoMedia.
    if (!name) {
        debug_printf("%s", kMissingMediaLine);
        name = kNoMedia;
    }
    copyTextField(field, name);
}

// Gives 0 for a null text or while no font system has set the text_width hook.
int textWidth(const char* text) { return text && text_width ? text_width(text) : 0; }

// Scales in 64 bits and cuts the fraction: 300 of 640 on a screen 800 wide gives 800 * 300 / 640 =
// 375.
int scaled(int value, int size, int design) {
    return static_cast<int>(static_cast<i64>(value) * size / design);
}

int colourIndex(const Colour& c, int greyIfUnset) {
    return c.set ? windowRgbIndex(c.r, c.g, c.b)
                 : windowRgbIndex(greyIfUnset, greyIfUnset, greyIfUnset);
}

// The low byte of the text flags is the palette index; the bits above it are kept from the current
// window text flags.
u32 textFlags(int colour) {
    return (windowGetTextFlags() & ~0xFFu) | static_cast<u32>(colour & 0xFF);
}

// A frame picture tiled over the window; false when there is none.
bool drawFrame(int id, const Text& frame, int width, int height) {
    if (!frame) return false;
    int pw = 0, ph = 0;
    u8* pixels = pictureLoadRemapped(frame->c_str(), &pw, &ph);
    if (!pixels) return false;
    // The picture is freed whether or not the window has a buffer to draw into, and both cases
    // count as a frame.
    if (u8* buffer = wm_get_buffer(id)) windowDraw3x3(pixels, pw, ph, buffer, width, height);
    TRACKED_FREE(pixels);
    return true;
}

// A framed window of the settings' colour: the picture tiled, or the
// platform library's frame when neither a picture nor a colour is set.
int framedWindow(int x, int y, int width, int height, const Colour& colour, const Text& frame,
                 u32 flags = kBoxFlags) {
    // The window is filled with its colour first, so that colour shows when the picture cannot be
    // loaded. The id is -1 on failure, and callers must test it.
    const int id =
        wm_create(x, y, width, height, static_cast<u32>(colourIndex(colour, kDefaultGrey)), flags);
    if (id < 0) return -1;
    if (!drawFrame(id, frame, width, height) && !colour.set) wm_draw_frame(id);
    return id;
}

// Null when no conversation is open, which is how the building calls find out that sayStart is
// lacking.
DialogLevel* topLevel() { return g_say.top >= 0 ? &g_say.levels[g_say.top] : nullptr; }

// The reply that options are being added to, or null. The pointer goes stale as soon as another
// reply joins the level.
DialogReply* currentReply() {
    DialogLevel* level = topLevel();
    if (!level || level->current < 0 || level->current >= static_cast<int>(level->replies.size()))
        return nullptr;
    return &level->replies[static_cast<size_t>(level->current)];
}

// The reply of that name in any case, or -1; a null name matches the first
// reply without one.
int findReply(const DialogLevel& level, const char* name) {
    // The first match wins, so a second reply of the same name is not reached by name.
    for (size_t i = 0; i < level.replies.size(); ++i) {
        const Text& n = level.replies[i].name;
        if (!name ? !n : (n && host::equalNoCase(*n, name))) return static_cast<int>(i);
    }
    return -1;
}

// Appends to the top level and makes the reply current, so the options that follow belong to it.
// Returns 1 without a level.
int addReply(const char* name, const char* text, const char* media) {
    DialogLevel* level = topLevel();
    if (!level) return 1;
    DialogReply& r = level->replies.emplace_back();
    r.title = g_say.title;
    r.name = copyOf(name);
    r.text = copyOf(text);
    copyTextField(r.media, media);
    r.font = static_cast<i16>(windowGetFont());
    r.justification = g_say.replyJustification;
    level->current = static_cast<int>(level->replies.size()) - 1;
    // A reply without a name becomes the opening one, and of several the last added wins. With
    // named replies alone toRun stays -1 and the run ends at once, unless sayGotoReply, sayRestart
    // or a preset picks one.
    if (!name) level->toRun = level->current;
    return 0;
}

// Appends to the current reply, or returns null when there is none. The media starts as none, so
// options added without media produce no debug line.
DialogOption* addOption(const char* text, int kind, int score) {
    DialogReply* reply = currentReply();
    if (!reply) return nullptr;
    DialogOption& o = reply->options.emplace_back();
    o.text = copyOf(text);
    copyTextField(o.media, kNoMedia);
    o.kind = kind;
    o.score = score;
    o.font = static_cast<i16>(windowGetFont());
    o.justification = g_say.optionJustification;
    return &o;
}

// An option that leads to another reply by name. The name is looked up when the option is
// followed, not here, so the target may be added later.
int addGoto(const char* text, const char* reply, int score, const char* media, bool withMedia) {
    DialogOption* o = addOption(text, kOptionGoesToReply, score);
    if (!o) return 1;
    o->target = copyOf(reply);
    if (withMedia) storeMedia(o->media, media);
    return 0;
}

// An option that runs a script procedure, called in the program whose handle the level holds.
// Returns 1 when there is no reply to add to.
int addProc(const char* text, u32 procedure, int score, const char* media, bool withMedia) {
    DialogOption* o = addOption(text, kOptionCallsProcedure, score);
    if (!o) return 1;
    o->procedure = procedure;
    if (withMedia) storeMedia(o->media, media);
    return 0;
}

// Closes the top level after saving which reply it stood at and that reply's kept position, the
// two values sayGetChoice packs. Gives -1 on an empty stack, which is what ends the loop in
// sayCloseAll. The title goes too, so the next conversation starts without one.
int sayPopLevel() {
    DialogLevel* level = topLevel();
    if (!level) return -1;
    g_say.lastReply = level->toRun;
    const bool valid = level->toRun >= 0 && level->toRun < static_cast<int>(level->replies.size());
    g_say.lastOption = valid ? level->replies[static_cast<size_t>(level->toRun)].kept : 0;
    *level = DialogLevel{};
    g_say.title.reset();
    --g_say.top;
    return 0;
}

// The handle may be left from an event that is already gone, so its existence is checked before
// removal.
void cancelRetry() {
    if (g_say.retry != kNoEvent && eventExists(g_say.retry)) eventRemove(g_say.retry);
    g_say.retry = kNoEvent;
}

void retrySayEnd(void*) {
    // Cleared before the call, because sayEnd may be refused again and store a new handle here;
    // clearing afterwards would lose that one.
    g_say.retry = kNoEvent;
    sayEnd(g_say.retryPreset);
}

// ---- the option window ---------------------------------------------------------------

// An option's lines for the text width, the second cut with the
// continuation mark when there are more than two; the count of all its
// lines.
std::vector<std::string> optionLines(const DialogOption& o, int width, int* allLines) {
    // Measures with the font in force, so callers set the option's font first. The result has at
    // least one line, empty for an option without text, so that it still takes up a row. allLines
    // gets the uncut count, at least 1.
    std::vector<std::string> lines;
    int count = 0;
    char** split = windowSplitText(cstr(o.text), width, 0, &count);
    for (int i = 0; i < count; ++i) {
        // The line ends go, as they would otherwise count in the widths measured below.
        std::string line = split[i];
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(std::move(line));
    }
    windowFreeTextLines(split, count);
    if (allLines) *allLines = std::max(count, 1);
    if (lines.empty()) lines.emplace_back();
    if (lines.size() <= kMaxOptionLines) return lines;

    const char* entry = stringsGet(kGameStrings, kContinuationEntry);
    const std::string more = entry ? entry : "";
    const std::string mark = " " + more;
    std::string second = lines[1];
    const int markWidth = textWidth(mark.c_str());
    // A second line narrower or shorter than the mark has nothing to cut, so the mark's text
    // replaces it without the leading space.
    if (textWidth(second.c_str()) < markWidth || second.size() < mark.size()) {
        second = more;
    } else {
        // Characters come off the end until the mark's width is free, then
        // back to the space before them.
        int removed = 0;
        // With characters 8 wide and the entry "more", the mark is 5 characters or 40 wide. From
        // "go to the north gate" five characters go, leaving "go to the north"; the cut then moves
        // back over "north" and its space, and the line becomes "go to the more". A line without a
        // space before the cut is left with the mark alone.
        size_t end = second.size();
        while (end > 0 && removed < markWidth) {
            removed +=
                text_char_width ? text_char_width(static_cast<unsigned char>(second[end - 1])) : 0;
            --end;
        }
        while (end > 0 && second[end - 1] != ' ') --end;
        if (end > 0) --end;  // the space itself goes; the mark brings its own
        second = second.substr(0, end) + mark;
    }
    lines.resize(kMaxOptionLines);
    lines[1] = second;
    return lines;
}

// Wipes text by copying rows back from the saved picture of the window, clamped to its height. In
// a window 300 wide, top 22 and height 10 copy 3000 bytes from offset 6600. It changes the buffer
// but does not draw to the screen.
void restoreBackground(OptionWindow& w, int top, int height) {
    u8* buffer = wm_get_buffer(w.id);
    if (!buffer || w.background.empty()) return;
    top = std::clamp(top, 0, w.height);
    const int bottom = std::clamp(top + height, 0, w.height);
    if (bottom > top)
        std::memcpy(buffer + static_cast<size_t>(top) * w.width,
                    w.background.data() + static_cast<size_t>(top) * w.width,
                    static_cast<size_t>(bottom - top) * w.width);
}

// Draws into the window's buffer in the option's own font and puts the former font back. The
// caller has to wipe the rows beforehand and bring the window to the screen afterwards.
void drawOptionText(OptionWindow& w, const DialogOption& o, int top, int colour) {
    const int width = w.width - 2 * g_say.marginX;
    const int font = windowGetFont();
    windowSetFont(o.font);
    const std::vector<std::string> lines = optionLines(o, width, nullptr);
    const int h = textLineHeight();
    for (size_t i = 0; i < lines.size(); ++i)
        windowDrawTextLine(w.id, lines[i].c_str(), static_cast<int>(lines[i].size()), width,
                           w.height, g_say.marginX, top + static_cast<int>(i) * h,
                           textFlags(colour), o.justification);
    windowSetFont(font);
}

// Lays the options out from the shown-from position, recording where each
// drawn one lies; the number drawn.
void drawOptions(OptionWindow& w, DialogReply& reply) {
    restoreBackground(w, 0, w.height);
    const int width = w.width - 2 * g_say.marginX;
    int y = g_say.marginY;
    w.visible = 0;
    const int font = windowGetFont();
    // Starts at the first shown option and stops at the first that does not fit whole, so a tall
    // option hides those after it even if they are shorter.
    for (size_t i = static_cast<size_t>(std::max(w.shownFrom, 0)); i < reply.options.size(); ++i) {
        DialogOption& o = reply.options[i];
        windowSetFont(o.font);
        int all = 1;
        const int lines = static_cast<int>(optionLines(o, width, &all).size());
        const int height = textLineHeight() * lines;
        if (y + height > w.height - g_say.marginY) break;
        o.top = y;
        o.height = height;
        drawOptionText(w, o, y, windowGetTextColorIndex());
        y += height + g_say.spacing;
        ++w.visible;
    }
    windowSetFont(font);
    wm_draw(w.id);
}

// Repaints one option after the pointer enters or leaves it, relying on the rows drawOptions
// recorded. The rectangle's edges are inclusive, hence the - 1.
void redrawOption(OptionWindow& w, const DialogOption& o, bool highlighted) {
    restoreBackground(w, o.top, o.height);
    drawOptionText(w, o, o.top,
                   highlighted ? windowGetHighlightColorIndex() : windowGetTextColorIndex());
    if (o.height > 0) wm_draw_rect(w.id, {0, o.top, w.width - 1, o.top + o.height - 1});
}

// The drawn option under the pointer, or -1.
int optionUnderPointer(const OptionWindow& w, const DialogReply& reply) {
    Rect r;
    if (wm_get_rect(w.id, &r) != 0) return -1;
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    if (x < r.left || x > r.right || y < r.top || y > r.bottom) return -1;
    const int wy = y - r.top;
    // Just the drawn options are tested, since the rows of the others are old. The lower bound is
    // inclusive, so where two options touch, the earlier one gets the shared row. The column does
    // not matter inside the window.
    for (int i = w.shownFrom; i < w.shownFrom + w.visible; ++i) {
        const DialogOption& o = reply.options[static_cast<size_t>(i)];
        if (wy >= o.top && wy <= o.top + o.height) return i;
    }
    return -1;
}

// The whole text of a long option just above the option window.
int showPopup(const OptionWindow& w, const DialogOption& o) {
    Rect r;
    if (wm_get_rect(w.id, &r) != 0) return -1;
    const int font = windowGetFont();
    windowSetFont(o.font);
    const int width = w.width - 2 * g_say.marginX;
    int count = 0;
    char** lines = windowSplitText(cstr(o.text), width, 0, &count);
    // Height for all the wrapped lines, not cut to two. The popup's bottom meets the option
    // window's top, unless it would start above the screen, in which case it starts at row 0.
    const int height = textLineHeight() * count + 2 * g_say.marginY;
    const int id = framedWindow(r.left, std::max(r.top - height, 0), w.width, height,
                                g_say.optionColour, g_say.reply.frame);
    if (id >= 0) {
        for (int i = 0; i < count; ++i)
            windowDrawTextLine(id, lines[i], static_cast<int>(std::strlen(lines[i])), width, height,
                               g_say.marginX, g_say.marginY + i * textLineHeight(),
                               textFlags(windowGetTextColorIndex()), o.justification);
        sayShowBox(id);
    }
    windowFreeTextLines(lines, count);
    windowSetFont(font);
    return id;
}

void openOptionWindow(OptionWindow& w, DialogReply& reply) {
    const int sw = windowGetScreenWidth(), sh = windowGetScreenHeight();
    // Without a set width the window takes 300/640 of the screen.
    w.width = g_say.option.width ? g_say.option.width : scaled(sw, kAutoWidth, kDesignWidth);
    const int textW = w.width - 2 * g_say.marginX;
    if (g_say.option.height) {
        w.height = g_say.option.height;
    } else {
        int sum = 0;
        const int font = windowGetFont();
        for (const DialogOption& o : reply.options) {
            windowSetFont(o.font);
            const int lines = static_cast<int>(optionLines(o, textW, nullptr).size());
            sum += textLineHeight() * lines + g_say.spacing;
        }
        windowSetFont(font);
        w.height = 2 * g_say.marginY + sum - g_say.spacing;
    }
    const int x = g_say.option.x ? g_say.option.x : (sw - w.width) / 2;
    int y = g_say.option.y;
    if (!y) {
        // Two thirds down the screen, row 400 of 600, moved up when the window would pass the
        // bottom edge.
        y = scaled(sh, kAutoOptionY, kDesignHeight);
        if (y + w.height > sh) y = sh - w.height;
    }
    w.id = framedWindow(x, y, w.width, w.height, g_say.optionColour, g_say.option.frame);
    if (w.id < 0) return;
    const u8* buffer = wm_get_buffer(w.id);
    // Taken after the frame and before any option text, as restoreBackground uses it to erase that
    // text.
    if (buffer) w.background.assign(buffer, buffer + static_cast<size_t>(w.width) * w.height);
    // One button covers the whole window, so a click arrives as a single code and the pointer's
    // position tells which option was meant.
    button_create(w.id, 0, 0, w.width, w.height, -1, -1, -1, kOptionReleaseCode, nullptr, nullptr,
                  nullptr, 0);
    drawOptions(w, reply);
    wm_show(w.id);
    // The pointer picks the option, also after a movie hid it.
    mouseRefresh();
    mouse_show();
}

// The popup goes first, then the window; resetting the struct also makes the ids read as -1.
void closeOptionWindow(OptionWindow& w) {
    if (w.popup >= 0) wm_delete(w.popup);
    if (w.id >= 0) wm_delete(w.id);
    w = OptionWindow{};
}

// ---- showing a reply and choosing --------------------------------------------------------

DialogReply& replyToRun(int level) {
    // Does not check toRun: executeReply has refused a value out of range before this is used.
    DialogLevel& l = g_say.levels[level];
    return l.replies[static_cast<size_t>(l.toRun)];
}

// Plays the reply's media and returns the index of the option to follow, or -1 to end the talk.
// With no option or one it waits and opens no window; with more it lets the player skip or hear
// out the speech and then choose. The position is where the option list starts.
int sayShowReply(int level, int position) {
    DialogReply* reply = &replyToRun(level);
    const int n = static_cast<int>(reply->options.size());
    int shownFrom = n == 0 ? -1 : std::clamp(position, 0, n - 1);
    {
        // Copies: the media callbacks run scripts, which may add replies.
        const std::string media = reply->media;
        const Text title = reply->title, text = reply->text;
        dialogMediaStartReply(media.c_str(), cstr(title), cstr(text), reply->justification);
    }

    if (n <= 1) {
        // When a transition has already stood in for this reply there is nothing left to wait for.
        if (!dialogMediaReplaced()) {
            while (!g_say.quit) {
                const int key = inputNextEvent();
                if (messageIsSkipKey(key) || dialogMediaEnded(true)) break;
            }
        }
        dialogMediaStop();
        dialogMediaClose();
        // A quit request ends the talk here: a reply that passes on would
        // not poll again.
        if (n == 0 || g_say.quit) return -1;
        // The single option follows by itself, as if it had been picked.
        replyToRun(level).kept = 0;
        return 0;
    }

    // Two or more options: a skip key or the end of the media moves on to the choice.
    while (!g_say.quit) {
        const int key = inputNextEvent();
        if (messageIsSkipKey(key) || dialogMediaEnded(false)) break;
    }
    dialogMediaStop();

    OptionWindow& w = g_say.window;
    w = OptionWindow{};
    w.shownFrom = shownFrom;
    openOptionWindow(w, *reply);
    int hovered = -1;
    int chosen = -1;
    // Left without a choice when the window could not be opened or a quit is requested; chosen is
    // then still -1 and the talk ends.
    while (w.id >= 0 && !g_say.quit) {
        const int key = inputNextEvent();
        // Looked up anew on each pass, because the reply vector may have grown and moved its
        // contents during the poll.
        reply = &replyToRun(level);
        const int under = optionUnderPointer(w, *reply);
        // Work is done just when the pointer changes option: the old one loses its highlight and
        // popup, the new one gets its highlight, its sound and, if it is longer than two lines, a
        // popup.
        if (under != hovered) {
            if (hovered >= 0) redrawOption(w, reply->options[static_cast<size_t>(hovered)], false);
            if (w.popup >= 0) wm_delete(w.popup);
            w.popup = -1;
            if (under >= 0) {
                const DialogOption o = reply->options[static_cast<size_t>(under)];
                redrawOption(w, o, true);
                if (dialogFindMedia(o.media, 0) == kMediaSound) dialogPlaySound(o.media);
                const int font = windowGetFont();
                windowSetFont(o.font);
                const int lines =
                    windowCountWrappedLines(cstr(o.text), w.width - 2 * g_say.marginX, 0);
                windowSetFont(font);
                if (lines > kMaxOptionLines) w.popup = showPopup(w, o);
            }
            hovered = under;
        }
        // A click on a gap or margin has no option under it and is ignored.
        if (key == kOptionReleaseCode && under >= 0) {
            chosen = under;
            break;
        }
        // With 5 options, shownFrom 1 and visible 3, one step down is allowed as 4 < 5; at
        // shownFrom 2 the sum is 5 and the list stops.
        const bool up = key == kOptionScrollUpCode && w.shownFrom > 0;
        const bool down = key == kOptionScrollDownCode && w.shownFrom + w.visible < n;
        if (up || down) {
            w.shownFrom += up ? -1 : 1;
            if (w.popup >= 0) wm_delete(w.popup);
            w.popup = -1;
            // The options have moved under a pointer that may be still; forgetting the hovered one
            // makes the next pass highlight afresh.
            hovered = -1;
            drawOptions(w, *reply);
        }
    }
    shownFrom = w.shownFrom;
    dialogMediaClose();
    closeOptionWindow(w);
    if (movieIsPlaying()) {
        movieAbort();
        movieStep();
    }
    dialogDeleteSound();
    reply = &replyToRun(level);
    // Saved so that coming back to this reply shows the list at the same place.
    reply->kept = shownFrom;
    // The picked option's media is not shown here; executeReply uses it to lead into the next
    // reply.
    dialogSetPendingOptionMedia(chosen >= 0 ? reply->options[static_cast<size_t>(chosen)].media
                                            : "");
    // Keys left from the choosing must not skip the next reply.
    input_flush_events();
    return chosen;
}

// Leads into the reply at toRun with the pending option media, looks ahead through empty replies,
// then shows the reply. Returns the option to follow or -1, which also covers a toRun out of range
// and a look-ahead whose target does not exist.
int executeReply(int level) {
    DialogLevel& l = g_say.levels[level];
    const int count = static_cast<int>(l.replies.size());
    if (l.toRun < 0 || l.toRun >= count) return -1;
    dialogMediaClearMarks();

    int transitionFor = -1;
    // Tries to play a transition between the pending option media and the given reply's media. On
    // success the pending media is cleared, so it is used once and later attempts do nothing.
    auto tryTransition = [&](int reply) {
        const std::string pending = dialogPendingOptionMedia();
        if (dialogIsNoMedia(pending.c_str())) return false;
        if (!dialogPlayTransition(l.replies[static_cast<size_t>(reply)].media, pending.c_str()))
            return false;
        transitionFor = reply;
        dialogSetPendingOptionMedia("");
        return true;
    };
    // Failing a transition, a pending movie is played by itself and cleared, which also stops the
    // look-ahead from using it.
    if (!tryTransition(l.toRun)) {
        const std::string pending = dialogPendingOptionMedia();
        if (!dialogIsNoMedia(pending.c_str()) && dialogPlayIfMovie(pending.c_str())) {
            dialogMediaSetOptionMoviePlayed(true);
            dialogSetPendingOptionMedia("");
        }
    }

    // Look ahead through replies that only pass on to another; at most one
    // step per reply, so a ring of them cannot hold the loop.
    int reached = l.toRun;
    for (int steps = 0; steps < count; ++steps) {
        const DialogReply& r = l.replies[static_cast<size_t>(reached)];
        // A reply passes on when it has no media and exactly one option that leads to a reply.
        if (r.options.size() != 1 || !dialogIsNoMedia(r.media) ||
            r.options[0].kind != kOptionGoesToReply)
            break;
        const int next = findReply(l, cstr(r.options[0].target));
        if (next < 0) {
            debug_printf("executeReply: couldn't find reply target %s\n",
                         r.options[0].target ? r.options[0].target->c_str() : "(null)");
            return -1;
        }
        reached = next;
        tryTransition(reached);
    }
    // The skipped replies are passed over only if the reached one had the transition or has a
    // movie. With 0 and 1 passing on to 2, a movie at 2 makes toRun 2 at once; otherwise toRun
    // stays 0 and the run loop goes through 0 and 1 in turn.
    if (transitionFor == reached ||
        dialogFindMedia(l.replies[static_cast<size_t>(reached)].media, 1) == kMediaMovie)
        l.toRun = reached;
    // Tells sayShowReply that the transition already stood in for the reply about to be shown.
    dialogMediaSetReplaced(transitionFor == l.toRun);

    const int font = windowGetFont();
    windowSetFont(l.replies[static_cast<size_t>(l.toRun)].font);
    const int chosen = sayShowReply(level, l.replies[static_cast<size_t>(l.toRun)].kept);
    windowSetFont(font);
    return chosen;
}

// Follows the chosen option: 0 when toRun names a reply to show next, 1 when the conversation is
// over. The option callback comes before the option takes effect.
int sayExecuteOption(int level, int index) {
    DialogLevel& l = g_say.levels[level];
    if (l.toRun < 0 || l.toRun >= static_cast<int>(l.replies.size())) return 1;
    const DialogReply& reply = l.replies[static_cast<size_t>(l.toRun)];
    if (index < 0 || index >= static_cast<int>(reply.options.size())) return 1;
    // Copies: the callback and the procedure may add to the reply.
    const DialogOption option = reply.options[static_cast<size_t>(index)];
    const Text name = reply.name;
    if (g_say.optionCallback) g_say.optionCallback(cstr(name), index, option.score);
    switch (option.kind) {
        case kOptionCallsProcedure: {
            // The procedure continues the talk by changing toRun, through sayGotoReply for
            // instance. If it leaves toRun as it was, even by going to the same reply, the
            // conversation ends.
            const int before = l.toRun;
            // Raised during the call so that sayEnd on this level is refused; a new level started
            // by the procedure has its own depth of 1 and can be run.
            ++l.depth;
            if (ScriptProgram* program = interpretProgramFromHandle(l.program))
                interpretInterruptNow(program, option.procedure);
            --l.depth;
            return l.toRun != before ? 0 : 1;
        }
        case kOptionGoesToReply: {
            // Without this a null target would match the first unnamed reply in findReply; here it
            // ends the talk.
            if (!option.target) return 1;
            const int target = findReply(l, option.target->c_str());
            if (target < 0) return 1;
            l.toRun = target;
            return 0;
        }
        default:
            return 1;
    }
}

// The run loop. A conversation started from an option procedure runs
// inside the outer one's loop: the pause, the sounds, the composition and
// the screen belong to the outermost loop.
int sayRun() {
    // Returns before touching the pause, the sound or the levels, so that sayEnd can try the same
    // conversation again once the interface has closed.
    if (systemsIsActive()) {
        systemsExitInterface();
        return -2;
    }
    const bool outermost = g_say.runDepth == 0;
    // A nested loop that finds the screen already taken leaves it to the outer one; if it was
    // taken during the nested loop, that loop gives it back.
    const bool screenTakenBefore = dialogScreenState() != kScreenNotTaken && !outermost;
    if (outermost) {
        if (!networkIsOpen()) frontendGameHooks().pause(1);
        dialogSetScreenState(kScreenNotTaken);
        wm_set_compose_mode(1);
        dialogDeleteSound();
        soundPauseAll();
    }
    ++g_say.runDepth;
    // The level is fixed at entry. The loop also ends when that level is popped while it runs.
    const int level = g_say.top;
    int result = -1;
    while (level >= 0 && g_say.top >= level) {
        // Here -1 means nothing to follow, while 0 from sayExecuteOption below means to go round
        // again.
        const int option = executeReply(level);
        if (option == -1) {
            result = -1;
            break;
        }
        result = sayExecuteOption(level, option);
        if (result != 0) break;
    }
    --g_say.runDepth;
    if (!screenTakenBefore && dialogScreenState() != kScreenNotTaken) dialogGiveScreenBack();
    if (outermost) {
        dialogClearOverlay();
        frontendGameHooks().pause(0);
        soundResumeAll();
        wm_set_compose_mode(0);
        // Cleared at the outermost loop, so one quit request unwinds the nested conversations too.
        g_say.quit = false;
    }
    return result;
}

}  // namespace

// ---- building --------------------------------------------------------------------------

int sayStart(ScriptProgram* program) {
    // Returns 1 with the stack full and changes nothing, so what the caller adds next would join
    // the level that was on top.
    if (g_say.top >= kDialogLevels - 1) return 1;
    ++g_say.top;
    DialogLevel& level = g_say.levels[g_say.top];
    level = DialogLevel{};
    // The handle, not the pointer, is kept; it is turned back into a program when an option
    // procedure is due.
    level.program = program ? interpretProgramHandle(program) : 0;
    g_say.lastReply = 0;
    g_say.lastOption = 0;
    return 0;
}

// Applies to the replies added afterwards, since addReply copies it; null removes it.
int saySetTitle(const char* title) {
    g_say.title = copyOf(title);
    return 0;
}

int sayReply(const char* name, const char* text) { return addReply(name, text, kNoMedia); }

int sayAddOptionGoto(const char* text, const char* reply) {
    return addGoto(text, reply, 0, nullptr, false);
}
int sayAddOptionProc(const char* text, u32 procedure) {
    return addProc(text, procedure, 0, nullptr, false);
}
int sayAddScoredOptionGoto(const char* text, const char* reply, int score) {
    return addGoto(text, reply, score, nullptr, false);
}
int sayAddScoredOptionProc(const char* text, u32 procedure, int score) {
    return addProc(text, procedure, score, nullptr, false);
}

int mmDialogOption(const char* name, const char* text, const char* media) {
    // Checked first so that a missing media name is not reported when there is no level to add to.
    if (!topLevel()) return 1;
    char stored[kMediaNameSize];
    storeMedia(stored, media);
    return addReply(name, text, stored);
}
int mmDialogOptionGoto(const char* text, const char* reply, const char* media) {
    return addGoto(text, reply, 0, media, true);
}
int mmDialogOptionProc(const char* text, u32 procedure, const char* media) {
    return addProc(text, procedure, 0, media, true);
}
int mmDialogScoredOptionGoto(const char* text, const char* reply, int score, const char* media) {
    return addGoto(text, reply, score, media, true);
}
int mmDialogScoredOptionProc(const char* text, u32 procedure, int score, const char* media) {
    return addProc(text, procedure, score, media, true);
}

// Picks the reply to show next. Inside an option procedure this is what keeps the talk going. A
// null name means the first reply, and an unknown one returns 1 and leaves toRun alone.
int sayGotoReply(const char* name) {
    if (!name) return sayRestart();
    DialogLevel* level = topLevel();
    if (!level) return 1;
    for (size_t i = 0; i < level->replies.size(); ++i) {
        const Text& n = level->replies[i].name;
        if (n && host::equalNoCase(*n, name)) {
            level->toRun = static_cast<int>(i);
            return 0;
        }
    }
    return 1;
}

// Accepts a level without replies; executeReply then finds index 0 out of range and ends the run.
int sayRestart() {
    DialogLevel* level = topLevel();
    if (!level) return 1;
    level->toRun = 0;
    return 0;
}

// ---- running ---------------------------------------------------------------------------

int sayEnd(int preset) {
    if (!mmIsEnabled()) {
        sayPopLevel();
        return -1;
    }
    // The pointer's former state is restored on the ways out below, so a caller that had hidden it
    // finds it hidden.
    const bool wasHidden = mouse_is_hidden() != 0;
    mouse_hide();
    auto showAgain = [&] {
        if (!wasHidden) mouse_show();
    };
    // A direct call takes the place of a retry still waiting, so the conversation is not run
    // twice.
    cancelRetry();
    DialogLevel* level = topLevel();
    if (!level) {
        showAgain();
        return -1;
    }
    // An option procedure of this level is still running, and popping the level would take the
    // replies from under its loop; nothing is popped here.
    if (level->depth != 1) {
        debug_window_puts("Error, can't call sayEnd inside of option target procedure");
        showAgain();
        return -1;
    }
    if (preset != -1) {
        // A negative reply index is refused like one past the end.
        const int reply = preset >> 16;
        // The packed form of sayGetChoice: 131075 is 2 * 65536 + 3, so reply 2 with its list
        // starting at option 3.
        const int option = preset & 0xFFFF;
        if (reply < 0 || reply >= static_cast<int>(level->replies.size())) {
            sayPopLevel();
            showAgain();
            return -1;
        }
        DialogReply& r = level->replies[static_cast<size_t>(reply)];
        // A reply without options takes whatever position is given, as it has no list to start.
        if (!r.options.empty() && option >= static_cast<int>(r.options.size())) {
            sayPopLevel();
            showAgain();
            return -1;
        }
        level->toRun = reply;
        r.kept = option;
    }
    const int ours = g_say.top;
    int result = sayRun();
    if (result == -2) {
        // The preset is stored with the event, so the retry asks for the same starting reply and
        // position.
        g_say.retryPreset = preset;
        g_say.retry = EVENT_ADD(retrySayEnd, nullptr, kRetryMs);
        showAgain();
        return -2;
    }
    // Levels an option procedure started and left behind go with it.
    while (g_say.top > ours) sayPopLevel();
    if (sayPopLevel() == -1) result = -1;
    showAgain();
    return result;
}

// Outside a run the top level is dropped at once. During one just the flag is set, since the loops
// still use the level; they leave at their next check and sayEnd pops it.
int sayQuit() {
    dialogDeleteSound();
    if (g_say.runDepth == 0) return sayPopLevel() == 0 ? 0 : 1;
    g_say.quit = true;
    return 0;
}

int sayGetChoice() {
    // Reply index in the high 16 bits, list position in the low ones, fit to be passed to sayEnd
    // as a preset. It describes the level closed last; sayStart sets both parts to 0.
    return static_cast<int>((static_cast<u32>(g_say.lastReply) << 16) +
                            static_cast<u32>(g_say.lastOption));
}

int sayGetLevel() { return g_say.top; }

void saySetOptionCallback(SayOptionCallback callback) { g_say.optionCallback = callback; }

namespace {

// How a message box's wait may end besides its timeout.
enum class BoxCloser {
    SkipKeyOrClickOnIt,  // space, Esc, or a left click on the box
    AnyInput,            // any key or a click of either button anywhere
};

// The box of sayOpenBox; a hint, when given, is centred on a line of its
// own below the text, a line apart.
int openBox(const char* title, const char* text, const char* hint, int row, int justification,
            u32 flags) {
    const int sw = windowGetScreenWidth(), sh = windowGetScreenHeight();
    // A message box uses the reply window's settings, with the same rule that 0 means automatic.
    const int width = g_say.reply.width ? g_say.reply.width : scaled(sw, kAutoWidth, kDesignWidth);
    const int textW = width - 2 * g_say.marginX;
    const int h = textLineHeight();
    int height = g_say.reply.height;
    if (!height) {
        const int lines = text ? windowCountWrappedLines(text, textW, 0) : 0;
        height = h * lines + 2 * g_say.marginY + (title ? 2 * h : 0) + (hint ? 2 * h : 0);
    }
    int y = g_say.reply.y;
    // Row -1 centres the box; another row is given on a screen 480 high, so 240 becomes 300 on one
    // of 600.
    if (!y) y = row == -1 ? std::max((sh - height) / 2, 0) : scaled(row, sh, kDesignHeight);
    const int x = g_say.reply.x ? g_say.reply.x : (sw - width) / 2;
    const int id = framedWindow(x, y, width, height, g_say.replyColour, g_say.reply.frame, flags);
    if (id < 0) return -1;
    const u32 lineFlags = textFlags(windowGetTextColorIndex());
    int top = g_say.marginY;
    if (title) {
        windowDrawTextLine(id, title, static_cast<int>(std::strlen(title)), textW, height,
                           g_say.marginX, top, lineFlags, kJustifyCentre);
        top += 2 * h;
    }
    // In the example of 84 the hint is at 67 and the text starts at 27, which leaves 40 rows:
    // three lines and the blank one.
    const int hintTop = height - g_say.marginY - h;
    if (text)
        windowPrintRect(id, text, textW, (hint ? hintTop : height) - top, g_say.marginX, top,
                        lineFlags, justification);
    if (hint)
        windowDrawTextLine(id, hint, static_cast<int>(std::strlen(hint)), textW, height,
                           g_say.marginX, hintTop, lineFlags, kJustifyCentre);
    return id;
}

// False for a box that was not created, so no click can count as being on it.
bool pointerOn(int box) {
    Rect r;
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    return box >= 0 && wm_get_rect(box, &r) == 0 && x >= r.left && x <= r.right && y >= r.top &&
           y <= r.bottom;
}

// Waits until the player answers or the time is up, and returns 0 in both cases. A box that failed
// to open does not end the wait.
int runMessageBox(const char* title, const char* text, const char* hint, int timeoutSeconds,
                  BoxCloser closer) {
    const bool anyInput = closer == BoxCloser::AnyInput;
    wm_set_compose_mode(1);
    // A box that any click closes keeps the mouse from the windows beneath:
    // a button there would act on its own while the box stands.
    const int box = openBox(title, text, hint, -1, g_say.replyJustification,
                            anyInput ? kBoxFlags | kWinModal : kBoxFlags);
    sayShowBox(box);
    const u32 start = host::ticks();
    bool answered = false;
    for (;;) {
        const int key = inputNextEvent();
        // Whole seconds must exceed the limit: with 5 the wait ends at 6000 ticks, when the
        // quotient becomes 6. The unsigned difference stays right when the tick counter wraps, and
        // 0 means no limit.
        if (timeoutSeconds && (host::ticks() - start) / 1000 > static_cast<u32>(timeoutSeconds))
            break;
        const int buttons = mouse_get_buttons();
        if (anyInput)
            answered = key >= 0 || (buttons & (kMouseLeftRelease | kMouseRightRelease));
        else
            answered = messageIsSkipKey(key) || ((buttons & kMouseLeftRelease) && pointerOn(box));
        if (answered) break;
        // Without a box and a timeout nothing could end the wait but a key.
    }
    // Clears what came with the answer, so that it does not act on whatever follows the box.
    if (answered)
        input_flush_events();
    else
        input_get_event();
    if (box >= 0) wm_delete(box);
    wm_set_compose_mode(0);
    return 0;
}

}  // namespace

int sayMessageBox(const char* title, const char* text, int timeoutSeconds) {
    return runMessageBox(title, text, nullptr, timeoutSeconds, BoxCloser::SkipKeyOrClickOnIt);
}

int sayNoticeBox(const char* title, const char* text, const char* hint, int timeoutSeconds) {
    return runMessageBox(title, text, hint, timeoutSeconds, BoxCloser::AnyInput);
}

// ---- settings ----------------------------------------------------------------------------

int saySetOptionWindow(int x, int y, int width, int height, const char* frame) {
    g_say.option = {x, y, width, height, copyOf(frame)};
    return 0;
}

int saySetReplyWindow(int x, int y, int width, int height, const char* frame) {
    g_say.reply = {x, y, width, height, copyOf(frame)};
    return 0;
}

int saySetBorder(int x, int y) {
    g_say.marginX = x;
    g_say.marginY = y;
    return 0;
}

int saySetOptionSpacing(int spacing) {
    g_say.spacing = spacing;
    return 0;
}

namespace {
Colour colourOf(float r, float g, float b) {
    // Turns fractions into colour components and marks the colour as set, which even black needs
    // to differ from the default grey.
    return {windowFractionComponent(r), windowFractionComponent(g), windowFractionComponent(b),
            true};
}
}  // namespace

int saySetOptionColor(float red, float green, float blue) {
    g_say.optionColour = colourOf(red, green, blue);
    return 0;
}

int saySetReplyColor(float red, float green, float blue) {
    g_say.replyColour = colourOf(red, green, blue);
    return 0;
}

// Keeps the low 16 bits as the justification for options added from now on. Returns 1, unlike the
// window and colour setters, which return 0.
int saySetOptionFlags(u32 flags) {
    g_say.optionJustification = static_cast<i16>(flags);
    return 1;
}

// Used for replies added from now on and for the message boxes, with the same result of 1.
int saySetReplyFlags(u32 flags) {
    g_say.replyJustification = static_cast<i16>(flags);
    return 1;
}

int sayGetReplyJustification() { return g_say.replyJustification; }

namespace {
// Copies the four names, so the caller's strings need not outlive the call; a null stays a missing
// picture.
void storeScroll(ScrollSetting& s, int x, int y, const char* const (&pictures)[4], int value) {
    s.x = x;
    s.y = y;
    s.value = value;
    for (int i = 0; i < 4; ++i) s.pictures[i] = copyOf(pictures[i]);
}
}  // namespace

int saySetScrollUp(int x, int y, const char* picture1, const char* picture2, const char* picture3,
                   const char* picture4, int value) {
    storeScroll(g_say.scrollUp, x, y, {picture1, picture2, picture3, picture4}, value);
    return 0;
}

int saySetScrollDown(int x, int y, const char* picture1, const char* picture2, const char* picture3,
                     const char* picture4, int value) {
    storeScroll(g_say.scrollDown, x, y, {picture1, picture2, picture3, picture4}, value);
    return 0;
}

// ---- for the media and the messages -----------------------------------------------------

bool sayQuitRequested() { return g_say.quit; }
int sayRunDepth() { return g_say.runDepth; }

int sayOpenBox(const char* title, const char* text, int row, int justification) {
    return openBox(title, text, nullptr, row, justification, kBoxFlags);
}

void sayShowBox(int id) {
    // Lets the result of a failed sayOpenBox be passed straight on.
    if (id < 0) return;
    // A new window is on top already, where showing it draws nothing.
    wm_show(id);
    wm_draw(id);
}

// Drops the levels from the top down and the scroll pictures; the window, colour, margin and
// justification settings stay. The cancelled retry would otherwise call sayEnd on an empty stack.
void sayCloseAll() {
    cancelRetry();
    while (sayPopLevel() == 0) {
    }
    g_say.scrollUp = ScrollSetting{};
    g_say.scrollDown = ScrollSetting{};
}

// ---- for tests -------------------------------------------------------------------------------

std::vector<SayLevelView> sayLevels() {
    std::vector<SayLevelView> out;
    // Copies the levels from the oldest up. Missing strings come out as "", so the named flag is
    // what tells an unnamed reply from one named "".
    for (int i = 0; i <= g_say.top; ++i) {
        const DialogLevel& l = g_say.levels[i];
        SayLevelView v;
        v.program = l.program;
        v.current = l.current;
        v.toRun = l.toRun;
        v.depth = l.depth;
        for (const DialogReply& r : l.replies) {
            SayReplyView rv;
            rv.title = r.title.value_or("");
            rv.name = r.name.value_or("");
            rv.named = r.name.has_value();
            rv.text = r.text.value_or("");
            rv.media = r.media;
            rv.kept = r.kept;
            rv.font = r.font;
            rv.justification = r.justification;
            for (const DialogOption& o : r.options)
                rv.options.push_back({o.text.value_or(""), o.media, o.kind, o.procedure,
                                      o.target.value_or(""), o.score, o.top, o.height, o.font,
                                      o.justification});
            v.replies.push_back(std::move(rv));
        }
        out.push_back(std::move(v));
    }
    return out;
}

SaySettingsView saySettings() {
    SaySettingsView v;
    const WindowSetting* w[2] = {&g_say.reply, &g_say.option};
    int* out[2] = {v.reply, v.option};
    for (int i = 0; i < 2; ++i) {
        out[i][0] = w[i]->x;
        out[i][1] = w[i]->y;
        out[i][2] = w[i]->width;
        out[i][3] = w[i]->height;
    }
    v.replyFrame = g_say.reply.frame.value_or("");
    v.optionFrame = g_say.option.frame.value_or("");
    v.marginX = g_say.marginX;
    v.marginY = g_say.marginY;
    v.spacing = g_say.spacing;
    // Five bits a component: (8, 8, 8) gives 8192 + 256 + 8 = 8456. An unset colour gives -1,
    // which no packed colour equals.
    auto rgb = [](const Colour& c) { return c.set ? (c.r << 10) | (c.g << 5) | c.b : -1; };
    v.optionColour = rgb(g_say.optionColour);
    v.replyColour = rgb(g_say.replyColour);
    v.optionJustification = g_say.optionJustification;
    v.replyJustification = g_say.replyJustification;
    for (int i = 0; i < 4; ++i) {
        v.scrollUp[i] = g_say.scrollUp.pictures[i].value_or("");
        v.scrollDown[i] = g_say.scrollDown.pictures[i].value_or("");
    }
    const int up[3] = {g_say.scrollUp.x, g_say.scrollUp.y, g_say.scrollUp.value};
    const int down[3] = {g_say.scrollDown.x, g_say.scrollDown.y, g_say.scrollDown.value};
    std::copy(std::begin(up), std::end(up), v.scrollUpAt);
    std::copy(std::begin(down), std::end(down), v.scrollDownAt);
    return v;
}

int sayOptionWindow() { return g_say.window.id; }
int sayOptionPopup() { return g_say.window.popup; }

void dialogModuleReset() {
    // The retry event and the windows went with their modules.
    g_say = DialogState{};
}
