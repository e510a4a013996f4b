/*
 * Runs the life of a netgame between machines: finding games, joining or refusing players,
 * starting in step, joining a running game, and leaving. A network call starts an action and
 * passes a small block to networkSendPacket; the send routine of that type turns the block into a
 * payload, and the matching listen routine acts on it at the other end. They all share netgame(),
 * whose netState goes from pregame through syncing to running, while each slot's state climbs from
 * joining to in game. The master assigns slots, admits players and decides when everybody starts;
 * the others follow its packets.
 */
#include "net/netproto.h"

#include <cmath>
#include <cstring>
#include <string>

#include "host/clock.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/strings.h"
#include "krx/input/input.h"
#include "net/netchat.h"
#include "net/netface.h"
#include "net/netmisc.h"
#include "net/netmission.h"
#include "net/netplayers.h"
#include "net/nettraffic.h"
#include "net/netwatch.h"
#include "net/network.h"
#include "shell/gamespeed.h"
#include "ship/core/ship.h"
#include "space/world/gameclock.h"

namespace {

constexpr int kEscKey = 27;
// The flags a joiner's CONNECT may bring: whether it is human and its
// team. The master, the ball and the local flag are this machine's to give.
constexpr u32 kJoinerFlags = kPlayerHuman | kPlayerTeams;

// `index` counts 32-bit words, not bytes. The block is passed between routines of this machine, so
// its words are in host order, and memcpy asks nothing of its alignment.
u32 blockU32(const void* block, int index = 0) {
    u32 v;
    std::memcpy(&v, static_cast<const u8*>(block) + 4 * index, sizeof v);
    return v;
}

int localSlot() { return networkGetLocalSlot(); }
bool haveLocal(int slot) { return slot != kNetNoLocalSlot; }

// The first slot 0..15 in use whose record holds the master flag; 17 when
// none.
int masterSlot() {
    for (int i = 0; i < kNetPlayerSlots; ++i)
        if (netPlayer(i).state != kSlotFree && (netPlayer(i).flags & kPlayerMaster)) return i;
    return kNetNoPlayer;
}

const char* nameOf(const PlayerRecord& r) {
    // Records are checked or made here, so their names are terminated; a
    // copy keeps even a full field printable.
    static TextRing<4> names;
    return names.keep(fieldText(r.name));
}

void sendRecord(int type, const PlayerRecord& record, const PlayerRecord& destination) {
    u8 payload[kPlayerRecordBytes];
    playerRecordEncode(record, payload);
    sendPacketSend(type, payload, kPlayerRecordBytes, destination);
}

void broadcastRecord(int type, const PlayerRecord& record) {
    u8 payload[kPlayerRecordBytes];
    playerRecordEncode(record, payload);
    sendPacketBroadcast(type, payload, kPlayerRecordBytes);
}

void sendSlot(int type, int slot) {
    const u32 block = static_cast<u32>(slot);
    networkSendPacket(type, &block);
}

// The order of the two slots depends on the type: DIRECT_CONNECT takes the record first and the
// destination second, while DISCONNECT and FORCE_DISCONNECT take the destination first.
void sendPair(int type, int first, int second) {
    const u32 block[2] = {static_cast<u32>(first), static_cast<u32>(second)};
    networkSendPacket(type, block);
}

// This netgame's announcement, with the local player as its master.
GameAnnouncement announcement() {
    GameAnnouncement a;
    a.gameId = netgame().gameId;
    copyField(a.scriptName, netgame().scriptName);
    copyField(a.missionFile, netgame().missionFile);
    a.playerCount = netgame().playerCount;
    a.maxPlayers = netgame().maxPlayers;
    a.speed = getGameSpeed();
    const int local = localSlot();
    if (haveLocal(local)) a.master = netPlayer(local);
    return a;
}

void sendAnnouncement(int type, const GameAnnouncement& a, const PlayerRecord& destination) {
    u8 payload[kAnnouncementBytes];
    announcementEncode(a, payload);
    sendPacketSend(type, payload, kAnnouncementBytes, destination);
}

PlayerRecord recordOf(const u8* packet) { return playerRecordDecode(packet + kHeaderBytes); }

// A host is recognised by name, network and node together; the socket is not compared. The game's
// id is left to the caller, as one host may announce a new game.
bool sameEntry(const GameAnnouncement& entry, const PlayerRecord& master) {
    return netSameName(entry.master.name, master.name) &&
           std::memcmp(entry.master.network, master.network, 4) == 0 &&
           netSameNode(entry.master.node, master.node);
}

// A game speed the game's speed setting takes: a factor of 0 to 1.
bool usableSpeed(double speed) { return std::isfinite(speed) && speed >= 0.0 && speed <= 1.0; }

// DISCONNECT and FORCE_DISCONNECT: the record's slot leaves.
void playerLeaves(const PlayerRecord& record) {
    // The slot comes from the record, not from the sender of the packet. A freed slot's record
    // holds -1, so passing such a record again ends here.
    const int slot = record.slot;
    if (slot < 0) return;
    if (!netValidSlot(slot)) return;
    PlayerRecord& r = netPlayer(slot);
    if (r.state == kSlotFree) {
        debug_printf("listenDISCONNECT:  player %d (%s) not connected!\n", slot, nameOf(record));
        return;
    }
    debug_printf("Recieving disconnect sig from %s (slot %d).\n", nameOf(record), slot);
    if (netgame().netState == kNetSyncing) {
        debug_printf("listenDISCONNECT:  postponing disconnect sig from %s (slot %d).\n",
                     nameOf(record), slot);
        return;
    }
    const int local = localSlot();
    const bool wasLocal = slot == local;
    // Must be read before the slot is freed, because masterSlot looks at both the state and the
    // master flag that are cleared below.
    const bool wasMaster = slot == masterSlot();
    if (ShipRecord* ship = netgame().ships[static_cast<size_t>(slot)]) shipDelete(ship);
    netgame().ships[static_cast<size_t>(slot)] = nullptr;
    r.state = kSlotFree;
    r.slot = -1;
    // A free slot is nobody's master; the heir of a master that left may
    // still be named.
    r.flags &= ~kPlayerMaster;
    if (wasMaster && !wasLocal) networkMasterLeft(slot);
    networkForgetScriptData(slot);
    --netgame().playerCount;
    // Only the state, slot and flags of the record were changed, so the name of the player who
    // left can still be given to the script.
    networkDoCallback(3, nameOf(r));
    networkPrintPlayers();
    // While the local player is in the game, others may leave without ending the session. When the
    // local player is the one who left, its state is already free and the test lets the end
    // through.
    if (haveLocal(local) && netPlayer(local).state >= kSlotInGame) return;
    if (wasLocal)
        netfaceEndSession(kEndLocalLeft);
    else if (wasMaster)
        netfaceEndSession(kEndMasterLeft);
}

}  // namespace

