#include "storage/saved_index_file.h"

#include "foundation/kavro_error.h"
#include "storage/faiss_call.h"
#include "storage/nearest_vectors.h"

#include <faiss/IndexFlat.h>
#include <faiss/IndexIVFFlat.h>
#include <faiss/index_io.h>
// Qt's "slots" keyword macro would rewrite a member of faiss's on-disk lists.
#pragma push_macro("slots")
#undef slots
#include <faiss/invlists/OnDiskInvertedLists.h>
#pragma pop_macro("slots")

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>

namespace kavro {

namespace {

using detail::faissCall;

// Saved vectors read and scanned by one thread at a time, and the threads a search uses at most.
constexpr size_t kVectorsPerScanStep = 256;
constexpr size_t kScanThreads = 4;

} // namespace

SavedIndexFile::SavedIndexFile(QString path, std::unique_ptr<faiss::IndexIVFFlat> index, int file,
                               qint64 residentBytes)
    : m_path(std::move(path))
    , m_index(std::move(index))
    , m_file(file)
    , m_width(static_cast<size_t>(m_index->d))
    , m_residentBytes(residentBytes) {}

SavedIndexFile::~SavedIndexFile() {
    if (m_file >= 0)
        ::close(m_file);
}

std::unique_ptr<SavedIndexFile> SavedIndexFile::open(const QString& path, qint64 width, qint64 count,
                                                     qint64 residentBytes) {
    if (!QFileInfo::exists(path))
        return nullptr;
    std::unique_ptr<faiss::Index> read;
    try {
        const QByteArray name = QFile::encodeName(path);
        read.reset(faissCall([&] { return faiss::read_index(name.constData(), faiss::IO_FLAG_MMAP); }));
    } catch (const FaissError&) {
        return nullptr;
    }
    auto* ivf = dynamic_cast<faiss::IndexIVFFlat*>(read.get());
    if (ivf == nullptr || ivf->d != width || ivf->metric_type != faiss::METRIC_L2 || ivf->ntotal != count ||
        dynamic_cast<const faiss::IndexFlat*>(ivf->quantizer) == nullptr ||
        ivf->quantizer->ntotal != static_cast<faiss::Index::idx_t>(ivf->nlist))
        return nullptr;
    auto* lists = dynamic_cast<faiss::OnDiskInvertedLists*>(ivf->invlists);
    if (lists == nullptr)
        return nullptr;
    // Every list must lie inside the file: a shorter file would fault when read.
    size_t total = 0;
    for (size_t list = 0; list < lists->nlist; ++list) {
        const auto& one = lists->lists[list];
        total += one.size;
        if (one.offset + one.size * (lists->code_size + sizeof(Label)) > lists->totsize)
            return nullptr;
    }
    if (total != static_cast<size_t>(count))
        return nullptr;
    // Searches read the lists themselves; faiss's read-ahead threads would read them twice.
    lists->prefetch_nthread = 0;
    ivf->nprobe = std::clamp<size_t>(ivf->nprobe, 1, ivf->nlist);
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return nullptr;
    // Reads ask for exactly the lists they need; the kernel's read-ahead
    // (megabytes past each read) would read several times as much.
    ::posix_fadvise(file, 0, 0, POSIX_FADV_RANDOM);
    static_cast<void>(read.release());
    return std::unique_ptr<SavedIndexFile>(
        new SavedIndexFile(path, std::unique_ptr<faiss::IndexIVFFlat>(ivf), file, residentBytes));
}

const faiss::OnDiskInvertedLists& SavedIndexFile::lists() const {
    return static_cast<const faiss::OnDiskInvertedLists&>(*m_index->invlists);
}

size_t SavedIndexFile::listCount() const {
    return m_index->nlist;
}

size_t SavedIndexFile::listSize(size_t list) const {
    return lists().lists[list].size;
}

size_t SavedIndexFile::probes() const {
    return m_index->nprobe;
}

const faiss::IndexFlat& SavedIndexFile::quantizer() const {
    return static_cast<const faiss::IndexFlat&>(*m_index->quantizer);
}

qint64 SavedIndexFile::fileSize() const {
    return static_cast<qint64>(lists().totsize);
}

std::vector<size_t> SavedIndexFile::probedLists(const float* query) const {
    const size_t probes = m_index->nprobe;
    std::vector<size_t> chosen;
    if (probes >= m_index->nlist) {
        for (size_t list = 0; list < m_index->nlist; ++list)
            chosen.push_back(list);
        return chosen;
    }
    // Compared here rather than by the quantizer's own search, which the
    // system's faiss computes one float at a time: with thousands of lists
    // that took longer than reading the probed lists.
    const float* centroids = quantizer().get_xb();
    NearestVectors nearest(probes);
    for (size_t list = 0; list < m_index->nlist; ++list)
        nearest.consider(squaredL2(query, centroids + list * m_width, m_width), static_cast<qint64>(list));
    for (const auto& [distance, list] : nearest.take())
        chosen.push_back(static_cast<size_t>(list));
    return chosen;
}

void SavedIndexFile::readAt(void* into, size_t bytes, size_t offset) const {
    auto* at = static_cast<char*>(into);
    while (bytes > 0) {
        const ssize_t got = ::pread(m_file, at, bytes, static_cast<off_t>(offset));
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            throw FileSystemError(QStringLiteral("Could not read the index file %1").arg(m_path),
                                  got < 0 ? errno : EIO);
        }
        at += got;
        offset += static_cast<size_t>(got);
        bytes -= static_cast<size_t>(got);
    }
}

