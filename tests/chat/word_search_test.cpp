#include "chat/search_ranking.h"
#include "chat/summary_search_index.h"
#include "chat/word_index.h"

#include "storage/sql_database.h"
#include "support/test_summary.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <numeric>
#include <random>

using namespace kavro;
using namespace kavro::test;

namespace {

const QDateTime kSearchedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Words with repeats inside them, accents, digits, capitals and a character
// outside the basic plane, so a query meets words in every way it can.
const char* const kWordVocabulary[] = {
    "harbour", "Harbourmaster", "aaaa", "aa",     "été",     "Été",   "ÉTÉ-été", "naïve",  "co-op",
    "c++",     "x86_64",        "2025", "tide",   "tides",   "tidal", "ß",       "straße", "😀ok",
    "banana",  "bananas",       "nana", "TIDE's", "(draft)", "a.b",   "quay",    "Quay",   "ǅemal"};

QString vocabularyText(std::mt19937& random, int count) {
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(kWordVocabulary)) - 1);
    std::uniform_int_distribution<int> separator(0, 5);
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QString::fromUtf8(kWordVocabulary[pick(random)]);
        const int s = separator(random);
        text += s == 0 ? QStringLiteral("\n") : s == 1 ? QStringLiteral(", ") : QStringLiteral(" ");
    }
    return text;
}

Summary wordLibrarySummary(int seed, int minutesAgo) {
    std::mt19937 random(static_cast<unsigned>(seed));
    QList<SummaryContentPiece> content;
    for (int piece = 0; piece < 1 + seed % 3; ++piece)
        content.append({vocabularyText(random, 2), vocabularyText(random, 12)});
    return makeSummary({.title = vocabularyText(random, 3),
                        .content = std::move(content),
                        .modified = kSearchedAt.addSecs(-60LL * minutesAgo)});
}

// Queries of words (with letters the texts write in capitals, repeats,
// parts of words, accents), of separators only, and phrases that span words
// and separators, across a line feed, inside words at either end, repeating
// themselves, never found.
const char* const kWordQueries[] = {"harbour",    "HARBOUR",      "arbou",    "a",         "aa",
                                    "aaa",        "an",           "nana",     "été",       "ÉT",
                                    "é",          "tid",          "tide",     "tides",     "2025",
                                    "x86",        "ss",           "ß",        "😀",         "ok",
                                    "ǆ",          "zzz",          "tide's",   "co-op",     "a.b",
                                    " ",          ", ",           "c++",      "(draft)",   "quay\n",
                                    "harbour ",   "our ha",       "aa aa",    "a a",       "a, a",
                                    "tide tide",  "bananas nana", "été\nété", "s, 2025 c", "\n",
                                    "+ ",         "ok banana",    "# ",       "\n\n",      "quay quay quay",
                                    "x86_64 zzz", "ǆemal quay",   " été ",    "tides, "};

class WordSearchTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        open();
    }

    void open() {
        index.reset();
        database = std::make_unique<SQLDatabase>(SQLDatabaseOptions{false, m_folder.path(), {}});
        index = std::make_unique<SummarySearchIndex>(*database);
        index->prepare();
        waitUntil([&] { return index->isReady(); });
    }

    // Every query ranked from the kept index and by scanning every text of
    // the same summaries in the same order: the same scores, the same results.
    void expectSameRankingAsTheScan(const char* when) {
        const SummarySearchIndex::Snapshot snapshot = index->snapshot();
        ASSERT_TRUE(snapshot);
        ASSERT_EQ(snapshot->size(), static_cast<size_t>(database->viewModel().summaries.size())) << when;
        // The scan goes over the whole summaries, as stored: the index's entries are listed, without their
        // text.
        QList<Summary> summaries;
        for (const auto& entry : snapshot->entries) {
            const std::optional<Summary> whole = await(database->loadSummary(entry->summary.id()));
            ASSERT_TRUE(whole.has_value()) << when;
            summaries.append(*whole);
        }
        const SearchRanking::Entries scanned = SearchRanking::prepare(summaries);
        for (const char* query : kWordQueries) {
            const QString text = QString::fromUtf8(query);
            const SearchRanking::Ranking expected = SearchRanking::rank(text, scanned, &pool);
            const SearchRanking::Ranking ranked = SummarySearchIndex::rank(text, *snapshot, &pool);
            EXPECT_EQ(ranked.scores, expected.scores) << when << ": " << query;
            EXPECT_EQ(ranked.topResults, expected.topResults) << when << ": " << query;
            EXPECT_EQ(ranked.cost.textsScanned, 0U) << when << ": " << query;
        }
    }

    QTemporaryDir m_folder;
    QThreadPool pool;
    std::unique_ptr<SQLDatabase> database;
    std::unique_ptr<SummarySearchIndex> index;
};

