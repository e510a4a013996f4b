// The packet layer: the receive loop must drain 500 mixed packets (checked
// and handed to their receivers) in under 0.5 ms, and the send pass of a
// 16-player game (each of 16 machines sends its ship to the 15 others, 240
// packets, after draining what the others sent it) must take under 0.5 ms.
// The in-game traffic: 16 remote PLAYER_DATA (the 15 other players and the
// ball) applied to their ships, and the send pass of a master's 16 local
// ships, each under 100 us.
// Release preset, single-threaded, over the in-memory hub.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine3d/object.h"
#include "host/headless/headless.h"
#include "net/comm/ipx.h"
#include "net/netgame.h"
#include "net/nettraffic.h"
#include "net/network.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"

namespace {

constexpr int kPlayers = 16;
constexpr int kDrained = 500;

using Bytes = std::vector<u8>;

void put16(Bytes& b, size_t at, u16 v) {
    b[at] = static_cast<u8>(v);
    b[at + 1] = static_cast<u8>(v >> 8);
}
void put32(Bytes& b, size_t at, u32 v) {
    put16(b, at, static_cast<u16>(v));
    put16(b, at + 2, static_cast<u16>(v >> 16));
}

// One machine per player, each in the running game with its own ship.
struct Game {
    std::vector<std::unique_ptr<NetGame>> machines;

    Game() {
        for (int i = 0; i < kPlayers; ++i) {
            machines.push_back(NetGame::forAnotherMachine());
            netgameMakeCurrent(machines.back().get());
            networkInit();
            initNetwork(kCommIpx);
        }
        for (int i = 0; i < kPlayers; ++i) {
            NetGame& g = *machines[static_cast<size_t>(i)];
            const PlayerRecord self = g.players[0];
            for (int j = 0; j < kPlayers; ++j) {
                PlayerRecord r = machines[static_cast<size_t>(j)]->players[0];
                r.slot = j;
                r.state = kSlotInGame;
                r.flags = kPlayerHuman | (j == i ? kPlayerLocal : 0u);
                std::memcpy(r.name, self.name, sizeof r.name);
                r.name[0] = static_cast<char>('A' + j);
                g.players[static_cast<size_t>(j)] = r;
            }
            g.netState = kNetRunning;
            g.gameId = kNetGameIdBase;
            g.ships[static_cast<size_t>(i)] = shipAlloc();
        }
        netgameMakeCurrent(nullptr);
    }
    ~Game() {
        for (auto& m : machines) {
            netgameMakeCurrent(m.get());
            networkClose();
        }
        netgameMakeCurrent(nullptr);
    }
    NetGame& at(int i) { return *machines[static_cast<size_t>(i)]; }
    // Machine `from` sends the packet to machine 0's player.
    void sendToFirst(int from, const Bytes& bytes) {
        const PlayerRecord& to = at(0).players[0];
        CommAddress address;
        std::memcpy(address.network, to.network, 4);
        std::memcpy(address.node, to.node, 6);
        address.socket = to.socket;
        netgameMakeCurrent(&at(from));
        int length = static_cast<int>(bytes.size());
        at(from).driver.send(&address, bytes.data(), &length);
    }
};

Bytes packet(int type, const Bytes& payload) {
    Bytes p(7, 0);
    put32(p, 0, kNetGameIdBase);
    p[4] = static_cast<u8>(type);
    p[6] = 17;
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// Machine 0 hears the others: mostly motion, then fire, alerts, damage
// lists, ship updates and tractor beams, each from the ship's owner.
std::vector<std::pair<int, Bytes>> mixedTraffic() {
    std::vector<std::pair<int, Bytes>> out;
    for (int n = 0; n < kDrained; ++n) {
        const int from = 1 + n % (kPlayers - 1);
        Bytes payload;
        int type = kPlayerData;
        switch (n % 10) {
            case 6:
                type = kZeltorFireAt;
                payload.assign(28, 0);
                put16(payload, 0, static_cast<u16>(from));
                break;
            case 7:
                type = kDamageShipList;
                payload.assign(2 + 8 * 5, 0);
                put16(payload, 0, 5);
                for (int i = 0; i < 5; ++i) {
                    payload[2 + 8 * static_cast<size_t>(i)] = static_cast<u8>(from);
                    payload[3 + 8 * static_cast<size_t>(i)] = 17;
                }
                break;
            case 8:
                type = kShipUpdate;
                payload.assign(32, 0);
                payload[0] = static_cast<u8>(from);
                payload[2] = 18;
                break;
            case 9:
                type = kAlertChange;
                payload.assign(8, 0);
                put32(payload, 4, static_cast<u32>(from));
                break;
            default:
                payload.assign(72, 0);
                payload[0] = static_cast<u8>(from);
                break;
        }
        out.emplace_back(from, packet(type, payload));
    }
    return out;
}

void BM_DrainFiveHundredMixedPackets(benchmark::State& state) {
    host::headless::install();
    {
        Game game;
        const auto traffic = mixedTraffic();
        for (auto _ : state) {
            state.PauseTiming();
            for (const auto& [from, bytes] : traffic) game.sendToFirst(from, bytes);
            netgameMakeCurrent(&game.at(0));
            state.ResumeTiming();
            listen();
        }
        netgameMakeCurrent(nullptr);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kDrained);
    }
    host::headless::uninstall();
}
BENCHMARK(BM_DrainFiveHundredMixedPackets)->Unit(benchmark::kMicrosecond);

void BM_SendPassOfSixteenShipsToFifteenPlayers(benchmark::State& state) {
    host::headless::Devices& dev = host::headless::install();
    {
        Game game;
        for (auto _ : state) {
            for (int i = 0; i < kPlayers; ++i) {
                netgameMakeCurrent(&game.at(i));
                playerData();
            }
            state.PauseTiming();
            dev.clock.advance(kPlayerDataIntervalMs);
            state.ResumeTiming();
        }
        netgameMakeCurrent(nullptr);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPlayers *
                                (kPlayers - 1));
    }
    host::headless::uninstall();
}
BENCHMARK(BM_SendPassOfSixteenShipsToFifteenPlayers)->Unit(benchmark::kMicrosecond);

