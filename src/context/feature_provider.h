#pragma once

// Named inputs and outputs of a prediction model: a model reads its input
// features from a provider and answers with another provider.
//
//   DictionaryFeatureProvider input({{"text", QString("Inbox Compose")}});
//   const auto output = model.prediction(input);
//   const QString label = output->featureValue("label").toString();

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <memory>

namespace kavro {

class FeatureProvider {
public:
    virtual ~FeatureProvider() = default;

    // The names this provider has a value for.
    [[nodiscard]] virtual QSet<QString> featureNames() const = 0;
    // The value of the feature `name`; an invalid QVariant when there is none.
    [[nodiscard]] virtual QVariant featureValue(const QString& name) const = 0;
};

// A provider over a fixed map of values.
class DictionaryFeatureProvider final : public FeatureProvider {
public:
    explicit DictionaryFeatureProvider(QHash<QString, QVariant> values);

    [[nodiscard]] QSet<QString> featureNames() const override;
    [[nodiscard]] QVariant featureValue(const QString& name) const override;

private:
    QHash<QString, QVariant> m_values;
};

// A loaded model: predicts output features from input features. May throw
// (kavro::Error) when the input lacks what the model needs.
class PredictionModel {
public:
    virtual ~PredictionModel() = default;

    [[nodiscard]] virtual std::shared_ptr<const FeatureProvider>
    prediction(const FeatureProvider& input) const = 0;
};

} // namespace kavro
