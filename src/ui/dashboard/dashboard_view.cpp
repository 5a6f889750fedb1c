#include "ui/dashboard/dashboard_view.h"

#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "ui/cards/expanded_summary.h"
#include "ui/cards/summary_card.h"
#include "ui/dashboard/dashboard_texts.h"
#include "ui/dashboard/dashboard_view_model.h"
#include "ui/dashboard/drop_overlay.h"
#include "ui/dashboard/summaries_panel.h"
#include "ui/design/appearance.h"
#include "ui/design/application_event_filter.h"
#include "ui/design/async_button.h"
#include "ui/design/color.h"
#include "ui/design/cross_fade.h"
#include "ui/design/focus_scope.h"
#include "ui/design/standby.h"
#include "ui/design/style_color.h"
#include "ui/design/styled_button.h"
#include "ui/design/switchers.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_file.h"
#include "ui/design/view_list.h"
#include "ui/design/work_ahead.h"
#include "ui/feedback/bug_reporter_view.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/custom_dismiss.h"
#include "ui/symbols/symbol_painter.h"
#include "ui/symbols/symbol_view.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>

namespace kavro {

// --- the panels ---

std::optional<DashboardPanel> dashboardPanel(qint64 rawValue) {
    switch (rawValue) {
    case 0:
        return DashboardPanel::today;
    case 1:
        return DashboardPanel::summaries;
    case 2:
        return DashboardPanel::smartTasks;
    default:
        return std::nullopt;
    }
}

QString panelLabel(DashboardPanel panel) {
    switch (panel) {
    case DashboardPanel::today:
        return QString(DashboardTexts::todayPanel);
    case DashboardPanel::summaries:
        return QString(DashboardTexts::summariesPanel);
    case DashboardPanel::smartTasks:
        return QString(DashboardTexts::smartTasksPanel);
    }
    return {};
}

QList<DashboardPanel> offeredPanels(bool withSummaries) {
    if (withSummaries)
        return {DashboardPanel::today, DashboardPanel::summaries, DashboardPanel::smartTasks};
    return {DashboardPanel::today, DashboardPanel::smartTasks};
}

DashboardPanel shownPanel(DashboardPanel selected, bool withSummaries) {
    if (selected == DashboardPanel::summaries && !withSummaries)
        return DashboardPanel::today;
    return selected;
}

DashboardPanel nextPanel(DashboardPanel current, bool withSummaries) {
    switch (current) {
    case DashboardPanel::today:
        return withSummaries ? DashboardPanel::summaries : DashboardPanel::smartTasks;
    case DashboardPanel::summaries:
        return withSummaries ? DashboardPanel::smartTasks : DashboardPanel::today;
    case DashboardPanel::smartTasks:
        return DashboardPanel::today;
    }
    return DashboardPanel::today;
}

namespace {

constexpr int kToolbarPadding = 16;
constexpr int kSearchBarSpacing = 8;
constexpr int kKeyCapSpacing = 10;
constexpr int kKeyCapPadding = 4;
constexpr qreal kKeyCapRadius = 4;
constexpr qreal kDividerOpacity = 0.25;
constexpr int kToolbarSymbolSide = 16;

// The settings button: its symbol alone, as large as the toolbar's others.
ButtonStyle toolbarSymbolStyle() {
    ButtonStyle style = PlainButtonStyle();
    style.symbolSize = kToolbarSymbolSide;
    style.padding = QMarginsF(6, 6, 6, 6);
    return style;
}

int rawValue(DashboardPanel panel) {
    return static_cast<int>(panel);
}

// The window's background: white in light appearance, the platform's window
// colour otherwise.
QColor windowBackground(const QWidget& widget) {
    if (colorScheme(widget) == ColorScheme::light)
        return Qt::white;
    return widget.palette().color(QPalette::Window);
}

// One key of the search bar's hint: its text on a faint rounded square.
// A text of the search bar in the design's text face at the user's text
// size (the toolbar's own small system font ignored both), restyled when
// that size changes.
class SearchBarText : public QLabel {
public:
    SearchBarText(const QString& text, TextStyle style, QWidget* parent)
        : QLabel(text, parent)
        , m_style(style) {
        setTextFormat(Qt::PlainText);
        restyle();
    }

protected:
    bool event(QEvent* event) override {
        // Built before it joins the window, a text learns its size when it is
        // polished, before the window is first laid out.
        if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange ||
            event->type() == QEvent::Polish)
            restyle();
        return QLabel::event(event);
    }

