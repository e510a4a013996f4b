/*
 * Holds two hook tables that let the network work with its neighbours without linking to the front
 * end. Calls upwards go through g_frontend, which starts out filled with do-nothing functions and
 * is replaced by netSetFrontendHooks. Calls from below come in through the table netInstallHooks
 * hands to the ship model. The two are independent and can be set in either order.
 */
#include "net/hooks.h"

#include "net/netmisc.h"
#include "net/network.h"
#include "ship/hooks.h"

namespace {

void noButton(const char*, const char*, int, int, int, int, int) {}
void noList(int, int, const char* const*, int, void (*)(int)) {}
void noItems(const char* const*, int) {}
void noIndex(int) {}
void noCall() {}
int noMessage(const char*, const char*, const char*, int) { return 0; }
// A caller gets null as its slider here and may pass it on to noSliderCall, which ignores it.
void* noSlider(const char*, int, int, void (*)(int), int) { return nullptr; }
void noSliderCall(void*) {}

// A resource's damage goes out with its disabling flag as the kind byte.
int damageResource(ShipResource* resource, int amount, bool disabling) {
    return networkDamageResource(resource, amount, disabling ? 1 : 0);
}

// Functions are shared where signatures agree: noIndex serves listSelect and setHistoryMode,
// noSliderCall serves deleteSlider and pollSlider. Designated initialisers have to follow the
// order of the members in the struct.
constexpr NetFrontendHooks kFrontendDefaults = {.addButton = noButton,
                                                .listCreate = noList,
                                                .listSetItems = noItems,
                                                .listSelect = noIndex,
                                                .listDestroy = noCall,
                                                .sayMessage = noMessage,
                                                .setHistoryMode = noIndex,
                                                .createSlider = noSlider,
                                                .deleteSlider = noSliderCall,
                                                .pollSlider = noSliderCall};

NetFrontendHooks g_frontend = kFrontendDefaults;

}  // namespace

void netSetFrontendHooks(const NetFrontendHooks* hooks) {
    // The table is copied, so the caller's own need not outlive the call. Earlier hooks do not
    // carry over: installing a table with just sayMessage set puts the other nine members back to
    // their defaults.
    g_frontend = hooks ? *hooks : kFrontendDefaults;
    // A member left null keeps its default.
    const NetFrontendHooks& d = kFrontendDefaults;
    NetFrontendHooks& h = g_frontend;
    // A member added to NetFrontendHooks needs a line here and an entry in kFrontendDefaults, or a
    // partly filled table would leave it null for its callers.
    if (!h.addButton) h.addButton = d.addButton;
    if (!h.listCreate) h.listCreate = d.listCreate;
    if (!h.listSetItems) h.listSetItems = d.listSetItems;
    if (!h.listSelect) h.listSelect = d.listSelect;
    if (!h.listDestroy) h.listDestroy = d.listDestroy;
    if (!h.sayMessage) h.sayMessage = d.sayMessage;
    if (!h.setHistoryMode) h.setHistoryMode = d.setHistoryMode;
    if (!h.createSlider) h.createSlider = d.createSlider;
    if (!h.deleteSlider) h.deleteSlider = d.deleteSlider;
    if (!h.pollSlider) h.pollSlider = d.pollSlider;
}
// The reference is to the live table, so a holder sees the hooks of a later netSetFrontendHooks
// too.
const NetFrontendHooks& netFrontendHooks() { return g_frontend; }
void netHooksReset() { netSetFrontendHooks(nullptr); }

void netInstallHooks() {
    // Static, so the pointer handed over stays valid after this function returns. damageResource
    // is the adapter above, needed because the network takes a number where the ship model passes
    // a bool.
    static constexpr ShipNetHooks kShip = {.isOpen = networkIsOpen,
                                           .isLocalShip = networkIsLocalShip,
                                           .damageShip = networkDamageShip,
                                           .damageResource = damageResource,
                                           .shipDied = networkShipDied,
                                           .geometryLoss = networkGeometryLoss,
                                           .warpQss = networkWarpQss,
                                           .cloakUsed = networkCloakUsed,
                                           .tractorShip = networkTractorShip,
                                           .warpGfx = networkWarpGfx,
                                           .zeltorFire = networkZeltorFire,
                                           .zeltorFireAt = networkZeltorFireAt,
                                           .photonFireAt = networkPhotonFireAt,
                                           .alertChange = networkAlertChange,
                                           .disabling = networkDisabling,
                                           .targeting = networkTargeting,
                                           .fireProbe = networkFireProbe,
                                           .shipLeaving = networkShipLeaving,
                                           .billboardDraw = billboardDraw};
    shipSetNetHooks(&kShip);
}
