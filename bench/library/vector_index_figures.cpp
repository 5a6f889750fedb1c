#include "vector_index_figures.h"

#include "stand_in_model.h"

#include "storage/index_description.h"
#include "storage/magnitude_database.h"

#include <faiss/IndexIVFFlat.h>
#include <faiss/index_io.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace kavro::bench {

namespace {

// Queries the chat figures are measured on, and the k of the recall figures.
constexpr int kQueries = 40;
constexpr int kChatK = 3;
constexpr int kRecallK = 10;

QList<float> queryOf(int query) {
    const std::vector<float> vector = queryVector(query);
    return {vector.cbegin(), vector.cend()};
}

// Bytes this process has had read from storage (not from the page cache).
qint64 storageBytesRead() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("read_bytes:"))
            return line.mid(11).trimmed().toLongLong();
    }
    return 0;
}

double megabytes(qint64 bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

double memoryFigure(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(static_cast<qsizetype>(qstrlen(field))).trimmed().split(' ').first().toDouble() /
                   1024.0;
    }
    return 0;
}

// Starts the peak of resident memory afresh from what is resident now.
void resetPeakMemory() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

QString cacheFile(const QString& folder, const char* name) {
    return QDir(folder).filePath(QString::fromLatin1(MagnitudeDatabase::kIndexCacheFolderName) +
                                 QLatin1Char('/') + QString::fromLatin1(name));
}

// The ids of the k nearest saved documents of each query, by faiss's own
// search over every list of the saved file.
std::vector<std::vector<qint64>> exactNearest(const QString& folder, int k) {
    std::unique_ptr<faiss::Index> read(faiss::read_index(
        QFile::encodeName(cacheFile(folder, MagnitudeDatabase::kAllIndexFileName)).constData(),
        faiss::IO_FLAG_MMAP));
    auto* index = dynamic_cast<faiss::IndexIVFFlat*>(read.get());
    const auto ids = SavedIDs::read(cacheFile(folder, MagnitudeDatabase::kAllIndexIDsFileName));
    std::vector<std::vector<qint64>> nearest;
    if (index == nullptr || !ids)
        return nearest;
    index->nprobe = index->nlist;
    std::vector<float> queries;
    for (int query = 0; query < kQueries; ++query) {
        const std::vector<float> vector = queryVector(query);
        queries.insert(queries.end(), vector.cbegin(), vector.cend());
    }
    std::vector<float> distances(static_cast<size_t>(kQueries * k));
    std::vector<faiss::Index::idx_t> labels(static_cast<size_t>(kQueries * k));
    index->search(kQueries, queries.data(), k, distances.data(), labels.data());
    for (int query = 0; query < kQueries; ++query) {
        std::vector<qint64> found;
        for (int i = 0; i < k; ++i) {
            const auto label = labels[static_cast<size_t>(query * k + i)];
            if (label >= 0 && static_cast<size_t>(label) < ids->saved.size())
                found.push_back(ids->saved[static_cast<size_t>(label)]);
        }
        nearest.push_back(std::move(found));
    }
    return nearest;
}

double recall(const std::vector<std::vector<qint64>>& found, const std::vector<std::vector<qint64>>& exact,
              int k) {
    size_t hits = 0;
    size_t wanted = 0;
    for (size_t query = 0; query < exact.size() && query < found.size(); ++query) {
        const std::set<qint64> truth(exact[query].cbegin(),
                                     exact[query].cbegin() + std::min<size_t>(k, exact[query].size()));
        wanted += truth.size();
        for (size_t i = 0; i < found[query].size() && i < static_cast<size_t>(k); ++i)
            hits += truth.count(found[query][i]);
    }
    return wanted == 0 ? 0 : static_cast<double>(hits) / static_cast<double>(wanted);
}

} // namespace

