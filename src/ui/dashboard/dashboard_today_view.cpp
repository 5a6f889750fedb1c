#include "ui/dashboard/dashboard_today_view.h"

#include "llm/model_readiness.h"
#include "storage/summary.h"
#include "summarization/summary_engine.h"
#include "ui/cards/summary_card.h"
#include "ui/cards/unsummarized_notice.h"
#include "ui/dashboard/carbon_integration_view.h"
#include "ui/dashboard/dashboard_texts.h"
#include "ui/dashboard/kavro_logo_buttons.h"
#include "ui/dashboard/paste_link_field.h"
#include "ui/dashboard/today_model_notice.h"
#include "ui/dashboard/today_panel_model.h"
#include "ui/dashboard/today_summaries.h"
#include "ui/design/appearance.h"
#include "ui/design/cross_fade.h"
#include "ui/design/sideways_row.h"
#include "ui/design/standby.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"
#include "ui/shell/appearance_manager.h"
#include "ui/symbols/symbol_view.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kavro {

// The Integrations entry: the stacked-squares symbol above "Integrations".
class TodayIntegrationsEntry final : public QAbstractButton {
public:
    explicit TodayIntegrationsEntry(QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(new SymbolView(SFSymbol::square_stack_3d_up, this))
        , m_label(new QLabel(DashboardTexts::integrations, this)) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(DashboardTexts::integrations);
        m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_label->setAlignment(Qt::AlignHCenter);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(m_symbol, 0, Qt::AlignHCenter);
        column->addWidget(m_label, 0, Qt::AlignHCenter);
    }

