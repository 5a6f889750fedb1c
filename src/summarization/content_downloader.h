#pragma once

// Turns the URL of something the user reads into plain text for a summary,
// with a title and the kind of source: a web page, a PDF document, a plain-text
// file (meeting transcripts included) or a video's captions.
//
//   ContentDownloader downloader({.network = makeNetworkAccessManager()});
//   const ContentDownloader::Results page = co_await downloader.downloadAndClean(url);
//   // page.title, page.content, page.type
//
// What is fetched: video links go to the caption service (YouTubeService);
// other http(s) URLs are fetched once with a GET (redirects followed, never to
// another scheme nor from https down to http); file URLs are read from disk
// when they name a regular file. Any other scheme fails with
// CDError::unsupportedURL. A status outside 2xx fails with
// CDError::unsuccessfulStatus; a body larger than `maximumBodyBytes` fails with
// CDError::contentTooLarge; a transfer failure or a silence longer than
// `idleTimeout` fails with NetworkError; an unreadable file with FileSystemError.
//
// What the body is: a "%PDF-" header or a PDF content type makes a PDF; an
// HTML content type, or an untyped body holding "<html" or "<!doctype html"
// (in any case), makes a web page, decoded by its declared charset; other text
// is plain text. A body that is none of these fails with
// CDError::rawConversionFailed, a PDF without text with
// CDError::pdfStringExtractionFailed.
//
// Thread contract: call from a thread with an event loop (the network manager's
// thread); parsing and file reading run on `pool`. Calls may overlap; they share
// nothing but the network manager. The downloader may be destroyed while a
// download it started is still running.

#include "summarization/summarization_errors.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QThreadPool;

namespace kavro {

class ContentDownloader final {
public:
    using CDError = kavro::CDError;
    using CDErrorCase = kavro::CDErrorCase;

    // Title, cleaned text and kind of one fetched source.
    struct Results {
        // Numbered as the stored SummaryType.
        enum class ResultType { article = 0, pdf = 1, txt = 2, video = 3, meeting = 4 };

        QString title;
        QString content;
        ResultType type = ResultType::article;

        // No value outside 0 to 4.
        [[nodiscard]] static std::optional<ResultType> resultTypeFromRawValue(qint64 rawValue);
        [[nodiscard]] static int rawValue(ResultType type) { return static_cast<int>(type); }

        friend bool operator==(const Results&, const Results&) = default;
    };
    using ResultType = Results::ResultType;

    // 32 MiB: far more text than any model takes, room for PDFs with pictures.
    static constexpr qint64 kDefaultMaximumBodyBytes = qint64{32} * 1024 * 1024;

    struct Environment {
        // Shared by every fetch; null gives each fetch a manager of its own.
        // Make one with makeNetworkAccessManager() so it is deleted safely.
        std::shared_ptr<QNetworkAccessManager> network{};
        // Scheme and host of the video service ("https://www.youtube.com");
        // tests point it at a loopback server.
        QString videoServiceOrigin{};
        // The longest silence of a transfer before it fails.
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};
        qint64 maximumBodyBytes = kDefaultMaximumBodyBytes;
        // Where parsing and file reading run; null is the global pool.
        QThreadPool* pool = nullptr;
    };

    // The real video service, a fresh network manager per fetch, the global pool.
    ContentDownloader();
    explicit ContentDownloader(Environment environment);

    // Fetches `url` and returns its title, cleaned text and kind; the errors are
    // listed at the top of this header.
    [[nodiscard]] QCoro::Task<Results> downloadAndClean(QUrl url) const;

    // The video identifier in a link to the video service (watch, embed, live,
    // short links and the privacy-enhanced domain), or none.
    [[nodiscard]] static std::optional<QString> videoIdentifier(const QUrl& url);

    [[nodiscard]] const Environment& environment() const { return m_environment; }

private:
    Environment m_environment;
};

// A network manager that is deleted on its own thread's event loop, after the
// signal that may still be running when its last user lets go of it.
[[nodiscard]] std::shared_ptr<QNetworkAccessManager> makeNetworkAccessManager();

} // namespace kavro
