// The saved index of all documents laid out for its library: past the size
// where every list is read, a search reads only the lists probed for its
// query (counted, not timed), those lists are few on a library with topics,
// and the answers still hold at least 95% of the exact nearest neighbours,
// also on a library without any structure, where the calibration has to
// probe more; a file laid out for a smaller library is taken as it is and laid
// out again by the next write.

#include "storage/ivf_layout.h"
#include "storage/magnitude_database.h"
#include "storage/nearest_vectors.h"
#include "storage/saved_index_file.h"

#include "storage_test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <faiss/IndexFlat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <set>

using namespace kavro;
using kavro::test::RawDatabase;

namespace vector_index_layout {

constexpr qint64 kWidth = 16;
constexpr int kQueries = 30;
constexpr int kK = 10;
// The lists of a saved index of 2,400 documents: 4 sqrt(2400).
constexpr size_t kListsOf2400 = 196;

QList<float> normalised(QList<float> vector) {
    double sum = 0;
    for (const float value : vector)
        sum += static_cast<double>(value) * value;
    const auto norm = static_cast<float>(std::sqrt(sum));
    for (float& value : vector)
        value /= norm;
    return vector;
}

QList<float> gaussian(std::mt19937& random, float scale = 1.0F) {
    std::normal_distribution<float> normal(0.0F, scale);
    QList<float> vector(kWidth);
    for (float& value : vector)
        value = normal(random);
    return vector;
}

// A vector near `centre`: the centre plus noise of the given spread.
QList<float> near(const QList<float>& centre, std::mt19937& random, float spread) {
    QList<float> vector = gaussian(random, spread);
    for (qsizetype i = 0; i < kWidth; ++i)
        vector[i] += centre[i];
    return normalised(vector);
}

// Libraries of 2,400 documents: one of 60 topics with 40 documents each, and one of plain noise.
struct Library {
    const char* name;
    std::function<std::vector<QList<float>>(std::mt19937&)> documents;
};

std::vector<QList<float>> topics(std::mt19937& random) {
    std::vector<QList<float>> documents;
    for (int topic = 0; topic < 60; ++topic) {
        const QList<float> centre = normalised(gaussian(random));
        for (int i = 0; i < 40; ++i)
            documents.push_back(near(centre, random, 0.08F));
    }
    return documents;
}

std::vector<QList<float>> noise(std::mt19937& random) {
    std::vector<QList<float>> documents;
    for (int i = 0; i < 2400; ++i)
        documents.push_back(normalised(gaussian(random)));
    return documents;
}

// The ids of the k documents nearest to `query`, from the stored rows, read with Qt's JSON reader.
std::vector<qint64> exactNearest(const QString& folder, const QList<float>& query, int k) {
    RawDatabase raw(QDir(folder).filePath(QString::fromLatin1(MagnitudeDatabase::kDatabaseFileName)));
    std::vector<std::pair<double, qint64>> distances;
    for (const QVariantList& row : raw.rows(QStringLiteral(R"(SELECT "id", "embedding" FROM "documents")"))) {
        const QJsonArray vector = QJsonDocument::fromJson(row[1].toByteArray()).array();
        double distance = 0;
        for (qsizetype i = 0; i < kWidth; ++i)
            distance += std::pow(vector[i].toDouble() - query[i], 2);
        distances.emplace_back(distance, row[0].toLongLong());
    }
    std::sort(distances.begin(), distances.end());
    std::vector<qint64> ids;
    for (int i = 0; i < k && i < static_cast<int>(distances.size()); ++i)
        ids.push_back(distances[static_cast<size_t>(i)].second);
    return ids;
}

// A layout that gives even a small test library its lists.
IvfLayout listsForAnySize() {
    IvfLayout layout;
    layout.exactScanBytes = 0;
    return layout;
}

void fill(MagnitudeDatabase& db, const std::vector<QList<float>>& documents) {
    const auto collection = db.createCollection(QStringLiteral("library"));
    QList<MagnitudeDatabase::NewDocument> batch;
    for (size_t i = 0; i < documents.size(); ++i)
        batch.append({QStringLiteral("passage %1").arg(i), documents[i]});
    db.addDocuments(batch, collection);
}

// Queries near stored documents, as a question about a passage lies near it.
std::vector<QList<float>> queriesNear(const std::vector<QList<float>>& documents, float spread) {
    std::mt19937 random(31);
    std::vector<QList<float>> queries;
    for (int q = 0; q < kQueries; ++q)
        queries.push_back(near(documents[static_cast<size_t>(q * 79) % documents.size()], random, spread));
    return queries;
}

class SearchedLists : public ::testing::TestWithParam<Library> {
protected:
    QTemporaryDir m_dir;
};

TEST_P(SearchedLists, ASearchReadsOnlyItsProbedListsAndFindsNearlyAllExactNeighbours) {
    std::mt19937 random(5);
    const std::vector<QList<float>> documents = GetParam().documents(random);
    MagnitudeDatabase db(kWidth, m_dir.path(), false, listsForAnySize());
    fill(db, documents);
    (void)db.search(documents.front(), 1); // builds the saved file
    const auto layout = db.allIndexLayout();
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->lists, kListsOf2400);
    ASSERT_GE(layout->probes, 1U);

