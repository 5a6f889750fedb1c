/* Preloaded (LD_PRELOAD) into the starts the application benchmarks must
 * flag, as a heavy library's initialiser would make them, before main():
 *   KAVRO_BENCH_BURN_MS=<n>  spends n ms of CPU on top of what the start costs
 *                            (spending until the process had used n ms, a
 *                            cheap start came out at a goal of n exactly);
 *   KAVRO_BENCH_HOLD_MB=<n>  allocates n MB, writes every page and keeps it. */
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Kept where the compiler must assume it is read. */
static char* volatile g_held;

__attribute__((constructor)) static void knownBad(void) {
    const char* burn = getenv("KAVRO_BENCH_BURN_MS");
    if (burn != NULL) {
        struct timespec now;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        const long target = now.tv_sec * 1000L + now.tv_nsec / 1000000L + atol(burn) + 1;
        do {
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        } while (now.tv_sec * 1000L + now.tv_nsec / 1000000L < target);
    }
    const char* hold = getenv("KAVRO_BENCH_HOLD_MB");
    if (hold != NULL) {
        const size_t bytes = (size_t)atol(hold) * 1024 * 1024;
        char* held = malloc(bytes);
        if (held != NULL)
            memset(held, 1, bytes); /* resident for the process's life */
        g_held = held;
    }
}
