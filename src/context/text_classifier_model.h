#pragma once

// Kavro's own text classifier: a linear model (multinomial logistic
// regression with L2 regularisation) over hashed features of the window text.
// It answers the "label" feature for a "text" feature, and its labels are
// whatever its model file names.
//
// Reading the text: at most kMaxTextLength characters are read, the first
// kHeadLength and the last kTailLength of longer texts, so a huge window costs
// no more than a long one. The text is split into words at anything that is
// neither letter nor digit, where a lower-case letter meets an upper-case one,
// where letters meet digits, and before the last capital of a run followed by
// a lower-case letter ("PMSend" → "PM" "Send"): the accessibility client joins
// element texts without a separator. Words are lower-cased and digits all read
// as "0", so codes, prices and times look alike.
//
// Features: every word, every pair of adjacent words, the character 3-, 4- and
// 5-grams of each word with its boundaries, and the text's length class (a
// text without any word has a feature of its own). Each is weighted 1 + log of
// its count and the vector is scaled to unit length, so a long window is not
// worth more evidence than a short one.
//
// The model file: text lines (the format, the bucket count, the labels each
// with its bias, the weight scale, the row count), then the rows in bucket
// order, each a bucket (4 bytes, little-endian) and its weight under each label
// as a signed byte to multiply by the scale; buckets without weight are left
// out. Training is deterministic: the same examples give the same bytes.
//
// Thread-safe once built: prediction only reads.
//
//   const auto model = TextClassifierModel::load(path);   // throws ClassifierModelError
//   model.predictLabel("InboxComposeReply allAre you");    // "messaging"

#include "context/feature_provider.h"
#include "foundation/kavro_error.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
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
    // How train() fits the weights: stochastic gradient descent over the
    // examples in an order fixed by `seed`, the step falling linearly to zero.
    struct TrainingOptions {
        int epochs = 12;
        double learningRate = 0.5;
        double l2 = 1e-4; // per example seen, on the weights of its features
        std::uint32_t seed = 20261213;
    };
    // One hashed feature and its value in the unit-length vector.
    using Feature = std::pair<std::uint32_t, float>;

    static constexpr QLatin1String kInputFeature{"text"};
    static constexpr QLatin1String kOutputFeature{"label"};
    static constexpr QLatin1String kFormatHeader{"kavro-text-classifier 2"};
    static constexpr std::uint32_t kBuckets = 1U << 18;
    static constexpr qsizetype kHeadLength = 3000;
    static constexpr qsizetype kTailLength = 1000;
    static constexpr qsizetype kMaxTextLength = kHeadLength + kTailLength;

    // Labels come out sorted by name. Throws ClassifierModelError without examples.
    [[nodiscard]] static TextClassifierModel train(const std::vector<Example>& examples,
                                                   const TrainingOptions& options);
    [[nodiscard]] static TextClassifierModel train(const std::vector<Example>& examples) {
        return train(examples, TrainingOptions{});
    }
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

    // The words the text is read as (see above).
    [[nodiscard]] static QStringList words(const QString& text);
    // The hashed features of a text, sorted by bucket, each once, unit length.
    [[nodiscard]] static std::vector<Feature> features(const QString& text);

private:
    // Only the buckets with a weight are kept (about a quarter of them): the
    // whole table of kBuckets rows, mostly zeros, cost every start a few
    // megabytes to clear and keep.
    TextClassifierModel(QStringList labels, std::vector<float> biases, std::vector<std::uint32_t> buckets,
                        std::vector<std::int8_t> rows, float scale);

    [[nodiscard]] std::size_t labelCount() const { return static_cast<std::size_t>(m_labels.size()); }

    QStringList m_labels;
    std::vector<float> m_biases;          // per label
    std::vector<std::uint32_t> m_buckets; // the buckets with a weight other than 0, increasing
    std::vector<std::int8_t> m_rows;      // per bucket of m_buckets, a weight per label
    float m_scale = 1;                    // a weight is m_rows[i] × m_scale
};

} // namespace kavro