// ---- searching -----------------------------------------------------------

void networkOpenGame() {
    // listenPEP takes announcements only in the pregame state, so this has to be set before the
    // query goes out.
    netgame().netState = kNetPregame;
    const int local = localSlot();
    if (!haveLocal(local)) {
        debug_printf("networkOpenGame:  no local player.\n");
        return;
    }
    // The query is the local player's whole record, and its ship field carries the version that
    // listenGAME_QUERY compares. A ship choice made earlier is overwritten.
    copyField(netPlayer(local).ship, netgame().version);
    sendSlot(kGameQuery, local);
}

const GameAnnouncement* networkGetGameList(int* count) {
    // listenPEP fills the list from the front and networkClearGameList empties it as a whole, so
    // the first `count` entries are the games heard. The pointer leads into the live list, whose
    // entries change as packets arrive.
    if (count) *count = netgame().gameCount;
    return netgame().games.empty() ? nullptr : netgame().games.data();
}

void networkClearGameList() {
    for (GameAnnouncement& entry : netgame().games) entry = GameAnnouncement{};
    netgame().gameCount = 0;
}

void sendGAME_QUERY(const void*) {
    const int local = localSlot();
    if (!haveLocal(local)) return;
    broadcastRecord(kGameQuery, netPlayer(local));
}

void listenGAME_QUERY(const u8* packet, int) {
    if (!netLocalIsMaster()) return;
    const PlayerRecord querier = recordOf(packet);
    // A querier that carries the master flag is answered without the tests for the version and for
    // a closed game. Other queriers with a different version get no answer at all.
    if (!(querier.flags & kPlayerMaster)) {
        if (std::strncmp(querier.ship, netgame().version, kNetNameBytes) != 0) return;
        const int local = localSlot();
        const bool inGame = haveLocal(local) && netInGame(netPlayer(local).state);
        if ((netgame().typeFlags & kNetClosedGame) && (inGame || netgame().netState == kNetSyncing))
            return;
    }
    // The querier has no slot here, so the block for a PEP is its record itself and not a slot
    // number.
    networkSendPacket(kPep, &querier);
}

void sendPEP(const void* block) {
    sendAnnouncement(kPep, announcement(), *static_cast<const PlayerRecord*>(block));
}

void listenPEP(const u8* packet, int) {
    NetGame& g = netgame();
    if (g.netState != kNetPregame) {
        debug_printf("Not waiting, returning\n");
        return;
    }
    GameAnnouncement heard = announcementDecode(packet + kHeaderBytes);
    debug_printf("pep: HEARD of %s (%s) from [%s:%x/%d], ng:%d\n", heard.scriptName,
                 heard.missionFile, nameOf(heard.master), heard.master.flags, heard.master.state,
                 g.netState);
    // The speed comes from another machine. One that is not finite or lies outside 0 to 1 is
    // replaced by the local speed, and the game is still listed.
    if (!usableSpeed(heard.speed)) {
        debug_printf("pep: ignoring the game speed of %s.\n", nameOf(heard.master));
        heard.speed = getGameSpeed();
    }
    for (GameAnnouncement& entry : g.games) {
        // The first free entry ends the search, which is right only because the used entries stand
        // together at the front. A game is the same when host and id agree; then the entry is
        // refreshed and not counted again. The same host with a new id gets a second entry.
        if (entry.master.state == kSlotFree) {
            entry = heard;
            ++g.gameCount;
            return;
        }
        if (sameEntry(entry, heard.master) && entry.gameId == heard.gameId) {
            debug_printf("Got duplicate game %s, not adding (amending)\n", heard.scriptName);
            entry = heard;
            return;
        }
    }
    debug_printf("No more slots available in my games list.\n");
}

