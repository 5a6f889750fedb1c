#include "ui/dashboard/today_panel_model.h"

#include "storage/sql_database.h"
#include "ui/dashboard/import_queue.h"
#include "ui/dashboard/today_summaries.h"

#include <QLocale>

namespace kavro {

TodayPanelModel::TodayPanelModel(SQLDatabase& database, ImportQueue& queue, QString firstName,
                                 Calendar calendar, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_queue(queue)
    , m_firstName(std::move(firstName))
    , m_calendar(std::move(calendar)) {
    m_week.reload(m_database.viewModel().summaries, now(), firstDayOfWeek());
    m_today = todaySummaries();
    m_weekly = weeklyMinutes();
    connect(&m_database, &SQLDatabase::summariesChanged, this, &TodayPanelModel::follow);
}

TodayPanelModel::~TodayPanelModel() = default;

QDateTime TodayPanelModel::now() const {
    return m_calendar.now ? m_calendar.now() : QDateTime::currentDateTime();
}

Qt::DayOfWeek TodayPanelModel::firstDayOfWeek() const {
    return m_calendar.firstDayOfWeek.value_or(QLocale::system().firstDayOfWeek());
}

QList<Summary> TodayPanelModel::todaySummaries() {
    return m_week.today(m_database.viewModel().summaries, now(), firstDayOfWeek());
}

qint64 TodayPanelModel::weeklyMinutes() {
    return m_week.weeklyMinutes(m_database.viewModel().summaries, now(), firstDayOfWeek());
}

QString TodayPanelModel::greeting() const {
    return todayGreeting(m_firstName);
}

void TodayPanelModel::appear() {
    m_today = todaySummaries();
    m_weekly = weeklyMinutes();
    setShowSideButtons(m_today.isEmpty());
    emit summariesChanged();
}

void TodayPanelModel::follow(const SummaryChanges& changes) {
    if (changes.wholeTable)
        m_week.reload(m_database.viewModel().summaries, now(), firstDayOfWeek());
    else
        m_week.update(m_database.viewModel().summaries, changes.ids, now(), firstDayOfWeek());
    const QList<Summary> today = todaySummaries();
    const qint64 weekly = weeklyMinutes();
    // Summary equality is identity and modification date, so an edit of one
    // of today's summaries counts as a change of the list, as a save does.
    const bool todayChanged = today != m_today;
    if (!todayChanged && weekly == m_weekly)
        return;
    m_today = today;
    m_weekly = weekly;
    if (todayChanged)
        setShowSideButtons(m_today.isEmpty());
    emit summariesChanged();
}

void TodayPanelModel::setShowSideButtons(bool show) {
    if (m_showSideButtons == show)
        return;
    m_showSideButtons = show;
    emit showSideButtonsChanged(show);
}

bool TodayPanelModel::sideButtonsVisible() const {
    return showsSideButtons(m_showSideButtons, hasTodaySummaries());
}

bool TodayPanelModel::showsWeeklyLineAndEntry(qreal width) const {
    return kavro::showsWeeklyLineAndEntry(width, m_showSideButtons);
}

bool TodayPanelModel::showsSideCaptions(qreal width) const {
    return kavro::showsSideCaptions(width, hasTodaySummaries());
}

void TodayPanelModel::setShowLinkView(bool show) {
    if (m_showLinkView == show)
        return;
    m_showLinkView = show;
    emit showLinkViewChanged(show);
}

void TodayPanelModel::pressPasteLinkButton() {
    setShowSideButtons(false);
    setShowLinkView(!m_showLinkView);
}

void TodayPanelModel::setPastedLink(const QString& text) {
    if (m_pastedLink == text)
        return;
    m_pastedLink = text;
    emit pastedLinkChanged(text);
}

void TodayPanelModel::paste(const std::optional<QString>& clipboardText) {
    if (clipboardText)
        setPastedLink(*clipboardText);
}

bool TodayPanelModel::submitLink() {
    if (!m_queue.submitLink(m_pastedLink))
        return false;
    setPastedLink(QString());
    setShowLinkView(false);
    return true;
}

void TodayPanelModel::showSummaries() {
    if (m_isSummaries)
        return;
    m_isSummaries = true;
    emit isSummariesChanged(true);
}

void TodayPanelModel::setShowDoMoreIntegrationsView(bool show) {
    if (m_showIntegrations == show)
        return;
    m_showIntegrations = show;
    emit showDoMoreIntegrationsViewChanged(show);
}

void TodayPanelModel::setDroppingFile(bool dropping) {
    if (m_droppingFile == dropping)
        return;
    m_droppingFile = dropping;
    emit droppingFileChanged(dropping);
}

} // namespace kavro
