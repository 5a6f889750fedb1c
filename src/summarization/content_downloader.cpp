#include "summarization/content_downloader.h"

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "foundation/worker_call.h"
#include "summarization/content_cleaning.h"
#include "summarization/html_text_extractor.h"
#include "summarization/libxml_setup.h"
#include "summarization/pdf_text_extractor.h"
#include "summarization/summarization_texts.h"
#include "summarization/web_body_fetcher.h"
#include "summarization/youtube_service.h"

#include <QCoro/QCoroFuture>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QThreadPool>

#include <cerrno>

namespace kavro {

namespace Texts = SummarizationTexts;
using ContentCleaning::BodyKind;

namespace {

// Groups: 1 scheme part, 2 www/m prefix, 3 host, 4 the embed domain's
// "-nocookie", 5 path prefix, 6 the identifier, 7 the tail.
const QRegularExpression& videoLinkExpression() {
    static const QRegularExpression expression(
        QStringLiteral(R"(^((?:https?:)?\/\/)?((?:www|m)\.)?((?:youtube(-nocookie)?\.com|youtu\.be)))"
                       R"((\/(?:[\w\-]+\?v=|embed\/|live\/|v\/)?)([\w\-]+)(\S+)?$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

constexpr int kVideoIdentifierGroup = 6;

YouTubeService::Environment videoEnvironment(const ContentDownloader::Environment& environment) {
    return {environment.network, environment.videoServiceOrigin, environment.idleTimeout,
            environment.maximumBodyBytes, environment.pool};
}

QByteArray readLocalFile(const QString& path, qint64 maximumBytes) {
    const QFileInfo info(path);
    if (!info.exists())
        throw FileSystemError(QStringLiteral("The file %1 does not exist.").arg(path), ENOENT);
    // Devices, pipes and folders are not documents, and /dev/zero never ends.
    if (!info.isFile())
        throw CDError(CDErrorCase::unsupportedURL, QStringLiteral("Only regular files are read: ") + path);
    if (info.size() > maximumBytes)
        throw CDError(CDErrorCase::contentTooLarge, WebBodyFetcher::tooLargeMessage(maximumBytes));
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(
            QStringLiteral("The file %1 could not be read: %2").arg(path, file.errorString()),
            errno != 0 ? errno : EIO);
    QByteArray bytes = file.read(maximumBytes + 1);
    if (bytes.size() > maximumBytes)
        throw CDError(CDErrorCase::contentTooLarge, WebBodyFetcher::tooLargeMessage(maximumBytes));
    return bytes;
}

bool isInMeetingsFolder(const QUrl& url) {
    const QString meetings = QDir::cleanPath(Utilities::meetingsDirectory()) + u'/';
    return url.isLocalFile() && QDir::cleanPath(url.toLocalFile()).startsWith(meetings);
}

ContentDownloader::Results cleanBody(const QByteArray& body, const QByteArray& contentType, const QUrl& url) {
    using ResultType = ContentDownloader::ResultType;
    const ContentCleaning::Sniffed sniffed = ContentCleaning::sniff(body, contentType);
    switch (sniffed.kind) {
    case BodyKind::html: {
        HTMLTextExtractor::Page page = HTMLTextExtractor::extract(body, sniffed.charset);
        return {std::move(page.title), std::move(page.text), ResultType::article};
    }
    case BodyKind::text: {
        const std::optional<QString> text = ContentCleaning::decodeText(body, sniffed.charset);
        if (!text)
            throw CDError(CDErrorCase::rawConversionFailed, QStringLiteral("The text is not UTF-8."));
        QString content = ContentCleaning::cleanPlainText(*text);
        const ResultType type = isInMeetingsFolder(url) ? ResultType::txt : ResultType::meeting;
        return {ContentCleaning::titleFromURL(url), std::move(content), type};
    }
    case BodyKind::pdf:
    case BodyKind::unknown:
        break;
    }
    QString content = PDFTextExtractor::extract(body);
    return {ContentCleaning::titleFromURL(url), std::move(content), ResultType::pdf};
}

QCoro::Task<ContentDownloader::Results> download(ContentDownloader::Environment environment, QUrl url) {
    KLOG(LogLevel::kDetail, Texts::kStartingDownloadAndClean, url);
    if (const std::optional<QString> videoID = ContentDownloader::videoIdentifier(url)) {
        KLOG(LogLevel::kDetail, Texts::kDownloadingYouTubeVideo);
        const YouTubeService service(videoEnvironment(environment));
        co_return co_await service.getVideoTranscripts(*videoID);
    }

    KLOG(LogLevel::kDetail, Texts::kDownloadingWebsite, url);
    QThreadPool* pool = environment.pool != nullptr ? environment.pool : QThreadPool::globalInstance();
    if (url.isLocalFile()) {
        auto future = startOnWorker(pool, [url, maximumBytes = environment.maximumBodyBytes] {
            return cleanBody(readLocalFile(url.toLocalFile(), maximumBytes), {}, url);
        });
        co_return unwrap(co_await future);
    }

    const WebBodyFetcher::Response response = co_await WebBodyFetcher::get(
        environment.network, url, {environment.idleTimeout, environment.maximumBodyBytes, {}});
    if (!response.isSuccess())
        throw CDError(CDErrorCase::unsuccessfulStatus,
                      QStringLiteral("The page answered with HTTP status %1.").arg(response.status));
    auto future =
        startOnWorker(pool, [response, url] { return cleanBody(response.body, response.contentType, url); });
    co_return unwrap(co_await future);
}

} // namespace

std::optional<ContentDownloader::ResultType>
ContentDownloader::Results::resultTypeFromRawValue(qint64 rawValue) {
    if (rawValue < 0 || rawValue > static_cast<qint64>(ResultType::meeting))
        return std::nullopt;
    return static_cast<ResultType>(rawValue);
}

ContentDownloader::ContentDownloader()
    : ContentDownloader(Environment{}) {}

ContentDownloader::ContentDownloader(Environment environment)
    : m_environment(std::move(environment)) {
    initializeLibxml2(); // before any worker parses
    if (m_environment.videoServiceOrigin.isEmpty())
        m_environment.videoServiceOrigin = QString::fromLatin1(Texts::kVideoServiceOrigin);
}

QCoro::Task<ContentDownloader::Results> ContentDownloader::downloadAndClean(QUrl url) const {
    return download(m_environment, std::move(url));
}

std::optional<QString> ContentDownloader::videoIdentifier(const QUrl& url) {
    const QRegularExpressionMatch match = videoLinkExpression().match(url.toString(QUrl::FullyEncoded));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(kVideoIdentifierGroup);
}

std::shared_ptr<QNetworkAccessManager> makeNetworkAccessManager() {
    return {new QNetworkAccessManager(), [](QNetworkAccessManager* manager) { manager->deleteLater(); }};
}

} // namespace kavro
