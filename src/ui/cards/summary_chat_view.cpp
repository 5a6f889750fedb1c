#include "ui/cards/summary_chat_view.h"

#include "chat/summary_chatter.h"
#include "ui/cards/cards_texts.h"
#include "ui/cards/chat_bubble_delegate.h"
#include "ui/cards/chat_message_model.h"
#include "ui/cards/summary_chat_view_model.h"
#include "ui/design/appearance.h"
#include "ui/design/async_button.h"
#include "ui/design/button_style.h"
#include "ui/design/focus_ring.h"
#include "ui/design/layer_effect.h"
#include "ui/design/loading_indicators.h"
#include "ui/design/overlay_scroll_bar.h"
#include "ui/design/scroll_edge_fade.h"
#include "ui/design/shapes.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kavro {

namespace {

// Captions on the panel's dark material and its lighter glow: the window's
// least text opacity (60 %) fell just short of 4.5:1 on the glow.
constexpr double kPanelCaptionOpacity = 0.7;

constexpr int kSidePadding = 16;
constexpr int kButtonSide = 25;
constexpr qreal kBarRadius = 8;
constexpr int kThinkingFrameMs = 33;
constexpr qreal kThinkingCycleMs = 900;
// The input grows with its text up to this height, then scrolls.
constexpr int kInputMaximumHeight = 160;
constexpr int kNoticeSpacing = 15;

// The growing input: Return sends, Shift+Return breaks the line.
// The message field, in the design's text face at the user's text size
// like the messages above it; it restyles when that size changes.
class ChatInput final : public QPlainTextEdit {
public:
    explicit ChatInput(QWidget* parent)
        : QPlainTextEdit(parent) {
        // Tab leaves the field for the Send button, as in every other field.
        setTabChangesFocus(true);
        restyle();
    }
    std::function<void()> onSubmit;
    // Called after the font changed, to fit the field's height to it.
    std::function<void()> onRestyle;

protected:
    bool event(QEvent* event) override {
        if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange ||
            event->type() == QEvent::Polish)
            restyle();
        return QPlainTextEdit::event(event);
    }

    void restyle() {
        const QFont font = textFont(TextStyle::body2, textSize(*this));
        if (this->font() == font)
            return;
        setFont(font);
        if (onRestyle)
            onRestyle();
    }

    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & Qt::ShiftModifier)) {
            if (onSubmit)
                onSubmit();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

QCoro::Task<void> submitTo(QPointer<SummaryChatViewModel> model) {
    if (model)
        co_await model->submitMessage();
}

QCoro::Task<void> askTo(QPointer<SummaryChatViewModel> model, QString question) {
    if (model)
        co_await model->ask(std::move(question));
}

QLabel* noticeLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

void setLabelColor(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

} // namespace

// The input bar's ground: the user-bubble colour, rounded, with its shadow and,
// in the dashboard, a hairline in the theme's juice.
class SummaryChatView::InputBar final : public QWidget {
public:
    InputBar(ChatLook look, QWidget* parent)
        : QWidget(parent)
        , m_look(look) {
        const ChatColors colors = ChatColors::forLook(look);
        layerEffect(*this).setShadows({{colors.shadow, 16, {0, 4}}});
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(rect(), kBarRadius),
                         ChatColors::userBubbleColor(m_look, themeFile(*this), palette()));
        if (m_look == ChatLook::dashboard) {
            painter.setPen(QPen(StyleColor::role(ThemeRole::juice, 0.2).resolve(*this), 1));
            painter.drawPath(
                continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kBarRadius - 0.5));
        }
    }

private:
    ChatLook m_look;
};

