/*
 * Runs the network setup page as a table of screens, with the page's state, list texts, buttons
 * and settings held in g_face. netfaceMenuInit loads the texts and opens the protocol screen,
 * netfaceMenuUpdate hands the key to the current screen, and netfaceMenuExit closes that screen
 * and, unless a game has started, the network. Button presses arrive through netfaceDispatch and
 * list choices through netfaceSelectedCallback; both pass them on by id or by screen, and many end
 * in netfaceSwitchScreen, which closes the old screen before it builds the new one. Messages and
 * end reasons from the netgame protocol take effect only for the netgame that owns the page.
 */
#include "net/netface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/input/keyboard.h"
#include "net/hooks.h"
#include "net/netfacegames.h"
#include "net/netgame.h"
#include "net/netmisc.h"
#include "net/netsettings.h"
#include "net/netwait.h"
#include "net/network.h"
#include "shell/pcx.h"
#include "shell/scale.h"
#include "ship/bridge/dispbuf.h"
#include "toolkit/scroll.h"
#include "toolkit/scrolllist.h"
#include "toolkit/widget.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

// The layout frame.
constexpr int kFrameWidth = 640, kFrameHeight = 480;
// The places of the picture, buttons, lists and animation are given in the 640 by 480 frame and
// pass through netfaceScaleX and netfaceScaleY before they reach the window.
constexpr int kPictureX = 43, kPictureY = 94;
constexpr int kButtonX = 259, kButtonWidth = 150, kButtonHeight = 20;
constexpr u32 kButtonFlags = 32;
constexpr int kButtonFont = 102;
constexpr int kListX = 43, kListY = 94;
constexpr int kAnimationX = 259, kAnimationY = 166, kAnimationWidth = 150, kAnimationHeight = 119;
constexpr const char* kAnimation = "netflic.flc";
constexpr int kTeamListX = 50, kTeamAListY = 118, kTeamBListY = 250, kTeamListWidth = 178,
              kTeamListHeight = 104, kTeamListFont = 100;

// Texts of "zor_".
constexpr int kTextProtocols[] = {322, 323, 324};
constexpr int kTextPortAddress = 398;
constexpr int kTextSpeedUnit = 412;
constexpr int kTextChannel = 596;
constexpr int kTextOpening = 591;
// Reason n takes entry n - 1, so the order of these numbers must follow the reason values: reason
// 1 shows text 361, reason 5 shows text 588.
constexpr int kTextEndReasons[] = {361, 586, 524, 587, 588};  // reasons 1 to 5
constexpr int kTextHost = 316, kTextJoin = 317, kTextSettings = 397;
constexpr int kTextPhone = 399, kTextPort = 400, kTextSpeed = 401, kTextModemInit = 388,
              kTextDefaults = 403, kTextBack = 319;
constexpr int kTextPortTitle = 404, kTextPortHint = 413, kTextIrqHint = 414, kTextIrq = 402;
constexpr int kTextPhoneHint = 380, kTextInitHint = 387;

constexpr int kSpeeds[] = {19200, 28800, 38400, 57600, 115200};
// The row in the port list doubles as the stored port value, so row 2 is COM2 and is kept as port
// 2.
constexpr int kPorts = 5;  // the port address, then COM1 to COM4

// ---- the connection settings' inputs ----

enum Field { kFieldNone, kFieldPort, kFieldSpeed, kFieldPhone, kFieldInit, kFieldDefaults };
// The values index kInputPlaces and the open and label arrays of SettingsScreen; kInputs is their
// count and must stay last.
enum Input { kInputPort, kInputPhone, kInputInit, kInputs };
struct InputPlace {
    const char* window;
    const char* alreadyOpen;
    int caption;
    int hint;
};
// The rows stand in the order of enum Input, since they are looked up by its values.
constexpr InputPlace kInputPlaces[kInputs] = {
    {"port input", "Customize Ports window already open!\n", kTextPortTitle, kTextPortHint},
    {"phone input", "Phone number window already open!\n", kTextPhone, kTextPhoneHint},
    {"init modem", "Init Modem Str window already open!\n", kTextModemInit, kTextInitHint}};
constexpr int kInputX = 259, kInputY = 166, kInputWidth = 150, kInputHeight = 140;
constexpr int kInputChars = 20;
constexpr u32 kDefaultPortAddress = 0x2F8;
constexpr u32 kDefaultIrq = 3;
// The bar's positions count from 0 and the IRQ from 1, so ten positions give IRQ 1 to 10.
constexpr int kIrqPositions = 10;
constexpr int kIrqBarX = 10, kIrqBarY = 80, kIrqBarWidth = 130, kIrqBarHeight = 23;

// The working copy of the connection settings, filled by readSettings when the screen opens and
// saved by settingsClose. A nonzero address means a port given by address; with address 0 the port
// number names a COM port. The bar and its track exist only while the port input is open.
struct SettingsScreen {
    int field = kFieldNone;
    bool open[kInputs] = {};
    int label[kInputs] = {-1, -1, -1};
    char portText[kInputChars + 1] = {};
    char phone[kSettingsTextBytes] = {};
    char init[kSettingsTextBytes] = {};
    u32 port = 0, speed = 0, address = 0, irq = 0;
    ScrollDevice* irqBar = nullptr;
    std::vector<u8> track;  // "opt_fill.gfx" scaled to the bar
};

// The items are pointers into the strings of texts, so texts must not change while the list uses
// the items. Both are filled before the devices are made and cleared after the devices are gone.
struct TeamList {
    std::vector<std::string> texts;
    std::vector<const char*> items;
    ScrollDevice* scroll = nullptr;
    ListDevice* list = nullptr;
};

