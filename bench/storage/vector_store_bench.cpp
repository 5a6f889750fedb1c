// The vector store against bare faiss on the same 10,000 random unit vectors
// of width 1536 (1,000 summaries of 10 passages), in CPU time of the whole
// process: the store's worker and scanning threads count as much as the
// caller, and a wait for the scheduler on a busy machine counts not at all.
//   - steady state: VectorDB::search over every document (index in memory,
//     query embedded by a stand-in model) against a bare search of the same
//     kind of index (2 flat lists, both probed) for the 10 nearest, faiss on
//     one thread;
//   - the first search after adding a summary of 20 passages (the addition
//     itself, which puts the vectors into the cached indexes and writes them,
//     is timed on its own);
//   - a full rebuild of the index from the stored JSON embeddings (reading,
//     training, adding, writing the cache file) against bare faiss training
//     and adding the same vectors held in memory, and the reading on its own;
//   - opening a store of that size, and opening it up to its first search.
// The ratios are printed after the table.
//
//   kavro_vector_store_bench [benchmark options]
//   kavro_vector_store_bench --check [--rounds N]
//
// --check measures three ratios N times (3) and holds the worst of them to
// their goals, exiting 1 on a miss: a store search at most 1.1 times a bare
// one; the first search after an addition at most 1 times a steady search of
// the store as it then is, after a pause as long (within the difference two
// steady searches show in the same round, which the check prints); a rebuild
// at most 1.5 times bare training and adding. It first measures known-bad stores, each of which must
// be flagged (exit 2 otherwise): one whose every search also copies every
// stored vector into memory allocated for it, one whose first search after
// each addition does, and a rebuild that trains lists laid out for a large
// library.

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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>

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

