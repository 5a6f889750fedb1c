#pragma once

// The shell's own texts: log lines and the desktop settings it reads.

namespace kavro::ShellTexts {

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

} // namespace kavro::ShellTexts
