#pragma once

// The popup's and the chat's collaborators for the search view tests: a
// database on a temporary file, a vector store and the loopback llama.cpp
// server (bags of words, streamed answers), the loopback retrieval service
// behind the real retrieval provider, and the pills posted.

#include "chat/retrieval_provider.h"
#include "chat/retrieval_provider_carbon.h"
#include "foundation/app_notifications.h"
#include "foundation/secret_store.h"
#include "retrieval_test_server.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/model_peer.h"
#include "support/test_summary.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <memory>

namespace kavro::test {

inline const QString kHarbourText =
    QStringLiteral("The lighthouse on Skerry Point is painted crimson and white.\n"
                   "The harbour master retired after forty years of service.\n"
                   "Ferries to the mainland leave twice daily during summer.\n");

inline Summary searchSummary(const QString& title, int minutesAgo, const QString& content = {}) {
    return makeSummary(
        {.title = title,
         .content = content.isEmpty() ? QList<SummaryContentPiece>{}
                                      : QList<SummaryContentPiece>{{QStringLiteral("Notes"), content}},
         .url =
             QUrl(QStringLiteral("https://news.example.com/") + QString(title).toLower().replace(u' ', u'-')),
         .modified = QDateTime::currentDateTimeUtc().addSecs(-60LL * minutesAgo)});
}

class SearchStack final {
public:
    explicit SearchStack(const QString& folder) {
        qunsetenv("KAVRO_CARBON_API_KEY");
        model = std::make_unique<LocalModelPeer>(folder);
        model->answer = [](const QString&) {
            return QStringList{QStringLiteral("It is "), QStringLiteral("crimson.")};
        };
        vectors =
            std::make_unique<VectorDB>(model->factory, VectorDBOptions{folder + QStringLiteral("/vectors")});
        database = std::make_unique<SQLDatabase>(SQLDatabaseOptions{false, folder, {}});
        await(secrets.write(QStringLiteral("carbon-api-key"),
                            QString::fromLatin1(RetrievalTestServer::kAPIKey)));
        auto carbon = CarbonRAGProvider::create(QString::fromLatin1(RetrievalTestServer::kCustomerID),
                                                {.secrets = &secrets, .baseURL = server.baseURL()});
        waitUntil([&] { return carbon->isStarted(); });
        providers.replace(std::move(carbon));
        notifications.observe(
            QString::fromLatin1(AppNotificationName::dispatchPillView), &notifications,
            [this](const QVariant& object) { pills.append(object.value<NotificationConfig>()); });
    }
    ~SearchStack() {
        providers.replace(nullptr);
        vectors.reset();
        database.reset();
        model.reset();
    }
    SearchStack(const SearchStack&) = delete;
    SearchStack& operator=(const SearchStack&) = delete;

    void save(const QList<Summary>& summaries) { await(database->saveSummaries(summaries)); }

    RetrievalTestServer server;
    MemorySecretStore secrets;
    std::unique_ptr<LocalModelPeer> model;
    std::unique_ptr<VectorDB> vectors;
    std::unique_ptr<SQLDatabase> database;
    RetrievalProviderSlot providers;
    AppNotifications notifications;
    QList<NotificationConfig> pills;
};

} // namespace kavro::test
