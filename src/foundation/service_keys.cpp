#include "foundation/service_keys.h"

#include <QByteArray>

namespace kavro {

ServiceKeyNames serviceKeyNames(ServiceKey key) {
    switch (key) {
    case ServiceKey::openAI:
        return {"KAVRO_OPENAI_API_KEY", "openai-api-key"};
    case ServiceKey::backend:
        return {"KAVRO_BACKEND_KEY", "backend-key"};
    case ServiceKey::retrieval:
        return {"KAVRO_CARBON_API_KEY", "carbon-api-key"};
    case ServiceKey::kavroAI:
        return {"KAVRO_KAVROAI_TOKEN", "kavroai-token"};
    case ServiceKey::analytics:
        return {"KAVRO_ANALYTICS_KEY", "analytics-key"};
    case ServiceKey::crashReports:
        return {"KAVRO_CRASH_REPORT_DSN", "crash-report-dsn"};
    }
    return {"", ""};
}

QCoro::Task<std::optional<QString>> readServiceKey(SecretStore& store, ServiceKey key) {
    const ServiceKeyNames names = serviceKeyNames(key);
    const QByteArray fromEnvironment = qgetenv(names.environmentVariable);
    if (!fromEnvironment.isEmpty())
        co_return QString::fromUtf8(fromEnvironment);
    co_return co_await store.read(QString::fromLatin1(names.secretName));
}

} // namespace kavro
