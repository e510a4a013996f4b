/*
 * Gives scripts their network, player, mission option and billboard operations. A handler takes
 * its arguments from the program it is handed, checks their types, calls the network layer and,
 * where the operation has an answer, pushes it back onto the same program. Operations with one
 * argument pop it directly, while those with two read them by number through OpArgs. A wrong
 * argument ends in opError, and the handlers count on that call not coming back, since the lines
 * after a check use the value as if it had passed. Many failures in the network layer itself only
 * leave a debug line.
 */
#include "game/scriptops/intnet.h"

#include <cstring>
#include <string>

#include "net/netgame.h"
#include "net/netmisc.h"
#include "net/netplayers.h"
#include "net/netproto.h"
#include "net/network.h"
#include "script/intargs.h"
#include "script/intship.h"
#include "ship/core/ship.h"

namespace {

// netTossInfo's integer recipients.
constexpr i32 kTossAll = 0;
// These are the script's own numbers. opNetTossInfo translates them to kPlayerTeamA and
// kPlayerTeamB, so the network layer's values can differ from them.
constexpr i32 kTossTeamA = 1;
constexpr i32 kTossTeamB = 2;
// netGetTeam's answers.
constexpr i32 kTeamNone = 0;
// The team numbers match the recipients of netTossInfo, so a script can pass a 1 or 2 from
// netGetTeam straight on to reach that team. Zero does not carry over: here it means no team,
// there it means everybody.
constexpr i32 kTeamA = 1;
constexpr i32 kTeamB = 2;

// ---- the start and the players ---------------------------------------------

void opNetWaitSync(ScriptProgram* p) {
    // Stays 0 when the network is not open, so the script gets an answer at once without any wait.
    i32 result = 0;
    {
        // The inner braces end the life of busy before the result is pushed, so it covers the
        // check and the wait and nothing else.
        OpBusy busy(p);
        if (networkIsOpen()) {
            opDebug("network enabled..sync!\n");
            result = networkWaitSync();
        } else {
            opDebug("network not enabled..!\n");
        }
    }
    opPushInt(p, result);
}

void opNetIsMaster(ScriptProgram* p) {
    // The type is tested as a set of bits, and the result is brought down to 1 or 0 whatever the
    // value of the bit.
    const i32 master = (networkGetType() & kNetMaster) ? 1 : 0;
    opDebug("net:  master = %d.\n", master);
    opPushInt(p, master);
}

void opNetEnumPlayers(ScriptProgram* p) { opPushTextOrZero(p, networkEnumPlayers()); }

void opNetEnumShips(ScriptProgram* p) {
    const std::string name = opPopString(p, "Invalid arg type given to netEnumShips");
    opPushTextOrZero(p, EnumShip(name.c_str()));
}

void opNetAddShip(ScriptProgram* p) {
    const OpArgs a(p, 2);
    if (!a.isInt(2)) opError("Invalid arg type given to netaddship (!int)");
    if (!a.isString(1)) opError("Invalid arg type given to netaddship (!string)");
    const i32 handle = a.raw(2);
    ShipRecord* ship = nullptr;
    // Handle 0 is a valid argument and adds the player with a null ship. Any other handle must
    // lead to a ship, or the operation stops here before the network layer is called.
    if (handle != 0) {
        ship = intshipShipOf(static_cast<u32>(handle));
        if (!ship) opError("Invalid ship handle (%d) passed to netaddship", handle);
    }
    const std::string& player = a.text(1);
    int added = 0;
    {
        OpBusy busy(p);
        added = networkAddShip(ship, player.c_str());
    }
    // Success pushes nothing. On failure the message depends on the ship, because ship->name can
    // only be read when the handle was not 0.
    if (added) return;
    if (ship) opError("netAddShip:  Error adding (%s) to playerShips.", ship->name);
    opError("netAddShip:  Error adding NULL to playerShips for %s.", player.c_str());
}

void opNetGetNumPlayers(ScriptProgram* p) { opPushInt(p, networkGetNumPlayers()); }

void opNetIsHuman(ScriptProgram* p) {
    const std::string name = opPopString(p, "Non-string passed to arg of netIsHuman.");
    opPushInt(p, networkIsHuman(name.c_str()));
}

void opNetMasterName(ScriptProgram* p) {
    char name[kNetNameBytes + 1];
    // The script gets text when there is a master and the integer 0 when there is none, so it has
    // to be ready for both types.
    if (networkGetMasterName(name, sizeof name)) {
        opPushText(p, name);
        return;
    }
    opDebug("ERROR! netMasterName found no master!!\n");
    opPushInt(p, 0);
}

void opNetGetSlot(ScriptProgram* p) {
    const std::string name = opPopString(p, "Non-string passed to arg of netGetSlot.");
    const int slot = networkFindPlayer(name.c_str());
    // An unknown player is not a script error: kNetNoPlayer is logged and then pushed like a slot,
    // and the script has to test for it.
    if (slot == kNetNoPlayer) opDebug("netGetSlot:  player %s not found in list.\n", name.c_str());
    opPushInt(p, slot);
}

void opNetSetTeam(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 team = a.integer(2, "Non-int passed to arg 2 of netSetTeam.");
    const std::string& name = a.string(1, "Non-string passed to arg 1 of netSetTeam.");
    opPushInt(p, networkSetTeam(name.c_str(), static_cast<u32>(team)));
}

void opNetGetTeam(ScriptProgram* p) {
    const std::string name = opPopString(p, "Non-string passed to arg of netGetTeam.");
    const u32 team = networkGetTeam(name.c_str());
    // Translates the network layer's team into the script's numbers. A value that is neither of
    // the two teams comes out as 0.
    opPushInt(p, team == kPlayerTeamA ? kTeamA : team == kPlayerTeamB ? kTeamB : kTeamNone);
}

void opNetRegisterRobot(ScriptProgram* p) {
    const OpArgs a(p, 2);
    // Argument 2 is checked before argument 1, so when both are wrong the message is about
    // argument 2. The call below takes them in the script's order, name first.
    const std::string& second = a.string(2, "Non-string passed to arg 2 of netRegisterRobot.");
    const std::string& name = a.string(1, "Non-string passed to arg 1 of netRegisterRobot.");
    opPushInt(p, networkRegisterRobot(name.c_str(), second.c_str()));
}

void opNetRegisterBall(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& second = a.string(2, "Non-string passed to arg 2 of netRegisterBall.");
    const std::string& name = a.string(1, "Non-string passed to arg 1 of netRegisterBall.");
    opPushInt(p, networkRegisterBall(name.c_str(), second.c_str()));
}

// ---- script data and the event procedures ----------------------------------

void opNetTossInfo(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& data = a.string(2, "Non-string passed to arg2 of netTossInfo");
    // The recipients follow from the first argument's type, then its value.
    if (a.isString(1)) {
        // Text is taken as a name whatever it says: the string "1" goes out as a recipient called
        // 1, while the integer 1 means the first team.
        networkSendScriptData(a.text(1).c_str(), data.c_str());
        return;
    }
    if (!a.isInt(1)) opError("Pass a name or zero (for all) to arg1 of netTossInfo");
    switch (a.raw(1)) {
        case kTossAll:
            // The null name stands for all recipients, as opposed to the one named in the call
            // above.
            networkSendScriptData(nullptr, data.c_str());
            return;
        case kTossTeamA:
            networkSendScriptDataTeam(kPlayerTeamA, data.c_str());
            return;
        case kTossTeamB:
            networkSendScriptDataTeam(kPlayerTeamB, data.c_str());
            return;
        default:
            opError(
                "Pass a name or zero (for all), 1 for TeamA, or 2 for TeamB to arg1 of "
                "netTossInfo");
    }
}

// Registers the program's procedure for a network event.
void setEventProcedure(ScriptProgram* p, int event, const char* message) {
    // The procedure arrives as a plain integer and is not checked here against the program. It is
    // registered together with p, so the network layer has both the program and the number for the
    // event.
    const i32 procedure = opPopInt(p, message);
    networkSetCallback(event, p, static_cast<u32>(procedure));
}

void opRegisterNetJoinCallback(ScriptProgram* p) {
    setEventProcedure(p, kEventPlayerJoined, "Invalid arg to registerNetJoinCallback");
}
void opNetTossInfoHandler(ScriptProgram* p) {
    setEventProcedure(p, kEventScriptData, "Invalid arg NetTossInfoHanlder");
}
void opNetMasterHandler(ScriptProgram* p) {
    setEventProcedure(p, kEventNewMaster, "Invalid arg NetMasterHandler");
}
void opNetDisconnectHandler(ScriptProgram* p) {
    setEventProcedure(p, kEventPlayerLeft, "Invalid arg to netDisconnectHandler");
}
void opNetShutdownHandler(ScriptProgram* p) {
    setEventProcedure(p, kEventShutdown, "Invalid arg to netShutdownHandler");
}

// ---- the mission options ------------------------------------------------------

// An option number outside the three options is the script's error, in the
// network layer's words; nothing is read.
i32 popOption(ScriptProgram* p, const char* message, const char* reader) {
    const i32 option = opPopInt(p, message);
    // Slots count from 0, so with three options 0, 1 and 2 pass while -1 and 3 are refused. Both
    // callers rely on this check and use the option without another one. The reader argument only
    // supplies the name at the head of the message.
    if (option < 0 || option >= kOptionSlots)
        opError("%s:  no option slot %d.\n", reader, static_cast<int>(option));
    return option;
}

void opNetGetPregameDataType(ScriptProgram* p) {
    const i32 option = popOption(p, "Non-int passed to netGetPregameDataType.", "netmiscGetOption");
    // Preset so that the script gets kOptionValueNone if the call leaves the type untouched. The
    // null argument below means that only the type is asked for, not the value.
    u32 type = kOptionValueNone;
    netmiscGetOption(option, &type, nullptr);
    opPushInt(p, static_cast<i32>(type));
}

void opNetGetPregameData(ScriptProgram* p) {
    const i32 option = popOption(p, "Non-int passed to netGetPregameData.", "netmiscGetOptionSlot");
    const NetOption* o = netmiscGetOptionSlot(option);
    // A null slot counts as one without a value and so ends in the error of the default case.
    const u32 type = o ? o->valueType : kOptionValueNone;
    switch (type) {
        case kOptionValueInt:
            opPushInt(p, static_cast<i32>(o->value));
            return;
        case kOptionValueFloat: {
            float f;
            // The float is kept as raw bits in the integer field, so the bits are copied and not
            // converted. Bits 0x3F800000 give 1.0 this way, where a cast would give 1065353216.0.
            std::memcpy(&f, &o->value, sizeof f);
            opPushFloat(p, f);
            return;
        }
        case kOptionValueText:
            // The length is capped one short of the field, so a text that fills it without a
            // closing zero is cut there and the read does not run on past the end.
            opPushText(p, std::string(o->valueText, strnlen(o->valueText, kOptionTextBytes - 1)));
            return;
        default:
            // An option without a value lands here as an error, so a script that is unsure should
            // ask netGetPregameDataType first.
            opError("netGetPregameDataType: invalid type (%d) for slot %d.\n",
                    static_cast<int>(type), static_cast<int>(option));
    }
}

// ---- the billboard ----------------------------------------------------------------

void opBillboardInsert(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& text = a.string(2, "Non-string passed to arg 2 of billboardInsert.");
    const std::string& name = a.string(1, "Non-string passed to arg 1 of billboardInsert.");
    // A refusal is only logged and nothing is pushed, so the script cannot tell that the entry was
    // not added. The update, colour and delete operations below behave the same way.
    if (!billboardAdd(name.c_str(), text.c_str())) opDebug("BILLBOARD INSERT ERROR\n");
}

void opBillboardUpdate(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const std::string& text = a.string(2, "Non-string passed to arg 2 of billboardUpdate.");
    const std::string& name = a.string(1, "Non-string passed to arg 1 of billboardUpdate.");
    if (!billboardSetText(name.c_str(), text.c_str())) opDebug("BILLBOARD Update ERROR\n");
}

void opBillboardColor(ScriptProgram* p) {
    const OpArgs a(p, 2);
    const i32 colour = a.integer(2, "Non-INT passed to arg 2 of billboardColor.");
    const std::string& name = a.string(1, "Non-string passed to arg 1 of billboardColor.");
    if (!billboardSetColor(name.c_str(), colour)) opDebug("BILLBOARD Color ERROR\n");
}

void opBillboardDelete(ScriptProgram* p) {
    const auto name =
        opPopStringOrZero(p, "Non-string/non-zero passed to arg 1 of billboardDelete.");
    if (!name) {
        // A zero in place of a name reaches the billboard as a null pointer, which asks for all
        // entries to go. Any nonzero answer counts as success here, whereas a named delete must
        // answer exactly 1.
        if (!billboardRemove(nullptr)) opDebug("BILLBOARD DeleteALL ERROR\n");
        return;
    }
    if (billboardRemove(name->c_str()) != 1) opDebug("BILLBOARD Delete ERROR\n");
}

}  // namespace

