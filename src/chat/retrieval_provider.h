#pragma once

// Retrieval providers: where passages and documents of the user's connected
// cloud sources (Drive, Notion, Dropbox, ...) come from. The hybrid chatter
// asks the current provider for passages to put into its prompt; the search
// popup asks it for documents to list; the connect page asks it for the
// access token it takes as its "token" query item.
//
//   RetrievalProviderSlot providers(&notifications);      // holds an EmptyRAGProvider
//   providers.replace(CarbonRAGProvider::create(customerID, environment));  // after sign-in
//   std::shared_ptr<RAGProvider> provider = providers.current();  // read at the moment of use
//   const QStringList passages = co_await provider->getContext(question, 2);
//   const QList<VectorisedFile> files = co_await provider->getFiles(query, 10);
//
// EmptyRAGProvider stands in until a user is known: no token, no passages, no
// documents, and it never fails. A provider is held by shared ownership, so
// a replaced provider finishes a request already under way.
//
// Threads: providers and the slot live on the main thread; their requests are
// asynchronous and never block it.

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace kavro {

class AppNotifications;

// The kinds of source the retrieval service reports, in its own spelling.
enum class CarbonSourceType {
    googleDrive,
    notion,
    notionDatabase,
    intercom,
    dropbox,
    oneDrive,
    sharePoint,
    confluence,
    box,
    zendesk,
    zotero,
    s3,
    gmail,
    outlook,
    text,
    csv,
    tsv,
    pdf,
    docx,
    pptx,
    xlsx,
    md,
    rtf,
    json,
    html,
    rawText,
    webScrape,
    rssFeed,
    freshdesk,
    gitbook,
    salesforce,
    github,
    jpg,
    png,
    jpeg,
    mp3,
    mp4,
    mp2,
    aac,
    wav,
    flac,
    pcm,
    m4a,
    ogg,
    opus,
    webm,
};

// "GOOGLE_DRIVE", "NOTION", ... (46 in all).
[[nodiscard]] QString toString(CarbonSourceType type);
// None for a text the service does not define.
[[nodiscard]] std::optional<CarbonSourceType> carbonSourceTypeFromString(const QString& text);

// The picture that stands for a document's source: an image of the
// application's assets for the six sources told apart, the catalogue symbol
// "doc.text.fill" for every other.
struct SourceImage {
    enum class Kind { asset, symbol };
    Kind kind = Kind::symbol;
    QString name;
    friend bool operator==(const SourceImage&, const SourceImage&) = default;
};

// One document of the connected sources that matched a query; identified in
// lists by its address.
struct VectorisedFile {
    QString fileName; // the source name the service reports
    QUrl fileURL;     // always http or https
    QString content;  // the matched passage
    std::optional<CarbonSourceType> source;

    [[nodiscard]] QString identity() const { return fileURL.toString(QUrl::FullyEncoded); }
    [[nodiscard]] SourceImage sourceImage() const;
    friend bool operator==(const VectorisedFile&, const VectorisedFile&) = default;
};

// The words of `text` that can tell a passage apart: lower-cased, split at
// punctuation and white space, without the eleven stop words ("is", "are",
// "the", "a", "an", "and", "or", "but", "on", "in", "with") and without words
// of fewer than three characters.
[[nodiscard]] QSet<QString> keywordSet(const QString& text);

class RAGProvider {
public:
    virtual ~RAGProvider() = default;

    // The service's access token, when one is known.
    [[nodiscard]] virtual std::optional<QString> getAccessToken() const = 0;
    // The texts of up to `k` passages for `query`, in the service's order.
    [[nodiscard]] virtual QCoro::Task<QStringList> getContext(QString query, int k) = 0;
    // Up to `k` documents whose passage shares a keyword with `query`, one per address.
    [[nodiscard]] virtual QCoro::Task<QList<VectorisedFile>> getFiles(QString query, int k) = 0;
};

class EmptyRAGProvider final : public RAGProvider {
public:
    [[nodiscard]] std::optional<QString> getAccessToken() const override { return std::nullopt; }
    [[nodiscard]] QCoro::Task<QStringList> getContext(QString query, int k) override;
    [[nodiscard]] QCoro::Task<QList<VectorisedFile>> getFiles(QString query, int k) override;
};

// The retrieval service's page for connecting cloud sources, `base` (the
// service's own page when empty), with exactly one query item, "token", when
// `provider` knows an access token, and no query otherwise. An empty address
// when `base` is not a valid address.
[[nodiscard]] QUrl connectPageURL(const RAGProvider* provider, const QUrl& base = {});

// The one current provider. Starts with an EmptyRAGProvider; a sign-in puts
// the signed-in customer's provider in, and a sign-out (the application's
// "notification_sign_out") puts an empty one back.
class RetrievalProviderSlot final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RetrievalProviderSlot)

public:
    explicit RetrievalProviderSlot(AppNotifications* notifications = nullptr, QObject* parent = nullptr);
    ~RetrievalProviderSlot() override;

    [[nodiscard]] std::shared_ptr<RAGProvider> current() const { return m_current; }
    // A null provider counts as an empty one.
    void replace(std::shared_ptr<RAGProvider> provider);

signals:
    void currentChanged();

private:
    std::shared_ptr<RAGProvider> m_current;
};

} // namespace kavro
