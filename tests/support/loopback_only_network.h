#pragma once

// Keeps a test program's network on this machine.
//
// LoopbackOnlyNetwork::install() makes every request of the process
// (QNetworkAccessManager, Qt sockets) for a host other than a loopback
// address fail at once, before any name is looked up: it is sent to a proxy
// on a loopback port nobody listens on. `onRefused` hears each such address;
// the test main fails the running test with it, so the test that reached
// out is the one that fails.
//
//   LoopbackOnlyNetwork::install([](const QString& address) { ADD_FAILURE() << ...; });
//
// offlineNetwork(): a manager for a collaborator that must never fetch
// (previews of sample pages in the screenshot program): every request fails
// at once, on this machine, and is not counted as refused.
//
// Safe from any thread.

#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace kavro::test {

class LoopbackOnlyNetwork final {
public:
    static void install(std::function<void(const QString& address)> onRefused);
    // 127.0.0.0/8, ::1 and "localhost".
    [[nodiscard]] static bool isLoopback(const QString& host);
    // Requests refused since install().
    [[nodiscard]] static int refusedCount();
};

[[nodiscard]] std::shared_ptr<QNetworkAccessManager> offlineNetwork();

} // namespace kavro::test
