/* A bare SDL window, the anchor of zor's start-up figures: it starts SDL as
 * zor's SDL back-end does (the timer and events first, then the video
 * without GL), opens a resizable 640 x 480 window, shows one frame through
 * the window surface, then waits for events as an idle menu does (woken at
 * least every 10 ms) until its window is closed. The same variables as
 * zor's: ZOR_SDL_REPORT_FIRST_FRAME writes the wall-clock time of the
 * first frame to standard error, ZOR_SDL_CLOSE_AFTER_MS closes the window
 * after that many milliseconds of SDL's clock. */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/time.h>

int main(int argc, char** argv) {
    (void)argc, (void)argv;
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) return 1;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          640, 480, SDL_WINDOW_RESIZABLE);
    if (!window) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return 1;
    SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0, 0, 64));
    if (SDL_UpdateWindowSurface(window) != 0) return 1;
    if (getenv("ZOR_SDL_REPORT_FIRST_FRAME")) {
        struct timeval now;
        gettimeofday(&now, NULL);
        fprintf(stderr, "display: first frame at %lld ms\n",
                (long long)now.tv_sec * 1000 + now.tv_usec / 1000);
    }
    const char* after = getenv("ZOR_SDL_CLOSE_AFTER_MS");
    const long closeAfter = after ? strtol(after, NULL, 10) : -1;
    for (int running = 1; running;) {
        if (closeAfter >= 0 && SDL_GetTicks() >= (Uint32)closeAfter) break;
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 10)) continue;
        do {
            if (e.type == SDL_QUIT) running = 0;
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED)
                SDL_UpdateWindowSurface(window);
        } while (SDL_PollEvent(&e));
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