void sendANTI_PEP(const void* block) {
    const u32 slot = blockU32(block);
    if (!netValidSlot(static_cast<int>(slot))) return;
    broadcastRecord(kAntiPep, netPlayer(static_cast<int>(slot)));
}

void listenANTI_PEP(const u8* packet, int) {
    const int local = localSlot();
    // A player already in the game has no more use for the list.
    if (haveLocal(local) && netInGame(netPlayer(local).state)) return;
    const PlayerRecord master = recordOf(packet);
    for (const GameAnnouncement& entry : netgame().games) {
        if (entry.master.state != kSlotFree && sameEntry(entry, master)) {
            debug_printf("listenANTI_PEP: removing game %s\n", nameOf(master));
            // The whole list is emptied, not just the one entry, so no gap appears at which
            // listenPEP would stop too early. Games that are still open are listed again when they
            // next announce themselves.
            networkClearGameList();
            return;
        }
    }
    debug_printf("Didn't have %s's game on my pep list.\n", nameOf(master));
}

// ---- hosting -------------------------------------------------------------

void networkSetMaster() {
    NetGame& g = netgame();
    const int local = localSlot();
    if (!haveLocal(local)) {
        debug_printf("networkSetMaster:  no local player.\n");
        return;
    }
    netPlayer(local).flags |= kPlayerMaster;
    // With no players yet, the master becomes the first one: it takes its present slot and the
    // count starts at 1. When the count is already above 0, only the two master marks are set.
    if (g.playerCount == 0) {
        netPlayer(local).state = kSlotJoining;
        g.playerCount = 1;
        if (g.typeFlags & kNetIpx) g.gameId = verifyGID(g.gameId);
        netPlayer(local).slot = local;
    }
    g.typeFlags |= kNetMaster;
    debug_printf("networkSetMaster  ");
    networkPrintPlayers();
}

void networkClearMaster() {
    // Mastership is marked twice, in the netgame for this machine and in the player record that is
    // sent to others. Both marks have to change together, as in networkSetMaster.
    netgame().typeFlags &= ~kNetMaster;
    const int local = localSlot();
    if (haveLocal(local)) netPlayer(local).flags &= ~kPlayerMaster;
}

int networkSetMaxPlayers(int n) {
    if (n < 2 || n > kNetPlayerSlots) return 0;
    netgame().maxPlayers = n;
    return 1;
}

// ---- connecting ----------------------------------------------------------

void networkSendConnect(int index) {
    NetGame& g = netgame();
    if (index < 0 || index >= static_cast<int>(g.games.size()) ||
        g.games[static_cast<size_t>(index)].master.state == kSlotFree) {
        debug_printf("networkSendConnect:  no game %d in the list.\n", index);
        return;
    }
    debug_printf("Slave sending connect\n");
    const int local = localSlot();
    // The state is set before sending because the request carries the local record. It must also
    // be below kSlotConnected, or listenConnectSucceed ignores the answer.
    if (haveLocal(local)) netPlayer(local).state = kSlotJoining;
    const u32 block = static_cast<u32>(index);
    networkSendPacket(kConnect, &block);
}

void sendCONNECT(const void* block) {
    NetGame& g = netgame();
    const u32 index = blockU32(block);
    const int local = localSlot();
    if (index >= g.games.size() || !haveLocal(local)) return;
    const PlayerRecord& master = g.games[index].master;
    // The master's packets are taken from this node until its record
    // arrives.
    std::memcpy(g.connectTarget, master.node, 6);
    g.connectTargetSet = true;
    PlayerRecord request = netPlayer(local);
    // The joiner asks without a slot; the master assigns one and returns it with CONNECT_SUCCEED.
    // Only the copy is changed, so the local record keeps its present slot.
    request.slot = -1;
    sendRecord(kConnect, request, master);
}

int networkCountPlayers(u32 team) {
    int count = 0;
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if (!(r.flags & kPlayerHuman)) continue;
        if (team && (r.flags & team) != team) continue;
        if ((r.state & kSlotFree) < kSlotFree) ++count;
    }
    return count;
}

