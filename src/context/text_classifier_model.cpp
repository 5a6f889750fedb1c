#include "context/text_classifier_model.h"

#include <QFile>
#include <QList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>

namespace kavro {

namespace {

// FNV-1a over UTF-16 code units, finished by a 64-bit mixer: stable across
// runs, platforms and compilers, which the shipped model file relies on.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

constexpr std::uint64_t fnv(std::uint64_t hash, char16_t unit) {
    return (hash ^ unit) * kFnvPrime;
}

constexpr std::uint32_t bucketOf(std::uint64_t hash) {
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    return static_cast<std::uint32_t>(hash % TextClassifierModel::kBuckets);
}

// Kinds of feature, so that a word and an n-gram with the same letters differ.
constexpr char16_t kWordKind = u'w';
constexpr char16_t kPairKind = u'b';
constexpr char16_t kGramKind = u'c';
constexpr char16_t kLengthKind = u'l';
constexpr char16_t kEmptyKind = u'e';
constexpr int kShortestGram = 3;
constexpr int kLongestGram = 5;
// Longer "words" (hashes, encoded data) add no n-grams beyond this many characters.
constexpr qsizetype kLongestGrammedWord = 32;

enum class CharKind { other, lower, upper, digit };

CharKind kindOf(QChar ch) {
    if (ch.isDigit())
        return CharKind::digit;
    if (ch.isLetter())
        return ch.isUpper() ? CharKind::upper : CharKind::lower;
    return CharKind::other;
}

// The parts of the text that are read: all of it up to the cap, else its head and tail.
std::array<QStringView, 2> readParts(const QString& text) {
    const QStringView all(text);
    if (all.size() <= TextClassifierModel::kMaxTextLength)
        return {all, QStringView()};
    return {all.left(TextClassifierModel::kHeadLength), all.right(TextClassifierModel::kTailLength)};
}

template <typename OnWord>
void splitWords(QStringView part, OnWord&& onWord) {
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty())
            onWord(current);
        current.clear();
    };
    const qsizetype size = part.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar ch = part[i];
        const CharKind kind = kindOf(ch);
        if (kind == CharKind::other) {
            flush();
            continue;
        }
        if (i > 0) {
            const CharKind previous = kindOf(part[i - 1]);
            const bool letterDigitEdge =
                previous != CharKind::other && (kind == CharKind::digit) != (previous == CharKind::digit);
            const bool camelEdge = previous == CharKind::lower && kind == CharKind::upper;
            // "PMSend": the capital that starts a capitalised word ends the run before it.
            const bool capitalRunEdge = previous == CharKind::upper && kind == CharKind::upper &&
                                        i + 1 < size && kindOf(part[i + 1]) == CharKind::lower;
            if (letterDigitEdge || camelEdge || capitalRunEdge)
                flush();
        }
        current += kind == CharKind::digit ? QChar(u'0') : ch.toLower();
    }
    flush();
}

std::uint64_t wordHash(char16_t kind, QStringView word) {
    std::uint64_t hash = fnv(kFnvOffset, kind);
    for (const QChar ch : word)
        hash = fnv(hash, ch.unicode());
    return hash;
}

// The length class of a text of `count` words: 0 for none, then one per doubling.
int lengthClass(std::size_t count) {
    int result = 0;
    while (count > 0) {
        ++result;
        count >>= 1U;
    }
    return result;
}

[[noreturn]] void malformed(const QString& what) {
    throw ClassifierModelError(QStringLiteral("Malformed classifier model: ") + what);
}

std::uint64_t number(const QByteArray& text, const char* what) {
    bool ok = false;
    const auto value = text.toULongLong(&ok);
    if (!ok)
        malformed(QString::fromLatin1(what));
    return value;
}

float finiteFloat(const QByteArray& text, const char* what) {
    bool ok = false;
    const float value = text.toFloat(&ok);
    if (!ok || !std::isfinite(value))
        malformed(QString::fromLatin1(what));
    return value;
}

QByteArray floatText(float value) {
    // Nine significant digits bring every float back unchanged.
    return QByteArray::number(static_cast<double>(value), 'g', 9);
}

