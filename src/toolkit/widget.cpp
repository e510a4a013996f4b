/*
 * Keeps text labels, edit fields placed over labels, and a single text entry, and draws them into
 * windows. Labels and fields live in lists whose slots are reused; an id is the slot index plus
 * one, and records are looked up again by id after calls that may change the lists. A click on a
 * field's button runs a modal loop until Enter, Esc or the removal of the field, while the entry
 * takes one key per call. Both share editKey, drawField and drawCursor, and with them one blink
 * state. A field takes its window, place and font from its label.
 */
#include "toolkit/widget.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "krx/core/textfield.h"
#include "krx/gfx/blit.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/ui/button.h"
#include "krx/ui/wm.h"
#include "krx/ui/wmdraw.h"
#include "toolkit/winoutput.h"
#include "toolkit/wintext.h"

namespace {

constexpr u32 kBlinkMs = 500;

// The saved copy of an edited text: none while the text is empty.
struct SavedText {
    bool present = false;
    std::vector<char> bytes;  // max length + 1
};

// All state of the module. The entry stands apart from the field list, so it has no id and no
// button.
struct WidgetState {
    std::vector<TextLabel> labels;
    std::vector<EditField> fields;
    EditField entry;
    bool entryActive = false;
    int entryFlags = 0;
    SavedText entrySaved;
    bool editing = false;  // an edit field's modal editor runs
    bool blinkOn = false;
    u32 blinkTime = 0;
};
WidgetState g_widget;

// Null for an id out of range or a free slot. The pointer holds until a label is added, which may
// move the list.
TextLabel* labelAt(int id) {
    if (id < 1 || id > static_cast<int>(g_widget.labels.size())) return nullptr;
    TextLabel& l = g_widget.labels[static_cast<size_t>(id - 1)];
    return l.used ? &l : nullptr;
}

EditField* fieldAt(int id) {
    if (id < 1 || id > static_cast<int>(g_widget.fields.size())) return nullptr;
    EditField& f = g_widget.fields[static_cast<size_t>(id - 1)];
    return f.active ? &f : nullptr;
}

// The text functions are pointers that may be unset; measuring and drawing are skipped until all
// three are there.
bool haveText() { return text_height && text_char_width && text_spacing; }

// Distance from the start of one character to the start of the next.
int advance(char c) { return text_char_width(static_cast<unsigned char>(c)) + text_spacing(); }

// The buffer is zero filled to maxLength + 1 bytes, so restoreText can copy maxLength bytes back
// whatever the length of the text.
SavedText saveText(const char* text, int maxLength) {
    SavedText saved;
    if (!text[0]) return saved;
    saved.present = true;
    saved.bytes.assign(static_cast<size_t>(maxLength) + 1, 0);
    copyTextField(saved.bytes.data(), saved.bytes.size(), text);
    return saved;
}

// Esc: the saved copy back, or an empty text.
void restoreText(EditField& f, const SavedText& saved) {
    if (saved.present)
        std::memcpy(f.text, saved.bytes.data(), static_cast<size_t>(f.maxLength));
    else
        std::memset(f.text, 0, static_cast<size_t>(f.maxLength));
    f.text[f.maxLength] = '\0';
    f.length = static_cast<int>(std::strlen(f.text));
}

// Draws the text of a field or the entry into its label, scrolled so the
// cursor is shown, and refreshes the label, all in the label's font (the
// refresh covers that font's height).
void drawField(EditField& f) {
    TextLabel* l = labelAt(f.label);
    if (!l || !haveText()) return;
    FontScope font(l->font);
    // Cursor left of the shown part: the text is shown from the cursor on, at the left edge.
    if (f.cursor < f.displayStart) {
        f.displayStart = f.cursor;
        l->justification = kJustifyLeft;
        f.visibleLength = static_cast<int>(std::strlen(f.text + f.displayStart));
    } else {
        int sum = 0;
        // Width from the first shown character to the cursor, which decides whether the cursor
        // still lies in the label.
        for (int i = f.displayStart; i < f.cursor; ++i) sum += advance(f.text[i]);
        if (sum > l->width) {
            l->justification = kJustifyRight;
            // Drops characters from the left until the cursor fits. With width 50, characters 10
            // wide, start 0 and cursor 7, the sum is 70 and the excess 20, so two are dropped:
            // start 2, visible length 5, set against the right edge.
            for (int excess = sum - l->width; excess > 0 && f.displayStart < f.cursor;
                 ++f.displayStart)
                excess -= advance(f.text[f.displayStart]);
            f.visibleLength = f.cursor - f.displayStart;
        } else {
            f.visibleLength = static_cast<int>(std::strlen(f.text + f.displayStart));
        }
    }
    win_label_set_text_n(f.label, f.text + f.displayStart, f.visibleLength);
    win_label_refresh(f.label);
}

// Draws the cursor as a vertical line, in the text colour or the background colour by turns. It
// has to be called repeatedly, as the blink advances only here.
void drawCursor(const EditField& f) {
    const u32 now = host::ticks();
    if (now - g_widget.blinkTime >= kBlinkMs) {
        g_widget.blinkOn = !g_widget.blinkOn;
        g_widget.blinkTime = now;
    }
    const TextLabel* l = labelAt(f.label);
    WinRecord* window = l ? wm_get(l->window) : nullptr;
    if (!window || !window->buffer || !haveText()) return;
    FontScope font(l->font);
    i64 x = l->x;
    // Left edge plus the characters before the cursor, less one spacing so the line falls in the
    // gap. With the label at 10, spacing 1 and three characters of 6, x is 10 - 1 + 18 = 27.
    if (l->justification == kJustifyLeft && f.displayStart < f.cursor) {
        x = l->x - text_spacing();
        for (int i = f.displayStart; i < f.cursor; ++i) x += advance(f.text[i]);
    } else if (l->justification == kJustifyRight) {
        // Counts back from the last column over the shown characters at and after the cursor. With
        // the label at 10, width 50 and two such characters of 6, x is 59 - 12 = 47.
        x = static_cast<i64>(l->x) + l->width - 1;
        for (int i = f.displayStart + f.visibleLength - 1; i >= f.cursor; --i)
            x -= advance(f.text[i]);
    }
    // Only the part inside the window is drawn.
    const i64 top = std::max(l->y, 0);
    const i64 bottom =
        std::min<i64>(static_cast<i64>(l->y) + text_height() - 1, window->height - 1);
    if (x < 0 || x >= window->width || top > bottom) return;
    const int colour = g_widget.blinkOn ? static_cast<int>(l->colour & 0xFF) : l->background;
    blit_line(window->buffer, window->width, static_cast<int>(x), static_cast<int>(top),
              static_cast<int>(x), static_cast<int>(bottom), colour);
    wm_draw_rect(l->window, Rect{static_cast<i32>(x), static_cast<i32>(top), static_cast<i32>(x),
                                 static_cast<i32>(bottom)});
}

// Tells the caller what is left to do: Drawn asks for a redraw, even when the key changed nothing,
// and Ignored means the key is not an editing key.
enum class KeyResult { Drawn, Ignored, Enter, Escape };

// The editing keys both kinds share; Enter and Esc are left to the caller.
KeyResult editKey(EditField& f, int key) {
    switch (key) {
        case keycode::kBackspace:
            // Nothing before the cursor to delete.
            if (f.length == 0 || f.cursor == 0) return KeyResult::Drawn;
            --f.cursor;
            win_text_delete_char(f.text, f.cursor, f.length);
            --f.length;
            return KeyResult::Drawn;
        case keycode::kHome:
            f.cursor = 0;
            return KeyResult::Drawn;
        case keycode::kLeft:
            f.cursor = std::max(f.cursor - 1, 0);
            return KeyResult::Drawn;
        case keycode::kRight:
            f.cursor = std::min(f.cursor + 1, f.length);
            return KeyResult::Drawn;
        case keycode::kEnd:
            f.cursor = f.length;
            return KeyResult::Drawn;
        case keycode::kDelete:
            if (f.cursor < f.length) {
                win_text_delete_char(f.text, f.cursor, f.length);
                --f.length;
            }
            return KeyResult::Drawn;
        case keycode::kEnter:
            return KeyResult::Enter;
        case keycode::kEscape:
            return KeyResult::Escape;
        default:
            break;
    }
    if (key >= 32 && key <= 127) {
        // At full length the character is dropped, which keeps the text and its end mark within
        // maxLength + 1 bytes.
        if (f.length < f.maxLength) {
            win_text_insert_char(f.text, key, f.cursor, f.length);
            ++f.cursor;
            ++f.length;
            f.text[f.length] = '\0';  // the buffer holds max length + 1
        }
        return KeyResult::Drawn;
    }
    return KeyResult::Ignored;
}

// Takes the first free slot, or adds one at the end. The id of a removed label can thus come to
// mean another label.
int addLabelRecord(const TextLabel& label) {
    auto free = std::find_if(g_widget.labels.begin(), g_widget.labels.end(),
                             [](const TextLabel& l) { return !l.used; });
    if (free == g_widget.labels.end())
        free = g_widget.labels.insert(free, label);
    else
        *free = label;
    return static_cast<int>(free - g_widget.labels.begin()) + 1;
}

}  // namespace

