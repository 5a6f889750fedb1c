// Trains the window-text classifier from the labelled corpus, measures it on
// the held-out set, and writes the model file the application ships together
// with the figures it reached.
//
//   classifier_trainer --corpus <folder> [--corpus <folder> ...] --held-out <folder>
//                      --model <file> [--figures <file>] [--check]
//                      [--epochs N] [--rate R] [--l2 L] [--mistakes]
//
// Without --check: trains on every corpus text, reports accuracy, per-label
// recall and the confusion matrix on the held-out set, and writes the model and
// (with --figures) the figures. With --check: fails unless the model file is
// the one the corpus trains. The epochs, rate and l2 options are for
// measuring alternatives (the shipped model uses the defaults); --mistakes
// lists the held-out texts the model gets wrong.
//
// Corpus and held-out folders are read as context/classifier_corpus.h says.

#include "context/classifier_corpus.h"
#include "context/text_classifier_model.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <map>
#include <vector>

using kavro::TextClassifierModel;
using Example = TextClassifierModel::Example;

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

struct Evaluation {
    int right = 0;
    int total = 0;
    std::map<QString, std::map<QString, int>> confusion; // true label → predicted → count

    [[nodiscard]] double accuracy() const { return total == 0 ? 0 : static_cast<double>(right) / total; }
    [[nodiscard]] std::pair<int, int> recall(const QString& label) const {
        int labelTotal = 0;
        for (const auto& [predicted, count] : confusion.at(label))
            labelTotal += count;
        const auto found = confusion.at(label).find(label);
        return {found == confusion.at(label).end() ? 0 : found->second, labelTotal};
    }
};

Evaluation evaluate(const TextClassifierModel& model, const std::vector<Example>& examples,
                    bool listMistakes) {
    Evaluation result;
    for (const auto& example : examples) {
        const QString predicted = model.predictLabel(example.text);
        if (listMistakes && predicted != example.label)
            out() << example.label << " as " << predicted << ": "
                  << example.text.left(160).replace(u'\n', u'|') << "\n";
        ++result.confusion[example.label][predicted];
        ++result.total;
        if (predicted == example.label)
            ++result.right;
    }
    return result;
}

QString percent(double share) {
    return QString::number(100.0 * share, 'f', 1) + u'%';
}

void report(const Evaluation& evaluation, const QStringList& labels) {
    out() << "Held-out accuracy: " << evaluation.right << "/" << evaluation.total << " = "
          << percent(evaluation.accuracy()) << "\n";
    out() << "Recall and confusion (row: true label; columns: predicted, in label order)\n";
    out() << QString().leftJustified(17);
    for (qsizetype i = 0; i < labels.size(); ++i)
        out() << QString::number(i).rightJustified(4);
    out() << "\n";
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString& label = labels[i];
        if (!evaluation.confusion.contains(label))
            continue;
        const auto [right, total] = evaluation.recall(label);
        out() << QString::number(i).rightJustified(2) << " " << label.leftJustified(14);
        for (const QString& predicted : labels) {
            const auto& row = evaluation.confusion.at(label);
            const auto found = row.find(predicted);
            out() << QString::number(found == row.end() ? 0 : found->second).rightJustified(4);
        }
        out() << "   " << right << "/" << total << " = " << percent(static_cast<double>(right) / total)
              << "\n";
    }
}

// The figures the shipped model reached on the held-out set, which a test
// holds it to.
QByteArray figures(const Evaluation& evaluation) {
    QByteArray text = "# The shipped model on the held-out set, as classifier_trainer measured it.\n";
    text += "accuracy " + QByteArray::number(evaluation.right) + ' ' + QByteArray::number(evaluation.total) +
            '\n';
    for (const auto& [label, row] : evaluation.confusion) {
        const auto [right, total] = evaluation.recall(label);
        text += "recall " + label.toUtf8() + ' ' + QByteArray::number(right) + ' ' +
                QByteArray::number(total) + '\n';
    }
    return text;
}

bool writeFile(const QString& path, const QByteArray& contents) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() && file.commit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList corpusFolders;
    QString heldOutFolder;
    QString modelPath;
    QString figuresPath;
    bool check = false;
    bool listMistakes = false;
    TextClassifierModel::TrainingOptions options;
    const QStringList arguments = QCoreApplication::arguments();
    bool valid = true;
    for (qsizetype i = 1; i < arguments.size() && valid; ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QStringLiteral("--check")) {
            check = true;
        } else if (argument == QStringLiteral("--mistakes")) {
            listMistakes = true;
        } else if (!hasValue) {
            valid = false;
        } else if (argument == QStringLiteral("--corpus")) {
            corpusFolders.append(arguments[++i]);
        } else if (argument == QStringLiteral("--held-out")) {
            heldOutFolder = arguments[++i];
        } else if (argument == QStringLiteral("--model")) {
            modelPath = arguments[++i];
        } else if (argument == QStringLiteral("--figures")) {
            figuresPath = arguments[++i];
        } else if (argument == QStringLiteral("--epochs")) {
            options.epochs = arguments[++i].toInt(&valid);
        } else if (argument == QStringLiteral("--rate")) {
            options.learningRate = arguments[++i].toDouble(&valid);
        } else if (argument == QStringLiteral("--l2")) {
            options.l2 = arguments[++i].toDouble(&valid);
        } else {
            valid = false;
        }
    }
    if (!valid || corpusFolders.isEmpty() || modelPath.isEmpty() || (!check && heldOutFolder.isEmpty())) {
        std::fprintf(stderr, "usage: classifier_trainer --corpus <folder> [--corpus <folder> ...] "
                             "--held-out <folder> --model <file> [--figures <file>] [--check]\n");
        return 2;
    }
    try {
        std::vector<Example> all;
        for (const QString& folder : corpusFolders) {
            const auto examples = kavro::readClassifierCorpus(folder);
            all.insert(all.end(), examples.begin(), examples.end());
        }
        QElapsedTimer timer;
        timer.start();
        const auto trained = TextClassifierModel::train(all, options);
        const QByteArray model = trained.serialize();
        const auto trainingTime = timer.elapsed();

        if (check) {
            QFile shipped(modelPath);
            if (!shipped.open(QIODevice::ReadOnly) || shipped.readAll() != model) {
                std::fprintf(stderr, "%s is not the model the corpus trains; run classifier_trainer\n",
                             qPrintable(modelPath));
                return 1;
            }
            out() << "Model is current (" << all.size() << " texts)\n";
            return 0;
        }

        out() << "Trained on " << all.size() << " texts in " << trainingTime << " ms\n";
        const Evaluation evaluation =
            evaluate(trained, kavro::readClassifierCorpus(heldOutFolder), listMistakes);
        report(evaluation, trained.labels());
        if (!writeFile(modelPath, model) ||
            (!figuresPath.isEmpty() && !writeFile(figuresPath, figures(evaluation)))) {
            std::fprintf(stderr, "Cannot write %s\n", qPrintable(modelPath));
            return 1;
        }
        out() << "Wrote " << modelPath << " (" << model.size() << " bytes)\n";
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
