#include "ui/search/search_chatbot_view.h"

#include "chat/chatter.h"
#include "ui/design/appearance.h"
#include "ui/design/color.h"
#include "ui/design/focus_ring.h"
#include "ui/design/overlay_scroll_bar.h"
#include "ui/design/shapes.h"
#include "ui/design/text_style.h"
#include "ui/search/search_chat_view_model.h"
#include "ui/search/search_texts.h"
#include "ui/shell/failure_cause.h"
#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace kavro {

namespace {

constexpr int kSidePadding = 16;
constexpr int kRowSpacing = 12;
constexpr int kTopPadding = 24;
constexpr qreal kBubbleVertical = 8;
constexpr qreal kBubbleHorizontal = 12;
constexpr qreal kBubbleRadius = 8;
constexpr qreal kMaxBubbleShare = 0.75;
constexpr int kInputMaxLines = 5;
constexpr qreal kSendSize = 25;
// The failure note's warning mark and the room it takes before the text.
constexpr qreal kFailureMark = 24;
constexpr qreal kFailureMarkGap = 6;

const Color kUserBubble = Color::blueGrayTint;
const Color kUserText = Color::steelGray;
const Color kAssistantBubble = Color::black();
const Color kAssistantText = Color::white();
const Color kShadow = Color::blueGray.opacity(0.05);

enum class RowKind { user, assistant, loading, failure };

struct Row {
    RowKind kind = RowKind::user;
    QString key; // the message's id; the reply's reserved id; "loading"; "failure"
    QString text;
    friend bool operator==(const Row&, const Row&) = default;
};

// A faint shadow below a bubble: a few widening layers standing in for a blur of radius 16, offset 4 down.
void paintBubbleShadow(QPainter& painter, const QRectF& bubble, const QPalette& palette) {
    QColor color = kShadow.resolve(palette);
    const qreal alpha = color.alphaF();
    for (int step = 1; step <= 4; ++step) {
        color.setAlphaF(alpha * (5 - step) / 4.0);
        const qreal grow = step * 3.0;
        painter.fillPath(continuousRoundedRect(bubble.translated(0, 4).adjusted(-grow, -grow, grow, grow),
                                               kBubbleRadius + grow),
                         color);
    }
}

} // namespace

class SearchChatbotView::MessageModel final : public QAbstractListModel {
public:
    enum Role { KindRole = Qt::UserRole + 1 };

    explicit MessageModel(Chatter& chatter, QObject* parent)
        : QAbstractListModel(parent)
        , m_chatter(chatter) {
        m_rows = target();
        connect(&chatter, &Chatter::chatsChanged, this, &MessageModel::sync);
        connect(&chatter, &Chatter::builtResponseChanged, this, &MessageModel::sync);
        connect(&chatter, &Chatter::isGeneratingResponseChanged, this, &MessageModel::sync);
        connect(&chatter, &Chatter::nextChatUUIDChanged, this, &MessageModel::sync);
        connect(&chatter, &Chatter::failureChanged, this, &MessageModel::sync);
    }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const Row& row = m_rows.at(index.row());
        if (role == Qt::DisplayRole)
            return row.text;
        if (role == KindRole)
            return static_cast<int>(row.kind);
        return {};
    }
    [[nodiscard]] const Row& row(int index) const { return m_rows.at(index); }

