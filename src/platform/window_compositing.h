#pragma once

// Whether the desktop composites windows, so a translucent window shows what
// lies beneath it. Without a compositor a window's transparent pixels paint
// black, and a window that is mostly transparent must shrink to its visible
// content instead. A compositor may start or stop while the application
// runs: activeChanged() says so.

#include <QObject>

namespace kavro {

class WindowCompositing : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowCompositing)

public:
    ~WindowCompositing() override;
    [[nodiscard]] virtual bool isActive() const = 0;

signals:
    // A compositor started (true) or stopped (false).
    void activeChanged(bool active);

protected:
    WindowCompositing() = default;
};

// A fixed answer, changed only by setActive(): for tests, and for platforms
// that always composite.
class FixedWindowCompositing final : public WindowCompositing {
    Q_OBJECT

public:
    explicit FixedWindowCompositing(bool active)
        : m_active(active) {}
    [[nodiscard]] bool isActive() const override { return m_active; }
    // As a compositor starting or stopping would.
    void setActive(bool active);

private:
    bool m_active;
};

} // namespace kavro
