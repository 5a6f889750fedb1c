// The vector store against bare faiss on the same 10,000 random unit vectors
// of width 1536 (1,000 summaries of 10 passages):
//   - steady state: VectorDB::search over every document (index in memory,
//     query embedded by a stand-in model) against a bare search of the same
//     kind of index (2 flat lists, both probed) for the 10 nearest;
//   - the first search after one addition, which rebuilds the index, with its
//     parts: reading the stored JSON embeddings, and training + adding + writing;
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

std::vector<float> randomUnitVectors(std::mt19937& random, int count) {
    std::normal_distribution<float> normal;
    std::vector<float> vectors(static_cast<size_t>(count) * kWidth);
    for (float& value : vectors)
        value = normal(random);
    faiss::fvec_renorm_L2(kWidth, static_cast<size_t>(count), vectors.data());
    return vectors;
}

// Stands in for the embedding model: "query <i>" is the i-th query vector,
// any other text a fresh random unit vector.
class StandInModel final : public LanguageModel {
public:
    explicit StandInModel(std::vector<float> queries)
        : m_queries(std::move(queries)) {}

    QString name() const override { return QStringLiteral("Stand-in"); }
    int contextLimit() const override { return 8192; }
    QCoro::Task<QString> generateResponse(QString, int, ChunkTokenCallback) override { co_return QString(); }
    QCoro::Task<QString> generateResponse(QString, TokenCallback) override { co_return QString(); }

    QCoro::Task<QList<EmbeddedChunk>> getEmbeddings(QString text, int) override {
        QList<double> vector;
        vector.reserve(kWidth);
        if (text.startsWith(QLatin1String("query "))) {
            const auto offset = static_cast<size_t>(text.mid(6).toInt()) * kWidth;
            for (int i = 0; i < kWidth; ++i)
                vector.append(m_queries[offset + static_cast<size_t>(i)]);
        } else {
            for (const float value : randomUnitVectors(m_random, 1))
                vector.append(value);
        }
        co_return QList<EmbeddedChunk>{{text, vector}};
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

// One addition (not timed), then the search that rebuilds the index.
void BM_FirstSearchAfterAddition(benchmark::State& state) {
    VectorDB store(fixture().factory, VectorDBOptions{fixture().folder()});
    (void)QCoro::waitFor(store.search(QStringLiteral("query 0"), kNearest));
    QStringList added;
    for (auto _ : state) {
        state.PauseTiming();
        const QString id = QStringLiteral("BENCH-ADDED-%1").arg(added.size());
        Summary summary;
        summary.setId(id);
        QCoro::waitFor(store.addSummary(summary, QStringLiteral("an added passage")));
        added.append(id);
        state.ResumeTiming();
        const QStringList found = QCoro::waitFor(store.search(QStringLiteral("query 1"), kNearest));
        if (found.size() != kNearest)
            state.SkipWithError("wrong result count");
    }
    // The loop's timing has ended.
    for (const QString& id : std::as_const(added))
        QCoro::waitFor(store.deleteSummary(id));
}

// The part of a rebuild that reads every stored embedding as JSON text.
void BM_ReadStoredEmbeddings(benchmark::State& state) {
    SqliteConnection db(
        QDir(fixture().folder()).filePath(QString::fromLatin1(MagnitudeDatabase::kDatabaseFileName)));
    for (auto _ : state) {
        auto select = db.prepare(R"(SELECT "id", "embedding" FROM "documents" ORDER BY "id")");
        std::vector<float> vectors;
        vectors.reserve(static_cast<size_t>(kDocuments) * kWidth);
        while (select.step())
            (void)MagnitudeDatabase::appendEmbedding(select.columnText(1), vectors);
        benchmark::DoNotOptimize(vectors.data());
    }
}

// For comparison with the rest of a rebuild: bare faiss training, adding and
// writing the same kind of index file.
void BM_TrainAddAndWriteIndex(benchmark::State& state) {
    omp_set_num_threads(1);
    const QString path = QDir(fixture().folder()).filePath(QStringLiteral("bench-index"));
    for (auto _ : state) {
        const auto index = bareIndex(fixture().vectors);
        faiss::write_index(index.get(), QFile::encodeName(path).constData());
    }
    QFile::remove(path);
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
BENCHMARK(BM_ReadStoredEmbeddings)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_TrainAddAndWriteIndex)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(BM_OpenStoreAndSearch)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    (void)fixture();
    bench::RatioReporter reporter({
        {"store search / bare faiss search (10,000 x 1536)", "BM_VectorDBSearch", "BM_BareFaissSearch", 1.3},
        {"first search after an addition / bare faiss search", "BM_FirstSearchAfterAddition",
         "BM_BareFaissSearch"},
        {"JSON read / first search after an addition", "BM_ReadStoredEmbeddings",
         "BM_FirstSearchAfterAddition"},
        {"bare train+add+write / first search after addition", "BM_TrainAddAndWriteIndex",
         "BM_FirstSearchAfterAddition"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
