#pragma once

// Turns a video identifier into the video's title and the text of its first
// caption track, so a video can be summarised like a web page.
//
//   YouTubeService service({.network = network, .origin = "https://www.youtube.com"});
//   const ContentDownloader::Results video = co_await service.getVideoTranscripts("dQw4w9WgXcQ");
//
// Two plain GETs without credentials: the watch page ("<origin>/watch?v=<id>"),
// whose embedded player data names the caption tracks and the title, and the
// first track's timed-text XML. The track's address is resolved against the
// origin and must stay on the origin's scheme, host and port
// (YSError::invalidBuiltCaptionURL otherwise), so a page cannot send us
// elsewhere. Failures: YSError (prefix 100), PlayerDataDecodingError for player
// data of another shape, NetworkError for the transfers, CDError::contentTooLarge
// for a body past the limit.
//
// Thread contract: coroutines on the network manager's thread; the page and
// the XML are parsed on `pool`. The service may be destroyed while a call runs.

#include "summarization/content_downloader.h"
#include "summarization/summarization_errors.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QThreadPool;

namespace kavro {

class YouTubeService final {
public:
    using YSError = kavro::YSError;
    using YSErrorCase = kavro::YSErrorCase;

    struct Environment {
        std::shared_ptr<QNetworkAccessManager> network{}; // null: a manager per fetch
        QString origin{};                                 // empty: the real service
        std::chrono::milliseconds timeout{std::chrono::seconds(60)};
        qint64 maximumBodyBytes = ContentDownloader::kDefaultMaximumBodyBytes;
        QThreadPool* pool = nullptr; // null: the global pool
    };

    // What the watch page says: the chosen track's address as given, and the title.
    struct VideoMetadata {
        QString captionBaseURL;
        QString title;
        friend bool operator==(const VideoMetadata&, const VideoMetadata&) = default;
    };

    YouTubeService();
    explicit YouTubeService(Environment environment);

    [[nodiscard]] QCoro::Task<VideoMetadata> getVideoMetadata(QString videoID) const;
    [[nodiscard]] QCoro::Task<ContentDownloader::Results> getVideoTranscripts(QString videoID) const;

    // "<origin>/watch?v=<id>"; YSError::invalidURLComponents when no URL results.
    [[nodiscard]] static QUrl watchPageURL(const QString& origin, const QString& videoID);
    // The metadata in a watch page's bytes (the steps after its fetch).
    [[nodiscard]] static VideoMetadata metadataFromWatchPage(const QByteArray& page);
    // The track's address resolved against the origin; YSError::invalidBuiltCaptionURL
    // when it is no valid URL or leaves the origin.
    [[nodiscard]] static QUrl captionURL(const QString& origin, const QString& baseURL);

private:
    Environment m_environment;
};

} // namespace kavro
