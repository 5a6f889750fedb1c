#pragma once

// The steps every summary takes, whichever road brings it: the summary
// engine's (an offer of the page in view, or content another engine hands
// on) and the dashboard's (an imported file or link). Each road decides when
// a summary starts and what it shows; this is where a source is fetched and
// its text kept, where the summariser is set up, and where a finished summary
// is built and stored.
//
//   SummaryPipeline pipeline({source, factory, database, themes, clock});
//   const DownloadedContent content = co_await pipeline.download(url);  // text kept for the embedding
//   auto summarizer = pipeline.makeSummarizer(onPiece, onDone);
//   summarizer->dispatchContentSummarization(content.content);
//   // in onDone, with the pieces:
//   const auto summary = co_await pipeline.store(QPointer(owner), {url, content, pieces, {}}, announce);
//
// Storing a summary: an empty one is a failure (SummaryError::summaryEmpty);
// otherwise its source's words are counted (countWords), the theme after the
// newest stored summary's is chosen, the summary gets its identifier (a new
// one unless the caller chose it) and
// the clock's date, is stored, and only once stored is handed to `announce`,
// which has it embedded. A summary that is not stored (empty, the store
// failed, or nobody is left to take it) has no use for its temporary text:
// it is deleted.
//
// Main thread. The environment's collaborators must outlive the pipeline;
// a step running when its owner goes ends without touching it.

#include "storage/summary.h"
#include "summarization/content_summarizer.h"
#include "summarization/summary_content_source.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kavro {

class Clock;
class Database;
class LanguageModelFactory;
class ThemeIDProvider;

class SummaryPipeline final {
public:
    struct Environment {
        // Fetches and cleans a source, keeps and deletes its temporary text.
        std::shared_ptr<SummaryContentSource> contentSource;
        // Chooses the model of each summary run.
        std::shared_ptr<const LanguageModelFactory> languageModelFactory;
        // Where summaries are stored.
        Database& database;
        // The theme of a new summary (the appearance manager).
        ThemeIDProvider& themes;
        // The dates of new summaries.
        const Clock& clock;
    };

    // What a finished summary is made of.
    struct Finished {
        // The summarised source, stored as the summary's URL.
        QUrl url;
        DownloadedContent content;
        QList<SummaryContentPiece> pieces;
        // The timed pieces of a meeting transcript; none for other sources.
        QList<SummarySourcePiece> source;
        // The identifier to store it under (a summary already stored under
        // it is replaced); empty: a new one.
        QString id = {};
    };

    // Hands a stored summary on to be embedded.
    using Announce = std::function<void(const Summary& summary)>;

    explicit SummaryPipeline(Environment environment);
    ~SummaryPipeline();
    SummaryPipeline(const SummaryPipeline&) = delete;
    SummaryPipeline& operator=(const SummaryPipeline&) = delete;

    // Fetches and cleans `url` and keeps its text as the temporary summary
    // text, which the embedding engine reads once the summary is stored.
    // Throws the fetch's, the cleaner's or the file system's error.
    [[nodiscard]] QCoro::Task<DownloadedContent> download(QUrl url) const;
    // Throws ModelUnavailableError when no language model could write a
    // summary now (what is missing: a key, a server, a model file); asked
    // before a summary starts, so nothing is fetched for it.
    [[nodiscard]] QCoro::Task<void> ensureModelUsable() const;
    // Deletes the temporary text of `url`: its summary will not be stored.
    void discardText(const QUrl& url) const;
    // A summariser whose provisional pieces go to `progress` and whose end
    // (the pieces, or the error, a stop included) goes to `done`.
    [[nodiscard]] std::shared_ptr<ContentSummarizer>
    makeSummarizer(ContentSummarizer::SummarizationCallback progress,
                   ContentSummarizer::DoneSummarizationCallback done) const;

    // Stores `finished` as a new summary (see above) and returns it. Throws
    // SummaryError::summaryEmpty for no pieces, or the store's error. None
    // when `requester` went while the theme was chosen: nothing is stored.
    // `announce` runs once the summary is stored, whoever is left by then.
    [[nodiscard]] QCoro::Task<std::optional<Summary>> store(QPointer<const QObject> requester,
                                                            Finished finished, Announce announce) const;

    // Stores `finished` without summary pieces (its own are ignored): a source
    // that could not be summarised, kept with its text and source pieces where
    // the stored summaries are listed, until summarising it succeeds (under
    // the same identifier, which replaces it). Not handed on to be embedded.
    // Returns it; throws the store's error.
    [[nodiscard]] QCoro::Task<Summary> storeWithoutSummary(Finished finished) const;
    // Whether a summary is stored under `id`. Throws the store's error.
    [[nodiscard]] QCoro::Task<bool> isStored(QString id) const;
    // Whether a summary with sections (not an entry kept without one) is stored under `id`.
    [[nodiscard]] QCoro::Task<bool> isSummarized(QString id) const;
    // Lists a meeting transcript (`url`, its timed `source` pieces) that waits
    // its turn to be summarised, as an entry without a summary under `id`
    // named after the transcript's file, unless something is stored under
    // `id` already; its summary replaces it. Throws the store's error.
    [[nodiscard]] QCoro::Task<void> listAsWaiting(QUrl url, QList<SummarySourcePiece> source,
                                                  QString id) const;

    // Throws SummaryError::summaryEmpty (logging "Failing because summary was
    // empty") when there are no pieces.
    static void requireContent(const QList<SummaryContentPiece>& pieces);
    // The words of a source text: runs of characters between white space of
    // any kind (spaces, line breaks, tabs, Unicode spaces).
    [[nodiscard]] static qint64 countWords(const QString& text);

    [[nodiscard]] const Clock& clock() const { return m_environment.clock; }

private:
    Environment m_environment;
};

} // namespace kavro
