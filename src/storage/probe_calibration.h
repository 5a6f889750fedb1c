#pragma once

// Measures how many lists of an inverted-file index a search must probe to
// find a given share of the true nearest neighbours, on the library itself:
// a few sample documents serve as queries, their exact nearest neighbours are
// found while every vector goes by once (as the lists are assigned), and
// recall(p) is the share of those neighbours whose list is among the p lists
// nearest to the query. A library without structure gets every list probed;
// one of clear topics, a few.
//
//   ProbeCalibration calibration(queries, queryLabels, d, 10);
//   calibration.consider(vectors, labels, count);   // every vector of the index once
//   const size_t probes = calibration.probesFor(quantizer, listOfLabel, 0.98);
//
// Not thread-safe; faiss failures come out as FaissError.

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace faiss {
struct IndexFlat;
struct IndexFlatL2;
} // namespace faiss

namespace kavro {

class NearestVectors;

class ProbeCalibration final {
public:
    // `queries`: rows of `width` floats, documents of the index themselves
    // (`labels`), which are not counted among their own neighbours.
    ProbeCalibration(std::vector<float> queries, std::vector<qint64> labels, size_t width, int k);
    ~ProbeCalibration();
    ProbeCalibration(const ProbeCalibration&) = delete;
    ProbeCalibration& operator=(const ProbeCalibration&) = delete;

    void consider(const float* vectors, const std::int64_t* labels, size_t count);
    // The fewest lists to probe for `recall` of the neighbours found, the
    // list of each neighbour given by `listOf`; every list when nothing was
    // sampled.
    [[nodiscard]] size_t probesFor(const faiss::IndexFlat& quantizer,
                                   const std::function<size_t(qint64)>& listOf, double recall) const;

private:
    std::vector<float> m_queries;
    std::vector<qint64> m_labels;
    size_t m_width;
    int m_k;
    std::unique_ptr<faiss::IndexFlatL2> m_queryIndex;
    std::vector<NearestVectors> m_nearest;
};

} // namespace kavro
