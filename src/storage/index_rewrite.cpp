#include "storage/index_rewrite.h"

#include "storage/faiss_call.h"
#include "storage/ivf_flat_file_writer.h"
#include "storage/probe_calibration.h"

#include <faiss/Clustering.h>
#include <faiss/IndexFlat.h>

#include <algorithm>

namespace kavro {

namespace {

using detail::faissCall;
using Label = faiss::Index::idx_t;

// k-means rounds when training the lists: the lists only steer which part of
// the file a search reads, and the probe count is measured on what they became.
constexpr int kTrainingRounds = 10;

} // namespace

IndexRewrite::IndexRewrite(qint64 width, const IvfLayout& layout)
    : m_width(width)
    , m_layout(layout) {}

IndexRewrite::~IndexRewrite() = default;

size_t IndexRewrite::listCount() const {
    return m_quantizer ? static_cast<size_t>(m_quantizer->ntotal) : 0;
}

bool IndexRewrite::stopped() const {
    return m_stop != nullptr && m_stop->load(std::memory_order_relaxed);
}

bool IndexRewrite::run(IndexVectors& vectors, const SavedLists& saved, const QString& path,
                       const std::atomic<bool>* stop) {
    m_stop = stop;
    m_quantizer = std::make_unique<faiss::IndexFlatL2>(m_width);
    m_trained = saved.quantizer == nullptr;
    if (m_trained) {
        const size_t lists = m_layout.listCount(static_cast<qint64>(vectors.count()), m_width);
        if (!train(vectors, lists))
            return false;
    } else {
        faissCall([&] { m_quantizer->add(saved.quantizer->ntotal, saved.quantizer->get_xb()); });
        m_probes = saved.probes;
    }
    if (!assign(vectors, !m_trained))
        return false;
    if (m_calibration) {
        m_probes = m_calibration->probesFor(
                       *m_quantizer,
                       [&](qint64 label) { return static_cast<size_t>(m_lists[static_cast<size_t>(label)]); },
                       m_layout.recall) *
                   m_layout.probeMargin;
        m_calibration.reset();
    }
    m_probes = std::clamp<size_t>(m_probes, 1, listCount());
    return write(vectors, path);
}

bool IndexRewrite::train(IndexVectors& vectors, size_t lists) {
    const size_t count = vectors.count();
    const auto d = static_cast<size_t>(m_width);
    const size_t wanted = IvfLayout::trainingVectors(lists, static_cast<qint64>(count));
    const size_t step = std::max<size_t>(1, count / std::max<size_t>(1, wanted));
    // An even sample, by label.
    std::vector<float> sample;
    std::vector<std::int64_t> sampleLabels;
    sample.reserve(wanted * d);
    const bool going = vectors.forEach([&](const VectorPiece& piece) {
        for (size_t row = 0; row < piece.count && sampleLabels.size() < wanted; ++row) {
            if (static_cast<size_t>(piece.labels[row]) % step != 0)
                continue;
            sample.insert(sample.end(), piece.vectors + row * d, piece.vectors + (row + 1) * d);
            sampleLabels.push_back(piece.labels[row]);
        }
        return !stopped();
    });
    if (!going)
        return false;
    faissCall([&] {
        faiss::ClusteringParameters parameters;
        parameters.niter = kTrainingRounds;
        // Centroids of unit length, as the vectors are: a centroid left near
        // the middle would be nearer than any other to every vector of no
        // clear topic, and its list would grow to a large part of the library.
        parameters.spherical = true;
        // Few points per list only draws a warning; the lists still train.
        parameters.min_points_per_centroid = 1;
        parameters.max_points_per_centroid = static_cast<int>(IvfLayout::kTrainingVectorsPerList) * 4;
        faiss::Clustering clustering(static_cast<int>(m_width), static_cast<int>(lists), parameters);
        clustering.train(static_cast<Label>(sampleLabels.size()), sample.data(), *m_quantizer);
    });
    if (lists <= IvfLayout::kExactLists || m_layout.probesEveryList(static_cast<qint64>(count), m_width)) {
        m_probes = lists;
        return true;
    }
    // The calibration's queries: a few of the sampled documents, spread over them.
    const size_t queries = std::min(m_layout.calibrationQueries, sampleLabels.size());
    std::vector<float> queryVectors;
    std::vector<qint64> queryLabels;
    for (size_t i = 0; i < queries; ++i) {
        const size_t at = i * sampleLabels.size() / queries;
        queryVectors.insert(queryVectors.end(), sample.begin() + static_cast<std::ptrdiff_t>(at * d),
                            sample.begin() + static_cast<std::ptrdiff_t>((at + 1) * d));
        queryLabels.push_back(sampleLabels[at]);
    }
    m_calibration = std::make_unique<ProbeCalibration>(std::move(queryVectors), std::move(queryLabels), d,
                                                       m_layout.recallAt);
    return true;
}

bool IndexRewrite::assign(IndexVectors& vectors, bool keepSavedLists) {
    m_lists.assign(vectors.count(), -1);
    std::vector<Label> lists;
    return vectors.forEach([&](const VectorPiece& piece) {
        if (keepSavedLists && piece.savedLists != nullptr) {
            for (size_t row = 0; row < piece.count; ++row)
                m_lists[static_cast<size_t>(piece.labels[row])] =
                    static_cast<std::int32_t>(piece.savedLists[row]);
        } else {
            lists.resize(piece.count);
            faissCall(
                [&] { m_quantizer->assign(static_cast<Label>(piece.count), piece.vectors, lists.data()); });
            for (size_t row = 0; row < piece.count; ++row)
                m_lists[static_cast<size_t>(piece.labels[row])] = static_cast<std::int32_t>(lists[row]);
        }
        if (m_calibration)
            m_calibration->consider(piece.vectors, piece.labels, piece.count);
        return !stopped();
    });
}

bool IndexRewrite::write(IndexVectors& vectors, const QString& path) {
    std::vector<size_t> sizes(listCount(), 0);
    for (const std::int32_t list : m_lists)
        ++sizes[static_cast<size_t>(list)];
    m_writer = std::make_unique<IvfFlatFileWriter>(path, *m_quantizer, std::move(sizes), m_probes);
    const auto d = static_cast<size_t>(m_width);
    const bool going = vectors.forEach([&](const VectorPiece& piece) {
        for (size_t row = 0; row < piece.count; ++row) {
            const auto label = static_cast<size_t>(piece.labels[row]);
            m_writer->add(static_cast<size_t>(m_lists[label]), piece.labels[row], piece.vectors + row * d);
        }
        return !stopped();
    });
    if (!going) {
        m_writer.reset();
        return false;
    }
    // On disk before the description of the files changes: the time without one stays short.
    m_writer->flushToDisk();
    return true;
}

void IndexRewrite::commit() {
    m_writer->commit();
}

} // namespace kavro
