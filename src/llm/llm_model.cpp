#include "llm/llm_model.h"

#include "llm/json_codec.h"
#include "llm/llama_wire_format.h"

namespace kavro {

namespace {

struct Template {
    const char16_t* before;
    const char16_t* between;
    const char16_t* after;
};

Template templateParts(LLMModel model) {
    switch (model) {
    case LLMModel::zephyr:
        return {u"<|system|>\n", u"\n</s>\n<|user|>\n", u"\n</s>\n<|assistant|>"};
    case LLMModel::neuralChat:
        return {u"### System:\n", u"\n### User:\n", u"\n### Assistant:"};
    case LLMModel::openOrcaZephyr:
    case LLMModel::openHermesNeuralChat:
    case LLMModel::nouseHermes:
        return {u"<|im_start|>system\n", u"\n<|im_end|>\n<|im_start|>user\n", u"\n<|im_start|>assistant"};
    case LLMModel::mixtral:
        return {u"[INST]\n", u"\n[/INST]\n[INST]\n", u"\n[/INST]"};
    case LLMModel::openchat:
        return {u"System: ", u"<|end_of_turn|>\nUser: ", u"<|end_of_turn|>\nAssistant:"};
    case LLMModel::llama3:
        return {u"<|begin_of_text|>", u"<|start_header_id|>user<|end_header_id|>\n",
                u"\n<|eot_id|><|start_header_id|>assistant<|end_header_id|>"};
    }
    return {u"", u"", u""};
}

} // namespace

const QList<LLMModel>& allLLMModels() {
    static const QList<LLMModel> models{
        LLMModel::zephyr,  LLMModel::neuralChat, LLMModel::openOrcaZephyr, LLMModel::openHermesNeuralChat,
        LLMModel::mixtral, LLMModel::openchat,   LLMModel::nouseHermes,    LLMModel::llama3,
    };
    return models;
}

std::optional<LLMModel> llmModelFromRawValue(qint64 rawValue) {
    if (rawValue < 0 || rawValue > static_cast<qint64>(LLMModel::llama3))
        return std::nullopt;
    return static_cast<LLMModel>(rawValue);
}

int rawValue(LLMModel model) {
    return static_cast<int>(model);
}

QString displayName(LLMModel model) {
    switch (model) {
    case LLMModel::zephyr:
        return QStringLiteral("Zephyr 7b q5");
    case LLMModel::neuralChat:
        return QStringLiteral("Neural Chat 7b q4");
    case LLMModel::openOrcaZephyr:
        return QStringLiteral("Open Orca Zephyr 7b q5");
    case LLMModel::openHermesNeuralChat:
        return QStringLiteral("Open Hermes Neural Chat 7b v3.2");
    case LLMModel::mixtral:
        return QStringLiteral("Mixtral 7bx8 v1.0 Q5");
    case LLMModel::openchat:
        return QStringLiteral("Open Chat 3.5");
    case LLMModel::nouseHermes:
        return QStringLiteral("Nouse Hermes 2 Solar 10.7B");
    case LLMModel::llama3:
        return QStringLiteral("Llama 3");
    }
    return {};
}

int contextSize(LLMModel model) {
    switch (model) {
    case LLMModel::mixtral:
        return 16384;
    case LLMModel::openchat:
    case LLMModel::llama3:
        return 8192;
    case LLMModel::zephyr:
    case LLMModel::neuralChat:
    case LLMModel::openOrcaZephyr:
    case LLMModel::openHermesNeuralChat:
    case LLMModel::nouseHermes:
        return 4068;
    }
    return 4068;
}

QString promptTemplate(LLMModel model) {
    const Template parts = templateParts(model);
    return QString::fromUtf16(parts.before) + sllama::PromptProcessor::systemPlaceholder.toString() +
           QString::fromUtf16(parts.between) + sllama::PromptProcessor::userPlaceholder.toString() +
           QString::fromUtf16(parts.after);
}

QJsonValue toJson(LLMModel model) {
    return rawValue(model);
}

LLMModel llmModelFromJson(const QJsonValue& value) {
    const qint64 raw = json_detail::Codec<qint64>::read(value, QStringLiteral("LLMModel"));
    const std::optional<LLMModel> model = llmModelFromRawValue(raw);
    if (!model)
        throw JsonRecordDecodingError(QStringLiteral("LLMModel: no model has the raw value %1").arg(raw));
    return *model;
}

} // namespace kavro
