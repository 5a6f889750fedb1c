#include "context/common_website.h"

#include <QRegularExpression>
#include <QStringList>

#include <array>

namespace kavro {

namespace {

struct WebsiteRow {
    QLatin1String caseName;
    QLatin1String rawValue;
    bool blocked;
};

// In the enumeration's order.
constexpr std::array<WebsiteRow, kCommonWebsiteCount> kWebsites{{
    {QLatin1String("youtube"), QLatin1String("youtube.com"), false},
    {QLatin1String("netflix"), QLatin1String("netflix.com"), true},
    {QLatin1String("twitch"), QLatin1String("twitch.tv"), true},
    {QLatin1String("tiktok"), QLatin1String("tiktok.com"), true},
    {QLatin1String("disneyplus"), QLatin1String("disneyplus.com"), true},
    {QLatin1String("hulu"), QLatin1String("hulu.com"), true},
    {QLatin1String("max"), QLatin1String("play.max.com"), true},
    {QLatin1String("wikipedia"), QLatin1String("wikipedia.org"), false},
    {QLatin1String("wired"), QLatin1String("wired.com"), false},
    {QLatin1String("verge"), QLatin1String("theverge.com"), false},
    {QLatin1String("techCrunch"), QLatin1String("techcrunch.com"), false},
    {QLatin1String("theGradient"), QLatin1String("thegradient.pub"), false},
    {QLatin1String("usaToday"), QLatin1String("usatoday.com"), false},
    {QLatin1String("washingtonTimes"), QLatin1String("washingtontimes.com"), false},
    {QLatin1String("wallStreetJournal"), QLatin1String("wsj.com"), false},
    {QLatin1String("washingtonPost"), QLatin1String("washingtonpost.com"), false},
    {QLatin1String("msnbc"), QLatin1String("msnbc.com"), false},
    {QLatin1String("newYorkTimes"), QLatin1String("nytimes.com"), false},
    {QLatin1String("laTimes"), QLatin1String("latimes.com"), false},
    {QLatin1String("foxNews"), QLatin1String("foxnews.com"), false},
    {QLatin1String("cnn"), QLatin1String("cnn.com"), false},
    {QLatin1String("yahoo"), QLatin1String("yahoo.com"), false},
    {QLatin1String("bbc"), QLatin1String("bbc.com"), false},
    {QLatin1String("espn"), QLatin1String("espn.com"), false},
    {QLatin1String("medium"), QLatin1String("medium.com"), false},
    {QLatin1String("amazon"), QLatin1String("amazon.com"), true},
    {QLatin1String("newegg"), QLatin1String("newegg.com"), true},
    {QLatin1String("ebay"), QLatin1String("ebay.com"), true},
    {QLatin1String("aliexpress"), QLatin1String("aliexpress.com"), true},
    {QLatin1String("facebook"), QLatin1String("facebook.com"), true},
    {QLatin1String("instagram"), QLatin1String("instagram.com"), true},
    {QLatin1String("twitter"), QLatin1String("twitter.com"), true},
    {QLatin1String("reddit"), QLatin1String("reddit.com"), true},
    {QLatin1String("linkedin"), QLatin1String("linkedin.com"), true},
    {QLatin1String("openai"), QLatin1String("openai.com"), true},
    {QLatin1String("weatherChannel"), QLatin1String("weather.com"), true},
    {QLatin1String("whatsapp"), QLatin1String("whatsapp.com"), true},
    {QLatin1String("microsoft"), QLatin1String("microsoft.com"), true},
    {QLatin1String("imdb"), QLatin1String("imdb.com"), true},
    {QLatin1String("safariFavorites"), QLatin1String("favorites://"), true},
    {QLatin1String("linear"), QLatin1String("linear.app"), true},
    {QLatin1String("supabase"), QLatin1String("supabase.com"), true},
    {QLatin1String("paperspace"), QLatin1String("paperspace.com"), true},
    {QLatin1String("carbon"), QLatin1String("carbon.ai"), true},
    {QLatin1String("posthog"), QLatin1String("posthog.com"), true},
    {QLatin1String("duckduckgo"), QLatin1String("duckduckgo.com"), true},
    {QLatin1String("google"), QLatin1String("google.com"), false},
    {QLatin1String("bing"), QLatin1String("bing.com"), true},
    {QLatin1String("ecosia"), QLatin1String("ecosia.org"), true},
    {QLatin1String("yandex"), QLatin1String("yandex.com"), true},
    {QLatin1String("discord"), QLatin1String("discord.com"), true},
    {QLatin1String("superhuman"), QLatin1String("superhuman.com"), true},
}};

const WebsiteRow& row(CommonWebsite website) {
    return kWebsites[static_cast<std::size_t>(website)];
}

// The path segment after the root at `index` (0: the first segment), if any.
std::optional<QString> segment(const QStringList& components, qsizetype index) {
    const qsizetype position = index + 1; // after the root
    if (components.isEmpty() || components.front() != u'/' || position >= components.size())
        return std::nullopt;
    return components[position];
}

bool isFourDigits(const std::optional<QString>& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}$"));
    return text && pattern.match(*text).hasMatch();
}

bool isDigits(const std::optional<QString>& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+$"));
    return text && pattern.match(*text).hasMatch();
}

} // namespace

