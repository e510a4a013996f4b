// The netgame: what one machine knows of the multiplayer game it takes part
// in (the 17 player slots, the net and listen states, the game id and
// flags, the games heard of, the guaranteed store and the packing queues,
// the COMM driver), with the wire forms of the player record, the game
// announcement and the packet header.
//
// The functions of the packet layer and the protocol act on the current
// netgame. A process runs one of its own; tests play several machines in
// one process over the in-memory hub by making each current in turn
// (`NetGameScope`). Every netgame other than the process's own has its own
// COMM context, so its driver, port and ring are its own too.
//
// Wire forms are little-endian and coded field by field.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/types.h"
#include "krx/input/input.h"
#include "net/comm/comm.h"

struct ShipRecord;

// ---- slots --------------------------------------------------------------
constexpr int kNetSlots = 17;        // 0..15 players, 16 only the ball robot
constexpr int kNetPlayerSlots = 16;  // the slots a player (human or robot) joins
constexpr int kNetBallSlot = 16;
constexpr int kNetNoLocalSlot = 16;  // networkGetLocalSlot's "none"
constexpr int kNetNoPlayer = 17;     // networkFindPlayer's "none"; also the reply slot
                                     // of a packet that is not acknowledged
constexpr int kNetNameBytes = 32;

// Net states.
constexpr i32 kNetClosed = 5000;
constexpr i32 kNetPregame = 5001;
constexpr i32 kNetSyncing = 5002;
constexpr i32 kNetRunning = 5003;
// Listen states.
constexpr i32 kListenClosed = 500;
constexpr i32 kListenOpen = 501;

// Net type flags.
constexpr u32 kNetTeamGame = 0x1;
constexpr u32 kNetRobots = 0x2;
constexpr u32 kNetClosedGame = 0x4;
constexpr u32 kNetMaster = 0x8;
constexpr u32 kNetModem = 0x10;
constexpr u32 kNetIpx = 0x20;
constexpr u32 kNetSerial = 0x80;

// Player flags.
constexpr u32 kPlayerHuman = 0x100;
constexpr u32 kPlayerLocal = 0x200;
constexpr u32 kPlayerMaster = 0x400;
constexpr u32 kPlayerBall = 0x800;
constexpr u32 kPlayerTeamA = 0x1000;
constexpr u32 kPlayerTeamB = 0x2000;
constexpr u32 kPlayerTeams = kPlayerTeamA | kPlayerTeamB;

// Slot states. A state ANDed with kStateInGameMask equal to the mask means
// "in the game" (56, and the 54 of a synchronised slot is not).
constexpr i32 kSlotFree = 50;
constexpr i32 kSlotLocal = 51;
constexpr i32 kSlotJoining = 52;
constexpr i32 kSlotConnected = 53;
constexpr i32 kSlotSynchronised = 54;
constexpr i32 kSlotInGame = 56;
constexpr i32 kStateInGameMask = 0x38;

// Event flags.
constexpr u32 kEventWarp = 0x1;
constexpr u32 kEventDied = 0x2;
constexpr u32 kEventGeometryLoss = 0x4;
constexpr u32 kEventJoinedInProgress = 0x20;

// ---- packets ------------------------------------------------------------
constexpr int kHeaderBytes = 7;
constexpr int kPacketBytes = 512;  // header included: the most the drivers carry
constexpr int kMaxPayloadBytes = kPacketBytes - kHeaderBytes;
constexpr int kPacketTypes = 43;

enum PacketType : int {
    kGameQuery = 0,
    kPep = 1,
    kAntiPep = 2,
    kConnect = 3,
    kPregameAbort = 4,
    kConnectSucceed = 5,
    kDirectConnect = 6,
    kStartGame = 7,
    kSync = 8,
    kSyncDone = 9,
    kDisconnect = 10,
    kForceDisconnect = 11,
    kPlayerData = 12,
    kZeltorFire = 13,
    kPhotonFire = 14,
    kZeltorFireAt = 15,
    kPhotonFireAt = 16,
    kIDied = 17,
    kMessage = 18,
    kAlertChange = 19,
    kAbdicate = 20,
    kCorination = 21,
    kGeometryLoss = 22,
    kTractor = 23,
    kCloakUsed = 24,
    kWarpGfx = 25,
    kWarpQss = 26,
    kDamageShip = 27,
    kScriptData = 28,
    kAiAction = 29,
    kDamageShipList = 30,
    kDisabling = 31,
    kNamedPhoton = 32,
    kNamedZeltor = 33,
    kDamageResource = 34,
    kTargeting = 35,
    kProbe = 36,
    kNamedProbe = 37,
    kAck = 38,
    kJipUpdate = 39,
    kShipUpdate = 40,
    kStateList = 41,
    kOptions = 42,
};

