#include "ui/shell/notification_responder.h"

#include <algorithm>
#include <cmath>

namespace kavro {

NotificationPillViewState pillViewState(NotificationState state) {
    switch (state) {
    case NotificationState::normal:
        return NotificationPillViewState::normal;
    case NotificationState::error:
        return NotificationPillViewState::error;
    case NotificationState::processing:
        return NotificationPillViewState::processing;
    case NotificationState::undo:
        return NotificationPillViewState::undo;
    case NotificationState::notify:
        return NotificationPillViewState::notify;
    }
    return NotificationPillViewState::normal;
}

PillLifetime pillLifetime(double lifetimeSeconds) {
    // Said explicitly: the pill model would read 0 as its default lifetime.
    if (!std::isfinite(lifetimeSeconds) || lifetimeSeconds <= 0.0)
        return PillLifetime::untilClosed();
    return PillLifetime(lifetimeSeconds);
}

NotificationResponder::NotificationResponder(AppNotifications& notifications, int padding,
                                             TimerFactory makeTimer, QObject* parent)
    : QObject(parent)
    , m_padding(padding)
    , m_makeTimer(makeTimer ? std::move(makeTimer) : TimerFactory([] {
        return std::unique_ptr<IntervalTimer>(std::make_unique<QtIntervalTimer>());
    })) {
    notifications.observe(QString::fromLatin1(AppNotificationName::dispatchPillView), this,
                          [this](const QVariant& object) { receive(object); });
}

NotificationResponder::~NotificationResponder() = default;

QList<NotificationResponder::Entry> NotificationResponder::visibleEntries() const {
    QList<Entry> shown = m_queue.mid(0, kMaxVisiblePills);
    std::reverse(shown.begin(), shown.end());
    return shown;
}

void NotificationResponder::receive(const QVariant& object) {
    if (object.metaType() != QMetaType::fromType<NotificationConfig>())
        return;
    NotificationConfig config = object.value<NotificationConfig>();
    if (config.waitUntilDuplicate) {
        const auto match = std::find_if(m_queue.begin(), m_queue.end(), [&](const Entry& queued) {
            return queued.config.waitUntilDuplicate && queued.config.duplicateID == config.duplicateID;
        });
        if (match != m_queue.end()) {
            const std::function<void()> ended = match->config.dismissed;
            m_queue.erase(match);
            emit queueChanged();
            if (ended)
                ended();
            return;
        }
    }
    m_queue.append(Entry{m_nextKey++, std::move(config)});
    emit queueChanged();
}

void NotificationResponder::dismiss(quint64 key) {
    const auto entry = std::find_if(m_queue.cbegin(), m_queue.cend(),
                                    [key](const Entry& queued) { return queued.key == key; });
    if (entry == m_queue.cend() || entry->config.waitUntilDuplicate)
        return;
    // The pill's exit animation plays before the queue moves up.
    const QUuid id = entry->config.id;
    const quint64 removal = m_nextRemoval++;
    auto timer = m_makeTimer();
    IntervalTimer& started = *timer;
    m_removals.emplace(removal, std::move(timer));
    started.start(kRemovalDelay, [this, removal, id] {
        const auto done = m_removals.find(removal);
        if (done == m_removals.end())
            return;
        done->second->stop();
        // Destroying the timer inside its own tick is not safe: let it go later.
        QMetaObject::invokeMethod(
            this, [this, removal] { m_removals.erase(removal); }, Qt::QueuedConnection);
        removeAll(id);
    });
}

std::unique_ptr<IntervalTimer> NotificationResponder::makeTimer() const {
    return m_makeTimer();
}

void NotificationResponder::removeAll(const QUuid& id) {
    const auto first = std::find_if(m_queue.cbegin(), m_queue.cend(),
                                    [&id](const Entry& queued) { return queued.config.id == id; });
    if (first == m_queue.cend())
        return;
    // Posts of one id are one pill: its poster hears of the end once.
    const std::function<void()> ended = first->config.dismissed;
    m_queue.removeIf([&id](const Entry& queued) { return queued.config.id == id; });
    emit queueChanged();
    if (ended)
        ended();
}

} // namespace kavro
