/*
 * Moves packets between the current netgame and a COMM driver, with one table of receivers and one
 * of send routines, both indexed by packet type. Incoming data is pulled from the driver by
 * listen, checked in dispatch and handed to a receiver; outgoing data goes from networkSendPacket
 * to a send routine, or straight through sendPacketSend and sendPacketBroadcast. The playerData
 * entry ties both directions together: it receives first, then sends the local ships at a limited
 * rate. The shared state is the NetGame behind netgame(), and listen does nothing until
 * initNetwork has set its listenState to kListenOpen. Closing reverses the opening and ends in
 * networkInit, so a new game can be opened afterwards.
 */
#include "net/network.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/plans/shipai.h"
#include "host/clock.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/core/textfield.h"
#include "krx/input/input.h"
#include "net/comm/ipx.h"
#include "net/netbanner.h"
#include "net/netchat.h"
#include "net/netcheck.h"
#include "net/netmisc.h"
#include "net/netplayers.h"
#include "net/netproto.h"
#include "net/netsettings.h"
#include "net/netstore.h"
#include "net/netwatch.h"
#include "shell/frameclock.h"
#include "space/world/gameclock.h"

namespace {

// networkInit divides the frame delta by this and raises the result to at least kMotionStampLeast:
// a delta of 100000 gives 5, while 40000 gives 2 and becomes 3.
constexpr u32 kMotionStampDivisor = 20000;
constexpr i32 kMotionStampLeast = 3;

using Receiver = void (*)(const u8* packet, int length);
using SendRoutine = void (*)(const void* block);

// Stands in kSenders for types that have a receiver but cannot be sent through networkSendPacket.
// It keeps the later entries at their right index and spares the dispatcher a null test.
void sendINVALID(const void*) { debug_printf("Warning sendINVALID called!!!\n"); }

// The index is the type byte of a received header, so the order must follow the packet type values
// and match kSenders. A new type needs an entry at the same place in both tables; a list that is
// too short still compiles and leaves null pointers at its end.
const Receiver kReceivers[kPacketTypes] = {
    listenGAME_QUERY,
    listenPEP,
    listenANTI_PEP,
    listenCONNECT,
    listenPREGAME_ABORT,
    listenConnectSucceed,
    listenDIRECT_CONNECT,
    listenSTARTGAME,
    listenSYNC,
    listenSYNC_DONE,
    listenDISCONNECT,
    listenFORCE_DISCONNECT,
    listenPLAYER_DATA,
    listenZELTOR_FIRE,
    listenPHOTON_FIRE,
    listenZELTOR_FIRE_AT,
    listenPHOTON_FIRE_AT,
    listenI_DIED,
    listenMESSAGE,
    listenALERT_CHANGE,
    listenABDICATE,
    listenCORINATION,
    listenGEOMETRY_LOSS,
    listenTRACTOR,
    listenCLOAK_USED,
    listenWARP_GFX,
    listenWARP_QSS,
    listenDAMAGE_SHIP,
    listenSCRIPT_DATA,
    listenAI_ACTION,
    listenDAMAGE_SHIP_LIST,
    listenDISABLING,
    listenNAMEDPHOTON,
    listenNAMEDZELTOR,
    listenDAMAGE_RESOURCE,
    listenTARGETING,
    listenPROBE,
    listenNAMED_PROBE,
    listenACK,
    listenJIP_UPDATE,
    listenSHIP_UPDATE,
    listenSTATE_LIST,
    listenOPTIONS,
};

// Each routine gets an untyped block and reads it in its own way, so the compiler cannot notice a
// caller that passes the wrong block for a type.
const SendRoutine kSenders[kPacketTypes] = {
    sendGAME_QUERY,
    sendPEP,
    sendANTI_PEP,
    sendCONNECT,
    sendPREGAME_ABORT,
    sendCONNECT_SUCCEED,
    sendDIRECT_CONNECT,
    sendSTARTGAME,
    sendSYNC,
    sendSYNC_DONE,
    sendDISCONNECT,
    sendFORCE_DISCONNECT,
    sendPLAYER_DATA,
    sendZELTOR_FIRE,
    sendPHOTON_FIRE,
    sendZELTOR_FIRE_AT,
    sendPHOTON_FIRE_AT,
    sendI_DIED,
    sendMESSAGE,
    sendALERT_CHANGE,
    sendABDICATE,
    sendCORINATION,
    sendGEOMETRY_LOSS,
    sendTRACTOR,
    sendCLOAK_USED,
    sendWARP_GFX,
    sendWARP_QSS,
    sendINVALID,
    sendSCRIPT_DATA,
    sendAI_ACTION,
    sendINVALID,
    sendDISABLING,
    sendNAMEDPHOTON,
    sendNAMEDZELTOR,
    sendDAMAGE_RESOURCE,
    sendTARGETING,
    sendPROBE,
    sendNAMED_PROBE,
    sendINVALID,
    sendJIP_UPDATE,
    sendSHIP_UPDATE,
    sendSTATE_LIST,
    sendOPTIONS,
};

// A failure of initNetwork that is not a COMM code's text (the modem wait
// screen's reason) is kept here for the caller.
char g_failure[256];

// The text of a COMM code (a code without a text, or with an empty one, gets
// its number).
const char* commText(int code) {
    // One buffer serves each code without a text, so such a result lasts only until the next call
    // of this kind. Code 57 without a text would give "COMM error 57".
    static char unknown[32];
    const char* text = netmiscGetErrorString(code);
    if (text && text[0]) return text;
    std::snprintf(unknown, sizeof unknown, "COMM error %d", code);
    return unknown;
}

CommAddress addressOf(const PlayerRecord& r) {
    CommAddress a;
    std::memcpy(a.network, r.network, 4);
    std::memcpy(a.node, r.node, 6);
    a.socket = r.socket;
    return a;
}

// Gives back the driver that initNetwork selected (and the steps it took).
// The text is kept apart first: the error texts of the steps below share
// their buffer.
const char* failOpen(NetGame& ng, const char* text, bool disconnect, bool shutdown) {
    // When the modem wait screen failed, its reason already lies in g_failure, and copying the
    // buffer onto itself is avoided.
    if (text != g_failure) copyTextField(g_failure, text);
    text = g_failure;
    debug_printf("%s\n", text);
    // The two flags say how far the opening came. The steps run backwards, disconnect before
    // shutdown before deselect, and an error of the disconnect is only logged, so the caller still
    // gets the first failure's text.
    if (disconnect) {
        const int err = ng.driver.disconnect();
        if (err) debug_printf("COMMDISCONNECT err: %s\n", commText(err));
    }
    if (shutdown) ng.driver.shutdown();
    commDeselectDriver(&ng.driver);
    return text;
}

// Must run between the driver's init and its connect, so that connect finds the chosen values. A
// kind that is neither modem nor serial is treated as IPX.
void fillSettings(NetGame& ng, int kind) {
    CommSettings& s = ng.driver.settings;
    if (kind == static_cast<int>(kCommModem)) {
        u32 port = 0, speed = 0, address = 0, irq = 0;
        netfaceGetCommSettings(&port, &speed, &address, &irq, ng.phone, sizeof ng.phone);
        netfaceGetModemInit(ng.modemInit, sizeof ng.modemInit);
        s.port = port;
        s.baud = speed;
        s.portAddress = address;
        s.irq = irq;
        // The setting points into ng.phone, so that buffer has to stay in place while the driver
        // uses it. An empty number is passed as null rather than as an empty text.
        s.phone = ng.phone[0] ? ng.phone : nullptr;
        s.initString = ng.modemInit;
        debug_printf("modem settings:   [portNum:%d] [baud:%d] [portAddr:%x] [irq:%d] [phone:%s]\n",
                     static_cast<int>(port), static_cast<int>(speed), address,
                     static_cast<int>(irq), ng.phone);
    } else if (kind == static_cast<int>(kCommSerial)) {
        u32 port = 0, speed = 0, address = 0, irq = 0;
        netfaceGetSerialSettings(&port, &speed, &address, &irq);
        s.port = port;
        s.baud = speed;
        s.portAddress = address;
        s.irq = irq;
        debug_printf("SERIAL SETTINGS:  portNum %d, baud %d, portAddr %x, irq %d\n",
                     static_cast<int>(port), static_cast<int>(speed), address,
                     static_cast<int>(irq));
    } else {
        // Channel 3 gives socket 25670 + 3 = 25673, so machines on different channels use
        // different sockets.
        s.ipxSocket = static_cast<u16>(kNetIpxSocketBase + netfaceGetIpxChannel());
    }
}

void dispatch(const u8* packet, int length) {
    NetGame& ng = netgame();
    // The length is tested before the header is decoded, because packetHeaderDecode is not told
    // how many bytes there are.
    if (length < kHeaderBytes || length > kPacketBytes) {
        debug_printf("listen:  dropped a packet of %d bytes.\n", length);
        return;
    }
    const PacketHeader h = packetHeaderDecode(packet);
    // Queries, announcements and connection requests pass between games.
    if (h.gameId != ng.gameId && h.type > kConnectSucceed) return;
    // Guards the index into kReceivers. A packet of another game with such a type has been dropped
    // silently above, so this message concerns packets that carry this game's id.
    if (h.type >= kPacketTypes) {
        debug_printf("network Error!  Invalid type passed (%x).\n", h.type);
        return;
    }
    CommAddress from;
    // If the driver cannot name the sender, the check gets a default address instead of whatever a
    // failed call left behind.
    if (ng.driver.source(&from) != kCommOk) from = CommAddress{};
    if (const char* why = netCheckPacket(packet, length, from)) {
        debug_printf("listen:  dropped type %d (%s).\n", h.type, why);
        return;
    }
    // Ship data is left out of the log because it can arrive on each send pass, up to twenty times
    // a second for a single ship.
    if (h.type != kPlayerData) debug_printf("LISTEN: heard type %d\n", h.type);
    kReceivers[h.type](packet, length);
    netEndJoinFallback();
    // The values come from the decoded copy, so they hold even if the receiver has changed the
    // netgame. A packet sent without a guarantee carries token 0 and reply slot kNetNoPlayer here.
    networkGPAck(h.replySlot, h.type, h.token);
}

}  // namespace

