#pragma once

// WorkAhead: the work a window does ahead of need (views built, laid out and
// painted before anyone opens them, faces and pictures made before they
// show) runs one step per turn of the event loop. Such work falls due in
// bursts (a second after the window shows, every view on standby asks at
// once); run in one go it holds the main thread for as long as all of it
// takes, and a click, a key or another program's request waits that long.
// A step at a time, what comes meanwhile waits for one step at most.
//
//   WorkAhead::of(*this).add(this, [this] { paintAhead(*m_panel); });
//
// One per window, a child of it (made on first use). Steps run in the order
// they were added, each in its own turn, the first in the turn after it was
// added; a step whose owner is gone is dropped, and cancel() drops an
// owner's steps not yet run. While a transition runs anywhere, the steps
// wait for it, up to a limit (its frames must not wait for them).
//
// Threads: the GUI thread.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

class QWidget;

namespace kavro {

class WorkAhead final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkAhead)

public:
    // The work of `widget`'s window, made now when it has none.
    [[nodiscard]] static WorkAhead& of(QWidget& widget);
    // The same, none when the window has none (nothing is made: the window
    // may be on its way out).
    [[nodiscard]] static WorkAhead* find(QWidget& widget);
    ~WorkAhead() override;

    // Runs `step` in a turn of its own, after the steps added before it,
    // unless `owner` is gone by then.
    void add(QObject* owner, std::function<void()> step);
    // Drops the steps of `owner` that have not run.
    void cancel(const QObject* owner);
    // How many steps wait.
    [[nodiscard]] int waiting() const { return static_cast<int>(m_steps.size()); }

private:
    explicit WorkAhead(QWidget& window);
    void runNext();

    struct Step {
        QPointer<QObject> owner;
        std::function<void()> run;
    };
    std::deque<Step> m_steps;
    QTimer m_turn;
    int m_waits = 0; // for transitions to end, since the last step ran
};

} // namespace kavro
