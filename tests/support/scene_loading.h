#pragma once

namespace testsupport {

// Scenes find their files and load their models as the game does: data
// names through the game's path resolver, models placed where the scene
// puts them, frame deltas from the frame tick.
void installGameSceneLoading();

}  // namespace testsupport
