#pragma once

// The exact texts of the foundation module: its log lines.

namespace kavro::FoundationTexts {

// Followed by the log file's path and the reason; said on stderr and at level 2.
inline constexpr char kLogFileUnavailable[] = "Unable to open the log file";

} // namespace kavro::FoundationTexts
