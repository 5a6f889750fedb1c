#include "summarization/youtube_service.h"

#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "summarization/summarization_texts.h"
#include "summarization/timed_text_parser.h"
#include "summarization/web_body_fetcher.h"
#include "summarization/youtube_player_data.h"

#include <QCoro/QCoroFuture>

#include <QStringDecoder>
#include <QThreadPool>
#include <QUrlQuery>

namespace kavro {

namespace Texts = SummarizationTexts;

namespace {

constexpr int kWatchPageStatus = 200;

QString originOf(const YouTubeService::Environment& environment) {
    return environment.origin.isEmpty() ? QString::fromLatin1(Texts::kVideoServiceOrigin)
                                        : environment.origin;
}

QThreadPool* poolOf(const YouTubeService::Environment& environment) {
    return environment.pool != nullptr ? environment.pool : QThreadPool::globalInstance();
}

WebBodyFetcher::Limits limitsOf(const YouTubeService::Environment& environment) {
    return {environment.timeout, environment.maximumBodyBytes, {}};
}

// The cut-out JSON text as the decoder takes it: line feeds removed, UTF-8.
QByteArray jsonBytes(QString piece) {
    piece.remove(u'\n');
    QByteArray bytes = piece.toUtf8();
    if (bytes.isEmpty() && !piece.isEmpty())
        throw YSError(YSErrorCase::unableToConvertToData);
    return bytes;
}

QCoro::Task<YouTubeService::VideoMetadata> fetchMetadata(YouTubeService::Environment environment,
                                                         QString videoID) {
    const QUrl address = YouTubeService::watchPageURL(originOf(environment), videoID);
    KLOG(LogLevel::kDetail, Texts::kRequestingVideoMetadata, videoID);
    const WebBodyFetcher::Response response =
        co_await WebBodyFetcher::get(environment.network, address, limitsOf(environment));
    if (response.status != kWatchPageStatus)
        throw YSError(YSErrorCase::invalidURLResponse,
                      QStringLiteral("The watch page answered with HTTP status %1.").arg(response.status));
    KLOG(LogLevel::kCompletion, Texts::kGotVideoMetadata, videoID);

    auto future = startOnWorker(
        poolOf(environment), [page = response.body] { return YouTubeService::metadataFromWatchPage(page); });
    co_return unwrap(co_await future);
}

QCoro::Task<ContentDownloader::Results> fetchTranscripts(YouTubeService::Environment environment,
                                                         QString videoID) {
    KLOG(LogLevel::kDetail, Texts::kGettingVideoMetadata, videoID);
    const YouTubeService::VideoMetadata metadata = co_await fetchMetadata(environment, videoID);

    const QUrl address = YouTubeService::captionURL(originOf(environment), metadata.captionBaseURL);
    KLOG(LogLevel::kDetail, Texts::kRequestingCaptionsData, address);
    const WebBodyFetcher::Response response =
        co_await WebBodyFetcher::get(environment.network, address, limitsOf(environment));
    if (!response.isSuccess())
        throw YSError(YSErrorCase::invalidURLResponse,
                      QStringLiteral("The captions answered with HTTP status %1.").arg(response.status));
    KLOG(LogLevel::kCompletion, Texts::kRetrievedCaptionsData);

    KLOG(LogLevel::kDetail, Texts::kParsingCaptionsXML);
    auto future =
        startOnWorker(poolOf(environment), [xml = response.body] { return TimedTextParser::parse(xml); });
    QString captions = unwrap(co_await future);
    KLOG(LogLevel::kCompletion, Texts::kFinishedParsingXML);
    KLOG(LogLevel::kCompletion, Texts::kFinishedGettingVideoMetadata, videoID);

    co_return ContentDownloader::Results{metadata.title, std::move(captions),
                                         ContentDownloader::ResultType::video};
}

} // namespace

YouTubeService::YouTubeService()
    : YouTubeService(Environment{}) {}

YouTubeService::YouTubeService(Environment environment)
    : m_environment(std::move(environment)) {}

QCoro::Task<YouTubeService::VideoMetadata> YouTubeService::getVideoMetadata(QString videoID) const {
    return fetchMetadata(m_environment, std::move(videoID));
}

QCoro::Task<ContentDownloader::Results> YouTubeService::getVideoTranscripts(QString videoID) const {
    return fetchTranscripts(m_environment, std::move(videoID));
}

QUrl YouTubeService::watchPageURL(const QString& origin, const QString& videoID) {
    QUrl url(origin, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw YSError(YSErrorCase::invalidURLComponents, QStringLiteral("No video service at ") + origin);
    url.setPath(QLatin1String(Texts::kWatchPath));
    QUrlQuery query;
    query.addQueryItem(QLatin1String(Texts::kWatchVideoQueryItem),
                       QString::fromUtf8(QUrl::toPercentEncoding(videoID)));
    url.setQuery(query);
    if (!url.isValid())
        throw YSError(YSErrorCase::invalidURLComponents, QStringLiteral("No watch page for ") + videoID);
    return url;
}

YouTubeService::VideoMetadata YouTubeService::metadataFromWatchPage(const QByteArray& page) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString html = decoder.decode(page);
    if (decoder.hasError())
        throw YSError(YSErrorCase::invalidHTML, QStringLiteral("The watch page is not UTF-8 text."));

    const QStringList captionSplit = html.split(QLatin1String(Texts::kCaptionsMarker), Qt::SkipEmptyParts);
    if (captionSplit.size() < 2)
        throw YSError(YSErrorCase::invalidCaptionSplit, QStringLiteral("The watch page has no captions."));
    const QStringList detailsSplit =
        captionSplit[1].split(QLatin1String(Texts::kVideoDetailsMarker), Qt::SkipEmptyParts);
    if (detailsSplit.isEmpty())
        throw YSError(YSErrorCase::emptyVideoDetails);

    const YoutubeCaptionsParent captions = YoutubeCaptionsParent::decode(jsonBytes(detailsSplit[0]));
    const auto& tracks = captions.playerCaptionsTracklistRenderer.captionTracks;
    if (tracks.isEmpty())
        throw YSError(YSErrorCase::invalidCaptionURL, QStringLiteral("The video lists no caption track."));
    // The first track, whatever its language or kind.
    const QString baseURL = tracks.first().baseUrl;

    if (detailsSplit.size() < 2)
        throw YSError(YSErrorCase::emptyVideoDetails);
    const QStringList configSplit =
        detailsSplit[1].split(QLatin1String(Texts::kPlayerConfigMarker), Qt::SkipEmptyParts);
    if (configSplit.isEmpty())
        throw YSError(YSErrorCase::emptyVideoDetails);
    const VideoDetails details = VideoDetails::decode(jsonBytes(configSplit[0]));

    return {baseURL, details.title.value_or(QString::fromLatin1(Texts::kUnnamedVideoTitle))};
}

QUrl YouTubeService::captionURL(const QString& origin, const QString& baseURL) {
    const QUrl base(origin, QUrl::StrictMode);
    const QUrl track(baseURL, QUrl::StrictMode);
    if (!base.isValid() || !track.isValid() || baseURL.trimmed().isEmpty())
        throw YSError(YSErrorCase::invalidBuiltCaptionURL,
                      QStringLiteral("No caption address in ") + baseURL);
    const QUrl resolved = base.resolved(track);
    const bool sameOrigin = resolved.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0 &&
                            resolved.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
                            resolved.port() == base.port();
    if (!resolved.isValid() || !sameOrigin)
        throw YSError(YSErrorCase::invalidBuiltCaptionURL,
                      QStringLiteral("The caption address leaves the video service: ") + resolved.toString());
    return resolved;
}

} // namespace kavro