// ---- life cycle -------------------------------------------------------------

void networkInit() {
    netgameClear(netgame());
    commSetLogPrinter(networkCommLog);
    SetNetMotionStamp(
        std::max(static_cast<i32>(gameGetFrameDelta() / kMotionStampDivisor), kMotionStampLeast));
}

void networkCommLog(const char* line) { debug_printf("COMM: %s", line); }

const char* initNetwork(int kind) {
    NetGame& ng = netgame();
    if (ng.netState != kNetClosed) {
        debug_printf("initNetwork:  you're already connected!\n");
        return nullptr;
    }
    // A failed selection has left no driver to give back, so this path returns directly and does
    // not go through failOpen.
    int err = commSelectDriver(static_cast<u32>(kind), &ng.driver);
    if (err) {
        const char* text = commText(err);
        debug_printf("initNetwork:  commSelectDriver: %s\n", text);
        return text;
    }
    err = ng.driver.init();
    // Only the selection is undone at this point, since init itself did not succeed.
    if (err) return failOpen(ng, commText(err), false, false);
    fillSettings(ng, kind);
    err = ng.driver.connect();
    if (err) return failOpen(ng, commText(err), true, true);

    // The machine's own address must be in slot 0 before the game id is made below, because
    // networkAddressSum reads the node bytes from there.
    if (kind == static_cast<int>(kCommIpx)) {
        CommAddress self;
        err = ipxGetAddress(&self);
        if (err) return failOpen(ng, commText(err), false, true);
        PlayerRecord& slot0 = ng.players[0];
        std::memcpy(slot0.network, self.network, 4);
        std::memcpy(slot0.node, self.node, 6);
        slot0.socket = self.socket;
    } else if (kind == static_cast<int>(kCommModem)) {
        // A nonzero result means that the wait ended without a connection; the reason has then
        // been written into g_failure.
        if (waitBanner(g_failure, sizeof g_failure)) return failOpen(ng, g_failure, true, true);
    }

    debug_printf("inited (type=%d)", kind);
    // The kind is added with OR, so type flags that are already set remain.
    ng.typeFlags |= kind == static_cast<int>(kCommIpx)     ? kNetIpx
                    : kind == static_cast<int>(kCommModem) ? kNetModem
                                                           : kNetSerial;
    // These states change only after the last step that can fail. An earlier return therefore
    // leaves the netgame closed, and listen stays idle until this point.
    ng.listenState = kListenOpen;
    ng.netState = kNetPregame;
    ng.gameId = kNetGameIdBase;
    // Node bytes 1, 2, 3, 4, 5, 6 add 21 to the base. Modem and serial games keep the bare base.
    if (kind == static_cast<int>(kCommIpx)) ng.gameId += networkAddressSum();

    PlayerRecord& local = ng.players[0];
    local.slot = -1;
    // These two flags together are what networkGetLocalSlot looks for, so from here on it finds
    // the player in slot 0 although the slot field holds -1.
    local.flags = kPlayerHuman | kPlayerLocal;
    local.state = kSlotLocal;
    copyTextField(local.name, kNetNoName);
    copyField(local.ship, ng.version);

    networkPQInit();
    // Damage goes through this queue and its flush routine, which is why kSenders holds
    // sendINVALID for kDamageShip.
    networkPQRegister(kDamageShip, kDamageItemBytes, networkFlushDamage);
    networkGPInit(kGuaranteedSlots);
    networkGPRegister(kScriptData);
    networkGPRegister(kDirectConnect);
    spaceSetChrondel(0);
    billboardOpen();
    ng.games.assign(kGamesListEntries, GameAnnouncement{});
    networkClearGameList();

    // The former handler has to be read before it is replaced: networkLoseFocus passes each focus
    // change on to it, and networkClose puts it back.
    ng.savedFocus = input_get_focus_handler();
    ng.focusSaved = true;
    debug_printf("NOTE: oldFocusFunc=%p\n", reinterpret_cast<void*>(ng.savedFocus));
    input_set_focus_handler(networkLoseFocus);
    return nullptr;
}

