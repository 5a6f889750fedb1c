#pragma once

// Puts an object among the application's event filters while switched on, so
// it sees every event of every window (a press anywhere, a key released
// outside the focused widget), and takes it off when switched off or gone.
//
//   ApplicationEventFilter m_appEvents{*this};   // a member of the filtering object
//   m_appEvents.setOn(isVisible());
//
// Main thread.

#include <QObject>

namespace kavro {

class ApplicationEventFilter final {
public:
    explicit ApplicationEventFilter(QObject& filter)
        : m_filter(filter) {}
    ~ApplicationEventFilter() { setOn(false); }
    ApplicationEventFilter(const ApplicationEventFilter&) = delete;
    ApplicationEventFilter& operator=(const ApplicationEventFilter&) = delete;

    void setOn(bool on);
    [[nodiscard]] bool isOn() const { return m_on; }

private:
    QObject& m_filter;
    bool m_on = false;
};

} // namespace kavro
