// The packet layer: the receive loop must drain 500 mixed packets (checked
// and handed to their receivers) in under 0.5 ms, and the send pass of a
// 16-player game (each of 16 machines sends its ship to the 15 others, 240
// packets, after draining what the others sent it) must take under 0.5 ms.
// Release preset, single-threaded, over the in-memory hub.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "host/headless/headless.h"
#include "net/comm/ipx.h"
#include "net/netgame.h"
#include "net/network.h"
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
        const PlayerRecord& to = game.at(0).players[0];
        CommAddress address;
        std::memcpy(address.network, to.network, 4);
        std::memcpy(address.node, to.node, 6);
        address.socket = to.socket;
        for (auto _ : state) {
            state.PauseTiming();
            for (const auto& [from, bytes] : traffic) {
                netgameMakeCurrent(&game.at(from));
                int length = static_cast<int>(bytes.size());
                game.at(from).driver.send(&address, bytes.data(), &length);
            }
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

}  // namespace
