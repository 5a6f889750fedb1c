#include "ui/iris/available_summary_view.h"

#include "ui/design/shapes.h"
#include "ui/design/styled_button.h"
#include "ui/iris/available_summary_view_model.h"
#include "ui/iris/close_button.h"
#include "ui/iris/iris_texts.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace kavro {

namespace {

constexpr qreal kCloseTrailing = 4.0;

ButtonStyle createStyle(const QMarginsF& padding) {
    ButtonStyle style = PlainButtonStyle();
    style.font = ButtonFont{true, 12, QFont::Medium};
    style.foreground = Color::white();
    style.padding = padding;
    return style;
}

} // namespace

AvailableSummaryView::AvailableSummaryView(AvailableSummaryViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_create(new StyledButton(
          createStyle(model.labelPadding()),
          ButtonLabel(QCoreApplication::translate("IrisPanel", IrisTexts::createSummary)), this))
    , m_close(new CloseButton(
          [model = QPointer(&model)] {
              if (model)
                  model->dismiss();
          },
          this)) {
    setAttribute(Qt::WA_Hover);
    setFixedHeight(static_cast<int>(AvailableSummaryViewModel::kHeight));
    m_create->setCursor(Qt::PointingHandCursor);
    m_close->setLabelColor(Color::white());
    connect(m_create, &QAbstractButton::clicked, &m_model, &AvailableSummaryViewModel::create);
    connect(&m_model, &AvailableSummaryViewModel::hoveringChanged, this, &AvailableSummaryView::bind);
    connect(&m_model, &AvailableSummaryViewModel::busyChanged, this, &AvailableSummaryView::bind);
    bind();
}

AvailableSummaryView::~AvailableSummaryView() = default;

void AvailableSummaryView::bind() {
    m_create->setButtonStyle(createStyle(m_model.labelPadding()));
    m_create->setEnabled(!m_model.isBusy());
    m_close->setEnabled(!m_model.isBusy());
    m_close->setVisible(m_model.showsCloseButton());
    const QSize label = m_create->sizeHint();
    const int height = static_cast<int>(AvailableSummaryViewModel::kHeight);
    m_create->setGeometry(0, (height - label.height()) / 2, label.width(), label.height());
    const QSize close = m_close->sizeHint();
    m_close->setGeometry(label.width() + static_cast<int>(AvailableSummaryViewModel::kSpacing),
                         (height - close.height()) / 2, close.width(), close.height());
    updateGeometry();
    update();
}

QSize AvailableSummaryView::sizeHint() const {
    int width = m_create->sizeHint().width();
    if (m_model.showsCloseButton())
        width += static_cast<int>(AvailableSummaryViewModel::kSpacing) + m_close->sizeHint().width() +
                 static_cast<int>(kCloseTrailing);
    return {width, static_cast<int>(AvailableSummaryViewModel::kHeight)};
}

void AvailableSummaryView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    m_model.setHovering(true);
}

void AvailableSummaryView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    m_model.setHovering(false);
}

void AvailableSummaryView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline lies along the inside of the capsule, behind the row.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Color::white().resolve(palette()), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(bounds, 50.0));
}

QPainterPath AvailableSummaryView::panelOutline() const {
    return continuousRoundedRect(QRectF(rect()), 50.0);
}

} // namespace kavro
