#include "platform/linux/screen_saver_inhibitor.h"

#include "foundation/log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>

#include <optional>

namespace kavro::platform::linux_desktop {

namespace {

QDBusMessage screenSaverCall(const QLatin1String& method) {
    return QDBusMessage::createMethodCall(ScreenSaverInhibitor::kService, ScreenSaverInhibitor::kPath,
                                          ScreenSaverInhibitor::kInterface, method);
}

void unInhibit(QDBusConnection& bus, uint cookie) {
    QDBusMessage call = screenSaverCall(ScreenSaverInhibitor::kUnInhibitMethod);
    call << cookie;
    // No reply is awaited: there is nothing to do about a refusal.
    call.setAutoStartService(false);
    bus.send(call);
}

// Outlives the assertion while the Inhibit reply is still on its way.
struct InhibitionState {
    QDBusConnection bus;
    std::optional<uint> cookie;
    bool released = false;
};

class ScreenSaverAssertion final : public DisplaySleepAssertion {
public:
    explicit ScreenSaverAssertion(std::shared_ptr<InhibitionState> state)
        : m_state(std::move(state)) {}

    ~ScreenSaverAssertion() override {
        m_state->released = true;
        if (m_state->cookie)
            unInhibit(m_state->bus, *m_state->cookie);
    }

    ScreenSaverAssertion(const ScreenSaverAssertion&) = delete;
    ScreenSaverAssertion& operator=(const ScreenSaverAssertion&) = delete;

private:
    std::shared_ptr<InhibitionState> m_state;
};

} // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(QDBusConnection bus)
    : m_bus(std::move(bus)) {}

std::unique_ptr<DisplaySleepAssertion> ScreenSaverInhibitor::preventDisplaySleep(const QString& reason) {
    auto state = std::make_shared<InhibitionState>(InhibitionState{m_bus, std::nullopt, false});
    if (!m_bus.isConnected()) {
        KLOG(LogLevel::kRecoverable, kInhibitFailed, m_bus.lastError().message());
        return std::make_unique<ScreenSaverAssertion>(state);
    }
    QDBusMessage call = screenSaverCall(kInhibitMethod);
    call << QString(kApplicationName) << reason;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [state](QDBusPendingCallWatcher* self) {
                         self->deleteLater();
                         const QDBusPendingReply<uint> reply = *self;
                         if (reply.isError()) {
                             KLOG(LogLevel::kRecoverable, kInhibitFailed, reply.error().message());
                             return;
                         }
                         if (state->released)
                             unInhibit(state->bus, reply.value());
                         else
                             state->cookie = reply.value();
                     });
    return std::make_unique<ScreenSaverAssertion>(std::move(state));
}

} // namespace kavro::platform::linux_desktop
