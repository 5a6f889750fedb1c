#pragma once

// TodayPanelModel: the Today panel's state, without a window. It keeps this
// week's summaries of the database's published collection, following it one
// saved, updated or deleted summary at a time (ThisWeekSummaries), and derives
// today's summaries and the week's minutes saved from them when asked, so
// they always follow the stored summaries and the present date at a cost that
// does not grow with the library; and it holds what the user
// changes: whether the upload and paste-link buttons show, the paste-link
// field and its text, the integrations teaser, the drag hover flag.
//
//   TodayPanelModel model(database, queue, firstName);
//   model.appear();                           // the panel came on screen
//   model.toggleSideButtons();                // the logo
//   model.pressPasteLinkButton();             // opens the field, hides the side buttons
//   model.setPastedLink(text); model.submitLink();  // "Go" or Return
//
// `showSideButtons` is set to "today has no summaries" when the panel appears
// and whenever today's list changes (a summary of today saved, changed or
// deleted); in between, the logo inverts it and the paste-link button clears it.
//
// Main thread only. The database and the queue must outlive the model.

#include "storage/summary.h"
#include "ui/dashboard/today_summaries.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kavro {

class ImportQueue;
class SQLDatabase;
struct SummaryChanges;

class TodayPanelModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodayPanelModel)

public:
    struct Calendar {
        // The present moment; the system clock when empty.
        std::function<QDateTime()> now;
        // The locale's first weekday when unset.
        std::optional<Qt::DayOfWeek> firstDayOfWeek;
    };

    TodayPanelModel(SQLDatabase& database, ImportQueue& queue, QString firstName, Calendar calendar = {},
                    QObject* parent = nullptr);
    ~TodayPanelModel() override;

    // The derived values, from the published collection and the present date.
    [[nodiscard]] QList<Summary> todaySummaries();
    [[nodiscard]] bool hasTodaySummaries() const { return !m_today.isEmpty(); }
    [[nodiscard]] qint64 weeklyMinutes();
    [[nodiscard]] const QString& firstName() const { return m_firstName; }
    [[nodiscard]] QString greeting() const;

    // The panel came on screen.
    void appear();

    [[nodiscard]] bool showSideButtons() const { return m_showSideButtons; }
    void setShowSideButtons(bool show);
    void toggleSideButtons() { setShowSideButtons(!m_showSideButtons); }
    // What the row shows now, and whether the weekly line and the
    // integrations entry fit in a panel of `width`.
    [[nodiscard]] bool sideButtonsVisible() const;
    [[nodiscard]] bool showsWeeklyLineAndEntry(qreal width) const;
    [[nodiscard]] bool showsSideCaptions(qreal width) const;

    // The paste-link field. Closing it keeps its text.
    void setShowLinkView(bool show);
    // The paste-link button: hides the side buttons and opens or closes the field.
    void pressPasteLinkButton();
    [[nodiscard]] const QString& pastedLink() const { return m_pastedLink; }
    void setPastedLink(const QString& text);
    // The paste shortcut: a string on the clipboard replaces the whole text; none changes nothing.
    void paste(const std::optional<QString>& clipboardText);
    // "Go": the queue takes the link (the text is cleared and the field
    // closes) or refuses it with its own pill (the field stays as it is).
    bool submitLink();

    [[nodiscard]] bool isSummaries() const { return m_isSummaries; }
    void showSummaries();

    [[nodiscard]] bool showDoMoreIntegrationsView() const { return m_showIntegrations; }
    void setShowDoMoreIntegrationsView(bool show);
    void toggleIntegrations() { setShowDoMoreIntegrationsView(!m_showIntegrations); }

    [[nodiscard]] bool isDroppingFile() const { return m_droppingFile; }
    void setDroppingFile(bool dropping);

signals:
    // Today's list changed (a summary of today saved, changed or deleted), or the week's total.
    void summariesChanged();
    void showSideButtonsChanged(bool show);
    void showLinkViewChanged(bool show);
    void pastedLinkChanged(const QString& text);
    void showDoMoreIntegrationsViewChanged(bool show);
    void isSummariesChanged(bool shown);
    void droppingFileChanged(bool dropping);

private:
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] Qt::DayOfWeek firstDayOfWeek() const;
    void follow(const SummaryChanges& changes);

    SQLDatabase& m_database;
    ImportQueue& m_queue;
    QString m_firstName;
    Calendar m_calendar;
    ThisWeekSummaries m_week;
    QList<Summary> m_today; // the last list seen, to tell a change of today's list
    qint64 m_weekly = 0;
    bool m_showSideButtons = false;
    bool m_showLinkView = false;
    QString m_pastedLink;
    bool m_isSummaries = true;
    bool m_showIntegrations = false;
    bool m_droppingFile = false;
};

} // namespace kavro
