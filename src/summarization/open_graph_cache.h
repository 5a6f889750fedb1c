#pragma once

// The link previews' memory: page address → Open Graph metadata, kept in one
// JSON file so that a page shown once is never fetched again, not even after
// a restart.
//
//   OpenGraphCache cache;                 // reads <support>/OpenGraphCache.json
//   if (auto meta = cache.lookup(url)) ...
//   cache.store(url, fetched);            // and rewrites the file
//
// File: one compact JSON array of pairs — a page's absolute address, then its
// metadata as an array of (property, text) string pairs; "/" is written as
// "\/", either form is read. A file that cannot be read or decoded (odd
// pairs, an address that is not one, a property outside the Open Graph list,
// anything but strings) is logged and ignored as a whole. The file is
// replaced atomically, and the cache keeps at most `maximumEntries` pages:
// storing beyond that forgets the oldest stored, so the file cannot grow
// without bound.
//
// Thread contract: one thread (the views' main thread); file access is small
// and synchronous.

#include "summarization/open_graph_fetcher.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace kavro {

class OpenGraphCache final {
public:
    static constexpr qsizetype kDefaultMaximumEntries = 2000;

    // `location` gives the file's path (and may throw when there is no
    // folder); by default the application-support file.
    explicit OpenGraphCache(std::function<QString()> location = {},
                            qsizetype maximumEntries = kDefaultMaximumEntries);

    [[nodiscard]] std::optional<OpenGraphMetadata> lookup(const QUrl& url) const;
    // Replaces `url`'s entry (it becomes the newest) and saves the file.
    void store(const QUrl& url, OpenGraphMetadata metadata);

    [[nodiscard]] qsizetype size() const { return static_cast<qsizetype>(m_order.size()); }

    // Replaces the cache with the file's content; failures are logged and keep the cache.
    void loadCache();
    // Writes the whole cache; failures are logged and change nothing in memory.
    void saveCache() const;

    // The JSON form of the file, oldest page first.
    [[nodiscard]] QByteArray encoded() const;

private:
    static QString key(const QUrl& url);

    std::function<QString()> m_location;
    qsizetype m_maximumEntries;
    QHash<QString, OpenGraphMetadata> m_entries;
    std::vector<QString> m_order; // keys, oldest first
};

} // namespace kavro
