#include "ui/design/frame_watcher.h"

#include <QEvent>
#include <QWidget>

namespace kavro {

FrameSpace::FrameSpace(Kind kind, const QWidget* reference)
    : m_kind(kind)
    , m_reference(reference) {}

FrameSpace FrameSpace::relativeTo(const QWidget& reference) {
    return FrameSpace(Kind::relative, &reference);
}

QRectF FrameSpace::frameOf(const QWidget& widget) const {
    const QSizeF size = widget.size();
    switch (m_kind) {
    case Kind::local:
        return {QPointF(0, 0), size};
    case Kind::relative:
        if (m_reference) {
            if (m_reference->isAncestorOf(&widget))
                return {widget.mapTo(m_reference.data(), QPointF(0, 0)), size};
            return {m_reference->mapFromGlobal(widget.mapToGlobal(QPointF(0, 0))), size};
        }
        break;
    case Kind::global:
        break;
    }
    return {widget.mapToGlobal(QPointF(0, 0)), size};
}

const QWidget* FrameSpace::reference() const {
    return m_kind == Kind::global ? nullptr : m_reference.data();
}

FrameWatcher::FrameWatcher(QWidget& widget, FrameSpace space, std::function<void(const QRectF&)> onChange)
    : QObject(&widget)
    , m_widget(&widget)
    , m_space(std::move(space))
    , m_onChange(std::move(onChange)) {
    widget.installEventFilter(this);
    watchAncestors();
    if (widget.isVisible()) {
        m_appearing = true;
        scheduleCheck();
    }
}

FrameWatcher::~FrameWatcher() = default;

void FrameWatcher::watchAncestors() {
    for (const QPointer<QWidget>& ancestor : m_ancestors) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_ancestors.clear();
    // The local space moves with nothing; the others with every ancestor below their reference.
    if (m_space.isLocal())
        return;
    const QWidget* stop = m_space.reference();
    for (QWidget* ancestor = m_widget->parentWidget(); ancestor != nullptr && ancestor != stop;
         ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_ancestors.emplace_back(ancestor);
    }
}

bool FrameWatcher::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
        if (watched == m_widget) {
            m_appearing = true;
            scheduleCheck();
        }
        break;
    case QEvent::Hide:
        if (watched == m_widget)
            m_appearing = false;
        break;
    case QEvent::ParentChange:
        // The widget or an ancestor moved elsewhere in the tree: the chain to watch changed.
        watchAncestors();
        scheduleCheck();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        scheduleCheck();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FrameWatcher::scheduleCheck() {
    if (m_checkScheduled)
        return;
    m_checkScheduled = true;
    QMetaObject::invokeMethod(this, &FrameWatcher::check, Qt::QueuedConnection);
}

void FrameWatcher::check() {
    m_checkScheduled = false;
    if (!m_widget->isVisible())
        return;
    const QRectF frame = m_space.frameOf(*m_widget);
    if (!m_appearing && m_reported == frame)
        return;
    m_appearing = false;
    m_reported = frame;
    if (m_onChange)
        m_onChange(frame);
}

FrameWatcher& readFrame(QWidget& widget, FrameSpace space, std::function<void(const QRectF&)> onChange) {
    return *new FrameWatcher(widget, std::move(space), std::move(onChange)); // owned by the widget
}

} // namespace kavro