// listItems points into listTexts in the same way as in TeamList, and the two are always rebuilt
// together. Role, protocol and progress outlive the page: netfaceMenuExit leaves them as they are,
// while it resets the screen, the end reason and the owner.
struct FaceState {
    int screen = kScreenNone;
    int role = kRoleHost;
    int protocol = kProtocolIpx;
    int selection = 0;
    int endReason = kEndNone;
    u32 progress = 0;
    NetGame* owner = nullptr;  // the netgame the screens belong to
    std::vector<std::string> listTexts;
    std::vector<const char*> listItems;
    bool listShown = false;
    int chosenGame = 0;
    float gameSpeed = 1.0f;
    bool stringsLoaded = false;
    std::vector<std::string> protocols, ports, speeds, channels;
    TextBox message, teamA, teamB, version;
    std::string lastMessage;
    bool lastAlert = false;
    DisplayBuffer* animation = nullptr;
    std::vector<std::string> buttons;
    TeamList teams[2];
    int selectedTeam = 0;
    NetfaceTeamSelect teamSelect = nullptr;
    SettingsScreen settings;
};
FaceState g_face;

// init draws the screen, update takes a key and returns the key to pass on, and close frees what
// init made. The value close returns becomes the result of netfaceMenuExit when the page is left
// from that screen.
struct ScreenOps {
    void (*init)();
    int (*update)(int key);
    int (*close)();
};

// ---- small helpers ----

std::string format2(const char* format, const std::string& text, int n) {
    // The format must take a string and then an int, as "%s %d" does; a result over 255 characters
    // is cut.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, text.c_str(), n);
    return buffer;
}

const NetFrontendHooks& front() { return netFrontendHooks(); }

// The calls of the netgame protocol act on the screens only from the
// netgame the screens belong to (any netgame while the page is closed).
bool ownNetgame() { return !g_face.owner || netgameCurrent() == g_face.owner; }
// Stricter than ownNetgame: a screen must also be open. Callers that only remember a text or a
// reason test ownNetgame, those that draw or switch screens test this.
bool screensHere() { return g_face.screen != kScreenNone && ownNetgame(); }

// The flag keeps a second call from adding the rows twice; freeStrings clears it, so the next
// opening of the page loads the texts again.
void netfaceLoadStrings() {
    if (g_face.stringsLoaded) return;
    // The row number is the protocol number: protocolClose stores the selected row as
    // g_face.protocol, and the settings screen compares that with the protocol constants. The
    // order of the texts therefore matters.
    for (int entry : kTextProtocols) g_face.protocols.push_back(netfaceText(entry));
    g_face.ports.push_back(netfaceText(kTextPortAddress));
    for (int i = 1; i < kPorts; ++i) g_face.ports.push_back("COM" + std::to_string(i));
    for (int speed : kSpeeds) {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%d %s", speed, netfaceText(kTextSpeedUnit).c_str());
        g_face.speeds.push_back(buffer);
    }
    // Row and channel number are the same, so settingsSelected can pass the row straight to
    // netfaceSetIpxChannel.
    for (int channel = 0; channel < kIpxChannels; ++channel)
        g_face.channels.push_back(format2("%s %d", netfaceText(kTextChannel), channel));
    g_face.stringsLoaded = true;
}

void freeStrings() {
    g_face.protocols.clear();
    g_face.ports.clear();
    g_face.speeds.clear();
    g_face.channels.clear();
    g_face.stringsLoaded = false;
}

void printBox(const TextBox& box, const char* text, u32 rgb15) {
    textBoxPrint(&box, text ? text : "", netfaceColour(rgb15));
}

// ---- screen 0: the protocol ----

void printEndReason() {
    // Without an end reason the settings of the current protocol are shown, otherwise the reason
    // as an alert. The reason is not cleared here, so it shows again when the player comes back
    // from the settings screen.
    const int reason = g_face.endReason;
    if (reason == kEndNone) {
        printCommSettings(g_face.protocol);
    } else if (reason >= 1 && reason <= 5) {
        netfacePrintAlert(netfaceText(kTextEndReasons[reason - 1]).c_str());
    } else {
        debug_printf("netface:  ERROR!!  Wrong postmortem type %d!!", reason);
    }
}

// printEndReason runs last, because netfaceClearMessage would otherwise wipe the alert it prints.
// Showing the list with the current protocol also sets g_face.selection, so Host or Join works
// without a click in the list first.
void protocolInit() {
    netmiscClearOptions();
    netfaceDrawPicture("net_pro.gfx");
    netfaceClearMessage();
    netfaceListShow(g_face.protocols, g_face.protocol);
    netfacePlaceButton(kTextHost, 288, kButtonHost);
    netfacePlaceButton(kTextJoin, 312, kButtonJoin);
    netfacePlaceButton(kTextSettings, 336, kButtonSettings);
    netfaceAnimationStart();
    netfacePrintVersion();
    printEndReason();
}

int passKey(int key) { return key; }

// The highlighted row becomes the protocol only here, when the screen is left. A selection outside
// the list keeps the earlier protocol.
int protocolClose() {
    if (g_face.selection >= 0 && g_face.selection < static_cast<int>(g_face.protocols.size()))
        g_face.protocol = g_face.selection;
    netfaceAnimationStop();
    netfaceRemoveButtons();
    netfaceListRemove();
    return 1;
}

// The role is set before the network opens, so netfaceGetRole already answers with it while
// initNetwork runs. A failure prints the returned text, puts the role back to host and stays on
// the protocol screen; success moves on to the games screen.
void openNetgame(int role) {
    g_face.role = role;
    netfacePrintMessage(netfaceText(kTextOpening).c_str());
    // initNetwork counts protocols from 1 and the list from 0: row 0 opens protocol 1. The
    // selection is used because g_face.protocol is not updated until the screen closes.
    const char* failure = initNetwork(g_face.selection + 1);
    if (failure) {
        netfacePrintAlert(failure);
        g_face.role = kRoleHost;
        return;
    }
    netfaceSwitchScreen(kScreenGames);
}

