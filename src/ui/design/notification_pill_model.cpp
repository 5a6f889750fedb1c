#include "ui/design/notification_pill_model.h"

#include "ui/design/motion.h"

#include <QPointer>

#include <cmath>

namespace kavro {

PillLifetime::PillLifetime(double seconds)
    : m_seconds(std::isfinite(seconds) && seconds > 0.0 ? std::optional(seconds) : std::nullopt) {}

PillLifetime PillLifetime::untilClosed() {
    return {};
}

NotificationPillModel::NotificationPillModel(PillLifetime lifetime, std::function<void()> action,
                                             std::unique_ptr<IntervalTimer> timer, QObject* parent)
    : QObject(parent)
    , m_action(std::move(action))
    , m_timer(std::move(timer))
    , m_remaining(lifetime.seconds()) {}

NotificationPillModel::~NotificationPillModel() {
    m_timer->stop();
}

void NotificationPillModel::appear() {
    if (m_appeared || m_dismissed)
        return;
    m_appeared = true;
    m_visible = true;
    emit visibleChanged(true);
    if (m_remaining)
        m_timer->start(kNotificationPillPeriod, [this] { countDown(); });
}

void NotificationPillModel::countDown() {
    if (!m_remaining || m_dismissed)
        return;
    *m_remaining -= 1.0;
    if (*m_remaining <= 0.0)
        hideAndDismiss();
}

void NotificationPillModel::close() {
    hideAndDismiss();
}

void NotificationPillModel::act() {
    if (m_dismissed)
        return;
    if (m_action) {
        const QPointer<NotificationPillModel> self(this);
        m_action();
        if (!self)
            return;
    }
    hideAndDismiss();
}

void NotificationPillModel::hideAndDismiss() {
    if (m_dismissed)
        return;
    m_dismissed = true;
    m_timer->stop();
    if (m_visible) {
        m_visible = false;
        emit visibleChanged(false);
    }
    emit dismissed();
}

} // namespace kavro