// A ship with an object and eight resources, two of them with three
// sub-resources each: the resource cursor walks them all.
ShipRecord* fleetShip() {
    ShipRecord* ship = shipAlloc();
    ship->object = objectCreate();
    for (int i = 0; i < 8; ++i) {
        ShipResource* r = resourceCreate("Part", 100, 1.0f, 0, 0, nullptr, nullptr);
        shipAddResource(ship, r);
        r->ship = ship;
        if (i % 4 == 1)
            for (int s = 0; s < 3; ++s) {
                ShipResource* sub = resourceCreate("Sub", 50, 1.0f, 0, 0, nullptr, nullptr);
                resourceAddSubResource(r, sub);
                sub->ship = ship;
            }
    }
    return ship;
}

// Machine 0 of the game knows every other player's ship and the ball,
// which the master (machine 1) simulates.
void bindCopies(Game& game) {
    NetGame& g = game.at(0);
    g.players[1].flags |= kPlayerMaster;
    PlayerRecord ball = g.players[1];
    ball.flags = kPlayerBall;
    ball.slot = kNetBallSlot;
    g.players[kNetBallSlot] = ball;
    for (int slot = 1; slot < kNetSlots; ++slot) g.ships[static_cast<size_t>(slot)] = fleetShip();
}

void BM_ApplySixteenRemotePlayerData(benchmark::State& state) {
    host::headless::install();
    {
        Game game;
        bindCopies(game);
        for (auto _ : state) {
            state.PauseTiming();
            for (int slot = 1; slot < kNetSlots; ++slot) {
                Bytes payload(kPlayerDataBytes, 0);
                payload[0] = static_cast<u8>(slot);
                put16(payload, 52, static_cast<u16>(slot % 8));
                game.sendToFirst(slot == kNetBallSlot ? 1 : slot, packet(kPlayerData, payload));
            }
            netgameMakeCurrent(&game.at(0));
            state.ResumeTiming();
            listen();
        }
        netgameMakeCurrent(nullptr);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kNetSlots - 1));
    }
    host::headless::uninstall();
}
BENCHMARK(BM_ApplySixteenRemotePlayerData)->Unit(benchmark::kMicrosecond);

void BM_SendPassOfSixteenLocalShips(benchmark::State& state) {
    host::headless::Devices& dev = host::headless::install();
    {
        Game game;
        // Machine 0 is the master of 15 robots and the ball; player 15 is
        // the one other human.
        NetGame& g = game.at(0);
        for (int slot = 1; slot < kNetSlots; ++slot) {
            if (slot == 15) continue;
            PlayerRecord& r = g.players[static_cast<size_t>(slot)];
            r = g.players[0];
            r.slot = slot;
            r.flags = kPlayerLocal | (slot == kNetBallSlot ? kPlayerBall : 0u);
        }
        g.players[0].flags |= kPlayerMaster;
        g.typeFlags |= kNetMaster;
        for (int slot = 0; slot < kNetSlots; ++slot)
            g.ships[static_cast<size_t>(slot)] = slot == 15 ? nullptr : fleetShip();
        for (auto _ : state) {
            netgameMakeCurrent(&g);
            playerData();
            state.PauseTiming();
            netgameMakeCurrent(&game.at(15));
            listen();
            dev.clock.advance(kPlayerDataIntervalMs);
            state.ResumeTiming();
        }
        netgameMakeCurrent(nullptr);
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 16);
    }
    host::headless::uninstall();
}
BENCHMARK(BM_SendPassOfSixteenLocalShips)->Unit(benchmark::kMicrosecond);

}  // namespace
