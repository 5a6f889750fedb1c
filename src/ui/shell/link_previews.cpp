#include "ui/shell/link_previews.h"

#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "summarization/open_graph_cache.h"
#include "summarization/summarization_texts.h"
#include "summarization/web_body_fetcher.h"
#include "ui/design/widget_environment.h"

#include <QCoro/QCoroFuture>

#include <QDesktopServices>
#include <QThreadPool>

namespace kavro {

namespace {

constexpr char kLinkPreviewsKey[] = "kavro.linkPreviews";

QEvent::Type linkPreviewsChangeType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool samePreviews(const QVariant& before, const QVariant& after) {
    return before.value<QObject*>() == after.value<QObject*>();
}

} // namespace

LinkPreviews::LinkPreviews(OpenGraphCache& cache, std::shared_ptr<QNetworkAccessManager> network,
                           std::function<void(const QUrl&)> openURL, QObject* parent)
    : QObject(parent)
    , m_cache(cache)
    , m_network(std::move(network))
    , m_openURL(std::move(openURL)) {}

LinkPreviews::~LinkPreviews() = default;

void LinkPreviews::install(QWidget& root, LinkPreviews* previews) {
    if (previews == nullptr)
        environment::clear(root, kLinkPreviewsKey, linkPreviewsChangeType(), &samePreviews);
    else
        environment::set(root, kLinkPreviewsKey, QVariant::fromValue<QObject*>(previews),
                         linkPreviewsChangeType(), &samePreviews);
}

LinkPreviews* LinkPreviews::of(const QWidget& widget) {
    return qobject_cast<LinkPreviews*>(environment::lookup(&widget, kLinkPreviewsKey).value<QObject*>());
}

QCoro::Task<OpenGraphMetadata> LinkPreviews::fetch(QUrl url) {
    // Named, not a temporary of the co_await expression: g++ 12 may destroy such twice.
    const QByteArray userAgent(SummarizationTexts::kOpenGraphUserAgent);
    OpenGraphMetadata fetched = co_await OpenGraphFetcher::fetch(m_network, url, userAgent);
    co_return fetched;
}

QCoro::Task<QImage> LinkPreviews::picture(QUrl url) {
    WebBodyFetcher::Limits limits;
    limits.maximumBytes = kMaximumPictureBytes;
    const WebBodyFetcher::Response response = co_await WebBodyFetcher::get(m_network, url, limits);
    if (!response.isSuccess())
        throw OpenGraphError(QStringLiteral("The picture answered with status %1.").arg(response.status));
    QFuture<Outcome<QImage>> decoding = startOnWorker(
        QThreadPool::globalInstance(), [bytes = response.body] { return QImage::fromData(bytes); });
    QImage image = unwrap(co_await decoding);
    if (image.isNull())
        throw OpenGraphError(QStringLiteral("The picture could not be decoded."));
    co_return image;
}

void LinkPreviews::open(const QUrl& url) const {
    if (m_openURL) {
        m_openURL(url);
        return;
    }
    openInBrowser(url);
}

void LinkPreviews::openInBrowser(const QUrl& url) {
    if (WebBodyFetcher::isWebURL(url))
        QDesktopServices::openUrl(url);
    else
        KLOG(LogLevel::kRecoverable, "Not opening a link that is not a web address:", url.toString());
}

} // namespace kavro