// ---- screen 1: the connection settings ----

SettingsScreen& settingsScreen() { return g_face.settings; }

// IPX has no values here; its channel is read and set directly through netfaceGetIpxChannel and
// netfaceSetIpxChannel.
void readSettings() {
    SettingsScreen& s = settingsScreen();
    if (g_face.protocol == kProtocolModem) {
        netfaceGetCommSettings(&s.port, &s.speed, &s.address, &s.irq, s.phone, sizeof s.phone);
        netfaceGetModemInit(s.init, sizeof s.init);
    } else if (g_face.protocol == kProtocolSerial) {
        netfaceGetSerialSettings(&s.port, &s.speed, &s.address, &s.irq);
    }
}

// The settings text of the modem or the cable made again from the values.
void formatSettings() {
    const SettingsScreen& s = settingsScreen();
    if (g_face.protocol == kProtocolModem)
        netfaceFormatCommSettings(s.port, s.speed, s.address, s.irq, s.phone);
    else if (g_face.protocol == kProtocolSerial)
        netfaceFormatSerialSettings(s.port, s.speed, s.address, s.irq);
}

// Draws into the current window, so the caller must have pushed the port input. The text is drawn
// transparent, so the line is filled with black first; without that, going from 10 to 9 would
// leave old digits behind the new one.
void drawIrqLine() {
    SettingsScreen& s = settingsScreen();
    const std::string line = format2("%s %d", netfaceText(kTextIrq), static_cast<int>(s.irq));
    windowFillRect(2, 62, kInputWidth - 4, 16, 0.0f, 0.0f, 0.0f);
    windowDrawTextFont(line.c_str(), kInputWidth - 4, 2, 62, netfaceColour(kColourCaption), 100);
    windowRefreshRect(2, 62, kInputWidth - 2, 78);
}

// Position 0 is IRQ 1 and position 9 is IRQ 10. The value is kept even if the window cannot be
// pushed; then only the redraw is skipped.
void irqMoved(int position) {
    SettingsScreen& s = settingsScreen();
    s.irq = static_cast<u32>(position + 1);
    if (windowPush(kInputPlaces[kInputPort].window) < 0) return;
    drawIrqLine();
    windowPop();
}

// The bar's track, repainted from "opt_fill.gfx" scaled to the track.
void paintIrqTrack(int x, int y, int width, int height) {
    const std::vector<u8>& track = settingsScreen().track;
    if (track.empty()) return;
    // The area comes in window coordinates and is turned into an offset in the track. For x 12 and
    // y 85, left is 2 and top is 5, so the copy starts at pixel 5 * 130 + 2 = 652 with 18 rows
    // left. An area that reaches outside the track is not painted, which keeps the copy within the
    // buffer.
    const int left = x - kIrqBarX, top = y - kIrqBarY;
    if (left < 0 || top < 0 || left + width > kIrqBarWidth || top + height > kIrqBarHeight) return;
    windowBlitAt(track.data() + static_cast<size_t>(top) * kIrqBarWidth + left, kIrqBarWidth,
                 kIrqBarHeight - top, x, y, width, height);
}

// Must run with the port input as the current window. If the picture cannot be loaded, the track
// stays empty and paintIrqTrack draws nothing, but the bar itself is still made.
void makeIrqBar() {
    SettingsScreen& s = settingsScreen();
    int width = 0, height = 0;
    if (u8* fill = pictureLoadRemapped("opt_fill.gfx", &width, &height)) {
        if (width > 0 && height > 0) {
            s.track.assign(static_cast<size_t>(kIrqBarWidth) * kIrqBarHeight, 0);
            windowScaleBlit(s.track.data(), kIrqBarWidth, kIrqBarHeight, kIrqBarWidth, fill, width,
                            height, width);
        }
        // The scaled copy in s.track is what later repaints use, so the loaded picture can go at
        // once.
        TRACKED_FREE(fill);
    }
    s.irqBar = scrollCreate();
    scrollSetRect(s.irqBar, kIrqBarX, kIrqBarY, kIrqBarWidth, kIrqBarHeight);
    scrollLoadImages(s.irqBar, "op_ldn.gfx", "op_lup.gfx", 2, kIrqBarY, "op_rdn.gfx", "op_rup.gfx",
                     140, kIrqBarY, "opthmbdn.gfx");
    scrollSetFlags(s.irqBar, kScrollTransparent);
    scrollSetCallbacks(s.irqBar, irqMoved, paintIrqTrack, nullptr);
    scrollSetRange(s.irqBar, kIrqPositions - 1, 1);
    paintIrqTrack(kIrqBarX, kIrqBarY, kIrqBarWidth, kIrqBarHeight);
    scrollDrawButtons(s.irqBar, 0, 0);
    // The default IRQ 3 is position 2; irqMoved adds the 1 back.
    scrollSetPosition(s.irqBar, static_cast<int>(s.irq) - 1);
}

// Does nothing for an input that is not open, so callers may close inputs without asking. What was
// typed takes effect here: the port text becomes the address, the phone number goes into the
// settings text, and the modem string is saved. The window goes last, after the text entry and the
// bar that live in it.
void closeInput(int which) {
    SettingsScreen& s = settingsScreen();
    if (!s.open[which]) return;
    if (win_text_entry_active()) win_text_entry_end();
    s.label[which] = -1;
    s.open[which] = false;
    if (which == kInputPort) {
        scrollDestroy(s.irqBar);
        s.irqBar = nullptr;
        s.track.clear();
        char* end = nullptr;
        // Base 16 takes the text with or without "0x": both "0x2f8" and "2f8" give 0x2F8. Reading
        // stops at the first other character. If nothing could be read, end still points at the
        // start and the old address stays.
        const unsigned long value = std::strtoul(s.portText, &end, 16);
        if (end == s.portText)
            debug_printf("Anomolous port address string (%s), addr now %x.\n", s.portText,
                         s.address);
        else
            s.address = static_cast<u32>(value);
    } else if (which == kInputPhone) {
        formatSettings();
    } else {
        printCommSettings(g_face.protocol);
        netfaceSaveModemInit(s.init);
        // Read back after saving, so the screen holds the string as the settings store returns it.
        netfaceGetModemInit(s.init, sizeof s.init);
    }
    windowDelete(kInputPlaces[which].window);
}