void networkLoseFocus(int gained) {
    if (!gained) {
        debug_printf("networkLoseFocus:  WARNING!  closing down due to loss of focus from OS!\n");
        networkDoCallback(4, "local player");
    } else {
        debug_printf("networkLoseFocus:  WARNING!  regaining focus from OS!\n");
    }
    // The saved handler is tested after the callback. Should the callback close the netgame,
    // networkClose has already cleared both fields and nothing is forwarded.
    const NetGame& ng = netgame();
    if (ng.focusSaved && ng.savedFocus) ng.savedFocus(gained);
}

// Works from the outside in: the farewells go out while the driver is still connected, then the
// driver is given back, then the queues and lists are freed and the state is cleared.
void networkClose() {
    NetGame& ng = netgame();
    debug_printf("network closing...");
    networkPrintPlayers();
    // Taken once at the start, so that giving back the driver depends on the state in which the
    // close began and not on what the farewells did to it.
    const bool open = ng.listenState == kListenOpen;
    if (open && (ng.typeFlags & kNetMaster)) abdicate();
    if (ng.netState > kNetClosed) {
        const int local = networkGetLocalSlot();
        if (local != kNetNoLocalSlot) {
            for (int j = 0; j < kNetPlayerSlots; ++j) {
                const PlayerRecord& r = ng.players[static_cast<size_t>(j)];
                // A farewell goes to each record that is not local and has at least reached
                // kSlotJoining.
                if (r.flags & kPlayerLocal || r.state < kSlotJoining) continue;
                // The remote slot comes first and the own slot second: the local player in slot 0
                // leaving the player in slot 3 gives {3, 0}.
                const u32 block[2] = {static_cast<u32>(j), static_cast<u32>(local)};
                networkSendPacket(kDisconnect, block);
            }
        } else {
            debug_printf("networkClose:  no local human!!!\n");
        }
    }
    if (open) {
        ng.driver.flush();
        ng.driver.disconnect();
        ng.driver.shutdown();
        commDeselectDriver(&ng.driver);
        // The handler must be restored before savedFocus is cleared below, or the focus events
        // would lose their former receiver.
        if (ng.focusSaved) input_set_focus_handler(ng.savedFocus);
    }
    ng.focusSaved = false;
    ng.savedFocus = nullptr;
    networkPQFree();
    networkGPExit();
    billboardClose();
    netchatFreeMacros();
    networkInit();
    ng.games.clear();
    // clear alone keeps the vector's capacity; this asks for the list's memory to be released
    // until initNetwork assigns it again.
    ng.games.shrink_to_fit();
    ng.gameCount = 0;
    debug_printf("network closed.\n");
}

