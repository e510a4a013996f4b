/*
 * Keeps the player slots of the current netgame in step with the set-up screens and the mission
 * scripts, and carries chat, script data and mission options. Calls that take a name look up its
 * slot with networkFindPlayer and then work on the record in the shared netgame() state. Outgoing
 * text takes two steps: a network call fills a payload for networkSendPacket, and the send routine
 * of that type reads the destination slot back out of the payload. The listen routines pass
 * arriving data to the chat, a script callback or the options code. A script procedure must be
 * registered with networkSetCallback before its event, or the event is only logged.
 */
#include "net/netplayers.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "ai/plans/shipai.h"
#include "engine3d/motion.h"
#include "host/clock.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/core/textfield.h"
#include "krx/ui/button.h"
#include "net/comm/ipx.h"
#include "net/netchat.h"
#include "net/netgame.h"
#include "net/netmisc.h"
#include "net/network.h"
#include "script/intrpret.h"
#include "ship/control/control.h"
#include "ship/core/ship.h"
#include "toolkit/winbutton.h"

namespace {

constexpr const char* kStrongCruiser = "Advanced Cruiser";
constexpr u16 kStrongCruiserPrimary = 8;
constexpr u16 kStrongCruiserSecondary = 50;
constexpr float kSpreadStep = 1000.0f;
constexpr float kStartX = 100000.0f;
constexpr float kSpreadOffset = -10000.0f;
// The draws modulo 21 give 0 to 20, so with the step and offset above a ship is spread from -10000
// to +10000 around its slot's base, in steps of 1000.
constexpr int kSpreadChoices = 21;

// Only for results of networkFindPlayer. The local slot has its own "none" value, kNetNoLocalSlot,
// and must be compared with that one.
bool haveSlot(int slot) { return slot != kNetNoPlayer; }

// The team bit of the local player: team A first, as networkGetTeam.
u32 localTeam() {
    // Without a local player, or without a team, the result is 0. As a mask, 0 matches every
    // record, which decides the outcome in selectReceivers.
    const int local = networkGetLocalSlot();
    if (local == kNetNoLocalSlot) return 0;
    const u32 flags = netPlayer(local).flags;
    return (flags & kPlayerTeamA) ? kPlayerTeamA : (flags & kPlayerTeamB) ? kPlayerTeamB : 0;
}

// `data` must end in a zero byte, because a local slot gets it straight through the script
// callback, with no packet and no sequence number.
void sendScriptDataTo(int slot, const char* data) {
    if (netPlayer(slot).flags & kPlayerLocal) {
        networkDoCallback(kEventScriptData, data);
        return;
    }
    const int local = networkGetLocalSlot();
    if (local == kNetNoLocalSlot) {
        debug_printf("networkSendScriptData:  no local player to send from.\n");
        return;
    }
    // The payload is 3 bytes of header and 200 of text. At most 199 characters are copied into the
    // zeroed array, so byte 202 stays zero and ends the text for the receiver.
    u8 payload[kScriptDataBytes] = {};
    payload[0] = static_cast<u8>(slot);
    payload[1] = static_cast<u8>(local);
    // Each destination has its own sequence. It is raised before use, so the first packet after
    // networkForgetScriptData carries 1; a 0 would match the receiver's zeroed history and be
    // dropped as a duplicate.
    payload[2] = ++netgame().scriptSendSequence[slot];
    std::memcpy(payload + 3, data, strnlen(data, kScriptDataTextBytes));
    networkSendPacket(kScriptData, payload);
}

// A mask of 0 lets every human in the game through. The text is cut to 199 characters first, so
// local and remote players get the same data.
void sendScriptDataToAll(u32 mask, const char* text) {
    char data[kScriptDataTextBytes + 1];
    copyTextField(data, sizeof data, text);
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if (r.state >= kSlotInGame && (r.flags & kPlayerHuman) && (r.flags & mask) == mask)
            sendScriptDataTo(i, data);
    }
}

