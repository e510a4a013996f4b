#include "game/scriptops/intcaptlog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ai/plans/shipai.h"
#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "frontend/dialog.h"
#include "frontend/key.h"
#include "frontend/message.h"
#include "host/clock.h"
#include "krx/core/debug.h"
#include "krx/core/random.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "script/intargs.h"
#include "script/intfade.h"
#include "script/intship.h"
#include "ship/bridge/screen.h"
#include "ship/control/control.h"
#include "ship/core/ship.h"
#include "ship/ship.h"
#include "toolkit/winsys.h"

namespace {

constexpr int kLogFont = 100;
constexpr int kMinimumSeconds = 20;
constexpr int kEscape = 27;
constexpr int kSpace = 32;
constexpr float kApproach = 4000.0f;       // the player's ship starts this far back
constexpr float kCameraVelocity = 200.0f;  // the camera's top speed
constexpr double kCameraDepth = 2000.0;    // the camera's point ahead of the ship
constexpr double kFollowDistance = 200.0;
constexpr double kFollowParameter = 0.314159;
constexpr float kFadeOutMs = 250.0f;
constexpr float kFadeInMs = 700.0f;
const char* const kReplyFrame = "dlg3x3.gfx";
const char* const kCameraName = "External Camera";

struct IntcaptlogState {
    bool running = false;  // the scene guard
};
IntcaptlogState g_log;

// The scene guard and the font, put back on every way out.
class SceneGuard {
public:
    SceneGuard() : font_(kLogFont) { g_log.running = true; }
    ~SceneGuard() { g_log.running = false; }
    SceneGuard(const SceneGuard&) = delete;
    SceneGuard& operator=(const SceneGuard&) = delete;

private:
    FontScope font_;
};

float distanceBetween(const ShipRecord* a, const ShipRecord* b) {
    if (!a->object || !b->object) return 0.0f;
    const Point3D& p = a->object->position;
    const Point3D& q = b->object->position;
    const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The distances of the last two passes: a pass from the fourth on whose
// distance is larger than two passes before sees the ship move away.
class Retreat {
public:
    bool movingAway(float distance) const { return passes_ >= 3 && distance > older_; }
    void remember(float distance) {
        older_ = newer_;
        newer_ = distance;
        ++passes_;
    }
    void skipPass() { ++passes_; }
    float twoPassesBefore() const { return older_; }

private:
    float older_ = 0.0f, newer_ = 0.0f;
    int passes_ = 0;
};

// The next key of the window input, -1 for none; an idle poll waits a
// millisecond so that the scene does not spin.
int nextKey() {
    const int key = windowGetInput();
    if (key == -1) host::clock().sleep(1);
    return key;
}

// Sets the player's ship on its way to the goal and the camera beside its
// path.
void stageScene(ShipRecord* player, ShipRecord* camera, const ShipRecord* other, float distance) {
    // The goal: in front of the other ship, clear of both, or the player's
    // own place.
    Point3D goal = player->object->position;
    if (other && other->object) {
        goal = other->object->position;
        goal.z -= 2.0f * other->radius + player->radius + distance;
    }
    matIdentity(&player->object->orientation);
    matIdentity(&player->object->spinStep);
    shipSetPosition(player, goal.x, goal.y, goal.z - kApproach);
    const float goalPoint[3] = {goal.x, goal.y, goal.z};
    MakeShipGoTo(player, goalPoint);

    // The camera beside the ship's path, on a side and at a height drawn in
    // this order. A radius under 1 counts as 1, so the draw is never taken
    // modulo 0.
    camera->maxVelocity = kCameraVelocity;
    const int r = std::max(1, opTruncate(player->radius));
    const int height = randomNext() % (4 * r) - 2 * r;
    const int side = (randomNext() & 1) ? 4 * r : -4 * r;
    const double cameraPoint[3] = {static_cast<double>(side), static_cast<double>(height),
                                   kCameraDepth};
    MakeCameraGoTo(player, cameraPoint);
    MakeCameraFollow(player, kFollowDistance, kFollowParameter);
}

// How the showing of the message ended: skipped by a key, and the message
// poll's last answer.
struct SceneEnd {
    bool skipped = false;
    int poll = 0;
};

// Shows the message while the ship approaches, until a key skips it, the
// message ends, the time runs out or the ship moves away from the camera;
// then, while its sound plays, until a key or the ship moves away.
SceneEnd watchScene(ShipRecord* player, ShipRecord* camera, int seconds, int box) {
    const u32 start = host::ticks();
    const u32 limit = static_cast<u32>(seconds) * 1000u;
    SceneEnd end;
    bool aborted = false;
    Retreat retreat;
    for (;;) {
        const int key = nextKey();
        if (key == kEscape || key == kSpace) {
            end.skipped = true;
            break;
        }
        end.poll = mmPollMessage(key);
        if (end.poll != 0) {
            debug_printf("got a keypress 1\n");
            break;
        }
        if (host::ticks() - start > limit) {
            debug_printf("timeout 1\n");
            break;
        }
        const float d = distanceBetween(player, camera);
        if (retreat.movingAway(d)) {
            shipStopMotion(player);
            if (box == -1) {
                debug_printf("ship moving away 1\n");
                aborted = true;
                break;
            }
            retreat.skipPass();
            continue;
        }
        retreat.remember(d);
    }

    if (!end.skipped && !aborted && mmIsSoundPlaying()) {
        Retreat second;
        while (mmIsSoundPlaying()) {
            const int key = nextKey();
            if (key == kEscape || key == kSpace) {
                end.skipped = true;
                debug_printf("Got escape\n");
                break;
            }
            const float d = distanceBetween(player, camera);
            if (second.movingAway(d)) {
                shipStopMotion(player);
                debug_printf("ship moving away 2 %f %f\n", static_cast<double>(d),
                             static_cast<double>(second.twoPassesBefore()));
                break;
            }
            second.remember(d);
        }
    }
    return end;
}

// Ends the message, hands the bridge back to the player and lets the rest
// of the sound play.
void finishScene(ShipRecord* player, ShipRecord* camera, const SceneEnd& end) {
    intlibFadeOut(kFadeOutMs);
    if (end.skipped || !mmIsSoundPlaying())
        mmEndMessage(1);
    else if (end.poll != kPollNothingToWaitFor)
        mmEndMessage(0);

    shipEnterBridge(player);
    SendShipAIMessage(player, "off", AIArgument());
    SendShipAIMessage(camera, "off", AIArgument());
    shipStopMotion(player);
    intlibFadeIn(kFadeInMs);

    // The rest of the message's sound, the keys and window input held.
    if (mmIsSoundPlaying()) {
        keySuspendDispatch(1);
        windowSuspendInput();
        for (;;) {
            const int key = input_get_event();
            if (key == kEscape || key == kSpace || !mmIsSoundPlaying()) break;
            if (key == -1) host::clock().sleep(1);
        }
        mmEndMessage(1);
        keySuspendDispatch(0);
        windowResumeInput();
    }
}

}  // namespace

void intcaptlogScene(ShipRecord* player, const char* speaker, const char* text, const char* voice,
                     int seconds, ShipRecord* other, float distance) {
    if (!player || !speaker || !text || g_log.running) return;
    ShipRecord* camera = FindShipByName(kCameraName);
    if (!camera || !player->object) {
        debug_printf("docaptainslog: no %s to film the scene\n",
                     camera ? "player model" : kCameraName);
        return;
    }
    SceneGuard guard;

    stageScene(player, camera, other, distance);

    shipEnterBridge(camera);
    intlibFadeIn(0.0f);
    mmSetHistoryMode(0);
    saySetReplyWindow(0, 320, 0, 0, kReplyFrame);
    mmStartMessage(speaker, text, voice);
    const int box = mmGetMessageBox();

    const SceneEnd end = watchScene(player, camera, seconds, box);
    finishScene(player, camera, end);

    mmSetHistoryMode(1);
    saySetReplyWindow(0, 0, 0, 0, kReplyFrame);
}

bool intcaptlogRunning() { return g_log.running; }

namespace {

// ---- bridge views --------------------------------------------------------------

void opShipSetBridgeView(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& screen = a.string(2, "Invalid arg 2 to shipsetbridgeview\n");
    a.integer(1, "Invalid arg 1 to shipsetbridgeview\n");
    ShipRecord* ship = interpretGetShip(static_cast<u32>(a.raw(1)));
    if (!ship) return;
    shipSelectScreen(ship, screen.c_str());
    // Black while the bridge is set up, then the game palette.
    shipEnterBridgeScreen(ship, color_table_palette);
}

void opShowView(ScriptProgram* p) {
    // No type test: the payload of any value, which must carry a tag.
    const u32 handle = static_cast<u32>(opIntOf(opPop(p)));
    ShipRecord* ship = (handle & kTagShip) ? interpretGetShip(handle) : nullptr;
    if (!ship) opError("Error showing view");
    shipEnterBridge(ship);
}

void opShipSetViewport(ScriptProgram* p) {
    // No type tests: the payloads in 640 x 480 units.
    const OpArgs a(p, 4);
    ShipRecord* player = shipGetPlayer();
    if (!player) return;
    // The current screen's view, unnamed, scaled to the screen.
    const int rect[4] = {a.raw(1), a.raw(2), a.raw(3), a.raw(4)};
    shipSetScreenView(player, nullptr, nullptr, rect);
    shipEnterBridge(player);
}

// ---- the captain's log -------------------------------------------------------

void opDoCaptainsLog(ScriptProgram* p) {
    const OpArgs a(p, 7);
    const float distance = a.number(7, "docaptainslog");
    const i32 otherHandle = a.integer(6, "docaptainslog: invalid arg 6");
    const i32 seconds = a.integer(5, "docaptainslog: invalid arg 5");
    const char* voice = a.string(4, "docaptainslog: invalid arg 4").c_str();
    const char* text = a.string(3, "docaptainslog: invalid arg 3").c_str();
    const char* speaker = a.string(2, "docaptainslog: invalid arg 2").c_str();
    const i32 playerHandle = a.integer(1, "docaptainslog: invalid arg 1");
    ShipRecord* player = interpretGetShip(static_cast<u32>(playerHandle));
    if (!player) opError("docaptainslog: couldn't find player ship");
    ShipRecord* other = otherHandle ? interpretGetShip(static_cast<u32>(otherHandle)) : nullptr;
    OpBusy busy(p);
    intcaptlogScene(player, speaker, text, voice, std::max(seconds, kMinimumSeconds), other,
                    distance);
}

}  // namespace

void intcaptlogRegisterOperations() {
    interpretRegisterOperation(0x818A, "shipsetbridgeview", opShipSetBridgeView);
    interpretRegisterOperation(0x80BE, "showview", opShowView);
    interpretRegisterOperation(0x80B7, "shipsetviewport", opShipSetViewport);
    interpretRegisterOperation(0x8154, "docaptainslog", opDoCaptainsLog);
}

void intcaptlogReset() { g_log = IntcaptlogState{}; }
