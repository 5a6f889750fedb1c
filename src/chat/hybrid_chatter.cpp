#include "chat/hybrid_chatter.h"

#include "chat/chat_texts.h"
#include "chat/retrieval_provider.h"
#include "chat/summary_chatter.h"
#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "storage/vector_db.h"

namespace kavro {

namespace {

namespace Texts = ChatTexts;

} // namespace

CarbonChatter::CarbonChatter(Environment environment, QObject* parent)
    : Chatter(Chatter::Environment{std::move(environment.languageModelFactory), environment.notifications},
              parent)
    , m_vectorDB(environment.vectorDB)
    , m_providers(std::move(environment.providers)) {}

CarbonChatter::~CarbonChatter() = default;

QCoro::Task<void> CarbonChatter::respond(Chat question, bool isRetry, int retries, double retryDelay) {
    return answer(std::move(question), isRetry, retries, retryDelay, false);
}

QCoro::Task<QList<QStringList>> CarbonChatter::retrieve(QString query) {
    // Copied before the first suspension: nothing of the chatter is read after it.
    VectorDB& store = m_vectorDB;
    const QPointer<RetrievalProviderSlot> providers = m_providers;

    auto localSearch = store.search(query, kPassageCount);
    QStringList local = co_await std::move(localSearch);

    QStringList cloud;
    // Read at this moment: a sign-in between two questions takes effect at the next.
    const std::shared_ptr<RAGProvider> provider = providers ? providers->current() : nullptr;
    if (provider) {
        std::exception_ptr failure;
        try {
            auto cloudSearch = provider->getContext(std::move(query), kPassageCount);
            cloud = co_await std::move(cloudSearch);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            KLOG(LogLevel::kRecoverable, QString::fromLatin1(Texts::kCloudPassagesUnavailable), failure);
            cloud.clear();
        }
    }
    QList<QStringList> sources;
    sources.append(std::move(local));
    sources.append(std::move(cloud));
    co_return sources;
}

QString CarbonChatter::prompt(const QStringList& contexts, const QString& history) const {
    return fillTemplate(QString::fromUtf8(Texts::kHybridChatTemplate),
                        {{QString::fromLatin1(Texts::kLocalContextPlaceholder), contexts.value(0)},
                         {QString::fromLatin1(Texts::kCloudContextPlaceholder), contexts.value(1)},
                         {QString::fromLatin1(Texts::kChatsPlaceholder), history}});
}

SearchChatterFactory searchChatterFactory(CarbonChatter::Environment environment) {
    return [environment](bool withRetrieval) -> std::unique_ptr<Chatter> {
        if (withRetrieval)
            return std::make_unique<CarbonChatter>(environment);
        return std::make_unique<SummaryChatter>(SummaryChatter::Environment{
            environment.vectorDB, environment.languageModelFactory, environment.notifications});
    };
}

} // namespace kavro
