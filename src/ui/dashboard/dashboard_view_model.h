#pragma once

// What the dashboard window needs of the summary store: whether any summary
// is published (and a signal when that may have changed), and the search
// bar's analytics event, which carries the number of stored summaries.
//
//   DashboardViewModel model(database, analytics);
//   connect(&model, &DashboardViewModel::summariesChanged, view, &View::showPanel);
//   model.recordSearchBarUse();
//
// Threads: main thread only.

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace kavro {

class SQLDatabase;

class DashboardViewModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardViewModel)

public:
    // Sends one product-analytics event with its properties; may be empty.
    using Analytics = std::function<void(const QString& event, const QJsonObject& properties)>;

    DashboardViewModel(SQLDatabase& database, Analytics analytics, QObject* parent = nullptr);

    // Whether the store publishes any summary now.
    [[nodiscard]] bool hasSummaries() const;
    // Sends the search bar's event with the number of stored summaries, once
    // the store has read them; a failed read is logged and sends nothing.
    void recordSearchBarUse();

signals:
    // The published summaries changed.
    void summariesChanged();

private:
    // Holds nothing across the wait but guards: a read still waiting when the
    // window goes keeps none of its collaborators alive.
    static QCoro::Task<void> recordSearchBarUse(QPointer<DashboardViewModel> self,
                                                QPointer<SQLDatabase> database);

    SQLDatabase& m_database;
    Analytics m_analytics;
};

} // namespace kavro
