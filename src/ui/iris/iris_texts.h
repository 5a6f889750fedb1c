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
// Where the failure can be mended: the settings, opened at "Language Model"
// (the panel's 300 points hold no longer label at the large text size).
inline constexpr const char* openModelSettings = "Open Settings";
// The close button, as announced to assistive technology.
inline constexpr const char* close = "Close";
inline constexpr const char* twoFactorKind = "2fa";
inline constexpr const char* summaryKind = "Summary";

// The finished summary. "Min Saved" follows the number; both header texts show upper-cased.
inline constexpr const char* summaryHeader = "Summary";
inline constexpr const char* minutesSaved = "%1 Min Saved";
inline constexpr const char* restart = "Restart";
inline constexpr const char* chat = "Chat";
inline constexpr const char* deleteSummary = "Delete";

// The meeting prompt.
inline constexpr const char* recordMeetingNotes = "Record meeting notes?";
inline constexpr const char* recordAndTranscribe = "Kavro will record and transcribe your audio";
inline constexpr const char* recordAudio = "Record Audio";
inline constexpr const char* dontRecordAudio = "Don't Record Audio";

// The recording notice.
inline constexpr const char* recordingMeetingNotes = "Kavro is recording meeting notes";

// Log lines, each followed by the error.
inline constexpr const char* failedToCancelSummary = "Failed to cancel summary";
inline constexpr const char* failedToStartSummarization = "Failed to start summarization";
inline constexpr const char* failedToRestartSummary = "Failed to restart summary generation";
inline constexpr const char* failedToStartMeeting = "Failed to start meeting";
inline constexpr const char* failedToStopMeeting = "Failed to stop meeting";
inline constexpr const char* failedToConfirmRecording = "Failed to confirm recording";
inline constexpr const char* failedToDeleteSummary = "Failed to delete summary";
inline constexpr const char* failedToLoadSummary = "Failed to load the summary for its chat";
// Logged alone, without the error.
inline constexpr const char* failedToSaveSummary = "Failed to save summary";

// Analytics.
inline constexpr const char* canceledLoadingEvent = "canceledLoading";
inline constexpr const char* canceledLoadingItemKey = "item";
inline constexpr const char* canceledLoadingItemSummary = "summary";
inline constexpr const char* dismissedSummaryEvent = "dismissedSummary";
inline constexpr const char* dismissedSummarySiteKey = "site";

} // namespace kavro::IrisTexts
