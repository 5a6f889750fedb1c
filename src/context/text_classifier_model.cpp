#include "context/text_classifier_model.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace kavro {

namespace {

// FNV-1a over the UTF-8 bytes: stable across runs, platforms and compilers,
// which the shipped model file relies on.
std::uint32_t bucketOf(const QString& feature) {
    std::uint32_t hash = 2166136261U;
    for (const char byte : feature.toUtf8()) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619U;
    }
    return hash % TextClassifierModel::kBuckets;
}

QStringList words(const QString& text) {
    QStringList result;
    QString current;
    enum class Kind { none, lower, upper, digit } previous = Kind::none;
    const auto flush = [&] {
        if (!current.isEmpty())
            result.append(current);
        current.clear();
    };
    for (const QChar ch : text) {
        Kind kind = Kind::none;
        if (ch.isDigit())
            kind = Kind::digit;
        else if (ch.isLetter())
            kind = ch.isUpper() ? Kind::upper : Kind::lower;
        if (kind == Kind::none) {
            flush();
        } else {
            const bool letterDigitEdge = (kind == Kind::digit) != (previous == Kind::digit);
            if (previous != Kind::none &&
                (letterDigitEdge || (previous == Kind::lower && kind == Kind::upper)))
                flush();
            current += kind == Kind::digit ? QChar(u'0') : ch.toLower();
        }
        previous = kind;
    }
    flush();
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

double weight(const QByteArray& text, const char* what) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        malformed(QString::fromLatin1(what));
    return value;
}

QByteArray weightText(double value) {
    return QByteArray::number(value, 'g', 6);
}

} // namespace

std::vector<std::uint32_t> TextClassifierModel::features(const QString& text) {
    const QStringList tokens = words(text);
    std::set<std::uint32_t> buckets;
    if (tokens.isEmpty()) {
        buckets.insert(bucketOf(QStringLiteral("e")));
        return {buckets.begin(), buckets.end()};
    }
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& token = tokens[i];
        buckets.insert(bucketOf(QStringLiteral("w ") + token));
        if (i > 0)
            buckets.insert(bucketOf(QStringLiteral("b ") + tokens[i - 1] + u' ' + token));
        const QString bounded = u'<' + token + u'>';
        for (qsizetype j = 0; j + 3 <= bounded.size(); ++j)
            buckets.insert(bucketOf(QStringLiteral("c ") + bounded.mid(j, 3)));
    }
    return {buckets.begin(), buckets.end()};
}

TextClassifierModel::TextClassifierModel(QStringList labels, std::vector<LabelCounts> labelCounts,
                                         FeatureCounts counts)
    : m_labels(std::move(labels))
    , m_labelCounts(std::move(labelCounts))
    , m_counts(std::move(counts)) {
    computeWeights();
}

void TextClassifierModel::computeWeights() {
    std::uint64_t examples = 0;
    for (const auto& label : m_labelCounts)
        examples += label.examples;
    const double vocabulary = static_cast<double>(m_counts.size());
    m_logPriors.clear();
    m_logDenominators.clear();
    for (const auto& label : m_labelCounts) {
        // A label without examples can still be listed; it must never win.
        m_logPriors.push_back(
            label.examples == 0 || examples == 0
                ? -std::numeric_limits<double>::infinity()
                : std::log(static_cast<double>(label.examples) / static_cast<double>(examples)));
        m_logDenominators.push_back(std::log(label.weight + kSmoothing * vocabulary));
    }
}

TextClassifierModel TextClassifierModel::train(const std::vector<Example>& examples) {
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
    std::vector<LabelCounts> labelCounts(static_cast<std::size_t>(labels.size()));
    FeatureCounts counts;
    for (const auto& example : examples) {
        const std::size_t label = labelIndex.at(example.label);
        const auto buckets = features(example.text);
        const double share = kExampleWeight / static_cast<double>(buckets.size());
        labelCounts[label].examples += 1;
        for (const auto bucket : buckets) {
            auto& perLabel = counts[bucket];
            perLabel.resize(labelCounts.size(), 0);
            perLabel[label] += share;
            labelCounts[label].weight += share;
        }
    }
    return {std::move(labels), std::move(labelCounts), std::move(counts)};
}

