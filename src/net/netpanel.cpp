/*
 * Shows the mission's options as a column of slots: live controls for the host, plain texts for a
 * joiner. netpanelBuild loads the option lines, places each slot below the one before and keeps
 * the handles in g_panel. After that netpanelUpdate is the repeated step: the host sends the
 * options and polls its controls, whose handlers write the new values back to the option slots,
 * while a joiner reprints texts that changed. Labels and value texts come from the mission's
 * string database. netpanelClose deletes the controls and must run before g_panel is replaced,
 * since the handles are kept only there.
 */
#include "net/netpanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/ui/button.h"
#include "net/hooks.h"
#include "net/netface.h"
#include "net/netmisc.h"
#include "net/netmission.h"
#include "net/netsettings.h"
#include "net/network.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "toolkit/controls.h"
#include "toolkit/scroll.h"
#include "toolkit/scrolllist.h"
#include "toolkit/widget.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kLabelHeight = 13, kValueHeight = 30;
constexpr int kPanelButtonHeight = 20;
constexpr int kSliderHeight = 48, kSliderTop = 10, kSliderTextTop = 35;
constexpr int kSliderClearWidth = 158, kSliderClearHeight = 20;
constexpr int kEntryHeight = 16, kBoxPadding = 9, kMinBoxHeight = 60;
constexpr int kPanelListX = 265, kListWidth = 124, kListInset = 4;
constexpr int kEditX = 262, kEditWidth = 144, kEditFont = 24, kEditTop = 3;
// One byte of the option text is left for the terminating zero.
constexpr int kOptionChars = kOptionTextBytes - 1;
constexpr int kLabelFont = 101, kValueFont = 103, kListFont = 101;
constexpr u32 kToggleFlags = 33;
constexpr const char* kFrame = "ScrollBx.gfx";
// A scroll box shows at most this many entries: the count is the mission
// file's, and every entry is a text to fetch.
constexpr int kMaxBoxEntries = 256;
// Room taken below a scroll box by the later slots, by kind.
constexpr int kRoomButton = 20, kRoomSlider = 38, kRoomText = 43;
// The slider's arithmetic, in single precision as the panel has it.
constexpr float kPerPosition = 1.0f / 99.0f;
constexpr float kRoundUp = 0.99f;
constexpr int kLastPosition = 99;

// What one option slot has on screen. Which fields are in use depends on the kind and the role;
// the rest keep their empty defaults, and netpanelClose tests those to know what to delete. items
// holds pointers into the strings of texts, so texts must not change while the list is in use.
struct PanelSlot {
    u32 kind = kOptionNone;
    int top = 0;
    int height = 0;
    TextBox label, value;
    std::string buttonName;
    std::vector<std::string> texts;
    std::vector<const char*> items;
    ScrollDevice* scroll = nullptr;
    ListDevice* list = nullptr;
    void* slider = nullptr;
    int editLabel = -1;
    int editField = 0;
    std::string shown;  // the joiner's text on show
    bool showing = false;
};

// Assigning a fresh PanelState only forgets the handles; it deletes no button, list, slider or
// label.
struct PanelState {
    bool built = false;
    bool empty = true;
    bool host = true;
    int bottom = kPanelTop;
    std::string database;  // the mission's string database
    PanelSlot slots[kOptionSlots];
};
PanelState g_panel;

NetOption* option(int slot) { return netmiscGetOptionSlot(slot); }

// An entry of the mission's string database, or null.
const char* missionText(int entry) {
    if (g_panel.database.empty()) return nullptr;
    return stringsGet(g_panel.database.c_str(), entry);
}

// The host's button, scroll box and slider are not placed without the database and then report a
// height of 0. The edit box does not ask for it, as its value comes from the option itself.
bool haveDatabase(const char* place) {
    if (!g_panel.database.empty() && stringsOpen(g_panel.database.c_str())) return true;
    debug_printf("%s:  WARNING! no [%s] string database found.\n", place, g_panel.database.c_str());
    return false;
}