// Fills the record of a robot in a slot.
void installRobot(int slot, const char* name, const char* ship) {
    // The caller picks the slot. The whole record is overwritten, so any flag beyond kPlayerLocal
    // has to be added after this call, as networkRegisterBall does.
    NetGame& g = netgame();
    PlayerRecord& r = netPlayer(slot);
    r = PlayerRecord{};
    r.slot = slot;
    r.state = kSlotInGame;
    r.flags = kPlayerLocal;
    copyTextField(r.name, kNetNameBytes, name);
    copyTextField(r.ship, kNetNameBytes, ship);
    // A robot has no address of its own and takes this machine's. When the address can't be read,
    // the robot is still installed, with the address fields of the fresh record.
    if (g.typeFlags & kNetIpx) {
        CommAddress self;
        if (const int err = ipxGetAddress(&self)) {
            debug_printf("installRobot:  commERR %d\n", err);
        } else {
            std::memcpy(r.network, self.network, 4);
            std::memcpy(r.node, self.node, 6);
            r.socket = self.socket;
        }
    }
    // The slot may have had another holder, whose silence and script sequence numbers must not
    // carry over to the robot.
    g.silence[static_cast<size_t>(slot)] = 0;
    networkForgetScriptData(slot);
    ++g.playerCount;
}

void selectReceivers(int flag, bool ownTeam) {
    // Only a flag of 0 changes anything. The local slot keeps its setting, since
    // networkSendMessage skips it anyway.
    if (flag != 0) return;
    const int local = networkGetLocalSlot();
    const u32 team = localTeam();
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        if (i == local) continue;
        const PlayerRecord& r = netPlayer(i);
        // A slot must hold all bits of the team. When the local team is 0 this is true for every
        // slot, so "own team" selects everyone and "other team" nobody.
        const bool holds = (r.flags & team) == team;
        const int on = holds == ownTeam ? 1 : 0;
        netgame().receive[static_cast<size_t>(i)] = on;
        // The receive flag is set even for a slot without a name; only the button, which is found
        // by the player's name, needs one.
        if (!r.name[0]) continue;
        const int id = windowGetButtonId(netPlayerName(r).c_str());
        if (id >= 0) button_set_state(id, on, 0);
    }
}

int destinationOf16(const void* block) { return loadLe16(static_cast<const u8*>(block) + 2); }

}  // namespace

// ---- player settings ----------------------------------------------------------

int networkSetTeam(const char* name, u32 team) {
    // A nonzero team is added to the bits already there. To move a player from team A to team B,
    // call with 0 first; otherwise both bits are set and networkGetTeam still answers team A.
    const int slot = networkFindPlayer(name);
    if (!haveSlot(slot)) return 0;
    PlayerRecord& r = netPlayer(slot);
    if (team == 0)
        r.flags &= ~kPlayerTeams;
    else
        r.flags |= team & kPlayerTeams;
    return 1;
}

u32 networkGetTeam(const char* name) {
    const int slot = networkFindPlayer(name);
    if (!haveSlot(slot)) return 0;
    const u32 flags = netPlayer(slot).flags;
    return (flags & kPlayerTeamA) ? kPlayerTeamA : (flags & kPlayerTeamB) ? kPlayerTeamB : 0;
}

void networkChooseShip(const char* loadName) {
    const int local = networkGetLocalSlot();
    if (local == kNetNoLocalSlot) {
        debug_printf("networkChooseShip:  no local player.\n");
        return;
    }
    PlayerRecord& r = netPlayer(local);
    // networkOpenGame writes the game version into this same field for its query, so a ship chosen
    // before the search is lost and has to be chosen again.
    copyTextField(r.ship, kNetNameBytes, loadName);
    debug_printf("%s choose to fly %s (ng.num_players=%d).\n", netPlayerName(r).c_str(), r.ship,
                 netgame().playerCount);
}

void networkSetLocalName(const char* name) {
    const int local = networkGetLocalSlot();
    if (local == kNetNoLocalSlot) {
        debug_printf("networkSetLocalName:  no local player.\n");
        return;
    }
    copyTextField(netPlayer(local).name, kNetNameBytes, name);
}