TEST(WordIndex, CountsWhatAScanOfTheTextCounts) {
    // `answered`: counted from the tokens' counts; the others span tokens
    // and are counted from the documents' sequences.
    const struct {
        const char* text;
        const char* needle;
        bool answered;
        int expected;
    } cases[] = {
        {"aaaaaaa aa", "aaa", true, 2},     // left to right, without overlap, within each word
        {"banana bananas", "ana", true, 2}, // once per word: "an(a)na" overlaps itself
        {"été, ÉTÉ été", "été", true, 2},   // bytes as given; lower case is the caller's
        {"x86_64 x86", "x86", true, 2},     // "_" separates
        {"straße strasse", "ss", true, 1},
        {"😀ok ok😀", "ok", true, 2}, // a character outside the basic plane is part of its word
        {"a,  b ,c", " ", true, 3}, // separators only: inside separator runs
        {"(a) ((b))", "((", true, 1},
        {"tide tides", "", false, 0},
        {"co-op coop", "co-op", false, 1}, // a word, a separator, a word
        {"harbour harbourmaster, harbour", "harbour ", false, 1},
        {"harbour harbourmaster, harbour", "our,", false, 0},
        {"harbour harbourmaster, harbour", "r, h", false, 1},
        {"a a a a a", "a a", false, 2}, // the second match would start where the first ends
        {"aa aa aa", "a a", false, 2},  // "a(a a)(a a)a": starts inside a word, after the last end
        {"ab ab ab", "b a", false, 2},
        {"x. y. x. y.", ". y. x", false, 1}, // inner runs are whole tokens
        {"x. y. x. y.", " y.", false, 2},
        {"x  y x y", " y", false, 2},      // a first run ends its token, "  y" ends with " y"
        {"x  y x y", "x y", false, 1},     // an inner or last run starts its token: "x  y" is not "x y"
        {"ab b ab cb b", "b b", false, 2}, // several tokens can start it
        {"ab b b cb b b", "b b", false, 2},
        {"ba a ca a da a ea a fa a", "a a", false, 5}, // many tokens can start it
        {"ba ca da ea fa aa a", "a a", false, 2},
        {"end. next", "end. next", false, 1},
        {"end.", "end. ", false, 0}, // past the end of the text
    };
    for (const auto& c : cases) {
        const QByteArray text(c.text);
        const QByteArray needle(c.needle);
        EXPECT_EQ(WordIndex::answers(needle), c.answered) << c.text << " / " << c.needle;
        EXPECT_EQ(WordIndex::occurrences(text, needle), c.expected) << c.text << " / " << c.needle;
        std::vector<WordIndex::Document> documents;
        documents.push_back(WordIndex::document(QStringLiteral("only"), {text}));
        const auto index = WordIndex::build(std::move(documents));
        std::vector<int> counts(1, 0);
        index->countOccurrences(needle, counts);
        EXPECT_EQ(counts.front(), c.expected) << c.text << " / " << c.needle;
        if (c.answered) {
            EXPECT_EQ(WordIndex::occurrencesIn(WordIndex::countWords({text}), needle), c.expected)
                << c.text << " / " << c.needle;
            QHash<QString, int> found;
            index->addOccurrences(needle, QHash<QString, int>(), found);
            EXPECT_EQ(found.value(QStringLiteral("only")), c.expected) << c.text << " / " << c.needle;
        }
    }
    // A title and a text are two texts: no match runs from one into the other.
    std::vector<WordIndex::Document> documents;
    documents.push_back(WordIndex::document(QStringLiteral("two"), {"plan ", "b plan b"}));
    const auto index = WordIndex::build(std::move(documents));
    std::vector<int> counts(1, 0);
    index->countOccurrences("plan b", counts);
    EXPECT_EQ(counts.front(), 1);
}

