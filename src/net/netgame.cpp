/*
 * Keeps the state of a network game and turns its records into fixed little-endian byte layouts
 * and back. Encoders and decoders mirror each other offset by offset, so a change on one side
 * needs the same on the other. Other code reaches the state through netgame(), which gives the
 * module's own netgame unless netgameMakeCurrent has put another in its place and switched the
 * transport with it.
 */
#include "net/netgame.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "krx/core/bytes.h"

namespace {

struct NetModule {
    std::unique_ptr<NetGame> own = std::make_unique<NetGame>();
    // Must stay declared after own, because members are initialised in declaration order.
    NetGame* current = own.get();
    std::function<void()> pass;
    // At exit the netgames are destroyed with no current one.
    ~NetModule() { current = nullptr; }
};

// Built on first use. NetGame's constructor runs during that, so it must not call module() itself.
NetModule& module() {
    static NetModule m;
    return m;
}

// Copies the whole field, including what follows the closing zero; a full field has none, so
// readers must cap the length.
void putText(u8* out, const char* text, int size) { std::memcpy(out, text, size); }
void getText(char* field, const u8* in, int size) { std::memcpy(field, in, size); }

// The low word comes first: bytes 01 00 00 00 02 00 00 00 give 0x0000000200000001.
u64 loadLe64(const u8* p) { return u64(loadLe32(p)) | (u64(loadLe32(p + 4)) << 32); }
void storeLe64(u8* p, u64 v) {
    storeLe32(p, static_cast<u32>(v));
    storeLe32(p + 4, static_cast<u32>(v >> 32));
}

}  // namespace

void packetHeaderEncode(const PacketHeader& header, u8* out) {
    storeLe32(out, header.gameId);
    out[4] = header.type;
    out[5] = header.token;
    out[6] = header.replySlot;
}

PacketHeader packetHeaderDecode(const u8* in) {
    PacketHeader h;
    h.gameId = loadLe32(in);
    h.type = in[4];
    h.token = in[5];
    h.replySlot = in[6];
    return h;
}

// Fills 92 bytes at offsets set by hand, so struct padding plays no part. The offsets leave 32
// bytes for each of the two names.
void playerRecordEncode(const PlayerRecord& r, u8* out) {
    putText(out, r.name, kNetNameBytes);
    putText(out + 32, r.ship, kNetNameBytes);
    storeLe32(out + 64, r.flags);
    storeLe32(out + 68, static_cast<u32>(r.slot));
    storeLe32(out + 72, static_cast<u32>(r.state));
    storeLe32(out + 76, r.eventFlags);
    std::memcpy(out + 80, r.network, 4);
    std::memcpy(out + 84, r.node, 6);
    storeLe16(out + 90, r.socket);
}

PlayerRecord playerRecordDecode(const u8* in) {
    PlayerRecord r;
    getText(r.name, in, kNetNameBytes);
    getText(r.ship, in + 32, kNetNameBytes);
    r.flags = loadLe32(in + 64);
    r.slot = static_cast<i32>(loadLe32(in + 68));
    r.state = static_cast<i32>(loadLe32(in + 72));
    r.eventFlags = loadLe32(in + 76);
    std::memcpy(r.network, in + 80, 4);
    std::memcpy(r.node, in + 84, 6);
    r.socket = loadLe16(in + 90);
    return r;
}

void announcementEncode(const GameAnnouncement& a, u8* out) {
    storeLe32(out, a.gameId);
    putText(out + 4, a.scriptName, kNetNameBytes);
    putText(out + 36, a.missionFile, kNetNameBytes);
    storeLe32(out + 68, static_cast<u32>(a.playerCount));
    storeLe32(out + 72, static_cast<u32>(a.maxPlayers));
    u64 bits;
    // Moves the double's bits through an integer so that the byte order can be fixed. Speed 1.0 is
    // 0x3FF0000000000000 and goes out as six zero bytes, then F0 and 3F.
    std::memcpy(&bits, &a.speed, sizeof bits);
    storeLe64(out + 76, bits);
    playerRecordEncode(a.master, out + kAnnouncementMasterOffset);
}

