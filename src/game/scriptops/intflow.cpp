/*
 * Carries the script operations that steer the game as a whole: menus, entering and leaving
 * flight, missions and objectives, score, date and timer, star-system hooks, script keys and
 * engine queries. Most check their arguments and pass them straight to a game module; the score
 * and timer start are kept here in one state shared by all programs. Operations that run a loop or
 * wait hold an OpBusy mark so the ticked frames do not run the same program, and those that change
 * the scene yield or wait afterwards.
 */
#include "game/scriptops/intflow.h"

#include <strings.h>

#include <string>

#include "frontend/key.h"
#include "frontend/mainmenu.h"
#include "frontend/menucreate.h"
#include "frontend/menulists.h"
#include "game/gameloop.h"
#include "game/scriptops/savecheck.h"
#include "game/spaceflight.h"
#include "host/clock.h"
#include "script/intargs.h"
#include "script/intship.h"
#include "shell/misc.h"
#include "shell/settings.h"
#include "space/world/gameclock.h"
#include "space/world/starsys.h"
#include "station/objectives.h"
#include "station/scriptkey.h"
#include "station/systems.h"
#include "toolkit/controls.h"

namespace {

constexpr u32 kDifficultyEasy = 0x200;
constexpr u32 kDifficultyMedium = 0x400;
constexpr u32 kDifficultyHard = 0x800;

struct IntflowState {
    // Changed by setscore and incrementScore, and also by dialog options through
    // intflowAddOptionScore.
    i32 score = 0;
    i64 timerStart = 0;  // whole seconds of the wall clock
};
// There is a single timer: a timerstart in one program restarts it for every other program too.
IntflowState g_flow;

// The five choice procedures of the main menu, arguments 1 to 5, tested
// from the fifth down.
void popMenuProcedures(const OpArgs& a, const char* operation, u32 procedures[5]) {
    // Argument n lands in slot n - 1. Because the count runs down, a call with arguments 2 and 4
    // both wrong reports argument 4.
    for (int n = 5; n >= 1; --n) {
        const std::string message = "Invalid arg " + std::to_string(n) + " given to " + operation;
        procedures[n - 1] = static_cast<u32>(a.integer(n, message.c_str()));
    }
}

// The menu's modal loop runs inside the operation. The program carries the
// busy mark meanwhile, so the frames ticked in the loop run none of it; the
// menu starts the player's choice on it once it has closed, to run when
// the operation has returned (the mark goes with the operation).
void runMainMenu(ScriptProgram* p, const u32 procedures[5], i32 buttonSet, int page) {
    OpBusy busy(p);
    mainMenuStart(p, procedures[0], procedures[1], procedures[2], procedures[3], procedures[4],
                  buttonSet, page);
}

void opMainMenu(ScriptProgram* p) {
    const OpArgs a(p, 6);
    u32 procedures[5];
    popMenuProcedures(a, "mainmenu", procedures);
    // Argument 6, the button set, is passed on without a kind test. The page is fixed at -1 here,
    // where mainmenubutton takes it from its seventh argument.
    runMainMenu(p, procedures, a.raw(6), -1);
}

void opMainMenuButton(ScriptProgram* p) {
    const OpArgs a(p, 7);
    // The page is tested before the procedures, so it is the first to be reported when several
    // arguments are wrong.
    const i32 page = a.integer(7, "Invalid arg 6 given to mainmenubutton");
    u32 procedures[5];
    popMenuProcedures(a, "mainmenubutton", procedures);
    runMainMenu(p, procedures, a.raw(6), page);
}

void opPauseGame(ScriptProgram* p) { gamePause(opPopInt(p, "invalid arg 1 to pausegame")); }

void opEnterSpace(ScriptProgram*) { gameEnterSpace(); }

// The wait of leavespace while a full-screen interface is up: the flight
// is left once it has gone.
int leaveSpaceWait(ScriptProgram*) {
    // Returning 1 keeps the program waiting. The check that finds the interface gone leaves the
    // flight itself and returns 0, which ends the wait.
    if (systemsIsActive()) return 1;
    gameLeaveSpace();
    return 0;
}

// Leaves the flight at once when no full-screen interface is active; otherwise the interface is
// told to close and leaveSpaceWait does the leaving later.
void opLeaveSpace(ScriptProgram* p) {
    if (!systemsIsActive()) {
        // A leaving master waits for its heir, and the frames ticked
        // meanwhile must not run the rest of this program (its next
        // operations would start the main menu inside the hand-over).
        {
            OpBusy busy(p);
            gameLeaveSpace();
        }
        // Set after the busy block has closed: the slice ends here, and the operations after
        // leavespace run in a later one.
        p->flags |= kProgYield;
        return;
    }
    // The wait is in place before the interface is told to close, so this path reaches
    // gameLeaveSpace only through the wait check.
    interpretWaitOn(p, leaveSpaceWait);
    systemsAbortInterface();
}

void opExitStation(ScriptProgram* p) {
    systemsExitInterface();
    // Ends the program's slice, so the operations after exitstation do not run straight on from
    // the exit call.
    p->flags |= kProgYield;
}

void opQuit(ScriptProgram*) { gameQuit(); }

void opShowCredits(ScriptProgram* p) {
    // The mark lasts until showCredits returns, so frames ticked meanwhile do not carry this
    // program on.
    OpBusy busy(p);
    showCredits();
}

// The flags are tested from easy to hard and the first one set wins: with 0x200 and 0x800 both set
// the result is 1. With none of the three set the script gets 0.
void opGetDifficulty(ScriptProgram* p) {
    int level = 0;
    if (optionsTestFlag(kDifficultyEasy))
        level = 1;
    else if (optionsTestFlag(kDifficultyMedium))
        level = 2;
    else if (optionsTestFlag(kDifficultyHard))
        level = 3;
    opPushInt(p, level);
}

void opGetVersion(ScriptProgram* p) { opPushText(p, "1.15"); }

void opOptionsInterface(ScriptProgram*) { opDebug("optionsinterface:  unused function.\n"); }

void opDebugText(ScriptProgram* p) {
    const std::string text = opPopString(p, "Non string passed to debug (use a sentence!).");
    // The script's text is an argument of the format, not the format itself, so a percent sign in
    // it is printed as written.
    opDebug("SCRIPT DEBUG: %s\n", text.c_str());
}

// ---- missions and objectives ---------------------------------------------

void opSetSpaceMissionNum(ScriptProgram* p) {
    const i32 mission = opPopInt(p, "Invalid arg1 passed to setspacemissionnum");
    // Pushes whatever setCurrentMission returns, so a script has one value to take off the stack
    // after this call.
    opPushInt(p, setCurrentMission(mission));
}

void opSetMissionAvailable(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(1, "Invalid arg1 passed to setmissionavalible.");
    const i32 available = a.integer(2, "Invalid arg2 passed to setmissionavalible.");
    menuSetMissionAvailable(name.c_str(), available);
}

void opSetExitMissionCallback(ScriptProgram* p) {
    const i32 procedure = opPopInt(p, "Invalid arg 1 given to SetExitMissionCallback");
    // The procedure number means something only inside its own program, so the two are handed over
    // together.
    keySetExitMissionCallback(p, static_cast<u32>(procedure));
}

// Turns the handle in argument 1 into a ship record. It reads the argument raw, so callers must
// have tested it as an integer first; a handle without a ship is an error, so the result is never
// null.
ShipRecord* objectiveShip(const OpArgs& a, const char* message) {
    ShipRecord* ship = interpretGetShip(static_cast<u32>(a.raw(1)));
    if (!ship) opError("%s", message);
    return ship;
}

// The kinds are tested from argument 4 down to 1, and the ship is looked up only after that. Any
// error therefore comes before the objective list is touched.
void opShipAddObjective(ScriptProgram* p) {
    const OpArgs a(p, 4);
    const i32 visible = a.integer(4, "Invalid arg 4 to shipaddobjective");
    const std::string& text = a.string(3, "Invalid arg 3 to shipaddobjective");
    const std::string& name = a.string(2, "Invalid arg 2 to shipaddobjective");
    // Called for its kind test alone; the value is dropped because objectiveShip reads the
    // argument again.
    a.integer(1, "Invalid arg 1 to shipaddobjective");
    ShipRecord* ship = objectiveShip(a, "Invalid ship passed to shipaddobjective");
    commAddObjective(ship, name.c_str(), text.c_str(), visible);
}

void opShipDeleteObjective(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(2, "Invalid arg 2 to shipdeleteobjective");
    a.integer(1, "Invalid arg 1 to shipdeleteobjective");
    ShipRecord* ship = objectiveShip(a, "Invalid ship passed to shipdeleteobjective");
    commDeleteObjective(ship, name.c_str());
}

// Follows the same order as shipaddobjective: kinds from the last argument to the first, then the
// ship, then the change.
void opSetObjectiveState(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const i32 state = a.integer(3, "Invalid arg 3 to setobjectivestate");
    const std::string& name = a.string(2, "Invalid arg 2 to setobjectivestate");
    a.integer(1, "Invalid arg 1 to setobjectivestate");
    ShipRecord* ship = objectiveShip(a, "Invalid ship passed to shipsetobjectivestate");
    commSetObjectiveState(ship, name.c_str(), state);
}

void opSetObjectiveVisible(ScriptProgram* p) {
    const OpArgs a(p, 3);
    const i32 visible = a.integer(3, "Invalid arg 3 to setobjectivevisible");
    const std::string& name = a.string(2, "Invalid arg 2 to setobjectivevisible");
    a.integer(1, "Invalid arg 1 to setobjectivevisisble");
    ShipRecord* ship = objectiveShip(a, "Invalid ship passed to shipsetobjectivevisible");
    commSetObjectiveVisible(ship, name.c_str(), visible);
}

void opShipDeleteObjectives(ScriptProgram* p) {
    const OpArgs a(p, 1);
    a.integer(1, "invalid arg 1 to shipdeleteobjectives");
    // The lookup is evaluated before the call, so a bad handle raises its error and nothing is
    // deleted.
    commDeleteObjectives(objectiveShip(a, "Invalid ship passed to shipdeleteobjectives"));
}

// ---- score, date and timer -----------------------------------------------

void opIncrementScore(ScriptProgram* p) {
    // A negative amount lowers the score. The addition is shared with the dialog options, so both
    // wrap alike.
    intflowAddOptionScore(opPopInt(p, "Error in incrementScore: non-integer score."));
}

void opGetScore(ScriptProgram* p) { opPushInt(p, g_flow.score); }

void opSetScore(ScriptProgram* p) {
    // Replaces the score outright. opPopInt raises its error before the assignment, so a wrong
    // argument leaves the old score standing.
    g_flow.score = opPopInt(p, "Error in setscore: non-integer score.");
}

void opGetChrondel(ScriptProgram* p) { opPushInt(p, spaceGetChrondel()); }

void opSetChrondel(ScriptProgram* p) {
    // The message names the getter: the operation's own slip.
    spaceSetChrondel(opPopInt(p, "Error in getChrondel: non-integer date."));
}

// Starting again simply moves the start; there is no stop, and timerelapsed may be called any
// number of times without changing it.
void opTimerStart(ScriptProgram*) { g_flow.timerStart = host::clock().wallSeconds(); }

void opTimerElapsed(ScriptProgram* p) {
    // Before any start the timer measures from time 0 of the wall clock.
    const i64 elapsed = host::clock().wallSeconds() - g_flow.timerStart;
    // The 64-bit difference is cut to its low 32 bits. A start at 1000 read at 1042 gives 42; if
    // the wall clock has been set back to 990 the script gets -10.
    opPushInt(p, static_cast<i32>(static_cast<u32>(elapsed)));
}

// ---- star systems ----------------------------------------------------------

void opSetDefaultEnterCall(ScriptProgram* p) {
    const i32 procedure = opPopInt(p, "Invalid arg 1 to setdefaultentercall");
    // This is the hook without a system name; regsolarsystementer sets one for a named system.
    spaceSetDefaultEnterHook(p, static_cast<u32>(procedure));
}

void opSetDefaultExitCall(ScriptProgram* p) {
    const i32 procedure = opPopInt(p, "Invalid arg 1 to setdefaultexitcall");
    spaceSetDefaultExitHook(p, static_cast<u32>(procedure));
}

using SystemHookSetter = void (*)(const char*, ScriptProgram*, u32);

// Shared body of the enter and exit registrations, which differ only in the setter. Both use the
// same messages, so an error does not tell which of the two was called.
void registerSystemCall(ScriptProgram* p, SystemHookSetter set) {
    const OpArgs a(p, 2);
    const std::string& name = a.string(1, "Invalid arg 1 to reg.solarsystem");
    const i32 procedure = a.integer(2, "Invalid arg 2 to reg.solarsystem");
    set(name.c_str(), p, static_cast<u32>(procedure));
}

void opRegSolarSystemEnter(ScriptProgram* p) { registerSystemCall(p, spaceSetSystemEnterHook); }
void opRegSolarSystemExit(ScriptProgram* p) { registerSystemCall(p, spaceSetSystemExitHook); }

// ---- script keys and the custom-mission query ----------------------------

void opScriptKeyStart(ScriptProgram* p) {
    keySubmenuStart(opPopString(p, "Invalid arg1 passed to scriptkeystart.").c_str());
}

void opScriptKeyAdd(ScriptProgram* p) {
    // The arguments are key, label, procedure, a value of any kind, then red, green and blue.
    // Argument 4 is the only one without a kind test.
    const OpArgs a(p, 7);
    const i32 key = a.integer(1, "Invalid arg1 passed to scriptkeyadd");
    const std::string& label = a.string(2, "Invalid arg2 passed to scriptkeyadd");
    const i32 procedure = a.integer(3, "Invaild arg3 passed to scriptkeyadd");
    const float red = a.number(5, "scriptkeyadd");
    const float green = a.number(6, "scriptkeyadd");
    const float blue = a.number(7, "scriptkeyadd");
    // Argument 4 keeps its own tag; a string's text is handed on as a copy,
    // since the script's heap string was released when it was popped.
    const ScriptValue value = a[4];
    // The value travels in parts, its tag, its payload and its text, so the receiver can tell its
    // kind. The result of keySubmenuAdd is pushed for the script.
    opPushInt(p, keySubmenuAdd(key, label.c_str(), p, static_cast<u32>(procedure), value.tag,
                               value.payload, a.textOrNull(4), red, green, blue));
}

void opScriptKeyShow(ScriptProgram*) { keySubmenuShow(); }

// Commands are compared without regard to case, and each path pushes exactly one integer, so a
// script can rely on one result even for an unknown command.
void opQueryEngine(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 which = a.integer(2, "Invalid arg2 passed to queryengine");
    const std::string& command = a.string(1, "Invalid arg1 passed to queryengine");
    // The number belongs to the match: createHandles with 2 fails this test, matches neither
    // command below, and ends in the debug line with -1.
    if (strcasecmp(command.c_str(), "createHandles") == 0 && (which == 0 || which == 1)) {
        // 0 asks for the first team's handle and 1 for the second's; the test above admits no
        // other number.
        opPushInt(p, which == 0 ? menuGetTeam1Handle() : menuGetTeam2Handle());
        return;
    }
    // A saved game checked before the scripts load it: 1 when it holds
    // only what the game saves, else 0 with the reason in the debug log.
    if (strcasecmp(command.c_str(), "checkSavedGame") == 0) {
        opPushInt(p, savedGameSlotLoadable(which) ? 1 : 0);
        return;
    }
    // Whether the last loadexports loaded that slot's saved game (it
    // pushes nothing itself): 1 when it did, else 0.
    if (strcasecmp(command.c_str(), "savedGameLoaded") == 0) {
        opPushInt(p, savedGameSlotLoaded(which) ? 1 : 0);
        return;
    }
    opDebug("Don't understand command to QueryEngine.\n");
    opPushInt(p, -1);
}

}  // namespace