    void setTextSize(TextSize size) {
        m_label->setFont(textFont(TextStyle::body2, size));
        m_symbol->setFont(textFont(TextStyle::body, size));
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {}

private:
    SymbolView* m_symbol;
    QLabel* m_label;
};

namespace {

constexpr int kSidePadding = 48;
constexpr int kCardSpacing = 24;
// How far the paste-link field's glow and the teaser card's shadow reach past them.
constexpr int kFieldGlowReach = 32;
constexpr int kTeaserShadowReach = 64;

QLabel* makeLabel(QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft, qreal opacity = 1.0) {
    auto* label = new QLabel(parent);
    label->setAlignment(alignment);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Black at `opacity` by design, which a dark window would swallow: the palette's text instead.
    setTextOpacity(*label, opacity);
    return label;
}

QFont medium(QFont font) {
    font.setWeight(QFont::Medium);
    return font;
}

// PDF and every kind of plain text (source code, Markdown, ...), as one filter.
QString chooseFileFilter() {
    static const QString filter = [] {
        const QMimeDatabase mimes;
        QStringList globs = mimes.mimeTypeForName(QStringLiteral("application/pdf")).globPatterns();
        for (const QMimeType& type : mimes.allMimeTypes())
            if (type.inherits(QStringLiteral("text/plain")))
                globs += type.globPatterns();
        globs.removeDuplicates();
        return DashboardTexts::chooseFileFilterName + QStringLiteral(" (") + globs.join(QLatin1Char(' ')) +
               QLatin1Char(')');
    }();
    return filter;
}

QList<QUrl> fileURLs(const QMimeData* data) {
    QList<QUrl> urls;
    if (data == nullptr || !data->hasUrls())
        return urls;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            urls.append(url);
    return urls;
}

} // namespace

DashboardTodayView::DashboardTodayView(DashboardTodayEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_queue(new ImportQueue(m_environment.queue, this))
    , m_model(new TodayPanelModel(m_environment.database, *m_queue, m_environment.firstName,
                                  {m_environment.now, std::nullopt}, this))
    , m_greeting(makeLabel(this, Qt::AlignHCenter))
    , m_invitation(makeLabel(this, Qt::AlignHCenter, 0.5))
    , m_countButton(new StyledButton(PlainButtonStyle(), this))
    , m_count(nullptr)
    , m_countCaption(nullptr)
    , m_cardsScroll(new QScrollArea(this))
    , m_cardsRow(new QWidget)
    , m_cardsLayout(new QHBoxLayout(m_cardsRow))
    , m_weeklyLine(new QWidget(this))
    , m_weeklyCaption(makeLabel(m_weeklyLine, Qt::AlignLeft, 0.3))
    , m_weeklyHours(makeLabel(m_weeklyLine))
    , m_weeklyMinutes(makeLabel(m_weeklyLine))
    , m_entry(new TodayIntegrationsEntry(this))
    , m_modelNotice(new TodayModelNotice(this))
    , m_controls(new KavroLogoButtons(this))
    , m_uploadCaption(new TodayCaption(DashboardTexts::uploadFilesCaption, false, this))
    , m_linkCaption(new TodayCaption(DashboardTexts::pasteLinkCaption, true, this)) {
    // The signals carry summaries by value, so queued connections and spies can take them.
    qRegisterMetaType<kavro::Summary>();
    setAcceptDrops(true);

    m_greeting->setWordWrap(true);
    m_invitation->setWordWrap(true);
    m_invitation->setText(DashboardTexts::greetingInvitation);

    auto label = std::make_unique<QWidget>();
    auto* countColumn = new QVBoxLayout(label.get());
    countColumn->setContentsMargins(0, 0, 0, 0);
    countColumn->setSpacing(0);
    m_count = makeLabel(label.get());
    m_countCaption = makeLabel(label.get());
    m_countCaption->setText(DashboardTexts::summaries);
    countColumn->addWidget(m_count);
    countColumn->addWidget(m_countCaption);
    m_countButton->setLabelWidget(std::move(label));
    m_countButton->setCursor(Qt::PointingHandCursor);
    connect(m_countButton, &QAbstractButton::clicked, m_model, &TodayPanelModel::showSummaries);
    if (m_environment.summaryEngine != nullptr)
        connect(m_environment.summaryEngine, &SummaryEngine::summaryProgressChanged, this,
                &DashboardTodayView::updateNotice);

    m_cardsScroll->setFrameShape(QFrame::NoFrame);
    // Tab stops at the cards, not at the row around them.
    m_cardsScroll->setFocusPolicy(Qt::NoFocus);
    m_cardsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardsScroll->setWidgetResizable(false);
    m_cardsScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_cardsScroll->viewport()->setAutoFillBackground(false);
    m_cardsLayout->setContentsMargins(kSidePadding, 10 + 24, kSidePadding, 10);
    m_cardsLayout->setSpacing(kCardSpacing);
    m_cardsScroll->setWidget(m_cardsRow);
    // Four cards on a laptop's screen run past its edge: the wheel moves the
    // row, a focused card comes into view, and one out of view is not showing.
    scrollSideways(*m_cardsScroll);
    // QScrollArea makes its content opaque in the palette's window colour, which a desktop's palette
    // sets apart from the panel's ground: a row narrower than the panel showed as a grey box.
    m_cardsRow->setAutoFillBackground(false);

    auto* weekly = new QVBoxLayout(m_weeklyLine);
    weekly->setContentsMargins(0, 0, 0, 0);
    weekly->setSpacing(0);
    weekly->addWidget(m_weeklyCaption);
    auto* amounts = new QHBoxLayout;
    amounts->setSpacing(0);
    amounts->addWidget(m_weeklyHours);
    amounts->addWidget(m_weeklyMinutes);
    amounts->addStretch(1);
    weekly->addLayout(amounts);
    m_weeklyCaption->setText(DashboardTexts::thisWeekYouSaved);
    m_weeklyLine->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_linkField = new PasteLinkField(*m_model, this);
    m_linkField->setClickOffExempt(m_controls->pasteLinkButton());
    m_linkField->setVisible(false);

    // Tab reads the bottom bar as it is laid out: the side controls, then the integrations entry.
    QWidget::setTabOrder(m_controls->pasteLinkButton(), m_entry);
    connect(m_entry, &QAbstractButton::clicked, m_model, &TodayPanelModel::toggleIntegrations);
    connect(m_controls, &KavroLogoButtons::logoClicked, m_model, &TodayPanelModel::toggleSideButtons);
    connect(m_controls, &KavroLogoButtons::pasteLinkClicked, m_model, &TodayPanelModel::pressPasteLinkButton);
    connect(m_controls, &KavroLogoButtons::uploadClicked, this, &DashboardTodayView::openFileDialog);

    connect(m_model, &TodayPanelModel::summariesChanged, this, [this] {
        // From the greeting to the row of cards and back, the layouts cross-fade.
        const bool full = m_model->hasTodaySummaries();
        const bool layoutChanges = full != m_fullLayout;
        crossFade(*this, layoutChanges ? std::optional(Animation::standardSpring()) : std::nullopt,
                  [this, full] {
                      m_fullLayout = full;
                      rebuildCards();
                      updateTexts();
                      relayout();
                  });
    });
    // The side buttons fade in and out by themselves. The panel cross-fades
    // only when the bottom bar's entry and weekly line come or go with them
    // (a narrow panel), which moves the layout: a picture of the whole panel
    // for nothing else was most of the paste-link field's first frame.
    connect(m_model, &TodayPanelModel::showSideButtonsChanged, this, [this] {
        const bool barChanges = m_entry->isVisibleTo(this) != m_model->showsWeeklyLineAndEntry(width());
        crossFade(*this, barChanges ? std::optional(Animation::standardSpring()) : std::nullopt,
                  [this] { relayout(); });
    });
    connect(m_model, &TodayPanelModel::showLinkViewChanged, this, [this](bool show) {
        const QRect field = m_linkField->geometry().adjusted(-kFieldGlowReach, -kFieldGlowReach,
                                                             kFieldGlowReach, kFieldGlowReach);
        crossFade(
            *this, Animation::standardSpring(),
            [this, show] {
                m_linkField->setVisible(show);
                relayout();
            },
            field);
    });
    connect(m_model, &TodayPanelModel::isSummariesChanged, this, [this] { relayout(); });
    connect(m_model, &TodayPanelModel::showDoMoreIntegrationsViewChanged, this,
            &DashboardTodayView::showTeaser);
    connect(m_model, &TodayPanelModel::droppingFileChanged, this, &DashboardTodayView::droppingFileChanged);
    connect(m_queue, &ImportQueue::summaryImported, this, &DashboardTodayView::summaryImported);
    m_modelNotice->hide();
    connect(m_modelNotice, &TodayModelNotice::openSettingsRequested, this, [this] {
        if (m_environment.openModelSettings)
            m_environment.openModelSettings();
    });
    if (m_environment.modelReadiness != nullptr)
        connect(m_environment.modelReadiness, &ModelReadiness::changed, this,
                &DashboardTodayView::updateModelNotice);
    updateModelNotice();

    m_model->appear();
    m_controls->setSideButtonsVisible(m_model->sideButtonsVisible(), false);
    rebuildCards();
    updateTexts();
    applyFonts();
}

DashboardTodayView::~DashboardTodayView() = default;

bool DashboardTodayView::showsFullLayout() const {
    return m_fullLayout;
}

bool DashboardTodayView::showsWeeklyLine() const {
    return showsFullLayout() && m_model->showsWeeklyLineAndEntry(width());
}

bool DashboardTodayView::showsIntegrationsEntry() const {
    return m_model->showsWeeklyLineAndEntry(width());
}

bool DashboardTodayView::showsSideCaptions() const {
    return m_model->showsSideCaptions(width());
}

QString DashboardTodayView::weeklyHoursText() const {
    return m_weeklyHours->isHidden() ? QString() : m_weeklyHours->text();
}

QString DashboardTodayView::weeklyMinutesText() const {
    return m_weeklyMinutes->text();
}

QString DashboardTodayView::greetingText() const {
    return m_greeting->text();
}

TodayModelNotice* DashboardTodayView::modelNotice() const {
    return m_modelNotice->isVisibleTo(this) ? m_modelNotice : nullptr;
}

void DashboardTodayView::updateModelNotice() {
    const ModelReadiness* readiness = m_environment.modelReadiness;
    const bool shown = readiness != nullptr && readiness->missing().has_value();
    if (shown)
        m_modelNotice->setSentence(readiness->sentence());
    // Said once: an import that fails for what the notice says posts no pill of it.
    m_queue->setStandingNotice(shown ? readiness->sentence() : QString());
    if (shown == m_modelNotice->isVisibleTo(this)) {
        relayout();
        return;
    }
    crossFade(*this, Animation::standardSpring(), [this, shown] {
        m_modelNotice->setVisible(shown);
        relayout();
    });
}

QString DashboardTodayView::countText() const {
    return m_countButton->accessibleName();
}

QList<SummaryCard*> DashboardTodayView::cards() const {
    QList<SummaryCard*> list;
    for (int i = 0; i < m_cardsLayout->count(); ++i)
        if (auto* card = qobject_cast<SummaryCard*>(m_cardsLayout->itemAt(i)->widget()))
            list.append(card);
    return list;
}

QAbstractButton& DashboardTodayView::integrationsEntry() const {
    return *m_entry;
}

QFileDialog* DashboardTodayView::fileDialog() const {
    return qobject_cast<QFileDialog*>(m_fileDialog.data());
}

CarbonIntegrationView* DashboardTodayView::integrationsTeaser() const {
    return m_teaser != nullptr && m_teaser->isVisibleTo(this) ? m_teaser : nullptr;
}

void DashboardTodayView::rebuildCards() {
    const QList<Summary> today = m_model->todaySummaries();
    // Cards of summaries still listed are kept (the pointer may be over one);
    // the rest go, and the row is put back in order.
    QHash<QString, SummaryCard*> kept;
    for (SummaryCard* card : m_cardsRow->findChildren<SummaryCard*>(Qt::FindDirectChildrenOnly)) {
        m_cardsLayout->removeWidget(card);
        kept.insert(card->summary().id(), card);
    }
    const auto& themes = m_environment.appearance.themes();
    const qint64 themeCount = static_cast<qint64>(themes.size());
    for (const Summary& summary : today) {
        SummaryCard* card = kept.take(summary.id());
        if (card == nullptr) {
            card = new SummaryCard(summary, false, m_cardsRow);
            connect(card, &SummaryCard::summarySelected, this, &DashboardTodayView::summaryOpened);
            connect(card, &SummaryCard::retryRequested, this,
                    [this](const Summary& entry) { retrySummary(entry, m_environment.summaryEngine); });
        } else if (!(card->summary() == summary) || card->summary().themeColor() != summary.themeColor()) {
            card->setSummary(summary);
        }
        const qint64 index = ((summary.themeColor() % themeCount) + themeCount) % themeCount;
        setThemeFile(*card, themes.at(static_cast<std::size_t>(index)));
        card->setNotice(unsummarizedNotice(summary, m_environment.summaryEngine));
        m_cardsLayout->addWidget(card);
    }
    qDeleteAll(kept);
    // Tab goes along the row as it is laid out, each card's Retry after it,
    // from the count above to the bar below.
    QWidget* previous = m_countButton;
    for (SummaryCard* card : cards()) {
        QWidget::setTabOrder(previous, card);
        QWidget::setTabOrder(card, &card->retryButton());
        previous = &card->retryButton();
    }
}

void DashboardTodayView::updateNotice(const QString& summaryID) {
    for (SummaryCard* card : cards()) {
        if (card->summary().id() == summaryID)
            card->setNotice(unsummarizedNotice(card->summary(), m_environment.summaryEngine));
    }
}

void DashboardTodayView::updateTexts() {
    m_greeting->setText(m_model->greeting());
    const qsizetype count = m_model->todaySummaries().size();
    m_count->setText(QString::number(count));
    m_countCaption->setText(count == 1 ? DashboardTexts::summary : DashboardTexts::summaries);
    m_countButton->setAccessibleName(m_count->text() + QLatin1Char(' ') + m_countCaption->text());
    const WeeklySavedTexts weekly = weeklySavedTexts(m_model->weeklyMinutes());
    m_weeklyHours->setText(weekly.hours.value_or(QString()));
    m_weeklyHours->setVisible(weekly.hours.has_value());
    m_weeklyMinutes->setText(weekly.minutes);
}

void DashboardTodayView::applyFonts() {
    const TextSize size = textSize(*this);
    m_greeting->setFont(medium(textFont(TextStyle::header, size)));
    m_invitation->setFont(medium(textFont(TextStyle::body, size)));
    m_count->setFont(medium(textFont(TextStyle::body, size)));
    m_countCaption->setFont(medium(textFont(TextStyle::header2, size)));
    for (QLabel* label : {m_weeklyCaption, m_weeklyHours, m_weeklyMinutes})
        label->setFont(medium(textFont(TextStyle::header3, size)));
    m_entry->setTextSize(size);
    m_modelNotice->setTextSize(size);
    relayout();
}

bool DashboardTodayView::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType())
        applyFonts();
    return QWidget::event(event);
}

void DashboardTodayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void DashboardTodayView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model->appear();
    if (m_environment.modelReadiness != nullptr)
        m_environment.modelReadiness->refresh();
}

void DashboardTodayView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A drag cannot end over a hidden panel; the overlay must not stay.
    m_model->setDroppingFile(false);
}

void DashboardTodayView::relayout() {
    const bool full = showsFullLayout();
    const bool wide = m_model->showsWeeklyLineAndEntry(width());
    m_greeting->setVisible(!full);
    m_invitation->setVisible(!full);
    m_countButton->setVisible(full);
    m_cardsScroll->setVisible(full && m_model->isSummaries());
    m_weeklyLine->setVisible(full && wide);
    m_entry->setVisible(wide);
    m_controls->setSideButtonsVisible(m_model->sideButtonsVisible());
    const bool captions = m_model->showsSideCaptions(width());
    m_uploadCaption->setVisible(captions);
    m_linkCaption->setVisible(captions);
    if (full)
        layoutFull();
    else
        layoutEmpty();
    placeCaptions();
    m_linkField->raise();
    if (m_teaser != nullptr) {
        m_teaser->setGeometry(rect());
        m_teaser->raise();
    }
}

void DashboardTodayView::layoutEmpty() {
    const QSize entry = m_entry->sizeHint();
    const int barHeight = m_entry->isVisibleTo(this) ? 10 + entry.height() + 56 + 10 : 20;
    const int columnHeight = std::max(0, height() - barHeight);

    const int blockWidth = std::min(360, std::max(0, width() - 2 * 20));
    const int greetingHeight = m_greeting->heightForWidth(blockWidth);
    const int invitationHeight = m_invitation->heightForWidth(blockWidth);
    // The model notice, when shown, comes between the invitation and the
    // controls: before anything is dropped there, what summaries need.
    const bool notice = m_modelNotice->isVisibleTo(this);
    const int noticeWidth = std::min(TodayModelNotice::kMaximumWidth, std::max(0, width() - 2 * 20));
    const int noticeHeight = notice ? m_modelNotice->heightForWidth(noticeWidth) : 0;
    const int block = greetingHeight + 12 + invitationHeight + (notice ? 24 + noticeHeight : 0);
    const QSize controls = m_controls->sizeHint();
    const int rowHeight = KavroLogoButtons::kDiameter + 20;
    const int content = block + 32 + rowHeight;
    const int top = std::max(0, (columnHeight - content) / 2);
    const int left = (width() - blockWidth) / 2;
    m_greeting->setGeometry(left, top, blockWidth, greetingHeight);
    m_invitation->setGeometry(left, top + greetingHeight + 12, blockWidth, invitationHeight);
    if (notice)
        m_modelNotice->setGeometry((width() - noticeWidth) / 2,
                                   top + greetingHeight + 12 + invitationHeight + 24, noticeWidth,
                                   noticeHeight);

    const int rowTop = top + block + 32 + 10;
    m_controls->resize(controls);
    m_controls->move((width() - controls.width()) / 2, rowTop - m_controls->rowRect().top());
    m_controls->setShadowFloor(height() - m_controls->y());

    m_entry->setGeometry(width() - kSidePadding - entry.width(), height() - 10 - 56 - entry.height(),
                         entry.width(), entry.height());

    const QSize field = m_linkField->sizeHint();
    m_linkField->setGeometry((width() - field.width()) / 2, columnHeight - 48 - field.height(), field.width(),
                             field.height());
}

