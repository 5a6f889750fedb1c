#pragma once

// Owns a top-level window that may also end itself: a window with
// WA_DeleteOnClose deletes itself when the user closes it. Whichever comes
// first, the close or the owner's end, ends the window, and only once; a
// window replaced while still open ends then.
//
//   WindowOwner<BugReporterView> m_bugReporter;
//   if (!m_bugReporter) m_bugReporter.reset(new BugReporterView(...));   // deletes itself when closed
//   m_bugReporter->show();
//
// Main thread.

#include <QPointer>

#include <memory>

namespace kavro {

template <typename Window>
class WindowOwner {
public:
    WindowOwner() = default;
    ~WindowOwner() { reset(); }
    WindowOwner(const WindowOwner&) = delete;
    WindowOwner& operator=(const WindowOwner&) = delete;

    // Takes `window`, ending the one held before if it is still open.
    void reset(Window* window = nullptr) {
        const std::unique_ptr<Window> previous(m_window.data());
        m_window = window;
    }

    [[nodiscard]] Window* get() const { return m_window.data(); }
    Window* operator->() const { return m_window.data(); }
    explicit operator bool() const { return !m_window.isNull(); }

private:
    // Cleared by Qt when the window ends itself.
    QPointer<Window> m_window;
};

} // namespace kavro