    virtual void fit() {}

private:
    void restyle() {
        const QFont font = textFont(m_style, textSize(*this));
        if (this->font() == font)
            return;
        setFont(font);
        fit();
    }

    TextStyle m_style;
};

// The key caps' 12 points are the body3 style at the medium text size.
class KeyCap final : public SearchBarText {
public:
    KeyCap(const QString& text, QWidget* parent)
        : SearchBarText(text, TextStyle::body3, parent) {
        setAlignment(Qt::AlignCenter);
        // The design's black at 0.4 is unreadable on a dark window: the palette's text instead.
        setTextOpacity(*this, 0.4);
        setContentsMargins(kKeyCapPadding, kKeyCapPadding, kKeyCapPadding, kKeyCapPadding);
        // Fitted when it is polished in its window, at the size in force
        // there: asking its size hint now would polish it here, too early.
    }

protected:
    // A square, as wide as it is high, unless its word ("Ctrl") needs more.
    void fit() override {
        const QSize hint = QLabel::sizeHint();
        setFixedSize(std::max(hint.width(), hint.height()), hint.height());
    }

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        square.addRoundedRect(QRectF(rect()), kKeyCapRadius, kKeyCapRadius);
        painter.fillPath(square, Color::primary().opacity(0.05).resolve(palette()));
        painter.end();
        QLabel::paintEvent(event);
    }
};

std::unique_ptr<QWidget> searchBarLabel() {
    auto row = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(row.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSearchBarSpacing);
    auto* glass = new SymbolView(SFSymbol::magnifyingglass, row.get());
    glass->setWeight(SymbolWeight::bold);
    glass->setResizable(true);
    glass->setFixedSize(kToolbarSymbolSide, kToolbarSymbolSide);
    glass->setColor(std::nullopt); // the palette's text: black in light, light on a dark window
    layout->addWidget(glass);
    auto* prompt = new SearchBarText(QString(DashboardTexts::searchBarPrompt), TextStyle::body2, row.get());
    setTextOpacity(*prompt, 0.4);
    layout->addWidget(prompt);
    auto* keys = new QHBoxLayout;
    keys->setSpacing(kKeyCapSpacing);
    keys->addWidget(new KeyCap(DashboardTexts::commandKeyCap.toString(), row.get()));
    keys->addWidget(new KeyCap(QString(DashboardTexts::slashKeyCap), row.get()));
    layout->addLayout(keys);
    return row;
}

} // namespace

