#include "summarization/web_body_fetcher.h"

#include "foundation/network_guards.h"
#include "llm/network_error.h"
#include "summarization/summarization_errors.h"

#include <QCoro/QCoroNetworkReply>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kavro {

namespace {

constexpr int kMaximumRedirects = 10;

using Reply = ReplyGuard;

// What the reply's signals collect while the coroutine waits.
struct Transfer {
    QByteArray body;
    qint64 maximumBytes = 0;
    bool tooLarge = false;
    QString refusedRedirect; // the address of a redirect we did not follow
};

void readAvailable(QNetworkReply* reply, Transfer& transfer) {
    if (transfer.tooLarge || !reply->isOpen())
        return;
    transfer.body += reply->readAll();
    if (transfer.maximumBytes > 0 && transfer.body.size() > transfer.maximumBytes) {
        transfer.tooLarge = true;
        transfer.body.clear();
        reply->abort();
    }
}

void checkAnnouncedLength(QNetworkReply* reply, Transfer& transfer) {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (transfer.maximumBytes > 0 && length.isValid() && length.toLongLong() > transfer.maximumBytes) {
        transfer.tooLarge = true;
        reply->abort();
    }
}

void checkRedirect(QNetworkReply* reply, const QUrl& target, Transfer& transfer) {
    const QUrl from = reply->url();
    const bool downgrade = from.scheme().compare(u"https", Qt::CaseInsensitive) == 0 &&
                           target.scheme().compare(u"http", Qt::CaseInsensitive) == 0;
    if (WebBodyFetcher::isWebURL(target) && !downgrade) {
        emit reply->redirectAllowed();
        return;
    }
    transfer.refusedRedirect = target.toString();
    reply->abort();
}

} // namespace

bool WebBodyFetcher::isWebURL(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString WebBodyFetcher::tooLargeMessage(qint64 maximumBytes) {
    return QStringLiteral("The content is larger than %1 MB, more than a summary can use.")
        .arg(maximumBytes / (1024 * 1024));
}

QCoro::Task<WebBodyFetcher::Response> WebBodyFetcher::get(std::shared_ptr<QNetworkAccessManager> network,
                                                          QUrl url, Limits limits) {
    if (!isWebURL(url))
        throw CDError(CDErrorCase::unsupportedURL,
                      QStringLiteral("Only http and https addresses are downloaded: ") + url.toString());
    if (!network)
        network = std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager(), ManagerDeleter{});

    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(limits.idleTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);
    if (!limits.userAgent.isEmpty())
        request.setHeader(QNetworkRequest::UserAgentHeader, limits.userAgent);

    auto transfer = std::make_shared<Transfer>();
    transfer->maximumBytes = limits.maximumBytes;
    const Reply reply(network->get(request));
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw,
                     [raw, transfer] { checkAnnouncedLength(raw, *transfer); });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, transfer] { readAvailable(raw, *transfer); });
    QObject::connect(raw, &QNetworkReply::redirected, raw,
                     [raw, transfer](const QUrl& target) { checkRedirect(raw, target, *transfer); });

    co_await qCoro(raw).waitForFinished();
    readAvailable(raw, *transfer);

    if (transfer->tooLarge)
        throw CDError(CDErrorCase::contentTooLarge, tooLargeMessage(limits.maximumBytes));
    if (!transfer->refusedRedirect.isEmpty())
        throw CDError(CDErrorCase::unsupportedURL,
                      QStringLiteral("The page redirected to an address that is not followed: ") +
                          transfer->refusedRedirect);

    // Qt stops by itself at a redirect to a scheme it cannot fetch (file:, ftp:).
    if (raw->error() == QNetworkReply::ProtocolUnknownError)
        throw CDError(CDErrorCase::unsupportedURL,
                      QStringLiteral("The page redirected to an address that is not followed: ") +
                          raw->errorString());

    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || raw->error() == QNetworkReply::OperationCanceledError) {
        // We only abort for the reasons above, so a cancelled transfer ran into its idle time-out.
        if (raw->error() == QNetworkReply::OperationCanceledError)
            throw NetworkError(QStringLiteral("The request timed out."), QNetworkReply::TimeoutError);
        throw NetworkError(raw->errorString(), static_cast<int>(raw->error()));
    }
    // A reply cut short after its status line is a failed transfer, not a short page.
    const QNetworkReply::NetworkError error = raw->error();
    const bool httpLevelError =
        (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    if (error != QNetworkReply::NoError && !httpLevelError)
        throw NetworkError(raw->errorString(), static_cast<int>(error));

    Response response;
    response.status = status.toInt();
    response.contentType = raw->rawHeader("Content-Type");
    response.body = std::move(transfer->body);
    response.url = raw->url();
    co_return response;
}

} // namespace kavro