// ---- polling and receiving --------------------------------------------------

void listen() {
    // receive is told no capacity, so the buffer must have the largest size that a COMM packet can
    // take. The tighter limit kPacketBytes is applied later, in dispatch.
    u8 packet[kCommMaxPacket];
    // A receiver may close the netgame: the state is read again each time.
    while (netgame().listenState == kListenOpen) {
        int length = 0;
        // An error ends this call only; the next call tries the driver again. A length of zero or
        // less means that nothing is waiting.
        const int err = netgame().driver.receive(packet, &length);
        if (err) {
            debug_printf("listen: commERR %d\n", err);
            return;
        }
        if (length <= 0) return;
        dispatch(packet, length);
    }
}

void playerData() {
    listen();
    NetGame& ng = netgame();
    // Read after listen, since a receiver may just have started or ended the game.
    if (ng.netState != kNetRunning) return;
    const u32 now = host::ticks();
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 10 it is 26,
    // still under 50. passStarted lets the first pass through whatever lastPass holds.
    if (ng.passStarted && now - ng.lastPass < kPlayerDataIntervalMs) return;
    ng.passStarted = true;
    ng.lastPass = now;

    // The addresses of the remote humans, once per pass.
    CommAddress remote[kNetPlayerSlots];
    int remotes = 0;
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = ng.players[static_cast<size_t>(i)];
        if (netRemoteHumanInGame(r)) remote[remotes++] = addressOf(r);
    }

    u8 packet[kHeaderBytes + kPlayerDataBytes];
    // The header is the same for each ship and receiver, so it is encoded once and only the
    // payload behind it is rewritten. Token 0 and no reply slot mark the data as unguaranteed; a
    // lost packet is made up for by a later pass.
    packetHeaderEncode(PacketHeader{ng.gameId, kPlayerData, 0, kNetNoPlayer}, packet);
    // Runs over kNetSlots, one more than the player slots, and asks for the local flag but not the
    // human one, so local ships without a human are sent too. A slot without a ship is skipped.
    for (int slot = 0; slot < kNetSlots; ++slot) {
        const PlayerRecord& r = ng.players[static_cast<size_t>(slot)];
        if (!(r.flags & kPlayerLocal) || !ng.ships[static_cast<size_t>(slot)]) continue;
        networkFillPlayerData(slot, packet + kHeaderBytes);
        for (int k = 0; k < remotes; ++k) {
            // Set anew for each receiver, because the driver gets a pointer to it and may change
            // it.
            int length = static_cast<int>(sizeof packet);
            const int err = ng.driver.send(&remote[k], packet, &length);
            if (err) debug_printf("playerData(%d): commERR %d\n", length, err);
        }
        networkCountShipUpdate(slot);
    }
    // These two calls sit behind the interval test, so they run only with a send pass and not on
    // each frame.
    checkTickerTimeout();
    networkGPUpdate();
}

