#include "ui/iris/iris_background.h"

#include "ui/design/color.h"
#include "ui/design/shapes.h"
#include "ui/shell/effect_view.h"

#include <QApplication>
#include <QPainter>

namespace kavro {

// The hairline, drawn over the content: a child raised above it that takes no events.
class IrisBackground::Border final : public QWidget {
public:
    explicit Border(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(Color::black().opacity(0.15).resolve(palette()), kBorderWidth);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal inset = kBorderWidth / 2;
        painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset),
                                               kCornerRadius - inset));
    }
};

IrisBackground::IrisBackground(QWidget* parent)
    : QWidget(parent)
    , m_border(new Border(this)) {
    setAttribute(Qt::WA_NoSystemBackground);
}

IrisBackground::~IrisBackground() = default;

bool IrisBackground::isLightScheme(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() >= 128;
}

Color IrisBackground::tint(bool lightScheme) {
    return lightScheme ? Color::slateGrayHud.opacity(0.2) : Color::charcoal.opacity(0.5);
}

void IrisBackground::setContent(std::unique_ptr<QWidget> content) {
    m_content = std::move(content);
    if (m_content) {
        m_content->setParent(this);
        m_content->show();
    }
    m_border->raise();
    place();
}

void IrisBackground::place() {
    if (m_content)
        m_content->setGeometry(contentsRect());
    m_border->setGeometry(rect());
    m_border->raise();
}

void IrisBackground::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

bool IrisBackground::event(QEvent* event) {
    if (event->type() == QEvent::ContentsRectChange)
        place();
    return QWidget::event(event);
}

void IrisBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath card = continuousRoundedRect(QRectF(rect()), kCornerRadius);
    paintEffect(painter, card, VisualEffectMaterial::hudWindow);
    painter.fillPath(card, tint(isLightScheme(QApplication::palette())).resolve(palette()));
}

} // namespace kavro
