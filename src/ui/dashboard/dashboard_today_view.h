#pragma once

// DashboardTodayView: the Today panel, the dashboard window's first panel.
// With nothing summarised today it greets the user by first name; otherwise
// it shows today's summaries as a row of cards and, in a wide enough panel,
// the reading time this week's summaries saved (an entry kept without a
// summary saved none; its card offers a Retry). Until a language model can
// answer (ModelReadiness), a notice says what is missing, with a button that
// opens the settings at "Language Model"; an import that fails for want of a
// model then adds no pill that says it again. It holds the side controls
// (upload, logo, paste-link), the import queue they and file drops feed, and
// the entry to the integrations teaser. The two layouts, the paste-link
// field and the teaser's card come and go by fading with the standard spring
// (cross_fade.h); each is there, taking clicks and keys, from the first frame.
//
//   auto* today = new DashboardTodayView(environment, window);
//   connect(today, &DashboardTodayView::summaryOpened, window, &...::open);
//   connect(today, &DashboardTodayView::droppingFileChanged, window, &...::setDropOverlayShown);
//
// Main thread only. The environment's collaborators must outlive the panel.

#include "ui/dashboard/import_queue.h"
#include "ui/design/text_style.h"

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QFileDialog;
class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace kavro {

class AppearanceManager;
class CarbonIntegrationView;
class KavroLogoButtons;
class ModelReadiness;
class PasteLinkField;
class RetrievalProviderSlot;
class SQLDatabase;
class StyledButton;
class SummaryCard;
class SummaryEngine;
class TodayCaption;
class TodayIntegrationsEntry;
class TodayModelNotice;
class TodayPanelModel;
class UrlOpener;

struct DashboardTodayEnvironment {
    // The summaries the panel shows.
    SQLDatabase& database;
    // The importer, pills and analytics of the import queue.
    ImportQueueEnvironment queue;
    // The themes of the cards, the text size and the side controls' theme.
    AppearanceManager& appearance;
    // The integrations teaser's connect page: the current provider's token,
    // opened in the browser.
    QPointer<RetrievalProviderSlot> providers;
    UrlOpener* browser = nullptr;
    // False: no account service, so the teaser cannot connect cloud sources and says so.
    bool hasAccountService = true;
    // The greeting's name (Utilities::userFirstName()), taken when the panel is built.
    QString firstName;
    // The present moment for today's and this week's lists; empty: the system clock.
    std::function<QDateTime()> now;
    // Summarises again an entry kept without a summary (its card's Retry); none: no Retry is offered.
    SummaryEngine* summaryEngine = nullptr;
    // Whether a language model can answer; none: no notice. Checked again as the panel shows.
    ModelReadiness* modelReadiness = nullptr;
    // Opens the settings at "Language Model" (the notice's button).
    std::function<void()> openModelSettings = {};
};

class DashboardTodayView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DashboardTodayView)

public:
    explicit DashboardTodayView(DashboardTodayEnvironment environment, QWidget* parent = nullptr);
    ~DashboardTodayView() override;

    [[nodiscard]] ImportQueue& importQueue() const { return *m_queue; }
    [[nodiscard]] TodayPanelModel& model() const { return *m_model; }

    // Which layout shows: the row of today's cards, or the greeting.
    [[nodiscard]] bool showsFullLayout() const;
    [[nodiscard]] bool showsWeeklyLine() const;
    [[nodiscard]] bool showsIntegrationsEntry() const;
    [[nodiscard]] bool showsSideCaptions() const;
    // The weekly line's texts as shown ("1 hour ", "0 minutes ").
    [[nodiscard]] QString weeklyHoursText() const;
    [[nodiscard]] QString weeklyMinutesText() const;
    [[nodiscard]] QString greetingText() const;
    // The count of today's summaries as shown, its two lines joined ("1 Summary").
    [[nodiscard]] QString countText() const;

    [[nodiscard]] KavroLogoButtons& sideControls() const { return *m_controls; }
    [[nodiscard]] PasteLinkField& pasteLinkField() const { return *m_linkField; }
    [[nodiscard]] QList<SummaryCard*> cards() const;
    [[nodiscard]] QAbstractButton& integrationsEntry() const;
    // The notice that summaries need a language model; null while none is shown.
    [[nodiscard]] TodayModelNotice* modelNotice() const;
    // The teaser while it is open; null otherwise.
    [[nodiscard]] CarbonIntegrationView* integrationsTeaser() const;
    // The upload button's file dialog while it is open; null otherwise.
    [[nodiscard]] QFileDialog* fileDialog() const;
    // Builds what opens later (the integrations teaser) ahead, hidden, and
    // readies the faces of today's cards, while nothing happens.
    void prepareAhead();

signals:
    // A card was clicked, or an import finished; the window opens the summary
    // (an import only when no summary is open).
    void summaryOpened(const kavro::Summary& summary);
    void summaryImported(const kavro::Summary& summary);
    // Files are being dragged over the panel (the window draws the drop overlay).
    void droppingFileChanged(bool dropping);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rebuildCards();
    // What the card of the summary `summaryID`, if shown, says of an entry without a summary.
    void updateNotice(const QString& summaryID);
    void updateTexts();
    void updateModelNotice();
    void applyFonts();
    void relayout();
    void layoutEmpty();
    void layoutFull();
    void placeCaptions();
    void showTeaser(bool show);
    void makeTeaser();
    void placeTeaser(bool show);
    void openFileDialog();
    void takeChosenFile(const QString& path);

    DashboardTodayEnvironment m_environment;
    ImportQueue* m_queue;     // a child
    TodayPanelModel* m_model; // a child
    // The greeting (empty layout).
    QLabel* m_greeting;
    QLabel* m_invitation;
    // The count, the cards and the weekly line (full layout).
    StyledButton* m_countButton;
    QLabel* m_count;
    QLabel* m_countCaption;
    QScrollArea* m_cardsScroll;
    QWidget* m_cardsRow;
    QHBoxLayout* m_cardsLayout;
    QWidget* m_weeklyLine;
    QLabel* m_weeklyCaption;
    QLabel* m_weeklyHours;
    QLabel* m_weeklyMinutes;
    // Both layouts.
    TodayIntegrationsEntry* m_entry;
    TodayModelNotice* m_modelNotice;
    KavroLogoButtons* m_controls;
    TodayCaption* m_uploadCaption;
    TodayCaption* m_linkCaption;
    PasteLinkField* m_linkField;
    CarbonIntegrationView* m_teaser = nullptr; // made when first opened
    // The faces today's cards draw in, held so the font cache keeps them
    // ready for the day's first card (SummaryCardPainter::prepareFaces).
    std::vector<QFont> m_cardFaces;
    TextSize m_cardFacesSize = TextSize::small;
    QPointer<QWidget> m_fileDialog; // the QFileDialog while open
    // The layout shown: it changes with the list of today's summaries, not before.
    bool m_fullLayout = false;
};

} // namespace kavro
