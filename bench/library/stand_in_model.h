#pragma once

// Stands in for the embedding model of the large-library benchmark: a text
// "query <i>" is one chunk whose vector is the i-th fixed query vector; any
// other text is cut into chunks of at most 512 characters, each given a fresh
// random unit vector. Width 1536, as the hosted model delivers.

#include "llm/language_model.h"
#include "llm/language_model_factory.h"

#include <QMutex>

#include <cmath>
#include <random>

namespace kavro::bench {

inline constexpr int kWidth = 1536;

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

class StandInModel final : public LanguageModel {
public:
    QString name() const override { return QStringLiteral("Stand-in"); }
    int contextLimit() const override { return 8192; }
    QCoro::Task<QString> generateResponse(QString, int, ChunkTokenCallback) override { co_return QString(); }
    QCoro::Task<QString> generateResponse(QString, TokenCallback) override { co_return QString(); }

    QCoro::Task<QList<EmbeddedChunk>> getEmbeddings(QString text, int maxLength) override {
        QList<EmbeddedChunk> chunks;
        if (text.startsWith(QLatin1String("query "))) {
            std::mt19937 random(static_cast<unsigned>(1000 + text.mid(6).toInt()));
            chunks.append({text, toDoubles(randomUnitVector(random))});
            co_return chunks;
        }
        const QMutexLocker lock(&m_mutex);
        for (qsizetype at = 0; at < text.size(); at += maxLength)
            chunks.append({text.mid(at, maxLength), toDoubles(randomUnitVector(m_random))});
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
