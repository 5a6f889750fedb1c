#pragma once

// What link-preview cards need from the application: the shared metadata
// cache, the network, and how an address is opened. The composition root
// makes one and installs it on the roots of the windows that show previews;
// every OpenGraphView below such a root finds it there.
//
//   LinkPreviews previews(cache, network, [&](const QUrl& url) { sourceOpener.open(url); });
//   LinkPreviews::install(*dashboardWindow, &previews);
//
// A card under no installed LinkPreviews shows the caller's title and
// placeholder and fetches nothing.
//
// Thread contract: GUI thread.

#include "summarization/open_graph_fetcher.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QWidget;

namespace kavro {

class OpenGraphCache;

class LinkPreviews final : public QObject {
    Q_OBJECT
public:
    // Pictures larger than this are not previews.
    static constexpr qint64 kMaximumPictureBytes = qint64{8} * 1024 * 1024;

    // `openURL` empty: web addresses go to the default browser, nothing else is opened.
    LinkPreviews(OpenGraphCache& cache, std::shared_ptr<QNetworkAccessManager> network,
                 std::function<void(const QUrl&)> openURL = {}, QObject* parent = nullptr);
    ~LinkPreviews() override;

    static void install(QWidget& root, LinkPreviews* previews);
    // The previews installed on `widget` or its nearest ancestor; null when none.
    [[nodiscard]] static LinkPreviews* of(const QWidget& widget);

    [[nodiscard]] OpenGraphCache& cache() { return m_cache; }

    // The page's metadata, fetched with the crawler's User-Agent. Throws the
    // fetch's error. The caller stores it in cache() once it still wants it.
    [[nodiscard]] QCoro::Task<OpenGraphMetadata> fetch(QUrl url);
    // The picture at `url`, decoded off the GUI thread. Throws when it cannot be
    // downloaded or is not an image.
    [[nodiscard]] QCoro::Task<QImage> picture(QUrl url);

    void open(const QUrl& url) const;
    // Web addresses go to the default browser; anything else is logged and not opened.
    static void openInBrowser(const QUrl& url);

private:
    OpenGraphCache& m_cache;
    std::shared_ptr<QNetworkAccessManager> m_network;
    std::function<void(const QUrl&)> m_openURL;
};

} // namespace kavro