// Fisher-Yates with the generator's raw output, so the order is the same with
// every standard library.
void shuffle(std::vector<std::size_t>& order, std::mt19937& generator) {
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[generator() % i]);
}

} // namespace

QStringList TextClassifierModel::words(const QString& text) {
    QStringList result;
    for (const QStringView part : readParts(text))
        splitWords(part, [&](const QString& word) { result.append(word); });
    return result;
}

std::vector<TextClassifierModel::Feature> TextClassifierModel::features(const QString& text) {
    std::vector<std::uint32_t> buckets;
    buckets.reserve(static_cast<std::size_t>(std::min(text.size(), kMaxTextLength)) * 4);
    std::size_t wordCount = 0;
    QString bounded;
    for (const QStringView part : readParts(text)) {
        std::uint64_t previousWord = 0;
        bool hasPrevious = false;
        splitWords(part, [&](const QString& word) {
            ++wordCount;
            const std::uint64_t hash = wordHash(kWordKind, word);
            buckets.push_back(bucketOf(hash));
            if (hasPrevious)
                buckets.push_back(bucketOf(fnv(previousWord * 31 + hash, kPairKind)));
            previousWord = hash;
            hasPrevious = true;

            bounded = u'<' + word.left(kLongestGrammedWord) + u'>';
            const qsizetype size = bounded.size();
            for (qsizetype start = 0; start + kShortestGram <= size; ++start) {
                std::uint64_t gram = fnv(kFnvOffset, kGramKind);
                for (qsizetype length = 1; length <= kLongestGram && start + length <= size; ++length) {
                    gram = fnv(gram, bounded[start + length - 1].unicode());
                    if (length >= kShortestGram)
                        buckets.push_back(bucketOf(gram));
                }
            }
        });
    }
    if (wordCount == 0)
        buckets.push_back(bucketOf(fnv(kFnvOffset, kEmptyKind)));
    buckets.push_back(
        bucketOf(fnv(fnv(kFnvOffset, kLengthKind), static_cast<char16_t>(lengthClass(wordCount)))));

    std::sort(buckets.begin(), buckets.end());
    std::vector<Feature> result;
    double squares = 0;
    for (std::size_t i = 0; i < buckets.size();) {
        std::size_t end = i + 1;
        while (end < buckets.size() && buckets[end] == buckets[i])
            ++end;
        const double value = 1.0 + std::log(static_cast<double>(end - i));
        result.emplace_back(buckets[i], static_cast<float>(value));
        squares += value * value;
        i = end;
    }
    const double norm = std::sqrt(squares);
    for (auto& feature : result)
        feature.second = static_cast<float>(feature.second / norm);
    return result;
}

TextClassifierModel::TextClassifierModel(QStringList labels, std::vector<float> biases,
                                         std::vector<std::uint32_t> buckets, std::vector<std::int8_t> rows,
                                         float scale)
    : m_labels(std::move(labels))
    , m_biases(std::move(biases))
    , m_buckets(std::move(buckets))
    , m_rows(std::move(rows))
    , m_scale(scale) {}