int measureChatIndex(const QString& folder, const FigurePrinter& print,
                     const PageCacheDropper& dropFromPageCache) {
    const qint64 fileSize = QFileInfo(cacheFile(folder, MagnitudeDatabase::kAllIndexFileName)).size();
    print("indexFile", megabytes(fileSize), "MB", "saved vector index on disk");
    std::vector<std::vector<qint64>> found3;
    std::vector<std::vector<qint64>> found10;
    std::vector<double> bytes;
    {
        MagnitudeDatabase engine(kWidth, folder);
        dropFromPageCache(folder);
        qint64 before = storageBytesRead();
        QElapsedTimer first;
        first.start();
        (void)engine.searchContents(queryOf(0), kChatK);
        print("chatEngineFirst", static_cast<double>(first.nsecsElapsed()) / 1e6, "ms",
              "first chat search, cold, the saved index opened by it (engine alone)");
        print("chatBytesFirst", megabytes(storageBytesRead() - before), "MB",
              "read from storage by the first chat search (cold)");
        for (int query = 0; query < kQueries; ++query) {
            dropFromPageCache(folder);
            before = storageBytesRead();
            (void)engine.searchContents(queryOf(query), kChatK);
            bytes.push_back(megabytes(storageBytesRead() - before));
        }
        const double worst = *std::max_element(bytes.cbegin(), bytes.cend());
        std::sort(bytes.begin(), bytes.end());
        print("chatBytes", bytes[bytes.size() / 2], "MB",
              "read from storage by a later chat search (cold, median)");
        print("chatBytesWorst", worst, "MB", "  the most any of them read");
        print("chatShare", 100.0 * worst / std::max(megabytes(fileSize), 1e-9), "%",
              "  as a share of the saved index");
        for (int query = 0; query < kQueries; ++query) {
            std::vector<qint64> ids3;
            for (const auto& document : engine.search(queryOf(query), kChatK))
                ids3.push_back(document.id);
            found3.push_back(std::move(ids3));
            std::vector<qint64> ids10;
            for (const auto& document : engine.search(queryOf(query), kRecallK))
                ids10.push_back(document.id);
            found10.push_back(std::move(ids10));
        }
        const auto layout = engine.allIndexLayout();
        print("indexLists", layout ? static_cast<double>(layout->lists) : 0, "", "lists of the saved index");
        print("indexProbes", layout ? static_cast<double>(layout->probes) : 0, "", "lists a search reads");
    }
    const auto exact = exactNearest(folder, kRecallK);
    if (exact.empty()) {
        std::fprintf(stderr, "the saved index could not be read for the exact search\n");
        return 1;
    }
    const double recall3 = recall(found3, exact, kChatK);
    print("recall3", recall3, "", "recall@3 of a chat search against the exact search");
    print("recallMiss3", 100 * (1 - recall3), "%", "  exact nearest passages it misses");
    print("recall10", recall(found10, exact, kRecallK), "", "recall@10 against the exact search");
    return 0;
}

int measureIndexRewrite(const QString& folder, const FigurePrinter& print) {
    MagnitudeDatabase engine(kWidth, folder);
    (void)engine.searchContents(queryOf(0), 1);
    resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    engine.retrainIndex();
    print("rewrite", static_cast<double>(timer.nsecsElapsed()) / 1e9, "s",
          "deferred rewrite of the saved index (lists trained again)");
    print("rewritePeak", memoryFigure("VmHWM:"), "MB", "  peak resident memory");

    // A full rebuild: the saved files gone, the next search rebuilds them from the stored embeddings.
    for (const char* name : {MagnitudeDatabase::kAllIndexMetadataFileName,
                             MagnitudeDatabase::kAllIndexFileName, MagnitudeDatabase::kAllIndexIDsFileName})
        QFile::remove(cacheFile(folder, name));
    MagnitudeDatabase fresh(kWidth, folder);
    resetPeakMemory();
    timer.restart();
    (void)fresh.searchContents(queryOf(0), 1);
    print("rebuild", static_cast<double>(timer.nsecsElapsed()) / 1e9, "s",
          "full rebuild of the saved index from the stored embeddings");
    print("rebuildPeak", memoryFigure("VmHWM:"), "MB", "  peak resident memory");
    return 0;
}

} // namespace kavro::bench
