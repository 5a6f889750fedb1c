#pragma once

// The dashboard window's collaborators over real stores in a private folder:
// settings, the SQLite and vector stores, a local model peer, the summary and
// embedding engines, Iris and the appearance, all living as long as the world.
//
//   DashboardWorld world;
//   world.save(summaries);
//   auto* view = new DashboardView(world.dashboardEnvironment(), parent);

#include "chat/retrieval_provider.h"
#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/user_defaults.h"
#include "mediator/iris_manager.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/embedding_engine.h"
#include "summarization/model_peer.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_importer.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/shell/appearance_manager.h"

#include <QDateTime>
#include <QList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace kavro::test {

// Sample summary number `index` of a set: the four types and five theme
// colours in turn, an address and length of its own, made and last changed
// at `when`.
[[nodiscard]] Summary sampleSummary(int index, const QString& title,
                                    const QList<SummaryContentPiece>& content, const QDateTime& when);

class DashboardWorld {
public:
    // `now`: the present moment that tells today's summaries from older
    // ones; none: the system clock's.
    explicit DashboardWorld(std::function<QDateTime()> now = {});
    ~DashboardWorld();
    DashboardWorld(const DashboardWorld&) = delete;
    DashboardWorld& operator=(const DashboardWorld&) = delete;

    // Stores `summaries`, waiting until they are written.
    void save(const QList<Summary>& summaries);

    // Everything the dashboard window asks for; its analytics go nowhere.
    [[nodiscard]] DashboardEnvironment dashboardEnvironment();

    [[nodiscard]] UserDefaults& defaults() { return m_defaults; }
    [[nodiscard]] AppNotifications& notifications() { return m_notifications; }
    [[nodiscard]] SQLDatabase& database() { return m_database; }
    [[nodiscard]] IrisManager& iris() { return m_iris; }
    [[nodiscard]] SummaryEngine& engine() { return *m_engine; }
    [[nodiscard]] AppearanceManager& appearance() { return *m_appearance; }

private:
    std::function<QDateTime()> m_now;
    QTemporaryDir m_folder;
    LocalModelPeer m_model;
    UserDefaults m_defaults;
    AppNotifications m_notifications;
    SQLDatabase m_database;
    VectorDB m_vectors;
    IrisManager m_iris;
    ManualClock m_clock;
    RetrievalProviderSlot m_providers;
    std::unique_ptr<EmbeddingEngine> m_embedding;
    std::unique_ptr<AppearanceManager> m_appearance;
    std::unique_ptr<SummaryEngine> m_engine;
    std::shared_ptr<const SummaryImporter> m_importer;
};

} // namespace kavro::test