void networkMarkShipChoice(const char* name) {
    NetGame& g = netgame();
    if (!name) {
        g.shipChoiceCount = 0;
        return;
    }
    // The note below is logged once, when the last entry is filled; names that come after it are
    // dropped here without a message.
    if (g.shipChoiceCount >= kShipChoices) return;
    copyTextField(g.shipChoices[g.shipChoiceCount], kNetNameBytes, name);
    if (++g.shipChoiceCount == kShipChoices)
        debug_printf("networkMarkShipChoice:  at max entries(%d), ignoring rest.\n", kShipChoices);
}

std::vector<std::string> networkGetShipChoices() {
    const NetGame& g = netgame();
    std::vector<std::string> choices;
    debug_printf("ship_choices: ");
    for (int i = 0; i < g.shipChoiceCount; ++i) {
        debug_printf("[%d:%s] ", i, g.shipChoices[i]);
        choices.emplace_back(g.shipChoices[i]);
    }
    debug_printf("\n");
    return choices;
}

std::vector<std::string> networkGetPlayerNames() {
    std::vector<std::string> names;
    const int local = networkGetLocalSlot();
    for (int i = 0; i < kNetPlayerSlots; ++i)
        if (i == local || netPlayer(i).state >= kSlotJoining)
            names.push_back(netPlayerName(netPlayer(i)));
    return names;
}

int networkGetMasterName(char* buffer, int size) {
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        const PlayerRecord& r = netPlayer(i);
        if (r.state == kSlotFree || !(r.flags & kPlayerMaster)) continue;
        // A null buffer or a size of 0 is allowed and turns the call into a test for whether there
        // is a master.
        if (buffer && size > 0) copyTextField(buffer, size, netPlayerName(r).c_str());
        return 1;
    }
    return 0;
}

// Counts the robots and the ball along with the humans, because installRobot raises the same
// counter.
int networkGetNumPlayers() { return netgame().playerCount; }

// ---- the scripts' calls ----------------------------------------------------------

const char* networkEnumPlayers() {
    NetGame& g = netgame();
    const int local = networkGetLocalSlot();
    // A cursor below 0 means that a new round begins. Cursor and buffer belong to the netgame, so
    // two loops over the players can't be interleaved, and a returned name lasts only until the
    // next call or the next EnumShip. Without a local player the round begins with the slots at
    // once.
    if (g.enumCursor < 0) {
        g.enumCursor = 0;
        if (local != kNetNoLocalSlot) {
            copyTextField(g.enumName, sizeof g.enumName, netPlayerName(netPlayer(local)).c_str());
            return g.enumName;
        }
    }
    while (g.enumCursor < kNetPlayerSlots) {
        // The cursor moves on before the slot is tested, so the next call resumes behind the slot
        // returned here.
        const PlayerRecord& r = netPlayer(g.enumCursor++);
        if (r.state == kSlotFree) continue;
        // The local human was already given as the first name. Robots run by this machine are
        // local too, but not human, and are still listed.
        if ((r.flags & kPlayerHuman) && (r.flags & kPlayerLocal)) continue;
        copyTextField(g.enumName, sizeof g.enumName, netPlayerName(r).c_str());
        return g.enumName;
    }
    g.enumCursor = -1;
    return nullptr;
}

const char* EnumShip(const char* name) {
    const int slot = networkFindPlayer(name);
    if (!haveSlot(slot)) return nullptr;
    NetGame& g = netgame();
    // A ship name may fill its field without a terminating zero, so its length is bounded before
    // it is copied.
    copyTextField(
        g.enumName, sizeof g.enumName,
        std::string(netPlayer(slot).ship, strnlen(netPlayer(slot).ship, kNetNameBytes)).c_str());
    debug_printf("EnumShip: slot=%d ship=%s \n", slot, g.enumName);
    return g.enumName;
}

