// The resets of the layers, declared without the test framework: the
// files that define them (reset_<layer>.cpp) and the reset of each test
// executable (zor_test's LAYER) include only this. See reset_all.h.
#pragma once

namespace testsupport {

// The reset of the executable's own layer (zor_test's LAYER): each test
// executable links only its library and the libraries below it, and this
// calls the reset of its layer.
void resetAllModules();

// The reset of each layer (reset_<layer>.cpp), from the top layer down:
// first the layer's own hooks go back to their defaults, so that nothing
// calls up into a layer already reset; then each of its modules' resets
// (the function that frees what the module holds and puts its state struct
// back to the start), a module before the modules it uses; then the layer
// below; and last the layer installs its hooks into the layers below, as
// the game does. The top-down order is the reverse of the order in which
// start-up brings the modules up, because a module's reset may release
// what it holds through the modules below it (the window manager closes its
// files through the file database, the model cache releases objects and
// textures). A module added to the game adds its reset to its layer's file.
void resetGameLayer();
void resetFrontendLayer();
void resetStationLayer();
void resetNetLayer();
void resetAiLayer();
void resetShipLayer();
void resetSpaceLayer();
void resetToolkitLayer();
void resetMediaLayer();
void resetShellLayer();
void resetScriptLayer();
void resetAimathLayer();
void resetEngine3dLayer();
void resetKrxLayer();
void resetHostLayer();

// The media layer's own modules only. In an executable of a layer above the
// media layer, resetAllModules() runs it first: sounds and movies keep end
// callbacks and file hooks that point into the modules of the layers above
// (a ship's sound slot), so they go while those modules are still there.
void resetMediaModules();

}  // namespace testsupport
