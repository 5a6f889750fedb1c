#pragma once

// How users reach the people who make Kavro: shown in texts that ask the user
// to get in touch, and used where a fixed address of ours stands in for a lost one.

namespace kavro::MakerContacts {

inline constexpr char kSupportMailAddress[] = "support@kavro.app";
// Secure, fixed, ours.
inline constexpr char kWebsite[] = "https://kavro.app";

} // namespace kavro::MakerContacts
