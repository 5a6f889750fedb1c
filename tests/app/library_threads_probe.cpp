// A process of its own for the start-up's BLAS step: it reports what OpenBLAS
// holds as it loaded, after LibraryThreads::shortenSpin, and after a
// multiplication large enough to use its threads, one line each:
//
//   loaded: timeout=0 running=1
//   shortened: timeout=4 running=0 variable=none
//   worked: timeout=4 running=1 result=right threads=8
//
// "timeout" is the spin setting as OpenBLAS read it (0: its default of 2^28
// cycles), "running" whether its worker threads exist, "variable" the
// setting in the environment afterwards. Prints "no OpenBLAS" when the
// system's BLAS library is another.

#include "app/library_threads.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <dlfcn.h>

extern "C" void sgemm_(const char* transA, const char* transB, const int* m, const int* n, const int* k,
                       const float* alpha, const float* a, const int* lda, const float* b, const int* ldb,
                       const float* beta, float* c, const int* ldc);

namespace {

struct OpenBlasState {
    int (*timeout)() = nullptr;
    int (*threads)() = nullptr;
    const int* running = nullptr;

    [[nodiscard]] bool found() const { return timeout && threads && running; }
    void print(const char* stage) const {
        std::printf("%s: timeout=%d running=%d", stage, timeout(), *running);
    }
};

// Every entry of (ones × ones) is the inner size.
bool multiplicationIsRight() {
    const int size = 512;
    const std::vector<float> ones(static_cast<std::size_t>(size) * size, 1.0f);
    std::vector<float> product(ones.size(), 0.0f);
    const float alpha = 1.0f;
    const float beta = 0.0f;
    sgemm_("N", "N", &size, &size, &size, &alpha, ones.data(), &size, ones.data(), &size, &beta,
           product.data(), &size);
    for (const float entry : product) {
        if (entry != static_cast<float>(size))
            return false;
    }
    return true;
}

} // namespace

int main(int, char* argv[]) {
    OpenBlasState state;
    state.timeout = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "openblas_thread_timeout"));
    state.threads = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "openblas_get_num_threads"));
    state.running = static_cast<const int*>(::dlsym(RTLD_DEFAULT, "blas_server_avail"));
    if (!state.found()) {
        std::puts("no OpenBLAS");
        return 0;
    }
    state.print("loaded");
    std::puts("");

    kavro::LibraryThreads::shortenSpin(argv);
    state.print("shortened");
    const char* variable = std::getenv("OPENBLAS_THREAD_TIMEOUT");
    std::printf(" variable=%s\n", variable ? variable : "none");

    const bool right = multiplicationIsRight();
    state.print("worked");
    std::printf(" result=%s threads=%d\n", right ? "right" : "wrong", state.threads());
    return 0;
}