// Takes a single packet from a modem or serial line and throws it away; on IPX it does nothing.
void networkFlush() {
    NetGame& ng = netgame();
    if (!(ng.typeFlags & (kNetModem | kNetSerial))) return;
    u8 buffer[kCommMaxPacket];
    int length = 0;
    const int err = ng.driver.receive(buffer, &length);
    if (err) debug_printf("networkFlush: commERR %d.\n", err);
}

int networkPollConnection() { return netgame().driver.status(); }

void listenInvalid(const u8* packet, int length) {
    // Byte 4 is the type, right behind the four bytes of the game id. A packet too short to hold
    // it is logged as -1.
    debug_printf("listenInvalid:  type (%d) called.\n", length > 4 ? packet[4] : -1);
}

// ---- sending ----------------------------------------------------------------

void networkSendPacket(int type, const void* block) {
    // The type is an index into kSenders, so a value out of range must not get past this test.
    if (type < 0 || type >= kPacketTypes) {
        debug_printf("network Error!  Invalid type passed (%x).\n", type);
        return;
    }
    kSenders[type](block);
}

// Sends one packet to one player. The guarantee is asked for before the header is encoded, because
// the token it hands out has to travel inside that header.
void sendPacketSend(int type, const u8* payload, int length, const PlayerRecord& destination) {
    NetGame& ng = netgame();
    if (length < 0 || length > kMaxPayloadBytes) {
        debug_printf("sendPacketSend:  type %d of %d bytes does not fit a packet.\n", type, length);
        return;
    }
    PacketHeader h{ng.gameId, static_cast<u8>(type), 0, kNetNoPlayer};
    const int local = networkGetLocalSlot();
    u8 token = 0;
    // An acknowledgement needs a slot to come back to, so without a local human nothing is pushed.
    // If the push is refused, the packet still goes out, with token 0 and no reply slot.
    if (local != kNetNoLocalSlot &&
        networkGPPush(destination.slot, type, payload, length, &token)) {
        h.token = token;
        h.replySlot = static_cast<u8>(local);
    }
    u8 packet[kPacketBytes];
    packetHeaderEncode(h, packet);
    // An empty payload may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (length > 0) std::memcpy(packet + kHeaderBytes, payload, static_cast<size_t>(length));
    debug_printf("SENDING:  type %d\n", type);
    const CommAddress to = addressOf(destination);
    int size = kHeaderBytes + length;
    const int err = ng.driver.send(&to, packet, &size);
    if (err) debug_printf("sendPacketSend:  commERR %d\n", err);
}

