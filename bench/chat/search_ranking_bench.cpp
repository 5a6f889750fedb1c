// What the search popup does each time the query rests, over 10,000 stored
// summaries: score every summary (its title and markdown text), derive the
// top results and reset the selection; goal: within one frame (16 ms).
// Reported against bare scans of the same lower-case texts for the same
// query: one QString::indexOf per title and text (the texts as Qt holds
// them), and one memmem per title and text over the UTF-8 form the ranking keeps.
// Besides: a typed word looked up in the word index of a library of 50,000
// summaries with a large vocabulary (no goal; its cost grows with the
// distinct tokens, not with the summaries).

#include "chat/search_model.h"
#include "chat/search_popup_view_model.h"
#include "chat/search_ranking.h"
#include "chat/word_index.h"
#include "storage/ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdint>
#include <string.h>

namespace {

using namespace kavro;

constexpr int kSummaryCount = 10000;

// Summaries of about 2 KB of markdown each: five sections of varied words,
// the query word in about one summary out of twenty.
const QList<Summary>& summaries() {
    static const QList<Summary> list = [] {
        static const char* const kWords[] = {
            "meeting", "quarter",  "revenue",  "design",  "roadmap",  "customer", "hiring",   "launch",
            "pricing", "feedback", "research", "support", "incident", "release",  "planning", "marketing"};
        QRandomGenerator random(42);
        QList<Summary> made;
        made.reserve(kSummaryCount);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int i = 0; i < kSummaryCount; ++i) {
            QList<SummaryContentPiece> pieces;
            for (int section = 0; section < 5; ++section) {
                QString text;
                while (text.size() < 380) {
                    text += QString::fromLatin1(kWords[random.bounded(16)]);
                    text += random.bounded(12) == 0 ? QStringLiteral(". ") : QStringLiteral(" ");
                }
                if (i % 20 == 0 && section == 2)
                    text += QStringLiteral(" Budget review.");
                pieces.append({QStringLiteral("Section %1").arg(section), text});
            }
            Summary summary;
            summary.setTitle(QStringLiteral("Summary %1 about %2").arg(i).arg(QLatin1String(kWords[i % 16])));
            summary.setContent(pieces);
            summary.setUserModificationDate(now.addSecs(-i));
            made.append(summary);
        }
        return made;
    }();
    return list;
}

const SearchRanking::Entries& entries() {
    static const SearchRanking::Entries prepared = SearchRanking::prepare(summaries());
    return prepared;
}

const QString kQuery = QStringLiteral("Budget");

void BM_BareScan(benchmark::State& state) {
    static const QList<std::pair<QString, QString>> texts = [] {
        QList<std::pair<QString, QString>> lowered;
        for (const Summary& summary : summaries())
            lowered.append({summary.title().toLower(), summary.markdownText().toLower()});
        return lowered;
    }();
    const QString needle = kQuery.toLower();
    for (auto _ : state) {
        qsizetype found = 0;
        for (const auto& [title, text] : texts)
            found += title.indexOf(needle) + text.indexOf(needle);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_BareScan)->Unit(benchmark::kMillisecond);

void BM_BareScanUTF8(benchmark::State& state) {
    const SearchRanking::Entries& texts = entries();
    const QByteArray needle = kQuery.toLower().toUtf8();
    for (auto _ : state) {
        std::uintptr_t found = 0;
        for (const auto& entry : texts) {
            found += reinterpret_cast<std::uintptr_t>(
                memmem(entry->title.data(), entry->title.size(), needle.data(), needle.size()));
            found += reinterpret_cast<std::uintptr_t>(
                memmem(entry->text.data(), entry->text.size(), needle.data(), needle.size()));
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_BareScanUTF8)->Unit(benchmark::kMillisecond);

void BM_RankingPipeline(benchmark::State& state) {
    const SearchRanking::Entries& prepared = entries();
    SearchModel model;
    for (auto _ : state) {
        model.setSearchScores(SearchRanking::rank(kQuery, prepared).scores);
        const QList<Summary> top = SearchRanking::topResults(prepared, &model.searchScores());
        std::optional<Summary> selected = top.isEmpty() ? std::nullopt : std::optional<Summary>(top.first());
        benchmark::DoNotOptimize(selected);
    }
}
BENCHMARK(BM_RankingPipeline)->Unit(benchmark::kMillisecond);

// Once per popup opening, off the main thread: lower-casing the snapshot.
void BM_PrepareSnapshot(benchmark::State& state) {
    for (auto _ : state) {
        const SearchRanking::Entries prepared = SearchRanking::prepare(summaries());
        benchmark::DoNotOptimize(prepared.size());
    }
}
BENCHMARK(BM_PrepareSnapshot)->Unit(benchmark::kMillisecond);

// A query a pattern engine would backtrack on, over a text that almost
// matches: the ranking takes it as plain text, in time linear in the text.
void BM_HostileQuery(benchmark::State& state) {
    Summary summary;
    summary.setTitle(QString(20000, QLatin1Char('a')) + QLatin1Char('!'));
    const SearchRanking::Entries prepared{SearchRanking::prepare(summary)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(SearchRanking::score(QStringLiteral("(a+)+$"), prepared));
        benchmark::DoNotOptimize(SearchRanking::score(QStringLiteral("(a|aa)*b"), prepared));
    }
}
BENCHMARK(BM_HostileQuery)->Unit(benchmark::kMicrosecond);

// The word index of a large library whose words are not all common ones:
// 50,000 summaries of 200 words from a list of 2,000, and 8 names or numbers
// of their own each (about 400,000 distinct tokens). What a typed word
// costs there: finding the tokens that hold it, then their postings.
const WordIndex& largeVocabularyIndex() {
    static const std::shared_ptr<const WordIndex> index = [] {
        QRandomGenerator random(7);
        QList<QByteArray> common;
        for (int i = 0; i < 2000; ++i)
            common.append("w" + QByteArray::number(random.generate() % 100000000, 36));
        common[17] = "harbour";
        std::vector<WordIndex::Document> documents;
        documents.reserve(50000);
        for (int i = 0; i < 50000; ++i) {
            QByteArray text;
            for (int word = 0; word < 200; ++word)
                text += common[static_cast<qsizetype>(random.bounded(2000))] + ' ';
            for (int own = 0; own < 8; ++own)
                text += "n" + QByteArray::number(random.generate64() % 10000000000000ULL, 36) + ", ";
            documents.push_back(WordIndex::document(QString::number(i), {QByteArray("title"), text}));
        }
        return WordIndex::build(std::move(documents));
    }();
    return *index;
}

void BM_WordInLargeVocabulary(benchmark::State& state) {
    const WordIndex& index = largeVocabularyIndex();
    static const char* const kNeedles[] = {"harbour", "zq9", "q", "zq", "zq9k", "zq9kx"};
    const QByteArray needle(kNeedles[state.range(0)]);
    std::vector<int> counts(index.documentCount(), 0);
    for (auto _ : state) {
        std::fill(counts.begin(), counts.end(), 0);
        benchmark::DoNotOptimize(index.countOccurrences(needle, counts));
    }
    state.counters["tokens"] = static_cast<double>(index.wordCount());
}
BENCHMARK(BM_WordInLargeVocabulary)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    (void)entries();
    bench::RatioReporter reporter({
        {"ranking pipeline / bare QString scan (10,000 summaries)", "BM_RankingPipeline", "BM_BareScan", 0},
        {"ranking pipeline / bare UTF-8 memmem scan", "BM_RankingPipeline", "BM_BareScanUTF8", 0},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