std::string orEmpty(const char* text) { return text ? text : ""; }

void printBox(const TextBox& box, const std::string& text) {
    textBoxPrint(&box, text.c_str(), netfaceColour(kColourOption));
}

void setBox(TextBox* box, int y, int height, int font) {
    textBoxSet(box, netfaceScaleX(kPanelX), netfaceScaleY(y), netfaceScaleX(kPanelWidth),
               netfaceScaleY(height), font);
}

int valueOf(int slot) {
    const NetOption* o = option(slot);
    // The option holds raw 32 bits, read here as signed: 0xFFFFFFFF gives -1. A missing slot reads
    // as 0.
    return o ? static_cast<int>(static_cast<i32>(o->value)) : 0;
}

void setValue(int slot, int value) {
    const u32 bits = static_cast<u32>(value);
    netmiscSetOption(slot, kOptionValueInt, &bits);
}

// ---- the host's handlers, one set per slot ----

template <int Slot>
void toggled(i32 /*argument*/, int state) {
    // The stored value is the opposite of the state passed in: state 0 stores 1, and any other
    // state stores 0.
    setValue(Slot, state == 0 ? 1 : 0);
}

template <int Slot>
void doSlot(int index) {
    debug_printf("doSlot%d = %d\n", Slot, index);
    setValue(Slot, index);
    // Only the value is stored by setValue; the list's highlight has to be moved separately.
    if (ListDevice* list = g_panel.slots[Slot].list) scrollListSelect(list, index);
}

template <int Slot>
void doMove(int top) {
    debug_printf("domove = %d\n", top);
    // doMove and doScroll keep the two halves of a scroll box in step: a scroll of the list moves
    // the bar here, and a move of the bar redraws the list in doScroll.
    if (ScrollDevice* scroll = g_panel.slots[Slot].scroll) scrollSetPosition(scroll, top);
}

template <int Slot>
void doScroll(int position) {
    debug_printf("doscroll = %d\n", position);
    if (ListDevice* list = g_panel.slots[Slot].list) scrollListDrawAt(list, position);
}

std::string sliderText(int slot) {
    const NetOption* o = option(slot);
    if (!o) return "";
    const char* format = missionText(o->params[4]);
    // The format is the database entry named by params[4]. Without it the number still shows,
    // after a space: 42 gives " 42".
    return netpanelFormatValue(format ? format : "", valueOf(slot));
}

template <int Slot>
void sliderMoved(int position) {
    const NetOption* o = option(Slot);
    if (!o) return;
    // The value must be stored before the print, because sliderText reads it back from the option.
    setValue(Slot, netpanelSliderValue(*o, position));
    if (g_panel.slots[Slot].kind == kOptionSlider)
        printBox(g_panel.slots[Slot].value, sliderText(Slot));
}

using ButtonHandler = void (*)(i32, int);
using IndexHandler = void (*)(int);
// The index callbacks carry no slot number, so each slot has its own instance of every handler.
// These tables list three; with more option slots than that the extra entries would be null.
const ButtonHandler kToggled[kOptionSlots] = {toggled<0>, toggled<1>, toggled<2>};
const IndexHandler kDoSlot[kOptionSlots] = {doSlot<0>, doSlot<1>, doSlot<2>};
const IndexHandler kDoMove[kOptionSlots] = {doMove<0>, doMove<1>, doMove<2>};
const IndexHandler kDoScroll[kOptionSlots] = {doScroll<0>, doScroll<1>, doScroll<2>};
const IndexHandler kSliderMoved[kOptionSlots] = {sliderMoved<0>, sliderMoved<1>, sliderMoved<2>};

// ---- laying out the host's controls ----

