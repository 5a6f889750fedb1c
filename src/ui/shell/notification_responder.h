#pragma once

// NotificationResponder: the dashboard's queue of pills, without a window.
//
// Any component posts a NotificationConfig under
// "notification_dispatch_pill_view" on the AppNotifications centre; the
// responder queues it and tells its view which configs to show: at most
// three, the oldest of them at the bottom. A config that waits for a duplicate
// (waitUntilDuplicate) is ended by a later waiting config with the same
// duplicateID, which is itself dropped; a poster changes its waiting pill's
// text by posting twice.
//
//   NotificationResponder responder(notifications, 10);
//   NotificationResponderOverlay overlay(responder, dashboardContent);
//
// When a shown pill dismisses itself (its lifetime ran out, or its close mark),
// its view calls dismiss(): a non-waiting config leaves the queue 0.2 s later,
// together with every config of the same id; a waiting config stays until its
// duplicate arrives.
// A config's `dismissed` runs once when it leaves the queue (after that
// delay, or when its duplicate ends it).
//
// Thread contract: main thread. Posts from other threads reach it queued,
// through AppNotifications, in the order they were posted.

#include "foundation/app_notifications.h"
#include "foundation/interval_timer.h"
#include "ui/design/notification_pill_model.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace kavro {

// The design system's look for a posted state.
[[nodiscard]] NotificationPillViewState pillViewState(NotificationState state);
// A posted lifetime as the pill counts it: 0 (or anything not a positive
// finite number of seconds) never expires.
[[nodiscard]] PillLifetime pillLifetime(double lifetimeSeconds);

class NotificationResponder final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationResponder)

public:
    static constexpr int kMaxVisiblePills = 3;
    static constexpr std::chrono::milliseconds kRemovalDelay{200};

    // One queued config. `key` tells two posts of the same id apart, so a
    // view can keep one pill per entry.
    struct Entry {
        quint64 key = 0;
        NotificationConfig config;
    };

    using TimerFactory = std::function<std::unique_ptr<IntervalTimer>()>;

    // Observes `notifications` for as long as the responder lives. `padding`
    // is the space above the pills. `makeTimer` makes the timers of the
    // removal delay and of each pill's countdown (tests drive them by hand).
    NotificationResponder(AppNotifications& notifications, int padding, TimerFactory makeTimer = {},
                          QObject* parent = nullptr);
    ~NotificationResponder() override;

    [[nodiscard]] int padding() const { return m_padding; }
    // The whole queue, oldest first.
    [[nodiscard]] const QList<Entry>& queue() const { return m_queue; }
    // The configs to show, top to bottom: the first three of the queue, newest on top.
    [[nodiscard]] QList<Entry> visibleEntries() const;

    // A post's object: queues it, or ends the waiting pill it matches. Anything
    // but a NotificationConfig is ignored.
    void receive(const QVariant& object);
    // The pill of entry `key` has dismissed itself.
    void dismiss(quint64 key);

    // A timer for a pill's countdown.
    [[nodiscard]] std::unique_ptr<IntervalTimer> makeTimer() const;

signals:
    void queueChanged();

private:
    void removeAll(const QUuid& id);

    int m_padding;
    TimerFactory m_makeTimer;
    QList<Entry> m_queue;
    quint64 m_nextKey = 1;
    quint64 m_nextRemoval = 1;
    std::map<quint64, std::unique_ptr<IntervalTimer>> m_removals;
};

} // namespace kavro
