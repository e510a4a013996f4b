#include "station/systems.h"

#include "shell/pcx.h"

namespace {
struct SystemsStandIn {
    int active = 0;
    int exitCalls = 0;
    int abortCalls = 0;
};
SystemsStandIn g_systems;
}  // namespace

int systemsLoadImage(const char* name, SystemsImage* image) {
    if (!image) return 0;
    *image = SystemsImage{};
    int width = 0, height = 0;
    u8* pixels = name ? pictureLoadRemapped(name, &width, &height) : nullptr;
    if (!pixels) return 0;
    image->pixels = pixels;
    image->width = width;
    image->height = height;
    image->pitch = width;
    return width;
}

u8* systemsImagePixel(const SystemsImage* image, int x, int y) {
    if (!image || !image->pixels || x == -1 || y == -1) return nullptr;
    return image->pixels + static_cast<size_t>(y) * static_cast<size_t>(image->pitch) +
           static_cast<size_t>(x);
}

int systemsIsActive() { return g_systems.active; }
void systemsExitInterface() { ++g_systems.exitCalls; }
void systemsAbortInterface() { ++g_systems.abortCalls; }
int systemsStandInAbortCalls() { return g_systems.abortCalls; }
void systemsStandInSetActive(int active) { g_systems.active = active; }
int systemsStandInExitCalls() { return g_systems.exitCalls; }
void systemsStandInReset() { g_systems = SystemsStandIn{}; }
