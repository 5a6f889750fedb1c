#include "chat/retrieval_provider.h"

#include "chat/chat_texts.h"
#include "foundation/app_notifications.h"
#include "llm/grapheme_boundaries.h"

#include <array>
#include <utility>

namespace kavro {

namespace {

struct SourceTypeName {
    CarbonSourceType type;
    const char* text;
};

constexpr std::array kSourceTypeNames{
    SourceTypeName{CarbonSourceType::googleDrive, "GOOGLE_DRIVE"},
    SourceTypeName{CarbonSourceType::notion, "NOTION"},
    SourceTypeName{CarbonSourceType::notionDatabase, "NOTION_DATABASE"},
    SourceTypeName{CarbonSourceType::intercom, "INTERCOM"},
    SourceTypeName{CarbonSourceType::dropbox, "DROPBOX"},
    SourceTypeName{CarbonSourceType::oneDrive, "ONEDRIVE"},
    SourceTypeName{CarbonSourceType::sharePoint, "SHAREPOINT"},
    SourceTypeName{CarbonSourceType::confluence, "CONFLUENCE"},
    SourceTypeName{CarbonSourceType::box, "BOX"},
    SourceTypeName{CarbonSourceType::zendesk, "ZENDESK"},
    SourceTypeName{CarbonSourceType::zotero, "ZOTERO"},
    SourceTypeName{CarbonSourceType::s3, "S3"},
    SourceTypeName{CarbonSourceType::gmail, "GMAIL"},
    SourceTypeName{CarbonSourceType::outlook, "OUTLOOK"},
    SourceTypeName{CarbonSourceType::text, "TEXT"},
    SourceTypeName{CarbonSourceType::csv, "CSV"},
    SourceTypeName{CarbonSourceType::tsv, "TSV"},
    SourceTypeName{CarbonSourceType::pdf, "PDF"},
    SourceTypeName{CarbonSourceType::docx, "DOCX"},
    SourceTypeName{CarbonSourceType::pptx, "PPTX"},
    SourceTypeName{CarbonSourceType::xlsx, "XLSX"},
    SourceTypeName{CarbonSourceType::md, "MD"},
    SourceTypeName{CarbonSourceType::rtf, "RTF"},
    SourceTypeName{CarbonSourceType::json, "JSON"},
    SourceTypeName{CarbonSourceType::html, "HTML"},
    SourceTypeName{CarbonSourceType::rawText, "RAW_TEXT"},
    SourceTypeName{CarbonSourceType::webScrape, "WEB_SCRAPE"},
    SourceTypeName{CarbonSourceType::rssFeed, "RSS_FEED"},
    SourceTypeName{CarbonSourceType::freshdesk, "FRESHDESK"},
    SourceTypeName{CarbonSourceType::gitbook, "GITBOOK"},
    SourceTypeName{CarbonSourceType::salesforce, "SALESFORCE"},
    SourceTypeName{CarbonSourceType::github, "GITHUB"},
    SourceTypeName{CarbonSourceType::jpg, "JPG"},
    SourceTypeName{CarbonSourceType::png, "PNG"},
    SourceTypeName{CarbonSourceType::jpeg, "JPEG"},
    SourceTypeName{CarbonSourceType::mp3, "MP3"},
    SourceTypeName{CarbonSourceType::mp4, "MP4"},
    SourceTypeName{CarbonSourceType::mp2, "MP2"},
    SourceTypeName{CarbonSourceType::aac, "AAC"},
    SourceTypeName{CarbonSourceType::wav, "WAV"},
    SourceTypeName{CarbonSourceType::flac, "FLAC"},
    SourceTypeName{CarbonSourceType::pcm, "PCM"},
    SourceTypeName{CarbonSourceType::m4a, "M4A"},
    SourceTypeName{CarbonSourceType::ogg, "OGG"},
    SourceTypeName{CarbonSourceType::opus, "OPUS"},
    SourceTypeName{CarbonSourceType::webm, "WEBM"},
};
static_assert(kSourceTypeNames.size() == 46);

bool separatesWords(char32_t character) {
    switch (QChar::category(character)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return QChar::isSpace(character) || character == U'\n' || character == U'\r' || character == 0x2028 ||
               character == 0x2029 || character == 0x85;
    }
}

bool isStopWord(QStringView word) {
    static constexpr std::array<const char16_t*, 11> kStopWords{u"is", u"are", u"the", u"a",  u"an",  u"and",
                                                                u"or", u"but", u"on",  u"in", u"with"};
    for (const char16_t* stop : kStopWords)
        if (word == QStringView(stop))
            return true;
    return false;
}

} // namespace

QString toString(CarbonSourceType type) {
    for (const SourceTypeName& entry : kSourceTypeNames)
        if (entry.type == type)
            return QString::fromLatin1(entry.text);
    return {};
}

std::optional<CarbonSourceType> carbonSourceTypeFromString(const QString& text) {
    for (const SourceTypeName& entry : kSourceTypeNames)
        if (text == QLatin1String(entry.text))
            return entry.type;
    return std::nullopt;
}

SourceImage VectorisedFile::sourceImage() const {
    if (source) {
        switch (*source) {
        case CarbonSourceType::googleDrive:
            return {SourceImage::Kind::asset, QStringLiteral("drive")};
        case CarbonSourceType::notion:
            return {SourceImage::Kind::asset, QStringLiteral("notion")};
        case CarbonSourceType::dropbox:
            return {SourceImage::Kind::asset, QStringLiteral("dropbox")};
        case CarbonSourceType::oneDrive:
            return {SourceImage::Kind::asset, QStringLiteral("onedrive")};
        case CarbonSourceType::sharePoint:
            return {SourceImage::Kind::asset, QStringLiteral("sharepoint")};
        case CarbonSourceType::confluence:
            return {SourceImage::Kind::asset, QStringLiteral("confluence")};
        default:
            break;
        }
    }
    return {SourceImage::Kind::symbol, QStringLiteral("doc.text.fill")};
}

QUrl connectPageURL(const RAGProvider* provider, const QUrl& base) {
    QUrl page = base.isEmpty() ? QUrl(QString::fromLatin1(ChatTexts::kConnectPage)) : base;
    if (!page.isValid())
        return {};
    const std::optional<QString> token = provider != nullptr ? provider->getAccessToken() : std::nullopt;
    if (token) {
        // Encoded here, so a token's "&", "=", "+" or "%" stays part of its value.
        page.setQuery(QString::fromLatin1(ChatTexts::kConnectPageTokenItem) + QLatin1Char('=') +
                          QString::fromLatin1(QUrl::toPercentEncoding(*token)),
                      QUrl::StrictMode);
    } else {
        page.setQuery(QString());
    }
    return page;
}

QSet<QString> keywordSet(const QString& text) {
    const QString lower = text.toLower();
    QSet<QString> words;
    const auto take = [&](qsizetype start, qsizetype end) {
        const QStringView word = QStringView(lower).mid(start, end - start);
        if (word.isEmpty() || isStopWord(word) || GraphemeBoundaries(word).count() < 3)
            return;
        words.insert(word.toString());
    };
    qsizetype start = 0;
    qsizetype position = 0;
    while (position < lower.size()) {
        char32_t character = lower[position].unicode();
        qsizetype width = 1;
        if (lower[position].isHighSurrogate() && position + 1 < lower.size() &&
            lower[position + 1].isLowSurrogate()) {
            character = QChar::surrogateToUcs4(lower[position], lower[position + 1]);
            width = 2;
        }
        if (separatesWords(character)) {
            take(start, position);
            start = position + width;
        }
        position += width;
    }
    take(start, lower.size());
    return words;
}

QCoro::Task<QStringList> EmptyRAGProvider::getContext(QString query, int k) {
    Q_UNUSED(query);
    Q_UNUSED(k);
    co_return QStringList();
}

QCoro::Task<QList<VectorisedFile>> EmptyRAGProvider::getFiles(QString query, int k) {
    Q_UNUSED(query);
    Q_UNUSED(k);
    co_return QList<VectorisedFile>();
}

RetrievalProviderSlot::RetrievalProviderSlot(AppNotifications* notifications, QObject* parent)
    : QObject(parent)
    , m_current(std::make_shared<EmptyRAGProvider>()) {
    if (notifications != nullptr)
        notifications->observe(QString::fromLatin1(AppNotificationName::signOut), this,
                               [this](const QVariant&) { replace(nullptr); });
}

RetrievalProviderSlot::~RetrievalProviderSlot() = default;

void RetrievalProviderSlot::replace(std::shared_ptr<RAGProvider> provider) {
    m_current = provider ? std::move(provider) : std::make_shared<EmptyRAGProvider>();
    emit currentChanged();
}

} // namespace kavro