// Tab and Shift+Tab in the dashboard's window walk its controls: the
// toolbar's, then those of the panel shown, round from the last to the first
// (tabOrder()); with the focus on none of them, Tab goes to the first. Tab
// still steps the panel, once it is released, where no control of the
// dashboard takes it: going round past the last control. A key in another
// window, or while a sheet, the search popup or an opened summary holds the
// focus (FocusTrap), is not the dashboard's.
class DashboardView::TabObserver final : public QObject {
public:
    explicit TabObserver(DashboardView& view)
        : m_view(view)
        , m_appEvents(*this) {
        m_appEvents.setOn(true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const auto* target = qobject_cast<QWidget*>(watched);
        if (target == nullptr || !m_view.isVisible() || target->window() != m_view.window())
            return false;
        if (event->type() == QEvent::KeyRelease) {
            // Once, however many widgets the release passes on its way up.
            if (!key->isAutoRepeat() && std::exchange(m_stepOnRelease, false))
                m_view.cyclePanelOnTab();
            return false;
        }
        QWidget* focused = QApplication::focusWidget();
        if (FocusTrap::holding(*m_view.window()) != nullptr || takesTabAsText(focused) ||
            (focused != nullptr && focused != m_view.window() && !m_view.isAncestorOf(focused)))
            return false;
        const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        m_stepOnRelease = stepFocus(m_view.tabOrder(), next);
        return true;
    }

private:
    DashboardView& m_view;
    ApplicationEventFilter m_appEvents;
    bool m_stepOnRelease = false;
};

// The toolbar: a band in the window's background colour with a faint divider
// under it, holding the search bar, the switcher and the trailing buttons.
class DashboardView::Toolbar final : public QWidget {
public:
    explicit Toolbar(QWidget* parent)
        : QWidget(parent)
        , m_grid(new QGridLayout(this)) {
        setFixedHeight(kBandHeight + 1);
        m_grid->setContentsMargins(kToolbarPadding, 0, kToolbarPadding, 1);
        m_grid->setHorizontalSpacing(kToolbarPadding);
        for (int column = 0; column < 3; ++column)
            m_grid->setColumnStretch(column, 1);
    }

    [[nodiscard]] QGridLayout& grid() const { return *m_grid; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), kBandHeight), windowBackground(*this));
        painter.fillRect(QRect(0, kBandHeight, width(), 1), QColor::fromRgbF(0, 0, 0, kDividerOpacity));
    }

private:
    QGridLayout* m_grid;
};

DashboardView::DashboardView(DashboardEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_model(std::make_unique<DashboardViewModel>(m_environment.database, m_environment.analytics, this))
    , m_toolbar(std::make_unique<Toolbar>(this))
    , m_content(std::make_unique<QWidget>(this))
    , m_panels(new QStackedWidget(m_content.get()))
    , m_nextSearchPopup(new StandbyWidget(
          [this] {
              auto* popup = new SearchPopup(m_environment.search, m_content.get());
              popup->prepareContent();
              return popup;
          },
          this))
    , m_prepare(new QTimer(this)) {
    // It paints every pixel of itself in the window's opaque background: what
    // lies under it (the window's own background) need not be painted first,
    // which at full-window repaints, as a transition's first frame is, is a
    // fill of the whole window saved.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_prepare->setSingleShot(true);
    m_prepare->setInterval(kStandbyDelay);
    connect(m_prepare, &QTimer::timeout, this, &DashboardView::prepareAhead);
    AppearanceManager& appearance = m_environment.appearance;
    setTextSize(*this, appearance.textSize());
    connect(&appearance, &AppearanceManager::textSizeChanged, this,
            [this](TextSize size) { setTextSize(*this, size); });

    m_today = new DashboardTodayView(m_environment.today, m_panels);
    m_summariesModel = std::make_unique<SummariesPanelModel>(m_environment.summaries, this);
    const auto& themes = appearance.themes();
    m_summariesPanel =
        new SummariesPanel(*m_summariesModel, QList<ThemeFile>(themes.begin(), themes.end()), m_panels);
    m_smartTasks = new SmartTaskView(m_environment.smartTasks, m_panels);
    m_panels->addWidget(m_today);
    m_panels->addWidget(m_summariesPanel);
    m_panels->addWidget(m_smartTasks);

    connect(m_today, &DashboardTodayView::summaryOpened, this,
            [this](const Summary& summary) { open(summary); });
    connect(m_today, &DashboardTodayView::summaryImported, this, [this](const Summary& summary) {
        if (!m_selectedSummary)
            open(summary, Animation::defaultAnimation());
    });
    connect(m_today, &DashboardTodayView::droppingFileChanged, this, &DashboardView::setDroppingFile);
    connect(m_summariesModel.get(), &SummariesPanelModel::summaryOpened, this,
            [this](const Summary& summary) { open(summary); });

    m_dropOverlay = new DropOverlay(m_content.get());
    buildToolbar();
    installSearchShortcut(*this, [this] { toggleSearch(); });

    // The panel, the switcher's items and the Tab rule follow the published
    // summaries and the stored choice, whoever changes them.
    connect(m_model.get(), &DashboardViewModel::summariesChanged, this, &DashboardView::showPanel);
    // New cards are pictured ahead in the panels not on screen.
    connect(m_model.get(), &DashboardViewModel::summariesChanged, m_prepare, qOverload<>(&QTimer::start));
    connect(&m_environment.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == ViewKey::selectedView)
            showPanel();
    });
    // A dashboard off screen (made ahead of its page, or on its way out) leaves Tab to what shows.
    m_tabObserver = std::make_unique<TabObserver>(*this);
    showPanel();
    restack();
}

