#include "llm/open_ai_cloud.h"

namespace kavro {

OpenAICloud::OpenAICloud(QString systemPrompt, QString baseURL, std::shared_ptr<ServiceKeyCache> key,
                         std::chrono::milliseconds timeout)
    : HostedChatModel(Configuration{
          .name = QString::fromLatin1(kName),
          .contextLimit = kContextLimit,
          .chatModel = QString::fromLatin1(kChatModel),
          .embeddingModel = QString::fromLatin1(kEmbeddingModel),
          .systemPrompt = std::move(systemPrompt),
          .client = {.baseURL = std::move(baseURL), .token = std::move(key), .timeout = timeout},
      }) {}

} // namespace kavro