void SavedIndexFile::read(size_t list, size_t first, size_t count, float* vectors, Label* labels) const {
    const auto& one = lists().lists[list];
    const size_t codeSize = lists().code_size;
    readAt(vectors, count * codeSize, one.offset + first * codeSize);
    readAt(labels, count * sizeof(Label), one.offset + one.size * codeSize + first * sizeof(Label));
}

void SavedIndexFile::readLabels(size_t list, Label* labels) const {
    const auto& one = lists().lists[list];
    readAt(labels, one.size * sizeof(Label), one.offset + one.size * lists().code_size);
}

bool SavedIndexFile::forEachPiece(
    size_t step, const std::function<bool(size_t, const float*, const Label*, size_t)>& visit) const {
    std::vector<float> vectors(step * m_width);
    std::vector<Label> labels(step);
    for (size_t list = 0; list < listCount(); ++list) {
        const size_t size = listSize(list);
        for (size_t first = 0; first < size; first += step) {
            const size_t count = std::min(step, size - first);
            read(list, first, count, vectors.data(), labels.data());
            if (!visit(list, vectors.data(), labels.data(), count))
                return false;
        }
    }
    return true;
}

size_t SavedIndexFile::scan(const float* query, const std::vector<size_t>& lists,
                            const std::function<bool(Label)>& kept, const std::function<qint64(Label)>& idOf,
                            NearestVectors& nearest) const {
    struct Span {
        size_t list;
        size_t first;
        size_t last;
    };
    if (isKeptResident())
        return scanMapped(query, lists, kept, idOf, nearest);
    std::vector<Span> spans;
    for (const size_t list : lists) {
        const size_t size = listSize(list);
        for (size_t first = 0; first < size; first += kVectorsPerScanStep)
            spans.push_back({list, first, std::min(size, first + kVectorsPerScanStep)});
    }
    const size_t threads = std::min<size_t>(
        {spans.size(), kScanThreads, static_cast<size_t>(std::max(1, QThread::idealThreadCount()))});
    while (m_scanBuffers.size() < threads) {
        m_scanBuffers.push_back(std::make_unique_for_overwrite<float[]>(kVectorsPerScanStep * m_width));
        m_labelBuffers.push_back(std::make_unique_for_overwrite<Label[]>(kVectorsPerScanStep));
    }
    std::atomic<size_t> read{0};
    const auto scanSpan = [&](const Span& span, NearestVectors& into, size_t thread) {
        const size_t count = span.last - span.first;
        read += count;
        float* vectors = m_scanBuffers[thread].get();
        Label* labels = m_labelBuffers[thread].get();
        this->read(span.list, span.first, count, vectors, labels);
        for (size_t j = 0; j < count; ++j) {
            if (kept(labels[j]))
                into.consider(squaredL2(query, vectors + j * m_width, m_width), idOf(labels[j]));
        }
    };
    if (threads <= 1) {
        for (const Span& span : spans)
            scanSpan(span, nearest, 0);
        return read;
    }
    // Many spans are read on a few threads at once, each taking the next span
    // as it finishes one; their nearest are merged.
    std::atomic<size_t> next{0};
    std::vector<NearestVectors> found(threads, nearest);
    std::vector<std::exception_ptr> failures(threads);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            try {
                for (size_t i = next++; i < spans.size(); i = next++)
                    scanSpan(spans[i], found[t], t);
            } catch (...) {
                failures[t] = std::current_exception();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    for (const NearestVectors& one : found)
        nearest.merge(one);
    return read;
}

bool SavedIndexFile::isKeptResident() const {
    const auto& mapped = lists();
    return mapped.ptr != nullptr && static_cast<qint64>(mapped.totsize) <= m_residentBytes;
}

size_t SavedIndexFile::scanMapped(const float* query, const std::vector<size_t>& lists,
                                  const std::function<bool(Label)>& kept,
                                  const std::function<qint64(Label)>& idOf, NearestVectors& nearest) const {
    const auto& mapped = this->lists();
    const size_t codeSize = mapped.code_size;
    size_t read = 0;
    for (const size_t list : lists) {
        const auto& one = mapped.lists[list];
        // Where faiss's format puts them: not necessarily aligned for floats or labels.
        const unsigned char* vectors = mapped.ptr + one.offset;
        const unsigned char* labels = vectors + one.size * codeSize;
        for (size_t j = 0; j < one.size; ++j) {
            Label label = 0;
            std::memcpy(&label, labels + j * sizeof(Label), sizeof(label));
            if (kept(label))
                nearest.consider(squaredL2(query, vectors + j * codeSize, m_width), idOf(label));
        }
        read += one.size;
    }
    return read;
}

void SavedIndexFile::releaseMappedPages() const {
    const auto& mapped = lists();
    if (mapped.ptr == nullptr || isKeptResident())
        return;
    // The file's pages stay in the page cache; only this process lets go of them.
    ::madvise(mapped.ptr, mapped.totsize, MADV_DONTNEED);
}

} // namespace kavro
