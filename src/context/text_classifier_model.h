#pragma once

// Kavro's own text classifier: a multinomial naive Bayes model over hashed
// features of the window text. It answers the "label" feature for a "text"
// feature, and its labels are whatever its model file names.
//
// Features, each counted once per text: every word (lower case, split at
// anything that is neither letter nor digit and where a lower-case letter
// meets an upper-case one, since the accessibility client joins element texts
// without a separator), every pair of adjacent words, and the character
// trigrams of each word with its boundaries. Digits all read as "0", so codes,
// prices and times look alike. A text without any word has one feature of its
// own, so the model learns what an empty window is.
//
// The model file is text: a header, the labels with their example counts and
// feature weights, then per hashed feature its weight under each label (each
// training text spreads the same weight over its features, so that long texts
// do not outweigh short ones). Training is deterministic: the same examples give the same bytes.
//
//   const auto model = TextClassifierModel::load(path);   // throws ClassifierModelError
//   model.predictLabel("Inbox Compose Reply Forward");    // "messaging"

#include "context/feature_provider.h"
#include "foundation/kavro_error.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kavro {

// A model file that cannot be read or is not a model, an empty training set,
// or an input without text.
class ClassifierModelError final : public Error {
public:
    using Error::Error;
};

class TextClassifierModel final : public PredictionModel {
public:
    struct Example {
        QString label;
        QString text;
    };

    static constexpr QLatin1String kInputFeature{"text"};
    static constexpr QLatin1String kOutputFeature{"label"};
    static constexpr QLatin1String kFormatHeader{"kavro-text-classifier 1"};
    static constexpr std::uint32_t kBuckets = 1U << 20;
    // Every training text adds this much weight, shared by its features, so
    // long texts do not drown short ones.
    static constexpr double kExampleWeight = 100.0;
    // Additive smoothing of the per-label feature weights.
    static constexpr double kSmoothing = 0.3;

    // Labels come out sorted by name. Throws ClassifierModelError without examples.
    [[nodiscard]] static TextClassifierModel train(const std::vector<Example>& examples);
    // Throws ClassifierModelError when the file cannot be read or parsed.
    [[nodiscard]] static TextClassifierModel load(const QString& path);
    [[nodiscard]] static TextClassifierModel parse(const QByteArray& data);
    [[nodiscard]] QByteArray serialize() const;

    [[nodiscard]] QStringList labels() const { return m_labels; }
    // The most likely label; ties go to the label listed first.
    [[nodiscard]] QString predictLabel(const QString& text) const;

    // Reads the string feature "text" and answers {"label": predictLabel(text)}.
    // Throws ClassifierModelError when the input has no text.
    [[nodiscard]] std::shared_ptr<const FeatureProvider>
    prediction(const FeatureProvider& input) const override;

    // The hashed features of a text, sorted, each once.
    [[nodiscard]] static std::vector<std::uint32_t> features(const QString& text);

private:
    struct LabelCounts {
        std::uint32_t examples = 0;
        double weight = 0; // sum of the label's feature weights
    };
    // Per feature, its weight under each label.
    using FeatureCounts = std::unordered_map<std::uint32_t, std::vector<double>>;

    TextClassifierModel(QStringList labels, std::vector<LabelCounts> labelCounts, FeatureCounts counts);
    void computeWeights();

    QStringList m_labels;
    std::vector<LabelCounts> m_labelCounts;
    FeatureCounts m_counts;

    // Derived at construction: per label the log prior and the log of the
    // smoothed likelihoods' common denominator.
    std::vector<double> m_logPriors;
    std::vector<double> m_logDenominators;
};

} // namespace kavro
