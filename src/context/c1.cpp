#include "context/c1.h"

#include "context/text_classifier_model.h"

namespace kavro {

C1Input::C1Input(QString text)
    : m_text(std::move(text)) {}

QSet<QString> C1Input::featureNames() const {
    return {QString(TextClassifierModel::kInputFeature)};
}

QVariant C1Input::featureValue(const QString& name) const {
    if (name == TextClassifierModel::kInputFeature)
        return m_text;
    return {};
}

C1Output::C1Output(std::shared_ptr<const FeatureProvider> provider)
    : m_provider(std::move(provider)) {}

QSet<QString> C1Output::featureNames() const {
    return m_provider->featureNames();
}

QVariant C1Output::featureValue(const QString& name) const {
    return m_provider->featureValue(name);
}

C1::C1(std::unique_ptr<const PredictionModel> model)
    : m_model(std::move(model)) {}

C1Output C1::prediction(const C1Input& input) const {
    auto result = m_model->prediction(input);
    if (!result)
        result = std::make_shared<DictionaryFeatureProvider>(QHash<QString, QVariant>{});
    return C1Output(std::move(result));
}

} // namespace kavro
