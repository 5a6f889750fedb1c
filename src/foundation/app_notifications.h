#pragma once

// The application-wide notification centre: components that must not know each
// other (engines, the Iris panel, the menu, the root view, the dashboard's
// pills) talk through named posts on one AppNotifications object. The
// composition root creates the one instance and hands it to whoever posts or
// observes; nothing reaches it through a global.
//
// Usage:
//   notifications.post(AppNotificationName::whisperNotInstalled);
//   notifications.dispatchPill(NotificationConfig::make("Summary Content Copied",
//                                                        NotificationState::normal, 2));
//   notifications.observe(AppNotificationName::signOut, this, [this](const QVariant&) { ... });
//
// Thread contract: a post is delivered to each observer in the observer
// context's thread — directly when that is the posting thread, queued
// otherwise — so posting from a worker thread is safe and observers living on
// the main thread always run there.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <functional>

namespace kavro {

// Every application-wide name, spelled as posted.
namespace AppNotificationName {
inline constexpr const char* dispatchPillView = "notification_dispatch_pill_view";
inline constexpr const char* invalidatePanelShadow = "notification_invalidate_panel_shadow";
inline constexpr const char* resetIrisPosition = "notification_reset_iris_position";
inline constexpr const char* setPanelMovable = "notification_set_panel_movable";
inline constexpr const char* openMainWindow = "notification_open_main_window";
inline constexpr const char* signOut = "notification_sign_out";
inline constexpr const char* updatedMenuBarExtra = "updated_menu_bar_extra";
inline constexpr const char* summaryCreated = "summary_created";
inline constexpr const char* privateTutorInit = "private_tutor_init";
inline constexpr const char* whisperNotInstalled = "whisper_not_installed";
} // namespace AppNotificationName

// The look of a pill, chosen by its poster. Mirrors the design system's pill
// states; kept here so engines can post pills without linking any view code.
enum class NotificationState { normal, error, processing, undo, notify };

// One pill as posted under "notification_dispatch_pill_view". Two configs are
// the same pill exactly when their ids are equal.
struct NotificationConfig {
    QUuid id = QUuid::createUuid();
    QString message;
    double lifetime = 5.0; // seconds; 0 never expires
    NotificationState state = NotificationState::normal;
    bool waitUntilDuplicate = false; // ignores its expiry until a config with the same duplicateID ends it
    QString duplicateID;             // "" when unused
    std::function<void()> action;    // the pill's action control (e.g. an undo); may be empty
    // Runs once when the pill has left its host, whatever ended it (its
    // lifetime, a control, its action); may be empty. A poster that defers
    // work to the end of an undo pill waits for this rather than a timer of
    // its own, since a queued pill starts counting only when it shows.
    std::function<void()> dismissed;

    [[nodiscard]] static NotificationConfig make(QString message, NotificationState state, double lifetime);

    friend bool operator==(const NotificationConfig& a, const NotificationConfig& b) { return a.id == b.id; }
};

class AppNotifications final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppNotifications)

public:
    explicit AppNotifications(QObject* parent = nullptr);
    ~AppNotifications() override;

    // Posts `name` with an optional object. There is no reply.
    void post(const QString& name, const QVariant& object = {});
    // Posts a pill under "notification_dispatch_pill_view".
    void dispatchPill(const NotificationConfig& config);

    // Calls `handler` with each post of `name` for as long as `context` lives,
    // in `context`'s thread. Returns the connection, for an earlier disconnect.
    QMetaObject::Connection observe(const QString& name, const QObject* context,
                                    std::function<void(const QVariant& object)> handler);

signals:
    // Every post, whatever its name.
    void posted(const QString& name, const QVariant& object);
};

} // namespace kavro

Q_DECLARE_METATYPE(kavro::NotificationConfig)
