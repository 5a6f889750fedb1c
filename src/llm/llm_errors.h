#pragma once

// The language models' failures: the model wrapper, the local server process
// and the hosted and local models.

#include "foundation/error_prefixes.h"
#include "foundation/kavro_error.h"

namespace kavro {

// promptExceedsContext: the local server's context cannot hold a prompt and
// its answer (found before sending it, or reported by the server as truncated).
enum class LLMErrorCase { processingStopped, promptExceedsContext };
using LLMError = EnumError<LLMErrorCase, ErrorPrefixes::llm>;

enum class SPHErrorCase {
    unableToFindSystemPrompt,
    unableToTerminateProcess,
    unableToSuspendService,
    unableToResumeProcess,
};
using SPHError = EnumError<SPHErrorCase, ErrorPrefixes::serverProcessHandler>;

enum class OpenAIErrorCase { couldNotBuildOpenAIChat };
using OpenAIError = EnumError<OpenAIErrorCase, ErrorPrefixes::openAI>;

enum class LlamaErrorCase { noModelDownloaded };
using LlamaError = EnumError<LlamaErrorCase, ErrorPrefixes::llama>;

enum class KavroAIErrorCase { couldNotBuildOpenAIChat };
using KavroAIError = EnumError<KavroAIErrorCase, ErrorPrefixes::kavroAI>;

} // namespace kavro