// Covers the ball's slot as well. The same name from the same node is no conflict, which lets a
// returning player through while a stranger with that name is refused.
int networkNameUnique(const char* name, const u8* node) {
    for (int i = 0; i < kNetSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if (r.state != kSlotFree && netSameName(r.name, name) && !netSameNode(r.node, node))
            return 0;
    }
    return 1;
}

// Returns kNetNoLocalSlot when nobody can be admitted. The limit is tested first, even when slots
// are free, and robots don't count towards it.
int networkFindFreeSlot(u32 flags) {
    const u32 team = flags & kPlayerTeams;
    const int limit =
        (netgame().typeFlags & kNetTeamGame) ? netfaceTeamMaximum(team) : netgame().maxPlayers;
    debug_printf("TEAM = %d    MAX_PLAYERS = %d\n", static_cast<int>(team), limit);
    if (networkCountPlayers(team) >= limit) return kNetNoLocalSlot;
    for (int i = 0; i < kNetPlayerSlots; ++i)
        if (netPlayer(i).state == kSlotFree) return i;
    // With every slot taken, a robot has to make way for a human. It must hold the team bits asked
    // for; without a team the first robot found will do.
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if (!(r.flags & kPlayerHuman) && (r.flags & team) == team) {
            networkForceDisconnect(i);
            return i;
        }
    }
    return kNetNoLocalSlot;
}

void listenCONNECT(const u8* packet, int) {
    NetGame& g = netgame();
    if (!netLocalIsMaster()) {
        debug_printf("listenCONNECT:  a slave heard a connect request.\n");
        return;
    }
    debug_printf("Master received connect %srequest\n", "");
    networkPrintPlayers();
    PlayerRecord request = recordOf(packet);
    // What the joiner claims beyond these bits is dropped here, before the record can enter a
    // slot.
    request.flags &= kJoinerFlags;

    // The same name from the same node is a returning player, who gets the old slot back without
    // networkFindFreeSlot and without being counted again.
    int reconnect = kNetNoLocalSlot;
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if (r.state != kSlotFree && netSameName(r.name, request.name) &&
            netSameNode(r.node, request.node)) {
            reconnect = i;
            break;
        }
    }
    if (reconnect != kNetNoLocalSlot) {
        if (ShipRecord* ship = g.ships[static_cast<size_t>(reconnect)]) {
            debug_printf("network: dealing with the already connected ship (%s).\n",
                         nameOf(request));
            shipDelete(ship);
            g.ships[static_cast<size_t>(reconnect)] = nullptr;
        }
    }

    const int local = localSlot();
    const bool masterInGame = haveLocal(local) && netInGame(netPlayer(local).state);
    int reason = -1;
    int slot = reconnect;
    // This comes before the search for a slot, so a closed game that is syncing or under way turns
    // back even a player who was in it.
    if ((g.typeFlags & kNetClosedGame) && (masterInGame || g.netState == kNetSyncing)) {
        debug_printf("This is a closed netgame, unable to process %s's connect req.\n",
                     nameOf(request));
        reason = kRefuseClosed;
    } else {
        if (slot == kNetNoLocalSlot) slot = networkFindFreeSlot(request.flags);
        if (slot == kNetNoLocalSlot) {
            debug_printf("No game slots available (for players[])\n");
            reason = kRefuseNoSlot;
        } else if (!networkNameUnique(request.name, request.node)) {
            debug_printf("Someone is already using [%s] for their name!\n", nameOf(request));
            reason = kRefuseName;
        }
    }
    if (reason >= 0) {
        // The reason for the refusal travels in the state field: sendPREGAME_ABORT copies it into
        // the announcement's master record, and listenPREGAME_ABORT picks its text by it.
        request.state = reason;
        networkSendPacket(kPregameAbort, &request);
        return;
    }

    // Admitted in `slot`. A player who reconnects is counted once.
    request.slot = slot;
    request.state = kSlotConnected;
    request.flags &= ~kPlayerLocal;
    // The record has to be in its slot before the packets below, as their send routines look up
    // address and contents there.
    netPlayer(slot) = request;
    networkForgetScriptData(slot);
    if (reconnect == kNetNoLocalSlot) ++g.playerCount;
    debug_printf("listenCONNECT:  ng.num_players=%d. id assigned %d.\n", g.playerCount, slot);
    networkPrintPlayers();
    // Goes out before the other players' records. Until it arrives the joiner's own record sits in
    // its old slot, where a DIRECT_CONNECT for the same slot number would replace it.
    sendSlot(kConnectSucceed, slot);

    // Introduces the newcomer and the others to each other. With the master in slot 0, a remote
    // player in 1 and a newcomer in 2, the packets are record 0 to 2, record 2 to 1 and record 1
    // to 2. Local records, the master's robots among them, go only to the newcomer.
    for (int j = 0; j < kNetPlayerSlots; ++j) {
        if (j == slot || netPlayer(j).state == kSlotFree) continue;
        if (!(netPlayer(j).flags & kPlayerLocal)) sendPair(kDirectConnect, slot, j);
        sendPair(kDirectConnect, j, slot);
    }

    // The game is already running, so the newcomer is started at once. The event flag makes
    // listenSYNC send the state of the game in progress instead of waiting for everyone.
    if (haveLocal(local) && netPlayer(local).state >= kSlotInGame) {
        sendSlot(kStartGame, slot);
        netPlayer(slot).state = kSlotInGame;
        netPlayer(slot).eventFlags |= kEventJoinedInProgress;
        networkDoCallback(0, nameOf(netPlayer(slot)));
        debug_printf("allowing jip'r [%d:%s] to start his script.\n", slot,
                     nameOf(netPlayer(slot)));
    } else if (haveLocal(local) && netPlayer(local).state == kSlotJoining) {
        netPlayer(local).state = kSlotConnected;
    }
    g.silence[static_cast<size_t>(slot)] = 0;
}