void DashboardTodayView::layoutFull() {
    const QSize count = m_countButton->sizeHint();
    m_countButton->setGeometry(kSidePadding, 40, count.width(), count.height());
    int headerBottom = 40 + count.height();
    // The model notice, when shown, stands in the header row, at its trailing
    // end, or under it where the row leaves it too little room.
    if (m_modelNotice->isVisibleTo(this)) {
        const int room = width() - 2 * kSidePadding - count.width() - 22;
        if (room >= m_modelNotice->minimumSizeHint().width()) {
            const int noticeWidth = std::min(TodayModelNotice::kMaximumWidth, room);
            const int noticeHeight = m_modelNotice->heightForWidth(noticeWidth);
            m_modelNotice->setGeometry(width() - kSidePadding - noticeWidth, 40 - 10, noticeWidth,
                                       noticeHeight);
            headerBottom = std::max(headerBottom, 40 - 10 + noticeHeight);
        } else {
            const int noticeWidth =
                std::min(TodayModelNotice::kMaximumWidth, std::max(0, width() - 2 * kSidePadding));
            const int noticeHeight = m_modelNotice->heightForWidth(noticeWidth);
            m_modelNotice->setGeometry(kSidePadding, headerBottom + 16, noticeWidth, noticeHeight);
            headerBottom += 16 + noticeHeight;
        }
    }

    const QSize controls = m_controls->sizeHint();
    const QSize weekly = m_weeklyLine->sizeHint();
    const QSize entry = m_entry->sizeHint();
    const int rowHeight = KavroLogoButtons::kDiameter + 20;
    const int barInner = std::max({rowHeight, weekly.height(), entry.height()});
    const int barTop = height() - 10 - barInner - 10;
    const int barCentre = barTop + 10 + barInner / 2;

    m_weeklyLine->setGeometry(kSidePadding, barCentre - weekly.height() / 2, weekly.width(), weekly.height());
    m_entry->setGeometry(width() - kSidePadding - entry.width(), barCentre - entry.height() / 2,
                         entry.width(), entry.height());
    m_controls->resize(controls);
    const int rowTop = barCentre - KavroLogoButtons::kDiameter / 2;
    m_controls->move((width() - controls.width()) / 2, rowTop - m_controls->rowRect().top());
    m_controls->setShadowFloor(height() - m_controls->y());

    const QRect cardsArea(0, headerBottom, width(), std::max(0, barTop - headerBottom));
    m_cardsScroll->setGeometry(cardsArea);
    const QMargins padding = m_cardsLayout->contentsMargins();
    const qreal cardHeight = std::max(0, cardsArea.height() - padding.top() - padding.bottom());
    const QSizeF card =
        SummaryCardSize::size(false, QSizeF(SummaryCardSize::maximumSize(false).width(), cardHeight));
    const QList<SummaryCard*> shown = cards();
    for (SummaryCard* summaryCard : shown)
        summaryCard->setFixedSize(card.toSize());
    const int rowWidth = padding.left() + padding.right() +
                         static_cast<int>(shown.size()) * card.toSize().width() +
                         std::max<int>(0, static_cast<int>(shown.size()) - 1) * kCardSpacing;
    // Centred while the row fits, scrolled from the leading edge otherwise.
    m_cardsRow->resize(rowWidth, cardsArea.height());

    const QSize field = m_linkField->sizeHint();
    m_linkField->setGeometry((width() - field.width()) / 2, rowTop - 60, field.width(), field.height());
}

