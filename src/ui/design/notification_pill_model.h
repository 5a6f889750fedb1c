#pragma once

// The life of a NotificationPill, without a window: shown once, counted down
// once a second, dismissed exactly once.
//
// - appear(): the pill shows and its countdown starts (once; later calls do nothing).
// - Each tick of the one-second timer takes 1 from the lifetime; when that
//   leaves 0 or less the pill hides and is dismissed. A lifetime of 2.5 thus
//   ends on the third tick (1.5, 0.5, −0.5).
// - close() (a close mark) hides and dismisses; act() ("Undo", the cancel
//   mark) runs the action first, when there is one.
// - Dismissal happens once: the timer stops with it, and neither a later
//   click nor the end of the lifetime dismisses again.
//
// A lifetime that is not a positive, finite number of seconds (0, negative,
// NaN, infinite) never counts down: the pill stays until a control closes it
// or its host removes it, as PillLifetime::untilClosed() says outright.
// Posters that want the usual span pass it (5 seconds).

#include "foundation/interval_timer.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kavro {

// The look and behaviour of a pill; posters choose one.
enum class NotificationPillViewState {
    normal,     // a plain confirmation
    error,      // a failure, with a close mark
    processing, // cancellable work, with a spinner (and a cancel mark while hovered)
    undo,       // a change that can be taken back, with "Undo"
    notify,     // an emphasised confirmation, with a close mark
};

class PillLifetime final {
public:
    // `seconds` as given when positive and finite, else until closed.
    PillLifetime(double seconds); // NOLINT(google-explicit-constructor): a lifetime reads as its seconds
    // The pill stays until a control closes it or its host removes it.
    [[nodiscard]] static PillLifetime untilClosed();

    // Seconds to count down; none when it stays until closed.
    [[nodiscard]] std::optional<double> seconds() const { return m_seconds; }

private:
    PillLifetime() = default;
    std::optional<double> m_seconds;
};

class NotificationPillModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationPillModel)

public:
    NotificationPillModel(PillLifetime lifetime, std::function<void()> action,
                          std::unique_ptr<IntervalTimer> timer = std::make_unique<QtIntervalTimer>(),
                          QObject* parent = nullptr);
    ~NotificationPillModel() override;

    void appear();
    void close();
    void act();

    [[nodiscard]] bool isVisible() const { return m_visible; }
    [[nodiscard]] bool isDismissed() const { return m_dismissed; }
    // Seconds left; none when the pill stays until closed.
    [[nodiscard]] std::optional<double> remainingLifetime() const { return m_remaining; }

signals:
    void visibleChanged(bool visible);
    // The pill has started to hide; its host may remove it (after the exit animation).
    void dismissed();

private:
    void countDown();
    void hideAndDismiss();

    std::function<void()> m_action;
    std::unique_ptr<IntervalTimer> m_timer;
    std::optional<double> m_remaining;
    bool m_visible = false;
    bool m_appeared = false;
    bool m_dismissed = false;
};

} // namespace kavro
