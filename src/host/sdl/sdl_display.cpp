#include "host/sdl/sdl_display.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace host::sdl {

struct SdlPresenter::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    bool is16 = true;
    bool presented = false;
    bool videoStarted = false;
    std::vector<u32> converted;  // 8-bit frames expanded through the palette

    // The streaming texture has the frames' depth; a new depth needs a new one.
    void setDepth(bool frames16) {
        if (texture && frames16 != is16) {
            SDL_DestroyTexture(texture);
            texture = nullptr;
        }
        is16 = frames16;
    }
};

SdlPresenter::SdlPresenter() : impl_(std::make_unique<Impl>()) {}

SdlPresenter::~SdlPresenter() {
    if (impl_->texture) SDL_DestroyTexture(impl_->texture);
    if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    if (impl_->videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool SdlPresenter::ensureWindow(int width, int height) {
    Impl& m = *impl_;
    if (!m.videoStarted) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "display: no video: %s\n", SDL_GetError());
            return false;
        }
        m.videoStarted = true;
    }
    if (!m.window) {
        int scale = options_.windowScale < 1 ? 1 : options_.windowScale;
        Uint32 flags = SDL_WINDOW_RESIZABLE;
        if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        m.window = SDL_CreateWindow("zor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640 * scale,
                                    480 * scale, flags);
        if (!m.window) {
            std::fprintf(stderr, "display: no window: %s\n", SDL_GetError());
            return false;
        }
        m.renderer = SDL_CreateRenderer(m.window, -1, 0);
        if (!m.renderer) m.renderer = SDL_CreateRenderer(m.window, -1, SDL_RENDERER_SOFTWARE);
        if (!m.renderer) {
            std::fprintf(stderr, "display: no renderer: %s\n", SDL_GetError());
            return false;
        }
    }
    if (!m.texture || m.width != width || m.height != height) {
        if (m.texture) SDL_DestroyTexture(m.texture);
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, options_.linear ? "linear" : "nearest");
        Uint32 format = m.is16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888;
        m.texture = SDL_CreateTexture(m.renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!m.texture) return false;
        m.width = width;
        m.height = height;
        SDL_RenderSetLogicalSize(m.renderer, width, height);  // letterboxed
    }
    return true;
}

void SdlPresenter::modeChanged(int width, int height, int bits) {
    Impl& m = *impl_;
    m.setDepth(bits == 16);
    m.presented = false;
    ensureWindow(width, height);
}

void SdlPresenter::present(const LockedSurface& front, const PaletteEntry* palette) {
    Impl& m = *impl_;
    m.setDepth(front.format.bits == 16);
    if (!ensureWindow(front.width, front.height)) return;
    if (m.is16) {
        SDL_UpdateTexture(m.texture, nullptr, front.pixels, front.pitch);
    } else {
        m.converted.resize(static_cast<size_t>(front.width) * front.height);
        for (int y = 0; y < front.height; ++y) {
            const u8* row = front.pixels + static_cast<size_t>(y) * front.pitch;
            for (int x = 0; x < front.width; ++x) {
                u8 i = row[x];
                PaletteEntry e = palette ? palette[i] : PaletteEntry{i, i, i, 0};
                m.converted[static_cast<size_t>(y) * front.width + x] =
                    (u32(e.red) << 16) | (u32(e.green) << 8) | e.blue;
            }
        }
        SDL_UpdateTexture(m.texture, nullptr, m.converted.data(), front.width * 4);
    }
    SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255);
    SDL_RenderClear(m.renderer);
    SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
    SDL_RenderPresent(m.renderer);
    m.presented = true;
    ++presents_;
}

bool SdlPresenter::readBack(std::vector<u16>& out, int& width, int& height) {
    Impl& m = *impl_;
    if (!m.presented || !m.renderer) return false;
    SDL_RenderClear(m.renderer);
    SDL_RenderCopy(m.renderer, m.texture, nullptr, nullptr);
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(m.renderer, &w, &h) != 0) return false;
    out.assign(static_cast<size_t>(w) * h, 0);
    if (SDL_RenderReadPixels(m.renderer, nullptr, SDL_PIXELFORMAT_RGB565, out.data(), w * 2) != 0)
        return false;
    width = w;
    height = h;
    return true;
}

}  // namespace host::sdl
