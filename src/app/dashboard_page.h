#pragma once

// The dashboard as the root view shows it once the onboarding is done: the
// summaries panel, and a summary opened from it shown in full over it until
// it closes itself.
//
//   auto page = std::make_unique<DashboardPage>(panelEnvironment, expandedEnvironment);
//
// The text size follows the appearance manager. Main thread only; the
// environments' collaborators must outlive the page.

#include "ui/cards/expanded_summary_model.h"
#include "ui/dashboard/summaries_panel_model.h"

#include <QPointer>
#include <QWidget>

namespace kavro {

class ExpandedSummary;
class SummariesPanel;

class DashboardPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardPage)

public:
    DashboardPage(SummariesPanelEnvironment panel, ExpandedSummaryEnvironment expanded,
                  QWidget* parent = nullptr);
    ~DashboardPage() override;

    [[nodiscard]] SummariesPanelModel& summaries() const { return *m_model; }
    // The summary shown in full; null when none is.
    [[nodiscard]] ExpandedSummary* expandedSummary() const;

    // Shows `summary` in full over the panel (in place of one already open).
    void open(const Summary& summary);

private:
    ExpandedSummaryEnvironment m_expandedEnvironment;
    SummariesPanelModel* m_model; // a child
    SummariesPanel* m_panel;      // a child
    QPointer<ExpandedSummary> m_expanded;
};

} // namespace kavro
