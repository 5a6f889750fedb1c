#include "ui/shell/floating_panel.h"

#include "platform/window_compositing.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace kavro {

namespace {

// A shape that shows nothing. Qt reads an empty region as "no shape at all"
// (the whole window), so nothing is said with a pixel outside the window.
const QRegion kNothing(-1, -1, 1, 1);

} // namespace

FloatingPanel::FloatingPanel(const ContentBuilder& buildContent, const QRect& contentRect,
                             const WindowCompositing& compositing)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    , m_reshape(new QTimer(this))
    , m_translucent(compositing.isActive()) {
    // What the desktop (and a tool that looks for the panel on screen) knows it by.
    setWindowRole(QString::fromLatin1(kWindowRole));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    // Always a window with an alpha channel, so a compositor that comes or
    // goes later needs no new window: without one the shape hides what is
    // transparent and the backdrop fills what is shown.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    connect(&compositing, &WindowCompositing::activeChanged, this, &FloatingPanel::setTranslucent);
    setGeometry(contentRect);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = buildContent ? buildContent(this) : new QWidget(this);
    layout->addWidget(m_content);
    // Layout changes of the content and presses anywhere inside (a text
    // control deep in the content asks for the keyboard) pass one filter.
    qApp->installEventFilter(this);

    m_reshape->setSingleShot(true);
    m_reshape->setInterval(0);
    connect(m_reshape, &QTimer::timeout, this, &FloatingPanel::applyShape);

    // The native window exists from here on, so its screen can be followed.
    winId();
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, &FloatingPanel::invalidateShadow);
    applyShape();
}

FloatingPanel::~FloatingPanel() = default;

void FloatingPanel::setVisibleContent(std::function<QRegion()> visibleContent) {
    m_visibleContent = std::move(visibleContent);
    applyShape();
}

void FloatingPanel::invalidateShadow() {
    applyShape();
    update();
}

void FloatingPanel::setTranslucent(bool translucent) {
    if (translucent == m_translucent)
        return;
    m_translucent = translucent;
    applyShape();
    update();
    emit translucencyChanged(translucent);
}

void FloatingPanel::setMovable(bool movable) {
    m_movable = movable;
    if (!movable)
        m_dragging = false;
}

void FloatingPanel::setAcceptsKeyboard(bool accepts) {
    if (accepts == m_acceptsKeyboard)
        return;
    m_acceptsKeyboard = accepts;
    setAttribute(Qt::WA_X11DoNotAcceptFocus, !accepts);
    // Changing a shown widget's flags would hide it: change the window's.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
    else
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
}

QRegion FloatingPanel::contentRegion() const {
    QRegion region;
    if (m_visibleContent) {
        region = m_visibleContent().translated(m_content->mapTo(this, QPoint(0, 0)));
    } else {
        for (const QObject* object : m_content->children()) {
            const auto* child = qobject_cast<const QWidget*>(object);
            if (child == nullptr || child->isWindow() || child->isHidden() || child->size().isEmpty())
                continue;
            const QPoint origin = child->mapTo(this, QPoint(0, 0));
            const auto* outline = dynamic_cast<const PanelOutline*>(child);
            if (outline != nullptr && !m_translucent)
                region += QRegion(outline->panelOutline().translated(origin).toFillPolygon().toPolygon());
            else
                region += QRect(origin, child->size());
        }
    }
    if (region.isEmpty())
        return {};
    if (m_translucent) {
        QRegion grown;
        for (const QRect& rect : region)
            grown += rect.adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin);
        region = grown;
    }
    return region.intersected(rect());
}

void FloatingPanel::setVisible(bool visible) {
    m_open = visible;
    setMapped(visible && !m_visibleRegion.isEmpty());
}

void FloatingPanel::setMapped(bool mapped) {
    m_placePending = mapped && !isVisible();
    QWidget::setVisible(mapped);
}

void FloatingPanel::applyShape() {
    const QRegion region = contentRegion();
    const QRegion shape = region.isEmpty() ? kNothing : region;
    setMask(shape);
    if (region != m_visibleRegion) {
        m_visibleRegion = region;
        emit visibleRegionChanged(region);
    }
    followContent();
}

void FloatingPanel::followContent() {
    const bool mapped = m_open && !m_visibleRegion.isEmpty();
    if (mapped != isVisible())
        setMapped(mapped);
}

void FloatingPanel::paintEvent(QPaintEvent*) {
    if (m_translucent)
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setClipRegion(m_visibleRegion);
    painter.fillRect(rect(), QColor::fromRgba(kOpaqueBackdrop));
}

bool FloatingPanel::wantsKeyboard(const QWidget* pressed) const {
    for (const QWidget* widget = pressed; widget != nullptr && widget != this;
         widget = widget->parentWidget()) {
        if (widget->testAttribute(Qt::WA_InputMethodEnabled) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::ClickFocus) != 0)
            return true;
    }
    return false;
}

bool FloatingPanel::isBackground(const QObject* pressed) const {
    return pressed == this || pressed == m_content;
}

bool FloatingPanel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        // The shape is set before the window maps. Should the content have
        // gone meanwhile, the window is unmapped once this showing is over.
        setMask(m_visibleRegion.isEmpty() ? kNothing : m_visibleRegion);
        m_reshape->start();
        break;
    case QEvent::WindowDeactivate:
        setAcceptsKeyboard(false);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void FloatingPanel::place(const QPoint& topLeft) {
    m_place = topLeft;
    move(topLeft);
}

void FloatingPanel::keepPlace() {
    QWindow* window = windowHandle();
    if (!m_place || window == nullptr)
        return;
    // Asked for again: Qt takes the place at once, and the window system
    // (its window manager) answers with where the window is.
    if (pos() != *m_place)
        move(*m_place);
    else if (window->position() != geometry().topLeft())
        window->setPosition(geometry().topLeft());
}

bool FloatingPanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Expose:
        // A window manager that frames the panel as it maps it can leave Qt
        // with the window's place from before it was placed (X11: Qt reads
        // the window's place on the screen while the new frame still lies
        // at the screen's corner, and hears nothing more once the frame
        // moves), while the window is drawn where it was put. The boxes of
        // the panel's controls on the accessibility bus are worked out from
        // Qt's place, so it is put right as the first frame of each showing
        // is drawn.
        if (m_placePending && watched == windowHandle() && windowHandle()->isExposed()) {
            m_placePending = false;
            keepPlace();
        }
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        if (watched == m_content)
            m_reshape->start();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    // A view shown or hidden while the panel's window is unmapped gets only these.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        if (watched == m_content || watched->parent() == m_content)
            m_reshape->start();
        break;
    case QEvent::MouseButtonPress: {
        auto* press = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != this)
            break;
        if (wantsKeyboard(widget)) {
            setAcceptsKeyboard(true);
            activateWindow();
        }
        if (m_movable && press->button() == Qt::LeftButton && isBackground(watched)) {
            m_dragging = true;
            m_dragOffset = press->globalPosition().toPoint() - pos();
            return true;
        }
        break;
    }
    case QEvent::MouseMove:
        if (m_dragging && isBackground(watched)) {
            place(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_dragOffset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging && isBackground(watched)) {
            m_dragging = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kavro
