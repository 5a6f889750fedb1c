#pragma once

// Exact nearest-neighbour scans over plain arrays of vectors, for the vector
// database engine's index of all documents: squared L2 distances computed
// with the widest vector instructions the processor offers (the faiss build
// the system ships computes them one float at a time), and a bounded list of
// the nearest, so a scan of hundreds of thousands of vectors keeps k of them.
//
//   NearestVectors nearest(10);
//   nearest.consider(squaredL2(query, vector, d), documentID);
//   const auto found = nearest.take();   // nearest first, equal distances by id
//
// Not thread-safe: one NearestVectors per scanning thread, merged afterwards.

#include <QtGlobal>

#include <cstddef>
#include <utility>
#include <vector>

namespace kavro {

// The squared L2 distance between two vectors of `width` floats.
[[nodiscard]] float squaredL2(const float* a, const float* b, size_t width);
// The same, with `b` read from bytes at any address: faiss's file format lays
// a list's vectors out after fields of odd sizes, so in a mapped file they
// need not start on a float's alignment.
[[nodiscard]] float squaredL2(const float* a, const unsigned char* b, size_t width);

class NearestVectors final {
public:
    explicit NearestVectors(size_t k)
        : m_k(k) {}

    void consider(float distance, qint64 id);
    // Takes in another scan's nearest.
    void merge(const NearestVectors& other);
    // The nearest, nearest first; equal distances by id.
    [[nodiscard]] std::vector<std::pair<float, qint64>> take();

private:
    size_t m_k;
    // A max-heap on (distance, id): its top is the farthest kept.
    std::vector<std::pair<float, qint64>> m_heap;
};

} // namespace kavro