GameAnnouncement announcementDecode(const u8* in) {
    GameAnnouncement a;
    a.gameId = loadLe32(in);
    getText(a.scriptName, in + 4, kNetNameBytes);
    getText(a.missionFile, in + 36, kNetNameBytes);
    a.playerCount = static_cast<i32>(loadLe32(in + 68));
    a.maxPlayers = static_cast<i32>(loadLe32(in + 72));
    const u64 bits = loadLe64(in + 76);
    std::memcpy(&a.speed, &bits, sizeof bits);
    a.master = playerRecordDecode(in + kAnnouncementMasterOffset);
    return a;
}

NetGame::NetGame() {
    commCopyDriverEntries(kCommNone, &driver);
    netgameClear(*this);
}

// Gives up the current role while the members still exist, so the transport is switched away
// before it is destroyed.
NetGame::~NetGame() {
    NetModule& m = module();
    if (m.current == this) netgameMakeCurrent(nullptr);
}

std::unique_ptr<NetGame> NetGame::forAnotherMachine() {
    auto game = std::make_unique<NetGame>();
    game->transport = std::make_unique<CommContext>();
    return game;
}

// Leaves driver, transport and settings alone, so the call sign outlasts a clear.
void netgameClear(NetGame& ng) {
    ng.netState = kNetClosed;
    ng.listenState = kListenClosed;
    ng.gameId = 0;
    ng.typeFlags = 0;
    ng.playerCount = 0;
    std::memset(ng.scriptName, 0, sizeof ng.scriptName);
    std::memset(ng.missionFile, 0, sizeof ng.missionFile);
    ng.enumCursor = -1;
    ng.shipChoiceCount = 0;
    ng.maxPlayers = kNetPlayerSlots;
    ng.callbacks = {};
    std::snprintf(ng.version, sizeof ng.version, "v%s n%2.2f", kProgramVersion, kNetworkVersion);
    for (int i = 0; i < kNetSlots; ++i) {
        ng.players[static_cast<size_t>(i)] = PlayerRecord{};
        ng.ships[static_cast<size_t>(i)] = nullptr;
        ng.silence[static_cast<size_t>(i)] = 0;
        ng.receive[static_cast<size_t>(i)] = 1;
    }
    ng.masterMissing = 0;
    ng.silentMaster = kNetNoPlayer;
    ng.offeredTo = kNetNoPlayer;
    ng.claimant = kNetNoPlayer;
    ng.unsettledPasses = 0;
    ng.masterLeft = false;
    std::memset(ng.scriptSendSequence, 0, sizeof ng.scriptSendSequence);
    std::memset(ng.scriptHistory, 0, sizeof ng.scriptHistory);
    std::memset(ng.scriptHistoryRow, 0, sizeof ng.scriptHistoryRow);
    ng.passStarted = false;
    ng.shipUpdateCounters.fill(0);
    ng.connectTargetSet = false;
}

NetGame& netgame() { return *module().current; }
NetGame* netgameCurrent() { return module().current; }

// Null stands for the module's own netgame. The pointer is set first because the transport is
// taken from the new current game.
void netgameMakeCurrent(NetGame* game) {
    NetModule& m = module();
    m.current = game ? game : m.own.get();
    commUseContext(m.current->transport.get());
}

void networkSetPassHook(std::function<void()> hook) { module().pass = std::move(hook); }

void networkPass() {
    // Calling an empty std::function would throw, so without a hook the pass does nothing.
    if (module().pass) module().pass();
}

bool netSameNode(const u8* a, const u8* b) { return std::memcmp(a, b, 6) == 0; }

// Looks at no more than kNetNameBytes characters, so full fields without a closing zero can be
// compared.
bool netSameName(const char* a, const char* b) { return strncasecmp(a, b, kNetNameBytes) == 0; }

std::string netPlayerName(const PlayerRecord& r) {
    return std::string(r.name, strnlen(r.name, kNetNameBytes));
}

void netgameReset() {
    NetModule& m = module();
    // Leaves any other netgame and its transport before the own one is replaced.
    m.current = m.own.get();
    commUseContext(nullptr);
    m.own = std::make_unique<NetGame>();
    // Taken again because the earlier address belonged to the replaced netgame.
    m.current = m.own.get();
    m.pass = nullptr;
}
