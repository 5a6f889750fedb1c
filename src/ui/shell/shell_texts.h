#pragma once

// The shell's own texts: log lines, the desktop settings it reads, and the
// lines that say why a model failed, which the Iris panel and the chats show.

namespace kavro::ShellTexts {

// Why a request to a language model failed and what to do (failure_cause.h).
inline constexpr const char* causeKeyRefused =
    "The model service refused Kavro's API key. Check the key in Settings, under Language Model, then retry.";
inline constexpr const char* causeUnreachable =
    "The model server could not be reached. Check your connection, or the server in Settings, under Language "
    "Model, then retry.";
// The server was reached and kept the answer back past the time-out.
inline constexpr const char* causeTooSlow =
    "The model server took too long to answer. Retry, or choose another model or server in Settings, under "
    "Language Model.";
inline constexpr const char* causeCutOff =
    "The answer was cut off: the model server stopped sending it before it was complete. Retry.";
// %1: the HTTP status, 500 to 599.
inline constexpr const char* causeServerFailed =
    "The model server failed (HTTP status %1). Retry in a moment, or choose another model.";
inline constexpr const char* causeEmptyAnswer =
    "The model answered nothing Kavro could use. Retry, or choose another model.";
// A meeting kept without a summary whose transcript file is gone.
inline constexpr const char* causeTranscriptMissing =
    "Its transcript is missing: the file was moved or deleted. Put it back where it was, then retry.";

// Panel manager.
inline constexpr const char* invalidatingPanelShadow = "Invalidating Panel Shadow";
inline constexpr const char* screenResolutionChanged = "Screen Resolution Changed";

// Appearance manager.
inline constexpr const char* retrievingAverageColor = "Retrieving Average Color...";
inline constexpr const char* failedToGetAverageColor = "Failed to get average color";
inline constexpr const char* gotAverageColor = "Got average color";
inline constexpr const char* noDesktopPicture =
    "No desktop picture found: the desktop colour keeps its initial value";
inline constexpr const char* displayNotAvailable =
    "[CORNER_HELPER]: Failed to build screenshot configuration: Display not available";

// Assets: + the name and a full stop.
inline constexpr const char* unableToLoadColorAsset = "Unable to load color asset named ";
inline constexpr const char* unableToLoadImageAsset = "Unable to load image asset named ";

// Video player: + the clip's name (and the player's reason); each logged once per view.
inline constexpr const char* noVideoClip = "No video clip named";
inline constexpr const char* videoClipUnplayable = "Video clip could not be played:";

// Analytics events and their properties.
inline constexpr const char* savedDocumentEvent = "savedDocument";
inline constexpr const char* interactedWithChatEvent = "interactedWithChat";
inline constexpr const char* dismissedSummaryEvent = "dismissedSummary";
inline constexpr const char* minutesSavedProperty = "minutesSaved";
inline constexpr const char* summaryTypeProperty = "summaryType";
inline constexpr const char* locationProperty = "location";
inline constexpr const char* chatCountProperty = "chatCount";
inline constexpr const char* siteProperty = "site";

} // namespace kavro::ShellTexts