QByteArray TextClassifierModel::serialize() const {
    QByteArray out;
    out += QByteArray(kFormatHeader.data(), kFormatHeader.size()) + '\n';
    out += "buckets " + QByteArray::number(kBuckets) + '\n';
    out += "labels " + QByteArray::number(m_labels.size()) + '\n';
    for (qsizetype i = 0; i < m_labels.size(); ++i) {
        const auto& counts = m_labelCounts[static_cast<std::size_t>(i)];
        out += m_labels[i].toUtf8() + ' ' + QByteArray::number(counts.examples) + ' ' +
               weightText(counts.weight) + '\n';
    }
    out += "features " + QByteArray::number(static_cast<qulonglong>(m_counts.size())) + '\n';
    std::vector<std::uint32_t> buckets;
    buckets.reserve(m_counts.size());
    for (const auto& entry : m_counts)
        buckets.push_back(entry.first);
    std::sort(buckets.begin(), buckets.end());
    for (const auto bucket : buckets) {
        out += QByteArray::number(bucket);
        const auto& perLabel = m_counts.at(bucket);
        for (std::size_t label = 0; label < perLabel.size(); ++label) {
            if (perLabel[label] != 0)
                out += ' ' + QByteArray::number(static_cast<qulonglong>(label)) + ':' +
                       weightText(perLabel[label]);
        }
        out += '\n';
    }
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
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    qsizetype next = 0;
    const auto line = [&]() -> const QByteArray& {
        if (next >= lines.size())
            malformed(QStringLiteral("truncated"));
        return lines[next++];
    };
    const auto field = [&](const char* name) {
        const QList<QByteArray> parts = line().split(' ');
        if (parts.size() != 2 || parts[0] != name)
            malformed(QString::fromLatin1(name));
        return number(parts[1], name);
    };

    if (line() != QByteArray(kFormatHeader.data(), kFormatHeader.size()))
        malformed(QStringLiteral("header"));
    if (field("buckets") != kBuckets)
        malformed(QStringLiteral("bucket count"));
    const auto labelCount = field("labels");
    if (labelCount == 0 || labelCount > 1000)
        malformed(QStringLiteral("label count"));

    QStringList labels;
    std::vector<LabelCounts> labelCounts;
    for (std::uint64_t i = 0; i < labelCount; ++i) {
        const QList<QByteArray> parts = line().split(' ');
        if (parts.size() != 3 || parts[0].isEmpty())
            malformed(QStringLiteral("label"));
        labels.append(QString::fromUtf8(parts[0]));
        labelCounts.push_back({static_cast<std::uint32_t>(number(parts[1], "label examples")),
                               weight(parts[2], "label weight")});
    }

    const auto featureCount = field("features");
    if (featureCount != static_cast<std::uint64_t>(lines.size() - next))
        malformed(QStringLiteral("feature count"));
    FeatureCounts counts;
    counts.reserve(featureCount);
    while (next < lines.size()) {
        const QList<QByteArray> parts = line().split(' ');
        const auto bucket = number(parts[0], "feature");
        if (bucket >= kBuckets || counts.contains(static_cast<std::uint32_t>(bucket)))
            malformed(QStringLiteral("feature"));
        std::vector<double> perLabel(labelCounts.size(), 0);
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QList<QByteArray> pair = parts[i].split(':');
            if (pair.size() != 2)
                malformed(QStringLiteral("feature count"));
            const auto label = number(pair[0], "feature label");
            if (label >= labelCount)
                malformed(QStringLiteral("feature label"));
            perLabel[label] = weight(pair[1], "feature weight");
        }
        counts.emplace(static_cast<std::uint32_t>(bucket), std::move(perLabel));
    }
    return {std::move(labels), std::move(labelCounts), std::move(counts)};
}

QString TextClassifierModel::predictLabel(const QString& text) const {
    std::vector<double> scores = m_logPriors;
    for (const auto bucket : features(text)) {
        const auto found = m_counts.find(bucket);
        if (found == m_counts.end())
            continue; // never seen in training: says nothing about any label
        const auto& perLabel = found->second;
        for (std::size_t label = 0; label < scores.size(); ++label) {
            scores[label] += std::log(perLabel[label] + kSmoothing) - m_logDenominators[label];
        }
    }
    const auto best = std::max_element(scores.begin(), scores.end());
    return m_labels[static_cast<qsizetype>(best - scores.begin())];
}

std::shared_ptr<const FeatureProvider> TextClassifierModel::prediction(const FeatureProvider& input) const {
    const QVariant text = input.featureValue(QString(kInputFeature));
    if (text.typeId() != QMetaType::QString)
        throw ClassifierModelError(QStringLiteral("The classifier's input has no text"));
    return std::make_shared<DictionaryFeatureProvider>(
        QHash<QString, QVariant>{{QString(kOutputFeature), predictLabel(text.toString())}});
}

} // namespace kavro
