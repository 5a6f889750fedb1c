#include "storage/nearest_vectors.h"

#include <algorithm>
#include <cstring>

namespace kavro {

namespace {

// Each of the 16 lanes sums its own share, which lets the compiler use whole
// vector registers without reordering any single sum. `Source::at(b, i)`
// gives b's element i.
template <typename Source>
[[gnu::always_inline]] inline float lanesOfSquares(const float* a, const typename Source::Type* b,
                                                   size_t width) {
    constexpr size_t kLanes = 16;
    float lanes[kLanes] = {};
    size_t i = 0;
    for (; i + kLanes <= width; i += kLanes) {
        for (size_t lane = 0; lane < kLanes; ++lane) {
            const float difference = a[i + lane] - Source::at(b, i + lane);
            lanes[lane] += difference * difference;
        }
    }
    float sum = 0;
    for (; i < width; ++i) {
        const float difference = a[i] - Source::at(b, i);
        sum += difference * difference;
    }
    for (const float lane : lanes)
        sum += lane;
    return sum;
}

struct Floats {
    using Type = float;
    [[gnu::always_inline]] static float at(const float* b, size_t i) { return b[i]; }
};

// Floats at any byte: copied in, the compiler reads them with unaligned vector loads.
struct FloatsInBytes {
    using Type = unsigned char;
    [[gnu::always_inline]] static float at(const unsigned char* b, size_t i) {
        float value = 0;
        std::memcpy(&value, b + i * sizeof(float), sizeof(value));
        return value;
    }
};

// One copy per instruction set, the best this processor runs chosen at the
// first call. Chosen here rather than by the compiler's target_clones: clang
// 14 made those one function of AVX-512 code alone, which a processor
// without AVX-512 stopped at its first instruction (SIGILL).
template <typename Source>
using Distance = float (*)(const float*, const typename Source::Type*, size_t);

template <typename Source>
[[gnu::target("avx512f")]] float distanceAvx512(const float* a, const typename Source::Type* b,
                                                size_t width) {
    return lanesOfSquares<Source>(a, b, width);
}

template <typename Source>
[[gnu::target("avx2")]] float distanceAvx2(const float* a, const typename Source::Type* b, size_t width) {
    return lanesOfSquares<Source>(a, b, width);
}

template <typename Source>
float distanceDefault(const float* a, const typename Source::Type* b, size_t width) {
    return lanesOfSquares<Source>(a, b, width);
}

template <typename Source>
Distance<Source> bestDistance() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return &distanceAvx512<Source>;
    if (__builtin_cpu_supports("avx2"))
        return &distanceAvx2<Source>;
    return &distanceDefault<Source>;
}

} // namespace

float squaredL2(const float* a, const float* b, size_t width) {
    static const Distance<Floats> best = bestDistance<Floats>();
    return best(a, b, width);
}

float squaredL2(const float* a, const unsigned char* b, size_t width) {
    static const Distance<FloatsInBytes> best = bestDistance<FloatsInBytes>();
    return best(a, b, width);
}

void NearestVectors::consider(float distance, qint64 id) {
    const std::pair<float, qint64> candidate(distance, id);
    if (m_heap.size() < m_k) {
        m_heap.push_back(candidate);
        std::push_heap(m_heap.begin(), m_heap.end());
    } else if (m_k > 0 && candidate < m_heap.front()) {
        std::pop_heap(m_heap.begin(), m_heap.end());
        m_heap.back() = candidate;
        std::push_heap(m_heap.begin(), m_heap.end());
    }
}

void NearestVectors::merge(const NearestVectors& other) {
    for (const auto& [distance, id] : other.m_heap)
        consider(distance, id);
}

std::vector<std::pair<float, qint64>> NearestVectors::take() {
    std::vector<std::pair<float, qint64>> found = std::move(m_heap);
    m_heap.clear();
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace kavro
