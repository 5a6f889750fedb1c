#include "context/c1_core.h"

#include "context/context_texts.h"
#include "context/text_classifier_model.h"
#include "foundation/log.h"

namespace kavro {

namespace {

std::unique_ptr<const PredictionModel> loadModel(const QString& path) {
    try {
        return std::make_unique<TextClassifierModel>(TextClassifierModel::load(path));
    } catch (const ClassifierModelError& error) {
        // Without a model every text is `none`; nothing to tell the user, but
        // the log says why.
        KLOG(ContextTexts::kModelUnavailableLevel, ContextTexts::modelUnavailable, path, error);
        return nullptr;
    }
}

} // namespace

C1Core::C1Core()
    : C1Core(QString(kDefaultModelPath)) {}

C1Core::C1Core(const QString& modelPath)
    : C1Core(std::unique_ptr<const PredictionModel>{}) {
    m_modelPath = modelPath;
}

C1Core::C1Core(std::unique_ptr<const PredictionModel> model) {
    KLOG(ContextTexts::kDefaultLevel, ContextTexts::c1CoreInitCalled);
    if (model)
        m_model.emplace(std::move(model));
}

const std::optional<C1>& C1Core::model() const {
    std::call_once(m_loaded, [this] {
        if (m_modelPath.isEmpty())
            return;
        if (std::unique_ptr<const PredictionModel> loaded = loadModel(m_modelPath))
            m_model.emplace(std::move(loaded));
    });
    return m_model;
}

Classification C1Core::predictContext(const QString& text) const {
    const std::optional<C1>& model = this->model();
    if (!model)
        return Classification::none;
    const C1Output output = model->prediction(C1Input(text));
    const QString label = output.featureValue(QString(TextClassifierModel::kOutputFeature)).toString();
    if (const auto classification = classificationFromRawValue(label))
        return *classification;
    KLOG(ContextTexts::kInvalidClassificationLevel, ContextTexts::invalidClassification, label);
    return Classification::none;
}

QLatin1String classificationCaseName(Classification classification) {
    switch (classification) {
    case Classification::entertainment:
        return QLatin1String("entertainment");
    case Classification::messaging:
        return QLatin1String("messaging");
    case Classification::onlineMeeting:
        return QLatin1String("onlineMeeting");
    case Classification::onlineShopping:
        return QLatin1String("onlineShopping");
    case Classification::other:
        return QLatin1String("other");
    case Classification::reading:
        return QLatin1String("reading");
    case Classification::stocksResearch:
        return QLatin1String("stocksResearch");
    case Classification::travelResearch:
        return QLatin1String("travelResearch");
    case Classification::twoFactor:
        return QLatin1String("twoFactor");
    case Classification::programming:
        return QLatin1String("programming");
    case Classification::none:
        return QLatin1String("none");
    }
    return QLatin1String("none");
}

} // namespace kavro
