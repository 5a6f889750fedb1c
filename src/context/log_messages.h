#pragma once

// The exact log lines of the screen-context module, and the texts of its
// errors. Log readers and tests depend on them.

#include <QLatin1String>

namespace kavro::ContextLog {

// Accessibility client
inline constexpr QLatin1String hasNotAskedForAccessibility{
    "Has not asked for accessibility yet."}; // default level
inline constexpr QLatin1String failedToGetAccessibilityContent{
    "Failed to get accessibility content"}; // level 6, + error
inline constexpr QLatin1String foundCyclicalElement{
    "Found cyclical element, leaving screen search"}; // level 2, + dump
inline constexpr QLatin1String itemCollectionTimeout{
    "Returning from item collection because of timeout"}; // level 2
inline constexpr QLatin1String textCollectionTimeout{
    "Returning from text collection because of timeout"};                            // level 2
inline constexpr QLatin1String failedToCreateObserver{"Failed to create observer:"}; // level 1, + error
inline constexpr QLatin1String unableToRetrieveActivatedApplication{
    "Unable to retrieve activated application"}; // 2
// Default level; followed by the application's name, or "App (" pid ")".
inline constexpr QLatin1String removingObserverFrom{"Removing observer from "};

inline constexpr int kScanFailureLevel = 6;
inline constexpr int kCycleLevel = 2;
inline constexpr int kTimeoutLevel = 2;
inline constexpr int kObserverFailureLevel = 1;
inline constexpr int kMissingApplicationLevel = 2;
inline constexpr int kDefaultLevel = 3;

} // namespace kavro::ContextLog

namespace kavro::ContextErrorText {

// AccessibilityClient::ACError; the observer's is followed by the platform's result.
inline constexpr QLatin1String observerError{"Failed to create observer "};
inline constexpr QLatin1String noCurrentApp{"No Current App"};
inline constexpr QLatin1String underScanInterval{"Under minimum scan interval"};
inline constexpr QLatin1String observerCreated{"Observer already created"};

} // namespace kavro::ContextErrorText