QLatin1String rawValue(CommonWebsite website) {
    return row(website).rawValue;
}

QLatin1String caseName(CommonWebsite website) {
    return row(website).caseName;
}

std::optional<CommonWebsite> commonWebsite(QStringView domain) {
    for (std::size_t i = 0; i < kWebsites.size(); ++i) {
        if (domain == kWebsites[i].rawValue)
            return static_cast<CommonWebsite>(i);
    }
    return std::nullopt;
}

bool isBlocked(CommonWebsite website) {
    return row(website).blocked;
}

QStringList pathComponents(const QUrl& url) {
    const QString path = url.path(QUrl::FullyDecoded);
    QStringList components;
    if (path.startsWith(u'/'))
        components.append(QStringLiteral("/"));
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts))
        components.append(part);
    return components;
}

bool isValidSubdirectory(CommonWebsite website, const QUrl& url) {
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty())
        return false;
    const QStringList components = pathComponents(url);
    const auto contains = [&](const char* word) { return components.contains(QLatin1String(word)); };
    const auto first = segment(components, 0);

    switch (website) {
    case CommonWebsite::youtube:
        return contains("watch") && !host.contains(QLatin1String("music"));
    case CommonWebsite::wikipedia:
        return contains("wiki");
    case CommonWebsite::wired:
    case CommonWebsite::usaToday:
    case CommonWebsite::laTimes:
    case CommonWebsite::espn:
        return contains("story");
    case CommonWebsite::verge:
        return isDigits(first) || first == QStringLiteral("c");
    case CommonWebsite::techCrunch:
    case CommonWebsite::cnn:
        return isFourDigits(first);
    case CommonWebsite::theGradient:
        return first && !QStringList{"tag", "about", "write", "support"}.contains(*first);
    case CommonWebsite::washingtonTimes:
        return contains("news");
    case CommonWebsite::washingtonPost:
        return isFourDigits(segment(components, 1));
    case CommonWebsite::newYorkTimes:
        return isFourDigits(first) || first == QStringLiteral("live");
    case CommonWebsite::bbc:
        return contains("news") || contains("article");
    case CommonWebsite::google:
        return host.contains(QLatin1String("developers"));
    case CommonWebsite::wallStreetJournal:
    case CommonWebsite::msnbc:
    case CommonWebsite::foxNews:
    case CommonWebsite::yahoo:
    case CommonWebsite::medium:
        return true;
    default:
        // Blocked sites: decided before any path is looked at.
        return true;
    }
}

Classification impliedClassification(CommonWebsite website) {
    switch (website) {
    case CommonWebsite::youtube:
    case CommonWebsite::wikipedia:
    case CommonWebsite::wired:
    case CommonWebsite::verge:
    case CommonWebsite::techCrunch:
    case CommonWebsite::theGradient:
    case CommonWebsite::usaToday:
    case CommonWebsite::washingtonTimes:
    case CommonWebsite::wallStreetJournal:
    case CommonWebsite::washingtonPost:
    case CommonWebsite::msnbc:
    case CommonWebsite::newYorkTimes:
    case CommonWebsite::laTimes:
    case CommonWebsite::foxNews:
    case CommonWebsite::cnn:
        return Classification::reading;
    default:
        return Classification::none;
    }
}

} // namespace kavro