int networkAddShip(ShipRecord* ship, const char* name) {
    const int slot = networkFindPlayer(name);
    if (!haveSlot(slot)) return 0;
    NetGame& g = netgame();
    if (!ship) {
        debug_printf("NULL ship passed to networkAddShip!\n");
        g.ships[static_cast<size_t>(slot)] = nullptr;
        return 1;
    }
    g.ships[static_cast<size_t>(slot)] = ship;
    // Seeding restarts the generator, so two ships added in the same tick draw the same numbers;
    // the slot's base keeps them apart. For slot 3 with r1 = 25 and r2 = 7, x is 103000, y is 7000
    // - 10000 + 3000 = 0, and z is 4000 - 10000 + 3000 = -3000.
    randomSeed(host::ticks());
    const int r1 = randomNext();
    const int r2 = randomNext();
    const float base = kSpreadStep * static_cast<float>(slot);
    const float x = base + kStartX;
    const float y = kSpreadStep * static_cast<float>(r2 % kSpreadChoices) + kSpreadOffset + base;
    const float z = kSpreadStep * static_cast<float>(r1 % kSpreadChoices) + kSpreadOffset + base;
    if (ship->object) objectSetPosition(ship->object, x, y, z);
    const int local = networkGetLocalSlot();
    // Friendly means holding all team bits of the local player. With no local player or no team
    // the mask is 0 and every other ship becomes friendly.
    if ((g.typeFlags & kNetTeamGame) && slot != local) {
        const u32 team = local != kNetNoLocalSlot ? netPlayer(local).flags & kPlayerTeams : 0;
        shipSetFriendly(ship, (netPlayer(slot).flags & team) == team ? 1 : 0);
    }
    if (strncasecmp(ship->className, kStrongCruiser, sizeof ship->className) == 0) {
        ship->primaryDamage = kStrongCruiserPrimary;
        ship->secondaryDamage = kStrongCruiserSecondary;
    }
    ship->state2 |= kShipNetworkShip;
    // Only ships flown by another machine are reset here; those of local slots, robots included,
    // are left alone.
    if (!(netPlayer(slot).flags & kPlayerLocal)) ResetShipNetMotion(ship);
    return 1;
}

int networkRegisterRobot(const char* name, const char* ship) {
    NetGame& g = netgame();
    if (!(g.typeFlags & kNetMaster)) return 0;
    if (!name) name = "";
    if (!ship) ship = "";
    debug_printf("Master received ROBOT %s's connect request.\n", name);
    int slot = 0;
    while (slot < kNetPlayerSlots && netPlayer(slot).state != kSlotFree) ++slot;
    if (slot == kNetPlayerSlots) {
        debug_printf("No game slots available for robot %s.\n", name);
        return 0;
    }
    installRobot(slot, name, ship);
    debug_printf("networkRegisterRobot:  ng.num_players=%d. id assigned %d.\n", g.playerCount,
                 slot);
    networkPrintPlayers();
    // The robot must be installed by now, since sendDIRECT_CONNECT reads its record from the slot.
    // Only remote humans are told, because robots have no machine of their own to receive it.
    for (int j = 0; j < kNetPlayerSlots; ++j) {
        const PlayerRecord& r = netPlayer(j);
        if (j == slot || r.state == kSlotFree || (r.flags & kPlayerLocal) ||
            !(r.flags & kPlayerHuman))
            continue;
        const u32 block[2] = {static_cast<u32>(slot), static_cast<u32>(j)};
        networkSendPacket(kDirectConnect, block);
    }
    return 1;
}

int networkRegisterBall(const char* name, const char* ship) {
    NetGame& g = netgame();
    if (!name) name = "";
    if (!ship) ship = "";
    PlayerRecord& ball = netPlayer(kNetBallSlot);
    // A ball already in its slot keeps its state, flags and address, and the player count is not
    // raised again.
    if (ball.state != kSlotFree) {
        debug_printf("Robot BALL slot in use by %s (%s).  Replacing with %s (%s).\n",
                     netPlayerName(ball).c_str(),
                     std::string(ball.ship, strnlen(ball.ship, kNetNameBytes)).c_str(), name, ship);
        copyTextField(ball.name, kNetNameBytes, name);
        copyTextField(ball.ship, kNetNameBytes, ship);
        return 1;
    }
    // installRobot marks each robot as local, so the ball's flags are corrected only after it. No
    // DIRECT_CONNECT is sent for the ball.
    installRobot(kNetBallSlot, name, ship);
    // The master simulates the ball.
    if (!(g.typeFlags & kNetMaster)) ball.flags &= ~kPlayerLocal;
    ball.flags |= kPlayerBall;
    debug_printf("networkRegisterRobot:  ng.num_players=%d. id assigned %d.\n", g.playerCount,
                 kNetBallSlot);
    networkPrintPlayers();
    return 1;
}