int placeButton(int slot, int y) {
    PanelSlot& p = g_panel.slots[slot];
    if (!haveDatabase("place_button")) return 0;
    // Entries 0 and 1 are the mission's name and text, as load_mission_data reads them, so the
    // label of slot 0 is entry 2, that of slot 1 entry 3.
    const std::string label = orEmpty(missionText(slot + 2));
    p.buttonName = label.empty() ? "option " + std::to_string(slot) : label;
    const int x = netfaceScaleX(kPanelX), top = netfaceScaleY(y);
    const int width = netfaceScaleX(kPanelWidth), height = netfaceScaleY(kPanelButtonHeight);
    if (windowAddButton(p.buttonName.c_str(), x, top, width, height, kToggleFlags) < 0) {
        // An empty name tells netpanelClose that there is no button to delete. The height is still
        // returned, so the slots below keep their places.
        p.buttonName.clear();
        return kPanelButtonHeight;
    }
    netFrontendHooks().addButton(p.buttonName.c_str(), label.c_str(), kLabelFont, x, top, width,
                                 height);
    const int id = windowGetButtonId(p.buttonName.c_str());
    if (id >= 0) button_set_state(id, valueOf(slot) != 0, 0);
    windowSetButtonCallback(p.buttonName.c_str(), kToggled[slot], slot);
    return kPanelButtonHeight;
}

void drawFrame(int x, int y, int width, int height) {
    int pw = 0, ph = 0;
    u8* frame = pictureLoadRemapped(kFrame, &pw, &ph);
    if (!frame) {
        debug_printf("ERROR - place_scrollBox, couldn't open '%s'\n", kFrame);
        return;
    }
    // The picture is freed below even when a size of 0 skips the drawing, so this test must not
    // turn into an early return.
    if (pw > 0 && ph > 0 && width > 0 && height > 0) {
        std::vector<u8> box(static_cast<size_t>(width) * height);
        windowDraw3x3(frame, pw, ph, box.data(), width, height);
        windowBlitAt(box.data(), width, height, x, y, width, height);
    }
    TRACKED_FREE(frame);
}

int placeScrollBox(int slot, int y) {
    PanelSlot& p = g_panel.slots[slot];
    const NetOption* o = option(slot);
    if (!o || !haveDatabase("place_scrollBox")) return 0;
    setBox(&p.label, y, kLabelHeight, kLabelFont);
    printBox(p.label, orEmpty(missionText(slot + 2)));
    const int boxTop = y + kLabelHeight;
    // The height is worked out from the frame's top, which lies below the label, and the label's
    // own height is added again in the return value.
    const int boxHeight = netpanelScrollBoxHeight(slot, boxTop);
    drawFrame(netfaceScaleX(kPanelX), netfaceScaleY(boxTop), netfaceScaleX(kPanelWidth),
              netfaceScaleY(boxHeight));
    int count = std::max(o->params[0], 0);
    if (count > kMaxBoxEntries) {
        debug_printf("place_scrollBox:  %d entries, showing %d.\n", count, kMaxBoxEntries);
        count = kMaxBoxEntries;
    }
    // The sum is taken in 64 bits and then held between 0 and 0x7FFFFFFF, so a first entry close
    // to the int limit cannot overflow.
    for (int i = 0; i < count; ++i)
        p.texts.push_back(orEmpty(missionText(static_cast<int>(
            std::clamp(static_cast<i64>(o->params[1]) + i, i64{0}, i64{0x7FFFFFFF})))));
    // The pointers are taken in a second pass because push_back may move the strings to new
    // storage, which would leave earlier pointers dangling.
    for (const std::string& text : p.texts) p.items.push_back(text.c_str());
    createScrollList(&p.scroll, &p.list, netfaceScaleX(kPanelListX),
                     netfaceScaleY(boxTop + kListInset), netfaceScaleX(kListWidth),
                     netfaceScaleY(boxHeight - kBoxPadding), p.items.data(), count, kDoScroll[slot],
                     nullptr, kDoSlot[slot], nullptr, kListFont, 0);
    scrollListSetScrollCallback(p.list, kDoMove[slot]);
    scrollListDraw(p.list);
    const int value = valueOf(slot);
    // The stored value may lie outside the list, for instance when the count was cut to
    // kMaxBoxEntries; then nothing is selected.
    if (value >= 0 && value < count) scrollListSelect(p.list, value);
    return kLabelHeight + boxHeight;
}