void sendPREGAME_ABORT(const void* block) {
    const PlayerRecord& destination = *static_cast<const PlayerRecord*>(block);
    GameAnnouncement a = announcement();
    // The announcement normally holds the master's own state; here that field is given over to the
    // reason.
    a.master.state = destination.state;
    sendAnnouncement(kPregameAbort, a, destination);
}

void listenPREGAME_ABORT(const u8* packet, int) {
    NetGame& g = netgame();
    if (g.netState != kNetPregame) {
        debug_printf("listenPREGAME_ABORT:  Not in waiting mode, returning (%d)\n", g.netState);
        return;
    }
    const GameAnnouncement a = announcementDecode(packet + kHeaderBytes);
    int entry = 0;
    switch (a.master.state) {
        case kRefuseNoSlot:
            entry = (g.typeFlags & kNetTeamGame) ? kTextRefusedNoSlotTeam : kTextRefusedNoSlot;
            break;
        case kRefuseClosed:
            networkClearGameList();
            entry = kTextRefusedClosed;
            break;
        case kRefuseName:
            entry = kTextRefusedName;
            break;
        default:
            debug_printf("listenPREGAME_ABORT: ERROR  (%d)\n", a.master.state);
            return;
    }
    // The text comes from the game's strings; a missing entry becomes an empty text, and the
    // player is still taken back to the list of games.
    const char* format = stringsGet("zor_", entry);
    char text[256];
    networkFormatRefusal(format ? format : "", nameOf(a.master), a.scriptName, text, sizeof text);
    debug_printf("%s\n", text);
    netfaceConfirmConnect();
    netfaceAbortToGames(text);
}

void sendCONNECT_SUCCEED(const void* block) {
    const u32 slot = blockU32(block);
    if (!netValidSlot(static_cast<int>(slot))) return;
    // Holds the game's id at offset 0, the assigned slot at 4 and the low 16 bits of the type
    // flags at 6. The master bit is taken out so that the joiner does not take itself for the
    // master.
    u8 payload[8];
    storeLe32(payload, netgame().gameId);
    storeLe16(payload + 4, static_cast<u16>(slot));
    storeLe16(payload + 6, static_cast<u16>(netgame().typeFlags & ~kNetMaster));
    sendPacketSend(kConnectSucceed, payload, sizeof payload, netPlayer(static_cast<int>(slot)));
}

void listenConnectSucceed(const u8* packet, int) {
    NetGame& g = netgame();
    const int local = localSlot();
    // A repeated answer finds the player connected and is ignored; otherwise the player would be
    // counted twice.
    if (!haveLocal(local) || netPlayer(local).state >= kSlotConnected) return;
    const u8* payload = packet + kHeaderBytes;
    const int assigned = static_cast<i16>(loadLe16(payload + 4));
    if (assigned == local) {
        debug_printf("csp: WARNING old slot == new slot (%d).\n", assigned);
    } else {
        // The joiner chose its own slot before it knew the game and now moves to the one the
        // master assigned. The old record loses its state and flags, so the local flag doesn't
        // stay behind in two slots.
        netPlayer(assigned) = netPlayer(local);
        netPlayer(local).state = kSlotFree;
        netPlayer(local).flags = 0;
    }
    g.gameId = loadLe32(payload);
    // The 16 bits are extended with their sign, so 0x8001 would become 0xFFFF8001.
    g.typeFlags = static_cast<u32>(static_cast<i32>(static_cast<i16>(loadLe16(payload + 6))));
    netPlayer(assigned).slot = assigned;
    netPlayer(assigned).state = kSlotConnected;
    // Counts only the joiner itself; the others are counted as their records arrive in
    // listenDIRECT_CONNECT.
    ++g.playerCount;
    debug_printf("listenConnectSucceed ");
    networkPrintPlayers();
    netfaceConfirmConnect();
}

void sendDIRECT_CONNECT(const void* block) {
    const int record = static_cast<int>(blockU32(block, 0));
    const int destination = static_cast<int>(blockU32(block, 1));
    if (!netValidSlot(record) || !netValidSlot(destination)) return;
    sendRecord(kDirectConnect, netPlayer(record), netPlayer(destination));
}

