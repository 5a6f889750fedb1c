#include "storage/nearest_vectors.h"

#include <algorithm>
#include <cstring>

// One copy per instruction set, the best chosen when the program loads. Not
// under ThreadSanitizer: it instruments the resolver that chooses, and the
// resolver runs while the program is being loaded, before the sanitizer can.
#if defined(__SANITIZE_THREAD__)
#define KAVRO_PER_INSTRUCTION_SET
#else
#define KAVRO_PER_INSTRUCTION_SET __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

namespace kavro {

// Each of the 16 lanes sums its own share, which lets the compiler use whole
// vector registers without reordering any single sum.
KAVRO_PER_INSTRUCTION_SET float squaredL2(const float* a, const float* b, size_t width) {
    constexpr size_t kLanes = 16;
    float lanes[kLanes] = {};
    size_t i = 0;
    for (; i + kLanes <= width; i += kLanes) {
        for (size_t lane = 0; lane < kLanes; ++lane) {
            const float difference = a[i + lane] - b[i + lane];
            lanes[lane] += difference * difference;
        }
    }
    float sum = 0;
    for (; i < width; ++i) {
        const float difference = a[i] - b[i];
        sum += difference * difference;
    }
    for (const float lane : lanes)
        sum += lane;
    return sum;
}

KAVRO_PER_INSTRUCTION_SET float squaredL2(const float* a, const unsigned char* b, size_t width) {
    constexpr size_t kLanes = 16;
    float lanes[kLanes] = {};
    size_t i = 0;
    for (; i + kLanes <= width; i += kLanes) {
        // Copied in, the compiler reads them with unaligned vector loads.
        float chunk[kLanes];
        std::memcpy(chunk, b + i * sizeof(float), sizeof(chunk));
        for (size_t lane = 0; lane < kLanes; ++lane) {
            const float difference = a[i + lane] - chunk[lane];
            lanes[lane] += difference * difference;
        }
    }
    float sum = 0;
    for (; i < width; ++i) {
        float value = 0;
        std::memcpy(&value, b + i * sizeof(float), sizeof(value));
        const float difference = a[i] - value;
        sum += difference * difference;
    }
    for (const float lane : lanes)
        sum += lane;
    return sum;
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