int placeSlider(int slot, int y) {
    PanelSlot& p = g_panel.slots[slot];
    const NetOption* o = option(slot);
    if (!o || !haveDatabase("place_slider")) return 0;
    // Set before the slider exists, because sliderMoved prints into this box.
    setBox(&p.value, y + kSliderTextTop, kLabelHeight, kLabelFont);
    p.slider = netFrontendHooks().createSlider(
        orEmpty(missionText(slot + 2)).c_str(), netfaceScaleX(kPanelX),
        netfaceScaleY(y + kSliderTop), kSliderMoved[slot], netpanelSliderStart(*o));
    printBox(p.value, sliderText(slot));
    return kSliderHeight;
}

int placeEdit(int slot, int y) {
    PanelSlot& p = g_panel.slots[slot];
    NetOption* o = option(slot);
    if (!o) return 0;
    setBox(&p.label, y, kLabelHeight, kLabelFont);
    printBox(p.label, orEmpty(missionText(slot + 2)));
    const int boxTop = y + kLabelHeight;
    windowFillRect(netfaceScaleX(kPanelX), netfaceScaleY(boxTop), netfaceScaleX(kPanelWidth),
                   netfaceScaleY(kValueHeight), 0.0f, 0.0f, 1.0f);
    p.editLabel = windowAddTextLabel(
        netfaceScaleX(kEditX), netfaceScaleY(boxTop + kEditTop), netfaceScaleX(kEditWidth),
        kEditFont, kJustifyLeft, netfaceColour(0x7FFF) & 0xFF, netfaceColour(kColourOption) & 0xFF);
    if (p.editLabel > 0) {
        win_label_set_text(p.editLabel, o->valueText);
        win_label_refresh(p.editLabel);
        p.editField = windowAddEditField(p.editLabel, o->valueText, kOptionChars, nullptr);
    }
    return kLabelHeight + kValueHeight;
}

// ---- a joiner's texts ----

void showText(int slot, const std::string& text) {
    PanelSlot& p = g_panel.slots[slot];
    // The text is reprinted only when it changes, as netpanelUpdate comes here on each call.
    // showing is needed beside shown: a first text that is empty equals the default and would
    // otherwise never be printed.
    if (p.showing && p.shown == text) return;
    p.shown = text;
    p.showing = true;
    printBox(p.value, text);
}

void updateJoinerSlot(int slot) {
    const NetOption* o = option(slot);
    if (!o) return;
    switch (g_panel.slots[slot].kind) {
        case kOptionButton: {
            // A value other than 0 shows the entry in params[1], 0 the one in params[2]. A missing
            // entry prints an empty text here, while the scroll box and slider cases leave the old
            // text standing.
            const char* t = missionText(valueOf(slot) ? o->params[1] : o->params[2]);
            if (!t)
                debug_printf("upDateUserInput:  WARNING! no [%s] string database found.\n",
                             g_panel.database.c_str());
            showText(slot, orEmpty(t));
            break;
        }
        case kOptionScrollbar: {
            // The value came from the host: only an entry of the box names a text.
            const i64 value = valueOf(slot);
            // params[1] is the box's first entry and params[0] their count: with 10 and 5, value 3
            // shows entry 13 and value 5 shows none. The 64-bit sum cannot overflow before it is
            // compared.
            const i64 entry = value + o->params[1];
            const char* t = value >= 0 && value < o->params[0] && entry <= 0x7FFFFFFF
                                ? missionText(static_cast<int>(entry))
                                : nullptr;
            if (!t) {
                debug_printf(
                    "update_SCROLL_TEXT:  WARNING! no [%s] string database found, "
                    "ENTRY %lld.\n",
                    g_panel.database.c_str(), static_cast<long long>(entry));
                break;
            }
            showText(slot, t);
            break;
        }
        case kOptionSlider:
            if (!missionText(o->params[4])) {
                debug_printf("update_slider_TEXT:  WARNING! no [%s] string database found.\n",
                             g_panel.database.c_str());
                break;
            }
            showText(slot, sliderText(slot));
            break;
        case kOptionTextRegion:
        case kOptionFloatRegion:
            // The length limit stops the read at the end of the buffer even when it holds no
            // terminating zero.
            showText(slot, std::string(o->valueText, strnlen(o->valueText, kOptionTextBytes)));
            break;
        default:
            break;
    }
}

