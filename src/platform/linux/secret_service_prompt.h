#pragma once

// One prompt of the Secret Service (org.freedesktop.Secret.Prompt): the
// keyring's own dialog for unlocking a collection, creating one, or deleting
// an item. Shown with Prompt(""), answered by the Completed signal; the user
// may take as long as they like. A keyring that leaves the bus meanwhile
// counts as a dismissal.
//
//   SecretServicePrompt prompt(bus, service, promptPath);
//   const std::optional<QVariant> result = co_await SecretServicePrompt::run(std::move(prompt));
//
// Used by SecretServiceStore only. The thread that creates it.

#include <QCoro/QCoroTask>

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace kavro::platform::linux_desktop {

class SecretServicePrompt final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecretServicePrompt)

public:
    SecretServicePrompt(QDBusConnection bus, QString service, QString path);
    ~SecretServicePrompt() override;

    // Shows the prompt and waits for its answer: its result, or none when it
    // was dismissed or could not be shown.
    [[nodiscard]] static QCoro::Task<std::optional<QVariant>>
    run(std::unique_ptr<SecretServicePrompt> prompt);

signals:
    void finished();

private slots:
    void completed(bool dismissed, const QDBusVariant& result);

private:
    void end(bool dismissed, QVariant result);

    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
    QDBusServiceWatcher m_watcher;
    bool m_finished = false;
    bool m_dismissed = true;
    QVariant m_result;
};

} // namespace kavro::platform::linux_desktop
