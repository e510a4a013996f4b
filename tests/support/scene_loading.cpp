/*
 * Joins the scenes to the interpreter, the frame clock and the object loader through hooks, so
 * that a scene's file names end up in gameResolvePath and its models in objectLoadPositioned at
 * the given coordinates.
 */
#include "support/scene_loading.h"

#include <string>

#include "engine3d/lw.h"
#include "engine3d/object.h"
#include "script/intrpret.h"
#include "shell/frameclock.h"
#include "shell/paths.h"

namespace testsupport {

void installGameSceneLoading() {
    interpretSetMapNameHook([](const char* name) { return std::string(gameResolvePath(name)); });
    LwGameHooks scenes;
    scenes.mapName = interpretMapName;
    scenes.frameDelta = gameGetFrameDelta;
    lwSetGameHooks(scenes);
    lwSetLoadObjectHook([](const char* path, const char* textures, float x, float y, float z) {
        return objectLoadPositioned(path, textures, x, y, z);
    });
}

}  // namespace testsupport
