#pragma once

// Window access and click-off dismissal.
//
// - WindowAccessor tells its caller which window hosts a widget: once the
//   widget is first shown in one, and again whenever it moves into another.
// - dismissOnClickOff() calls the caller's closure for every left-button
//   press this application receives outside a widget, while that widget is
//   shown: a popup, a menu panel or an inline field closes when the user
//   clicks elsewhere. The press is never consumed; it goes on to whatever
//   lies under the pointer.
//
//   dismissOnClickOff(*panel, [this](const ClickOffPress& press) { close(press); });
//
// Whether a press is outside is decided in screen coordinates against the
// widget's frame at the moment of the press (isClickOff()), so it holds for
// any window position and for moves since the widget appeared. A press in
// another window of the application is always outside, even where that
// window lies over the widget's frame on screen.

#include "ui/design/application_event_filter.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QWidget;
class QWindow;

namespace kavro {

// One mouse press as the dismissal sees it.
struct ClickOffPress {
    QPointF globalPosition;          // screen coordinates
    const QWindow* window = nullptr; // the window the press went to
    Qt::MouseButton button = Qt::LeftButton;
};

// Whether `press` dismisses a widget whose frame on screen is `frame` in
// `ownWindow`: a left press outside the frame or in another window. Nothing
// dismisses while the widget's window is unknown. A point on the frame's
// right or bottom edge lies outside it.
[[nodiscard]] bool isClickOff(const ClickOffPress& press, const QWindow* ownWindow, const QRectF& frame);

// Reports the window that hosts a widget; it lives as long as the widget.
class WindowAccessor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowAccessor)

public:
    // Watches `widget`, which owns the accessor; `onWindow` hears each new window (its top-level widget).
    WindowAccessor(QWidget& widget, std::function<void(QWidget* window)> onWindow);
    ~WindowAccessor() override;

    // The last window reported; null before the widget was shown in one.
    [[nodiscard]] QWidget* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void check();

    QWidget* m_widget;
    std::function<void(QWidget*)> m_onWindow;
    QPointer<QWidget> m_window;
    bool m_checkScheduled = false;
};

// Watches the application's presses while its widget is shown (an
// application event filter, installed on show and removed on hide).
class DismissOnClickOff final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DismissOnClickOff)

public:
    // Watches `widget`, which owns it.
    DismissOnClickOff(QWidget& widget, std::function<void(const ClickOffPress&)> dismiss);
    ~DismissOnClickOff() override;

    // Whether presses are being watched now.
    [[nodiscard]] bool isWatching() const { return m_appEvents.isOn(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    std::function<void(const ClickOffPress&)> m_dismiss;
    WindowAccessor* m_window; // owned by the widget
    ApplicationEventFilter m_appEvents{*this};
};

// Calls `perform` for every press outside `widget` while it is shown.
DismissOnClickOff& dismissOnClickOff(QWidget& widget, std::function<void(const ClickOffPress&)> perform);
DismissOnClickOff& dismissOnClickOff(QWidget& widget, std::function<void()> perform);

} // namespace kavro