void listenDIRECT_CONNECT(const u8* packet, int) {
    NetGame& g = netgame();
    PlayerRecord record = recordOf(packet);
    const int slot = record.slot;
    PlayerRecord& r = netPlayer(slot);
    // The same name already in the slot means a repeated packet. It must not raise the count or
    // reset the script sequence numbers.
    if (r.state != kSlotFree && netSameName(r.name, record.name)) {
        debug_printf("listenConnectDirect");
        networkPrintPlayers();
        return;
    }
    ++g.playerCount;
    // The flag is relative to a machine: a player or robot that is local to the sender is remote
    // here.
    record.flags &= ~kPlayerLocal;
    r = record;
    networkForgetScriptData(slot);
    debug_printf("listenDIRECT_CONNECT: adding %s (slot=%d, total=%d)\n", nameOf(r), slot,
                 g.playerCount);
    const int local = localSlot();
    // When this machine is already playing, the newcomer joins a running game: it counts as in the
    // game at once and the script is told. Before the start, the record keeps the state it came
    // with.
    if (haveLocal(local) && netPlayer(local).state >= kSlotInGame) {
        r.state = kSlotInGame;
        r.eventFlags |= kEventJoinedInProgress;
        networkDoCallback(0, nameOf(r));
    }
}

// ---- starting and synchronising ------------------------------------------

void networkStartgame() {
    NetGame& g = netgame();
    if (!netLocalIsMaster()) {
        debug_printf("Warning:  this slave trying to send T_STARTGAME.\n");
        return;
    }
    debug_printf("networkStartgame ");
    // The options go out ahead of the start packets, so that the joiners are sent the final values
    // before they leave the wait screen.
    netmiscSendOptionsToAll();
    for (int i = 0; i < kNetPlayerSlots; ++i)
        if (netPlayer(i).state >= kSlotConnected) sendSlot(kStartGame, i);
    networkPrintPlayers();
    const int local = localSlot();
    if ((g.typeFlags & kNetClosedGame) && haveLocal(local)) sendSlot(kAntiPep, local);
    // Set only after the start packets, because sendSTARTGAME puts the clock back to 0 only while
    // the state is still below syncing.
    g.netState = kNetSyncing;
    netchatReset();
}

void sendSTARTGAME(const void* block) {
    const u32 slot = blockU32(block);
    if (!netValidSlot(static_cast<int>(slot))) return;
    // The clock starts from 0 when the game starts; a player who joins a
    // running game gets the running clock with SYNC_DONE, and the master's
    // own clock runs on.
    if (netgame().netState < kNetSyncing) spaceSetChrondel(0);
    u8 payload[4];
    storeLe32(payload, static_cast<u32>(spaceGetChrondel()));
    debug_printf("Sending startgame to %s\n", nameOf(netPlayer(static_cast<int>(slot))));
    sendPacketSend(kStartGame, payload, sizeof payload, netPlayer(static_cast<int>(slot)));
}

void listenSTARTGAME(const u8*, int) {
    NetGame& g = netgame();
    // A repeat during syncing is harmless to the order of states and just sets the clock to 0
    // again; once the game runs, it must not touch the clock.
    if (g.netState >= kNetRunning) {
        debug_printf("Got startgame when not waiting.\n");
        return;
    }
    g.netState = kNetSyncing;
    spaceSetChrondel(0);
    netchatReset();
    debug_printf("listenSTARTGAME:  going into sync mode.\n");
}

int networkWaitSync() {
    for (int i = 0; i < kNetPlayerSlots; ++i)
        if (netPlayer(i).state >= kSlotLocal && netPlayer(i).state < kSlotInGame)
            netPlayer(i).state = kSlotSynchronised;
    const int local = localSlot();
    const bool master = netLocalIsMaster();
    // The master reports itself by a direct call where the others send a SYNC packet. If nobody
    // else is being waited for, this already starts the game and the function returns below.
    if (master && haveLocal(local)) synchronizeNetgame(local);
    if (haveLocal(local)) netPlayer(local).eventFlags &= ~kEventJoinedInProgress;
    if (netgame().netState == kNetRunning) return 1;

    int tries = 0;
    bool tried = false;
    u32 last = 0;
    for (;;) {
        const int key = input_get_event();
        const u32 now = host::ticks();
        // The first try is made at once, the later ones more than kSyncPingMs apart. The
        // difference is unsigned and survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 it is
        // 32.
        if (!tried || now - last > kSyncPingMs) {
            tried = true;
            last = now;
            ++tries;
            // The master counts its tries too, and gives up as a slave does.
            const int m = masterSlot();
            if (!master && m != kNetNoPlayer) {
                debug_printf("sending T_SYNC to [%d:%s]  ", m, nameOf(netPlayer(m)));
                sendSlot(kSync, m);
            }
        }
        // Esc works only after some tries, so a short wait can't be broken off by accident. The
        // key is read on every pass, and one pressed earlier is used up without effect.
        if (tries > kSyncEscTries && key == kEscKey) {
            netfaceSetEndReason(kEndSyncCancelled);
            debug_printf("NOTE:  Sync aborted by user.\n");
            return 0;
        }
        if (tries > kSyncTimeoutTries) {
            netfaceSetEndReason(kEndSyncTimedOut);
            debug_printf("NOTE:  Sync aborted by timeout.\n");
            return 0;
        }
        // The wait ends only through packets handled here: SYNC_DONE sets a joiner running, and
        // the last SYNC sets the master running.
        networkPass();
        listen();
        if (netgame().netState == kNetRunning) return 1;
        // A netgame closed meanwhile cannot start any more.
        if (netgame().listenState != kListenOpen) return 0;
    }
}

