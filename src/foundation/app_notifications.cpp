#include "foundation/app_notifications.h"

namespace kavro {

NotificationConfig NotificationConfig::make(QString message, NotificationState state, double lifetime) {
    NotificationConfig config;
    config.message = std::move(message);
    config.state = state;
    config.lifetime = lifetime;
    return config;
}

AppNotifications::AppNotifications(QObject* parent)
    : QObject(parent) {}

AppNotifications::~AppNotifications() = default;

void AppNotifications::post(const QString& name, const QVariant& object) {
    emit posted(name, object);
}

void AppNotifications::dispatchPill(const NotificationConfig& config) {
    post(QString::fromLatin1(AppNotificationName::dispatchPillView), QVariant::fromValue(config));
}

QMetaObject::Connection AppNotifications::observe(const QString& name, const QObject* context,
                                                  std::function<void(const QVariant& object)> handler) {
    return connect(this, &AppNotifications::posted, context,
                   [name, handler = std::move(handler)](const QString& postedName, const QVariant& object) {
                       if (postedName == name)
                           handler(object);
                   });
}

} // namespace kavro
