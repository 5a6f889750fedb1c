#pragma once

// The state of the loading indicators, without a window.
//
// LoadingIndexModel is the shared index sequence: -1 before the first tick,
// then 0, 1, ..., 7, 0, 1, ... one step per tick (every 0.1 s, so a cycle of
// 0.8 s that never returns to -1). Dot i's turn is when the index is i; it
// reacts when the index arrives at it and again when it leaves.
//
// PhasePulse is one dot's two-phase animation: each run moves the dot's look
// from rest (0) to its active look (1) and back, each step with the given
// curve, moving on once the step is logically complete. Because a tick is
// shorter than a step, a dot hears of changes while it is still moving: a
// change during the first step is absorbed (the dot is already on its way),
// a change after it starts a new run from wherever the dot is, so a dot never
// jumps.

#include "ui/design/motion.h"

#include <QObject>

#include <chrono>
#include <optional>

namespace kavro {

class LoadingIndexModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadingIndexModel)

public:
    // Positions in a cycle: the bouncing bubbles use the first three, the ring all eight.
    static constexpr int kCycleLength = 8;

    explicit LoadingIndexModel(QObject* parent = nullptr);
    ~LoadingIndexModel() override;

    [[nodiscard]] int currentIndex() const { return m_index; }

    // One step of the sequence.
    void tick();
    // Back to -1, as for a view shown anew.
    void reset();

signals:
    // The index moved from `previous` to `current`: the dots at both react.
    void indexChanged(int previous, int current);

private:
    int m_index = -1;
};

class PhasePulse final {
public:
    using Milliseconds = std::chrono::milliseconds;

    explicit PhasePulse(Animation step);

    // The dot's trigger changed at `now`.
    void trigger(Milliseconds now);
    // Back to rest, at once.
    void reset();

    // The dot's look at `now`: 0 at rest, 1 fully active (a spring may overshoot a little).
    [[nodiscard]] qreal value(Milliseconds now) const;
    // Whether a run is under way at `now` (its second step not yet logically complete).
    [[nodiscard]] bool isRunning(Milliseconds now) const;
    // Whether the dot still moves at `now` (a spring's tail included).
    [[nodiscard]] bool isMoving(Milliseconds now) const;

private:
    Animation m_step;
    std::optional<Milliseconds> m_runStart;
    qreal m_from = 0.0; // the look the run started from
};

} // namespace kavro