// A vocabulary of thousands of tokens, found through one text of them all:
// tokens far apart, the first and the last, separators of every length, and
// phrases whose runs each stand for many tokens count as a scan of each text.
TEST(WordIndex, ALargeVocabularyCountsWhatAScanOfTheTextCounts) {
    const char* const separators[] = {" ", ", ", "\n", " - ", ".  "};
    std::vector<QByteArray> texts;
    std::vector<WordIndex::Document> documents;
    for (int i = 0; i < 400; ++i) {
        QByteArray text;
        for (int word = 0; word < 12; ++word) {
            text += 't' + QByteArray::number((i * 12 + word) * 7919 % 4800) + 'x';
            text += separators[(i + word) % 5];
        }
        texts.push_back(text);
        documents.push_back(WordIndex::document(QString::number(i), {text}));
    }
    const auto index = WordIndex::build(std::move(documents));
    ASSERT_GT(index->wordCount(), 4000U);
    for (const char* needle : {"t0x", "t4799x", "t1", "47", "9x", "x", "t", ".  ", " ", "-", "9x, t1", "x\nt",
                               "0x - t", "x, t4799x", " t0x.", "nothing", "x ", "  t"}) {
        std::vector<int> counts(texts.size(), 0);
        index->countOccurrences(needle, counts);
        for (size_t i = 0; i < texts.size(); ++i)
            ASSERT_EQ(counts[i], WordIndex::occurrences(texts[i], needle)) << needle << " in " << i;
    }
}

// Counted into places: each document's occurrences land at the place it is
// given and nowhere else; a document given no place (a summary replaced or
// deleted since the build) adds nothing, and a phrase does not read its text.
TEST(WordIndex, CountsEachDocumentAtItsPlaceAndLeavesUnplacedOnesOut) {
    std::vector<WordIndex::Document> documents;
    for (int i = 0; i < 8; ++i) {
        QByteArray text = "quay harbour, ";
        for (int repeat = 0; repeat < i; ++repeat)
            text += "harbour tide, ";
        documents.push_back(WordIndex::document(QString::number(i), {text}));
    }
    const auto index = WordIndex::build(std::move(documents));
    // Backwards, with documents 2 and 5 left out.
    std::vector<quint32> placeOf(8);
    for (quint32 document = 0; document < 8; ++document)
        placeOf[document] = document == 2 || document == 5 ? WordIndex::kNoPlace : 7 - document;
    for (const char* needle : {"harbour", "arb", ", ", "harbour tide", "r, h", "quay"}) {
        std::vector<int> byDocument(8, 0);
        const size_t readAll = index->countOccurrences(needle, byDocument);
        std::vector<int> byPlace(8, 0);
        const size_t readPlaced = index->countOccurrences(needle, byPlace, placeOf);
        for (quint32 document = 0; document < 8; ++document) {
            if (placeOf[document] != WordIndex::kNoPlace) {
                EXPECT_EQ(byPlace[placeOf[document]], byDocument[document]) << needle << " " << document;
            }
        }
        EXPECT_EQ(byPlace[7 - 2], 0) << needle;
        EXPECT_EQ(byPlace[7 - 5], 0) << needle;
        if (WordIndex::answers(needle))
            EXPECT_EQ(readPlaced, readAll) << needle << ": every posting is read once";
        else
            EXPECT_LT(readPlaced, readAll) << needle << ": the texts left out are not read";
    }
}

// The work of a word grows with the summaries that hold it, not with the
// library: the postings read for a word held by ten summaries stay ten
// however many summaries there are.
TEST(WordIndex, AWordReadsOnlyTheSummariesThatHoldIt) {
    std::vector<size_t> phraseRead;
    for (const int size : {100, 5000}) {
        std::vector<WordIndex::Document> documents;
        for (int i = 0; i < size; ++i) {
            const QByteArray text = QByteArray("plain words for a summary") +
                                    (i % (size / 10) == 0 ? " lighthouse lighthouse" : "");
            documents.push_back(WordIndex::document(QString::number(i), {text}));
        }
        const auto index = WordIndex::build(std::move(documents));
        EXPECT_EQ(index->postingsRead("lighthouse"), 10U) << size;
        EXPECT_EQ(index->postingsRead("ghthou"), 10U) << size;
        // A phrase reads the postings of its rarest place and the sequences
        // of the summaries found there: the same at either size.
        phraseRead.push_back(index->postingsRead("lighthouse lighthouse"));
        EXPECT_EQ(index->postingsRead("lighthouse keeper"), 0U) << "a place no token fills: nothing read";
        std::vector<int> counts(index->documentCount(), 0);
        index->countOccurrences("e lighth", counts);
        EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 10) << size;
        QHash<QString, int> found;
        index->addOccurrences("lighthouse", QSet<QString>{QStringLiteral("0")}, found);
        EXPECT_EQ(found.size(), 9) << "a summary left out is not counted";
        EXPECT_EQ(found.value(QString::number(size / 10)), 2);
    }
    EXPECT_EQ(phraseRead.front(), phraseRead.back());
    EXPECT_LT(phraseRead.back(), 200U);
}

