#include "ui/cards/expanded_summary.h"

#include "ui/cards/cards_texts.h"

#include "ui/design/overlay_scroll_bar.h"

#include "foundation/interval_timer.h"
#include "ui/cards/expanded_summary_overlays.h"
#include "ui/cards/summary_card.h"
#include "ui/cards/summary_chat_view.h"
#include "ui/cards/summary_chat_view_model.h"
#include "ui/cards/summary_content_view.h"
#include "ui/cards/summary_metadata_bar.h"
#include "ui/cards/theme_icon.h"
#include "ui/cards/unsummarized_notice_view.h"
#include "ui/design/animated_value.h"
#include "ui/design/cross_fade.h"
#include "ui/design/focus_scope.h"
#include "ui/design/key_hint.h"
#include "ui/design/retire_later.h"
#include "ui/design/shadow.h"
#include "ui/design/shapes.h"
#include "ui/design/standby.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"
#include "ui/shell/custom_dismiss.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

constexpr int kCardPadding = 16;
constexpr int kScrollSidePadding = 50;
constexpr int kContentTopPadding = 40;
constexpr int kHeaderSpacing = 8;
constexpr qreal kSeparatorPadding = 32;
constexpr int kIconSide = 25;
constexpr qreal kButtonRadius = 8;
constexpr double kScrimOpacityExpanded = 0.5;
constexpr double kScrimOpacityCollapsed = 0.1;
constexpr qreal kShadowRadiusExpanded = 10;
constexpr qreal kShadowRadiusCollapsed = 30;
constexpr double kShadowOpacity = 0.5;
constexpr int kTitlePixelSize = 54;
constexpr qreal kTitleMinimumScale = 0.45;
constexpr int kTitleMaxLines = 3;
// The toolkit's red, for the delete symbol.
constexpr Color kDeleteRed = Color::rgb255(255, 59, 48);

// The title's face before it is fitted.
QFont baseTitleFont() {
    QFont base = titleFont(TextStyle::largeHeaderSize, TextSize::small);
    base.setPixelSize(kTitlePixelSize);
    return base;
}

qreal between(qreal from, qreal to, qreal progress) {
    return from + (to - from) * progress;
}

} // namespace

