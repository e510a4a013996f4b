#include "engine3d/lw.h"

#include <cstdlib>
#include <cstring>

#include "engine3d/object.h"

LwScene* lwLoadSceneFile(LwScene* scene, const char* /*name*/, const char* /*textureDirectory*/) {
    if (!scene) {
        scene = static_cast<LwScene*>(std::calloc(1, sizeof(LwScene)));
        scene->root = objectCreate();
    }
    LwClip* clips = static_cast<LwClip*>(
        std::realloc(scene->clips, sizeof(LwClip) * static_cast<size_t>(scene->clipCount + 1)));
    scene->clips = clips;
    LwClip& clip = clips[scene->clipCount++];
    std::memset(&clip, 0, sizeof clip);
    clip.flags = 1;
    clip.frameCount = 1;
    return scene;
}

void lwSetClip(LwScene* scene, int clip, int direction) {
    if (!scene || clip < 0 || clip >= scene->clipCount) return;
    scene->currentClip = clip;
    LwClip& c = scene->clips[clip];
    c.currentFrame = static_cast<i16>(direction == 1 ? 0 : c.frameCount - 1);
    c.accumulated = 0;
}

int lwAdvance(LwScene* scene, int step) {
    if (!scene || scene->currentClip >= scene->clipCount) return 0;
    LwClip& c = scene->clips[scene->currentClip];
    const int frame = c.currentFrame + step;
    if (frame < 0 || frame >= c.frameCount) return 1;
    c.currentFrame = static_cast<i16>(frame);
    return 0;
}

float lwDrawScene(Object3D* /*object*/, LwScene* /*scene*/, u32 /*drawFlags*/) { return 0.0f; }

LwScene* lwCopyScene(const LwScene* scene) {
    if (!scene) return nullptr;
    LwScene* copy = static_cast<LwScene*>(std::calloc(1, sizeof(LwScene)));
    copy->root = objectCreate();
    copy->clipCount = scene->clipCount;
    copy->clips = static_cast<LwClip*>(
        std::calloc(static_cast<size_t>(scene->clipCount ? scene->clipCount : 1), sizeof(LwClip)));
    if (scene->clipCount)
        std::memcpy(copy->clips, scene->clips, sizeof(LwClip) * static_cast<size_t>(scene->clipCount));
    return copy;
}

void lwFreeScene(LwScene* scene) {
    if (!scene) return;
    if (scene->root) objectFree(scene->root);
    std::free(scene->clips);
    std::free(scene);
}

void lwAddScene(const char* /*name*/, const LwScene* /*scene*/) {}
int lwFindScene(const char* /*name*/, LwScene** /*scene*/) { return 0; }
void lwFreeScenes() {}

namespace {
LwLoadObjectHook g_loadObject = nullptr;
}
void lwSetLoadObjectHook(LwLoadObjectHook hook) { g_loadObject = hook; }
LwLoadObjectHook lwGetLoadObjectHook() { return g_loadObject; }
void lwInit() {}
void lwExit() {}
