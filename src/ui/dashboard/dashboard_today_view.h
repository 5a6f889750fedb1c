#pragma once

// DashboardTodayView: the Today panel, the dashboard window's first panel.
// With nothing summarised today it greets the user by first name; otherwise
// it shows today's summaries as a row of cards and, in a wide enough panel,
// the reading time this week's summaries saved. It holds the side controls
// (upload, logo, paste-link), the import queue they and file drops feed, and
// the entry to the integrations teaser.
//
//   auto* today = new DashboardTodayView(environment, window);
//   connect(today, &DashboardTodayView::summaryOpened, window, &...::open);
//   connect(today, &DashboardTodayView::droppingFileChanged, window, &...::setDropOverlayShown);
//
// Main thread only. The environment's collaborators must outlive the panel.

#include "ui/dashboard/import_queue.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace kavro {

class AppearanceManager;
class RetrievalProviderSlot;
class UrlOpener;

struct DashboardTodayEnvironment {
    // The database, engines, pills and analytics the import queue uses; the
    // panel reads its summaries from the same database.
    ImportQueueEnvironment queue;
    // The themes of the cards, the text size and the side controls' theme.
    AppearanceManager& appearance;
    // The integrations teaser's connect page: the current provider's token,
    // opened in the browser.
    QPointer<RetrievalProviderSlot> providers;
    UrlOpener* browser = nullptr;
    // The greeting's name (Utilities::userFirstName()), taken when the panel is built.
    QString firstName;
};

class DashboardTodayView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardTodayView)

public:
    explicit DashboardTodayView(DashboardTodayEnvironment environment, QWidget* parent = nullptr);
    ~DashboardTodayView() override;

    [[nodiscard]] ImportQueue& importQueue() const { return *m_queue; }

signals:
    // A card was clicked, or an import finished; the window opens the summary
    // (an import only when no summary is open).
    void summaryOpened(const Summary& summary);
    void summaryImported(const Summary& summary);
    // Files are being dragged over the panel (the window draws the drop overlay).
    void droppingFileChanged(bool dropping);

private:
    ImportQueue* m_queue; // a child
};

} // namespace kavro
