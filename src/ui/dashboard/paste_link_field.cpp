#include "ui/dashboard/paste_link_field.h"

#include "ui/dashboard/dashboard_texts.h"
#include "ui/dashboard/today_panel_model.h"
#include "ui/design/click_off.h"
#include "ui/design/color.h"
#include "ui/design/focus_ring.h"
#include "ui/design/layer_effect.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/symbols/symbol_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

constexpr qreal kCornerRadius = 20.0;
// The field is white in either palette, so its texts are fixed greys dark
// enough to read on white (the shadow black of 40 % gave 2.8:1): the link
// nearly black, the placeholder and the link symbol lighter, at 5.7:1.
constexpr double kTextOpacity = 0.85;
constexpr double kHintOpacity = 0.6;

ButtonStyle goButtonStyle(TextSize size) {
    ButtonStyle style = PlainButtonStyle();
    style.font = ButtonFont{true, pointSize(size, TextStyle::body), QFont::Medium};
    style.foreground = Color::white();
    style.background = Color::black();
    style.padding = {24, 8, 24, 8};
    style.cornerRadius = 12.0;
    style.pressedLabelOpacity = 1.0;
    return style;
}

std::optional<QString> clipboardText() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasText())
        return std::nullopt;
    return data->text();
}

} // namespace

PasteLinkField::PasteLinkField(TodayPanelModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_edit(new QLineEdit(this))
    , m_go(new StyledButton(goButtonStyle(textSize(*this)), QString(DashboardTexts::go), this)) {
    const TextSize size = textSize(*this);
    const QColor foreground = Color::black().opacity(kTextOpacity).resolve(palette());
    const QColor hint = Color::black().opacity(kHintOpacity).resolve(palette());
    layerEffect(*this).setShadows({{Color::glowBlue.opacity(0.4), 12.5, {0.0, 0.0}}});

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    auto* symbol = new SymbolView(SFSymbol::link, this);
    symbol->setColor(hint);
    symbol->setFont(textFont(TextStyle::body, size));
    row->addWidget(symbol);

    m_edit->setPlaceholderText(DashboardTexts::pasteLinkPlaceholder);
    m_edit->setFrame(false);
    m_edit->setFont(textFont(TextStyle::body, size));
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, foreground);
    palette.setColor(QPalette::PlaceholderText, hint);
    m_edit->setPalette(palette);
    m_edit->installEventFilter(this);
    // The field's box is the whole bar.
    setFocusRingAround(*m_edit, *this, kCornerRadius, false);
    row->addWidget(m_edit, 1);
    row->addWidget(m_go);
    m_go->setCursor(Qt::PointingHandCursor);

    setFixedWidth(kWidth);
    setFixedHeight(sizeHint().height());

    showText(m_model.pastedLink());
    followText(m_model.pastedLink(), false);
    connect(m_edit, &QLineEdit::textEdited, &m_model, &TodayPanelModel::setPastedLink);
    connect(&m_model, &TodayPanelModel::pastedLinkChanged, this, [this](const QString& text) {
        showText(text);
        followText(text, true);
    });
    connect(m_edit, &QLineEdit::returnPressed, &m_model, &TodayPanelModel::submitLink);
    connect(m_go, &QAbstractButton::clicked, &m_model, &TodayPanelModel::submitLink);
    connect(&m_goOpacity, &AnimatedValue::valueChanged, this,
            [this](qreal opacity) { layerEffect(*m_go).setOpacity(opacity); });

    dismissOnClickOff(*this, [this](const ClickOffPress& press) {
        if (m_exempt != nullptr && m_exempt->isVisible() &&
            QRect(m_exempt->mapToGlobal(QPoint(0, 0)), m_exempt->size())
                .contains(press.globalPosition.toPoint()))
            return;
        m_model.setShowLinkView(false);
    });
}

PasteLinkField::~PasteLinkField() = default;

QSize PasteLinkField::sizeHint() const {
    return {kWidth, std::max(m_go->sizeHint().height(), m_edit->sizeHint().height()) + 20};
}

void PasteLinkField::showText(const QString& text) {
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void PasteLinkField::followText(const QString& text, bool animated) {
    // Faded out, but still in place and still reachable with Return.
    const qreal target = text.isEmpty() ? 0.0 : 1.0;
    if (animated)
        m_goOpacity.animateTo(target, Animation::standardSpring());
    else
        m_goOpacity.jumpTo(target);
    layerEffect(*m_go).setOpacity(m_goOpacity.value());
}

bool PasteLinkField::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool paste = key->matches(QKeySequence::Paste);
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        if (!paste && !escape)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Ours, not the line edit's or a window shortcut's.
            event->accept();
            return true;
        }
        if (paste)
            m_model.paste(clipboardText());
        else
            m_model.setShowLinkView(false);
        return true;
    }
    return false;
}

void PasteLinkField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.fillPath(path, Color::pureWhite.resolve(palette()));
}

void PasteLinkField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_edit->setFocus(Qt::OtherFocusReason);
}

} // namespace kavro
