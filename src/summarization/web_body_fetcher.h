#pragma once

// One GET of a web address, with the limits every download of ours keeps:
//
//   WebBodyFetcher::Limits limits{.idleTimeout = 60s, .maximumBytes = 32 << 20};
//   const WebBodyFetcher::Response page = co_await WebBodyFetcher::get(network, url, limits);
//   if (!page.isSuccess()) ...
//
// Only http and https are fetched (CDError::unsupportedURL otherwise);
// redirects are followed up to ten times, never to another scheme and never
// from https down to http. The body is read as it arrives and the transfer is
// stopped as soon as it passes `maximumBytes` (CDError::contentTooLarge; a
// compressed body counts decompressed). A failure below HTTP, or a silence
// longer than `idleTimeout`, is a NetworkError. An answer with any HTTP
// status is returned: the caller decides what a status means.
//
// Thread contract: a coroutine on the thread of `network`.

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace kavro {

class WebBodyFetcher final {
public:
    struct Limits {
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
        qint64 maximumBytes = 0; // 0: no limit
        QByteArray userAgent;    // empty: Qt's own
    };

    struct Response {
        int status = 0;
        QByteArray contentType; // the Content-Type header as sent, empty when absent
        QByteArray body;
        QUrl url; // after redirects

        [[nodiscard]] bool isSuccess() const { return status >= 200 && status < 300; }
    };

    // `network` may be null: the fetch then uses a manager of its own.
    [[nodiscard]] static QCoro::Task<Response> get(std::shared_ptr<QNetworkAccessManager> network, QUrl url,
                                                   Limits limits);

    // True for the schemes we fetch from the network.
    [[nodiscard]] static bool isWebURL(const QUrl& url);

    // "The content is larger than 32 MB, more than a summary can use."
    [[nodiscard]] static QString tooLargeMessage(qint64 maximumBytes);
};

} // namespace kavro