TextClassifierModel TextClassifierModel::train(const std::vector<Example>& examples,
                                               const TrainingOptions& options) {
    if (examples.empty())
        throw ClassifierModelError(QStringLiteral("No training examples"));
    std::map<QString, std::size_t> labelIndex;
    for (const auto& example : examples)
        labelIndex.emplace(example.label, 0);
    QStringList labels;
    for (auto& [label, index] : labelIndex) {
        index = static_cast<std::size_t>(labels.size());
        labels.append(label);
    }
    const std::size_t labelCount = labelIndex.size();

    std::vector<std::vector<Feature>> inputs;
    std::vector<std::size_t> targets;
    inputs.reserve(examples.size());
    for (const auto& example : examples) {
        inputs.push_back(features(example.text));
        targets.push_back(labelIndex.at(example.label));
    }

    std::vector<double> weights(static_cast<std::size_t>(kBuckets) * labelCount, 0.0);
    std::vector<double> biases(labelCount, 0.0);
    std::vector<double> scores(labelCount);
    std::vector<std::size_t> order(examples.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::mt19937 generator(options.seed);
    const double steps = static_cast<double>(options.epochs) * static_cast<double>(examples.size());
    double step = 0;
    for (int epoch = 0; epoch < options.epochs; ++epoch) {
        shuffle(order, generator);
        for (const std::size_t index : order) {
            const double rate = options.learningRate * (1.0 - step / steps);
            step += 1;
            const auto& input = inputs[index];
            scores = biases;
            for (const auto& [bucket, value] : input) {
                const double* row = &weights[static_cast<std::size_t>(bucket) * labelCount];
                for (std::size_t label = 0; label < labelCount; ++label)
                    scores[label] += row[label] * value;
            }
            const double top = *std::max_element(scores.begin(), scores.end());
            double total = 0;
            for (auto& score : scores) {
                score = std::exp(score - top);
                total += score;
            }
            // scores become the gradient of the loss by each label's score.
            for (std::size_t label = 0; label < labelCount; ++label)
                scores[label] = scores[label] / total - (label == targets[index] ? 1.0 : 0.0);
            for (const auto& [bucket, value] : input) {
                double* row = &weights[static_cast<std::size_t>(bucket) * labelCount];
                for (std::size_t label = 0; label < labelCount; ++label)
                    row[label] -= rate * (scores[label] * value + options.l2 * row[label]);
            }
            for (std::size_t label = 0; label < labelCount; ++label)
                biases[label] -= rate * scores[label];
        }
    }

    double largest = 0;
    for (const double weight : weights)
        largest = std::max(largest, std::abs(weight));
    const float scale = largest > 0 ? static_cast<float>(largest / 127.0) : 1.0F;
    std::vector<std::uint32_t> buckets;
    std::vector<std::int8_t> rows;
    std::vector<std::int8_t> row(labelCount);
    for (std::uint32_t bucket = 0; bucket < kBuckets; ++bucket) {
        const double* weight = &weights[static_cast<std::size_t>(bucket) * labelCount];
        for (std::size_t label = 0; label < labelCount; ++label)
            row[label] =
                static_cast<std::int8_t>(std::clamp<long>(std::lround(weight[label] / scale), -127, 127));
        if (std::all_of(row.begin(), row.end(), [](std::int8_t value) { return value == 0; }))
            continue;
        buckets.push_back(bucket);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    std::vector<float> floatBiases(biases.begin(), biases.end());
    return {std::move(labels), std::move(floatBiases), std::move(buckets), std::move(rows), scale};
}

QByteArray TextClassifierModel::serialize() const {
    const std::size_t count = labelCount();
    QByteArray out;
    out += QByteArray(kFormatHeader.data(), kFormatHeader.size()) + '\n';
    out += "buckets " + QByteArray::number(kBuckets) + '\n';
    out += "labels " + QByteArray::number(m_labels.size()) + '\n';
    for (qsizetype i = 0; i < m_labels.size(); ++i)
        out += m_labels[i].toUtf8() + ' ' + floatText(m_biases[static_cast<std::size_t>(i)]) + '\n';
    out += "scale " + floatText(m_scale) + '\n';

    QByteArray rows;
    for (std::size_t index = 0; index < m_buckets.size(); ++index) {
        const std::uint32_t bucket = m_buckets[index];
        for (int shift = 0; shift < 32; shift += 8)
            rows += static_cast<char>((bucket >> static_cast<unsigned>(shift)) & 0xffU);
        rows.append(reinterpret_cast<const char*>(&m_rows[index * count]), static_cast<qsizetype>(count));
    }
    out += "rows " + QByteArray::number(static_cast<qulonglong>(m_buckets.size())) + '\n';
    out += rows;
    return out;
}

TextClassifierModel TextClassifierModel::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ClassifierModelError(QStringLiteral("Cannot read classifier model ") + path +
                                   QStringLiteral(": ") + file.errorString());
    return parse(file.readAll());
}

TextClassifierModel TextClassifierModel::parse(const QByteArray& data) {
    qsizetype next = 0;
    const auto line = [&]() {
        const qsizetype end = data.indexOf('\n', next);
        if (end < 0)
            malformed(QStringLiteral("truncated"));
        const QByteArray result = data.mid(next, end - next);
        next = end + 1;
        return result;
    };
    const auto field = [&](const char* name) {
        const QList<QByteArray> parts = line().split(' ');
        if (parts.size() != 2 || parts[0] != name)
            malformed(QString::fromLatin1(name));
        return parts[1];
    };

    if (line() != QByteArray(kFormatHeader.data(), kFormatHeader.size()))
        malformed(QStringLiteral("header"));
    if (number(field("buckets"), "buckets") != kBuckets)
        malformed(QStringLiteral("bucket count"));
    const auto count = number(field("labels"), "labels");
    if (count == 0 || count > 1000)
        malformed(QStringLiteral("label count"));

    QStringList labels;
    std::vector<float> biases;
    for (std::uint64_t i = 0; i < count; ++i) {
        const QList<QByteArray> parts = line().split(' ');
        if (parts.size() != 2 || parts[0].isEmpty())
            malformed(QStringLiteral("label"));
        labels.append(QString::fromUtf8(parts[0]));
        biases.push_back(finiteFloat(parts[1], "label bias"));
    }
    const float scale = finiteFloat(field("scale"), "scale");
    if (!(scale > 0))
        malformed(QStringLiteral("scale"));
    const auto rowCount = number(field("rows"), "rows");
    const std::uint64_t rowSize = 4 + count;
    if (rowCount > kBuckets || static_cast<std::uint64_t>(data.size() - next) != rowCount * rowSize)
        malformed(QStringLiteral("row count"));

    std::vector<std::uint32_t> buckets(static_cast<std::size_t>(rowCount));
    std::vector<std::int8_t> rows(static_cast<std::size_t>(rowCount * count));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData() + next);
    std::int64_t previous = -1;
    for (std::uint64_t row = 0; row < rowCount; ++row, bytes += rowSize) {
        const std::uint32_t bucket =
            bytes[0] | (bytes[1] << 8U) | (bytes[2] << 16U) | (static_cast<std::uint32_t>(bytes[3]) << 24U);
        // Increasing buckets: each once, and a file has one way of being written.
        if (bucket >= kBuckets || static_cast<std::int64_t>(bucket) <= previous)
            malformed(QStringLiteral("row bucket"));
        previous = bucket;
        buckets[row] = bucket;
        std::memcpy(&rows[row * count], bytes + 4, count);
    }
    return {std::move(labels), std::move(biases), std::move(buckets), std::move(rows), scale};
}

