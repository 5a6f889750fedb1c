#pragma once

// The dashboard as the root view shows it once the onboarding is done: the
// summaries panel, and a summary opened from it shown in full over it until
// it closes itself. Ctrl+/ opens the search popup over it; a summary chosen
// there opens in full in the popup's place.
//
//   auto page = std::make_unique<DashboardPage>(panelEnvironment, expandedEnvironment, searchEnvironment);
//
// The text size follows the appearance manager. Main thread only; the
// environments' collaborators must outlive the page.

#include "ui/cards/expanded_summary_model.h"
#include "ui/dashboard/summaries_panel_model.h"
#include "ui/search/search_popup.h"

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
                  SearchPopup::Environment search, QWidget* parent = nullptr);
    ~DashboardPage() override;

    [[nodiscard]] SummariesPanelModel& summaries() const { return *m_model; }
    // The summary shown in full; null when none is.
    [[nodiscard]] ExpandedSummary* expandedSummary() const;

    // The search popup; null when it is closed.
    [[nodiscard]] SearchPopup* searchPopup() const;

    // Shows `summary` in full over the panel (in place of one already open).
    void open(const Summary& summary);
    // Opens the search popup over the panel (or brings the open one forward).
    void openSearch();

private:
    ExpandedSummaryEnvironment m_expandedEnvironment;
    SearchPopup::Environment m_searchEnvironment;
    SummariesPanelModel* m_model; // a child
    SummariesPanel* m_panel;      // a child
    QPointer<ExpandedSummary> m_expanded;
    QPointer<SearchPopup> m_search;
};

} // namespace kavro