SummaryChatView::SummaryChatView(SummaryChatViewModel& model, ChatLook look, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_look(look)
    , m_pages(new QStackedLayout(this))
    , m_messages(new ChatMessageModel(model, this))
    , m_delegate(nullptr)
    , m_thinking(new QTimer(this)) {
    m_pages->addWidget(makeNoticePage(false));
    m_pages->addWidget(makeNoticePage(true));
    m_pages->addWidget(makeChatPage());

    m_thinking->setInterval(kThinkingFrameMs);
    connect(m_thinking, &QTimer::timeout, this, [this] {
        m_thinkingPhase += kThinkingFrameMs / kThinkingCycleMs;
        m_delegate->setThinkingPhase(m_thinkingPhase);
        m_list->viewport()->update();
    });

    connect(&model, &SummaryChatViewModel::displayStateChanged, this, &SummaryChatView::showState);
    connect(&model, &SummaryChatViewModel::messageChanged, this, &SummaryChatView::syncInput);
    connect(&model, &SummaryChatViewModel::canSendChanged, this, &SummaryChatView::syncInput);
    connect(&model, &SummaryChatViewModel::focusInputRequested, this, [this] { m_input->setFocus(); });
    connect(&model.chatter(), &Chatter::isGeneratingResponseChanged, this, &SummaryChatView::syncInput);
    connect(m_messages, &ChatMessageModel::chatsChanged, this,
            [this] { QTimer::singleShot(kScrollAfterChatsMs, this, &SummaryChatView::scrollToBottom); });
    connect(m_messages, &ChatMessageModel::replyChanged, this,
            [this] { QTimer::singleShot(kScrollAfterReplyMs, this, &SummaryChatView::scrollToBottom); });
    connect(m_messages, &QAbstractItemModel::rowsInserted, this, &SummaryChatView::updateThinkingAnimation);
    connect(m_messages, &QAbstractItemModel::rowsRemoved, this, &SummaryChatView::updateThinkingAnimation);
    connect(m_messages, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from) {
        // A row whose text changed (the growing reply) is measured again.
        emit m_delegate->sizeHintChanged(from);
        updateThinkingAnimation();
    });
    showState();
    syncInput();
    updateThinkingAnimation();
}

SummaryChatView::~SummaryChatView() = default;

ChatDisplayState SummaryChatView::shownState() const {
    switch (m_pages->currentIndex()) {
    case 1:
        return ChatDisplayState::unavailable;
    case 2:
        return ChatDisplayState::chat;
    default:
        return ChatDisplayState::processing;
    }
}

QAbstractButton* SummaryChatView::backButton() const {
    return m_pages->currentWidget()->findChild<QAbstractButton*>(QStringLiteral("back"));
}

QWidget* SummaryChatView::makeHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* layout = new QGridLayout(header);
    layout->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    // At 40 % of the text colour, or 60 % of the theme's juice, the caption
    // and the chevron fell to 2-3:1 on their ground.
    const StyleColor foreground = m_look == ChatLook::hud
                                      ? StyleColor(Color::primary().opacity(kPanelCaptionOpacity))
                                      : StyleColor::role(ThemeRole::juice);
    ButtonStyle style = HighlightingButtonStyle(8);
    style.foreground = foreground;
    style.sizing = ButtonSizing::fixed;
    style.fixedSize = QSizeF(kButtonSide, kButtonSide);
    auto* back = new StyledButton(
        style, ButtonLabel(m_look == ChatLook::hud ? SFSymbol::chevron_left_2 : SFSymbol::chevron_right_2),
        header);
    back->setObjectName(QStringLiteral("back"));
    back->setAccessibleName(CardsTexts::closeChatName);
    connect(back, &QAbstractButton::clicked, this, &SummaryChatView::dismissRequested);
    layout->addWidget(back, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto* title = noticeLabel(QString(CardsTexts::chatHeader), header);
    QFont font = textFont(TextStyle::caption, textSize(*this));
    font.setWeight(QFont::Medium);
    title->setFont(font);
    // The caption is small: in the dashboard it takes the theme's darkest colour, as its sentences do.
    setLabelColor(*title, m_look == ChatLook::hud ? foreground.resolve(*this)
                                                  : StyleColor::role(ThemeRole::dried).resolve(*this));
    layout->addWidget(title, 0, 0, Qt::AlignCenter);
    return header;
}

