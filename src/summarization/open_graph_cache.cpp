#include "summarization/open_graph_cache.h"

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "summarization/summarization_texts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

namespace kavro {

namespace {

struct Decoded {
    QHash<QString, OpenGraphMetadata> entries;
    std::vector<QString> order;
};

// Throws Error with the reason when `bytes` is not a cache file.
Decoded decode(const QByteArray& bytes) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw Error(parseError.errorString());
    if (!document.isArray())
        throw Error(QStringLiteral("The cache is not an array."));
    const QJsonArray pages = document.array();
    if (pages.size() % 2 != 0)
        throw Error(QStringLiteral("The cache holds an odd number of elements."));

    Decoded decoded;
    for (qsizetype i = 0; i < pages.size(); i += 2) {
        if (!pages[i].isString() || !pages[i + 1].isArray())
            throw Error(QStringLiteral("A cached page is not an address and its properties."));
        const QUrl url(pages[i].toString(), QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            throw Error(QStringLiteral("A cached address is not an address: ") + pages[i].toString());
        const QJsonArray properties = pages[i + 1].toArray();
        if (properties.size() % 2 != 0)
            throw Error(QStringLiteral("A cached page holds an odd number of elements."));
        OpenGraphMetadata metadata;
        for (qsizetype j = 0; j < properties.size(); j += 2) {
            if (!properties[j].isString() || !properties[j + 1].isString())
                throw Error(QStringLiteral("A cached property is not text."));
            const QString name = properties[j].toString();
            if (!isOpenGraphProperty(name))
                throw Error(QStringLiteral("Unknown Open Graph property: ") + name);
            metadata.insert(name, properties[j + 1].toString());
        }
        const QString key = url.toString(QUrl::FullyEncoded);
        if (!decoded.entries.contains(key))
            decoded.order.push_back(key);
        decoded.entries.insert(key, std::move(metadata));
    }
    return decoded;
}

} // namespace

OpenGraphCache::OpenGraphCache(std::function<QString()> location, qsizetype maximumEntries)
    : m_location(location ? std::move(location) : std::function<QString()>(&Utilities::openGraphCacheURL))
    , m_maximumEntries(std::max<qsizetype>(1, maximumEntries)) {
    loadCache();
}

QString OpenGraphCache::key(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

std::optional<OpenGraphMetadata> OpenGraphCache::lookup(const QUrl& url) const {
    const auto found = m_entries.constFind(key(url));
    if (found == m_entries.constEnd())
        return std::nullopt;
    return found.value();
}

void OpenGraphCache::store(const QUrl& url, OpenGraphMetadata metadata) {
    const QString k = key(url);
    if (m_entries.contains(k))
        std::erase(m_order, k);
    m_entries.insert(k, std::move(metadata));
    m_order.push_back(k);
    while (static_cast<qsizetype>(m_order.size()) > m_maximumEntries) {
        m_entries.remove(m_order.front());
        m_order.erase(m_order.begin());
    }
    saveCache();
}

QByteArray OpenGraphCache::encoded() const {
    QJsonArray pages;
    for (const QString& k : m_order) {
        pages.append(k);
        QJsonArray properties;
        const OpenGraphMetadata& metadata = m_entries.value(k);
        for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
            properties.append(it.key());
            properties.append(it.value());
        }
        pages.append(properties);
    }
    QByteArray bytes = QJsonDocument(pages).toJson(QJsonDocument::Compact);
    // Compact JSON has "/" only inside strings, where both forms mean the same.
    bytes.replace("/", "\\/");
    return bytes;
}

void OpenGraphCache::loadCache() {
    try {
        QFile file(m_location());
        if (!file.open(QIODevice::ReadOnly))
            throw Error(file.errorString());
        Decoded decoded = decode(file.readAll());
        m_entries = std::move(decoded.entries);
        m_order = std::move(decoded.order);
        while (static_cast<qsizetype>(m_order.size()) > m_maximumEntries) {
            m_entries.remove(m_order.front());
            m_order.erase(m_order.begin());
        }
    } catch (const std::exception& error) {
        KLOG(LogLevel::kRecoverable, SummarizationTexts::kUnableToLoadOpenGraphCache, error.what());
    }
}

void OpenGraphCache::saveCache() const {
    try {
        QSaveFile file(m_location());
        if (!file.open(QIODevice::WriteOnly) || !Utilities::restrictToOwner(file))
            throw Error(file.errorString());
        const QByteArray bytes = encoded();
        if (file.write(bytes) != bytes.size() || !file.commit())
            throw Error(file.errorString());
    } catch (const std::exception& error) {
        KLOG(LogLevel::kRecoverable, SummarizationTexts::kUnableToSaveOpenGraphCache, error.what());
    }
}

} // namespace kavro
