#pragma once

// Whether the desktop composites windows, so a translucent window shows what
// lies beneath it. Without a compositor a window's transparent pixels paint
// black, and a window that is mostly transparent must shrink to its visible
// content instead.

namespace kavro {

class WindowCompositing {
public:
    virtual ~WindowCompositing() = default;
    [[nodiscard]] virtual bool isActive() const = 0;
};

// A fixed answer: for tests, and for platforms that always composite.
class FixedWindowCompositing final : public WindowCompositing {
public:
    explicit FixedWindowCompositing(bool active)
        : m_active(active) {}
    [[nodiscard]] bool isActive() const override { return m_active; }

private:
    bool m_active;
};

} // namespace kavro
