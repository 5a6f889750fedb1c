#include "llm/json_codec.h"
#include "llm/llama_wire_format.h"
#include "llm/llm_model.h"

#include <gtest/gtest.h>

using namespace kavro;

namespace {

struct ModelCase {
    LLMModel model;
    int raw;
    QString displayName;
    int contextSize;
    QString filled; // the template filled with system "A" and user "B"
};

TEST(LLMModel, CatalogueOfEightModels) {
    const QString chatML =
        QStringLiteral("<|im_start|>system\nA\n<|im_end|>\n<|im_start|>user\nB\n<|im_start|>assistant");
    const std::vector<ModelCase> cases{
        {LLMModel::zephyr, 0, "Zephyr 7b q5", 4068, "<|system|>\nA\n</s>\n<|user|>\nB\n</s>\n<|assistant|>"},
        {LLMModel::neuralChat, 1, "Neural Chat 7b q4", 4068, "### System:\nA\n### User:\nB\n### Assistant:"},
        {LLMModel::openOrcaZephyr, 2, "Open Orca Zephyr 7b q5", 4068, chatML},
        {LLMModel::openHermesNeuralChat, 3, "Open Hermes Neural Chat 7b v3.2", 4068, chatML},
        {LLMModel::mixtral, 4, "Mixtral 7bx8 v1.0 Q5", 16384, "[INST]\nA\n[/INST]\n[INST]\nB\n[/INST]"},
        {LLMModel::openchat, 5, "Open Chat 3.5", 8192,
         "System: A<|end_of_turn|>\nUser: B<|end_of_turn|>\nAssistant:"},
        {LLMModel::nouseHermes, 6, "Nouse Hermes 2 Solar 10.7B", 4068, chatML},
        {LLMModel::llama3, 7, "Llama 3", 8192,
         "<|begin_of_text|>A<|start_header_id|>user<|end_header_id|>\nB\n<|eot_id|><|start_header_id|>"
         "assistant<|"
         "end_header_id|>"},
    };
    ASSERT_EQ(allLLMModels().size(), 8);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(allLLMModels()[static_cast<qsizetype>(i)], c.model);
        EXPECT_EQ(rawValue(c.model), c.raw);
        EXPECT_EQ(llmModelFromRawValue(c.raw), c.model);
        EXPECT_EQ(displayName(c.model), c.displayName);
        EXPECT_EQ(contextSize(c.model), c.contextSize);
        EXPECT_EQ(sllama::PromptProcessor::process(promptTemplate(c.model), QStringLiteral("A"),
                                                   QStringLiteral("B")),
                  c.filled)
            << c.raw;
    }
    EXPECT_EQ(promptTemplate(LLMModel::zephyr),
              "<|system|>\n{{SYSTEM}}\n</s>\n<|user|>\n{{USER}}\n</s>\n<|assistant|>");
}

TEST(LLMModel, RawValuesAndJson) {
    EXPECT_EQ(llmModelFromRawValue(-1), std::nullopt);
    EXPECT_EQ(llmModelFromRawValue(8), std::nullopt);
    EXPECT_EQ(llmModelFromRawValue(7), LLMModel::llama3);
    EXPECT_EQ(toJson(LLMModel::openchat), QJsonValue(5));
    EXPECT_EQ(llmModelFromJson(QJsonValue(5)), LLMModel::openchat);
    for (const QJsonValue& bad :
         {QJsonValue(8), QJsonValue(-1), QJsonValue(QStringLiteral("5")), QJsonValue(2.5)})
        EXPECT_THROW((void)llmModelFromJson(bad), JsonRecordDecodingError);
}

} // namespace
