#pragma once

// Waiting for a window to be shown or to take the focus, as QTest's
// qWaitForWindowExposed and qWaitForWindowActive do, but limited in idle time
// like every wait of the tests (test_support.h): a busy X server or machine
// stretches the wait, only a window that never comes ends it.
//
//   window.show();
//   ASSERT_TRUE(kavro::test::waitForExposed(&window));

#include "support/test_support.h"

#include <QWidget>
#include <QWindow>

namespace kavro::test {

namespace detail {

inline QWindow* windowOf(QWidget* widget) {
    return widget->window()->windowHandle();
}
inline QWindow* windowOf(QWindow* window) {
    return window;
}

} // namespace detail

// True once the window of `widget` (a QWidget or a QWindow) is exposed.
template <typename Widget>
[[nodiscard]] bool waitForExposed(Widget* widget, std::chrono::milliseconds limit = 10s) {
    return waitFor(
        [widget] {
            QWindow* window = detail::windowOf(widget);
            return window != nullptr && window->isExposed();
        },
        limit);
}

// True once the window of `widget` (a QWidget or a QWindow) is the active one.
template <typename Widget>
[[nodiscard]] bool waitForActive(Widget* widget, std::chrono::milliseconds limit = 10s) {
    return waitFor(
        [widget] {
            QWindow* window = detail::windowOf(widget);
            return window != nullptr && window->isActive();
        },
        limit);
}

} // namespace kavro::test