struct PacketHeader {
    u32 gameId = 0;
    u8 type = 0;
    u8 token = 0;                 // guaranteed packets: the sender's store slot, else 0
    u8 replySlot = kNetNoPlayer;  // guaranteed packets: the sender's own slot, else 17
};
void packetHeaderEncode(const PacketHeader& header, u8* out);
PacketHeader packetHeaderDecode(const u8* in);

// ---- the player record (92 bytes on the wire) ---------------------------
constexpr int kPlayerRecordBytes = 92;
struct PlayerRecord {
    char name[kNetNameBytes] = {};  // the call sign
    char ship[kNetNameBytes] = {};  // the ship class load name (before a game query: the version)
    u32 flags = 0;
    i32 slot = -1;
    i32 state = kSlotFree;
    u32 eventFlags = 0;
    u8 network[4] = {};  // IPX network number, in the order the socket layer gives it
    u8 node[6] = {};
    u16 socket = 0;
};
void playerRecordEncode(const PlayerRecord& record, u8* out);
// Text fields come back exactly as sent: callers that need a terminated
// text check the packet first (netcheck.h).
PlayerRecord playerRecordDecode(const u8* in);

// ---- the game announcement (176 bytes: PEP, PREGAME_ABORT, games list) ---
constexpr int kAnnouncementBytes = 176;
constexpr int kAnnouncementMasterOffset = 84;
constexpr int kGamesListEntries = 12;
struct GameAnnouncement {
    u32 gameId = 0;
    char scriptName[kNetNameBytes] = {};
    char missionFile[kNetNameBytes] = {};
    i32 playerCount = 0;
    i32 maxPlayers = 0;
    double speed = 0.0;
    PlayerRecord master;  // a refusal carries its reason in master.state
};
void announcementEncode(const GameAnnouncement& announcement, u8* out);
GameAnnouncement announcementDecode(const u8* in);

// ---- the guaranteed store and the packing queues ------------------------
constexpr int kGuaranteedSlots = 32;
constexpr int kMaxGuaranteedTypes = 2;
constexpr int kGuaranteedDataBytes = 506;
struct GuaranteedSlot {
    u8 type = 0;
    u8 destination = 0;  // slot field of the destination record
    u32 length = 0;      // payload bytes
    u8 resends = 0;
    i8 age = 0;  // 0 free; 1 when sent; +1 per resend pass
    u8 data[kGuaranteedDataBytes] = {};
};
constexpr int kStoreAbsent = 0;
constexpr int kStoreReady = 1;
constexpr int kStoreResending = 2;
struct GuaranteedStore {
    int state = kStoreAbsent;
    std::vector<GuaranteedSlot> slots;
    u8 types[kMaxGuaranteedTypes] = {};  // 0: an empty entry
};

constexpr int kMaxPackingQueues = 4;
constexpr int kPackingBytes = 483;  // the items of one queue, at most
using PackingFlush = void (*)(int type, int count, int itemSize, const u8* items);
struct PackingQueue {
    u16 type = 0;
    u32 count = 0;
    u32 itemSize = 0;
    u32 capacity = 0;  // kPackingBytes / itemSize
    std::vector<u8> buffer;
    PackingFlush flush = nullptr;
};
struct PackingQueues {
    bool created = false;
    std::vector<PackingQueue> queues;
};

// ---- the network services (netmisc.h) ------------------------------------
// The billboard: named text lines that the mission scripts keep and the
// bridge display shows. Open while it holds its head entry (entries[0],
// named "head"); the count includes the head.
constexpr int kBillboardNameBytes = 32;
constexpr int kBillboardTextBytes = 80;
constexpr int kBillboardMaxEntries = 12;  // the head and 11 lines
constexpr u32 kBillboardMaxColour = 12;
constexpr u32 kBillboardNewColour = 2;
struct BillboardLine {
    char name[kBillboardNameBytes] = {};
    char text[kBillboardTextBytes] = {};
    u32 colour = 0;  // 0 hides the line
};