void sendSYNC(const void* block) {
    const u32 slot = blockU32(block);
    const int local = localSlot();
    if (!netValidSlot(static_cast<int>(slot)) || !haveLocal(local)) return;
    sendRecord(kSync, netPlayer(local), netPlayer(static_cast<int>(slot)));
}

void listenSYNC(const u8* packet, int) {
    NetGame& g = netgame();
    if (!netLocalIsMaster()) {
        debug_printf("This slave heard a sync ping, but ignored it.\n");
        return;
    }
    // The sender is known by the slot in its record, which sendSYNC fills from the joiner's local
    // record.
    const int sender = recordOf(packet).slot;
    const int local = localSlot();
    const bool masterInGame = haveLocal(local) && netPlayer(local).state >= kSlotInGame;
    // Only a player who joined a running, open game takes this path; the others wait for each
    // other in synchronizeNetgame.
    if ((netPlayer(sender).eventFlags & kEventJoinedInProgress) && masterInGame &&
        !(g.typeFlags & kNetClosedGame)) {
        debug_printf("listenSYNC:  sending [%d:%s] a JIP_UPDATE packet.\n", sender,
                     nameOf(netPlayer(sender)));
        // Ships first, then the clock and the start, then the states. SYNC_DONE puts every used
        // slot at the joiner in the game, and listenSTATE_LIST removes only slots in that state,
        // so the list has to come last.
        sendSlot(kJipUpdate, sender);
        sendSlot(kSyncDone, sender);
        sendSlot(kStateList, sender);
        // Once cleared, a further SYNC from this player goes to synchronizeNetgame, which just
        // sends SYNC_DONE again if the first one was lost.
        netPlayer(sender).eventFlags &= ~kEventJoinedInProgress;
        return;
    }
    synchronizeNetgame(sender);
}

void synchronizeNetgame(int slot) {
    NetGame& g = netgame();
    if (!netLocalIsMaster()) {
        debug_printf("Error!  slave trying to syncronize the entire game!!\n");
        return;
    }
    if (!netValidSlot(slot)) return;
    if (g.netState == kNetSyncing) {
        netPlayer(slot).state = kSlotSynchronised;
        // One slot still between local and connected holds back everyone. With three players, the
        // first two reports return here and the third one starts the game for all.
        for (int i = 0; i < kNetPlayerSlots; ++i)
            if (netPlayer(i).state >= kSlotLocal && netPlayer(i).state <= kSlotConnected) return;
        debug_printf("game synchronized and starting.\n");
        // The master's own slot is among them: sendSYNC_DONE also lifts the slot's state to in
        // game, which the master's record needs as well.
        for (int i = 0; i < kNetPlayerSlots; ++i)
            if (netPlayer(i).state == kSlotSynchronised) sendSlot(kSyncDone, i);
        g.netState = kNetRunning;
        return;
    }
    // The game is no longer syncing, so a SYNC now means that the player is still waiting and
    // missed its packet.
    const PlayerRecord& r = netPlayer(slot);
    debug_printf(
        "synchronize netgame:  WARNING -- %s (pid:%d(%d)/s:%d/t:%d) must have missed the "
        "syncdone.",
        nameOf(r), slot, r.slot, r.state, g.netState);
    debug_printf("  Resending.\n");
    sendSlot(kSyncDone, slot);
}

void sendSYNC_DONE(const void* block) {
    const int slot = static_cast<int>(blockU32(block));
    if (!netValidSlot(slot)) return;
    // Sending has this side effect on the master's record, so each slot has to pass through here
    // to count as in the game.
    netPlayer(slot).state = kSlotInGame;
    const i32 clock = spaceGetChrondel();
    debug_printf("Sending sync done to %s (Chrondel=%d)\n", nameOf(netPlayer(slot)), clock);
    u8 payload[8] = {};
    storeLe32(payload, static_cast<u32>(clock));
    sendPacketSend(kSyncDone, payload, sizeof payload, netPlayer(slot));
}