void DashboardTodayView::placeCaptions() {
    const QRect upload(m_controls->mapTo(this, m_controls->uploadButton()->pos()),
                       m_controls->uploadButton()->size());
    const QRect link(m_controls->mapTo(this, m_controls->pasteLinkButton()->pos()),
                     m_controls->pasteLinkButton()->size());
    const QSize uploadCaption = m_uploadCaption->sizeHint();
    m_uploadCaption->setGeometry(upload.right() + 1 - 36 - uploadCaption.width(), upload.top() + 66,
                                 uploadCaption.width(), uploadCaption.height());
    const QSize linkCaption = m_linkCaption->sizeHint();
    m_linkCaption->setGeometry(link.left() + 36, link.top() + 66, linkCaption.width(), linkCaption.height());
}

void DashboardTodayView::showTeaser(bool show) {
    // The card in the bottom-right corner fades in and out with the standard spring.
    const QRect corner(width() - CarbonIntegrationView::kTrailingInset -
                           CarbonIntegrationView::kCardMaximum.width() - kTeaserShadowReach,
                       height() - CarbonIntegrationView::kBottomInset -
                           CarbonIntegrationView::kCardMaximum.height() - kTeaserShadowReach,
                       CarbonIntegrationView::kTrailingInset + CarbonIntegrationView::kCardMaximum.width() +
                           kTeaserShadowReach,
                       CarbonIntegrationView::kBottomInset + CarbonIntegrationView::kCardMaximum.height() +
                           kTeaserShadowReach);
    crossFade(
        *this, Animation::standardSpring(), [this, show] { placeTeaser(show); }, corner);
}