// Every thread of the process is counted (the store's worker and scanning threads too).
constexpr int kRepetitions = 5;
BENCHMARK(BM_BareFaissSearch)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_VectorDBSearch)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_FirstSearchAfterAddition)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_AddSummary)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_ReadStoredEmbeddings)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_FullRebuild)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_BareTrainAndAdd)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_OpenStore)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->MeasureProcessCPUTime();
BENCHMARK(BM_OpenStoreAndSearch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->MeasureProcessCPUTime();

// --- The check: the goals held, worst of several rounds, in CPU time. ---

// The CPU time every thread of this process has used, in milliseconds.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double cpuMsOf(const std::function<void()>& work) {
    const double before = processCpuMs();
    work();
    return processCpuMs() - before;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A fresh copy of every stored vector, in memory allocated for it: what a
// search reading its lists through a buffer made for each search costs, the
// known-bad samples' extra work.
void copyEveryVector() {
    const std::vector<float>& vectors = fixture().vectors;
    std::vector<float> copy(vectors.cbegin(), vectors.cend());
    benchmark::DoNotOptimize(copy.data());
}

// What a store does in every search beyond the search itself: nothing, or the known-bad copy.
enum class SearchExtra { none, everySearch, firstAfterAddition };

struct RoundFigures {
    double bareSearch = 0;
    double storeSearch = 0;
    double firstAfterAddition = 0; // median of first / steady, same store state, same pause before
    double steadyAgain = 0;        // median of steady / steady (the round's own noise)
    double rebuild = 0;
    double bareTrainAndAdd = 0;
};

constexpr int kCheckedSearches = 24;
// Medians of 16 pairs moved by 2 % from one round to the next, as much as
// the margin the check allows: one round put the first search 2.0 % over a
// steady one while two steady ones differed by 1.7 %. Over 48 pairs the first
// search came within 1 % of a steady one in each of six rounds.
constexpr int kCheckedAdditions = 48;
constexpr int kCheckedRebuilds = 3;

QString queryText(int q) {
    return QStringLiteral("query %1").arg(q % kQueries);
}

// The searches of one round: bare faiss, a store, and a store's first search after each addition.
void measureSearches(SearchExtra extra, RoundFigures& figures) {
    omp_set_num_threads(1);
    const auto index = bareIndex(fixture().vectors);
    std::vector<float> distances(kNearest);
    std::vector<faiss::Index::idx_t> labels(kNearest);
    bool additionJustMade = false;
    VectorDBOptions options{fixture().folder()};
    if (extra != SearchExtra::none) {
        options.extraSearchWork = [extra, &additionJustMade] {
            if (extra == SearchExtra::everySearch || std::exchange(additionJustMade, false))
                copyEveryVector();
        };
    }
    VectorDB store(fixture().factory, options);
    (void)QCoro::waitFor(store.search(queryText(0), kNearest));

    std::vector<double> bare;
    std::vector<double> steady;
    for (int q = 0; q < kCheckedSearches; ++q) {
        const float* query = fixture().queries.data() + static_cast<size_t>(q % kQueries) * kWidth;
        bare.push_back(cpuMsOf([&] {
            index->search(1, query, kNearest, distances.data(), labels.data());
            benchmark::DoNotOptimize(labels.data());
        }));
        steady.push_back(cpuMsOf([&] { (void)QCoro::waitFor(store.search(queryText(q), kNearest)); }));
    }
    figures.bareSearch = median(bare);
    figures.storeSearch = median(steady);

    // Each first search after an addition against a search after a pause as
    // long as the addition took, without one: the same machine around it (on
    // a shared one, other work takes the caches over while either happens),
    // so what differs is what the addition left the search to do. A second
    // such pair, both without an addition, shows the round's own noise.
    AddedSummaries added(store);
    std::vector<double> first;
    std::vector<double> again;
    const auto search = [&](int q) { (void)QCoro::waitFor(store.search(queryText(q), kNearest)); };
    for (int a = 0; a < kCheckedAdditions; ++a) {
        const auto started = std::chrono::steady_clock::now();
        added.addOne();
        additionJustMade = true;
        const auto pause = std::chrono::steady_clock::now() - started;
        const double firstMs = cpuMsOf([&] { search(a); });
        std::this_thread::sleep_for(pause);
        const double steadyMs = cpuMsOf([&] { search(a); });
        std::this_thread::sleep_for(pause);
        const double steadyAgainMs = cpuMsOf([&] { search(a); });
        first.push_back(firstMs / steadyMs);
        again.push_back(steadyAgainMs / steadyMs);
    }
    figures.firstAfterAddition = median(first);
    figures.steadyAgain = median(again);
}

// Full rebuilds of the saved index, and bare faiss training and adding the same vectors.
void measureRebuilds(const IvfLayout& layout, RoundFigures& figures) {
    std::vector<double> rebuilds;
    std::vector<double> bare;
    const QList<float> query(fixture().queries.cbegin(), fixture().queries.cbegin() + kWidth);
    for (int r = 0; r < kCheckedRebuilds; ++r) {
        MagnitudeDatabase db(kWidth, fixture().folder(), false, layout);
        db.deleteIndexCache(std::nullopt);
        rebuilds.push_back(cpuMsOf([&] { benchmark::DoNotOptimize(db.searchContents(query, 1)); }));
        bare.push_back(cpuMsOf([&] { benchmark::DoNotOptimize(bareIndex(fixture().vectors).get()); }));
    }
    figures.rebuild = median(rebuilds);
    figures.bareTrainAndAdd = median(bare);
    // Back to the saved index every other measurement reads.
    MagnitudeDatabase db(kWidth, fixture().folder());
    db.deleteIndexCache(std::nullopt);
    (void)db.searchContents(query, 1);
}

struct Goals {
    static constexpr double kSearch = 1.1;
    static constexpr double kFirstAfterAddition = 1.0;
    static constexpr double kRebuild = 1.5;
};

double searchRatio(const RoundFigures& f) {
    return f.storeSearch / f.bareSearch;
}
double rebuildRatio(const RoundFigures& f) {
    return f.rebuild / f.bareTrainAndAdd;
}
// Two searches doing the same work differ by the round's noise: the first
// after an addition is held to a steady one within that.
double firstAfterAdditionAllowance(const RoundFigures& f) {
    return Goals::kFirstAfterAddition + std::abs(f.steadyAgain - 1.0);
}

int runCheck(int rounds) {
    std::printf("Known-bad samples (each must be flagged):\n");
    RoundFigures copying;
    measureSearches(SearchExtra::everySearch, copying);
    RoundFigures firstCopying;
    measureSearches(SearchExtra::firstAfterAddition, firstCopying);
    RoundFigures largeLayout;
    IvfLayout trainsManyLists;
    trainsManyLists.exactScanBytes = 0;
    measureRebuilds(trainsManyLists, largeLayout);
    const bool searchFlagged = searchRatio(copying) > Goals::kSearch;
    const bool firstFlagged = firstCopying.firstAfterAddition > firstAfterAdditionAllowance(firstCopying);
    const bool rebuildFlagged = rebuildRatio(largeLayout) > Goals::kRebuild;
    std::printf("  every search copies every vector:         store/bare %.2fx -> %s\n", searchRatio(copying),
                searchFlagged ? "flagged" : "NOT flagged");
    std::printf("  first search after an addition copies:    first/steady %.2fx -> %s\n",
                firstCopying.firstAfterAddition, firstFlagged ? "flagged" : "NOT flagged");
    std::printf("  rebuild trains lists for a large library: rebuild/bare %.2fx -> %s\n",
                rebuildRatio(largeLayout), rebuildFlagged ? "flagged" : "NOT flagged");
    if (!searchFlagged || !firstFlagged || !rebuildFlagged) {
        std::printf("the check passes a known-bad sample\n");
        return 2;
    }

    double worstSearch = 0;
    double worstFirst = 0;
    double worstFirstOver = -1e9;
    double worstRebuild = 0;
    for (int round = 1; round <= rounds; ++round) {
        RoundFigures f;
        measureSearches(SearchExtra::none, f);
        measureRebuilds(IvfLayout{}, f);
        std::printf(
            "round %d, CPU ms: store search %.2f / bare %.2f = %.2fx; first after an addition / steady "
            "%.3fx (steady / steady %.3fx); rebuild %.1f / bare train+add %.1f = %.2fx\n",
            round, f.storeSearch, f.bareSearch, searchRatio(f), f.firstAfterAddition, f.steadyAgain,
            f.rebuild, f.bareTrainAndAdd, rebuildRatio(f));
        worstSearch = std::max(worstSearch, searchRatio(f));
        worstRebuild = std::max(worstRebuild, rebuildRatio(f));
        // The worst is the round furthest past what it allows.
        const double over = f.firstAfterAddition - firstAfterAdditionAllowance(f);
        if (over > worstFirstOver) {
            worstFirstOver = over;
            worstFirst = f.firstAfterAddition;
        }
    }
    const bool searchMet = worstSearch <= Goals::kSearch;
    const bool firstMet = worstFirstOver <= 0;
    const bool rebuildMet = worstRebuild <= Goals::kRebuild;
    std::printf("worst of %d rounds: store search / bare faiss %.2fx (goal %.1fx: %s); first search after an "
                "addition / steady %.3fx (goal %.1fx within the round's noise: %s); rebuild / bare train+add "
                "%.2fx (goal %.1fx: %s)\n",
                rounds, worstSearch, Goals::kSearch, searchMet ? "met" : "NOT met", worstFirst,
                Goals::kFirstAfterAddition, firstMet ? "met" : "NOT met", worstRebuild, Goals::kRebuild,
                rebuildMet ? "met" : "NOT met");
    return searchMet && firstMet && rebuildMet ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 3;
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0)
            check = true;
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    if (check) {
        (void)fixture();
        return runCheck(rounds);
    }
    benchmark::Initialize(&argc, argv);
    (void)fixture();
    // Goals for a glance; --check holds them, with known-bad samples and worst of several rounds.
    bench::RatioReporter reporter(
        {
            {"first search after a 20-passage addition / store search", "BM_FirstSearchAfterAddition",
             "BM_VectorDBSearch", Goals::kFirstAfterAddition},
            {"full rebuild (10,000 x 1536) / bare faiss train+add", "BM_FullRebuild", "BM_BareTrainAndAdd",
             Goals::kRebuild},
            {"store search / bare faiss search (10,000 x 1536)", "BM_VectorDBSearch", "BM_BareFaissSearch",
             Goals::kSearch},
            {"20-passage addition / store search", "BM_AddSummary", "BM_VectorDBSearch"},
            {"reading the stored embeddings / full rebuild", "BM_ReadStoredEmbeddings", "BM_FullRebuild"},
        },
        bench::RatioReporter::Clock::cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