// ---- labels -------------------------------------------------------------------------

int win_label_add(int window, int x, int y, int width, int font, int justification, u32 colour,
                  int background) {
    TextLabel label;
    label.window = window;
    label.used = 1;
    label.x = x;
    label.y = y;
    label.width = width;
    label.justification = justification;
    label.colour = colour;
    label.background = background & 0xFF;
    label.font = font;
    {
        // Measured in the label's own font, whatever font is current.
        FontScope scope(font);
        label.height = text_height ? text_height() : 0;
    }
    // Leaves room for the shadow, one pixel to the right and below.
    if (colour & kTextFlagShadow) {
        ++label.width;
        ++label.height;
    }
    return addLabelRecord(label);
}

int win_label_set_text(int label, const char* text) {
    return win_label_set_text_n(label, text, text ? static_cast<int>(std::strlen(text)) : 0);
}

// Fills the label's area with its background and draws n characters over it; null text just clears
// it. The text is not stored in the label, and the screen changes with win_label_refresh. Returns
// 0 for an unknown label.
int win_label_set_text_n(int label, const char* text, int n) {
    const TextLabel* l = labelAt(label);
    if (!l) return 0;
    // Worked from a copy, so the values hold even if the label list changes during the calls
    // below.
    const TextLabel copy = *l;
    WinRecord* window = wm_get(copy.window);
    wm_fill(copy.window, copy.x, copy.y, copy.width, copy.height,
            static_cast<u32>(copy.background));
    if (text && window) {
        FontScope font(copy.font);
        windowDrawTextLine(copy.window, text, n, copy.width, window->height, copy.x, copy.y,
                           copy.colour | kTextFlagTransparent, copy.justification);
    }
    return 1;
}