void DashboardTodayView::makeTeaser() {
    if (m_teaser != nullptr)
        return;
    m_teaser = new CarbonIntegrationView({.providers = m_environment.providers,
                                          .browser = m_environment.browser,
                                          .analytics = m_environment.queue.analytics,
                                          .videos = VideoLibrary::standard(),
                                          .connectPage = {},
                                          .hasAccountService = m_environment.hasAccountService,
                                          .notifications = &m_environment.queue.notifications},
                                         this);
    m_teaser->hide();
    connect(m_teaser, &CarbonIntegrationView::closeRequested, m_model,
            [this] { m_model->setShowDoMoreIntegrationsView(false); });
}

void DashboardTodayView::placeTeaser(bool show) {
    if (show)
        makeTeaser();
    if (m_teaser == nullptr)
        return;
    m_teaser->setGeometry(rect());
    m_teaser->raise();
    m_teaser->setVisible(show);
}

void DashboardTodayView::prepareAhead() {
    if (width() <= 0)
        return;
    if (const TextSize size = textSize(*this); m_cardFaces.empty() || m_cardFacesSize != size) {
        // A new card's title takes any size its length asks for: loading that
        // face in the first frame of the day's first summary cost more than the frame.
        m_cardFaces = SummaryCardPainter::prepareFaces({false, ThemeFile(), size});
        m_cardFacesSize = size;
    }
    if (m_teaser != nullptr)
        return;
    // Built, laid out and painted once while hidden: its fonts and layout are
    // then no part of the frame that opens it.
    makeTeaser();
    m_teaser->setGeometry(rect());
    showAhead(*m_teaser);
    paintAhead(*m_teaser);
}