DashboardView::~DashboardView() = default;

void DashboardView::buildToolbar() {
    auto* searchBar = new StyledButton(PlainButtonStyle(), m_toolbar.get());
    searchBar->setLabelWidget(searchBarLabel());
    searchBar->setAccessibleName(QString(DashboardTexts::searchBarPrompt));
    connect(searchBar, &QAbstractButton::clicked, this, &DashboardView::toggleSearch);
    m_searchBar = searchBar;
    m_toolbar->grid().addWidget(searchBar, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);

    auto* trailing = new QWidget(m_toolbar.get());
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_bugReport = new BugReportButton(trailing);
    connect(m_bugReport, &BugReportButton::openWindowRequested, this, [this](const QString&) {
        if (m_environment.openBugReporter)
            m_environment.openBugReporter();
    });
    row->addWidget(m_bugReport);
    auto* settings = new StyledButton(toolbarSymbolStyle(), ButtonLabel(SFSymbol::gearshape), trailing);
    // The symbol is decoration; the button is announced by its purpose.
    settings->setAccessibleName(QStringLiteral("Settings"));
    connect(settings, &QAbstractButton::clicked, this, [this] {
        if (m_environment.settingsVisible && m_environment.setSettingsVisible)
            m_environment.setSettingsVisible(!m_environment.settingsVisible());
    });
    m_settingsButton = settings;
    row->addWidget(settings);
    m_toolbar->grid().addWidget(trailing, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
}

void DashboardView::buildSwitcher() {
    const bool withSummaries = hasSummaries();
    const TextSize size = textSize(*this);
    const DashboardPanel selected = selectedView();
    ViewList options;
    for (DashboardPanel panel : offeredPanels(withSummaries)) {
        auto option = std::make_unique<QLabel>(panelLabel(panel));
        option->setTextFormat(Qt::PlainText);
        QFont font = textFont(TextStyle::body2, size);
        font.setWeight(QFont::Medium);
        option->setFont(font);
        switcherTag(*option, rawValue(panel));
        options.append(std::move(option));
    }
    if (m_switcher != nullptr) {
        // The old one may be the sender of the change that rebuilds it.
        m_switcher->hide();
        m_switcher->deleteLater();
    }
    m_switcher = new Switcher(QVariant(rawValue(selected)), std::move(options), m_toolbar.get());
    // Its options are chosen with Ctrl+1, 2 and 3, and stepped through with
    // Tab: Tab leaves them out of its walk over the window's controls.
    m_switcher->setFocusPolicy(Qt::NoFocus);
    for (int index = 0; index < m_switcher->optionCount(); ++index)
        m_switcher->button(index).setFocusPolicy(Qt::NoFocus);
    connect(m_switcher, &SegmentedSwitcher::selectionChanged, this, [this](const QVariant& value) {
        if (const auto panel = dashboardPanel(value.toInt()))
            setSelectedView(*panel);
    });
    m_toolbar->grid().addWidget(m_switcher, 0, 1, Qt::AlignCenter);
    m_switcher->show();
    m_switcherWithSummaries = withSummaries;
    colourSwitcherLabels();
}

void DashboardView::colourSwitcherLabels() {
    // The chosen panel's label is black, the others' faint; while the choice
    // is not offered (Summaries without summaries) none is black.
    const int selected = rawValue(selectedView());
    for (int index = 0; index < m_switcher->optionCount(); ++index) {
        QWidget& option = m_switcher->button(index).option();
        // Black and black at 0.4 by design; the palette's text, so a dark window shows them too.
        const bool chosen = switcherTagOf(option).toInt() == selected;
        setTextOpacity(option, chosen ? 1.0 : 0.4);
    }
}

DashboardPanel DashboardView::selectedView() const {
    const QVariant stored = m_environment.defaults.value(ViewKey::selectedView);
    bool isNumber = false;
    const qint64 raw = stored.toLongLong(&isNumber);
    if (!stored.isValid() || !isNumber)
        return DashboardPanel::today;
    return dashboardPanel(raw).value_or(DashboardPanel::today);
}

void DashboardView::setSelectedView(DashboardPanel panel) {
    const QVariant stored = m_environment.defaults.value(ViewKey::selectedView);
    if (stored.isValid() && stored.toLongLong() == rawValue(panel))
        return;
    m_environment.defaults.setValue(ViewKey::selectedView, rawValue(panel));
    // Followed through the defaults' change signal; shown at once all the same.
    showPanel();
}

bool DashboardView::hasSummaries() const {
    return m_model->hasSummaries();
}

DashboardPanel DashboardView::shownPanel() const {
    return m_shown;
}

void DashboardView::cyclePanelOnTab() {
    setSelectedView(nextPanel(selectedView(), hasSummaries()));
}

QWidget& DashboardView::toolbar() const {
    return *m_toolbar;
}

QList<QWidget*> DashboardView::tabOrder() const {
    return tabStops(*m_toolbar) + tabStops(currentPanel());
}

ExpandedSummary* DashboardView::expandedSummary() const {
    return m_expanded.data();
}

QWidget& DashboardView::currentPanel() const {
    return *m_panels->currentWidget();
}

void DashboardView::showPanel() {
    const DashboardPanel selected = selectedView();
    const bool withSummaries = hasSummaries();
    if (m_switcher == nullptr || m_switcherWithSummaries != withSummaries ||
        m_switcher->selection().toInt() != rawValue(selected))
        buildSwitcher();
    else
        colourSwitcherLabels();
    const DashboardPanel shown = kavro::shownPanel(selected, withSummaries);
    QWidget* panel = shown == DashboardPanel::today       ? static_cast<QWidget*>(m_today)
                     : shown == DashboardPanel::summaries ? static_cast<QWidget*>(m_summariesPanel)
                                                          : static_cast<QWidget*>(m_smartTasks);
    // The switcher chooses inside the default animation: the panels cross-fade.
    if (m_panels->currentWidget() != panel)
        crossFade(*m_panels, Animation::defaultAnimation(),
                  [this, panel] { m_panels->setCurrentWidget(panel); });
    const DashboardPanel shownBefore = m_shown;
    const DashboardPanel selectedBefore = m_selected;
    m_shown = shown;
    m_selected = selected;
    if (selectedBefore != selected)
        emit selectedViewChanged(selected);
    if (shownBefore != shown)
        emit shownPanelChanged(shown);
}

// --- the opened summary ---

void DashboardView::open(const Summary& summary, const Animation& animation) {
    // Over the panel alone and still, the old look pictured for the fade is
    // what the new view's scrim lies over: its first paint draws that picture
    // and does not paint the panel again.
    const bool overStillPanel = !m_expanded && !m_searchPopup && !m_dropOverlay->isVisible() &&
                                m_content->isVisible() && !isTransitionRunning();
    crossFade(*m_content, animation, [this, &summary] {
        // A summary may be opened from inside the one shown now: it goes once that call has returned.
        if (m_expanded) {
            m_expanded->hide();
            m_expanded->deleteLater();
        }
        m_selectedSummary = summary;
        auto* expanded = new ExpandedSummary(m_environment.expanded, ThemeFactory::defaultTheme(), summary,
                                             /*isExpanded=*/false, m_content.get());
        setCustomDismiss(*expanded, [this] { closeSummary(); });
        m_expanded = expanded;
        expanded->show();
        restack();
    });
    if (const QList<CrossFadeLayer*> fades = CrossFadeLayer::over(*m_content);
        overStillPanel && m_expanded && fades.size() == 1 && fades.front()->region() == m_content->rect())
        m_expanded->paintOverOnce(fades.front()->oldLook());
    emit selectedSummaryChanged();
}

void DashboardView::closeSummary() {
    if (!m_selectedSummary && m_expanded.isNull())
        return;
    crossFade(*m_content, Animation::standardSpring(), [this] {
        m_selectedSummary.reset();
        if (m_expanded) {
            // The dismiss may come from inside the view (its close button, a
            // finished deletion), so it goes once that call has returned.
            m_expanded->hide();
            m_expanded->deleteLater();
            m_expanded = nullptr;
        }
    });
    emit selectedSummaryChanged();
}

// --- the drop overlay ---

void DashboardView::setDroppingFile(bool dropping) {
    if (m_droppingFile == dropping)
        return;
    m_droppingFile = dropping;
    crossFade(*m_content, Animation::standardSpring(), [this, dropping] {
        m_dropOverlay->setVisible(dropping);
        restack();
    });
    emit droppingFileChanged(dropping);
}

// --- the search popup ---

void DashboardView::toggleSearch() {
    setPresentingSearch(!m_presentingSearch);
    m_model->recordSearchBarUse();
}

void DashboardView::setPresentingSearch(bool presenting) {
    if (m_presentingSearch == presenting)
        return;
    m_presentingSearch = presenting;
    // The window's layers come and go with the standard spring.
    crossFade(*m_content, Animation::standardSpring(), [this, presenting] {
        if (presenting) {
            auto* popup = m_nextSearchPopup->take<SearchPopup>();
            // The popup asks for a summary first and to be dismissed after.
            connect(popup, &SearchPopup::openSummaryRequested, this,
                    [this](const Summary& summary) { open(summary); });
            connect(popup, &SearchPopup::dismissRequested, this, [this] { setPresentingSearch(false); });
            m_searchPopup = popup;
            popup->show();
            restack();
        } else if (m_searchPopup) {
            // Its own signal may be what closes it: it goes once that has returned.
            m_searchPopup->hide();
            m_searchPopup->deleteLater();
            m_searchPopup = nullptr;
            m_nextSearchPopup->prepareAfter(kStandbyDelay);
        }
    });
    emit presentingSearchChanged(presenting);
}

// --- layers ---

void DashboardView::restack() {
    // Bottom to top: the panel, the opened summary, the drop overlay, the search popup.
    m_panels->lower();
    if (m_expanded)
        m_expanded->raise();
    m_dropOverlay->raise();
    if (m_searchPopup)
        m_searchPopup->raise();
}

void DashboardView::layoutLayers() {
    m_toolbar->setGeometry(0, 0, width(), m_toolbar->height());
    m_content->setGeometry(0, m_toolbar->height(), width(), std::max(0, height() - m_toolbar->height()));
    m_panels->setGeometry(m_content->rect());
}

bool DashboardView::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType() && m_switcher != nullptr)
        buildSwitcher();
    return QWidget::event(event);
}

void DashboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_presentingSearch)
        m_nextSearchPopup->prepareAfter(kStandbyDelay);
    m_prepare->start();
}

void DashboardView::prepareAhead() {
    if (!isVisible())
        return;
    if (isTransitionRunning()) {
        m_prepare->start(); // its frames must not wait for this
        return;
    }
    // One piece per turn of the event loop: nothing else waits for all of it.
    WorkAhead& work = WorkAhead::of(*this);
    work.cancel(this); // what an earlier call left is asked for again here
    for (QWidget* panel : {static_cast<QWidget*>(m_today), static_cast<QWidget*>(m_summariesPanel),
                           static_cast<QWidget*>(m_smartTasks)})
        work.add(this, [this, panel = QPointer<QWidget>(panel)] {
            if (!isVisible() || !panel || panel == m_panels->currentWidget())
                return;
            // The stack sizes only the page it shows: this one takes the size it will show at.
            panel->setGeometry(m_panels->currentWidget()->geometry());
            showAhead(*panel);
            paintAhead(*panel);
        });
    work.add(this, [this] {
        if (isVisible())
            m_today->prepareAhead();
    });
    // The popup on standby takes in the summaries stored while it waits: their
    // cards are drawn now rather than in its first frame.
    work.add(this, [this] {
        if (auto* popup = qobject_cast<SearchPopup*>(m_nextSearchPopup->ready()); popup && isVisible()) {
            popup->prepareContent();
            paintAhead(*popup);
        }
    });
    holdFacesAhead(work);
    work.add(this, [this] {
        const QList<Summary>& summaries = m_summariesModel->displayedSummaries();
        if (!isVisible() || m_expandedPrepared || summaries.isEmpty() || m_expanded)
            return;
        m_expandedPrepared = true;
        const std::unique_ptr<ExpandedSummary> sample =
            std::make_unique<ExpandedSummary>(m_environment.expanded, ThemeFactory::defaultTheme(),
                                              summaries.first(), /*isExpanded=*/false, m_content.get());
        sample->hide();
        showAhead(*sample);
        paintAhead(*sample);
    });
}

