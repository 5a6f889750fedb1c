#pragma once

// The character classes of JSON's grammar (RFC 8259), for the readers that
// scan stored JSON text by hand.

namespace kavro::json_characters {

constexpr bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

constexpr bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace kavro::json_characters
