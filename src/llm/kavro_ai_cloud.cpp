#include "llm/kavro_ai_cloud.h"

namespace kavro {

KavroAICloud::KavroAICloud(QString systemPrompt, QString baseURL, std::shared_ptr<ServiceKeyCache> token,
                           std::chrono::milliseconds timeout)
    : HostedChatModel(Configuration{
          .name = QString::fromLatin1(kName),
          .contextLimit = kContextLimit,
          .chatModel = QString::fromLatin1(kModelIdentifier),
          .embeddingModel = QString::fromLatin1(kModelIdentifier),
          .systemPrompt = std::move(systemPrompt),
          .client = {.baseURL = std::move(baseURL), .token = std::move(token), .timeout = timeout},
      }) {}

} // namespace kavro
