#pragma once

// Tells whether another Kavro of this user runs, and lets a later instance
// hand a request ("open the dashboard") to the first one.
//
// The first instance holds a lock file in the user's runtime folder for as
// long as it lives and listens on a local socket beside it; a lock left by a
// crashed instance is taken over. A later instance finds the lock held and can
// send its request over the socket.
//
//   SingleInstance instance(SingleInstance::defaultRuntimeFolder());
//   if (!instance.tryBecomeFirst()) {
//       instance.sendToFirst(AppTexts::openDashboardRequest);   // then quit
//   }
//   connect(&instance, &SingleInstance::requestReceived, ...);
//
// Requests are one short line per connection; anything longer is dropped.
// Main thread only.

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

class QLocalServer;
class QLockFile;

namespace kavro {

class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    static constexpr qint64 kMaximumRequestBytes = 256;

    // `runtimeFolder` holds the lock file and, unless `socketName` names
    // another, the socket "kavro-instance".
    explicit SingleInstance(const QString& runtimeFolder, QString socketName = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR (Qt's fallback folder when unset): private to the user.
    [[nodiscard]] static QString defaultRuntimeFolder();

    // Takes the lock when no other instance holds it and starts listening;
    // false when another instance runs. A second call answers the same.
    [[nodiscard]] bool tryBecomeFirst();
    [[nodiscard]] bool isFirst() const { return m_isFirst; }

    // Sends `request` to the first instance; false when none answered in time.
    [[nodiscard]] bool sendToFirst(const QString& request,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(3)) const;

signals:
    // A later instance's request, in the first instance.
    void requestReceived(const QString& request);

private:
    void accept();

    QString m_socketName;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    bool m_tried = false;
    bool m_isFirst = false;
};

} // namespace kavro