// The mission options that the master sets before the start.
constexpr int kOptionSlots = 3;
constexpr int kOptionTextBytes = 32;
constexpr int kOptionParams = 5;
constexpr int kOptionValueBytes = 200;  // the values of an OPTIONS packet
// Widget kinds.
constexpr u32 kOptionNone = 0;
constexpr u32 kOptionButton = 1;
constexpr u32 kOptionScrollbar = 2;
constexpr u32 kOptionSlider = 3;
constexpr u32 kOptionTextRegion = 4;
constexpr u32 kOptionFloatRegion = 5;
// Value types.
constexpr u32 kOptionValueNone = 0;
constexpr u32 kOptionValueInt = 1;
constexpr u32 kOptionValueFloat = 2;  // the bits of a 32-bit float
constexpr u32 kOptionValueText = 3;
struct NetOption {
    u32 kind = kOptionNone;
    i32 params[kOptionParams] = {};         // kinds 1 to 3
    char paramText[kOptionTextBytes] = {};  // kinds 4 and 5
    u32 valueType = kOptionValueNone;
    u32 value = 0;                          // value types 1 and 2
    char valueText[kOptionTextBytes] = {};  // value type 3
};

// ---- the connection settings (netsettings.h) ------------------------------
constexpr int kSettingsTextBytes = 80;
struct NetSettings {
    char comm[kSettingsTextBytes] = "123-4567 1 28800";
    char serial[kSettingsTextBytes] = "2 28800";
    char modemInit[kSettingsTextBytes] = "ATZS0=0";
    u16 ipxChannel = 0;  // 0 to 9
    char callSign[kNetNameBytes] = "!NO NAME!";
};

// ---- the netgame --------------------------------------------------------
constexpr int kNetCallbacks = 5;
constexpr int kShipChoices = 20;
constexpr int kScriptHistory = 8;
constexpr int kFormatBuffers = 4;
constexpr int kFormatBufferBytes = 256;
constexpr int kMissionTextBytes = 80;

// A script procedure registered for a network event (netplayers.h).
struct NetCallback {
    u32 program = 0;  // the program's handle (interpretProgramHandle); 0: none
    u32 procedure = 0;
};

struct NetGame {
    NetGame();
    ~NetGame();
    NetGame(const NetGame&) = delete;
    NetGame& operator=(const NetGame&) = delete;
    // A netgame for another machine of this process: it gets its own COMM
    // context. The process's own netgame uses the layer's own.
    static std::unique_ptr<NetGame> forAnotherMachine();

    i32 netState = kNetClosed;
    i32 listenState = kListenClosed;
    u32 gameId = 0;
    u32 typeFlags = 0;
    i32 playerCount = 0;
    i32 maxPlayers = kNetPlayerSlots;
    char version[kNetNameBytes] = {};
    char scriptName[kNetNameBytes] = {};
    char missionFile[kNetNameBytes] = {};

    std::array<PlayerRecord, kNetSlots> players;
    std::array<ShipRecord*, kNetSlots> ships = {};
    // Remote slots: send passes since the slot's last PLAYER_DATA; local
    // slots: the PLAYER_DATA resource cursor.
    std::array<i32, kNetSlots> silence = {};
    std::array<i32, kNetSlots> receive = {};  // chat receivers
    // A slave's silence watch and the hand-over: the send passes since it
    // last found a master in use; the master it found silent and has not
    // heard from since; the player this machine offered the role; the
    // earliest slot whose T_CORINATION it held back while the master was
    // heard or its heir might still be named, and the host tick it came
    // (17: none).
    i32 masterMissing = 0;
    i32 silentMaster = kNetNoPlayer;
    i32 offeredTo = kNetNoPlayer;
    i32 claimant = kNetNoPlayer;
    u32 claimedAt = 0;
    // The send passes until the role, which last changed hands here, is
    // settled (netwatch.h); 0: settled.
    i32 unsettledPasses = 0;
    // The master whose slot left the game while it held the role: its node
    // and the host tick it left, kept until a master is crowned here (the
    // heir it names may come after its DISCONNECT).
    bool masterLeft = false;
    u8 leftMasterNode[6] = {};
    u32 masterLeftAt = 0;

    CommDriver driver;
    std::unique_ptr<CommContext> transport;  // null: the layer's own
    char phone[kNetNameBytes * 2] = {};      // the modem settings the driver points at
    char modemInit[80] = {};