void sendPacketBroadcast(int type, const u8* payload, int length) {
    NetGame& ng = netgame();
    if (length < 0 || length > kMaxPayloadBytes) {
        debug_printf("sendPacketBroadcast:  type %d of %d bytes does not fit a packet.\n", type,
                     length);
        return;
    }
    u8 packet[kPacketBytes];
    packetHeaderEncode(PacketHeader{ng.gameId, static_cast<u8>(type), 0, kNetNoPlayer}, packet);
    if (length > 0) std::memcpy(packet + kHeaderBytes, payload, static_cast<size_t>(length));
    debug_printf("BROADCASTING:  type %d\n", type);
    int size = kHeaderBytes + length;
    // A null address means everyone. There is no single receiver that could acknowledge, so the
    // guaranteed path is not used and the header has no reply slot.
    const int err = ng.driver.send(nullptr, packet, &size);
    if (err) debug_printf("sendPacketBroadcast:  commERR %d\n", err);
    debug_printf("leaving broadcast.\n");
}

// ---- queries ----------------------------------------------------------------

int networkIsOpen() { return netgame().listenState == kListenOpen ? 1 : 0; }
// Compares with >=, so states ordered above kNetRunning count as running as well, while the
// syncing test wants its one state exactly.
int networkIsRunning() { return netgame().netState >= kNetRunning ? 1 : 0; }
int networkIsSyncing() { return netgame().netState == kNetSyncing ? 1 : 0; }
u32 networkGetType() { return netgame().typeFlags; }

void networkSetTypeFlag(u32 mask, int on) {
    if (on)
        netgame().typeFlags |= mask;
    else
        netgame().typeFlags &= ~mask;
}

const char* networkGetVersionString() { return netgame().version; }

int networkGetLocalSlot() {
    const NetGame& ng = netgame();
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const u32 flags = ng.players[static_cast<size_t>(i)].flags;
        if ((flags & kPlayerHuman) && (flags & kPlayerLocal)) return i;
    }
    // The value 16 is also a valid index into players, so a caller that forgets the test reads the
    // extra slot's record instead of failing visibly.
    return kNetNoLocalSlot;
}

int networkFindPlayer(const char* name) {
    const NetGame& ng = netgame();
    // An empty name is refused at once, since it must not match records whose name is empty.
    if (name && name[0]) {
        for (int i = 0; i < kNetSlots; ++i) {
            const PlayerRecord& r = ng.players[static_cast<size_t>(i)];
            if (r.name[0] && netSameName(r.name, name)) return i;
        }
    }
    debug_printf("Warning!  no match for player name (%s)\n", name ? name : "");
    return kNetNoPlayer;
}