// The height comes from the font current at the call, which is why drawField calls it inside its
// font scope.
int win_label_refresh(int label) {
    const TextLabel* l = labelAt(label);
    if (!l) return 0;
    const int height = text_height ? text_height() : 0;
    wm_draw_rect(l->window, Rect{l->x, l->y, l->x + l->width, l->y + height});
    return 1;
}

int win_label_remove(int label) {
    TextLabel* l = labelAt(label);
    if (!l) return 0;
    l->used = 0;
    return 1;
}

const TextLabel* win_label_get(int label) { return labelAt(label); }

// ---- edit fields ----------------------------------------------------------------------

namespace {

// The field's button over its label, reporting the field's id.
void makeFieldButton(EditField& f, int id, const TextLabel& l) {
    int height = 0;
    {
        FontScope font(l.font);
        height = text_height ? text_height() : 0;
    }
    f.button = button_create(l.window, l.x, l.y, l.width, height, -1, -1, -1, id | kEditFieldCode,
                             nullptr, nullptr, nullptr, 0);
    f.buttonWindow = l.window;
    button_set_callbacks(f.button, nullptr, nullptr, nullptr, win_edit_field_click);
}

}  // namespace

// Turns a label into an editable field and shows the text in it. The caller's buffer is edited in
// place, so it must hold maxLength + 1 bytes and outlive the field. Returns the field id, or 0
// without a label or text.
int win_edit_field_add(int label, char* text, int maxLength, EditPollCallback poll) {
    const TextLabel* l = labelAt(label);
    if (!l || !text) return 0;
    auto free = std::find_if(g_widget.fields.begin(), g_widget.fields.end(),
                             [](const EditField& f) { return !f.active; });
    if (free == g_widget.fields.end()) free = g_widget.fields.insert(free, EditField{});
    const int id = static_cast<int>(free - g_widget.fields.begin()) + 1;
    EditField& f = *free;
    f = EditField{};
    f.label = label;
    f.active = 1;
    f.maxLength = std::max(maxLength, 0);
    f.length = static_cast<int>(std::strlen(text));
    f.text = text;
    f.poll = poll;
    makeFieldButton(f, id, *l);
    win_label_set_text(label, text);
    return id;
}