QWidget* SummaryChatView::makeNoticePage(bool unavailable) {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_look == ChatLook::hud)
        layout->addWidget(makeHeader(page));
    layout->addStretch(1);
    const QColor primary = m_look == ChatLook::hud ? palette().color(QPalette::WindowText)
                                                   : StyleColor::role(ThemeRole::dried).resolve(*this);
    if (unavailable) {
        auto* sentence = noticeLabel(QString(CardsTexts::contentUnavailable), page);
        QFont font = textFont(TextStyle::body, textSize(*this));
        font.setWeight(QFont::Medium);
        sentence->setFont(font);
        setLabelColor(*sentence, primary);
        sentence->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
        m_code = noticeLabel(QString(), page);
        QFont codeFont = textFont(TextStyle::body2, textSize(*this));
        codeFont.setWeight(QFont::Medium);
        m_code->setFont(codeFont);
        // The code stays quieter than the sentence, but readable in both palettes.
        setLabelColor(*m_code, m_look == ChatLook::hud
                                   ? Color::primary().opacity(kPanelCaptionOpacity).resolve(palette())
                                   : StyleColor::role(ThemeRole::dried, 0.8).resolve(*this));
        layout->addWidget(sentence);
        layout->addSpacing(kNoticeSpacing);
        layout->addWidget(m_code);
    } else {
        auto* sentence = noticeLabel(QString(CardsTexts::stillProcessing), page);
        QFont font = textFont(TextStyle::header2, textSize(*this));
        font.setWeight(QFont::Medium);
        sentence->setFont(font);
        setLabelColor(*sentence, primary);
        layout->addWidget(sentence);
        auto* loading = new BubbleLoading(10, page);
        loading->setDotColor(m_look == ChatLook::hud ? StyleColor(Color::primary())
                                                     : StyleColor::role(ThemeRole::dried));
        layout->addWidget(loading, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    return page;
}

QWidget* SummaryChatView::makeChatPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeHeader(page));

    m_list = new QListView(page);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setModel(m_messages);
    m_delegate = new ChatBubbleDelegate(m_look, *m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    useOverlayScrollBars(*m_list);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setMouseTracking(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(100);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->viewport()->installEventFilter(this);
    // What scrolls away under the header thins out toward it, not cut off in mid-letter.
    new ScrollEdgeFade(*m_list);
    connect(m_list, &QAbstractItemView::clicked, this, &SummaryChatView::activateRow);
    layout->addWidget(m_list, 1);

    auto* bar = new InputBar(m_look, page);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 8, 12, 8);
    auto* input = new ChatInput(bar);
    input->onSubmit = [this] { submit(); };
    input->setPlaceholderText(QString(CardsTexts::askKavroAnything));
    input->setFrameShape(QFrame::NoFrame);
    // The field's box is the bar it sits in.
    setFocusRingAround(*input, *bar, kBarRadius);
    useOverlayScrollBars(*input);
    input->viewport()->setAutoFillBackground(false);
    input->setStyleSheet(QStringLiteral("background: transparent;"));
    // Black on the dashboard's light card, the palette's text in the panel;
    // the placeholder is the same at 0.6, so both read on either ground.
    QPalette inputPalette = input->palette();
    const QColor text =
        m_look == ChatLook::dashboard ? QColor(Qt::black) : inputPalette.color(QPalette::WindowText);
    QColor placeholder = text;
    // On the panel's bar the window's least text opacity falls just short of 4.5:1.
    placeholder.setAlphaF(
        static_cast<float>(m_look == ChatLook::hud ? kPanelCaptionOpacity : kMinimumTextOpacity));
    inputPalette.setColor(QPalette::Text, text);
    inputPalette.setColor(QPalette::PlaceholderText, placeholder);
    input->setPalette(inputPalette);
    m_input = input;
    input->onRestyle = [this] { fitInputHeight(); };
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        m_model.setMessage(m_input->toPlainText());
        fitInputHeight();
    });
    barLayout->addWidget(m_input, 1);

    ButtonStyle sendStyle = HighlightingButtonStyle(8);
    // The theme's bright colour read 2.5:1 on its pale ground; its deeper juice keeps the symbol visible.
    sendStyle.foreground =
        m_look == ChatLook::hud ? StyleColor(Color::primary()) : StyleColor::role(ThemeRole::juice);
    sendStyle.sizing = ButtonSizing::fixed;
    sendStyle.fixedSize = QSizeF(kButtonSide, kButtonSide);
    sendStyle.symbolWeight = SymbolWeight::bold;
    m_send = new AsyncButton(
        sendStyle, ButtonLabel(SFSymbol::paperplane),
        [model = QPointer<SummaryChatViewModel>(&m_model)] { return submitTo(model); }, bar);
    m_send->setAccessibleName(CardsTexts::sendName);
    barLayout->addWidget(m_send, 0, Qt::AlignVCenter);

    auto* barHolder = new QWidget(page);
    auto* holderLayout = new QVBoxLayout(barHolder);
    holderLayout->setContentsMargins(kSidePadding, 0, kSidePadding, kSidePadding);
    holderLayout->addWidget(bar);
    layout->addWidget(barHolder);
    fitInputHeight();
    return page;
}

