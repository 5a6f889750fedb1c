#include "summarization/open_graph_fetcher.h"

#include "summarization/libxml_setup.h"
#include "summarization/web_body_fetcher.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstring>

namespace kavro {

namespace {

constexpr int kOpenGraphParseOptions =
    HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;

// Properties that name a picture to load: only web addresses are kept.
constexpr const char* kImageProperties[] = {"image", "image:url", "image:secure_url"};

QString attribute(const xmlNode* node, const char* name) {
    for (const xmlAttr* attr = node->properties; attr != nullptr; attr = attr->next) {
        if (attr->name == nullptr || qstricmp(reinterpret_cast<const char*>(attr->name), name) != 0)
            continue;
        xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
        QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
        xmlFree(value);
        return text;
    }
    return {};
}

void collect(const xmlNode* node, const QUrl& pageURL, OpenGraphMetadata& metadata) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (node->name != nullptr && qstricmp(reinterpret_cast<const char*>(node->name), "meta") == 0) {
            // Pages use "property" as the protocol says, some "name".
            QString key = attribute(node, "property");
            if (key.isEmpty())
                key = attribute(node, "name");
            key = key.trimmed();
            if (key.startsWith(u"og:", Qt::CaseInsensitive)) {
                const QString name = key.mid(3);
                if (isOpenGraphProperty(name) && !metadata.contains(name))
                    metadata.insert(name, attribute(node, "content").trimmed());
            }
        }
        collect(node->children, pageURL, metadata);
    }
}

QByteArray charsetOf(const QByteArray& contentType) {
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray trimmed = part.trimmed();
        if (trimmed.toLower().startsWith("charset="))
            return trimmed.mid(8).replace('"', "").trimmed();
    }
    return {};
}

bool isHTML(const QByteArray& contentType) {
    if (contentType.isEmpty())
        return true; // unlabelled: the parser finds whatever metadata there is
    const QByteArray mime = contentType.split(';').first().trimmed().toLower();
    return mime == "text/html" || mime == "application/xhtml+xml";
}

OpenGraphMetadata parseDecoded(const QByteArray& html, const QByteArray& encoding, const QUrl& pageURL) {
    OpenGraphMetadata metadata;
    if (html.trimmed().isEmpty() || html.size() > INT_MAX)
        return metadata;
    initializeLibxml2();
    const char* declared = encoding.isEmpty() ? nullptr : encoding.constData();
    XmlDocument document(htmlReadMemory(html.constData(), static_cast<int>(html.size()), "", declared,
                                        kOpenGraphParseOptions));
    if (!document && declared != nullptr)
        document.reset(htmlReadMemory(html.constData(), static_cast<int>(html.size()), "", nullptr,
                                      kOpenGraphParseOptions));
    if (!document)
        return metadata;
    collect(xmlDocGetRootElement(document.get()), pageURL, metadata);

    for (const char* property : kImageProperties) {
        const auto found = metadata.find(QString::fromLatin1(property));
        if (found == metadata.end())
            continue;
        const QUrl image = pageURL.resolved(QUrl(found.value()));
        if (WebBodyFetcher::isWebURL(image))
            found.value() = image.toString(QUrl::FullyEncoded);
        else
            metadata.erase(found);
    }
    return metadata;
}

} // namespace

bool isOpenGraphProperty(const QString& name) {
    for (const std::string_view property : kOpenGraphProperties) {
        if (name == QLatin1StringView(property.data(), static_cast<qsizetype>(property.size())))
            return true;
    }
    return false;
}

OpenGraphMetadata OpenGraphFetcher::parse(const QByteArray& html, const QUrl& pageURL) {
    return parseDecoded(html, {}, pageURL);
}

QCoro::Task<OpenGraphMetadata> OpenGraphFetcher::fetch(std::shared_ptr<QNetworkAccessManager> network,
                                                       QUrl url, QByteArray userAgent) {
    WebBodyFetcher::Limits limits;
    limits.maximumBytes = kMaximumBodyBytes;
    limits.userAgent = std::move(userAgent);
    const WebBodyFetcher::Response response = co_await WebBodyFetcher::get(std::move(network), url, limits);
    if (!response.isSuccess())
        throw OpenGraphError(QStringLiteral("The page answered with status %1.").arg(response.status));
    if (!isHTML(response.contentType))
        throw OpenGraphError(QStringLiteral("The page is not HTML: ") +
                             QString::fromLatin1(response.contentType));
    co_return parseDecoded(response.body, charsetOf(response.contentType), response.url);
}

} // namespace kavro