void DashboardView::holdFacesAhead(WorkAhead& work) {
    const TextSize size = textSize(*this);
    if (m_facesSize == size)
        return;
    // Those of the design's texts at the user's size and the small one
    // (a summary's smallest labels keep it whatever the user's), and the
    // sizes a grid card's title is fitted at.
    auto faces = std::make_shared<std::vector<QFont>>(HeldFaces::designFaces(size));
    if (size != TextSize::small)
        for (QFont& face : HeldFaces::designFaces(TextSize::small))
            faces->push_back(std::move(face));
    for (QFont& face : SummaryCardPainter::prepareFaces({true, ThemeFactory::defaultTheme(), size}))
        faces->push_back(std::move(face));
    for (std::vector<QFont> more : {symbolFaces(), ExpandedSummary::titleFaces()})
        for (QFont& face : more)
            faces->push_back(std::move(face));
    // Loaded a few at a time (a face met for the first time is matched and
    // read), then held together.
    constexpr std::size_t kFacesPerStep = 8;
    auto loaded = std::make_shared<std::vector<QFont>>();
    for (std::size_t first = 0; first < faces->size(); first += kFacesPerStep)
        work.add(this, [faces, loaded, first] {
            const std::size_t last = std::min(faces->size(), first + kFacesPerStep);
            std::vector<QFont> some(faces->begin() + static_cast<std::ptrdiff_t>(first),
                                    faces->begin() + static_cast<std::ptrdiff_t>(last));
            HeldFaces().hold(some); // resolved: these copies share what it loaded
            loaded->insert(loaded->end(), some.begin(), some.end());
        });
    work.add(this, [this, loaded, size] {
        m_faces.hold(std::move(*loaded));
        m_facesSize = size;
    });
}

void DashboardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void DashboardView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Opaque whatever the palette holds: nothing is painted under this view.
    QColor background = windowBackground(*this);
    background.setAlpha(255);
    painter.fillRect(event->rect(), background);
}

} // namespace kavro
