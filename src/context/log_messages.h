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

// Workspace monitor
inline constexpr QLatin1String initializingWorkspaceMonitor{"Initializing the workspace monitor"}; // level 5
inline constexpr QLatin1String finishedInitializingWorkspace{
    "Finished initializing the workspace"}; // level 4
// The source test (is the front window private?): start and success at level
// 5, time-out at level 1.
inline constexpr QLatin1String runningAppleScript{"Running apple script"};
inline constexpr QLatin1String doneRunningAppleScript{"Done running apple script for source validation"};
inline constexpr QLatin1String appleScriptTimedOut{"Running Apple Script Timed Out for source validation"};
// The current address: start at level 5, success at level 4 followed by the
// address, time-out at level 1.
inline constexpr QLatin1String retrievingURL{"Retrieving URL"};
inline constexpr QLatin1String doneRetrievingURL{"Done retrieving URL"};
inline constexpr QLatin1String retrievingURLTimedOut{"Retrieving URL Timed Out"};
// Level 5, followed by the scheme ("ftp", "chrome"; "none" without one).
inline constexpr QLatin1String rejectedURLScheme{"Rejected current URL with unsupported scheme"};

inline constexpr int kScanFailureLevel = 6;
inline constexpr int kCycleLevel = 2;
inline constexpr int kTimeoutLevel = 2;
inline constexpr int kObserverFailureLevel = 1;
inline constexpr int kMissingApplicationLevel = 2;
inline constexpr int kDefaultLevel = 3;
inline constexpr int kWorkspaceDetailLevel = 5;
inline constexpr int kWorkspaceCompletionLevel = 4;
inline constexpr int kWorkspaceTimeoutLevel = 1;

} // namespace kavro::ContextLog

namespace kavro::ContextErrorText {

// AccessibilityClient::ACError; the observer's is followed by the platform's result.
inline constexpr QLatin1String observerError{"Failed to create observer "};
inline constexpr QLatin1String noCurrentApp{"No Current App"};
inline constexpr QLatin1String underScanInterval{"Under minimum scan interval"};
inline constexpr QLatin1String observerCreated{"Observer already created"};

} // namespace kavro::ContextErrorText