void SummaryChatView::fitInputHeight() {
    // The plain-text layout counts wrapped lines too: the field grows with every line the text takes.
    const int lines = std::max(1, m_input->document()->lineCount());
    const int lineHeight = m_input->fontMetrics().lineSpacing();
    const int margins = static_cast<int>(2 * m_input->document()->documentMargin()) + 2;
    const int wanted = lines * lineHeight + margins;
    m_input->setFixedHeight(std::clamp(wanted, lineHeight + margins, kInputMaximumHeight));
}

void SummaryChatView::showState() {
    switch (m_model.displayState()) {
    case ChatDisplayState::processing:
        m_pages->setCurrentIndex(0);
        break;
    case ChatDisplayState::unavailable:
        m_code->setText(m_model.unavailableCode());
        m_pages->setCurrentIndex(1);
        break;
    case ChatDisplayState::chat:
        m_pages->setCurrentIndex(2);
        QTimer::singleShot(kScrollAfterChatsMs, this, &SummaryChatView::scrollToBottom);
        break;
    }
}

void SummaryChatView::syncInput() {
    if (m_input->toPlainText() != m_model.message()) {
        const QSignalBlocker blocker(m_input);
        m_input->setPlainText(m_model.message());
        m_input->moveCursor(QTextCursor::End);
        fitInputHeight();
    }
    m_input->setEnabled(!m_model.isGeneratingResponse());
    m_send->setEnabled(m_model.canSend());
}

void SummaryChatView::submit() {
    startDetached(submitTo(QPointer<SummaryChatViewModel>(&m_model)));
}

void SummaryChatView::activateRow(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const ChatMessageModel::Row& row = m_messages->row(index.row());
    if (row.kind != ChatMessageModel::RowKind::question)
        return;
    startDetached(askTo(QPointer<SummaryChatViewModel>(&m_model), row.text));
}

void SummaryChatView::scrollToBottom() {
    if (m_list != nullptr && m_pages->currentIndex() == 2)
        m_list->scrollToBottom();
}

void SummaryChatView::updateThinkingAnimation() {
    bool thinking = false;
    for (int i = m_messages->rowCount() - 1; i >= 0 && !thinking; --i)
        thinking = m_messages->row(i).kind == ChatMessageModel::RowKind::thinking;
    if (thinking && isVisible() && !m_thinking->isActive())
        m_thinking->start();
    else if (!thinking)
        m_thinking->stop();
}

void SummaryChatView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateThinkingAnimation();
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        QTimer::singleShot(kFocusDelayMs, this, [this] { m_input->setFocus(); });
    }
}

bool SummaryChatView::eventFilter(QObject* watched, QEvent* event) {
    if (m_list != nullptr && watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            // The pointing hand over a suggested question.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = m_list->indexAt(at);
            const bool question =
                index.isValid() && m_messages->row(index.row()).kind == ChatMessageModel::RowKind::question;
            m_list->viewport()->setCursor(question ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else if (event->type() == QEvent::ContextMenu) {
            const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            const QModelIndex index = m_list->indexAt(menuEvent->pos());
            if (!index.isValid())
                return false;
            const ChatMessageModel::Row& row = m_messages->row(index.row());
            if (row.kind != ChatMessageModel::RowKind::message &&
                row.kind != ChatMessageModel::RowKind::reply)
                return false;
            // Shown without a loop of its own: it goes when closed.
            auto* menu = new QMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            const QString text = row.text;
            menu->addAction(tr("Copy"), this, [text] { QApplication::clipboard()->setText(text); });
            menu->popup(menuEvent->globalPos());
            return true;
        } else if (event->type() == QEvent::Resize) {
            m_delegate->clearCaches();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kavro
