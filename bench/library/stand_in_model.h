#pragma once

// Stands in for the embedding model of the large-library benchmark, width
// 1536 as the hosted model delivers. Its vectors have the shape text
// embeddings have, so an index that relies on it can be measured: a passage
// is near the other passages of its summary, less near those of summaries on
// the same topic, and far from the rest (a passage's vector is a topic part,
// a summary part and a part of its own). A text "query <i>" is one chunk
// whose vector lies near passage queriedPassage(i) of library summary
// queriedSummary(i), as a question about that passage would; any other text is
// cut into chunks of at most 512 characters, the chunks of one text sharing a
// summary part and a topic.

#include "llm/language_model.h"
#include "llm/language_model_factory.h"

#include <QMutex>

#include <cmath>
#include <random>

namespace kavro::bench {

inline constexpr int kWidth = 1536;
// Topics the library's summaries are spread over.
inline constexpr int kTopics = 1024;
// Weights of a passage's parts (their squares add up to 1) and of a query's.
inline constexpr float kTopicWeight = 0.6F;
inline constexpr float kSummaryWeight = 0.6F;
inline constexpr float kPassageWeight = 0.53F;
inline constexpr float kQueryOnPassage = 0.8F;
inline constexpr float kQueryOwn = 0.6F;
// Queries ask about summaries below this index, which every library holds.
inline constexpr int kQueriedSummaries = 40;

// A unit vector of `kWidth` normal random values.
inline std::vector<float> randomUnitVector(std::mt19937& random) {
    std::normal_distribution<float> normal;
    std::vector<float> vector(kWidth);
    double sum = 0;
    for (float& value : vector) {
        value = normal(random);
        sum += static_cast<double>(value) * value;
    }
    const auto norm = static_cast<float>(std::sqrt(sum));
    for (float& value : vector)
        value /= norm;
    return vector;
}

inline std::vector<float> seededUnitVector(unsigned seed) {
    std::mt19937 random(seed);
    return randomUnitVector(random);
}

// a * x + b * y, normalised.
inline std::vector<float> blend(float a, const std::vector<float>& x, float b, const std::vector<float>& y) {
    std::vector<float> vector(kWidth);
    double sum = 0;
    for (int i = 0; i < kWidth; ++i) {
        vector[i] = a * x[i] + b * y[i];
        sum += static_cast<double>(vector[i]) * vector[i];
    }
    const auto norm = static_cast<float>(std::sqrt(sum));
    for (float& value : vector)
        value /= norm;
    return vector;
}

inline std::vector<float> topicVector(int topic) {
    return seededUnitVector(0x70000000U + static_cast<unsigned>(topic));
}

// The topic part and summary part a summary's passages share.
struct SummaryParts {
    std::vector<float> shared;
    std::mt19937 passages;
};

inline SummaryParts summaryParts(int topic, unsigned seed) {
    SummaryParts parts{{}, std::mt19937(seed)};
    const std::vector<float> own = randomUnitVector(parts.passages);
    parts.shared = blend(kTopicWeight, topicVector(topic), kSummaryWeight, own);
    return parts;
}

// The next passage of a summary: its shared part and a part of its own.
inline std::vector<float> nextPassage(SummaryParts& parts) {
    const float shared = std::sqrt(kTopicWeight * kTopicWeight + kSummaryWeight * kSummaryWeight);
    return blend(shared, parts.shared, kPassageWeight, randomUnitVector(parts.passages));
}

inline int libraryTopic(int summary) {
    return static_cast<int>((static_cast<unsigned>(summary) * 2654435761U >> 7) % kTopics);
}

inline SummaryParts librarySummaryParts(int summary) {
    return summaryParts(libraryTopic(summary), static_cast<unsigned>(summary) * 7919U + 17U);
}

inline int queriedSummary(int query) {
    return (query * 37 + 5) % kQueriedSummaries;
}

inline int queriedPassage(int query) {
    return query % 10;
}

inline std::vector<float> queryVector(int query) {
    SummaryParts parts = librarySummaryParts(queriedSummary(query));
    std::vector<float> passage;
    for (int i = 0; i <= queriedPassage(query); ++i)
        passage = nextPassage(parts);
    return blend(kQueryOnPassage, passage, kQueryOwn, seededUnitVector(1000U + static_cast<unsigned>(query)));
}

class StandInModel final : public LanguageModel {
public:
    QString name() const override { return QStringLiteral("Stand-in"); }
    int contextLimit() const override { return 8192; }
    QCoro::Task<QString> generateResponse(QString, int, ChunkTokenCallback) override { co_return QString(); }
    QCoro::Task<QString> generateResponse(QString, TokenCallback) override { co_return QString(); }

    QCoro::Task<QList<EmbeddedChunk>> getEmbeddings(QString text, int maxLength) override {
        QList<EmbeddedChunk> chunks;
        if (text.startsWith(QLatin1String("query "))) {
            chunks.append({text, toDoubles(queryVector(text.mid(6).toInt()))});
            co_return chunks;
        }
        const QMutexLocker lock(&m_mutex);
        SummaryParts parts = summaryParts(static_cast<int>(m_random() % kTopics), m_random());
        for (qsizetype at = 0; at < text.size(); at += maxLength)
            chunks.append({text.mid(at, maxLength), toDoubles(nextPassage(parts))});
        co_return chunks;
    }

private:
    static QList<double> toDoubles(const std::vector<float>& vector) {
        return QList<double>(vector.cbegin(), vector.cend());
    }

    QMutex m_mutex;
    std::mt19937 m_random{99};
};

class StandInFactory final : public LanguageModelFactory {
public:
    StandInFactory()
        : m_model(std::make_shared<StandInModel>()) {}
    std::shared_ptr<LanguageModel> makeLanguageModel(QString, QString) const override { return m_model; }
    std::shared_ptr<LanguageModel> makeLanguageModel(QString) const override { return m_model; }
    std::shared_ptr<LanguageModel> makeLanguageModel() const override { return m_model; }

private:
    std::shared_ptr<LanguageModel> m_model;
};

} // namespace kavro::bench