int placeJoiner(int slot, int y) {
    PanelSlot& p = g_panel.slots[slot];
    int height = kValueHeight;
    int valueTop = y;
    // These kinds get a label line above the value and take 13 + 30 = 43 rows; a button or slider
    // shows its value text alone in 30.
    if (p.kind == kOptionScrollbar || p.kind == kOptionTextRegion || p.kind == kOptionFloatRegion) {
        setBox(&p.label, y, kLabelHeight, kLabelFont);
        printBox(p.label, orEmpty(missionText(slot + 2)));
        valueTop += kLabelHeight;
        height += kLabelHeight;
    }
    setBox(&p.value, valueTop, kValueHeight, kValueFont);
    updateJoinerSlot(slot);
    return height;
}

// A text region's value names an entry of the mission's string database:
// the entry's text takes its place.
void textFromEntry(int slot) {
    NetOption* o = option(slot);
    if (!o || o->kind != kOptionTextRegion) return;
    const char* t = missionText(std::atoi(o->valueText));
    if (t) netmiscSetOption(slot, kOptionValueText, t);
}

// The decimal text of a float region as a number; 0 when it is none.
float floatOf(const char* text) {
    char* end = nullptr;
    const float f = std::strtof(text, &end);
    // strtof leaves end at text when no number starts there. Trailing characters are accepted, so
    // "2.5x" gives 2.5, while infinities and NaN become 0.
    return end == text || !std::isfinite(f) ? 0.0f : f;
}

}  // namespace

void netpanelBuild() {
    g_panel = PanelState{};
    g_panel.built = true;
    g_panel.host = netfaceGetRole() == kRoleHost;
    const char* file = networkGetMissionFile();
    std::string database = file ? file : "";
    const size_t dot = database.rfind('.');
    if (dot != std::string::npos) database.resize(dot);
    // A name too long for the string database leaves the field empty, so missionText then gives
    // null for each entry.
    if (database.size() < kStringsNameSize) g_panel.database = database;

    debug_printf("LOADING OPTIONS.....\n");
    // Fills the option slots for host and joiner alike, so it has to come before the loop that
    // reads their kinds.
    if (file && file[0]) load_mission_data(file, kNdataOptions);
    int y = kPanelTop;
    for (int slot = 0; slot < kOptionSlots; ++slot) {
        const NetOption* o = option(slot);
        const u32 kind = o ? o->kind : kOptionNone;
        if (kind == kOptionNone) {
            // No option in slot 0 means no panel at all, whatever the later slots hold; a gap
            // further down is merely skipped and takes no room.
            if (slot == 0) break;
            continue;
        }
        debug_printf("LOADING OPTION %d\n", slot);
        g_panel.empty = false;
        PanelSlot& p = g_panel.slots[slot];
        p.kind = kind;
        p.top = y;
        // Runs before the slot is placed, since both the host's edit box and the joiner's text are
        // taken from valueText.
        textFromEntry(slot);
        int height = 0;
        if (!g_panel.host) {
            height = placeJoiner(slot, y);
        } else if (kind == kOptionButton) {
            height = placeButton(slot, y);
        } else if (kind == kOptionScrollbar) {
            height = placeScrollBox(slot, y);
        } else if (kind == kOptionSlider) {
            height = placeSlider(slot, y);
        } else {
            height = placeEdit(slot, y);
        }
        p.height = height;
        // The gap is added even when a slot could not be placed and has height 0. bottom therefore
        // lies one gap below the last slot.
        y += height + kPanelGap;
    }
    debug_printf(".....DONE.\n");
    g_panel.bottom = y;
    if (g_panel.empty || y < kPanelAnimationTop) netfaceAnimationStart();
}