private:
    [[nodiscard]] QList<Row> target() const {
        QList<Row> rows;
        for (const Chat& chat : m_chatter.chats())
            rows.append({chat.isAI ? RowKind::assistant : RowKind::user, chat.id.toString(), chat.content});
        if (m_chatter.isGeneratingResponse()) {
            if (m_chatter.builtResponse().isEmpty())
                rows.append({RowKind::loading, QStringLiteral("loading"), QString()});
            else
                rows.append(
                    {RowKind::assistant, m_chatter.nextChatUUID().toString(), m_chatter.builtResponse()});
        } else if (m_chatter.hasFailure()) {
            // Why the last question got no (complete) answer, below what it did get.
            rows.append(
                {RowKind::failure, QStringLiteral("failure"), chatFailureMessage(m_chatter.failure())});
        }
        return rows;
    }

    // Appends and a changed last row are announced row by row, so the list keeps its place.
    void sync() {
        const QList<Row> rows = target();
        if (rows == m_rows)
            return;
        qsizetype same = 0;
        while (same < rows.size() && same < m_rows.size() && rows.at(same) == m_rows.at(same))
            ++same;
        if (same < m_rows.size() && same + 1 == m_rows.size() && same < rows.size() &&
            rows.at(same).kind == m_rows.at(same).kind && rows.at(same).key == m_rows.at(same).key) {
            m_rows[same] = rows.at(same);
            emit dataChanged(index(static_cast<int>(same)), index(static_cast<int>(same)));
            ++same;
        }
        if (same < m_rows.size()) {
            beginRemoveRows({}, static_cast<int>(same), static_cast<int>(m_rows.size() - 1));
            m_rows.resize(same);
            endRemoveRows();
        }
        if (same < rows.size()) {
            beginInsertRows({}, static_cast<int>(same), static_cast<int>(rows.size() - 1));
            m_rows = rows;
            endInsertRows();
        }
    }

    Chatter& m_chatter;
    QList<Row> m_rows;
};

class SearchChatbotView::BubbleDelegate final : public QStyledItemDelegate {
public:
    BubbleDelegate(MessageModel& model, QListView& view)
        : QStyledItemDelegate(&view)
        , m_model(model)
        , m_view(view) {}

    void setPhase(qreal phase) { m_phase = phase; }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override {
        const int width = option.rect.width() > 0 ? option.rect.width() : m_view.viewport()->width();
        const QRectF bubble = bubbleRect(m_model.row(index.row()), width);
        const int top = index.row() == 0 ? kTopPadding : 0;
        return {width, top + static_cast<int>(std::ceil(bubble.height())) + kRowSpacing};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const Row& row = m_model.row(index.row());
        const int top = index.row() == 0 ? kTopPadding : 0;
        QRectF bubble = bubbleRect(row, option.rect.width());
        bubble.translate(option.rect.left(), option.rect.top() + top);
        const QPalette& palette = m_view.palette();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        if (row.kind == RowKind::failure) {
            paintFailure(*painter, bubble, row.text);
            painter->restore();
            return;
        }
        paintBubbleShadow(*painter, bubble, palette);
        const bool user = row.kind == RowKind::user;
        const QPainterPath shape = continuousRoundedRect(bubble, kBubbleRadius);
        // The faint tint lies on the card's white, not on its own shadow: the
        // ground its text is shaded for.
        if (user)
            painter->fillPath(shape, Color::white().resolve(palette));
        painter->fillPath(shape, (user ? kUserBubble : kAssistantBubble).resolve(palette));
        const QRectF inner =
            bubble.adjusted(kBubbleHorizontal, kBubbleVertical, -kBubbleHorizontal, -kBubbleVertical);
        if (row.kind == RowKind::loading) {
            // Three dots hopping in turn.
            const qreal dot = inner.height() / 2.5;
            painter->setPen(Qt::NoPen);
            painter->setBrush(Color::white().resolve(palette));
            for (int i = 0; i < 3; ++i) {
                const qreal lift = std::max(0.0, std::sin((m_phase - i * 0.18) * 2 * M_PI)) * dot * 0.6;
                painter->drawEllipse(
                    QRectF(inner.left() + i * dot * 1.6, inner.center().y() - dot / 2 - lift, dot, dot));
            }
        } else {
            painter->setPen(user ? userText(palette) : kAssistantText.resolve(palette));
            painter->setFont(font());
            painter->drawText(inner, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, row.text);
        }
        painter->restore();
    }

