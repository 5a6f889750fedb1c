#pragma once

// The way a "kavro:" address gets from the browser back into the running
// Kavro. The desktop starts a second Kavro with the address (the scheme's
// desktop entry); that process calls forwardSignInCallback() and exits; the
// running instance's SignInCallbackServer receives the address on its local
// socket, only the user may connect to, and hands it on.
//
//   SignInCallbackServer server;                   // running instance
//   server.onCallback = [&](const QUrl& url) { return auth.handleCallback(url); };
//   server.listen(SignInCallbackServer::defaultName());
//
//   if (argument.startsWith("kavro:"))             // second process
//       return forwardSignInCallback(SignInCallbackServer::defaultName(), QUrl(argument)) ? 0 : 1;
//
// One address per connection, one line, at most 8 KiB; anything else is
// dropped. Addresses of other schemes are never passed on. Main thread only.

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QLocalServer;

namespace kavro {

class SignInCallbackServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignInCallbackServer)

public:
    explicit SignInCallbackServer(QObject* parent = nullptr);
    ~SignInCallbackServer() override;

    // "kavro-sign-in-<uid>": one per user.
    [[nodiscard]] static QString defaultName();

    // Listens on `name`, replacing a stale socket left by a crashed instance.
    [[nodiscard]] bool listen(const QString& name);

    std::function<bool(const QUrl&)> onCallback;

private:
    void accept();

    std::unique_ptr<QLocalServer> m_server;
};

// Sends `url` to the instance listening on `name`; false when none answered in time.
[[nodiscard]] bool forwardSignInCallback(const QString& name, const QUrl& url,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace kavro
