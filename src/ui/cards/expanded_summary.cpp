#include "ui/cards/expanded_summary.h"

#include "ui/design/overlay_scroll_bar.h"

#include "foundation/interval_timer.h"
#include "storage/sql_database.h"
#include "ui/cards/expanded_summary_overlays.h"
#include "ui/cards/summary_card.h"
#include "ui/cards/summary_chat_view.h"
#include "ui/cards/summary_chat_view_model.h"
#include "ui/cards/summary_content_view.h"
#include "ui/cards/summary_metadata_bar.h"
#include "ui/design/key_hint.h"
#include "ui/design/layer_effect.h"
#include "ui/design/overlay_scroll_bar.h"
#include "ui/design/shapes.h"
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
#include <QVBoxLayout>

#include <algorithm>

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

} // namespace

// The rounded ground in the theme's palest colour with its soft shadow; it
// has no children, so its shadow costs one small layer.
class ExpandedSummary::CardGround final : public QWidget {
public:
    explicit CardGround(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setShadowRadius(qreal radius) {
        layerEffect(*this).setShadows({{StyleColor::role(ThemeRole::juice, kShadowOpacity), radius, {0, 0}}});
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(QRectF(rect()), kCardRadius),
                         StyleColor::role(ThemeRole::ice).resolve(*this));
    }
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
        QFont base = titleFont(TextStyle::largeHeaderSize, TextSize::small);
        base.setPixelSize(kTitlePixelSize);
        const qreal width = std::max(1, contentsRect().width());
        const FittedTitle fitted = fitTitle(text(), base, width, kTitleMaxLines, kTitleMinimumScale);
        if (fitted.font != font())
            setFont(fitted.font);
    }
};

ExpandedSummary::ExpandedSummary(ExpandedSummaryEnvironment environment, ThemeFile themeFile, Summary summary,
                                 bool isExpanded, QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<ExpandedSummaryModel>(std::move(environment), std::move(themeFile),
                                                     std::move(summary), isExpanded))
    , m_ground(new CardGround(this))
    , m_card(new QWidget(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
    // The shortcuts work while the keyboard focus is inside the view.
    setFocusPolicy(Qt::StrongFocus);
    const Summary& shown = m_model->selectedSummary();

    m_close = makeButton(SFSymbol::xmark, m_card);
    m_theme = makeButton(SFSymbol::textformat, m_card);
    m_copy = makeButton(SFSymbol::square_and_arrow_up, m_card);
    m_chat = makeButton(SFSymbol::text_bubble, m_card);
    m_delete = makeButton(SFSymbol::trash, m_card);
    m_delete->setLabelColor(StyleColor(kDeleteRed));
    m_expand = makeButton(SFSymbol::arrow_up_backward_and_arrow_down_forward, m_card);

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
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(kScrollSidePadding, kContentTopPadding, kScrollSidePadding, 0);
    columnLayout->setSpacing(0);
    auto* header = new QVBoxLayout;
    header->setSpacing(kHeaderSpacing);
    m_title = new TitleLabel(shown.title(), column);
    m_metadata = new SummaryMetaDataBar(shown.url(), shown.date(), shown.summaryType(), column);
    header->addWidget(m_title);
    header->addWidget(m_metadata, 0, Qt::AlignLeft);
    columnLayout->addLayout(header);
    m_content = new SummaryContentView(column);
    m_content->setContent(shown.content(), shown.source());
    m_content->setTranscriptAvailable(shown.summaryType() == SummaryType::meeting);
    m_content->setSeparatorPadding(kSeparatorPadding);
    m_content->setTextSelectable(true);
    columnLayout->addWidget(m_content);
    columnLayout->addStretch(1);

    m_scroll = new QScrollArea(m_card);
    m_scroll->setWidget(column);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    useOverlayScrollBars(*m_scroll);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_scroll->setMaximumWidth(kContentMaxWidth);

    m_chatPanel = new QWidget(m_card);
    m_chatPanel->setFixedWidth(kChatWidth + 1);
    auto* chatLayout = new QHBoxLayout(m_chatPanel);
    chatLayout->setContentsMargins(0, 0, 0, 0);
    chatLayout->setSpacing(0);
    auto* divider = new QFrame(m_chatPanel);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedWidth(1);
    chatLayout->addWidget(divider);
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

    connect(m_close, &QAbstractButton::clicked, this, [this] { m_model->close(true); });
    connect(m_theme, &QAbstractButton::clicked, m_model.get(), &ExpandedSummaryModel::toggleColorOptions);
    connect(m_copy, &QAbstractButton::clicked, m_model.get(), &ExpandedSummaryModel::copy);
    connect(m_chat, &QAbstractButton::clicked, m_model.get(), &ExpandedSummaryModel::toggleChat);
    connect(m_delete, &QAbstractButton::clicked, m_model.get(),
            &ExpandedSummaryModel::toggleDeleteConfirmation);
    connect(m_expand, &QAbstractButton::clicked, m_model.get(), &ExpandedSummaryModel::toggleExpanded);

    addShortcut(*m_close, QKeySequence(Qt::Key_Escape), {Key::escape});
    addShortcut(*m_theme, QKeySequence(Qt::CTRL | Qt::Key_T), {Key::command, Key::t});
    addShortcut(*m_copy, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), {Key::command, Key::shift, Key::c});
    addShortcut(*m_chat, QKeySequence(Qt::CTRL | Qt::Key_G), {Key::command, Key::g});
    addShortcut(*m_delete, QKeySequence(Qt::CTRL | Qt::Key_D), {Key::command, Key::d});
    addShortcut(*m_expand, QKeySequence(Qt::CTRL | Qt::Key_E), {Key::command, Key::e});

    connect(m_model.get(), &ExpandedSummaryModel::stateChanged, this, &ExpandedSummary::sync);
    connect(m_model.get(), &ExpandedSummaryModel::themeFileChanged, this, &ExpandedSummary::applyTheme);
    connect(m_model.get(), &ExpandedSummaryModel::dismissRequested, this, &ExpandedSummary::requestDismiss);

    if (parent != nullptr) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    applyTheme();
    sync();
}

