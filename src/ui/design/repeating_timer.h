#pragma once

// The one way components make their repeating timers (the loading dots every
// 0.1 s, the notification pill every second): a precise timer on the GUI
// thread that runs only while its view is visible. It starts when the view
// is shown (or at once if it already is), stops when it is hidden, and dies
// with it, so an indicator that is off screen costs nothing and a tick never
// reaches a destroyed view.

#include <QObject>
#include <QTimer>

#include <chrono>

class QWidget;

namespace kavro {

class RepeatingTimer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RepeatingTimer)

public:
    // Owned by `view`.
    RepeatingTimer(std::chrono::milliseconds period, QWidget& view);

    [[nodiscard]] std::chrono::milliseconds period() const { return m_timer.intervalAsDuration(); }
    [[nodiscard]] bool isActive() const { return m_timer.isActive(); }

signals:
    void fired();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer m_timer;
};

} // namespace kavro
