// whisper.cpp's encoder over one 30-second window, the work every live pass
// of a meeting does once per file that holds speech. Built twice, against the
// application's build of whisper.cpp (kavro_whisper_encoder_pass) and against
// whisper.cpp's own build of the same tree (bench/meetings/whisper_reference),
// and timed from outside by bench/meetings/whisper_encoder_check.sh.
//
//   whisper_encoder_pass <model> [passes] [threads]
//
// Loads the model with the library's default context parameters, turns 30 s
// of noise into its mel spectrogram and encodes it `passes` times (1) on
// `threads` threads (1). Prints the CPU time of each pass (every thread of the
// process) on one line; exits 1 when the model does not load or a pass fails.
// Only whisper.h is used, so the same file builds against either library.

#include <whisper.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s <model> [passes] [threads]\n", argv[0]);
        return 2;
    }
    const int passes = argc > 2 ? std::atoi(argv[2]) : 1;
    const int threads = argc > 3 ? std::atoi(argv[3]) : 1;
    whisper_log_set([](ggml_log_level, const char*, void*) {}, nullptr);
    whisper_context* context = whisper_init_from_file_with_params(argv[1], whisper_context_default_params());
    if (context == nullptr) {
        std::fprintf(stderr, "%s does not load\n", argv[1]);
        return 1;
    }
    // The encoder's work does not depend on what it hears: quiet noise.
    std::vector<float> samples(30 * WHISPER_SAMPLE_RATE);
    std::uint32_t state = 1;
    for (float& sample : samples) {
        state = state * 1664525U + 1013904223U;
        sample = (static_cast<float>(state >> 8) / static_cast<float>(1U << 24) - 0.5F) * 0.1F;
    }
    if (whisper_pcm_to_mel(context, samples.data(), static_cast<int>(samples.size()), threads) != 0) {
        std::fprintf(stderr, "the mel spectrogram failed\n");
        return 1;
    }
    std::printf("CPU-s per pass:");
    for (int pass = 0; pass < passes; ++pass) {
        const double before = processCpuSeconds();
        if (whisper_encode(context, 0, threads) != 0) {
            std::fprintf(stderr, "the encoder failed\n");
            return 1;
        }
        std::printf(" %.3f", processCpuSeconds() - before);
    }
    std::printf("\n");
    whisper_free(context);
    return 0;
}