    // The most a search may read: the probed number of the largest lists.
    std::vector<size_t> sizes = layout->listSizes;
    std::sort(sizes.rbegin(), sizes.rend());
    const auto mostRead = static_cast<qint64>(std::accumulate(
        sizes.cbegin(), sizes.cbegin() + static_cast<std::ptrdiff_t>(layout->probes), size_t(0)));

    size_t hits = 0;
    const auto queries = queriesNear(documents, 0.05F);
    for (const QList<float>& query : queries) {
        const auto before = db.allIndexCounters();
        const auto found = db.search(query, kK);
        const auto after = db.allIndexCounters();
        EXPECT_EQ(after.listsSearched - before.listsSearched, static_cast<qint64>(layout->probes));
        EXPECT_LE(after.vectorsSearched - before.vectorsSearched, mostRead);
        const std::vector<qint64> exact = exactNearest(m_dir.path(), query, kK);
        const std::set<qint64> truth(exact.cbegin(), exact.cend());
        for (const auto& document : found)
            hits += truth.count(document.id);
    }
    EXPECT_GE(static_cast<double>(hits) / (kQueries * kK), 0.95)
        << GetParam().name << " probes " << layout->probes << " of " << layout->lists;
    if (std::string(GetParam().name) == "Topics") {
        EXPECT_LE(layout->probes * 4, layout->lists) << "a library of topics needs few lists per search";
    }
}

