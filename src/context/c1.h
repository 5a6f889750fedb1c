#pragma once

// The window-text classifier's wrapper: its input and output features and
// the loaded model that turns one into the other.
//
//   C1 c1(std::make_unique<TextClassifierModel>(TextClassifierModel::load(path)));
//   const C1Output output = c1.prediction(C1Input("Inbox Compose"));
//   output.featureValue("label").toString();

#include "context/feature_provider.h"

#include <memory>

namespace kavro {

// The model's input: the window text under the name "text".
class C1Input final : public FeatureProvider {
public:
    explicit C1Input(QString text);

    [[nodiscard]] const QString& text() const { return m_text; }

    // {"text"}.
    [[nodiscard]] QSet<QString> featureNames() const override;
    // The text for "text"; no value for any other name.
    [[nodiscard]] QVariant featureValue(const QString& name) const override;

private:
    QString m_text;
};

// The model's answer, as the model gave it.
class C1Output final : public FeatureProvider {
public:
    explicit C1Output(std::shared_ptr<const FeatureProvider> provider);

    [[nodiscard]] const FeatureProvider& provider() const { return *m_provider; }

    [[nodiscard]] QSet<QString> featureNames() const override;
    [[nodiscard]] QVariant featureValue(const QString& name) const override;

private:
    std::shared_ptr<const FeatureProvider> m_provider;
};

class C1 final {
public:
    explicit C1(std::unique_ptr<const PredictionModel> model);

    [[nodiscard]] const PredictionModel& model() const { return *m_model; }

    // The model's prediction for `input`; throws what the model throws.
    [[nodiscard]] C1Output prediction(const C1Input& input) const;

private:
    std::unique_ptr<const PredictionModel> m_model;
};

} // namespace kavro