void netpanelUpdate() {
    if (!g_panel.built || g_panel.empty) return;
    if (!g_panel.host) {
        for (int slot = 0; slot < kOptionSlots; ++slot)
            if (g_panel.slots[slot].kind != kOptionNone) updateJoinerSlot(slot);
        return;
    }
    netmiscSendOptions();
    // Unplaced controls are null and skipped. Buttons and edit fields have no poll here.
    for (PanelSlot& p : g_panel.slots) {
        if (p.scroll) scrollPollMouse(p.scroll);
        if (p.list) scrollListPollMouse(p.list);
        if (p.slider) netFrontendHooks().pollSlider(p.slider);
    }
}

void netpanelClose() {
    if (!g_panel.built) return;
    debug_printf("closing OPTIONS.....\n");
    for (int slot = 0; slot < kOptionSlots; ++slot) {
        PanelSlot& p = g_panel.slots[slot];
        if (p.kind == kOptionNone) continue;
        if (!g_panel.host) {
            textBoxClear(&p.label);
            textBoxClear(&p.value);
            NetOption* o = option(slot);
            if (o && p.kind == kOptionFloatRegion) {
                float f = floatOf(o->valueText);
                // A result of 0 counts as meant only when the text begins with '0'; otherwise
                // paramText is tried. "abc" with a paramText of "1.5" gives 1.5, while "0.0" stays
                // 0.
                if (f == 0.0f && o->valueText[0] != '0') f = floatOf(o->paramText);
                u32 bits = 0;
                // The option keeps the float's bit pattern, not its whole part: 1.5 is stored as
                // 0x3FC00000. A plain conversion to u32 would store 1.
                std::memcpy(&bits, &f, sizeof bits);
                o->valueType = kOptionValueFloat;
                o->value = bits;
            }
            continue;
        }
        if (!p.buttonName.empty()) windowDeleteButton(p.buttonName.c_str());
        if (p.list || p.scroll) destroyScrollList(&p.scroll, &p.list);
        if (p.slider) {
            netFrontendHooks().deleteSlider(p.slider);
            windowFillRect(netfaceScaleX(kPanelX - 8), netfaceScaleY(p.top + kSliderTop),
                           netfaceScaleX(kSliderClearWidth), netfaceScaleY(kSliderClearHeight),
                           0.0f, 0.0f, 0.0f);
        }
        // The field was made on the label, so it goes first.
        if (p.editField > 0) windowRemoveEditFields(p.editField);
        if (p.editLabel > 0) windowRemoveLabel(p.editLabel);
        // The host's button never sets up these two boxes, so there is nothing to clear for it.
        if (p.kind != kOptionButton) {
            textBoxClear(&p.label);
            textBoxClear(&p.value);
        }
    }
    debug_printf(".....DONE.\n");
    g_panel = PanelState{};
}

bool netpanelEmpty() { return g_panel.empty; }
int netpanelBottom() { return g_panel.bottom; }
int netpanelSlotHeight(int slot) {
    return slot >= 0 && slot < kOptionSlots ? g_panel.slots[slot].height : 0;
}
// Only showText fills this, so it stays empty on the host and for a slot number out of range.
std::string netpanelShownText(int slot) {
    return slot >= 0 && slot < kOptionSlots ? g_panel.slots[slot].shown : "";
}

