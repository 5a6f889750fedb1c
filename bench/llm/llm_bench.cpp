// Throughput of the text chunker and of chunk-and-process's splitting on a
// 1 MB text: plain English prose, and prose with accents (some written with
// combining marks), CJK and emoji; and how word windows grow with the length
// of one long line. Run: build/bench/llm/kavro_llm_bench

#include "llm/grapheme_boundaries.h"
#include "llm/llm.h"
#include "llm/text_chunker.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

namespace {

constexpr qsizetype kTextBytes = 1 << 20;

QString buildText(const QStringList& sentences) {
    QString text;
    qsizetype bytes = 0;
    for (qsizetype i = 0; bytes < kTextBytes; ++i) {
        const QString& sentence = sentences[i % sentences.size()];
        text += sentence;
        text += (i % 7 == 6) ? u'\n' : u' ';
        bytes += sentence.toUtf8().size() + 1;
    }
    return text;
}

const QString& englishText() {
    static const QString text = buildText({
        QStringLiteral("The quick brown fox jumps over the lazy dog."),
        QStringLiteral("Language models read text in tokens of about four characters."),
        QStringLiteral("A summary keeps the header, the bullet points and the sources.."),
        QStringLiteral("Meetings are recorded, transcribed and turned into notes . . later."),
        QStringLiteral("Numbers such as 3.14 and 2,718 appear in ordinary prose too."),
    });
    return text;
}

const QString& mixedText() {
    static const QString text = buildText({
        QStringLiteral("Les cafés de la rue ouvrent à l'aube, et l'été est déjà là."),
        QStringLiteral("Ein Müller wählt zwölf Bücher über Größe und Maß."),
        QStringLiteral("Une re\u0301sume\u0301e e\u0301crite avec des accents combinants."),
        QStringLiteral("日本語の文章も句読点で区切られます。"),
        QString::fromUcs4(
            U"Flags \U0001F1EB\U0001F1F7 and a family \U0001F468\u200D\U0001F469\u200D\U0001F467 cheer."),
        QStringLiteral("Plain ASCII sentences still make up most of the page."),
    });
    return text;
}

void setBytes(benchmark::State& state, const QString& text) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.toUtf8().size());
}

void separatorChunks(benchmark::State& state, const QString& text) {
    const QStringList separators{QStringLiteral("\n"), QStringLiteral(".")};
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::TextChunker::chunk(text, separators, 512, 0));
    setBytes(state, text);
}

void tokenWindows(benchmark::State& state, const QString& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::TextChunker::chunk(text, 4068, 4, 60));
    setBytes(state, text);
}

void wordWindows(benchmark::State& state, const QString& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::TextChunker::chunk(text, 200, 20));
    setBytes(state, text);
}

void graphemes(benchmark::State& state, const QString& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::GraphemeBoundaries(text).count());
    setBytes(state, text);
}

void cleanText(benchmark::State& state, const QString& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::LLM::cleanText(text));
    setBytes(state, text);
}

// Cleaning, sizing and cutting, as chunk-and-process does before the model is called.
void processingChunks(benchmark::State& state, const QString& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::LLM::processingChunks(text, 16384));
    setBytes(state, text);
}

// Word windows over one line of state.range(0) words: the time must grow in
// step with the line (the rest of the line copied per chunk made it grow
// with its square); reported against a linear fit, whose RMS says how well
// the times follow it.
void BM_WordWindows_OneLongLine(benchmark::State& state) {
    QString text;
    for (int64_t i = 0; i < state.range(0); ++i)
        text += QStringLiteral("word ");
    for (auto _ : state)
        benchmark::DoNotOptimize(kavro::TextChunker::chunk(text, 100, 10));
    state.SetComplexityN(state.range(0));
}

void BM_SeparatorChunks_English(benchmark::State& state) {
    separatorChunks(state, englishText());
}
void BM_SeparatorChunks_Mixed(benchmark::State& state) {
    separatorChunks(state, mixedText());
}
void BM_TokenWindows_English(benchmark::State& state) {
    tokenWindows(state, englishText());
}
void BM_TokenWindows_Mixed(benchmark::State& state) {
    tokenWindows(state, mixedText());
}
void BM_WordWindows_English(benchmark::State& state) {
    wordWindows(state, englishText());
}
void BM_Graphemes_English(benchmark::State& state) {
    graphemes(state, englishText());
}
void BM_Graphemes_Mixed(benchmark::State& state) {
    graphemes(state, mixedText());
}
void BM_CleanText_English(benchmark::State& state) {
    cleanText(state, englishText());
}
void BM_ProcessingChunks_English(benchmark::State& state) {
    processingChunks(state, englishText());
}
void BM_ProcessingChunks_Mixed(benchmark::State& state) {
    processingChunks(state, mixedText());
}

} // namespace

BENCHMARK(BM_SeparatorChunks_English)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeparatorChunks_Mixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenWindows_English)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenWindows_Mixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordWindows_English)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordWindows_OneLongLine)
    ->Arg(27'000)
    ->Arg(54'000)
    ->Arg(108'000)
    ->Arg(216'000)
    ->Arg(432'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_Graphemes_English)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Graphemes_Mixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanText_English)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessingChunks_English)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessingChunks_Mixed)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
