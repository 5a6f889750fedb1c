#include "ui/design/keyboard_key_view.h"

#include "ui/design/appearance.h"
#include "ui/design/motion.h"
#include "ui/design/shapes.h"
#include "ui/design/theme_scope.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kavro {
namespace {

constexpr int kSide = 15;
constexpr qreal kCornerRadius = 4.0;
constexpr qreal kOutline = 1.0;
constexpr int kLabelPixelSize = 8;
// Space between a word label and the cap's sides.
constexpr int kLabelPadding = 4;
// The resting tilt of the top face about the x axis.
constexpr qreal kRestingTiltDegrees = 25.0;

QFont labelFont(QFont font) {
    font.setPixelSize(kLabelPixelSize);
    return font;
}

} // namespace

QString keyCapLabel(KeyCode code) {
    switch (code) {
    case Key::command:
    case Key::rightCommand:
        return QStringLiteral("Ctrl");
    case Key::option:
    case Key::rightOption:
        return QStringLiteral("Alt");
    default:
        return keyDisplayString(code);
    }
}

KeyboardKeyView::KeyboardKeyView(KeyCode character, QWidget* parent)
    : QWidget(parent)
    , m_model(character) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_press, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && m_model.reset())
            showPressed();
    });
}

KeyboardKeyView::~KeyboardKeyView() {
    watch(false);
}

QSize KeyboardKeyView::sizeHint() const {
    const int labelWidth = QFontMetrics(labelFont(font())).horizontalAdvance(keyCapLabel(character()));
    return {std::max(kSide, labelWidth + 2 * kLabelPadding), kSide};
}

void KeyboardKeyView::watch(bool on) {
    if (on == m_watching)
        return;
    m_watching = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void KeyboardKeyView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    watch(true);
}

void KeyboardKeyView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    watch(false);
    // Keys released while hidden never reach the cap.
    if (m_model.reset())
        m_press.jumpTo(0.0);
}

bool KeyboardKeyView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        // A key event visits its window, then the focus widget and its parents;
        // every visit gives the same answer, so repeats change nothing.
        if (const std::optional<KeyCapEvent> key = keyCapEventFromQt(*static_cast<QKeyEvent*>(event))) {
            if (m_model.handle(*key))
                showPressed();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KeyboardKeyView::showPressed() {
    m_press.animateTo(m_model.isPressed() ? 1.0 : 0.0, Animation::defaultAnimation());
}

void KeyboardKeyView::paintEvent(QPaintEvent*) {
    const ThemeFile theme = themeFile(*this);
    const QColor milk = theme.milk().resolve(palette());
    const QColor cream = theme.cream().resolve(palette());
    // The theme's dried, or the nearest shade of it that reads on the face:
    // a theme whose dried follows the palette's text (white on a dark
    // window) would leave the label invisible on its pale face.
    const QColor dried = shadedInk(theme.dried().resolve(palette()), cream, kTextContrast + 0.1);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF box(0, 0, width(), kSide);
    const QRectF edge = box.adjusted(kOutline / 2, kOutline / 2, -kOutline / 2, -kOutline / 2);
    const QPen outline(dried, kOutline, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    const QPainterPath shape = continuousRoundedRect(box, kCornerRadius);
    const QPainterPath stroke = continuousRoundedRect(edge, kCornerRadius - kOutline / 2);

    painter.fillPath(shape, milk);
    painter.strokePath(stroke, outline);

    // The top face and the label, seen leaning back: shorter, hanging from the top edge.
    const qreal rest = std::cos(kRestingTiltDegrees * std::numbers::pi / 180.0);
    const qreal progress = std::clamp(m_press.value(), 0.0, 1.0);
    const qreal scale = rest + (1.0 - rest) * progress;
    painter.save();
    painter.scale(1.0, scale);
    painter.fillPath(shape, cream);
    painter.strokePath(stroke, outline);
    painter.setFont(labelFont(font()));
    painter.setPen(dried);
    painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, keyCapLabel(character()));
    painter.restore();
}

} // namespace kavro
