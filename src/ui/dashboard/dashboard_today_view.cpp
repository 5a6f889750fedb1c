#include "ui/dashboard/dashboard_today_view.h"

#include "storage/summary.h"

namespace kavro {

DashboardTodayView::DashboardTodayView(DashboardTodayEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_queue(new ImportQueue(std::move(environment.queue), this)) {
    connect(m_queue, &ImportQueue::summaryImported, this, &DashboardTodayView::summaryImported);
}

DashboardTodayView::~DashboardTodayView() = default;

} // namespace kavro
