#include "ui/dashboard/dashboard_view_model.h"

#include "foundation/detached_work.h"
#include "foundation/log.h"
#include "storage/sql_database.h"
#include "ui/dashboard/dashboard_texts.h"

#include <utility>

namespace kavro {

DashboardViewModel::DashboardViewModel(SQLDatabase& database, Analytics analytics, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_analytics(std::move(analytics)) {
    connect(&m_database, &SQLDatabase::viewModelChanged, this, &DashboardViewModel::summariesChanged);
    connect(&m_database, &SQLDatabase::firstPageChanged, this, &DashboardViewModel::summariesChanged);
}

bool DashboardViewModel::hasSummaries() const {
    // While loading, the first page already tells: the Summaries panel shows it.
    if (m_database.isLoading())
        return !m_database.firstPage().isEmpty();
    return !m_database.viewModel().summaries.isEmpty();
}

void DashboardViewModel::recordSearchBarUse() {
    if (m_analytics)
        startDetached(recordSearchBarUse(QPointer(this), QPointer(&m_database)));
}

QCoro::Task<void> DashboardViewModel::recordSearchBarUse(QPointer<DashboardViewModel> self,
                                                         QPointer<SQLDatabase> database) {
    try {
        if (database.isNull())
            co_return;
        const LocalAppData data = co_await database->appData();
        if (self.isNull())
            co_return;
        self->m_analytics(QString(DashboardTexts::useSearchBarEvent),
                          QJsonObject{{QString(DashboardTexts::summaryCountProperty),
                                       static_cast<qint64>(data.summaries.size())}});
    } catch (...) {
        KLOG(LogLevel::kRecoverable, QString(DashboardTexts::searchBarCountFailed), std::current_exception());
    }
}

} // namespace kavro
