// The shipped window-text classifier: loading the compiled-in model (once per
// process in the application), and predicting held-out windows cut to 2,000
// characters, to 138,000 characters (only the head and tail are read), and
// the empty window.

#include "context/c1_core.h"
#include "context/classifier_corpus.h"
#include "context/text_classifier_model.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

using kavro::TextClassifierModel;

QString heldOutText(qsizetype length) {
    QString text;
    for (const auto& example :
         kavro::readClassifierCorpus(QStringLiteral(KAVRO_CLASSIFIER_RESOURCES "/held_out"))) {
        text += example.text;
        if (text.size() >= length)
            break;
    }
    while (text.size() < length)
        text += text;
    return text.left(length);
}

void loadShippedModel(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(TextClassifierModel::load(QString(kavro::C1Core::kDefaultModelPath)));
}
BENCHMARK(loadShippedModel)->Unit(benchmark::kMillisecond);

void predict(benchmark::State& state) {
    const auto model = TextClassifierModel::load(QString(kavro::C1Core::kDefaultModelPath));
    const QString text = heldOutText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(model.predictLabel(text));
}
BENCHMARK(predict)->Arg(0)->Arg(2000)->Arg(138000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