int netpanelScrollBoxHeight(int slot, int y) {
    int room = kPanelRoomBottom - y;
    int boxes = 0;
    // Counts the slots from this one down. Those that are not scroll boxes take their fixed room
    // and each used slot a gap; what remains is shared equally among the scroll boxes.
    for (int s = slot; s < kOptionSlots; ++s) {
        const NetOption* o = option(s);
        const u32 kind = o ? o->kind : kOptionNone;
        if (kind == kOptionNone) continue;
        if (kind == kOptionButton) room -= kRoomButton;
        if (kind == kOptionSlider) room -= kRoomSlider;
        if (kind == kOptionTextRegion || kind == kOptionFloatRegion) room -= kRoomText;
        if (kind == kOptionScrollbar) ++boxes;
        room -= kPanelGap;
    }
    const NetOption* o = option(slot);
    const int entries = o ? std::clamp(o->params[0], 0, kMaxBoxEntries) : 0;
    // At least one box is assumed, so the division is never by zero even when the slot is not a
    // scroll box.
    const int available = room / std::max(boxes, 1) - kLabelHeight;
    // Three entries need 3 * 16 + 9 = 57 and are raised to 60; ten need 169. The space available
    // may cut this, but the result never falls below 9 + 16 = 25.
    const int wanted = std::max(entries * kEntryHeight + kBoxPadding, kMinBoxHeight);
    debug_printf("(%d * %d) + (%d * 2) + 3", entries, kEntryHeight, 3);
    debug_printf("nSize is %d\n", wanted);
    debug_printf("aSize is %d\n", available);
    const int size = std::min(wanted, available);
    debug_printf("scrollSize is %d\n", size);
    if (wanted < available) debug_printf("got more space than was needed\n");
    // A box too small for its frame and one row still shows them.
    return std::max(size, kBoxPadding + kEntryHeight);
}

int netpanelSliderStart(const NetOption& option) {
    const i64 low = option.params[0], high = option.params[1], start = option.params[3];
    // A slider over a single value has nowhere to go.
    if (high == low) return 0;
    // Inverse of netpanelSliderValue. For a range of 10 to 20 and a start of 15 it gives 5 * 99 /
    // 10 = 49. The 64-bit terms hold the product for any 32-bit range, a reversed range works
    // because both differences change sign, and a start outside the range is clamped to an end.
    return static_cast<int>(
        std::clamp<i64>((start - low) * kLastPosition / (high - low), 0, kLastPosition));
}

int netpanelSliderValue(const NetOption& option, int position) {
    const i32 low = option.params[0], high = option.params[1];
    // On a range of 10 to 20, position 49 gives 10 + 4.95 + 0.99 = 15.94, cut to 15. Position 99
    // gives 20.99 and is caught by the upper limit below.
    const float value = static_cast<float>(low) +
                        static_cast<float>(position) *
                            static_cast<float>(static_cast<i64>(high) - low) * kPerPosition +
                        kRoundUp;
    const float least = static_cast<float>(std::min(low, high));
    const float most = static_cast<float>(std::max(low, high));
    // The position's value stays within the slider's own range.
    if (!(value >= least)) return std::min(low, high);
    // Returns the integer end itself instead of converting the float. With an end of 0x7FFFFFFF,
    // most rounds up to 2147483648, which does not fit an int.
    if (value >= most) return std::max(low, high);
    return static_cast<int>(value);
}

// The format is text from the mission's database, so it is used as a format only with exactly one
// integer conversion and no other kind. Anything else is printed as it stands with the number
// behind it: "Speed" with 5 gives "Speed 5", and "%s" gives "%s 5".
std::string netpanelFormatValue(const char* format, long value) {
    if (!format) format = "";
    int conversions = 0;
    bool plain = true;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0", *q)) ++q;
        while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
        if (*q == '.') {
            ++q;
            while (std::isdigit(static_cast<unsigned char>(*q))) ++q;
        }
        // strchr also finds the terminating zero, so *q is tested first. Otherwise a format ending
        // in "%" would count as a conversion and the loop would step past its end.
        if (*q && std::strchr("diuxX", *q)) {
            ++conversions;
            p = q;
        } else {
            plain = false;
            break;
        }
    }
    if (plain && conversions == 1) return netFormatText(format, {value});
    return std::string(format) + " " + std::to_string(value);
}

// Forgets the panel without deleting its controls; netpanelClose is the call that takes them off
// the screen.
void netpanelReset() { g_panel = PanelState{}; }
