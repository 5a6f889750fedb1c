#pragma once

// The Open Graph metadata of a web page (its "og:" meta properties), for the
// link previews the summary views and search results show.
//
//   const OpenGraphMetadata meta = co_await OpenGraphFetcher::fetch(network, url, "facebookexternalhit/1.1");
//   meta.value("title"), meta.value("image")
//
// The map's keys are the property names of kOpenGraphProperties, without the
// "og:" prefix; a page's other properties are not kept, and when a page
// repeats a property its first occurrence wins. "image", "image:url" and
// "image:secure_url" are resolved against the page's address and kept only
// when they are http or https addresses, so a preview never loads a picture
// from a local file or an unexpected scheme.
//
// fetch() downloads with the limits of WebBodyFetcher (http and https only,
// redirects never downgraded, 60 s of silence at most) and a cap on the body,
// and fails on a transport error, a status outside 200–299, a reply that is
// not HTML and a body over the cap. Thread contract: a coroutine on the thread
// of `network`; parse() is pure and safe on any thread.

#include "foundation/kavro_error.h"

#include <QCoro/QCoroTask>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <array>
#include <memory>
#include <string_view>

class QNetworkAccessManager;

namespace kavro {

using OpenGraphMetadata = QMap<QString, QString>;

inline constexpr std::array<std::string_view, 48> kOpenGraphProperties{
    "title",
    "type",
    "image",
    "url",
    "audio",
    "description",
    "determiner",
    "locale",
    "locale:alternate",
    "site_name",
    "video",
    "image:url",
    "image:secure_url",
    "image:type",
    "image:width",
    "image:height",
    "music:duration",
    "music:album",
    "music:album:disc",
    "music:album:track",
    "music:musician",
    "music:song",
    "music:song:disc",
    "music:song:track",
    "music:release_date",
    "music:creator",
    "video:actor",
    "video:actor:role",
    "video:director",
    "video:writer",
    "video:duration",
    "video:releaseDate",
    "video:tag",
    "video:series",
    "article:published_time",
    "article:modified_time",
    "article:expiration_time",
    "article:author",
    "article:section",
    "article:tag",
    "book:author",
    "book:isbn",
    "book:release_date",
    "book:tag",
    "profile:first_name",
    "profile:last_name",
    "profile:username",
    "profile:gender",
};

// Whether `name` is one of kOpenGraphProperties.
[[nodiscard]] bool isOpenGraphProperty(const QString& name);

// The page could not be fetched as a page with metadata.
class OpenGraphError final : public Error {
public:
    using Error::Error;
    [[nodiscard]] QString domain() const override { return QStringLiteral("OpenGraph"); }
};

class OpenGraphFetcher final {
public:
    // Metadata lives in the page's head; no real page needs more than this.
    static constexpr qint64 kMaximumBodyBytes = qint64{2} * 1024 * 1024;

    // The metadata of the page at `url`, requested with `userAgent` as its
    // User-Agent. Throws OpenGraphError for a status outside 200–299 or a reply
    // that is not HTML, and the download's errors (CDError, NetworkError).
    [[nodiscard]] static QCoro::Task<OpenGraphMetadata> fetch(std::shared_ptr<QNetworkAccessManager> network,
                                                              QUrl url, QByteArray userAgent);

    // The metadata in `html`, image addresses resolved against `pageURL`.
    [[nodiscard]] static OpenGraphMetadata parse(const QByteArray& html, const QUrl& pageURL);
};

} // namespace kavro
