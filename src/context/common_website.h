#pragma once

// The websites the classification rules know, each by its registrable domain
// (the domain under the public suffix, lower case): whether it is blocked
// (never worth a summary), which of its pages are articles, and the class an
// article on it implies.
//
// Two sites are no registrable domain: `max` is the host of that streaming
// service's web player, and `safariFavorites` the browser's favourites page;
// no domain lookup ever finds them.

#include "mediator/classification.h"

#include <QLatin1String>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace kavro {

enum class CommonWebsite {
    youtube,
    netflix,
    twitch,
    tiktok,
    disneyplus,
    hulu,
    max,
    wikipedia,
    wired,
    verge,
    techCrunch,
    theGradient,
    usaToday,
    washingtonTimes,
    wallStreetJournal,
    washingtonPost,
    msnbc,
    newYorkTimes,
    laTimes,
    foxNews,
    cnn,
    yahoo,
    bbc,
    espn,
    medium,
    amazon,
    newegg,
    ebay,
    aliexpress,
    facebook,
    instagram,
    twitter,
    reddit,
    linkedin,
    openai,
    weatherChannel,
    whatsapp,
    microsoft,
    imdb,
    safariFavorites,
    linear,
    supabase,
    paperspace,
    carbon,
    posthog,
    duckduckgo,
    google,
    bing,
    ecosia,
    yandex,
    discord,
    superhuman,
};

inline constexpr int kCommonWebsiteCount = 52;

// The site's registrable domain ("nytimes.com").
[[nodiscard]] QLatin1String rawValue(CommonWebsite website);
// The case name ("newYorkTimes"), as log lines show it.
[[nodiscard]] QLatin1String caseName(CommonWebsite website);
// The site whose raw value equals `domain` exactly (case-sensitive).
[[nodiscard]] std::optional<CommonWebsite> commonWebsite(QStringView domain);

// Sites whose pages are never offered for a summary.
[[nodiscard]] bool isBlocked(CommonWebsite website);
// Whether `url` is an article page of the site (see the table in the source).
// A URL without a host never is.
[[nodiscard]] bool isValidSubdirectory(CommonWebsite website, const QUrl& url);
// `reading` for the news and reference sites, `none` (keep the class) for the rest.
[[nodiscard]] Classification impliedClassification(CommonWebsite website);

// A URL's path components as a file-system path would list them: the root
// "/" first when the path has one, then each non-empty segment, decoded.
[[nodiscard]] QStringList pathComponents(const QUrl& url);

} // namespace kavro
