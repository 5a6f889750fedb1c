#include "context/domain_extractor.h"

#include "context/context_texts.h"
#include "foundation/log.h"
#include "foundation/shared_library.h"

#include <libpsl.h>

namespace kavro {

namespace {

// libpsl, loaded with the first address parsed rather than by every start
// (with the two libraries it brings); the functions stay valid once resolved.
struct PslLibrary {
    decltype(&::psl_latest) latest = nullptr;
    decltype(&::psl_free) free = nullptr;
    decltype(&::psl_unregistrable_domain) unregistrableDomain = nullptr;
    decltype(&::psl_registrable_domain) registrableDomain = nullptr;

    PslLibrary() {
        const SharedLibrary library("libpsl.so.5");
        library.resolve(latest, "psl_latest");
        library.resolve(free, "psl_free");
        library.resolve(unregistrableDomain, "psl_unregistrable_domain");
        library.resolve(registrableDomain, "psl_registrable_domain");
    }
};

// Throws PublicSuffixListError while the library is missing.
const PslLibrary& psl() {
    try {
        static const PslLibrary library;
        return library;
    } catch (const SharedLibraryError& error) {
        KLOG(LogLevel::kRecoverable, error);
        throw PublicSuffixListError();
    }
}

} // namespace

// One loaded public-suffix list, freed when done. Queries only read it, so
// several threads may ask at once.
class PublicSuffixList final {
public:
    PublicSuffixList()
        : m_psl(psl())
        , m_list(m_psl.latest(nullptr)) {
        if (m_list == nullptr)
            throw PublicSuffixListError();
    }
    ~PublicSuffixList() { m_psl.free(m_list); }
    PublicSuffixList(const PublicSuffixList&) = delete;
    PublicSuffixList& operator=(const PublicSuffixList&) = delete;

    // Nothing when the list has no suffix for `host`.
    [[nodiscard]] std::optional<ParsedHost> parse(const QString& host) const {
        const QByteArray utf8 = host.toUtf8();
        const char* suffix = m_psl.unregistrableDomain(m_list, utf8.constData());
        if (suffix == nullptr || *suffix == '\0')
            return std::nullopt;
        ParsedHost parsed{QString::fromUtf8(suffix), std::nullopt};
        if (const char* domain = m_psl.registrableDomain(m_list, utf8.constData()))
            parsed.registrableDomain = QString::fromUtf8(domain);
        return parsed;
    }

private:
    const PslLibrary& m_psl;
    psl_ctx_t* m_list;
};

namespace {

// None for an address that is not valid: its text is empty whatever was
// written, so all such addresses would share one entry. They are parsed
// afresh every time instead.
std::optional<QString> cacheKey(const QUrl& url) {
    if (!url.isValid())
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

QString ParsedHost::description() const {
    return QStringLiteral("ParsedHost(publicSuffix: %1, domain: %2)")
        .arg(publicSuffix, registrableDomain.value_or(QStringLiteral("none")));
}

PublicSuffixListError::PublicSuffixListError()
    : Error(QStringLiteral("The public suffix list could not be loaded")) {}

DomainExtractor::DomainExtractor(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1)) {}

DomainExtractor::~DomainExtractor() = default;

std::shared_ptr<const PublicSuffixList> DomainExtractor::publicSuffixList() {
    const std::lock_guard lock(m_mutex);
    // Loaded on first use and kept: every new address would otherwise read the
    // whole list again. A list that fails to load is tried again next time.
    if (!m_publicSuffixList)
        m_publicSuffixList = std::make_shared<const PublicSuffixList>();
    return m_publicSuffixList;
}

DomainExtractor::Parsed DomainExtractor::parse(const QUrl& url) {
    const QString host = url.host(QUrl::FullyEncoded);
    if (host.isEmpty())
        throw DEError(DEErrorCase::invalidHost);
    auto parsed = publicSuffixList()->parse(host);
    if (!parsed)
        throw DEError(DEErrorCase::failedToParseHost, host);
    return {host, std::move(*parsed)};
}

ParsedHost DomainExtractor::extractParsedHost(const QUrl& url) {
    KLOG(ContextTexts::kExtractingLevel, ContextTexts::extractingDomainName, url);
    const std::optional<QString> key = cacheKey(url);
    if (auto hit = cached(key)) {
        KLOG(ContextTexts::kExtractedLevel, ContextTexts::pulledParsedHostFromCache + hit->description());
        return *hit;
    }
    const Parsed parsed = parse(url);
    remember(key, parsed.parsedHost);
    KLOG(ContextTexts::kExtractedLevel, ContextTexts::extractedParsedHostDetails + key.value_or(QString()) +
                                            ContextTexts::hostPart + parsed.host +
                                            ContextTexts::parsedHostPart + parsed.parsedHost.description());
    return parsed.parsedHost;
}

QString DomainExtractor::extractDomainName(const QUrl& url) {
    KLOG(ContextTexts::kExtractingLevel, ContextTexts::extractingDomainName, url);
    const std::optional<QString> key = cacheKey(url);
    if (auto hit = cached(key)) {
        if (!hit->registrableDomain)
            throw DEError(DEErrorCase::invalidDomain);
        KLOG(ContextTexts::kExtractedLevel, ContextTexts::pulledDomainFromCache + *hit->registrableDomain);
        return *hit->registrableDomain;
    }
    const Parsed parsed = parse(url);
    if (!parsed.parsedHost.registrableDomain)
        throw DEError(DEErrorCase::invalidDomain, parsed.host);
    const QString domain = *parsed.parsedHost.registrableDomain;
    remember(key, parsed.parsedHost);
    KLOG(ContextTexts::kExtractedLevel, ContextTexts::extractedDetails + key.value_or(QString()) +
                                            ContextTexts::hostPart + parsed.host +
                                            ContextTexts::parsedHostPart + parsed.parsedHost.description() +
                                            ContextTexts::domainPart + domain);
    return domain;
}

std::size_t DomainExtractor::cacheSize() const {
    const std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::optional<ParsedHost> DomainExtractor::cached(const std::optional<QString>& key) {
    if (!key)
        return std::nullopt;
    const std::lock_guard lock(m_mutex);
    const auto found = m_index.find(*key);
    if (found == m_index.end())
        return std::nullopt;
    m_entries.splice(m_entries.begin(), m_entries, found->second);
    return found->second->second;
}

void DomainExtractor::remember(const std::optional<QString>& key, const ParsedHost& parsedHost) {
    if (!key)
        return;
    const std::lock_guard lock(m_mutex);
    if (const auto found = m_index.find(*key); found != m_index.end()) {
        // Another task parsed the same address meanwhile.
        found->second->second = parsedHost;
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return;
    }
    m_entries.emplace_front(*key, parsedHost);
    m_index.emplace(*key, m_entries.begin());
    if (m_entries.size() > m_capacity) {
        m_index.erase(m_entries.back().first);
        m_entries.pop_back();
    }
}

} // namespace kavro