int networkIsHuman(const char* name) {
    const int slot = networkFindPlayer(name);
    if (!haveSlot(slot)) return 0;
    return (netPlayer(slot).flags & kPlayerHuman) ? 1 : 0;
}

int networkSetCallback(int event, ScriptProgram* program, u32 procedure) {
    if (event < 0 || event >= kNetCallbacks) return 0;
    NetCallback& c = netgame().callbacks[static_cast<size_t>(event)];
    // A handle is kept instead of the pointer and turned back into a program at each event. If
    // that yields null, networkDoCallback treats the event as unregistered.
    c.program = interpretProgramHandle(program);
    c.procedure = procedure;
    return 1;
}

void networkDoCallback(int event, const char* text) {
    ScriptProgram* program = nullptr;
    u32 procedure = 0;
    if (event >= 0 && event < kNetCallbacks) {
        const NetCallback& c = netgame().callbacks[static_cast<size_t>(event)];
        if (c.program) program = interpretProgramFromHandle(c.program);
        procedure = c.procedure;
    }
    if (!program) {
        debug_printf("note: no networkCallback has been registered by script for type %d.\n",
                     event);
        return;
    }
    const ScriptArg argument = ScriptArg::string(text ? text : "");
    interpretCallProc(program, procedure, &argument, 1);
}

void networkSendScriptData(const char* name, const char* text) {
    if (!name) {
        sendScriptDataToAll(0, text);
        return;
    }
    const int slot = networkFindPlayer(name);
    if (!haveSlot(slot)) return;
    char data[kScriptDataTextBytes + 1];
    copyTextField(data, sizeof data, text);
    sendScriptDataTo(slot, data);
}

void networkSendScriptDataTeam(u32 mask, const char* text) { sendScriptDataToAll(mask, text); }

void networkForgetScriptData(int slot) {
    if (!netValidSlot(slot)) return;
    NetGame& g = netgame();
    // Both directions are cleared together: what was heard from the slot and the number of the
    // next packet to it. The zeroed history fits a sender whose first sequence number is 1.
    std::memset(g.scriptHistory[slot], 0, sizeof g.scriptHistory[slot]);
    g.scriptHistoryRow[slot] = 0;
    g.scriptSendSequence[slot] = 0;
}

// ---- chat and options -----------------------------------------------------------

void networkSendMessage(const char* text) {
    const int local = networkGetLocalSlot();
    if (local == kNetNoLocalSlot) return;
    // The sender's slot is at offset 0, the destination at 2 and the text from 4. At most 199
    // characters are copied, so the last byte stays zero. Only the destination changes from one
    // packet to the next.
    u8 payload[kMessageBytes] = {};
    storeLe16(payload, static_cast<u16>(local));
    std::memcpy(payload + 4, text ? text : "", text ? strnlen(text, kMessageTextBytes - 1) : 0);
    for (int i = 0; i < kNetPlayerSlots; ++i) {
        if (i == local || netPlayer(i).state < kSlotJoining ||
            !netgame().receive[static_cast<size_t>(i)])
            continue;
        storeLe16(payload + 2, static_cast<u16>(i));
        networkSendPacket(kMessage, payload);
    }
}

void networkSetReceiver(int slot, int on) {
    if (netValidSlot(slot)) netgame().receive[static_cast<size_t>(slot)] = on ? 1 : 0;
}

int networkGetReceiver(int slot) {
    return netValidSlot(slot) ? netgame().receive[static_cast<size_t>(slot)] : 0;
}