// The rounded ground in the theme's palest colour with its soft shadow. The
// widget reaches as far as the shadow does around the card; the shadow is
// drawn from one small blurred corner (design/shadow.h), so a card that
// grows or shrinks every frame costs no blur.
class ExpandedSummary::CardGround final : public QWidget {
public:
    explicit CardGround(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Places the card at `card` (the parent's coordinates) with a shadow of `radius`.
    void place(const QRect& card, qreal radius) {
        m_radius = radius;
        const QMarginsF reach = shadowMargins(layers());
        m_reach =
            QMargins(static_cast<int>(std::ceil(reach.left())), static_cast<int>(std::ceil(reach.top())),
                     static_cast<int>(std::ceil(reach.right())), static_cast<int>(std::ceil(reach.bottom())));
        const QRect outer = card.marginsAdded(m_reach);
        if (outer != geometry())
            setGeometry(outer);
        else
            update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(rect()).marginsRemoved(m_reach);
        const QColor ground = StyleColor::role(ThemeRole::ice).resolve(*this);
        m_shadow.paint(painter, *this, card, kCardRadius, resolveShadows(layers(), *this).front(),
                       ground.alpha() == 255);
        painter.fillPath(continuousRoundedRect(card, kCardRadius), ground);
    }

private:
    [[nodiscard]] ShadowLayers layers() const {
        return {{StyleColor::role(ThemeRole::juice, kShadowOpacity), m_radius, {0, 0}}};
    }

    qreal m_radius = kShadowRadiusCollapsed;
    QMargins m_reach;
    RoundedRectShadow m_shadow;
};

// The title in the display face at 54 points, shrunk (down to 0.45) to fit
// three lines of the column; selectable.
class ExpandedSummary::TitleLabel final : public QLabel {
public:
    TitleLabel(const QString& title, QWidget* parent)
        : QLabel(title, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    void fit() {
        const qreal width = std::max(1, contentsRect().width());
        const FittedTitle fitted =
            fitTitle(text(), baseTitleFont(), width, kTitleMaxLines, kTitleMinimumScale);
        if (fitted.font != font())
            setFont(fitted.font);
    }
};

std::vector<QFont> ExpandedSummary::titleFaces() {
    return fittingFaces(baseTitleFont(), kTitleMinimumScale);
}

ExpandedSummary::ExpandedSummary(ExpandedSummaryEnvironment environment, ThemeFile themeFile, Summary summary,
                                 bool isExpanded, QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<ExpandedSummaryModel>(std::move(environment), std::move(themeFile),
                                                     std::move(summary), isExpanded))
    , m_ground(new CardGround(this))
    , m_card(new QWidget(this))
    , m_expansion(new AnimatedValue(isExpanded ? 1.0 : 0.0, this))
    , m_chatOpening(new AnimatedValue(0.0, this))
    , m_chatStandby(new QTimer(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    m_chatStandby->setSingleShot(true);
    connect(m_chatStandby, &QTimer::timeout, this, &ExpandedSummary::prepareChatWhenStill);
    // The shortcuts work while the keyboard focus is inside the view, which
    // holds it while it shows: it takes it itself (no Tab stop of its own),
    // Tab goes round its controls, and its closing gives it back.
    setFocusPolicy(Qt::ClickFocus);
    new FocusTrap(*this);
    const Summary& shown = m_model->selectedSummary();
    setAccessibleName(shown.title());

    m_close = makeButton(SFSymbol::xmark, m_card);
    m_theme = makeButton(SFSymbol::textformat, m_card);
    m_copy = makeButton(SFSymbol::square_and_arrow_up, m_card);
    m_chat = makeButton(SFSymbol::text_bubble, m_card);
    m_delete = makeButton(SFSymbol::trash, m_card);
    m_delete->setLabelColor(StyleColor(kDeleteRed));
    m_expand = makeButton(SFSymbol::arrow_up_backward_and_arrow_down_forward, m_card);
    // Named by what they do: the symbols' names say nothing to a screen reader's user.
    const std::pair<StyledButton*, QLatin1String> names[] = {{m_close, CardsTexts::closeSummaryName},
                                                             {m_theme, CardsTexts::changeColorName},
                                                             {m_copy, CardsTexts::copySummaryName},
                                                             {m_chat, CardsTexts::chatName},
                                                             {m_delete, CardsTexts::deleteSummaryName}};
    for (const auto& [button, name] : names)
        button->setAccessibleName(name);

    auto* left = new QVBoxLayout;
    left->addWidget(m_close, 0, Qt::AlignHCenter);
    left->addStretch(1);
    for (StyledButton* button : {m_theme, m_copy, m_chat})
        left->addWidget(button, 0, Qt::AlignHCenter);
    left->addStretch(1);
    left->addWidget(m_delete, 0, Qt::AlignHCenter);

    auto* right = new QVBoxLayout;
    right->addWidget(m_expand, 0, Qt::AlignHCenter);
    right->addStretch(1);

    // The content column: title and metadata in front, the content pages below.
    auto* column = new QWidget;
    column->setAttribute(Qt::WA_TranslucentBackground);
    // As wide as the scroll area shows, whatever a text would rather have:
    // the area does not scroll sideways, so what lay past its side was cut off.
    QSizePolicy columnPolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->setSizePolicy(columnPolicy);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(kScrollSidePadding, kContentTopPadding, kScrollSidePadding, 0);
    columnLayout->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setSpacing(kHeaderSpacing);
    m_title = new TitleLabel(shown.title(), column);
    m_title->setObjectName(QStringLiteral("summaryTitle"));
    m_metadata = new SummaryMetaDataBar(shown.url(), shown.date(), shown.summaryType(), column);
    header->addWidget(m_title);
    header->addWidget(m_metadata, 0, Qt::AlignLeft);
    columnLayout->addLayout(header);
    m_content = new SummaryContentView(column);
    m_content->setTranscriptAvailable(shown.summaryType() == SummaryType::meeting);
    m_content->setSeparatorPadding(kSeparatorPadding);
    m_content->setTextSelectable(true);
    columnLayout->addWidget(m_content);
    m_notice = new UnsummarizedNoticeView(column);
    columnLayout->addWidget(m_notice);
    columnLayout->addStretch(1);

    m_scroll = new QScrollArea(m_card);
    m_scroll->setWidget(column);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    useOverlayScrollBars(*m_scroll);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setMaximumWidth(kContentMaxWidth);

    // The chat keeps its width while the panel opens and closes around it.
    m_chatPanel = new QWidget(m_card);
    m_chatPanel->setFixedWidth(0);
    auto* divider = new QFrame(m_chatPanel);
    divider->setFrameShape(QFrame::VLine);
    m_chatDivider = divider;
    m_chatPanel->installEventFilter(this);
    m_chatPanel->hide();

    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    row->addLayout(left);
    row->addStretch(1);
    row->addWidget(m_scroll, 100);
    row->addStretch(1);
    row->addLayout(right);
    row->addWidget(m_chatPanel);

    m_picker = new ThemePicker(*m_model, this);
    m_confirmation = new DeleteConfirmation(*m_model, this);
    // Tab goes down the left column, through the swatches while they show and
    // the confirmation while it asks, and on to the right column's button;
    // the content and the chat follow.
    QList<QWidget*> order{m_close, m_theme};
    for (ThemeIcon* swatch : m_picker->swatches())
        order.append(swatch);
    order += {m_copy,  m_chat, m_delete, &m_confirmation->cancelButton(), &m_confirmation->deleteButton(),
              m_expand};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    m_picker->setButton(*m_theme);

    connect(m_close, &QAbstractButton::clicked, this, [this] { m_model->close(true); });
    connect(m_theme, &QAbstractButton::clicked, m_model.get(), &ExpandedSummaryModel::toggleColorOptions);
    connect(m_copy, &QAbstractButton::clicked, m_model.get(), &ExpandedSummaryModel::copy);
    connect(m_chat, &QAbstractButton::clicked, this,
            [this] { change(Animation::defaultAnimation(), &ExpandedSummaryModel::toggleChat); });
    connect(m_delete, &QAbstractButton::clicked, m_model.get(),
            &ExpandedSummaryModel::toggleDeleteConfirmation);
    connect(m_expand, &QAbstractButton::clicked, this,
            [this] { change(Animation::standardSpring(), &ExpandedSummaryModel::toggleExpanded); });
    for (AnimatedValue* value : {m_expansion, m_chatOpening}) {
        connect(value, &AnimatedValue::valueChanged, this, [this] {
            layoutCard();
            update();
        });
        connect(value, &AnimatedValue::finished, this, &ExpandedSummary::settle);
    }

    addShortcut(*m_close, QKeySequence(Qt::Key_Escape), {Key::escape});
    addShortcut(*m_theme, QKeySequence(Qt::CTRL | Qt::Key_T), {Key::command, Key::t});
    addShortcut(*m_copy, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), {Key::command, Key::shift, Key::c});
    addShortcut(*m_chat, QKeySequence(Qt::CTRL | Qt::Key_G), {Key::command, Key::g});
    addShortcut(*m_delete, QKeySequence(Qt::CTRL | Qt::Key_D), {Key::command, Key::d});
    addShortcut(*m_expand, QKeySequence(Qt::CTRL | Qt::Key_E), {Key::command, Key::e});

    connect(m_model.get(), &ExpandedSummaryModel::stateChanged, this, &ExpandedSummary::sync);
    connect(m_model.get(), &ExpandedSummaryModel::themeFileChanged, this, &ExpandedSummary::applyTheme);
    connect(m_model.get(), &ExpandedSummaryModel::dismissRequested, this, &ExpandedSummary::requestDismiss);
    connect(m_model.get(), &ExpandedSummaryModel::noticeChanged, this, &ExpandedSummary::updateNotice);
    connect(m_model.get(), &ExpandedSummaryModel::summaryReplaced, this,
            &ExpandedSummary::showReplacedSummary);
    connect(m_content, &SummaryContentView::selectedPageChanged, this, &ExpandedSummary::updateNotice);
    connect(m_notice, &UnsummarizedNoticeView::retryRequested, m_model.get(), &ExpandedSummaryModel::retry);

    if (parent != nullptr) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    applyTheme();
    sync();
    // The pages' text comes once the view shows (showEvent).
    connect(m_model.get(), &ExpandedSummaryModel::bodyLoaded, this, [this] {
        if (m_contentSet)
            setContent();
    });
}

ExpandedSummary::~ExpandedSummary() = default;

StyledButton* ExpandedSummary::makeButton(const SFSymbol& symbol, QWidget* parent) {
    ButtonStyle style = HighlightingButtonStyle(kButtonRadius);
    style.symbolSize = kIconSide;
    style.foreground = StyleColor::role(ThemeRole::dried);
    return new StyledButton(style, ButtonLabel(symbol), parent);
}

void ExpandedSummary::addShortcut(StyledButton& button, const QKeySequence& sequence,
                                  std::vector<KeyCode> hint) {
    auto* shortcut = new QShortcut(sequence, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut does what a click does, and nothing while the button is disabled.
    connect(shortcut, &QShortcut::activated, &button, [target = &button] {
        if (target->isEnabled())
            target->click();
    });
    keyHint(button, std::move(hint));
}

QRect ExpandedSummary::cardGeometry(const QSize& available, bool isExpanded, bool tinyMode) {
    const qreal w = available.width();
    const qreal h = available.height();
    if (w <= 0 || h <= 0)
        return {};
    const qreal maxWidth = isExpanded ? w - kExpandedMargin : w - w / 8;
    const qreal maxHeight = isExpanded ? h - kExpandedMargin : h - h / 10;
    const qreal aspect = (isExpanded || tinyMode) ? w / h : kCardAspect;
    // The largest frame of that aspect inside the maximum: holding width and
    // height to the maximum one by one would stretch the card out of its proportions.
    qreal width = maxWidth;
    qreal height = maxWidth / aspect;
    if (height > maxHeight) {
        height = maxHeight;
        width = maxHeight * aspect;
    }
    const QRectF card((w - width) / 2, (h - height) / 2, width, height);
    return card.toRect();
}

QRect ExpandedSummary::cardRect() const {
    return cardGeometry(size(), m_model->isExpanded(), m_model->tinyMode());
}

QRect ExpandedSummary::shownCardRect() const {
    const qreal progress = m_expansion->value();
    const bool tiny = m_model->tinyMode();
    if (progress == 0.0 || progress == 1.0)
        return cardGeometry(size(), progress == 1.0, tiny);
    const QRectF collapsed = cardGeometry(size(), false, tiny);
    const QRectF expanded = cardGeometry(size(), true, tiny);
    return QRectF(QPointF(between(collapsed.left(), expanded.left(), progress),
                          between(collapsed.top(), expanded.top(), progress)),
                  QSizeF(between(collapsed.width(), expanded.width(), progress),
                         between(collapsed.height(), expanded.height(), progress)))
        .toRect();
}

int ExpandedSummary::shownChatWidth() const {
    const qreal progress = std::clamp(m_chatOpening->value(), 0.0, 1.0);
    return static_cast<int>(std::lround((kChatWidth + 1) * progress));
}

bool ExpandedSummary::isMoving() const {
    return m_expansion->isAnimating() || m_chatOpening->isAnimating();
}

void ExpandedSummary::change(const Animation& animation, void (ExpandedSummaryModel::*action)()) {
    m_changeAnimation = animation;
    (m_model.get()->*action)();
    m_changeAnimation.reset();
}

void ExpandedSummary::sync() {
    const ExpandedSummaryModel& model = *m_model;
    m_expand->setSymbol(model.isExpanded() ? SFSymbol(SFSymbol::arrow_down_forward_and_arrow_up_backward)
                                           : SFSymbol(SFSymbol::arrow_up_backward_and_arrow_down_forward));
    m_expand->setAccessibleName(model.isExpanded() ? CardsTexts::collapseName : CardsTexts::expandName);
    m_delete->setEnabled(!model.isDeleting());
    // An entry without a summary has nothing to copy or chat about.
    m_copy->setEnabled(!model.isWithoutSummary());
    m_chat->setEnabled(!model.isWithoutSummary() || model.chatExpanded());
    updateNotice();
    if (model.chatExpanded() && m_chatView == nullptr)
        openChat();
    else if (!model.chatExpanded() && m_chatView != nullptr)
        closeChat();
    // Off screen there is nothing to watch: the card takes its place at once.
    const std::optional<Animation> animation = isVisible() ? m_changeAnimation : std::nullopt;
    const qreal expansion = model.isExpanded() ? 1.0 : 0.0;
    const qreal chat = model.chatExpanded() ? 1.0 : 0.0;
    if (animation) {
        if (m_behind.isNull() && (m_expansion->target() != expansion || m_chatOpening->target() != chat)) {
            // The dashboard under the scrim stands still while the card moves.
            m_behind = pictureBehind(*this);
            setAttribute(Qt::WA_OpaquePaintEvent, true);
        }
        m_expansion->animateTo(expansion, *animation);
        m_chatOpening->animateTo(chat, *animation);
    } else {
        m_expansion->jumpTo(expansion);
        m_chatOpening->jumpTo(chat);
        settle();
    }
    layoutCard();
    update();
}

void ExpandedSummary::applyTheme() {
    setThemeFile(*this, m_model->themeFile());
    QPalette pal = palette();
    const QColor dried = StyleColor::role(ThemeRole::dried).resolve(*this);
    pal.setColor(QPalette::WindowText, dried);
    pal.setColor(QPalette::Text, dried);
    m_card->setPalette(pal);
    m_confirmation->setPalette(pal);
    update();
}

void ExpandedSummary::layoutCard() {
    const QRect card = shownCardRect();
    const qreal expansion = std::clamp(m_expansion->value(), 0.0, 1.0);
    m_ground->place(card, between(kShadowRadiusCollapsed, kShadowRadiusExpanded, expansion));
    m_card->setGeometry(card);
    const int chatWidth = shownChatWidth();
    m_chatPanel->setFixedWidth(chatWidth);
    m_chatPanel->setVisible(chatWidth > 0);
    if (m_chatPicture != nullptr)
        m_chatPicture->setOpacity(m_chatOpening->value());
    m_ground->lower();
    // The overlays hang from their buttons, above the card and its scroll area.
    m_card->layout()->activate();
    m_picker->place(QRect(m_theme->mapTo(this, QPoint(0, 0)), m_theme->size()));
    m_confirmation->place(QRect(m_delete->mapTo(this, QPoint(0, 0)), m_delete->size()));
}

void ExpandedSummary::openChat() {
    m_chatStandby->stop();
    if (m_nextChatView != nullptr && chatReadyFits()) {
        m_chatModel = std::move(m_nextChatModel);
        m_chatView = std::move(m_nextChatView);
    } else {
        // None ready, or made before the summary changed (its body read, its colour).
        m_nextChatView.reset();
        m_nextChatModel.reset();
        m_chatModel = m_model->makeChatModel();
        m_chatView = std::make_unique<SummaryChatView>(*m_chatModel, ChatLook::dashboard, m_chatPanel);
    }
    connect(m_chatView.get(), &SummaryChatView::dismissRequested, this,
            [this] { change(Animation::defaultAnimation(), &ExpandedSummaryModel::closeChat); });
    m_chatPicture.reset();
    placeChat();
    m_chatView->show();
    m_chatModel->start();
}

void ExpandedSummary::closeChat() {
    // What narrows away is a picture: the chat itself goes now.
    if (m_chatPanel->isVisible() && isVisible()) {
        m_chatPicture = std::make_unique<StillPicture>(*m_chatView, m_chatPanel);
        placeChat();
        m_chatPicture->show();
    }
    // Closed from its own back button, the chat is still inside its signal: let it go later.
    retireLater(std::move(m_chatView), std::move(m_chatModel));
    prepareChatLater();
}

bool ExpandedSummary::chatReadyFits() const {
    // While the view shows, its summary changes only by its body being read and by a new colour.
    const Summary& now = m_model->selectedSummary();
    const Summary& then = m_nextChatModel->summary();
    return then == now && then.hasBody() == now.hasBody() && then.themeColor() == now.themeColor();
}

void ExpandedSummary::prepareChatLater() {
    if (m_nextChatView == nullptr)
        m_chatStandby->start(kStandbyDelay);
}

void ExpandedSummary::prepareChatWhenStill() {
    // A transition's frames must not wait for this work: it waits for them.
    constexpr std::chrono::milliseconds kRecheck{250};
    constexpr int kMostWaits = 40;
    if (m_nextChatView != nullptr || m_chatView != nullptr || !isVisible())
        return;
    if (isTransitionRunning() && m_chatStandbyWaits < kMostWaits) {
        ++m_chatStandbyWaits;
        m_chatStandby->start(kRecheck);
        return;
    }
    m_chatStandbyWaits = 0;
    m_nextChatModel = m_model->makeChatModel();
    m_nextChatView = std::make_unique<SummaryChatView>(*m_nextChatModel, ChatLook::dashboard, m_chatPanel);
    m_nextChatView->hide();
    // Where the open panel holds it: beside the divider, as tall as the expanded card inside its padding.
    const int height = cardGeometry(size(), true, m_model->tinyMode()).height() - 2 * kCardPadding;
    m_nextChatView->setGeometry(1, 0, kChatWidth, std::max(0, height));
    paintAhead(*m_nextChatView);
}

void ExpandedSummary::placeChat() {
    const int height = m_chatPanel->height();
    m_chatDivider->setGeometry(0, 0, 1, height);
    for (QWidget* chat :
         {static_cast<QWidget*>(m_chatView.get()), static_cast<QWidget*>(m_chatPicture.get())})
        if (chat != nullptr)
            chat->setGeometry(1, 0, kChatWidth, height);
}

void ExpandedSummary::settle() {
    if (!isMoving() && !m_behind.isNull()) {
        m_behind = QImage();
        m_behindOnce = false;
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        update();
    }
    if (m_chatOpening->isAnimating() || m_chatOpening->value() > 0.0)
        return;
    m_chatPicture.reset();
    m_chatPanel->hide();
}

void ExpandedSummary::requestDismiss() {
    customDismiss (*this)();
}

bool ExpandedSummary::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    if (watched == m_chatPanel && event->type() == QEvent::Resize)
        placeChat();
    return QWidget::eventFilter(watched, event);
}

void ExpandedSummary::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_behind.isNull()) {
        // The picture under the scrim no longer fits: the card takes its place at once.
        m_expansion->jumpTo(m_expansion->target());
        m_chatOpening->jumpTo(m_chatOpening->target());
        settle();
    }
    m_model->setAvailableWidth(width());
    layoutCard();
}

void ExpandedSummary::paintOverOnce(QImage behind) {
    const QSizeF size = behind.deviceIndependentSize();
    if (isMoving() || !m_behind.isNull() || size != QSizeF(this->size()))
        return;
    m_behind = std::move(behind);
    m_behindOnce = true;
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void ExpandedSummary::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_behind.isNull())
        painter.drawImage(0, 0, m_behind);
    if (std::exchange(m_behindOnce, false)) {
        // What lies under the view paints itself from now on, once this paint is through: the
        // picture is only right until it changes.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isMoving() || m_behindOnce || m_behind.isNull())
                    return;
                m_behind = QImage();
                setAttribute(Qt::WA_OpaquePaintEvent, false);
            },
            Qt::QueuedConnection);
    }
    QColor scrim(Qt::gray);
    const qreal expansion = std::clamp(m_expansion->value(), 0.0, 1.0);
    scrim.setAlphaF(static_cast<float>(between(kScrimOpacityCollapsed, kScrimOpacityExpanded, expansion)));
    painter.fillRect(rect(), scrim);
}