    // The bubble inside a row of `width`, from the row's top.
    [[nodiscard]] QRectF bubbleRect(const Row& row, int width) const {
        const QFontMetricsF metrics(font());
        const qreal available = std::max<qreal>(40, width - 2 * kSidePadding);
        if (row.kind == RowKind::failure) {
            // The whole width: a note under the conversation, not a message in it.
            const qreal textWidth = std::max<qreal>(20, available - 2 * kBubbleHorizontal - kFailureMark);
            const QSizeF text =
                metrics.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, row.text).size();
            return {QPointF(kSidePadding, 0),
                    QSizeF(available, std::ceil(std::max(text.height(), kFailureMark - kFailureMarkGap)) +
                                          2 * kBubbleVertical)};
        }
        const qreal maxText = std::max<qreal>(20, available * kMaxBubbleShare - 2 * kBubbleHorizontal);
        QSizeF text;
        if (row.kind == RowKind::loading)
            text = QSizeF(metrics.height() * 2.2, metrics.height());
        else
            text = metrics.boundingRect(QRectF(0, 0, maxText, 1e6), Qt::TextWordWrap, row.text).size();
        const QSizeF size(std::ceil(text.width()) + 2 * kBubbleHorizontal,
                          std::ceil(std::max(text.height(), metrics.height())) + 2 * kBubbleVertical);
        const qreal x = row.kind == RowKind::user ? width - kSidePadding - size.width() : kSidePadding;
        return {QPointF(x, 0), size};
    }

private:
    [[nodiscard]] QFont font() const { return textFont(TextStyle::body2, textSize(m_view)); }

    // The failure note: a warning mark and the sentence in the card's dark
    // ink, inside a hairline outline on the white card.
    void paintFailure(QPainter& painter, const QRectF& note, const QString& text) const {
        const QPalette& palette = m_view.palette();
        const QColor ink = userText(palette);
        painter.setPen(QPen(kUserBubble.resolve(palette), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(continuousRoundedRect(note.adjusted(0.5, 0.5, -0.5, -0.5), kBubbleRadius));
        const QRectF inner =
            note.adjusted(kBubbleHorizontal, kBubbleVertical, -kBubbleHorizontal, -kBubbleVertical);
        const qreal side = kFailureMark - kFailureMarkGap;
        paintSymbol(painter, QRectF(inner.left(), inner.top(), side, side), SFSymbol::exclamationmark_circle,
                    ink);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(inner.adjusted(kFailureMark, 0, 0, 0),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    }

    // The popup's card is white in either palette, and the designed steel grey
    // reads 2.5:1 on the faint bubble there: the text takes its nearest darker
    // shade that reads, with room to spare for the thin strokes of small
    // text, which anti-aliasing lightens (a shade at 4.55:1 read 4.4:1).
    [[nodiscard]] static QColor userText(const QPalette& palette) {
        return shadedInk(kUserText.resolve(palette), composed(kUserBubble.resolve(palette), Qt::white),
                         kTextContrast + 0.5);
    }

    MessageModel& m_model;
    QListView& m_view;
    qreal m_phase = 0;
};

namespace {

// The paper-plane button: the symbol in steel grey, a rounded ground while pointed at or pressed.
class SendButton final : public QAbstractButton {
public:
    explicit SendButton(QWidget* parent)
        : QAbstractButton(parent) {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(static_cast<int>(kSendSize + 8), static_cast<int>(kSendSize + 8));
        setAccessibleName(QString(SearchTexts::send));
        // Reached by Tab from the reply field; a click leaves the focus there.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (underMouse() || isDown()))
            painter.fillPath(continuousRoundedRect(rect(), kBubbleRadius),
                             Color::blueGrayTint.opacity(isDown() ? 1.0 : 0.6).resolve(palette()));
        // On the reply bar the steel grey falls short of 3:1: enabled, it takes
        // the shade that reaches it on the bar's greyest (its tint over white,
        // darker than the bar with its shadow shows).
        const QColor bar = composed(Color::blueGrayTint.resolve(palette()), Qt::white);
        const QColor color = isEnabled()
                                 ? shadedInk(Color::steelGray.resolve(palette()), bar, kLargeTextContrast)
                                 : Color::steelGray.opacity(0.4).resolve(palette());
        const QRectF box = QRectF(rect()).adjusted(6, 6, -6, -6);
        paintSymbol(painter, box, SFSymbol::paperplane, color, SymbolWeight::bold);
    }
};

} // namespace

class SearchChatbotView::ReplyBar final : public QWidget {
public:
    explicit ReplyBar(QWidget* parent)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bar = QRectF(rect()).adjusted(kSidePadding, 0, -kSidePadding, -kSidePadding);
        paintBubbleShadow(painter, bar, palette());
        painter.fillPath(continuousRoundedRect(bar, kBubbleRadius),
                         Color::white().opacity(0.4).resolve(palette()));
        painter.setPen(QPen(Color::blueGrayTint.resolve(palette()), 1));
        painter.drawPath(continuousRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), kBubbleRadius));
    }
};

