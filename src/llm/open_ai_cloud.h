#pragma once

// The hosted model: chat with "gpt-3.5-turbo-16k" (streamed) and embeddings with
// "text-embedding-3-small" on the hosted chat-completion service, or on any
// server at the configured base address that speaks its API.
//
//   OpenAICloud model(systemPrompt, defaults.string(SettingsKey::openAIBaseURL)
//                                       .value_or(OpenAICloud::kDefaultBaseURL), openAIKey);

#include "llm/hosted_chat_model.h"
#include "llm/llm_errors.h"

namespace kavro {

class OpenAICloud final : public HostedChatModel {
public:
    using OpenAIError = kavro::OpenAIError;
    using OpenAIErrorCase = kavro::OpenAIErrorCase;

    static constexpr char kName[] = "OpenAI";
    static constexpr int kContextLimit = 14000;
    static constexpr char kChatModel[] = "gpt-3.5-turbo-16k";
    static constexpr char kEmbeddingModel[] = "text-embedding-3-small";
    static constexpr char kDefaultBaseURL[] = "https://api.openai.com/v1";
    static constexpr std::chrono::milliseconds kRequestTimeout{60'000};

    // `key` gives the bearer token (see ServiceKeyCache); `timeout` is the idle
    // time-out of every request.
    OpenAICloud(QString systemPrompt, QString baseURL, std::shared_ptr<ServiceKeyCache> key,
                std::chrono::milliseconds timeout = kRequestTimeout);
};

} // namespace kavro
