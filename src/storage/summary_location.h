#pragma once

// Where a summary's source lives: a web address, an application, or nowhere.
//
// JSON form: an object with exactly one key naming the case:
//   {"url":{"_0":"https:\/\/example.com"}}   {"app":{}}   {"none":{}}

#include "storage/data_expressible_value.h"

#include <QUrl>

namespace kavro {

class SummaryLocation final {
public:
    enum class Case { url, app, none };

    [[nodiscard]] static SummaryLocation fromUrl(QUrl url) {
        return SummaryLocation(Case::url, std::move(url));
    }
    [[nodiscard]] static SummaryLocation app() { return SummaryLocation(Case::app, {}); }
    [[nodiscard]] static SummaryLocation none() { return SummaryLocation(Case::none, {}); }

    [[nodiscard]] Case locationCase() const { return m_case; }
    // The address of a `url` location; empty otherwise.
    [[nodiscard]] const QUrl& url() const { return m_url; }

    // Same case, and for `url` the same address.
    friend bool operator==(const SummaryLocation& a, const SummaryLocation& b) {
        return a.m_case == b.m_case && (a.m_case != Case::url || a.m_url == b.m_url);
    }

private:
    SummaryLocation(Case locationCase, QUrl url)
        : m_case(locationCase)
        , m_url(std::move(url)) {}

    Case m_case;
    QUrl m_url;
};

// An object whose known keys are not exactly one of "url", "app" and "none"
// fails with a type mismatch: "Invalid number of keys found, expected one.".
template <>
struct JsonCodec<SummaryLocation> {
    static void write(JsonStreamWriter& writer, const SummaryLocation& location);
    static SummaryLocation read(JsonStreamReader& reader);
};

} // namespace kavro