QString TextClassifierModel::predictLabel(const QString& text) const {
    const std::size_t count = labelCount();
    std::vector<float> sums(count, 0.0F);
    // Both the features and the kept buckets are sorted: each search starts where the last ended.
    auto from = m_buckets.begin();
    for (const auto& [bucket, value] : features(text)) {
        from = std::lower_bound(from, m_buckets.end(), bucket);
        if (from == m_buckets.end())
            break;
        if (*from != bucket)
            continue;
        const std::int8_t* row = &m_rows[static_cast<std::size_t>(from - m_buckets.begin()) * count];
        for (std::size_t label = 0; label < count; ++label)
            sums[label] += static_cast<float>(row[label]) * value;
    }
    std::size_t best = 0;
    float bestScore = 0;
    for (std::size_t label = 0; label < count; ++label) {
        const float score = m_biases[label] + m_scale * sums[label];
        if (label == 0 || score > bestScore) {
            best = label;
            bestScore = score;
        }
    }
    return m_labels[static_cast<qsizetype>(best)];
}

std::shared_ptr<const FeatureProvider> TextClassifierModel::prediction(const FeatureProvider& input) const {
    const QVariant text = input.featureValue(QString(kInputFeature));
    if (text.typeId() != QMetaType::QString)
        throw ClassifierModelError(QStringLiteral("The classifier's input has no text"));
    return std::make_shared<DictionaryFeatureProvider>(
        QHash<QString, QVariant>{{QString(kOutputFeature), predictLabel(text.toString())}});
}

} // namespace kavro
