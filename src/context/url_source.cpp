#include "context/url_source.h"

#include <array>

namespace kavro {

namespace {

struct SourceRow {
    URLSource source;
    QLatin1String bundleIdentifier;
    std::optional<QLatin1String> scriptName;
};

constexpr std::array kSources{
    SourceRow{URLSource::safari, QLatin1String("com.apple.Safari"), QLatin1String("Safari")},
    SourceRow{URLSource::chrome, QLatin1String("com.google.Chrome"), QLatin1String("Chrome")},
    SourceRow{URLSource::arc, QLatin1String("company.thebrowser.Browser"), QLatin1String("Arc")},
    SourceRow{URLSource::brave, QLatin1String("com.brave.Browser"), QLatin1String("Brave")},
    SourceRow{URLSource::edge, QLatin1String("com.microsoft.edgemac"), QLatin1String("Microsoft Edge")},
    SourceRow{URLSource::opera, QLatin1String("com.operasoftware.Opera"), QLatin1String("Opera")},
    SourceRow{URLSource::vivaldi, QLatin1String("com.vivaldi.Vivaldi"), QLatin1String("Vivaldi")},
    SourceRow{URLSource::firefox, QLatin1String("org.mozilla.firefox"), std::nullopt},
    SourceRow{URLSource::preview, QLatin1String("com.apple.Preview"), std::nullopt},
};

constexpr std::array kAllSources{
    URLSource::safari, URLSource::chrome,  URLSource::arc,     URLSource::brave,   URLSource::edge,
    URLSource::opera,  URLSource::vivaldi, URLSource::firefox, URLSource::preview,
};

const SourceRow& row(URLSource source) {
    return kSources.at(static_cast<std::size_t>(source));
}

} // namespace

std::span<const URLSource> allURLSources() {
    return kAllSources;
}

QLatin1String bundleIdentifier(URLSource source) {
    return row(source).bundleIdentifier;
}

std::optional<URLSource> urlSource(QStringView bundleIdentifier) {
    for (const auto& candidate : kSources) {
        if (bundleIdentifier.compare(candidate.bundleIdentifier, Qt::CaseSensitive) == 0)
            return candidate.source;
    }
    return std::nullopt;
}

std::optional<QLatin1String> scriptName(URLSource source) {
    return row(source).scriptName;
}

} // namespace kavro