SearchChatbotView::SearchChatbotView(SearchChatViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_messages(new MessageModel(model.chatter(), this))
    , m_list(new QListView(this))
    , m_input(new QPlainTextEdit(this))
    , m_send(new SendButton(this))
    , m_dots(new QTimer(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_list->setModel(m_messages);
    auto* delegate = new BubbleDelegate(*m_messages, *m_list);
    m_list->setItemDelegate(delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    useOverlayScrollBars(*m_list);
    m_list->setUniformItemSizes(false);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    column->addWidget(m_list, 1);

    // The bubbles' text is painted, so it is copied from a context menu.
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = m_list->indexAt(at);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            return;
        // Shown without a loop of its own: it goes when closed.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(tr("Copy"), menu, [text] { QApplication::clipboard()->setText(text); });
        menu->popup(m_list->viewport()->mapToGlobal(at));
    });

    auto* bar = new ReplyBar(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(kSidePadding + 12, 8, kSidePadding + 12, kSidePadding + 8);
    barRow->setSpacing(8);
    m_input->setPlaceholderText(QString(SearchTexts::replyPlaceholder));
    m_input->setFrameShape(QFrame::NoFrame);
    // The field's box is the bar it sits in, as the bar draws it.
    setFocusRingShape(*m_input, [input = m_input, bar] {
        const QRectF box = QRectF(bar->rect()).adjusted(kSidePadding, 0, -kSidePadding, -kSidePadding);
        return FocusRingShape{box.translated(-QPointF(input->mapTo(bar, QPoint()))), kBubbleRadius};
    });
    useOverlayScrollBars(*m_input);
    m_input->setTabChangesFocus(true);
    m_input->viewport()->setAutoFillBackground(false);
    m_input->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // On the white card in either palette: black text, and its placeholder at
    // the least opacity text keeps (a style sheet's colour would leave it at half).
    QPalette inputColours = m_input->palette();
    inputColours.setColor(QPalette::Text, Qt::black);
    inputColours.setColor(QPalette::PlaceholderText,
                          QColor::fromRgbF(0, 0, 0, static_cast<float>(kMinimumTextOpacity)));
    m_input->setPalette(inputColours);
    m_input->setFont(textFont(TextStyle::body2, textSize(*this)));
    m_input->installEventFilter(this);
    barRow->addWidget(m_input, 1, Qt::AlignVCenter);
    barRow->addWidget(m_send, 0, Qt::AlignBottom);
    column->addWidget(bar);

    m_input->setPlainText(m_model.message());
    connect(m_input, &QPlainTextEdit::textChanged, this, [this] {
        m_model.setMessage(m_input->toPlainText());
        fitInputHeight();
    });
    connect(&m_model, &SearchChatViewModel::messageChanged, this, &SearchChatbotView::syncInput);
    connect(&m_model, &SearchChatViewModel::inputStateChanged, this, &SearchChatbotView::syncInput);
    connect(&m_model, &SearchChatViewModel::focusInputRequested, this, [this] { m_input->setFocus(); });
    connect(m_send, &QAbstractButton::clicked, this, &SearchChatbotView::submit);

    // A growing reply changes its bubble's height: the list measures its rows again.
    connect(m_messages, &QAbstractItemModel::dataChanged, m_list, [this] { m_list->doItemsLayout(); });

    // The end of the conversation stays in view.
    connect(&m_model.chatter(), &Chatter::chatsChanged, this,
            [this] { scheduleScroll(kScrollAfterChatsMs); });
    connect(&m_model.chatter(), &Chatter::builtResponseChanged, this,
            [this] { scheduleScroll(kScrollAfterReplyMs); });
    connect(&m_model.chatter(), &Chatter::failureChanged, this,
            [this] { scheduleScroll(kScrollAfterChatsMs); });

    m_dots->setInterval(33);
    connect(m_dots, &QTimer::timeout, this, [this, delegate] {
        static constexpr qreal kPeriodMs = 900;
        delegate->setPhase(std::fmod(QDateTime::currentMSecsSinceEpoch() / kPeriodMs, 1.0));
        m_list->viewport()->update();
    });
    connect(&m_model.chatter(), &Chatter::isGeneratingResponseChanged, this, [this] {
        if (m_model.chatter().isGeneratingResponse())
            m_dots->start();
        else
            m_dots->stop();
    });
    syncInput();
    fitInputHeight();
}

SearchChatbotView::~SearchChatbotView() = default;

QList<std::pair<QChar, QString>> SearchChatbotView::shownRows() const {
    QList<std::pair<QChar, QString>> rows;
    for (int i = 0; i < m_messages->rowCount(); ++i) {
        const auto kind =
            static_cast<RowKind>(m_messages->data(m_messages->index(i), MessageModel::KindRole).toInt());
        const QChar letter = kind == RowKind::user        ? u'U'
                             : kind == RowKind::assistant ? u'A'
                             : kind == RowKind::loading   ? u'L'
                                                          : u'F';
        rows.append({letter, m_messages->data(m_messages->index(i), Qt::DisplayRole).toString()});
    }
    return rows;
}

QList<std::pair<QRect, QString>> SearchChatbotView::shownBubbles() const {
    const auto* delegate = dynamic_cast<const BubbleDelegate*>(m_list->itemDelegate());
    QList<std::pair<QRect, QString>> bubbles;
    if (delegate == nullptr)
        return bubbles;
    for (int i = 0; i < m_messages->rowCount(); ++i) {
        const QRect place = m_list->visualRect(m_messages->index(i));
        const Row& row = m_messages->row(i);
        const int top = i == 0 ? kTopPadding : 0;
        const QRectF bubble =
            delegate->bubbleRect(row, place.width()).translated(place.left(), place.top() + top);
        bubbles.append({bubble.toAlignedRect(), row.kind == RowKind::loading ? QString() : row.text});
    }
    return bubbles;
}

void SearchChatbotView::scrollToBottom() {
    m_list->scrollToBottom();
}

void SearchChatbotView::scheduleScroll(int delayMs) {
    QTimer::singleShot(delayMs, this, &SearchChatbotView::scrollToBottom);
}

bool SearchChatbotView::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType()) {
        m_input->setFont(textFont(TextStyle::body2, textSize(*this)));
        fitInputHeight();
        m_list->doItemsLayout(); // the bubbles are measured again
    }
    return QWidget::event(event);
}

bool SearchChatbotView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ShiftModifier)) {
            submit();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchChatbotView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    scheduleScroll(kScrollAfterChatsMs);
    if (!m_started) {
        m_started = true;
        m_model.start();
    }
}

void SearchChatbotView::syncInput() {
    if (m_input->toPlainText() != m_model.message()) {
        const QSignalBlocker block(m_input);
        m_input->setPlainText(m_model.message());
        m_input->moveCursor(QTextCursor::End);
        fitInputHeight();
    }
    m_input->setEnabled(m_model.isInputEnabled());
    m_send->setEnabled(m_model.canSend());
}

void SearchChatbotView::fitInputHeight() {
    const QFontMetricsF metrics(m_input->font());
    const int lines = std::clamp(static_cast<int>(m_input->document()->size().height()), 1, kInputMaxLines);
    const int height = static_cast<int>(std::ceil(lines * metrics.lineSpacing())) +
                       2 * static_cast<int>(m_input->document()->documentMargin()) + 2;
    m_input->setFixedHeight(height);
}

void SearchChatbotView::submit() {
    if (!m_model.canSend())
        return;
    auto task = m_model.submitMessage();
    QCoro::connect(std::move(task), this, [] {});
}

} // namespace kavro