ExpandedSummary::~ExpandedSummary() {
    // The chat's view goes before the view-model it binds to.
    delete m_chatView;
    delete m_chatModel;
}

StyledButton* ExpandedSummary::makeButton(const SFSymbol& symbol, QWidget* parent) {
    ButtonStyle style = HighlightingButtonStyle(kButtonRadius);
    style.symbolSize = kIconSide;
    style.foreground = StyleColor::role(ThemeRole::dried);
    auto* button = new StyledButton(style, ButtonLabel(symbol), parent);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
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
    // The largest frame of that aspect inside the window, then held to the maximum.
    qreal width = w;
    qreal height = w / aspect;
    if (height > h) {
        height = h;
        width = h * aspect;
    }
    width = std::min(width, maxWidth);
    height = std::min(height, maxHeight);
    const QRectF card((w - width) / 2, (h - height) / 2, width, height);
    return card.toRect();
}

QRect ExpandedSummary::cardRect() const {
    return cardGeometry(size(), m_model->isExpanded(), m_model->tinyMode());
}

void ExpandedSummary::sync() {
    const ExpandedSummaryModel& model = *m_model;
    m_expand->setSymbol(model.isExpanded() ? SFSymbol(SFSymbol::arrow_down_forward_and_arrow_up_backward)
                                           : SFSymbol(SFSymbol::arrow_up_backward_and_arrow_down_forward));
    m_delete->setEnabled(!model.isDeleting());
    m_ground->setShadowRadius(model.isExpanded() ? kShadowRadiusExpanded : kShadowRadiusCollapsed);
    if (model.chatExpanded() && m_chatView == nullptr)
        openChat();
    else if (!model.chatExpanded() && m_chatView != nullptr)
        closeChat();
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
    const QRect card = cardRect();
    m_ground->setGeometry(card);
    m_card->setGeometry(card);
    m_ground->lower();
    // The overlays hang from their buttons, above the card and its scroll area.
    m_card->layout()->activate();
    m_picker->place(QRect(m_theme->mapTo(this, QPoint(0, 0)), m_theme->size()));
    m_confirmation->place(QRect(m_delete->mapTo(this, QPoint(0, 0)), m_delete->size()));
}

void ExpandedSummary::openChat() {
    const ExpandedSummaryEnvironment& environment = m_model->environment();
    SummaryChatViewModel::Environment chatEnvironment{
        environment.database,        environment.vectorDB,
        environment.embeddingEngine, environment.languageModelFactory,
        &environment.notifications,  environment.reportInteraction};
    m_chatModel =
        new SummaryChatViewModel(chatEnvironment, m_model->selectedSummary(), ChatLocation::dashboard);
    m_chatView = new SummaryChatView(*m_chatModel, ChatLook::dashboard, m_chatPanel);
    connect(m_chatView, &SummaryChatView::dismissRequested, m_model.get(), &ExpandedSummaryModel::closeChat);
    m_chatPanel->layout()->addWidget(m_chatView);
    m_chatPanel->show();
    m_chatModel->start();
}

void ExpandedSummary::closeChat() {
    m_chatPanel->hide();
    // Closed from its own back button, the chat is still inside its signal: let it go later.
    SummaryChatView* view = std::exchange(m_chatView, nullptr);
    SummaryChatViewModel* chatModel = std::exchange(m_chatModel, nullptr);
    view->hide();
    view->deleteLater();
    connect(view, &QObject::destroyed, chatModel, &QObject::deleteLater);
}

void ExpandedSummary::requestDismiss() {
    customDismiss (*this)();
}

bool ExpandedSummary::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ExpandedSummary::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_model->setAvailableWidth(width());
    layoutCard();
}

void ExpandedSummary::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor scrim(Qt::gray);
    scrim.setAlphaF(
        static_cast<float>(m_model->isExpanded() ? kScrimOpacityExpanded : kScrimOpacityCollapsed));
    painter.fillRect(rect(), scrim);
}

void ExpandedSummary::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void ExpandedSummary::mousePressEvent(QMouseEvent* event) {
    // A click on the scrim, outside the card, closes at once.
    if (event->button() == Qt::LeftButton && !cardRect().contains(event->position().toPoint())) {
        m_model->close(false);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace kavro
