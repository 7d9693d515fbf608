/*
 * Replaces setlocale for the process: while a locale_watch lives, each LC_CTYPE call is held
 * inside for 3 ms and counted as an overlap if another call is already inside. Other categories,
 * and all calls outside a watch, go straight to the next setlocale in lookup order.
 */
#include "tests/integration/locale_watch.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <thread>

namespace {

std::atomic<bool> g_watching{false};
std::atomic<int> g_inside{0};
std::atomic<int> g_overlaps{0};

using setlocale_fn = char* (*)(int, const char*);

setlocale_fn real_setlocale() {
    // Looked up once; RTLD_NEXT skips this definition, so the call reaches the library's setlocale
    // instead of recursing here.
    static const auto real = reinterpret_cast<setlocale_fn>(dlsym(RTLD_NEXT, "setlocale"));
    return real;
}

}  // namespace

// The program's own setlocale comes first for every library it loads.
extern "C" char* setlocale(int category, const char* locale) {
    if (category != LC_CTYPE || !g_watching.load()) return real_setlocale()(category, locale);
    // fetch_add returns the count before this call, so any nonzero value means another LC_CTYPE
    // call is still inside.
    if (g_inside.fetch_add(1) > 0) g_overlaps.fetch_add(1);
    char* name = real_setlocale()(category, locale);
    // The pause widens the window so that unserialized callers reliably overlap.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    g_inside.fetch_sub(1);
    return name;
}

locale_watch::locale_watch() {
    g_overlaps = 0;
    g_watching = true;
}

locale_watch::~locale_watch() { g_watching = false; }

int locale_watch::overlaps() const { return g_overlaps.load(); }
