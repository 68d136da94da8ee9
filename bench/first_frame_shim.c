/* Preloaded into the real desktop program to time its start: the first call of
 * SDL_UpdateWindowSurface or SDL_UpdateWindowSurfaceRects (the first presented frame) writes the time since the
 * launcher's clock reading in KELMIRO_PROBE_T0_NS (CLOCK_MONOTONIC, nanoseconds) and
 * the peak memory so far to the file KELMIRO_PROBE_OUT, optionally saves the frame as
 * a BMP file (KELMIRO_PROBE_BMP), and ends the process at once. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static void first_frame_shown(SDL_Window* window, int result) {
    const long long presented = now_ns();

    const char* t0 = getenv("KELMIRO_PROBE_T0_NS");
    const char* out = getenv("KELMIRO_PROBE_OUT");
    const char* bmp = getenv("KELMIRO_PROBE_BMP");
    if (bmp && *bmp) {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface) SDL_SaveBMP(surface, bmp);
    }
    if (out && *out) {
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        FILE* f = fopen(out, "w");
        if (f) {
            fprintf(f, "{\"first_frame_ms\": %.3f, \"peak_rss_kb\": %ld, \"present_result\": %d, \"driver\": \"%s\"}\n",
                    t0 ? (presented - atoll(t0)) / 1e6 : -1.0, usage.ru_maxrss, result,
                    SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "");
            fclose(f);
        }
    }
    _exit(0);
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    int (*real)(SDL_Window*) = (int (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    first_frame_shown(window, real ? real(window) : -1);
    return 0;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    int (*real)(SDL_Window*, const SDL_Rect*, int) =
        (int (*)(SDL_Window*, const SDL_Rect*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    first_frame_shown(window, real ? real(window, rects, count) : -1);
    return 0;
}
