#include "ui/iris/recording_meeting_view.h"

#include "ui/design/color.h"
#include "ui/design/shapes.h"
#include "ui/design/text_style.h"
#include "ui/iris/iris_texts.h"
#include "ui/iris/recording_meeting_view_model.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace kavro {

namespace {

constexpr Color kRecordingGreen{0.647, 1.0, 0.48};

} // namespace

RecordingMeetingView::RecordingMeetingView(RecordingMeetingViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(text());
    setFixedSize(sizeHint());
}

RecordingMeetingView::~RecordingMeetingView() = default;

QString RecordingMeetingView::text() const {
    return QCoreApplication::translate("IrisPanel", IrisTexts::recordingMeetingNotes);
}

QFont RecordingMeetingView::textFont() const {
    // A fixed size: the notice does not follow the user's text size.
    QFont font = kavro::textFont(TextStyle::body, TextSize::small);
    font.setPixelSize(kFontSize);
    font.setWeight(QFont::Medium);
    return font;
}

QSize RecordingMeetingView::sizeHint() const {
    const qreal textWidth = QFontMetricsF(textFont()).horizontalAdvance(text());
    return {static_cast<int>(std::ceil(kLeading + kDotDiameter + kSpacing + textWidth + kTrailing)), kHeight};
}

void RecordingMeetingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_model.appeared();
}

void RecordingMeetingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_model.disappeared();
}

void RecordingMeetingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline lies along the inside of the capsule.
    painter.setPen(QPen(Color::white().resolve(palette()), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 50.0));

    painter.setPen(Qt::NoPen);
    painter.setBrush(kRecordingGreen.resolve(palette()));
    const qreal middle = height() / 2.0;
    painter.drawEllipse(QPointF(kLeading + kDotDiameter / 2.0, middle), kDotDiameter / 2.0,
                        kDotDiameter / 2.0);

    painter.setPen(Color::white().resolve(palette()));
    painter.setFont(textFont());
    const qreal left = kLeading + kDotDiameter + kSpacing;
    painter.drawText(QRectF(left, 0, width() - left - kTrailing, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

QPainterPath RecordingMeetingView::panelOutline() const {
    return continuousRoundedRect(QRectF(rect()), 50.0);
}

} // namespace kavro
