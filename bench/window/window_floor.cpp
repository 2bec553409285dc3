// The floor for the window's CPU: a plain SDL program that wakes 60 times a second,
// takes its events and puts one small changed image (a 40x16 block, about what a
// counting panel's hundredths change) into a 640x400 window. Runs for argv[1] seconds,
// full screen with argv[2] = "full".
#include <SDL.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const bool full = argc > 2 && std::strcmp(argv[2], "full") == 0;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("window floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 400,
                                          full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (window == nullptr) return 1;
    const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds) * 1000;
    Uint32 colour = 0;
    for (Uint64 frame = 0; SDL_GetTicks64() < end; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface != nullptr) {
            SDL_Rect block{300, 100, 40, 16};
            SDL_FillRect(surface, &block, colour += 0x010203);
            SDL_UpdateWindowSurfaceRects(window, &block, 1);
        }
        SDL_Delay(16);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