void closeInputs() {
    for (int which = 0; which < kInputs; ++which) closeInput(which);
}

// Makes the window of one input, draws its captions and starts the text entry. An input that is
// already open is left alone, with a debug line.
void openInput(int which) {
    SettingsScreen& s = settingsScreen();
    const InputPlace& place = kInputPlaces[which];
    if (s.open[which]) {
        debug_printf("%s", place.alreadyOpen);
        return;
    }
    // The entry works on this buffer directly and closeInput reads the result from it, so the
    // buffer must live as long as the input. A text of more than 20 characters is cut in the
    // buffer itself, so a long phone number is also saved in its cut form.
    char* text = which == kInputPort ? s.portText : which == kInputPhone ? s.phone : s.init;
    if (which == kInputPort) {
        // Each opening of the port input starts from the defaults, whatever address and IRQ were
        // held before; the text then reads "0x2f8".
        s.address = kDefaultPortAddress;
        s.irq = kDefaultIrq;
        std::snprintf(s.portText, sizeof s.portText, "0x%x", s.address);
    }
    // The texts fit the field's characters.
    if (std::strlen(text) > kInputChars) text[kInputChars] = '\0';
    // If the window cannot be made, the input stays marked as closed, and a later closeInput has
    // nothing to undo.
    if (windowCreate(place.window, netfaceScaleX(kInputX), netfaceScaleY(kInputY),
                     netfaceScaleX(kInputWidth), netfaceScaleY(kInputHeight),
                     netfaceColour(kColourInput) & 0xFF, 0) < 0)
        return;
    s.open[which] = true;
    // Everything up to windowPop draws into the new window, including drawIrqLine and makeIrqBar,
    // which use whichever window is current. The pop gives the page's window back to the caller.
    windowPush(place.window);
    windowRaise();
    drawWindowBorder();
    windowDrawTextFont(netfaceText(place.caption).c_str(), kInputWidth - 4, 2, 2,
                       netfaceColour(kColourCaption), 102);
    windowDrawTextFont(netfaceText(place.hint).c_str(), kInputWidth - 16, 14, 42,
                       netfaceColour(kColourCaption), 100);
    if (which == kInputPort) {
        windowDrawTextFont(netfaceText(kTextIrqHint).c_str(), kInputWidth - 16, 14, 112,
                           netfaceColour(kColourCaption), 100);
        drawIrqLine();
        makeIrqBar();
    }
    s.label[which] =
        windowAddTextLabel(8, 24, 134, 101, kJustifyLeft, netfaceColour(kColourField) & 0xFF,
                           netfaceColour(kColourInput) & 0xFF);
    win_text_entry_start(s.label[which], text, kInputChars, nullptr, 0);
    windowRefresh();
    windowPop();
}

// Any nonzero address selects row 0, the port address; otherwise the port number is the row, so
// port 2 with address 0 selects COM2.
void showPortList() {
    SettingsScreen& s = settingsScreen();
    netfaceListRefresh(g_face.ports);
    netfaceListSelect(s.address ? 0 : static_cast<int>(s.port));
}

// A stored speed that is not in the table selects the first row, 19200; a stored 38400 selects row
// 2.
void showSpeedList() {
    SettingsScreen& s = settingsScreen();
    int chosen = 0;
    for (int i = 0; i < static_cast<int>(std::size(kSpeeds)); ++i)
        if (static_cast<u32>(kSpeeds[i]) == s.speed) chosen = i;
    netfaceListRefresh(g_face.speeds);
    netfaceListSelect(chosen);
}

// Starts from an empty SettingsScreen. That loses no window or bar, since settingsClose closed the
// inputs when the screen was last left. readSettings comes after the reset, which would wipe its
// values.
void settingsInit() {
    SettingsScreen& s = settingsScreen();
    s = SettingsScreen{};
    netfaceDrawPicture("net_pro.gfx");
    netfaceClearMessage();
    if (g_face.protocol == kProtocolModem) {
        netfacePlaceButton(kTextPhone, 94, kButtonPhone);
        netfacePlaceButton(kTextPort, 118, kButtonPort);
        netfacePlaceButton(kTextSpeed, 142, kButtonSpeed);
        netfacePlaceButton(kTextModemInit, 288, kButtonModemInit);
    } else if (g_face.protocol == kProtocolSerial) {
        netfacePlaceButton(kTextPort, 118, kButtonPort);
        netfacePlaceButton(kTextSpeed, 142, kButtonSpeed);
    }
    readSettings();
    netfacePlaceButton(kTextDefaults, 312, kButtonDefaults);
    netfacePlaceButton(kTextBack, 336, kButtonSettingsBack);
    // The list is made even when it is empty, because netfaceListRefresh fills only a list that is
    // shown; the port and speed buttons rely on that. An empty list also makes the channel number
    // out of range, so nothing is selected for the modem or the cable.
    netfaceListShow(g_face.protocol == kProtocolIpx ? g_face.channels : std::vector<std::string>{},
                    netfaceGetIpxChannel());
    netfacePrintVersion();
    printCommSettings(g_face.protocol);
}