// Edits the field in a loop of its own and returns when editing ends. The editing flag turns away
// clicks that arrive during the poll, as there is one modal editor at a time.
void win_edit_field_click(int /*button*/, int code) {
    if (g_widget.editing || code < 0 || !(code & kEditFieldCode)) return;
    const int id = code & ~kEditFieldCode;
    EditField* f = fieldAt(id);
    if (!f) return;
    g_widget.editing = true;
    f->displayStart = 0;
    TextLabel* l = labelAt(f->label);
    // drawField changes the justification while it scrolls, so the label's own is kept and put
    // back at the end.
    const int justification = l ? l->justification : kJustifyLeft;
    if (l) l->justification = kJustifyLeft;
    const SavedText saved = saveText(f->text, f->maxLength);
    const int startCursor = f->cursor;

    // The poll runs the frame tick, which may add or remove labels and
    // fields: the field is found again by its id after every call out.
    bool redraw = true;
    for (;;) {
        if (!(f = fieldAt(id))) break;
        if (redraw) drawField(*f);
        if (!(f = fieldAt(id))) break;
        drawCursor(*f);
        if (f->poll) f->poll();
        const int key = input_get_event();
        if (!(f = fieldAt(id))) break;
        const KeyResult result = editKey(*f, key);
        // The text is drawn again only after an editing key; the cursor is drawn on each pass so
        // that it blinks.
        redraw = result == KeyResult::Drawn;
        if (result == KeyResult::Enter) break;
        if (result == KeyResult::Escape) {
            restoreText(*f, saved);
            f->cursor = startCursor;
            break;
        }
    }

    // Skipped when the field was removed during editing. The cursor is cut to the text's present
    // length, and the text is shown from its start again.
    if ((f = fieldAt(id))) {
        f->cursor = std::min(f->cursor, static_cast<int>(std::strlen(f->text)));
        if ((l = labelAt(f->label))) l->justification = justification;
        f->length = f->visibleLength = static_cast<int>(std::strlen(f->text));
        f->displayStart = 0;
        win_label_set_text(f->label, f->text);
        win_label_refresh(f->label);
    }
    g_widget.editing = false;
}

int win_edit_field_remove(int field) {
    EditField* f = fieldAt(field);
    if (!f) return 0;
    // Its button goes too, so a later field with this id is not edited
    // from the old place; a button whose window went before it is not
    // deleted (its id may be another button's by now).
    if (f->button >= 0 && button_get_window(f->button) == f->buttonWindow) button_delete(f->button);
    f->button = -1;
    // The completion runs while the field and its label still exist. It gets copies of the pointer
    // and argument, and may remove the field itself, which the second lookup catches.
    if (f->completion) {
        const EditCompletionCallback completion = f->completion;
        const i32 argument = f->completionArgument;
        char* text = f->text;
        completion(text, argument);
        if (!(f = fieldAt(field))) return 1;
    }
    win_label_remove(f->label);
    f->active = 0;
    return 1;
}

// Goes by index and reads the size afresh each time, since a completion callback may change the
// field list.
int win_edit_field_remove_window(int window) {
    for (size_t i = 0; i < g_widget.fields.size(); ++i) {
        const EditField& f = g_widget.fields[i];
        const TextLabel* l = f.active ? labelAt(f.label) : nullptr;
        if (l && l->window == window) win_edit_field_remove(static_cast<int>(i) + 1);
    }
    return 1;
}

const EditField* win_edit_field_get(int field) { return fieldAt(field); }

// ---- the text entry -------------------------------------------------------------------

void win_text_entry_start(int label, char* text, int maxLength, EditPollCallback poll, int flags) {
    if (g_widget.entryActive || !text) return;
    EditField& e = g_widget.entry;
    e = EditField{};
    e.label = label;
    e.active = 1;
    e.maxLength = std::max(maxLength, 0);
    e.text = text;
    e.length = e.cursor = static_cast<int>(std::strlen(text));
    e.poll = poll;
    g_widget.entrySaved = saveText(text, e.maxLength);
    g_widget.entryActive = true;
    g_widget.entryFlags = flags;
    if (TextLabel* l = labelAt(label)) l->justification = kJustifyLeft;
    win_label_set_text(label, text);
    if (flags) input_add_background(win_text_entry_process);
    drawField(e);
}

