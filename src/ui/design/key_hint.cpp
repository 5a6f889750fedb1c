#include "ui/design/key_hint.h"

#include "foundation/interval_timer.h"
#include "ui/design/keyboard_key_view.h"
#include "ui/design/layer_effect.h"
#include "ui/design/motion.h"
#include "ui/design/shapes.h"
#include "ui/design/theme_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace kavro {
namespace {

constexpr int kCapSpacing = 5;
constexpr QMargins kBubblePadding{10, 5, 10, 5};
constexpr qreal kSharpCorner = 4.0;
constexpr qreal kRoundCorner = 10.0;

} // namespace

KeyHintBubble::KeyHintBubble(const std::vector<KeyCode>& keys, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(kCapSpacing);
    row->setContentsMargins(kBubblePadding);
    row->setSizeConstraint(QLayout::SetFixedSize);
    for (KeyCode key : keys)
        row->addWidget(new KeyboardKeyView(key, this), 0, Qt::AlignVCenter);
    if (keys.empty())
        setFixedSize(kBubblePadding.left() + kBubblePadding.right(),
                     kBubblePadding.top() + kBubblePadding.bottom());
}

KeyHintBubble::~KeyHintBubble() = default;

void KeyHintBubble::setOpensToLeft(bool toLeft) {
    m_toLeft = toLeft;
    update();
}

void KeyHintBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const RoundedCorners corners{m_toLeft ? kRoundCorner : kSharpCorner,
                                 m_toLeft ? kSharpCorner : kRoundCorner, kRoundCorner, kRoundCorner};
    painter.fillPath(corners.path(rect()), themeFile(*this).milk().resolve(palette()));
}

KeyHint::KeyHint(QWidget& control, std::vector<KeyCode> keys, std::unique_ptr<IntervalTimer> timer)
    : QObject(&control)
    , m_control(&control)
    , m_keys(std::move(keys))
    , m_model(std::move(timer)) {
    control.installEventFilter(this);
    connect(&m_model, &KeyHintModel::hoveringChanged, this, &KeyHint::showBubble);
    connect(&m_opacity, &AnimatedValue::valueChanged, this, [this](qreal opacity) {
        if (m_bubble)
            layerEffect(*m_bubble).setOpacity(std::clamp(opacity, 0.0, 1.0));
    });
    connect(&m_opacity, &AnimatedValue::finished, this, [this] {
        if (m_bubble && !m_model.isHovering()) {
            m_bubble->hide();
            followControl(false);
        }
    });
}

KeyHint::~KeyHint() {
    // Shown, the bubble belongs to the window, which may outlive the control.
    if (m_bubble && m_bubble->parent() != m_control) {
        m_bubble->hide();
        m_bubble->deleteLater();
    }
}

bool KeyHint::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_bubble &&
        m_bubble->isVisible() && watched != m_bubble)
        placeBubble(); // the control or an ancestor moved: the bubble goes with it
    if (watched == m_control) {
        switch (event->type()) {
        case QEvent::Enter:
            m_model.pointerEntered();
            break;
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::EnabledChange:
            // A hidden control gets no leave event; a disabled one no hover.
            if (event->type() != QEvent::EnabledChange || !m_control->isEnabled())
                m_model.pointerLeft();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

KeyHintBubble& KeyHint::bubble() const {
    if (!m_bubbleMade) {
        m_bubbleMade = true;
        m_bubble = new KeyHintBubble(m_keys, m_control);
        m_bubble->hide();
        layerEffect(*m_bubble).setOpacity(0.0);
    }
    return *m_bubble;
}

void KeyHint::showBubble(bool shown) {
    if (shown)
        (void)bubble();
    if (!m_bubble)
        return;
    if (shown) {
        QWidget* window = m_control->window();
        if (m_bubble->parentWidget() != window)
            m_bubble->setParent(window);
        setThemeFile(*m_bubble, themeFile(*m_control));
        const QRectF control(m_control->mapToGlobal(QPointF(0, 0)), QSizeF(m_control->size()));
        const QRectF frame(window->mapToGlobal(QPointF(0, 0)), QSizeF(window->size()));
        m_bubble->setOpensToLeft(KeyHintModel::opensToLeft(control, frame));
        placeBubble();
        m_bubble->show();
        m_bubble->raise();
        followControl(true);
    }
    m_opacity.animateTo(shown ? 1.0 : 0.0, Animation::defaultAnimation());
}

void KeyHint::followControl(bool follow) {
    for (const QPointer<QWidget>& ancestor : m_ancestors)
        if (ancestor)
            ancestor->removeEventFilter(this);
    m_ancestors.clear();
    if (!follow)
        return;
    // The control itself is always watched; its ancestors up to (not including) the window.
    for (QWidget* ancestor = m_control->parentWidget(); ancestor != nullptr && !ancestor->isWindow();
         ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_ancestors.emplace_back(ancestor);
    }
}

void KeyHint::placeBubble() {
    m_bubble->adjustSize();
    const QPointF origin = KeyHintModel::bubbleOrigin(QSizeF(m_control->size()), m_bubble->opensToLeft());
    const QPoint topLeft = m_control->mapTo(m_control->window(), QPoint(0, 0));
    // Opening to the left by the control's width, a bubble wider than its
    // control would hang out of a window whose edge is near.
    const QPointF inside = KeyHintModel::keptInside(
        QRectF(topLeft + origin.toPoint(), QSizeF(m_bubble->size())), QSizeF(m_control->window()->size()));
    m_bubble->move(inside.toPoint());
}

KeyHint& keyHint(QWidget& control, std::vector<KeyCode> keys, std::unique_ptr<IntervalTimer> timer) {
    return *new KeyHint(control, std::move(keys), std::move(timer)); // owned by the control
}

} // namespace kavro
