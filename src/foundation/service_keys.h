#pragma once

// The keys of the remote services Kavro talks to. None is built into the
// program: each comes from its environment variable or, failing that, from the
// secret store under its own name.
//
//   hosted model        KAVRO_OPENAI_API_KEY      "openai-api-key"
//   backend             KAVRO_BACKEND_KEY         "backend-key"
//   retrieval service   KAVRO_CARBON_API_KEY      "carbon-api-key"
//   backend-hosted      KAVRO_KAVROAI_TOKEN       "kavroai-token"
//   analytics           KAVRO_ANALYTICS_KEY       "analytics-key"
//   crash reports       KAVRO_CRASH_REPORT_DSN    "crash-report-dsn"

#include "foundation/secret_store.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kavro {

enum class ServiceKey { openAI, backend, retrieval, kavroAI, analytics, crashReports };

struct ServiceKeyNames {
    const char* environmentVariable;
    const char* secretName;
};

[[nodiscard]] ServiceKeyNames serviceKeyNames(ServiceKey key);

// The key from the environment, else from the store; nothing when neither has it.
[[nodiscard]] QCoro::Task<std::optional<QString>> readServiceKey(SecretStore& store, ServiceKey key);

} // namespace kavro