// The open input gets the key with its own window pushed, and the bar reads the mouse there too.
// The key is returned unchanged, so the caller sees it as well.
int settingsUpdate(int key) {
    SettingsScreen& s = settingsScreen();
    for (int which = 0; which < kInputs; ++which) {
        if (!s.open[which]) continue;
        if (windowPush(kInputPlaces[which].window) >= 0) {
            if (which == kInputPort && s.irqBar) scrollPollMouse(s.irqBar);
            win_text_entry_key(key);
            windowPop();
        }
        // Enter ends the phone and modem inputs but not the port input, which stays open until
        // another choice closes it. This comes after windowPop, because closeInput deletes the
        // window.
        if (key == keycode::kEnter && which != kInputPort) closeInput(which);
    }
    return key;
}

// The inputs are closed first: closing the port input writes s.address, which is saved below. IPX
// needs no saving here, as its channel is set at the moment it is chosen.
int settingsClose() {
    SettingsScreen& s = settingsScreen();
    closeInputs();
    s.field = kFieldNone;
    netfaceListRemove();
    netfaceRemoveButtons();
    if (g_face.protocol == kProtocolModem)
        netfaceSaveCommSettings(s.port, s.speed, s.address, s.irq, s.phone);
    else if (g_face.protocol == kProtocolSerial)
        netfaceSaveSerialSettings(s.port, s.speed, s.address, s.irq);
    return 1;
}

// What a row means depends on the protocol and on the button pressed last: a channel for IPX,
// otherwise a speed or a port as s.field says. The settings text is then made again and shown,
// also when no value changed.
void settingsSelected(int index) {
    SettingsScreen& s = settingsScreen();
    if (g_face.protocol == kProtocolIpx) {
        netfaceSetIpxChannel(index);
    } else if (s.field == kFieldSpeed) {
        if (index >= 0 && index < static_cast<int>(std::size(kSpeeds)))
            s.speed = static_cast<u32>(kSpeeds[index]);
    } else if (s.field == kFieldPort) {
        if (index == 0) {
            openInput(kInputPort);
        } else if (index > 0 && index < kPorts) {
            // Closing comes before the assignments, because closeInput sets s.address from the
            // typed text. In the other order, choosing COM2 would end with that address instead of
            // port 2 and address 0.
            closeInput(kInputPort);
            s.port = static_cast<u32>(index);
            s.address = 0;
        }
    }
    formatSettings();
    printCommSettings(g_face.protocol);
}

void settingsButton(int id) {
    SettingsScreen& s = settingsScreen();
    switch (id) {
        case kButtonPhone:
        case kButtonModemInit: {
            const bool phone = id == kButtonPhone;
            // The list is emptied because these two buttons take typed text and offer no rows. The
            // other inputs are closed, so no more than one is open at a time.
            netfaceListRefresh({});
            s.field = phone ? kFieldPhone : kFieldInit;
            closeInput(kInputPort);
            closeInput(phone ? kInputInit : kInputPhone);
            openInput(phone ? kInputPhone : kInputInit);
            break;
        }
        case kButtonPort:
            showPortList();
            s.field = kFieldPort;
            closeInput(kInputPhone);
            closeInput(kInputInit);
            // A port given by address goes back to its input; for a COM port the input is closed
            // and the list is enough.
            if (s.address)
                openInput(kInputPort);
            else
                closeInput(kInputPort);
            break;
        case kButtonSpeed:
            showSpeedList();
            s.field = kFieldSpeed;
            closeInputs();
            break;
        case kButtonDefaults:
            if (g_face.protocol == kProtocolModem) {
                netfaceSetModemInit("ATZS0=0");
                netfaceSetCommSettings("123-4567 1 28800");
                readSettings();
            } else if (g_face.protocol == kProtocolSerial) {
                netfaceSetSerialSettings("2 28800");
                readSettings();
            }
            // For IPX the default is channel 0, which is also row 0. The other protocols get an
            // empty list until the port or speed button fills it.
            if (g_face.protocol == kProtocolIpx) {
                netfaceSetIpxChannel(0);
                g_face.selection = 0;
                netfaceListSelect(0);
            } else {
                netfaceListRefresh({});
            }
            printCommSettings(g_face.protocol);
            s.field = kFieldDefaults;
            closeInputs();
            break;
        case kButtonSettingsBack:
            // The settings are saved by settingsClose, which the switch runs, so leaving the whole
            // page from this screen saves them too.
            netfaceSwitchScreen(kScreenProtocol);
            break;
        default:
            break;
    }
}

// ---- the screen table ----

const ScreenOps kScreens[kNetfaceScreens] = {
    {protocolInit, passKey, protocolClose},
    {settingsInit, settingsUpdate, settingsClose},
    {doMissionMode, gamesScreenUpdate, gamesScreenClose},
    {doCallsignMode, callSignScreenUpdate, callSignScreenClose},
    {teamScreenInit, teamScreenUpdate, teamScreenClose},
    {shipScreenInit, shipScreenUpdate, shipScreenClose},
    {doWaitTMode, waitScreenUpdate, waitScreenClose},
    {doWaitNTMode, waitScreenUpdate, waitScreenClose},
};

// The selection is moved first, so the callback already finds the new team through
// netfaceSelectedTeam.
void teamScreenSelected(int team, int index) {
    netfaceTeamSelect(team, index);
    if (g_face.teamSelect) g_face.teamSelect(team, index);
}
// The list callbacks carry a row but no team, so each team has its own function that adds the
// number; the two templates below do the same for scrolling.
void teamASelected(int index) { teamScreenSelected(0, index); }
void teamBSelected(int index) { teamScreenSelected(1, index); }
// The bar and the list follow each other: this one redraws the list when its bar moves, and
// teamListMoved moves the bar when the list scrolls by itself. The null checks cover a call while
// one of the two does not exist.
template <int Team>
void teamScrolled(int position) {
    if (g_face.teams[Team].list) scrollListDrawAt(g_face.teams[Team].list, position);
}
template <int Team>
void teamListMoved(int top) {
    if (g_face.teams[Team].scroll) scrollSetPosition(g_face.teams[Team].scroll, top);
}

}  // namespace

