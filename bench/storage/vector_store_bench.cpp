// The vector store against bare faiss on the same 10,000 random unit vectors
// of width 1536 (1,000 summaries of 10 passages):
//   - steady state: VectorDB::search over every document (index in memory,
//     query embedded by a stand-in model) against a bare search of the same
//     kind of index (2 flat lists, both probed) for the 10 nearest;
//   - the first search after adding a summary of 20 passages (the addition
//     itself, which puts the vectors into the cached indexes and writes them,
//     is timed on its own);
//   - a full rebuild of the index from the stored JSON embeddings (reading,
//     training, adding, writing the cache file) against bare faiss training
//     and adding the same vectors held in memory, and the reading on its own;
//   - opening a store of that size, and opening it up to its first search.
// The ratios are printed after the table.

#include "llm/language_model.h"
#include "llm/language_model_factory.h"
#include "storage/data_expressible_value.h"
#include "storage/magnitude_database.h"
#include "storage/sqlite_connection.h"
#include "storage/vector_db.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <faiss/IndexFlat.h>
#include <faiss/IndexIVFFlat.h>
#include <faiss/impl/io.h>
#include <faiss/index_io.h>
#include <faiss/utils/distances.h>
#include <omp.h>

#include "storage/embedding_matrix_reader.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <random>

using namespace kavro;

namespace {

constexpr int kWidth = 1536;
constexpr int kSummaries = 1'000;
constexpr int kPassagesPerSummary = 10;
constexpr int kDocuments = kSummaries * kPassagesPerSummary;
constexpr int kNearest = 10;
constexpr int kQueries = 16;
constexpr int kAddedPassages = 20;

std::vector<float> randomUnitVectors(std::mt19937& random, int count) {
    std::normal_distribution<float> normal;
    std::vector<float> vectors(static_cast<size_t>(count) * kWidth);
    for (float& value : vectors)
        value = normal(random);
    faiss::fvec_renorm_L2(kWidth, static_cast<size_t>(count), vectors.data());
    return vectors;
}

// Stands in for the embedding model: "query <i>" is the i-th query vector,
// any other line a fresh random unit vector (one chunk per line).
class StandInModel final : public LanguageModel {
public:
    explicit StandInModel(std::vector<float> queries)
        : m_queries(std::move(queries)) {}

    QString name() const override { return QStringLiteral("Stand-in"); }
    int contextLimit() const override { return 8192; }
    QCoro::Task<QString> generateResponse(QString, int, ChunkTokenCallback) override { co_return QString(); }
    QCoro::Task<QString> generateResponse(QString, TokenCallback) override { co_return QString(); }

    QCoro::Task<QList<EmbeddedChunk>> getEmbeddings(QString text, int) override {
        QList<EmbeddedChunk> chunks;
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QList<double> vector;
            vector.reserve(kWidth);
            if (line.startsWith(QLatin1String("query "))) {
                const auto offset = static_cast<size_t>(line.mid(6).toInt()) * kWidth;
                for (int i = 0; i < kWidth; ++i)
                    vector.append(m_queries[offset + static_cast<size_t>(i)]);
            } else {
                for (const float value : randomUnitVectors(m_random, 1))
                    vector.append(value);
            }
            chunks.append({line, vector});
        }
        co_return chunks;
    }

private:
    std::vector<float> m_queries;
    std::mt19937 m_random{99};
};

class StandInFactory final : public LanguageModelFactory {
public:
    explicit StandInFactory(std::shared_ptr<LanguageModel> model)
        : m_model(std::move(model)) {}
    std::shared_ptr<LanguageModel> makeLanguageModel(QString, QString) const override { return m_model; }
    std::shared_ptr<LanguageModel> makeLanguageModel(QString) const override { return m_model; }
    std::shared_ptr<LanguageModel> makeLanguageModel() const override { return m_model; }

private:
    std::shared_ptr<LanguageModel> m_model;
};

// The store every benchmark reads: made once per run, rows written as the
// engine writes them (normalised, JSON text), in one transaction.
struct Fixture {
    QTemporaryDir dir;
    std::vector<float> vectors;
    std::vector<float> queries;
    std::shared_ptr<StandInFactory> factory;

