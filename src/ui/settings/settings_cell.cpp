#include "ui/settings/settings_cell.h"

#include "ui/design/color.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

SettingsCell::SettingsCell(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this)) {
    m_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

SettingsCell::~SettingsCell() = default;

void SettingsCell::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Color::mutedGray.opacity(0.24).resolve(palette()), 1.0);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

} // namespace kavro