// ---- the page ------------------------------------------------------------------------------

int netfaceMenuInit() {
    debug_printf("we're there\n");
    // From here until netfaceMenuExit clears it, messages and end reasons coming from another
    // netgame are ignored.
    g_face.owner = netgameCurrent();
    netmiscInitOptions();
    // The texts and the text boxes must be ready before the protocol screen's init, which lists
    // the protocols and prints into the boxes.
    netfaceLoadStrings();
    g_face.endReason = kEndNone;
    textBoxSet(&g_face.message, netfaceScaleX(48), netfaceScaleY(364), netfaceScaleX(360),
               netfaceScaleY(50), 101);
    textBoxSet(&g_face.teamA, netfaceScaleX(47), netfaceScaleY(94), netfaceScaleX(360),
               netfaceScaleY(20), 103);
    textBoxSet(&g_face.teamB, netfaceScaleX(47), netfaceScaleY(227), netfaceScaleX(360),
               netfaceScaleY(19), 103);
    textBoxSet(&g_face.version, netfaceScaleX(293), netfaceScaleY(418), netfaceScaleX(100),
               netfaceScaleY(14), 101);
    front().setHistoryMode(1);
    // Set before init runs, because netfacePrintAlert draws only while a screen is open and would
    // otherwise just remember the end reason's text.
    g_face.screen = kScreenProtocol;
    kScreens[kScreenProtocol].init();
    // The menu cleared the page without showing it: the whole page once.
    windowRefresh();
    return 1;
}

int netfaceMenuUpdate(int key) {
    // The team lists are polled whatever the screen is; their pointers are null while no team list
    // exists.
    for (TeamList& team : g_face.teams) {
        if (team.scroll) scrollPollMouse(team.scroll);
        if (team.list) scrollListPollMouse(team.list);
    }
    if (g_face.screen < 0 || g_face.screen >= kNetfaceScreens) return key;
    return kScreens[g_face.screen].update(key);
}

int netfaceMenuExit() {
    netfaceClearMessage();
    g_face.endReason = kEndNone;
    int result = 1;
    // Closing comes before freeStrings: protocolClose checks the selection against the number of
    // protocol texts and would drop the player's choice if they were already gone.
    if (g_face.screen >= 0 && g_face.screen < kNetfaceScreens)
        result = kScreens[g_face.screen].close();
    g_face.screen = kScreenNone;
    freeStrings();
    // A started game goes on using the network after the page closes, so it is closed only when
    // the started flag is not set.
    if (!(g_face.progress & kProgressStarted)) {
        debug_printf("LAUNCH SCRUBBED.  CLOSING NETWORK.\n");
        networkClose();
    }
    front().setHistoryMode(0);
    g_face.owner = nullptr;
    return result;
}

// The old screen closes while g_face.screen still names it, and the new number is set before its
// init. Switching to the current screen closes and rebuilds it; a number outside the table changes
// nothing.
void netfaceSwitchScreen(int screen) {
    if (screen < 0 || screen >= kNetfaceScreens) return;
    if (g_face.screen >= 0 && g_face.screen < kNetfaceScreens) kScreens[g_face.screen].close();
    g_face.screen = screen;
    kScreens[screen].init();
    // The inits draw their buttons and captions into the window without
    // showing them: the new screen whole.
    windowRefresh();
}

// Acts on button state 0 and ignores the others. The ids are sorted by range, so their order in
// the enum matters: after the protocol screen's three buttons, ids up to kButtonSettingsBack
// belong to the settings, those up to kButtonShipAccept to the games screens, and the rest to the
// wait screens. A new id must be placed within its screen's range.
void netfaceDispatch(i32 buttonId, int state) {
    if (state != 0) return;
    if (buttonId < kButtonHost || buttonId > kButtonWaitStart) {
        debug_printf("netface ERROR: invalid arg to dispatch %d.\n", buttonId);
        return;
    }
    if (buttonId == kButtonHost || buttonId == kButtonJoin)
        openNetgame(buttonId == kButtonHost ? kRoleHost : kRoleJoiner);
    else if (buttonId == kButtonSettings)
        netfaceSwitchScreen(kScreenSettings);
    else if (buttonId <= kButtonSettingsBack)
        settingsButton(buttonId);
    else if (buttonId <= kButtonShipAccept)
        netfaceGamesButton(buttonId);
    else
        netfaceWaitButton(buttonId);
}

void netfaceSelectedCallback(int index) {
    // Stored before the screen's handler runs, and also for a screen that has no handler here.
    g_face.selection = index;
    switch (g_face.screen) {
        case kScreenProtocol:
            // Highlighting a protocol shows its settings at once, while g_face.protocol keeps the
            // old value until protocolClose.
            if (index >= 0 && index < static_cast<int>(g_face.protocols.size()))
                printCommSettings(index);
            break;
        case kScreenSettings:
            settingsSelected(index);
            break;
        case kScreenGames:
            gamesScreenSelected(index);
            break;
        case kScreenShip:
            shipScreenSelected(index);
            break;
        case kScreenWait:
            waitScreenSelected(index);
            break;
        default:
            debug_printf("netfaceSelectedCallback:  warning, invalid mode %d.", g_face.screen);
            break;
    }
}

// ---- what the protocol calls -----------------------------------------------------------

int netfaceGetRole() { return g_face.role; }

bool netfaceHosting() { return g_face.role == kRoleHost; }

// The text is remembered for the owning netgame even when no screen is open, and drawn only when
// one is. Null counts as an empty text.
void netfacePrintMessage(const char* text) {
    if (!ownNetgame()) return;
    g_face.lastMessage = text ? text : "";
    g_face.lastAlert = false;
    if (screensHere()) printBox(g_face.message, text, kColourMessage);
}