// The lists a search reads are the ones whose centroids are nearest its
// query, as faiss's own search of the centroids finds them.
TEST(SavedIndexLayout, ASearchProbesTheListsNearestItsQuery) {
    QTemporaryDir dir;
    std::mt19937 random(17);
    const std::vector<QList<float>> documents = noise(random);
    {
        MagnitudeDatabase db(kWidth, dir.path(), false, listsForAnySize());
        fill(db, documents);
        (void)db.search(documents.front(), 1);
    }
    const auto file = SavedIndexFile::open(
        QDir(dir.path())
            .filePath(QString::fromLatin1(MagnitudeDatabase::kIndexCacheFolderName) + QLatin1Char('/') +
                      QString::fromLatin1(MagnitudeDatabase::kAllIndexFileName)),
        kWidth, static_cast<qint64>(documents.size()));
    ASSERT_NE(file, nullptr);
    ASSERT_GT(file->probes(), 1U);
    ASSERT_LT(file->probes(), file->listCount());
    for (int q = 0; q < kQueries; ++q) {
        const QList<float> query = normalised(gaussian(random));
        std::vector<float> distances(file->probes());
        std::vector<faiss::Index::idx_t> nearest(file->probes());
        file->quantizer().search(1, query.constData(), static_cast<faiss::Index::idx_t>(file->probes()),
                                 distances.data(), nearest.data());
        std::vector<size_t> probed = file->probedLists(query.constData());
        EXPECT_EQ(std::set<size_t>(probed.cbegin(), probed.cend()),
                  std::set<size_t>(nearest.cbegin(), nearest.cend()));
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, SearchedLists,
                         ::testing::Values(Library{"Topics", topics}, Library{"Noise", noise}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SavedIndexLayout, AFileLaidOutForASmallerLibraryIsTakenAndLaidOutAgainByTheNextWrite) {
    QTemporaryDir dir;
    std::mt19937 random(9);
    const std::vector<QList<float>> documents = topics(random);
    {
        // Every list read: 2 lists.
        MagnitudeDatabase db(kWidth, dir.path());
        fill(db, documents);
        (void)db.search(documents.front(), 1);
        ASSERT_EQ(db.allIndexLayout()->lists, IvfLayout::kExactLists);
    }
    MagnitudeDatabase db(kWidth, dir.path(), false, listsForAnySize());
    const auto query = documents[100];
    const std::vector<qint64> exact = exactNearest(dir.path(), query, kK);
    std::vector<qint64> ids;
    for (const auto& document : db.search(query, kK))
        ids.push_back(document.id);
    EXPECT_EQ(ids, exact) << "the old file answers exactly meanwhile";
    EXPECT_EQ(db.allIndexCounters().rebuilds, 0);
    EXPECT_EQ(db.allIndexLayout()->lists, IvfLayout::kExactLists);
    EXPECT_TRUE(db.shouldWriteAllIndex());

    ASSERT_TRUE(db.writeAllIndex());
    EXPECT_EQ(db.allIndexLayout()->lists, kListsOf2400);
    EXPECT_FALSE(db.shouldWriteAllIndex());
    EXPECT_LE(db.allIndexCounters().embeddingsRead, 4) << "laid out again from the saved vectors";
    const auto before = db.allIndexCounters();
    (void)db.search(query, kK);
    EXPECT_LT(db.allIndexCounters().vectorsSearched - before.vectorsSearched, 2400);
}

// Where the saved index switches from lists that are all read to lists probed.
TEST(IvfLayout, KeepsTwoListsWhileTheVectorsFitTheExactScanThenFourTimesTheRootOfTheCount) {
    const IvfLayout layout;
    struct Case {
        qint64 documents;
        qint64 width;
        size_t lists;
    };
    for (const Case& c :
         {Case{2, 1536, 2}, Case{10'000, 1536, 2}, Case{10'922, 1536, 2}, Case{10'923, 1536, 418},
          Case{100'000, 1536, 1265}, Case{500'000, 1536, 2828}, Case{1'000'000, 8, 2}}) {
        EXPECT_EQ(layout.listCount(c.documents, c.width), c.lists) << c.documents << " of width " << c.width;
    }
    // Lists are laid out again when the library has outgrown them, not at every change.
    EXPECT_FALSE(layout.outgrown(2828, 500'000, 500'100, 1536));
    EXPECT_TRUE(layout.outgrown(2, 500'000, 500'000, 1536));
    EXPECT_TRUE(layout.outgrown(418, 10'923, 30'000, 1536));
    // A file of an earlier layout, of about sqrt(n) lists, is laid out again.
    EXPECT_TRUE(layout.outgrown(707, 500'000, 500'000, 1536));
    EXPECT_FALSE(layout.outgrown(2, 9'000, 10'000, 1536));
}

// A small saved file is searched where it is mapped, where faiss's format
// puts a list's vectors at any byte: the distance read from bytes at every
// offset is the distance of the same floats, for widths around the lanes.
TEST(SquaredL2, ReadsAVectorAtAnyByteAsTheSameFloats) {
    std::mt19937 random(17);
    std::normal_distribution<float> normal;
    for (const size_t width : {size_t(1), size_t(15), size_t(16), size_t(17), size_t(1536)}) {
        std::vector<float> a(width);
        std::vector<float> b(width);
        for (size_t i = 0; i < width; ++i) {
            a[i] = normal(random);
            b[i] = normal(random);
        }
        const float aligned = squaredL2(a.data(), b.data(), width);
        float exact = 0;
        for (size_t i = 0; i < width; ++i)
            exact += (a[i] - b[i]) * (a[i] - b[i]);
        EXPECT_NEAR(aligned, exact, 1e-4F * exact) << width;
        std::vector<unsigned char> bytes(width * sizeof(float) + sizeof(float));
        for (size_t offset = 0; offset < sizeof(float); ++offset) {
            std::memcpy(bytes.data() + offset, b.data(), width * sizeof(float));
            EXPECT_EQ(squaredL2(a.data(), bytes.data() + offset, width), aligned)
                << width << " at " << offset;
        }
    }
}

} // namespace vector_index_layout