void networkSelectTeamReceivers(int, int flag) { selectReceivers(flag, true); }
void networkSelectOtherTeamReceivers(int, int flag) { selectReceivers(flag, false); }

void networkSendOptions(const u8* values, int length) {
    NetGame& g = netgame();
    // The cursor advances before any test, so a free or local slot uses up its turn instead of
    // holding up the others. Sixteen calls offer the values to every slot once.
    const int slot = g.optionsCursor;
    g.optionsCursor = (slot + 1) % kNetPlayerSlots;
    const int local = networkGetLocalSlot();
    if (local == kNetNoLocalSlot || slot == local || netPlayer(slot).state < kSlotJoining) return;
    u8 payload[kOptionsBytes] = {};
    storeLe16(payload, static_cast<u16>(local));
    storeLe16(payload + 2, static_cast<u16>(slot));
    if (values && length > 0)
        std::memcpy(payload + 4, values, static_cast<size_t>(std::min(length, kOptionValueBytes)));
    networkSendPacket(kOptions, payload);
}

// ---- receivers and send routines ---------------------------------------------------

void sendMESSAGE(const void* block) {
    const int destination = destinationOf16(block);
    if (!netValidSlot(destination)) return;
    sendPacketSend(kMessage, static_cast<const u8*>(block), kMessageBytes, netPlayer(destination));
}

void listenMESSAGE(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    // The checks of the packet layer hold both slots to 0..15 and the
    // sender to its own node, and the text to its field.
    const int sender = static_cast<i16>(loadLe16(p));
    const int destination = static_cast<i16>(loadLe16(p + 2));
    const char* text = reinterpret_cast<const char*>(p + 4);
    // A line for another slot, or one that arrives before this player is joining, goes to the log
    // and not to the chat.
    if (destination == networkGetLocalSlot() && netPlayer(destination).state >= kSlotJoining) {
        networkPrintPlayers();
        netchatRelayMessage(netPlayerName(netPlayer(sender)).c_str(), text);
        return;
    }
    debug_printf("Received message packet from %s(%d) to %s(%d)\n",
                 netPlayerName(netPlayer(sender)).c_str(), sender,
                 netPlayerName(netPlayer(destination)).c_str(), destination);
}

void sendSCRIPT_DATA(const void* block) {
    const u8* payload = static_cast<const u8*>(block);
    if (!netValidSlot(payload[0])) return;
    sendPacketSend(kScriptData, payload, kScriptDataBytes, netPlayer(payload[0]));
}

void listenSCRIPT_DATA(const u8* packet, int) {
    const u8* p = packet + kHeaderBytes;
    const int destination = p[0];
    const int sender = p[1];
    const u8 sequence = p[2];
    // Data that comes too early is dropped before its sequence number is noted, so a later repeat
    // of the same packet can still be delivered.
    if (netPlayer(destination).state != kSlotInGame) return;
    NetGame& g = netgame();
    u8* history = g.scriptHistory[sender];
    if (std::find(history, history + kScriptHistory, sequence) != history + kScriptHistory) {
        debug_printf("listenSCRIPT_DATA:  warning, duplicate data from %d heard. ignoring.\n",
                     sender);
        return;
    }
    // The history is a ring per sender: the row advances first and the oldest number is
    // overwritten. After a reset the first number goes to row 1, and row 0 is filled when the ring
    // comes round.
    u8& row = g.scriptHistoryRow[sender];
    row = static_cast<u8>((row + 1) % kScriptHistory);
    history[row] = sequence;
    networkDoCallback(kEventScriptData, reinterpret_cast<const char*>(p + 3));
}

void sendOPTIONS(const void* block) {
    const int destination = destinationOf16(block);
    if (!netValidSlot(destination)) return;
    sendPacketSend(kOptions, static_cast<const u8*>(block), kOptionsBytes, netPlayer(destination));
}

void listenOPTIONS(const u8* packet, int) {
    // The values begin behind the two 16-bit slots of sender and destination, which are not looked
    // at here.
    netmiscReceiveOptions(packet + kHeaderBytes + 4, kOptionValueBytes);
}