    Fixture() {
        std::mt19937 random(20241213);
        vectors = randomUnitVectors(random, kDocuments);
        queries = randomUnitVectors(random, kQueries);
        factory = std::make_shared<StandInFactory>(std::make_shared<StandInModel>(queries));
        { MagnitudeDatabase schema(kWidth, dir.path()); }
        SqliteConnection db(
            QDir(dir.path()).filePath(QString::fromLatin1(MagnitudeDatabase::kDatabaseFileName)));
        SqliteTransaction transaction(db);
        auto collection = db.prepare(R"(INSERT INTO "collections" ("id", "name") VALUES (?, ?))");
        auto document = db.prepare(
            R"(INSERT INTO "documents" ("id", "content", "embedding", "collection") VALUES (?, ?, ?, ?))");
        for (int s = 0; s < kSummaries; ++s) {
            collection.reset();
            collection.bindInt64(1, s + 1);
            collection.bindText(2, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            collection.run();
            for (int p = 0; p < kPassagesPerSummary; ++p) {
                const int row = s * kPassagesPerSummary + p;
                const float* begin = vectors.data() + static_cast<size_t>(row) * kWidth;
                document.reset();
                document.bindInt64(1, row + 1);
                document.bindText(
                    2, QStringLiteral("Passage %1 of summary %2, a sentence or two of text.").arg(p).arg(s));
                document.bindUtf8Text(3, encodeJSONValue(QList<float>(begin, begin + kWidth)));
                document.bindInt64(4, s + 1);
                document.run();
            }
        }
        transaction.commit();
    }

    [[nodiscard]] QString folder() const { return dir.path(); }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

std::unique_ptr<faiss::IndexIVFFlat> bareIndex(const std::vector<float>& vectors) {
    auto ivf = std::make_unique<faiss::IndexIVFFlat>(new faiss::IndexFlatL2(kWidth), kWidth, 2);
    ivf->own_fields = true;
    ivf->cp.min_points_per_centroid = 1;
    const auto n = static_cast<faiss::Index::idx_t>(vectors.size() / kWidth);
    ivf->train(n, vectors.data());
    ivf->add(n, vectors.data());
    ivf->nprobe = ivf->nlist;
    return ivf;
}

void BM_BareFaissSearch(benchmark::State& state) {
    omp_set_num_threads(1);
    const auto index = bareIndex(fixture().vectors);
    std::vector<float> distances(kNearest);
    std::vector<faiss::Index::idx_t> labels(kNearest);
    int q = 0;
    for (auto _ : state) {
        index->search(1, fixture().queries.data() + static_cast<size_t>(q) * kWidth, kNearest,
                      distances.data(), labels.data());
        benchmark::DoNotOptimize(labels.data());
        q = (q + 1) % kQueries;
    }
}

void BM_VectorDBSearch(benchmark::State& state) {
    VectorDB store(fixture().factory, VectorDBOptions{fixture().folder()});
    if (QCoro::waitFor(store.search(QStringLiteral("query 0"), kNearest)).size() != kNearest)
        state.SkipWithError("wrong result count");
    int q = 0;
    for (auto _ : state) {
        const QStringList found = QCoro::waitFor(store.search(QStringLiteral("query %1").arg(q), kNearest));
        benchmark::DoNotOptimize(found.constData());
        q = (q + 1) % kQueries;
    }
}

QString summaryText() {
    QStringList passages;
    for (int p = 0; p < kAddedPassages; ++p)
        passages.append(QStringLiteral("Added passage %1, a sentence or two of text.").arg(p));
    return passages.join(QLatin1Char('\n'));
}

// Adds summaries of 20 passages to the store and deletes them again once the
// timing has ended, so every benchmark sees the same 10,000 documents.
class AddedSummaries {
public:
    explicit AddedSummaries(VectorDB& store)
        : m_store(store) {}
    ~AddedSummaries() {
        for (const QString& id : std::as_const(m_ids))
            QCoro::waitFor(m_store.deleteSummary(id));
    }
    AddedSummaries(const AddedSummaries&) = delete;
    AddedSummaries& operator=(const AddedSummaries&) = delete;

    void addOne() {
        const QString id = QStringLiteral("BENCH-ADDED-%1").arg(m_ids.size());
        Summary summary;
        summary.setId(id);
        QCoro::waitFor(m_store.addSummary(summary, summaryText()));
        m_ids.append(id);
    }

private:
    VectorDB& m_store;
    QStringList m_ids;
};

// One addition of a 20-passage summary (not timed), then the first search.
void BM_FirstSearchAfterAddition(benchmark::State& state) {
    VectorDB store(fixture().factory, VectorDBOptions{fixture().folder()});
    (void)QCoro::waitFor(store.search(QStringLiteral("query 0"), kNearest));
    AddedSummaries added(store);
    int q = 0;
    for (auto _ : state) {
        state.PauseTiming();
        added.addOne();
        state.ResumeTiming();
        const QStringList found = QCoro::waitFor(store.search(QStringLiteral("query %1").arg(q), kNearest));
        if (found.size() != kNearest)
            state.SkipWithError("wrong result count");
        q = (q + 1) % kQueries;
    }
}

// The addition itself: embedding (stand-in), storing 20 documents, adding
// them to both cached indexes and writing both files.
void BM_AddSummary(benchmark::State& state) {
    VectorDB store(fixture().factory, VectorDBOptions{fixture().folder()});
    (void)QCoro::waitFor(store.search(QStringLiteral("query 0"), kNearest));
    AddedSummaries added(store);
    for (auto _ : state)
        added.addOne();
}

// Reading every stored embedding into the matrix a rebuild trains on.
void BM_ReadStoredEmbeddings(benchmark::State& state) {
    SqliteConnection db(
        QDir(fixture().folder()).filePath(QString::fromLatin1(MagnitudeDatabase::kDatabaseFileName)));
    for (auto _ : state) {
        auto select = db.prepare(R"(SELECT "id", "embedding" FROM "documents" ORDER BY "id")");
        EmbeddingMatrixReader reader(kWidth);
        const EmbeddingMatrix matrix = reader.read(select, kDocuments);
        if (matrix.rows() != kDocuments)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(matrix.vectors.get());
    }
}

// The whole rebuild, as the first search on a store without a usable cache
// does it: reading, training, adding, writing the cache file.
void BM_FullRebuild(benchmark::State& state) {
    MagnitudeDatabase db(kWidth, fixture().folder());
    for (auto _ : state) {
        state.PauseTiming();
        db.deleteIndexCache(std::nullopt);
        state.ResumeTiming();
        const QStringList found = db.searchContents(
            QList<float>(fixture().queries.cbegin(), fixture().queries.cbegin() + kWidth), 1);
        if (found.size() != 1 || db.allIndexCounters().rebuilds < 1)
            state.SkipWithError("no rebuild");
    }
}

// Bare faiss: training and adding the same vectors, held in memory.
void BM_BareTrainAndAdd(benchmark::State& state) {
    omp_set_num_threads(1);
    for (auto _ : state) {
        const auto index = bareIndex(fixture().vectors);
        benchmark::DoNotOptimize(index.get());
    }
}

// From creating the store until its start-up work (migration check, opening,
// the check of older embeddings) is done.
void BM_OpenStore(benchmark::State& state) {
    for (auto _ : state) {
        VectorDB store(fixture().factory, VectorDBOptions{fixture().folder()});
        if (QCoro::waitFor(store.vectorDimensions()) != kWidth)
            state.SkipWithError("wrong width");
    }
}

// Opening, then the first search, which reads the cached index file.
void BM_OpenStoreAndSearch(benchmark::State& state) {
    {
        VectorDB warm(fixture().factory, VectorDBOptions{fixture().folder()});
        (void)QCoro::waitFor(warm.search(QStringLiteral("query 0"), kNearest));
    }
    for (auto _ : state) {
        VectorDB store(fixture().factory, VectorDBOptions{fixture().folder()});
        if (QCoro::waitFor(store.search(QStringLiteral("query 2"), kNearest)).size() != kNearest)
            state.SkipWithError("wrong result count");
    }
}

constexpr int kRepetitions = 5;
BENCHMARK(BM_BareFaissSearch)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_VectorDBSearch)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_FirstSearchAfterAddition)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_AddSummary)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_ReadStoredEmbeddings)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_BareTrainAndAdd)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_OpenStoreAndSearch)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    (void)fixture();
    bench::RatioReporter reporter({
        {"first search after a 20-passage addition / store search", "BM_FirstSearchAfterAddition",
         "BM_VectorDBSearch", 3.0},
        {"full rebuild (10,000 x 1536) / bare faiss train+add", "BM_FullRebuild", "BM_BareTrainAndAdd", 2.0},
        {"store search / bare faiss search (10,000 x 1536)", "BM_VectorDBSearch", "BM_BareFaissSearch", 1.3},
        {"20-passage addition / store search", "BM_AddSummary", "BM_VectorDBSearch"},
        {"reading the stored embeddings / full rebuild", "BM_ReadStoredEmbeddings", "BM_FullRebuild"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