    std::array<NetCallback, kNetCallbacks> callbacks;
    std::vector<GameAnnouncement> games;  // kGamesListEntries while open
    int gameCount = 0;
    char shipChoices[kShipChoices][kNetNameBytes] = {};
    int shipChoiceCount = 0;
    int enumCursor = -1;
    u8 scriptSendSequence[kNetSlots] = {};
    u8 scriptHistory[kNetSlots][kScriptHistory] = {};
    u8 scriptHistoryRow[kNetSlots] = {};
    char enumName[kNetNameBytes + 1] = {};  // networkEnumPlayers, EnumShip
    int optionsCursor = 0;                  // the next OPTIONS destination, 0..15

    // The network services: the billboard (empty: closed), the COMM error
    // texts copied for the set-up screens, the mission options (empty:
    // not created), the options' send time, the music muted for the game.
    std::vector<BillboardLine> billboard;
    std::vector<std::string> commErrors;
    std::vector<NetOption> options;
    bool optionsSent = false;
    u32 optionsSentAt = 0;
    bool musicMuted = false;

    // The mission files and the connection settings. The settings are the
    // machine's own: networkInit leaves them.
    char missionName[kMissionTextBytes] = {};  // load_mission_data's name and result
    char missionData[kMissionTextBytes] = {};
    char missionFound[kMissionTextBytes] = {};  // netfaceFindMissionFile
    NetSettings settings;

    GuaranteedStore store;
    PackingQueues queues;

    bool passStarted = false;  // playerData has made a send pass
    u32 lastPass = 0;          // host tick of that pass
    // Local slots: the send passes since the slot's last SHIP_UPDATE.
    std::array<int, kNetSlots> shipUpdateCounters = {};

    bool focusSaved = false;
    InputFocusHandler savedFocus = nullptr;

    // The node of the master this machine asked to join: until the
    // master's record arrives, the packets only the master sends are taken
    // from it alone. Cleared once that record has arrived.
    bool connectTargetSet = false;
    u8 connectTarget[6] = {};

    char formatBuffers[kFormatBuffers][kFormatBufferBytes] = {};
    int formatNext = 0;
};

// The program's version and the network's, in the version string.
constexpr const char* kProgramVersion = "1.15";
constexpr double kNetworkVersion = 1.15;

// The closed state of a netgame's own fields (networkInit's first steps):
// no game, every slot free, the version string built.
void netgameClear(NetGame& game);

// The current netgame.
NetGame& netgame();
// The current netgame's record of the slot, 0..16 (the caller keeps to that
// range: netValidSlot).
inline PlayerRecord& netPlayer(int slot) { return netgame().players[static_cast<size_t>(slot)]; }
inline bool netValidSlot(int slot) { return slot >= 0 && slot < kNetSlots; }
// Whether this machine holds the master role in the current netgame.
inline bool netLocalIsMaster() { return (netgame().typeFlags & kNetMaster) != 0; }
// Makes `game` current (null: the process's own), with its COMM context.
void netgameMakeCurrent(NetGame* game);
NetGame* netgameCurrent();

// Makes a netgame current for a scope and puts the previous one back.
class NetGameScope {
public:
    explicit NetGameScope(NetGame& game) : previous_(netgameCurrent()) {
        netgameMakeCurrent(&game);
    }
    ~NetGameScope() { netgameMakeCurrent(previous_); }
    NetGameScope(const NetGameScope&) = delete;
    NetGameScope& operator=(const NetGameScope&) = delete;

private:
    NetGame* previous_;
};

// ---- the program around the waiting loops -------------------------------
// The network's waiting loops (verifyGID, networkWaitSync, the hand-over)
// run this once per pass so that the rest of the program keeps going while
// they wait: in the game the input poll and the sound service; in tests
// the fake clock and the other machines. None is installed by default.
void networkSetPassHook(std::function<void()> hook);
void networkPass();

// Small helpers shared by the network modules.
bool netSameNode(const u8* a, const u8* b);
bool netSameName(const char* a, const char* b);  // without regard to case
// A record's name field as a terminated text (a full field is cut).
std::string netPlayerName(const PlayerRecord& record);
// Whether the slot is in the game: (state AND 0x38) equals 0x38.
inline bool netInGame(i32 state) { return (state & kStateInGameMask) == kStateInGameMask; }
// Whether the record is another machine's human in the game (state 56 or
// more): a destination of what this machine's players do.
inline bool netRemoteHumanInGame(const PlayerRecord& r) {
    return r.state >= kSlotInGame && (r.flags & kPlayerHuman) && !(r.flags & kPlayerLocal);
}

// The process's own netgame back to its closed start, the layer's own
// transports current, no pass hook (tests).
void netgameReset();
