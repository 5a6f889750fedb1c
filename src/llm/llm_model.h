#pragma once

// The eight open models the local llama.cpp server can run. The selected one is
// stored as its raw value under "currentModel".
//
//   if (auto model = llmModelFromRawValue(userDefaults.integer(SettingsKey::currentModel)))
//       contextSize(*model);   // the server's --ctx-size and the model's context limit

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kavro {

enum class LLMModel {
    zephyr = 0,
    neuralChat = 1,
    openOrcaZephyr = 2,
    openHermesNeuralChat = 3,
    mixtral = 4,
    openchat = 5,
    nouseHermes = 6,
    llama3 = 7,
};

// All models in raw-value order (the settings' model list).
[[nodiscard]] const QList<LLMModel>& allLLMModels();
// The model for 0 to 7; none for any other integer.
[[nodiscard]] std::optional<LLMModel> llmModelFromRawValue(qint64 rawValue);
[[nodiscard]] int rawValue(LLMModel model);

[[nodiscard]] QString displayName(LLMModel model);
// Tokens; 4,068 (not 4,096) for the smaller models.
[[nodiscard]] int contextSize(LLMModel model);
// The chat template with the "{{SYSTEM}}" and "{{USER}}" placeholders
// (PromptProcessor), ending where the model's answer begins.
[[nodiscard]] QString promptTemplate(LLMModel model);

// Stored as its raw value, one JSON number; reading anything else, or a
// number outside 0 to 7, throws JsonRecordDecodingError.
[[nodiscard]] QJsonValue toJson(LLMModel model);
[[nodiscard]] LLMModel llmModelFromJson(const QJsonValue& value);

} // namespace kavro