// The kept index ranks every query as the scan of every text would, when
// built, after saves, updates and deletions followed one by one, after so
// many changes that the words are counted again, and after the database is
// opened again with writes left unfinished by a stop between them.
TEST_F(WordSearchTest, RanksAsTheScanAfterEveryKindOfChange) {
    QList<Summary> library;
    for (int i = 0; i < 60; ++i)
        library.append(wordLibrarySummary(i, i % 7)); // equal dates: the id settles the order
    await(database->saveSummaries(library));
    waitUntil([&] { return index->snapshot()->size() == 60U; });
    expectSameRankingAsTheScan("built");

    Summary edited = library[3];
    edited.setTitle(QStringLiteral("Harbour harbour HARBOUR"));
    edited.setUserModificationDate(kSearchedAt.addSecs(60));
    await(database->updateSummaries({edited}));
    await(database->deleteSummaries({library[10].id(), library[11].id()}));
    await(database->saveSummaries({wordLibrarySummary(100, 2), wordLibrarySummary(101, 3)}));
    await(database->undo()); // the last two go again
    await(database->saveSummaries({wordLibrarySummary(102, 0)}));
    ASSERT_FALSE(index->snapshot()->changed.isEmpty()) << "the changes are beside the counted words";
    expectSameRankingAsTheScan("after changes");

    QList<Summary> many;
    for (int i = 0; i < SummarySearchIndex::kChangesBeforeRebuild + 10; ++i)
        many.append(wordLibrarySummary(1000 + i, i % 11));
    await(database->saveSummaries(many));
    waitUntil([&] { return index->snapshot()->changed.isEmpty(); });
    expectSameRankingAsTheScan("counted again");

    // Writes the index never saw finish: a stop right after them.
    await(database->deleteSummaries({library[20].id()}));
    await(database->saveSummaries({wordLibrarySummary(2000, 1)}));
    database.reset();
    open();
    expectSameRankingAsTheScan("opened again");
}

// A write outdates the snapshot, which holds every entry: the writer does
// not wait while they are let go of, the index's pool does it.
TEST_F(WordSearchTest, AWriteLeavesLettingGoOfTheOutdatedSnapshotToThePool) {
    QList<Summary> library;
    for (int i = 0; i < 20; ++i)
        library.append(wordLibrarySummary(i, i));
    await(database->saveSummaries(library));
    waitUntil([&] { return index->snapshot()->size() == 20U; });
    std::weak_ptr<const SummarySearchIndex::Contents> outdated = index->snapshot();
    ASSERT_FALSE(outdated.expired());

    // The pool's threads all wait, so nothing it is given runs until they go on.
    QSemaphore held;
    QSemaphore waiting;
    const int threads = index->pool().maxThreadCount();
    for (int i = 0; i < threads; ++i)
        index->pool().start([&] {
            waiting.release();
            held.acquire();
        });
    waiting.acquire(threads);
    await(database->saveSummaries({wordLibrarySummary(50, 0)}));
    EXPECT_FALSE(outdated.expired()) << "let go of on the writer's thread";
    EXPECT_EQ(index->snapshot()->size(), 21U);

    held.release(threads);
    index->pool().waitForDone();
    EXPECT_TRUE(outdated.expired());
}

// The index keeps no text of any summary: only titles and counted words.
TEST_F(WordSearchTest, KeepsNoTextOfTheSummaries) {
    QList<Summary> library;
    for (int i = 0; i < 20; ++i)
        library.append(wordLibrarySummary(i, i));
    await(database->saveSummaries(library));
    waitUntil([&] { return index->snapshot()->size() == 20U; });
    await(database->saveSummaries({wordLibrarySummary(50, 0)}));
    for (const auto& entry : index->snapshot()->entries)
        EXPECT_TRUE(entry->text.isNull()) << entry->summary.title().toStdString();
}

} // namespace