void DashboardTodayView::openFileDialog() {
    if (QFileDialog* open = fileDialog()) {
        open->reject();
        return;
    }
    auto* dialog = new QFileDialog(this, DashboardTexts::chooseFileTitle);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(chooseFileFilter());
    connect(dialog, &QFileDialog::fileSelected, this, &DashboardTodayView::takeChosenFile);
    m_fileDialog = dialog;
    dialog->open();
}

void DashboardTodayView::takeChosenFile(const QString& path) {
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable()) {
        m_queue->importerFailed(DashboardTexts::chosenFileUnreadable);
        return;
    }
    m_queue->offerChosenFile(QUrl::fromLocalFile(file.absoluteFilePath()));
}

void DashboardTodayView::dragEnterEvent(QDragEnterEvent* event) {
    if (fileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_model->setDroppingFile(true);
}

void DashboardTodayView::dragMoveEvent(QDragMoveEvent* event) {
    if (fileURLs(event->mimeData()).isEmpty()) {
        event->ignore();
        m_model->setDroppingFile(false);
        return;
    }
    event->acceptProposedAction();
    m_model->setDroppingFile(true);
}

void DashboardTodayView::dragLeaveEvent(QDragLeaveEvent* event) {
    QWidget::dragLeaveEvent(event);
    m_model->setDroppingFile(false);
}

void DashboardTodayView::dropEvent(QDropEvent* event) {
    // The flag goes first: whatever the queue makes of the items, the drag is over.
    m_model->setDroppingFile(false);
    const QList<QUrl> urls = fileURLs(event->mimeData());
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_queue->offerDroppedURLs(urls);
}

} // namespace kavro