void listenSYNC_DONE(const u8* packet, int) {
    NetGame& g = netgame();
    // A resent packet must not set the clock of a running game back.
    if (g.netState == kNetRunning) return;
    const i32 clock = static_cast<i32>(loadLe32(packet + kHeaderBytes));
    spaceSetChrondel(clock);
    g.netState = kNetRunning;
    debug_printf("Master tells me synchronization is complete! (Chrondel=%d)\n", clock);
    for (PlayerRecord& r : g.players)
        if (r.state != kSlotFree) r.state = kSlotInGame;
}

// ---- joining in progress ---------------------------------------------------

void sendJIP_UPDATE(const void* block) {
    const int slot = static_cast<int>(blockU32(block));
    if (!netValidSlot(slot)) return;
    u8 payload[wire::jipUpdate::kBytes];
    // Packs one ordinary ship update after another, record i at kShipUpdateBytes * i, so the
    // joiner can read each with interpretUpdatePacket.
    for (int i = 0; i < wire::jipUpdate::kRecords; ++i)
        networkFillShipUpdate(i, payload + kShipUpdateBytes * i);
    sendPacketSend(kJipUpdate, payload, sizeof payload, netPlayer(slot));
}

void listenJIP_UPDATE(const u8* packet, int) {
    for (int i = 0; i < wire::jipUpdate::kRecords; ++i)
        interpretUpdatePacket(packet + kHeaderBytes + kShipUpdateBytes * i);
}

void sendSTATE_LIST(const void* block) {
    const int slot = static_cast<int>(blockU32(block));
    if (!netValidSlot(slot)) return;
    u8 payload[kNetSlots];
    // One byte for each slot in slot order, the ball's included; the receiver cuts its own states
    // to a byte before comparing.
    for (int i = 0; i < kNetSlots; ++i) payload[i] = static_cast<u8>(netPlayer(i).state);
    sendPacketSend(kStateList, payload, sizeof payload, netPlayer(slot));
}

void listenSTATE_LIST(const u8* packet, int) {
    const u8* states = packet + kHeaderBytes;
    for (int i = 0; i < kNetSlots; ++i) {
        if (states[i] == static_cast<u8>(netPlayer(i).state)) continue;
        debug_printf(
            "listenSTATE_LIST:  warning player [%s] state doesn't match master's expectation.\n",
            nameOf(netPlayer(i)));
        // A difference is normally only logged. A player who is in the game here but gone at the
        // master is removed, and networkForceDisconnect also tells the remote humans.
        if (states[i] == kSlotFree && netPlayer(i).state == kSlotInGame) networkForceDisconnect(i);
    }
}

// ---- leaving and expelling -------------------------------------------------

void sendDISCONNECT(const void* block) {
    const int destination = static_cast<int>(blockU32(block, 0));
    const int record = static_cast<int>(blockU32(block, 1));
    if (!netValidSlot(record) || !netValidSlot(destination)) return;
    sendRecord(kDisconnect, netPlayer(record), netPlayer(destination));
}

void listenDISCONNECT(const u8* packet, int) { playerLeaves(recordOf(packet)); }

void networkForceDisconnect(int slot) {
    if (!netValidSlot(slot)) return;
    // The others are told first, while the slot still holds the record that sendFORCE_DISCONNECT
    // reads. A remote human who is being removed is told as well.
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if ((r.flags & kPlayerHuman) && !(r.flags & kPlayerLocal) && r.state > kSlotFree)
            sendPair(kForceDisconnect, i, slot);
    }
    // A copy, because playerLeaves takes the record by reference and meanwhile changes the one in
    // the slot.
    const PlayerRecord record = netPlayer(slot);
    debug_printf("FORCED:  ");
    playerLeaves(record);
}

void sendFORCE_DISCONNECT(const void* block) {
    const int destination = static_cast<int>(blockU32(block, 0));
    const int record = static_cast<int>(blockU32(block, 1));
    if (!netValidSlot(record) || !netValidSlot(destination)) return;
    debug_printf("Sending force_disconnect.\n");
    sendRecord(kForceDisconnect, netPlayer(record), netPlayer(destination));
}

void listenFORCE_DISCONNECT(const u8* packet, int) {
    debug_printf("FORCED:  ");
    playerLeaves(recordOf(packet));
}

int networkKickPlayer(const char* name) {
    const int slot = networkFindPlayer(name);
    if (slot == kNetNoPlayer) return 0;
    networkForceDisconnect(slot);
    return 1;
}

// ---- texts -----------------------------------------------------------------

void networkFormatRefusal(const char* format, const char* master, const char* script, char* out,
                          int size) {
    // Puts the text together by hand, so the format from the strings can never ask for an argument
    // that isn't there. "%s: %s 100%%" with "Host" and "Duel" gives "Host: Duel 100%". A third
    // "%s", any other conversion or a lone "%" at the end is copied as it stands.
    std::string text;
    const char* args[2] = {master, script};
    int used = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && used < 2) {
            text += args[used++];
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            text += '%';
            ++p;
        } else {
            text += *p;
        }
    }
    copyTextField(out, static_cast<size_t>(size), text.c_str());
}
