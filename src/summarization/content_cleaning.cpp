#include "summarization/content_cleaning.h"

#include "summarization/summarization_texts.h"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>

namespace kavro::ContentCleaning {

namespace {

// PDF readers accept the header anywhere in the first kilobyte.
constexpr qsizetype kPDFHeaderWindow = 1024;

bool containsIgnoringCase(QByteArrayView haystack, QByteArrayView needle) {
    const auto lower = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), lower) !=
           haystack.end();
}

bool hasPDFHeader(const QByteArray& body) {
    return QByteArrayView(body).first(std::min(body.size(), kPDFHeaderWindow)).contains("%PDF-");
}

bool isUTF8(const QByteArray& body) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    return !decoder.hasError();
}

struct ContentType {
    QByteArray mime;
    QByteArray charset;
};

ContentType parseContentType(const QByteArray& header) {
    ContentType result;
    const QList<QByteArray> parts = header.split(';');
    result.mime = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        result.charset = value.toLower();
    }
    return result;
}

bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

Sniffed sniff(const QByteArray& body, const QByteArray& contentType) {
    const ContentType type = parseContentType(contentType);
    Sniffed result;
    result.charset = type.charset;
    if (hasPDFHeader(body) || type.mime == "application/pdf" || type.mime == "application/x-pdf") {
        result.kind = BodyKind::pdf;
    } else if (type.mime == "text/html" || type.mime == "application/xhtml+xml") {
        result.kind = BodyKind::html;
    } else if (type.mime.startsWith("text/")) {
        result.kind = BodyKind::text;
    } else if (containsIgnoringCase(body, "<html") || containsIgnoringCase(body, "<!doctype html>")) {
        // Untyped (a file, or a server that says only "octet-stream"): the markup decides.
        result.kind = BodyKind::html;
    } else if (isUTF8(body)) {
        result.kind = BodyKind::text;
    }
    return result;
}

std::optional<QString> decodeText(const QByteArray& body, const QByteArray& charset) {
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString cleanPlainText(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Joined lines must not glue their words together.
        if (c == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            result.append(u' ');
        else
            result.append(c);
    }
    result.remove(QLatin1String(SummarizationTexts::kEndOfSequenceToken));
    result.remove(QLatin1String(SummarizationTexts::kPaddingToken));
    return trimSpacesAndTabs(result);
}

QString trimSpacesAndTabs(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text[begin]))
        ++begin;
    while (end > begin && isSpaceOrTab(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

QString titleFromURL(const QUrl& url) {
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty())
        return path.isEmpty() ? QString() : QStringLiteral("/");
    const QString& last = components.last();
    const qsizetype dot = last.lastIndexOf(u'.');
    if (dot > 0 && dot < last.size() - 1)
        return last.left(dot);
    return last;
}

} // namespace kavro::ContentCleaning
