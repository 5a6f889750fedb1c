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

// Format characters that are drawn: the signs written over the digits after
// them (Arabic number, year and page signs, the end of an ayah, the Syriac
// abbreviation mark, Kaithi number signs).
bool isDrawnFormatCharacter(char32_t c) {
    return (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x0890 || c == 0x0891 ||
           c == 0x08E2 || c == 0x110BD || c == 0x110CD;
}

// Characters renderers skip that are no format characters: the combining
// grapheme joiner, the Hangul fillers, the Khmer inherent vowels and the
// variation selectors (which only choose the look of the character before
// them), and the ranges Unicode keeps for more characters of the kind.
bool isSkippedByRenderers(char32_t c) {
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

bool isShown(char32_t c) {
    if (QChar::isSpace(c) || QChar::isNonCharacter(c) || isSkippedByRenderers(c))
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_PrivateUse:
        return false;
    case QChar::Other_Format:
        return isDrawnFormatCharacter(c);
    default:
        // Unassigned here may be assigned in the Unicode a newer font draws.
        return true;
    }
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

bool showsText(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (isShown(c))
            return true;
    }
    return false;
}

bool showsTextUtf8(QByteArrayView utf8) {
    bool wide = false;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            wide = true;
        else if (byte > 0x20 && byte < 0x7F)
            return true;
    }
    return wide && showsText(QString::fromUtf8(utf8));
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
