#include "ui/iris/error_view.h"

#include "ui/design/appearance.h"
#include "ui/design/shapes.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/iris/error_view_model.h"
#include "ui/iris/iris_texts.h"
#include "ui/shell/effect_view.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kavro {

namespace {

// Captions on the panel's dark material and its lighter glow: the window's
// least text opacity (60 %) fell just short of 4.5:1 on the glow.
constexpr double kPanelCaptionOpacity = 0.7;

QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

ButtonStyle withBody2(ButtonStyle style, TextSize size) {
    style.font = ButtonFont{true, pointSize(size, TextStyle::body2), QFont::Medium};
    style.padding += QMarginsF(4, 0, 4, 0);
    return style;
}

} // namespace

ErrorView::ErrorView(ErrorViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_kind(plainLabel(this))
    , m_code(plainLabel(this))
    , m_title(plainLabel(this))
    , m_message(plainLabel(this))
    , m_cause(plainLabel(this))
    , m_retry(new StyledButton(GlowingButton(),
                               ButtonLabel(QCoreApplication::translate("ErrorView", IrisTexts::retry),
                                           SFSymbol(SFSymbol::arrow_triangle_2_circlepath)),
                               this))
    , m_cancel(new StyledButton(SecondaryTextButtonStyle(),
                                ButtonLabel(QCoreApplication::translate("ErrorView", IrisTexts::cancel)),
                                this))
    , m_settings(
          new StyledButton(GlowingButton(),
                           ButtonLabel(QCoreApplication::translate("ErrorView", IrisTexts::openModelSettings),
                                       SFSymbol(SFSymbol::gearshape)),
                           this)) {
    setFixedWidth(kWidth);
    setAttribute(Qt::WA_NoSystemBackground);
    m_message->setWordWrap(true);
    m_kind->setText(m_model.kindLabel());
    m_code->setText(m_model.codeText());
    m_title->setText(ErrorViewModel::title());
    m_message->setText(m_model.message());
    m_cause->setWordWrap(true);
    m_cause->setText(m_model.cause());
    m_cause->setVisible(!m_model.cause().isEmpty());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* message = new QVBoxLayout;
    message->setContentsMargins(16, 16, 16, 16);
    message->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->addWidget(m_kind);
    header->addStretch(1);
    header->addWidget(m_code);
    message->addLayout(header);
    message->addWidget(m_title);
    message->addWidget(m_message);
    message->addWidget(m_cause);
    column->addLayout(message);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 38); border: none;"));
    column->addWidget(divider);
    auto* actions = new QVBoxLayout;
    actions->setContentsMargins(16, 16, 16, 16);
    actions->setSpacing(12);
    actions->addWidget(m_settings);
    m_settings->setVisible(m_model.offersSettings());
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_retry, 1);
    buttons->addWidget(m_cancel, 1);
    actions->addLayout(buttons);
    column->addLayout(actions);

    connect(m_retry, &QAbstractButton::clicked, &m_model, &ErrorViewModel::retry);
    connect(m_cancel, &QAbstractButton::clicked, &m_model, &ErrorViewModel::cancel);
    connect(m_settings, &QAbstractButton::clicked, &m_model, &ErrorViewModel::openSettings);
    connect(&m_model, &ErrorViewModel::offersRetryChanged, this, &ErrorView::bind);
    connect(&m_model, &ErrorViewModel::busyChanged, this, &ErrorView::bind);
    applyFonts();
    bind();
}

ErrorView::~ErrorView() = default;

void ErrorView::bind() {
    m_retry->setVisible(m_model.offersRetry());
    m_retry->setEnabled(!m_model.isBusy());
    m_cancel->setEnabled(!m_model.isBusy());
}

void ErrorView::applyFonts() {
    const TextSize size = textSize(*this);
    QFont caption = textFont(TextStyle::caption, size);
    caption.setWeight(QFont::Medium);
    m_kind->setFont(caption);
    m_code->setFont(caption);
    QPalette faint = palette();
    QColor secondary = palette().color(QPalette::WindowText);
    // The designed 40 % of 60 % read 1.5:1 on the panel's glow.
    secondary.setAlphaF(static_cast<float>(kPanelCaptionOpacity));
    faint.setColor(QPalette::WindowText, secondary);
    m_kind->setPalette(faint);
    m_code->setPalette(faint);
    QFont title = titleFont(TextStyle::header, size);
    title.setBold(true);
    m_title->setFont(title);
    m_message->setFont(textFont(TextStyle::body2, size));
    // Under the sentence, a step quieter: what went wrong and what to do.
    m_cause->setFont(textFont(TextStyle::body2, size));
    QPalette quieter = palette();
    QColor cause = palette().color(QPalette::WindowText);
    cause.setAlphaF(0.75);
    quieter.setColor(QPalette::WindowText, cause);
    m_cause->setPalette(quieter);
    m_retry->setButtonStyle(withBody2(GlowingButton(), size));
    m_retry->setLabelColor(Color::charcoal);
    m_cancel->setButtonStyle(withBody2(SecondaryTextButtonStyle(), size));
    m_cancel->setLabelColor(Color::white());
    m_settings->setButtonStyle(withBody2(GlowingButton(), size));
    m_settings->setLabelColor(Color::charcoal);
}

bool ErrorView::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange)
        applyFonts();
    return QWidget::event(event);
}

void ErrorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintEffect(painter, continuousRoundedRect(QRectF(rect()), kCornerRadius),
                VisualEffectMaterial::hudWindow);
}

QPainterPath ErrorView::panelOutline() const {
    return continuousRoundedRect(QRectF(rect()), kCornerRadius);
}

} // namespace kavro