void netfacePrintAlert(const char* text) {
    if (!ownNetgame()) return;
    g_face.lastMessage = text ? text : "";
    g_face.lastAlert = true;
    if (screensHere()) printBox(g_face.message, text, kColourAlert);
}

void netfaceConfirmConnect() {
    if (ownNetgame()) netwaitConfirmConnect();
}

// Printed after the switch, so that building the games screen cannot wipe the text.
void netfaceAbortToGames(const char* text) {
    if (screensHere()) netfaceSwitchScreen(kScreenGames);
    netfacePrintAlert(text);
}

void netfaceSetEndReason(int reason) {
    if (ownNetgame()) g_face.endReason = reason;
}

// With no screen to return to, or for another netgame, the network is just closed, and the reason
// is kept only if the netgame owns the page. Otherwise the reason is set before the switch,
// because the protocol screen's init is what prints it.
void netfaceEndSession(int reason) {
    if (!screensHere()) {
        if (ownNetgame()) g_face.endReason = reason;
        networkClose();
        return;
    }
    g_face.endReason = reason;
    debug_printf("Scrubbing game...");
    netfaceSwitchScreen(kScreenProtocol);
    networkClose();
}

// ---- for tests and the other screens -----------------------------------------------------

int netfaceCurrentScreen() { return g_face.screen; }
u32 netfaceProgress() { return g_face.progress; }
int netfaceEndReason() { return g_face.endReason; }
int netfaceSelection() { return g_face.selection; }
const std::vector<std::string>& netfaceListTexts() { return g_face.listTexts; }
const std::string& netfaceMessage() { return g_face.lastMessage; }
bool netfaceMessageIsAlert() { return g_face.lastAlert; }

// The devices are destroyed before g_face is overwritten, since their pointers would be lost with
// it. The screen's close function is not run, so nothing is saved.
void netfaceReset() {
    if (g_face.animation) destroyDisplayBuffer(&g_face.animation);
    for (TeamList& team : g_face.teams) destroyScrollList(&team.scroll, &team.list);
    if (g_face.settings.irqBar) scrollDestroy(g_face.settings.irqBar);
    g_face = FaceState{};
    netfaceGamesReset();
    netwaitReset();
}

// A text missing from the data gives an empty string, so callers can use the result without a null
// check.
std::string netfaceText(int entry) {
    const char* text = stringsGet("zor_", entry);
    return text ? text : "";
}

// Rounds up: on a screen 800 wide, 43 becomes (34400 + 639) / 640 = 54, where the exact value is
// 53.75. At 640 by 480 the values stay as they are.
int netfaceScaleX(int x) { return (windowGetScreenWidth() * x + kFrameWidth - 1) / kFrameWidth; }
int netfaceScaleY(int y) { return (windowGetScreenHeight() * y + kFrameHeight - 1) / kFrameHeight; }

// The mask keeps the index within the map's 32768 colours of 15 bits. The result carries the
// transparent flag for text; callers that need a plain colour number mask it with 0xFF.
u32 netfaceColour(u32 rgb15) { return color_inverse_map[rgb15 & 0x7FFF] | kTextFlagTransparent; }

// Unlike the print functions, this clears the box and the remembered text without asking which
// netgame is current.
void netfaceClearMessage() {
    g_face.lastMessage.clear();
    g_face.lastAlert = false;
    textBoxClear(&g_face.message);
}

void netfaceCaption(int team, const char* text) {
    printBox(team == 0 ? g_face.teamA : g_face.teamB, text, kColourMessage);
}

void netfaceClearCaptions() {
    textBoxClear(&g_face.teamA);
    textBoxClear(&g_face.teamB);
}

void netfacePrintVersion() { printBox(g_face.version, networkGetVersionString(), kColourMessage); }

// The picture's own size is taken as a size in the layout frame and scaled with the page. If it
// cannot be loaded, the page stays as it is.
void netfaceDrawPicture(const char* file) {
    int width = 0, height = 0;
    u8* pixels = pictureLoadRemapped(file, &width, &height);
    if (!pixels) return;
    if (width > 0 && height > 0) {
        const int x = netfaceScaleX(kPictureX), y = netfaceScaleY(kPictureY);
        const int w = netfaceScaleX(width), h = netfaceScaleY(height);
        windowBlitScaledAt(pixels, width, height, x, y, w, h);
        // The refresh takes the last pixel, not the size, hence the - 1.
        windowRefreshRect(x, y, x + w - 1, y + h - 1);
    }
    TRACKED_FREE(pixels);
}

void netfacePlaceButton(int entry, int y, int id, bool numbered) {
    const std::string label = netfaceText(entry);
    // A numbered button is named with a 2 after its text, so it can stand beside another button
    // with the same text; the label shown stays without the number.
    std::string name = numbered ? format2("%s %d", label, 2) : label;
    // Two buttons of one window cannot share a name: a text missing from
    // the data names the button by its id.
    if (label.empty()) name = "netface button " + std::to_string(id);
    const int x = netfaceScaleX(kButtonX), top = netfaceScaleY(y);
    const int width = netfaceScaleX(kButtonWidth), height = netfaceScaleY(kButtonHeight);
    // A button the window refuses is not drawn, gets no callback and is not listed for
    // netfaceRemoveButtons.
    if (windowAddButton(name.c_str(), x, top, width, height, kButtonFlags) < 0) return;
    front().addButton(name.c_str(), label.c_str(), kButtonFont, x, top, width, height);
    windowSetButtonCallback(name.c_str(), netfaceDispatch, id);
    g_face.buttons.push_back(name);
}

void netfaceRemoveButtons() {
    for (const std::string& name : g_face.buttons) windowDeleteButton(name.c_str());
    g_face.buttons.clear();
}

