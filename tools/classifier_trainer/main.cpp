// Trains the window-text classifier from the labelled corpus and writes the
// model file the application ships.
//
//   classifier_trainer <corpus folder> <model file>           train and write
//   classifier_trainer <corpus folder> <model file> --check   fail unless the file is current
//
// The corpus holds one file per label, "<label>.txt", one window text per
// line; lines starting with "#" are comments, blank lines are skipped and the
// line "(empty)" stands for an empty window. Before training on everything, a
// fifth of each label's texts (chosen with a fixed seed) is held out from a
// first model to report its accuracy.

#include "context/text_classifier_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <random>
#include <vector>

using kavro::TextClassifierModel;
using Example = TextClassifierModel::Example;

namespace {

constexpr std::uint32_t kSplitSeed = 20240229;
constexpr std::size_t kHeldOutShare = 5; // one in five

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

std::map<QString, std::vector<QString>> readCorpus(const QString& folder) {
    std::map<QString, std::vector<QString>> corpus;
    const QDir dir(folder);
    const auto files = dir.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            throw kavro::ClassifierModelError(QStringLiteral("Cannot read ") + info.filePath());
        auto& texts = corpus[info.completeBaseName()];
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            texts.push_back(line == QStringLiteral("(empty)") ? QString() : line);
        }
    }
    if (corpus.empty())
        throw kavro::ClassifierModelError(QStringLiteral("No corpus files in ") + folder);
    return corpus;
}

// Fisher-Yates with the generator's raw output, so the split is the same with
// every standard library.
void shuffle(std::vector<QString>& texts, std::mt19937& generator) {
    for (std::size_t i = texts.size(); i > 1; --i)
        std::swap(texts[i - 1], texts[generator() % i]);
}

void reportHeldOutAccuracy(std::map<QString, std::vector<QString>> corpus) {
    std::mt19937 generator(kSplitSeed);
    std::vector<Example> training;
    std::vector<Example> heldOut;
    for (auto& [label, texts] : corpus) {
        shuffle(texts, generator);
        const std::size_t held = std::max<std::size_t>(1, texts.size() / kHeldOutShare);
        for (std::size_t i = 0; i < texts.size(); ++i)
            (i < held ? heldOut : training).push_back({label, texts[i]});
    }
    const auto model = TextClassifierModel::train(training);
    std::map<QString, std::pair<int, int>> perLabel; // right, total
    std::map<QString, std::map<QString, int>> mistakes;
    int right = 0;
    for (const auto& example : heldOut) {
        const QString predicted = model.predictLabel(example.text);
        auto& [labelRight, labelTotal] = perLabel[example.label];
        ++labelTotal;
        if (predicted == example.label) {
            ++labelRight;
            ++right;
        } else {
            ++mistakes[example.label][predicted];
        }
    }
    out() << "Held-out accuracy: " << right << "/" << heldOut.size() << " = "
          << QString::number(100.0 * right / static_cast<double>(heldOut.size()), 'f', 1) << "% (trained on "
          << training.size() << ")\n";
    for (const auto& [label, counts] : perLabel) {
        out() << "  " << label.leftJustified(16) << counts.first << "/" << counts.second;
        for (const auto& [predicted, count] : mistakes[label])
            out() << "  (" << count << " as " << predicted << ")";
        out() << "\n";
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3 || arguments.size() > 4 ||
        (arguments.size() == 4 && arguments[3] != QStringLiteral("--check"))) {
        std::fprintf(stderr, "usage: classifier_trainer <corpus folder> <model file> [--check]\n");
        return 2;
    }
    const bool check = arguments.size() == 4;
    try {
        const auto corpus = readCorpus(arguments[1]);
        std::vector<Example> all;
        for (const auto& [label, texts] : corpus)
            for (const auto& text : texts)
                all.push_back({label, text});
        const QByteArray model = TextClassifierModel::train(all).serialize();

        if (check) {
            QFile shipped(arguments[2]);
            if (!shipped.open(QIODevice::ReadOnly) || shipped.readAll() != model) {
                std::fprintf(stderr, "%s is not the model the corpus trains; run classifier_trainer\n",
                             qPrintable(arguments[2]));
                return 1;
            }
            out() << "Model is current (" << all.size() << " texts)\n";
            return 0;
        }

        reportHeldOutAccuracy(corpus);
        QSaveFile file(arguments[2]);
        if (!file.open(QIODevice::WriteOnly) || file.write(model) != model.size() || !file.commit()) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(arguments[2]));
            return 1;
        }
        out() << "Wrote " << arguments[2] << " (" << all.size() << " texts, " << model.size() << " bytes)\n";
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
