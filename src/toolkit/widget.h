// Text labels, edit fields and the text entry, inside platform windows.
//
// A label is a rectangle of a window that shows one line of text in a
// font, colour and justification. An edit field is a label with a button
// over it: clicking it edits the label's text in place in a modal loop
// (which polls input, and so runs the frame tick). The single text entry
// edits one label key by key for a caller that feeds it the keys.
//
// Labels and fields are named by 1-based ids; their tables grow and never
// shrink, and a freed record is reused by the next label or field. The
// texts edited are the callers' buffers, holding at least the maximum
// length + 1 bytes.
//
// The module's start-up and shutdown also start and stop the registered
// outputs and the status bar (winoutput).
#pragma once

#include "host/types.h"

using EditCompletionCallback = void (*)(char* text, i32 argument);
using EditPollCallback = void (*)();

// Edit fields' buttons report this bit with the field's id.
constexpr int kEditFieldCode = 0x400;

struct TextLabel {
    i32 window = -1;
    i32 used = 0;
    i32 x = 0, y = 0;
    i32 width = 0;   // as given, + 1 with the shadow flag
    i32 height = 0;  // the font's text height at creation, + 1 with the shadow flag
    i32 justification = 0;
    u32 colour = 0;      // ink in the low byte, text flags above
    i32 background = 0;  // palette index
    i32 font = 0;
};

struct EditField {
    i32 label = 0;
    i32 active = 0;
    i32 maxLength = 0;
    i32 cursor = 0;
    i32 length = 0;
    char* text = nullptr;  // the caller's buffer
    i32 displayStart = 0;  // first character shown, an offset into the text
    i32 visibleLength = 0;
    i32 button = -1;
    i32 buttonWindow = -1;  // the window the button was made on
    EditCompletionCallback completion = nullptr;
    EditPollCallback poll = nullptr;
    i32 completionArgument = 0;
};

// ---- labels -----------------------------------------------------------------------

int win_label_add(int window, int x, int y, int width, int font, int justification, u32 colour,
                  int background);
// Fills the label with its background and draws the text into the window's
// buffer (not yet on the screen); 1, or 0 for an unknown id.
int win_label_set_text(int label, const char* text);
int win_label_set_text_n(int label, const char* text, int n);
int win_label_refresh(int label);
int win_label_remove(int label);

// ---- edit fields -------------------------------------------------------------------

// The new field's id, or 0 for an unknown label.
int win_edit_field_add(int label, char* text, int maxLength, EditPollCallback poll);
// The fields' button callback: the modal editor.
void win_edit_field_click(int button, int code);
int win_edit_field_remove(int field);
int win_edit_field_remove_window(int window);

// ---- the text entry ---------------------------------------------------------------

// Ignored while an entry is active. With flags non-zero the entry reads
// the keyboard itself as a background process.
void win_text_entry_start(int label, char* text, int maxLength, EditPollCallback poll, int flags);
void win_text_entry_key(int key);
void win_text_entry_process();
void win_text_entry_end();
bool win_text_entry_active();
void win_text_insert_char(char* text, int character, int position, int length);
void win_text_delete_char(char* text, int position, int length);

// ---- the whole module -------------------------------------------------------------

void win_widgets_init();
void win_widgets_shutdown();
// The window's edit fields and labels, and its registered outputs.
void win_remove_window_widgets(int windowId);
// A window resized into a new platform window: its labels, edit fields and
// registered outputs move to the new one, their places scaled as the
// window's buttons are (x x new width / old width, and so on); the fields'
// buttons are made again on the new window.
void win_move_window_widgets(int from, int to, int oldWidth, int oldHeight, int newWidth,
                             int newHeight);

// The records by id (null for an unknown or unused id); valid until the
// next label or field is added (tests).
const TextLabel* win_label_get(int label);
const EditField* win_edit_field_get(int field);
// The text entry's record while one is active, else null (tests).
const EditField* win_text_entry_get();
// Puts the module back to its starting state (tests).
void widgetReset();