// An earlier list is destroyed before its strings are replaced, because its items point into them.
// The pointers are taken after all texts are copied, as a growing vector would move the strings. A
// select outside the rows, such as -1, leaves g_face.selection unchanged.
void netfaceListShow(const std::vector<std::string>& texts, int select) {
    if (g_face.listShown) front().listDestroy();
    g_face.listTexts = texts;
    g_face.listItems.clear();
    for (const std::string& text : g_face.listTexts) g_face.listItems.push_back(text.c_str());
    front().listCreate(netfaceScaleX(kListX), netfaceScaleY(kListY), g_face.listItems.data(),
                       static_cast<int>(g_face.listItems.size()), netfaceSelectedCallback);
    g_face.listShown = true;
    if (select >= 0 && select < static_cast<int>(texts.size())) netfaceListSelect(select);
}

// The assignment can invalidate the old item pointers, so a shown list gets the new ones right
// away. The stored selection is not touched; callers that want a row marked call netfaceListSelect
// afterwards.
void netfaceListRefresh(const std::vector<std::string>& texts) {
    g_face.listTexts = texts;
    g_face.listItems.clear();
    for (const std::string& text : g_face.listTexts) g_face.listItems.push_back(text.c_str());
    if (g_face.listShown)
        front().listSetItems(g_face.listItems.data(), static_cast<int>(g_face.listItems.size()));
}

void netfaceListSelect(int index) {
    g_face.selection = index;
    if (g_face.listShown) front().listSelect(index);
}

// The list goes before the strings it shows. g_face.selection keeps its value.
void netfaceListRemove() {
    if (g_face.listShown) front().listDestroy();
    g_face.listShown = false;
    g_face.listTexts.clear();
    g_face.listItems.clear();
}

void netfaceAnimationStart() {
    if (g_face.animation) return;
    g_face.animation = createFlicBuffer(
        windowGetCurrentId(), kAnimation, netfaceScaleX(kAnimationX), netfaceScaleY(kAnimationY),
        netfaceScaleX(kAnimationWidth), netfaceScaleY(kAnimationHeight));
}

void netfaceAnimationStop() {
    if (g_face.animation) destroyDisplayBuffer(&g_face.animation);
}

// Old lists are removed first, so this can be called again to replace them. The callback is stored
// after that, because netfaceTeamListsDestroy clears it.
void netfaceTeamListsCreate(const std::vector<std::string>& teamA,
                            const std::vector<std::string>& teamB, NetfaceTeamSelect onSelect) {
    netfaceTeamListsDestroy();
    g_face.teamSelect = onSelect;
    const std::vector<std::string>* texts[2] = {&teamA, &teamB};
    const int tops[2] = {kTeamAListY, kTeamBListY};
    const ScrollListIndex selects[2] = {teamASelected, teamBSelected};
    const ScrollListPosition scrolled[2] = {teamScrolled<0>, teamScrolled<1>};
    const ListIndexCallback moved[2] = {teamListMoved<0>, teamListMoved<1>};
    for (int team = 0; team < 2; ++team) {
        TeamList& t = g_face.teams[team];
        // The texts are copied into g_face, so the caller's vectors need not outlive this call.
        t.texts = *texts[team];
        t.items.clear();
        for (const std::string& text : t.texts) t.items.push_back(text.c_str());
        createScrollList(&t.scroll, &t.list, netfaceScaleX(kTeamListX), netfaceScaleY(tops[team]),
                         netfaceScaleX(kTeamListWidth), netfaceScaleY(kTeamListHeight),
                         t.items.data(), static_cast<int>(t.items.size()), scrolled[team], nullptr,
                         selects[team], nullptr, kTeamListFont, 0);
        scrollListSetScrollCallback(t.list, moved[team]);
        scrollListDraw(t.list);
    }
    g_face.selectedTeam = 0;
}

// The devices are destroyed before the strings their items point to.
void netfaceTeamListsDestroy() {
    for (TeamList& team : g_face.teams) {
        destroyScrollList(&team.scroll, &team.list);
        team.texts.clear();
        team.items.clear();
    }
    g_face.teamSelect = nullptr;
}

const std::vector<std::string>& netfaceTeamTexts(int team) { return g_face.teams[team & 1].texts; }

int netfaceSelectedTeam() { return g_face.selectedTeam; }

// Clears the other team's row, so one row at most is selected across both lists. The callback
// given to netfaceTeamListsCreate is not called from here, only when the player clicks a row. The
// team number is reduced to 0 or 1.
void netfaceTeamSelect(int team, int index) {
    team &= 1;
    TeamList& mine = g_face.teams[team];
    TeamList& other = g_face.teams[1 - team];
    if (other.list) {
        scrollListClearSelection(other.list);
        scrollListDraw(other.list);
    }
    g_face.selectedTeam = team;
    if (mine.list) scrollListSelect(mine.list, index);
}

// Gives -1 while the team's list does not exist.
int netfaceTeamSelection(int team) {
    const ListDevice* list = g_face.teams[team & 1].list;
    return list ? scrollListGetSelected(list) : -1;
}

void netfaceSetChosenGame(int index, float speed) {
    g_face.chosenGame = index;
    g_face.gameSpeed = speed;
}
int netfaceChosenGame() { return g_face.chosenGame; }
float netfaceGameSpeed() { return g_face.gameSpeed; }

// Sets or clears the given bits and leaves the others: with progress 5, switching off 1 leaves 4.
// netfaceMenuExit reads kProgressStarted from here, so that flag must be set before the page
// closes for a launched game.
void netfaceSetProgress(u32 flags, bool on) {
    if (on)
        g_face.progress |= flags;
    else
        g_face.progress &= ~flags;
}

void netfaceSetRole(int role) { g_face.role = role; }
// Changes the stored row without moving the mark in a shown list, as netfaceListSelect would.
void netfaceSetSelection(int index) { g_face.selection = index; }