// Ties each operation's number and script name to its handler. The handlers sit in an unnamed
// namespace and cannot be reached by name from other sources, so a new one is out of reach for
// scripts until it has an entry here.
void intnetRegisterOperations() {
    interpretRegisterOperation(0x80F0, "netWaitSync", opNetWaitSync);
    interpretRegisterOperation(0x80F1, "netDisconnectHandler", opNetDisconnectHandler);
    interpretRegisterOperation(0x80F2, "netIsMaster", opNetIsMaster);
    interpretRegisterOperation(0x80F3, "netEnumPlayers", opNetEnumPlayers);
    interpretRegisterOperation(0x80F4, "netEnumShips", opNetEnumShips);
    interpretRegisterOperation(0x80F5, "netAddShip", opNetAddShip);
    interpretRegisterOperation(0x813B, "registerNetJoinCallback", opRegisterNetJoinCallback);
    interpretRegisterOperation(0x814B, "NetTossInfoHanlder", opNetTossInfoHandler);
    interpretRegisterOperation(0x814C, "netTossInfo", opNetTossInfo);
    interpretRegisterOperation(0x8151, "netRegisterRobot", opNetRegisterRobot);
    interpretRegisterOperation(0x8152, "netRegisterBall", opNetRegisterBall);
    interpretRegisterOperation(0x8153, "netIsHuman", opNetIsHuman);
    interpretRegisterOperation(0x8158, "billboardInsert", opBillboardInsert);
    interpretRegisterOperation(0x8159, "billboardUpdate", opBillboardUpdate);
    interpretRegisterOperation(0x815A, "billboardColor", opBillboardColor);
    interpretRegisterOperation(0x815B, "billboardDelete", opBillboardDelete);
    interpretRegisterOperation(0x815E, "netMasterName", opNetMasterName);
    interpretRegisterOperation(0x815F, "NetMasterHandler", opNetMasterHandler);
    interpretRegisterOperation(0x8166, "netSetTeam", opNetSetTeam);
    interpretRegisterOperation(0x8167, "netGetTeam", opNetGetTeam);
    interpretRegisterOperation(0x8172, "netGetSlot", opNetGetSlot);
    interpretRegisterOperation(0x8186, "netGetNumPlayers", opNetGetNumPlayers);
    interpretRegisterOperation(0x8189, "netShutdownHandler", opNetShutdownHandler);
    interpretRegisterOperation(0x818F, "netGetPregameDataType", opNetGetPregameDataType);
    interpretRegisterOperation(0x8190, "netGetPregameData", opNetGetPregameData);
}
