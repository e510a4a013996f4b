// The network set-up screens: the call sign, the connection settings, the
// mission's team limits, the modem wait screen and what the netgame
// protocol tells the screens (a joiner admitted or refused, the end of a
// netgame).
// Stand-in until the module is built: every function records its call
// (netstandin.h) and answers what a test sets in netfaceStandIn(). Listed
// under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

#include <string>

#include "host/types.h"

void netfaceSetCallSign(const char* text);
const char* netfaceGetCallSign();
// The modem settings: port, speed, port address, interrupt and the phone
// number (empty: wait for a call); 1 for the host, 0 for a joiner.
int netfaceGetCommSettings(u32* port, u32* speed, u32* address, u32* irq, char* phone,
                           int phoneSize);
// The modem's initialisation string.
void netfaceGetModemInit(char* out, int size);
// The serial-cable settings; 1 for the host, 0 for a joiner.
int netfaceGetSerialSettings(u32* port, u32* speed, u32* address, u32* irq);
// The chosen IPX channel (added to the socket number).
int netfaceGetIpxChannel();
// The most players of team 0x1000 or 0x2000, or of the whole game.
int netfaceTeamMaximum(u32 team);
// The modem wait screen: 0 connected, 1 given up with the reason's text.
int waitBanner(char* reason, int size);
void netfaceConfirmConnect();
void netfaceAbortToGames(const char* text);
void netfaceSetEndReason(int reason);
void netfaceEndSession(int reason);
// The main menu's multiplayer page: opened, one pass with its key (51496
// when the network game starts), closed.
int netfaceMenuInit();
int netfaceMenuUpdate(int key);
int netfaceMenuExit();

// What the stand-in answers.
struct NetfaceStandIn {
    std::string callSign = "!NO NAME!";
    u32 port = 2, speed = 19200, address = 0, irq = 0;
    std::string phone;
    std::string modemInit;
    int role = 1;  // 1 host, 0 joiner
    int ipxChannel = 0;
    int teamMaximum = 16;
    int bannerResult = 0;
    std::string bannerReason;
    int menuUpdate = 0;  // what netfaceMenuUpdate answers
};
NetfaceStandIn& netfaceStandIn();
void netfaceStandInReset();
