/*
 * Runs four small services on the current netgame: billboard lines, COMM error texts, mission
 * options and music muting. Their state lives in the netgame's fields, so making another netgame
 * current switches that state too. The billboard is a list whose first entry only marks it open;
 * lookups and drawing start after it. Options are created by netmiscInitOptions, get a kind and
 * value type from a parsed line, and are then sent as bare values. Sender and receiver each derive
 * the layout from their own value types, so both must have set up the same slots alike.
 */
#include "net/netmisc.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/clock.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "media/music.h"
#include "net/netmission.h"
#include "net/netplayers.h"
#include "net/network.h"
#include "shell/settings.h"

namespace {

constexpr int kBillboardFont = 8;
constexpr int kBillboardMargin = 16;  // left of the lines, and right of them too
constexpr const char* kHeadName = "head";
constexpr const char* kEllipsis = "...";

// The billboard colours as 5-bit red, green and blue.
struct Rgb5 {
    u8 r, g, b;
};
// Indexed by a line's colour number, so the table needs one entry for each of 0 to
// kBillboardMaxColour. Entry 0 only keeps the numbering, because billboardDraw skips lines of
// colour 0.
constexpr Rgb5 kBillboardColours[kBillboardMaxColour + 1] = {
    {0, 0, 0},    {31, 0, 0},   {0, 31, 0},   {0, 0, 31}, {31, 0, 31},  {20, 20, 20}, {31, 10, 10},
    {31, 31, 11}, {31, 31, 31}, {10, 10, 10}, {8, 8, 8},  {15, 15, 15}, {0, 0, 0},
};

// The position of a name is its kind number (kOptionNone 0 to kOptionFloatRegion 5):
// netmiscParseOptions uses the index it finds as the kind, so this order must follow those
// constants.
constexpr const char* kKindNames[] = {"none",   "button",     "scrollbar",
                                      "slider", "textregion", "floatregion"};

bool billboardIsOpen() { return !netgame().billboard.empty(); }

// A name compared as the billboard stores it: at most 31 characters.
bool sameBillboardName(const char* stored, const char* name) {
    // Without the limit a 40 character name would not match its own line, which was stored cut to
    // 31.
    return strncasecmp(stored, name, kBillboardNameBytes - 1) == 0;
}

// ---- options ----------------------------------------------------------------

bool optionIndexOk(int index, const char* who) {
    // netmiscInitOptions creates all the records at once, so an index in range is a valid element
    // as soon as the list is not empty. Callers index the list without a further check.
    if (index >= 0 && index < kOptionSlots && !netgame().options.empty()) return true;
    if (index < 0 || index >= kOptionSlots)
        debug_printf("%s:  no option slot %d.\n", who, index);
    else
        debug_printf("%s:  the options are not set up.\n", who);
    return false;
}

void copyOptionText(char* field, const char* text) {
    copyTextField(field, kOptionTextBytes, text ? text : "");
}

// The words of an option line, split at blanks, commas and colons.
std::vector<std::string> optionWords(const char* line) {
    std::vector<std::string> words;
    std::string word;
    for (const char* p = line ? line : ""; *p; ++p) {
        // strchr would also match the terminating zero, but the loop condition ends before that
        // character gets here. Runs of separators give no empty words, because a word is stored
        // only when it has characters.
        if (std::strchr(" ,:\t\r\n", *p)) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

// A word as a decimal integer; a missing word reads as 0.
i32 wordValue(const std::vector<std::string>& words, size_t at) {
    if (at >= words.size()) return 0;
    // atoi gives 0 for a word that does not start with a number, the same result as for a missing
    // word.
    return std::atoi(words[at].c_str());
}

// Fills a slot from the words of its line, where words[0] is the kind and the arguments start at
// words[1]. The starting value is one of the arguments. The caller must have checked the index.
int parseArgs(int index, u32 kind, const std::vector<std::string>& words) {
    NetOption& o = netgame().options[static_cast<size_t>(index)];
    switch (kind) {
        case kOptionButton:
        case kOptionScrollbar:
        case kOptionSlider: {
            const int count = kind == kOptionSlider ? 5 : 3;
            // Parameters beyond the kind's own count are set to 0, so none stay behind from an
            // earlier line.
            for (int i = 0; i < kOptionParams; ++i)
                o.params[i] = i < count ? wordValue(words, static_cast<size_t>(i) + 1) : 0;
            o.valueType = kOptionValueInt;
            // The starting value is the first argument of a button, the third of a scrollbar and
            // the fourth of a slider: "slider 1 2 3 4 5" stores the parameters 1 to 5 and the
            // value 4.
            o.value = static_cast<u32>(kind == kOptionButton      ? o.params[0]
                                       : kind == kOptionScrollbar ? o.params[2]
                                                                  : o.params[3]);
            break;
        }
        case kOptionTextRegion:
        case kOptionFloatRegion: {
            // Only one word is taken, so a text with a blank, comma or colon in it ends there.
            // Both regions hold their value as text, the float region too.
            const char* text = words.size() > 1 ? words[1].c_str() : "";
            copyOptionText(o.paramText, text);
            copyOptionText(o.valueText, o.paramText);
            o.valueType = kOptionValueText;
            break;
        }
        default:
            debug_printf("(netmisc)parseArgs:  wrong type %d.\n", static_cast<int>(kind));
            return 0;
    }
    // Set last: a refused kind, "none" included, returns earlier and leaves the slot as it was.
    o.kind = kind;
    return 1;
}

}  // namespace

// ---- the billboard ------------------------------------------------------------

int billboardOpen() {
    NetGame& g = netgame();
    if (billboardIsOpen()) {
        debug_printf("billboardOpen:  already open. bbNum = %d.\n",
                     static_cast<int>(g.billboard.size()));
        return 0;
    }
    BillboardLine head;
    copyTextField(head.name, kBillboardNameBytes, kHeadName);
    copyTextField(head.text, kBillboardTextBytes, kHeadName);
    // This entry makes the list non-empty, which is the whole open state. It stays when the last
    // line is removed, so an emptied billboard is still open.
    g.billboard.push_back(head);
    return 1;
}

int billboardAdd(const char* name, const char* text) {
    if (!name) name = "";
    if (!text) text = "";
    if (!billboardIsOpen()) {
        debug_printf("Initializing billboard:  [%s,%s]\n", name, text);
        billboardOpen();
    }
    std::vector<BillboardLine>& lines = netgame().billboard;
    // The size counts the head, so at 12 entries there are 11 lines and the next one is refused.
    if (static_cast<int>(lines.size()) >= kBillboardMaxEntries) return 0;
    BillboardLine line;
    copyTextField(line.name, kBillboardNameBytes, name);
    copyTextField(line.text, kBillboardTextBytes, text);
    line.colour = kBillboardNewColour;
    lines.push_back(line);
    return 1;
}

BillboardLine* billboardFind(const char* name) {
    if (!name || !name[0] || !billboardIsOpen()) return nullptr;
    std::vector<BillboardLine>& lines = netgame().billboard;
    // Starts at 1 so that the head is not found: a script can neither change nor remove it by
    // asking for "head", and may have a line of that name itself.
    for (size_t i = 1; i < lines.size(); ++i)
        if (sameBillboardName(lines[i].name, name)) return &lines[i];
    return nullptr;
}

int billboardSetText(const char* name, const char* text) {
    BillboardLine* line = billboardFind(name);
    if (!line) return 0;
    copyTextField(line->text, kBillboardTextBytes, text ? text : "");
    return 1;
}

int billboardSetColor(const char* name, int colour) {
    BillboardLine* line = billboardFind(name);
    // The range is tested while the number is still signed, before the cast to u32. Colour 0 is
    // accepted and hides the line without removing it.
    if (!line || colour < 0 || colour > static_cast<int>(kBillboardMaxColour)) return 0;
    line->colour = static_cast<u32>(colour);
    return 1;
}

int billboardRemove(const char* name) {
    if (!name) {
        billboardClose();
        return 1;
    }
    BillboardLine* line = billboardFind(name);
    if (!line) return 0;
    std::vector<BillboardLine>& lines = netgame().billboard;
    // billboardFind returns a pointer into this same list, so its distance from the first element
    // is the index to erase. Pointers to this line and later ones are invalid afterwards.
    lines.erase(lines.begin() + (line - lines.data()));
    return 1;
}

void billboardClose() {
    netgame().billboard.clear();
    netgame().billboard.shrink_to_fit();
}

std::string billboardFitText(const char* text, int limit) {
    if (!text) return {};
    const int spacing = text_spacing ? text_spacing() : 0;
    auto charWidth = [&](unsigned char c) {
        // A missing font routine counts as width 0. The spacing is added to each character, the
        // last one too, so the measured width includes the gap after the text.
        return (text_char_width ? text_char_width(c) : 0) + spacing;
    };
    int width = 0;
    for (const char* p = text; *p; ++p) width += charWidth(static_cast<unsigned char>(*p));
    if (width < limit) return text;
    // Room for the three dots is taken off first. With characters 8 wide, no spacing and a limit
    // of 100, a text of 15 (120 wide) leaves 76: nine characters (72) fit, and with the dots the
    // result is 96. A limit below the width of the dots gives the dots alone.
    const int shrunk = limit - 3 * charWidth('.');
    std::string fitted;
    width = 0;
    for (const char* p = text; *p; ++p) {
        const int w = charWidth(static_cast<unsigned char>(*p));
        if (width + w > shrunk) break;
        width += w;
        fitted += *p;
    }
    return fitted + kEllipsis;
}

int billboardDraw(u8* pixels, int width, int height) {
    const std::vector<BillboardLine>& lines = netgame().billboard;
    // With only the head, or nothing, the block is left untouched, not cleared.
    if (lines.size() <= 1) return 0;
    if (!pixels || width <= 0 || height <= 0) return 0;
    std::memset(pixels, 0, static_cast<size_t>(width) * static_cast<size_t>(height));
    // Selected before any measuring, since the line height and billboardFitText both depend on the
    // current font.
    const FontScope font(kBillboardFont);
    // The box runs from the left margin to the block's right edge, while the text is fitted to a
    // further 16 pixels less. For a width of 200 the box is 184 wide and the text limit is 168.
    const int boxWidth = width - kBillboardMargin;
    if (text_draw && text_height && boxWidth > 0) {
        const int lineHeight = text_height();
        int y = 0;
        std::vector<u8> box;
        for (size_t i = 1; i < lines.size() && y < height && lineHeight > 0; ++i) {
            const BillboardLine& line = lines[i];
            // A skipped line does not advance y, so the lines after it move up and leave no gap.
            if (!line.text[0] || line.colour == 0 || line.colour > kBillboardMaxColour) continue;
            const Rgb5& c = kBillboardColours[line.colour];
            // The map is indexed by a 15-bit colour with red in the top five bits: colour 6 (31,
            // 10, 10) gives 31744 + 320 + 10 = 32074.
            const u8 ink = color_inverse_map[(c.r << 10) | (c.g << 5) | c.b];
            const std::string fitted = billboardFitText(line.text, width - 2 * kBillboardMargin);
            // Each line is drawn into a box of its own and the rows that
            // fit the block are copied, so nothing is written below it.
            box.assign(static_cast<size_t>(boxWidth) * static_cast<size_t>(lineHeight), 0);
            text_draw(box.data(), fitted.c_str(), boxWidth, boxWidth, ink);
            // Stops at the block's last row, so a line that begins inside the block but reaches
            // past it is drawn in part.
            for (int row = 0; row < lineHeight && y + row < height; ++row) {
                u8* out = pixels + static_cast<size_t>(y + row) * static_cast<size_t>(width);
                const u8* in =
                    box.data() + static_cast<size_t>(row) * static_cast<size_t>(boxWidth);
                for (int x = 0; x < boxWidth; ++x)
                    if (in[x]) out[kBillboardMargin + x] = in[x];
            }
            y += lineHeight;
        }
    }
    return 1;
}

// ---- the COMM error texts ------------------------------------------------------

void netmiscInitErrorStrings() {
    std::vector<std::string>& texts = netgame().commErrors;
    // Emptied first, so that a second call does not append another set and a text's position stays
    // equal to its code.
    texts.clear();
    for (int code = 0; code < kCommErrorTexts; ++code) {
        const char* text = stringsGet("zor_", kCommErrorFirstEntry + code);
        // A missing entry is kept as an empty text, since leaving it out would shift the texts of
        // all later codes.
        texts.emplace_back(text ? text : "");
    }
}

const char* netmiscGetErrorString(int code) {
    if (code < 0 || code >= kCommErrorTexts) {
        debug_printf("netmiscGetErrorString:  errorNo %d > numCommErrStr %d!!!\n", code,
                     kCommErrorTexts);
        return nullptr;
    }
    const std::vector<std::string>& texts = netgame().commErrors;
    // The pointer belongs to the copy and lasts only until the texts are loaded again or freed.
    if (!texts.empty()) return texts[static_cast<size_t>(code)].c_str();
    return stringsGet("zor_", kCommErrorFirstEntry + code);
}

void netmiscFreeErrorStrings() {
    netgame().commErrors.clear();
    netgame().commErrors.shrink_to_fit();
}

// ---- the mission options ---------------------------------------------------------

int netmiscInitOptions() {
    netgame().options.assign(kOptionSlots, NetOption{});
    // Forgetting the last send lets the next netmiscSendOptions go out at once, without waiting
    // for the interval.
    netgame().optionsSent = false;
    debug_printf("netmiscInitOptions:  init'd %d slots.\n", kOptionSlots);
    return 1;
}

void netmiscClearOption(int index) {
    if (!optionIndexOk(index, "netmiscClearOption")) return;
    NetOption& o = netgame().options[static_cast<size_t>(index)];
    // Only the kind and value type are reset. That is enough to take the slot out of the packed
    // values, which moves the values of later slots forward.
    o.kind = kOptionNone;
    o.valueType = kOptionValueNone;
}

void netmiscClearOptions() {
    for (NetOption& o : netgame().options) {
        o.kind = kOptionNone;
        o.valueType = kOptionValueNone;
    }
}

NetOption* netmiscGetOptionSlot(int index) {
    if (!optionIndexOk(index, "netmiscGetOptionSlot")) return nullptr;
    return &netgame().options[static_cast<size_t>(index)];
}

int netmiscParseOptions(int index, const char* line) {
    if (!optionIndexOk(index, "netmiscParseOptions")) return 0;
    const std::vector<std::string> words = optionWords(line);
    u32 kind = 0;
    bool known = false;
    if (!words.empty())
        for (u32 k = 0; k < std::size(kKindNames) && !known; ++k)
            if (strcasecmp(words[0].c_str(), kKindNames[k]) == 0) {
                kind = k;
                known = true;
            }
    if (!known) {
        debug_printf("warning!  no options to parse for slot %d, buf = [%s]\n", index,
                     line ? line : "");
        return 0;
    }
    return parseArgs(index, kind, words);
}

int netmiscGetOption(int index, u32* type, const void** value) {
    if (!optionIndexOk(index, "netmiscGetOption")) return 0;
    const NetOption& o = netgame().options[static_cast<size_t>(index)];
    // Written before the type is checked, so the caller learns the type even when the result is 0.
    if (type) *type = o.valueType;
    if (o.valueType < kOptionValueInt || o.valueType > kOptionValueText) {
        debug_printf("netmiscGetOption:  invalid type %d for slot %d.\n",
                     static_cast<int>(o.valueType), index);
        return 0;
    }
    // The pointer leads into the slot itself, not to a copy, so it shows later changes and ends
    // with the records.
    if (value)
        *value = o.valueType == kOptionValueText ? static_cast<const void*>(o.valueText)
                                                 : static_cast<const void*>(&o.value);
    return 1;
}

int netmiscSetOption(int index, u32 type, const void* value) {
    if (!optionIndexOk(index, "netmiscSetOption")) return 0;
    NetOption& o = netgame().options[static_cast<size_t>(index)];
    if (o.valueType != type) {
        debug_printf("netmiscSetOption:  invalid type %d for slot %d.\n", static_cast<int>(type),
                     index);
        return 0;
    }
    // With a null value the call only tests that the type matches, and the stored value stays.
    if (!value) return 1;
    if (type == kOptionValueInt || type == kOptionValueFloat)
        std::memcpy(&o.value, value, sizeof o.value);
    else if (type == kOptionValueText)
        copyOptionText(o.valueText, static_cast<const char*>(value));
    return 1;
}

// Writes values back to back in slot order with no type or slot marks. A slider, a text region and
// a button take 4 + 32 + 4 = 40 bytes, the text starting at offset 4. Three texts, the largest
// case, take 96 of the 200 bytes.
int netmiscPackOptions(u8* out) {
    std::memset(out, 0, kOptionValueBytes);
    int at = 0;
    for (const NetOption& o : netgame().options) {
        if (o.valueType == kOptionValueInt || o.valueType == kOptionValueFloat) {
            storeLe32(out + at, o.value);
            at += 4;
        } else if (o.valueType == kOptionValueText) {
            std::memcpy(out + at, o.valueText, kOptionTextBytes);
            at += kOptionTextBytes;
        }
    }
    return at;
}

namespace {

// The options to the next `slots` slots: networkSendOptions sends to one
// slot a call, each in turn, so one call per slot reaches every player.
void sendOptionsToSlots(int slots) {
    u8 values[kOptionValueBytes];
    // Packed once before the loop, so each slot in the round gets the same values.
    const int length = netmiscPackOptions(values);
    for (int i = 0; i < slots; ++i) networkSendOptions(values, length);
}

}  // namespace

void netmiscSendOptions() {
    NetGame& g = netgame();
    if (g.options.empty()) return;
    const u32 now = host::ticks();
    // The unsigned difference stays right when the tick counter wraps: sent at 0xFFFFFFF0 and now
    // 0x10 is 32 ms, too early. With one slot a call, a round of 16 slots takes at least about a
    // second.
    if (g.optionsSent && now - g.optionsSentAt < kOptionsSendIntervalMs) return;
    g.optionsSent = true;
    g.optionsSentAt = now;
    sendOptionsToSlots(1);
}

void netmiscSendOptionsToAll() {
    if (!netgame().options.empty()) sendOptionsToSlots(kNetPlayerSlots);
}

// Walks the local slots in the order netmiscPackOptions wrote them, taking 4 or 32 bytes by value
// type. A short packet keeps what was already read: for an integer, a text and an integer, 36
// bytes update the first two and leave the third.
void netmiscReceiveOptions(const u8* values, int length) {
    if (!values || netgame().options.empty()) return;
    int at = 0;
    for (NetOption& o : netgame().options) {
        if (o.valueType == kOptionValueInt || o.valueType == kOptionValueFloat) {
            if (at + 4 > length) return;
            o.value = loadLe32(values + at);
            at += 4;
        } else if (o.valueType == kOptionValueText) {
            if (at + kOptionTextBytes > length) return;
            // One byte less than the field is copied and the end is set here, so the text is
            // terminated whatever bytes arrived.
            std::memcpy(o.valueText, values + at, kOptionTextBytes - 1);
            o.valueText[kOptionTextBytes - 1] = 0;
            at += kOptionTextBytes;
        }
    }
}

void netmiscFreeOptions() {
    netmiscClearOptions();
    netgame().options.clear();
    netgame().options.shrink_to_fit();
}

void netmiscEndOptions() {
    netmiscRestoreMusic();
    netmiscFreeOptions();
}

// ---- the music -----------------------------------------------------------------

void netmiscMuteMusic() {
    NetGame& g = netgame();
    g.musicMuted = false;
    if (!networkIsOpen() || !optionsTestFlag(kOptMusic)) return;
    musicStop();
    musicEnable(0);
    g.musicMuted = true;
    // The option can only be flipped, so this must come after the test above has found it on.
    optionsToggleFlag(kOptMusic);
}

void netmiscRestoreMusic() {
    NetGame& g = netgame();
    if (!g.musicMuted) return;
    // Flipped only if still off: if the option was switched on in the meantime, a toggle would
    // turn it off again.
    if (!optionsTestFlag(kOptMusic)) optionsToggleFlag(kOptMusic);
    musicEnable(1);
    g.musicMuted = false;
}
