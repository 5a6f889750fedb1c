#pragma once

// Finds the registrable domain of a page address ("www.bbc.co.uk" gives
// "bbc.co.uk") through the public-suffix list, and remembers what it found
// for each address: a page that stays in front is looked up every few seconds.
//
// The memory is shared by every classification task and bounded: the least
// recently used addresses are forgotten first. Invalid addresses are never
// remembered: they are parsed afresh each time. All operations are
// thread-safe.
//
//   DomainExtractor extractor;
//   extractor.extractParsedHost(QUrl("https://news.bbc.co.uk/a")).registrableDomain;   // "bbc.co.uk"

#include "context/context_errors.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace kavro {

// What the public-suffix list says about a host.
struct ParsedHost {
    QString publicSuffix;                     // "co.uk"
    std::optional<QString> registrableDomain; // "bbc.co.uk"; none for a bare suffix

    bool operator==(const ParsedHost&) const = default;
    // As log lines show it.
    [[nodiscard]] QString description() const;
};

// The public-suffix list could not be loaded.
class PublicSuffixListError final : public Error {
public:
    PublicSuffixListError();
};

class PublicSuffixList;

class DomainExtractor final {
public:
    using DEError = kavro::DEError;

    static constexpr std::size_t kDefaultCapacity = 1024;

    explicit DomainExtractor(std::size_t capacity = kDefaultCapacity);
    ~DomainExtractor();
    DomainExtractor(const DomainExtractor&) = delete;
    DomainExtractor& operator=(const DomainExtractor&) = delete;

    // The parsed host of `url`'s host, also when it has no registrable domain.
    // Throws DEError (invalidHost: no host; failedToParseHost: the list gives
    // nothing) or PublicSuffixListError.
    [[nodiscard]] ParsedHost extractParsedHost(const QUrl& url);
    // The registrable domain of `url`'s host. Throws as above, and DEError
    // invalidDomain when the host has no registrable domain (which is then
    // not remembered).
    [[nodiscard]] QString extractDomainName(const QUrl& url);

    // How many addresses are remembered now.
    [[nodiscard]] std::size_t cacheSize() const;

private:
    struct Parsed {
        QString host;
        ParsedHost parsedHost;
    };
    // Parses without touching the cache.
    [[nodiscard]] Parsed parse(const QUrl& url);
    // Throws PublicSuffixListError.
    [[nodiscard]] std::shared_ptr<const PublicSuffixList> publicSuffixList();
    // A key of none (an invalid address) is never remembered.
    [[nodiscard]] std::optional<ParsedHost> cached(const std::optional<QString>& key);
    void remember(const std::optional<QString>& key, const ParsedHost& parsedHost);

    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::shared_ptr<const PublicSuffixList> m_publicSuffixList;
    // Most recently used first.
    std::list<std::pair<QString, ParsedHost>> m_entries;
    std::unordered_map<QString, std::list<std::pair<QString, ParsedHost>>::iterator> m_index;
};

} // namespace kavro
