#pragma once

// The applications whose current page Kavro can read: seven browsers, Firefox
// and the PDF viewer, each known by its application identifier.

#include <QLatin1String>
#include <QStringView>

#include <optional>
#include <span>

namespace kavro {

enum class URLSource { safari, chrome, arc, brave, edge, opera, vivaldi, firefox, preview };

// Every source once, in the order above.
[[nodiscard]] std::span<const URLSource> allURLSources();

// The application identifier ("com.google.Chrome").
[[nodiscard]] QLatin1String bundleIdentifier(URLSource source);

// The source whose identifier equals `bundleIdentifier` exactly (case
// included); none for any other identifier, the empty one included.
[[nodiscard]] std::optional<URLSource> urlSource(QStringView bundleIdentifier);

// The name the scripts address the application by ("Chrome",
// "Microsoft Edge"); none for Firefox and the PDF viewer, which are not
// addressed by name.
[[nodiscard]] std::optional<QLatin1String> scriptName(URLSource source);

} // namespace kavro
