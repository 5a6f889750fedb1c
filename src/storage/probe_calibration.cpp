#include "storage/probe_calibration.h"

#include "storage/faiss_call.h"
#include "storage/nearest_vectors.h"

#include <faiss/IndexFlat.h>

#include <algorithm>

namespace kavro {

using detail::faissCall;
using Label = faiss::Index::idx_t;

ProbeCalibration::ProbeCalibration(std::vector<float> queries, std::vector<qint64> labels, size_t width,
                                   int k)
    : m_queries(std::move(queries))
    , m_labels(std::move(labels))
    , m_width(width)
    , m_k(k)
    , m_queryIndex(std::make_unique<faiss::IndexFlatL2>(static_cast<Label>(width))) {
    // One more than k: a query's nearest is the document itself.
    m_nearest.assign(m_labels.size(), NearestVectors(static_cast<size_t>(k) + 1));
    if (!m_labels.empty())
        faissCall([&] { m_queryIndex->add(static_cast<Label>(m_labels.size()), m_queries.data()); });
}

ProbeCalibration::~ProbeCalibration() = default;

void ProbeCalibration::consider(const float* vectors, const std::int64_t* labels, size_t count) {
    if (m_labels.empty() || count == 0)
        return;
    // Each vector's distance to every query, in one product of matrices.
    const size_t queries = m_labels.size();
    std::vector<float> distances(count * queries);
    std::vector<Label> which(count * queries);
    faissCall([&] {
        m_queryIndex->search(static_cast<Label>(count), vectors, static_cast<Label>(queries),
                             distances.data(), which.data());
    });
    for (size_t row = 0; row < count; ++row) {
        for (size_t j = 0; j < queries; ++j) {
            const Label query = which[row * queries + j];
            if (query >= 0)
                m_nearest[static_cast<size_t>(query)].consider(distances[row * queries + j], labels[row]);
        }
    }
}

size_t ProbeCalibration::probesFor(const faiss::IndexFlat& quantizer,
                                   const std::function<size_t(qint64)>& listOf, double recall) const {
    const auto lists = static_cast<size_t>(quantizer.ntotal);
    // found[r]: neighbours whose list is the r-th nearest to their query.
    std::vector<size_t> found(lists, 0);
    size_t neighbours = 0;
    std::vector<float> distances(lists);
    std::vector<Label> order(lists);
    for (size_t query = 0; query < m_labels.size(); ++query) {
        faissCall([&] {
            quantizer.search(1, m_queries.data() + query * m_width, static_cast<Label>(lists),
                             distances.data(), order.data());
        });
        std::vector<size_t> rank(lists, lists - 1);
        for (size_t r = 0; r < lists; ++r) {
            if (order[r] >= 0)
                rank[static_cast<size_t>(order[r])] = r;
        }
        NearestVectors nearest = m_nearest[query];
        int counted = 0;
        for (const auto& [distance, label] : nearest.take()) {
            if (label == m_labels[query] || counted == m_k)
                continue;
            ++counted;
            ++neighbours;
            ++found[rank[listOf(label)]];
        }
    }
    if (neighbours == 0)
        return lists;
    size_t reached = 0;
    for (size_t probes = 1; probes <= lists; ++probes) {
        reached += found[probes - 1];
        if (static_cast<double>(reached) >= recall * static_cast<double>(neighbours))
            return probes;
    }
    return lists;
}

} // namespace kavro
