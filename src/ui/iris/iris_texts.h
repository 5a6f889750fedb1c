#pragma once

// The Iris panel's own texts: what its views show, the lines they log and the
// analytics events they send. Texts the user reads are translated where shown
// (tr()); the constants here are the source texts.

namespace kavro::IrisTexts {

// The offer pill.
inline constexpr const char* createSummary = "Create Summary";

// The error view. The kind labels are shown upper-cased.
inline constexpr const char* oops = "Oops...";
inline constexpr const char* retry = "Retry";
inline constexpr const char* cancel = "Cancel";

// The close button, as announced to assistive technology.
inline constexpr const char* close = "Close";
inline constexpr const char* twoFactorKind = "2fa";
inline constexpr const char* summaryKind = "Summary";

// Log lines, each followed by the error.
inline constexpr const char* failedToCancelSummary = "Failed to cancel summary";
inline constexpr const char* failedToStartSummarization = "Failed to start summarization";
inline constexpr const char* failedToRestartSummary = "Failed to restart summary generation";

// Analytics.
inline constexpr const char* canceledLoadingEvent = "canceledLoading";
inline constexpr const char* canceledLoadingItemKey = "item";
inline constexpr const char* canceledLoadingItemSummary = "summary";
inline constexpr const char* dismissedSummaryEvent = "dismissedSummary";
inline constexpr const char* dismissedSummarySiteKey = "site";

} // namespace kavro::IrisTexts
