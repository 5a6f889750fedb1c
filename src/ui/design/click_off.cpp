#include "ui/design/click_off.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace kavro {

bool isClickOff(const ClickOffPress& press, const QWindow* ownWindow, const QRectF& frame) {
    if (ownWindow == nullptr || press.button != Qt::LeftButton)
        return false;
    if (press.window != ownWindow)
        return true;
    const QPointF& p = press.globalPosition;
    const bool inside =
        p.x() >= frame.left() && p.x() < frame.right() && p.y() >= frame.top() && p.y() < frame.bottom();
    return !inside;
}

WindowAccessor::WindowAccessor(QWidget& widget, std::function<void(QWidget* window)> onWindow)
    : QObject(&widget)
    , m_widget(&widget)
    , m_onWindow(std::move(onWindow)) {
    widget.installEventFilter(this);
    if (widget.isVisible())
        check();
}

WindowAccessor::~WindowAccessor() = default;

bool WindowAccessor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_widget && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) &&
        !m_checkScheduled) {
        // After the event, once the widget sits in its new place.
        m_checkScheduled = true;
        QMetaObject::invokeMethod(this, &WindowAccessor::check, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void WindowAccessor::check() {
    m_checkScheduled = false;
    QWidget* window = m_widget->isVisible() ? m_widget->window() : nullptr;
    if (window == nullptr || window == m_window)
        return;
    m_window = window;
    if (m_onWindow)
        m_onWindow(window);
}

DismissOnClickOff::DismissOnClickOff(QWidget& widget, std::function<void(const ClickOffPress&)> dismiss)
    : QObject(&widget)
    , m_widget(&widget)
    , m_dismiss(std::move(dismiss))
    , m_window(new WindowAccessor(widget, {})) {
    widget.installEventFilter(this);
    m_appEvents.setOn(widget.isVisible());
}

DismissOnClickOff::~DismissOnClickOff() = default;

bool DismissOnClickOff::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_widget) {
        if (event->type() == QEvent::Show)
            m_appEvents.setOn(true);
        else if (event->type() == QEvent::Hide)
            m_appEvents.setOn(false);
        return false;
    }
    // A press reaches its window first and then the widgets under it; taking
    // it at the window sees each press once, whoever handles it later.
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto* window = qobject_cast<QWindow*>(watched);
    if (window == nullptr)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QWidget* host = m_window->window();
    const QWindow* own = host != nullptr ? host->windowHandle() : nullptr;
    const QRectF frame(m_widget->mapToGlobal(QPointF(0, 0)), QSizeF(m_widget->size()));
    const ClickOffPress press{mouse->globalPosition(), window, mouse->button()};
    if (isClickOff(press, own, frame) && m_dismiss) {
        // The closure may hide or even delete the widget, and this filter with
        // it: call a copy and touch nothing of ours afterwards.
        const auto dismiss = m_dismiss;
        dismiss(press);
    }
    return false;
}

DismissOnClickOff& dismissOnClickOff(QWidget& widget, std::function<void(const ClickOffPress&)> perform) {
    return *new DismissOnClickOff(widget, std::move(perform)); // owned by the widget
}

DismissOnClickOff& dismissOnClickOff(QWidget& widget, std::function<void()> perform) {
    return dismissOnClickOff(widget, [perform = std::move(perform)](const ClickOffPress&) {
        if (perform)
            perform();
    });
}

} // namespace kavro