// Sets the score without a script; intextraInit uses it to start from 0.
void intflowSetScore(i32 score) { g_flow.score = score; }

// Adding as unsigned avoids signed overflow, which C++ leaves undefined. 2147483647 plus 1 becomes
// -2147483648, and negative scores still work: 50 plus -20 gives 30.
void intflowAddOptionScore(int score) {
    // The score wraps as a 32-bit counter.
    g_flow.score = static_cast<i32>(static_cast<u32>(g_flow.score) + static_cast<u32>(score));
}

// No code occurs twice in this list, so the order of the lines does not matter.
void intflowRegisterOperations() {
    interpretRegisterOperation(0x8131, "mainmenu", opMainMenu);
    interpretRegisterOperation(0x8187, "mainmenubutton", opMainMenuButton);
    interpretRegisterOperation(0x8132, "pausegame", opPauseGame);
    interpretRegisterOperation(0x8111, "enterspace", opEnterSpace);
    interpretRegisterOperation(0x8112, "leavespace", opLeaveSpace);
    interpretRegisterOperation(0x818E, "exitstation", opExitStation);
    interpretRegisterOperation(0x80E9, "quit", opQuit);
    interpretRegisterOperation(0x818B, "showcredits", opShowCredits);
    interpretRegisterOperation(0x8188, "getdifficulty", opGetDifficulty);
    interpretRegisterOperation(0x812A, "getversion", opGetVersion);
    interpretRegisterOperation(0x810C, "optionsinterface", opOptionsInterface);
    interpretRegisterOperation(0x80E4, "debug", opDebugText);
    interpretRegisterOperation(0x816C, "setspacemissionnum", opSetSpaceMissionNum);
    interpretRegisterOperation(0x817C, "setmissionavalible", opSetMissionAvailable);
    interpretRegisterOperation(0x810B, "SetExitMissionCallback", opSetExitMissionCallback);
    interpretRegisterOperation(0x8120, "shipaddobjective", opShipAddObjective);
    interpretRegisterOperation(0x8121, "shipdeleteobjective", opShipDeleteObjective);
    interpretRegisterOperation(0x8122, "setobjectivestate", opSetObjectiveState);
    interpretRegisterOperation(0x8123, "setobjectivevisible", opSetObjectiveVisible);
    interpretRegisterOperation(0x8124, "shipdeleteobjectives", opShipDeleteObjectives);
    interpretRegisterOperation(0x80C1, "incrementScore", opIncrementScore);
    interpretRegisterOperation(0x80C2, "getscore", opGetScore);
    interpretRegisterOperation(0x80C3, "setscore", opSetScore);
    interpretRegisterOperation(0x80C4, "getChrondel", opGetChrondel);
    interpretRegisterOperation(0x80C5, "setChrondel", opSetChrondel);
    interpretRegisterOperation(0x8101, "timerstart", opTimerStart);
    interpretRegisterOperation(0x8102, "timerelapsed", opTimerElapsed);
    interpretRegisterOperation(0x8140, "setdefaultentercall", opSetDefaultEnterCall);
    interpretRegisterOperation(0x8141, "setdefaultexitcall", opSetDefaultExitCall);
    interpretRegisterOperation(0x80CB, "regsolarsystementer", opRegSolarSystemEnter);
    interpretRegisterOperation(0x80CC, "regsolarsystemexit", opRegSolarSystemExit);
    interpretRegisterOperation(0x8181, "scriptkeystart", opScriptKeyStart);
    interpretRegisterOperation(0x8182, "scriptkeyadd", opScriptKeyAdd);
    interpretRegisterOperation(0x8183, "scriptkeyshow", opScriptKeyShow);
    interpretRegisterOperation(0x817B, "queryengine", opQueryEngine);
}

// Also forgets the timer start, so until the next timerstart the elapsed time counts from 0 of the
// wall clock again.
void intflowReset() { g_flow = IntflowState{}; }