void ExpandedSummary::setContent() {
    // A summary opened from a list shows its preview until its body is read.
    const Summary& shown = m_model->selectedSummary();
    m_content->setContent(shown.preview(), shown.source());
    m_contentSet = true;
}

void ExpandedSummary::updateNotice() {
    const bool shown = m_model->isWithoutSummary() && m_content->shownPage() == ContentPage::summary;
    if (shown)
        m_notice->setNotice(m_model->notice());
    m_notice->setVisible(shown);
}

void ExpandedSummary::showReplacedSummary() {
    const Summary& shown = m_model->selectedSummary();
    m_title->setText(shown.title());
    // The bar shows the stored summary's date: a new bar in the old one's place.
    QWidget* column = m_metadata->parentWidget();
    auto* metadata = new SummaryMetaDataBar(shown.url(), shown.date(), shown.summaryType(), column);
    delete column->layout()->replaceWidget(m_metadata, metadata);
    m_metadata->hide();
    m_metadata->deleteLater();
    m_metadata = metadata;
    m_metadata->show();
    if (m_contentSet)
        setContent();
    sync();
}

void ExpandedSummary::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only now is the card at its size: the column passes through other widths
    // on the way (its preferred one, those of a card not yet placed), and
    // laying the text out at each would shape all of it again.
    if (!m_contentSet)
        setContent();
    setFocus(Qt::OtherFocusReason);
    if (m_chatView == nullptr)
        prepareChatLater();
}

void ExpandedSummary::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Shown again, the card stands where it was going.
    m_expansion->jumpTo(m_expansion->target());
    m_chatOpening->jumpTo(m_chatOpening->target());
    settle();
    layoutCard();
}

void ExpandedSummary::mousePressEvent(QMouseEvent* event) {
    // A click on the scrim, outside the card as drawn, closes at once.
    if (event->button() == Qt::LeftButton && !shownCardRect().contains(event->position().toPoint())) {
        m_model->close(false);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool ExpandedSummary::chatReadyDue() const {
    return m_chatStandby->isActive();
}

} // namespace kavro