int networkGetSlot(const char* name) { return networkFindPlayer(name); }

void networkStorScriptInfo(const char* script, const char* file) {
    NetGame& ng = netgame();
    copyTextField(ng.scriptName, script);
    copyTextField(ng.missionFile, file);
    debug_printf("networkStorScriptInfo:  script=%s, file=%s\n", ng.scriptName, ng.missionFile);
}

const char* networkGetScriptName() { return netgame().scriptName; }
const char* networkGetMissionFile() { return netgame().missionFile; }

void networkPrintPlayers() {
    const NetGame& ng = netgame();
    debug_printf("V%2.2f: [srv:%s,t:%04x/s:%d] ", kNetworkVersion,
                 (ng.typeFlags & kNetMaster) ? "yes" : "no", ng.typeFlags, ng.netState);
    for (const PlayerRecord& r : ng.players) {
        if (r.state == kSlotFree) continue;
        // The std::string copy gives %s the terminated text it needs.
        const std::string name(fieldText(r.name));
        debug_printf("[%s:%04x/%d] ", name.c_str(), r.flags, r.state);
    }
    debug_printf("\n");
}

const char* networkFormatPlayer(const PlayerRecord& r) {
    NetGame& ng = netgame();
    // The buffers are used in turn, so one debug line can show several players. A result is
    // overwritten by the kFormatBuffers-th call after it and must be copied if kept longer.
    char* out = ng.formatBuffers[ng.formatNext];
    ng.formatNext = (ng.formatNext + 1) % kFormatBuffers;
    const std::string name(fieldText(r.name));
    std::snprintf(out, kFormatBufferBytes, "%s (%02X%02X%02X%02X/%02X%02X%02X%02X%02X%02X)",
                  name.c_str(), r.network[0], r.network[1], r.network[2], r.network[3], r.node[0],
                  r.node[1], r.node[2], r.node[3], r.node[4], r.node[5]);
    return out;
}

void networkSetCallSign(const char* name) { netfaceSetCallSign(name); }
const char* networkGetCallSign() { return netfaceGetCallSign(); }

// Six bytes add up to at most 6 * 255 = 1530, so the sum never reaches the base's two high bytes.
// Different addresses can share a sum, which is why a master still needs verifyGID.
u32 networkAddressSum() {
    u32 sum = 0;
    for (u8 b : netgame().players[0].node) sum += b;
    return sum;
}

// Asks the network for games, then watches for an announcement of the candidate. The call blocks
// for at least one full wait and starts over after each clash, so it has no upper time limit.
// Other packets that arrive meanwhile are lost, and the result is only returned, not stored in the
// netgame.
u32 verifyGID(u32 candidate) {
    debug_printf("verifying unique GID...\n");
    for (;;) {
        const u32 ignored = 0;
        networkSendPacket(kGameQuery, &ignored);
        const u32 start = host::ticks();
        bool clash = false;
        while (!clash && host::ticks() - start < kVerifyWaitMs) {
            u8 packet[kCommMaxPacket];
            int length = 0;
            const int err = netgame().driver.receive(packet, &length);
            if (err) debug_printf("verifyGID: %s\n", commText(err));
            if (err || length <= 0) {
                // With nothing to read or after an error, networkPass gets its turn and the loop
                // goes on until the wait is over.
                networkPass();
                continue;
            }
            // Packets are read here without being handled: only another
            // master's announcement of this id counts.
            clash = length == kHeaderBytes + kAnnouncementBytes && packet[4] == kPep &&
                    loadLe32(packet + kHeaderBytes) == candidate;
        }
        if (!clash) break;
        debug_printf("duplicate GID (%d) found.", static_cast<int>(candidate));
        // A remainder of 1500 moves the id up by 500, one of 250 moves it down by 750. A remainder
        // of 1000 leaves it as it was, and the next round simply tests it again.
        candidate = candidate + static_cast<u32>(randomNext() % 2000) - 1000;
        debug_printf("  trying %d...\n", static_cast<int>(candidate));
    }
    debug_printf("done.  GID=%d.\n", static_cast<int>(candidate));
    return candidate;
}

void networkReset() { netgameReset(); }