// One step of the entry: cursor, poll, then the key. Neither Enter nor Esc ends the entry; that
// takes win_text_entry_end.
void win_text_entry_key(int key) {
    if (!g_widget.entryActive) return;
    EditField& e = g_widget.entry;
    drawCursor(e);
    if (e.poll) e.poll();
    if (!g_widget.entryActive) return;  // the poll may end it
    const KeyResult result = editKey(e, key);
    if (result == KeyResult::Escape) {
        restoreText(e, g_widget.entrySaved);
        e.cursor = 0;
    } else if (result == KeyResult::Enter) {
        // Enter makes the present text the one a later Esc returns to.
        g_widget.entrySaved = saveText(e.text, e.maxLength);
        e.cursor = 0;
    } else if (result == KeyResult::Ignored) {
        return;  // only the cursor
    }
    drawField(e);
}

void win_text_entry_process() { win_text_entry_key(kb_get_key()); }

// The label goes with the entry, while the text stays in the caller's buffer. The last draw comes
// first because it needs the label.
void win_text_entry_end() {
    if (!g_widget.entryActive) return;
    drawField(g_widget.entry);
    win_label_remove(g_widget.entry.label);
    input_remove_background(win_text_entry_process);
    g_widget.entrySaved = SavedText{};
    g_widget.entryActive = false;
}

bool win_text_entry_active() { return g_widget.entryActive; }

const EditField* win_text_entry_get() { return g_widget.entryActive ? &g_widget.entry : nullptr; }

void win_text_insert_char(char* text, int character, int position, int length) {
    if (position < 0 || position > length) return;
    // Moves the characters but not the end mark, so the caller must write that at the new length,
    // as editKey does.
    std::memmove(text + position + 1, text + position, static_cast<size_t>(length - position));
    text[position] = static_cast<char>(character);
}

void win_text_delete_char(char* text, int position, int length) {
    if (position < 0 || position >= length) return;
    // The count takes in the end mark: at position 2 of 5 characters, 3 bytes move, two characters
    // and the terminator.
    std::memmove(text + position, text + position + 1, static_cast<size_t>(length - position));
}

// ---- the whole module -------------------------------------------------------------------

void win_widgets_init() {
    winOutputsInit();
    g_widget.labels.clear();
    g_widget.fields.clear();
}

// Gives the lists' memory back as well, which clear alone does not do. Completion callbacks are
// not called.
void win_widgets_shutdown() {
    g_widget.labels.clear();
    g_widget.labels.shrink_to_fit();
    g_widget.fields.clear();
    g_widget.fields.shrink_to_fit();
    winStatusBarClear();
}

// Fields go before labels, since a field's window is known through its label alone.
void win_remove_window_widgets(int windowId) {
    win_edit_field_remove_window(windowId);
    for (TextLabel& l : g_widget.labels)
        if (l.used && l.window == windowId) l.used = 0;
    win_register_remove_window(windowId);
}

// Moves labels and fields to another window and scales their place and width by the ratio of the
// sizes: from width 640 to 800, x 100 becomes 125. The products are taken in 64 bits to avoid
// overflow. Label heights are kept, as they come from the font.
void win_move_window_widgets(int from, int to, int oldWidth, int oldHeight, int newWidth,
                             int newHeight) {
    if (oldWidth < 1 || oldHeight < 1) return;
    const auto across = [&](int v) { return static_cast<int>(i64{v} * newWidth / oldWidth); };
    const auto down = [&](int v) { return static_cast<int>(i64{v} * newHeight / oldHeight); };
    std::vector<int> moved;  // the fields whose buttons are made again
    // Has to run before the labels change: fields are matched by their label's old window, and the
    // old buttons go while they can still be told by it.
    for (size_t i = 0; i < g_widget.fields.size(); ++i) {
        EditField& f = g_widget.fields[i];
        const TextLabel* l = f.active ? labelAt(f.label) : nullptr;
        if (!l || l->window != from) continue;
        if (f.button >= 0 && button_get_window(f.button) == f.buttonWindow) button_delete(f.button);
        f.button = -1;
        moved.push_back(static_cast<int>(i) + 1);
    }
    for (TextLabel& l : g_widget.labels) {
        if (!l.used || l.window != from) continue;
        l.window = to;
        l.x = across(l.x);
        l.y = down(l.y);
        l.width = across(l.width);
    }
    // The labels now hold the new window and place, from which the buttons are made.
    for (int id : moved) {
        EditField* f = fieldAt(id);
        const TextLabel* l = f ? labelAt(f->label) : nullptr;
        if (l) makeFieldButton(*f, id, *l);
    }
    win_register_move_window(from, to, oldWidth, oldHeight, newWidth, newHeight);
}

// The background hook is removed first, while entryActive still tells that there may be one.
void widgetReset() {
    if (g_widget.entryActive) input_remove_background(win_text_entry_process);
    g_widget = WidgetState{};
}
