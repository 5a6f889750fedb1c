#pragma once

// Turns one text into a summary made of pieces (a header and a few "- "
// bullet lines), through a language model, chunk by chunk.
//
// Each run asks the factory for a model afresh (so the settings of the moment
// choose local or hosted), sends the summary prompt as its system prompt and
// every chunk of the text as a user prompt, and while the model writes streams
// provisional pieces through `summarizationCallback`:
//   - (header, raw text so far, final = false) for every streamed piece once
//     the chunk's "Header:" line is complete;
//   - (header, bullets, final = true) when the next chunk's first piece
//     arrives, closing the previous chunk; the run's very first piece gives
//     such a call with two empty texts.
// At the end it calls `doneSummarizationCallback` exactly once: with the
// parsed pieces (an empty list for an empty text), or with no pieces and the
// error: the model's, CSError::rawConversionFailed when no answer held a
// summary, CSError::processingStopped after a stop. An answer that holds no
// summary while others do is logged and left out.
//
//   auto summarizer = std::make_shared<ContentSummarizer>(onPiece, onDone, factory);
//   summarizer->dispatchContentSummarization(pageText);   // returns at once
//   summarizer->stopProcessing();                         // the user cancelled
//
// Stopping ends every run of this summariser: the model's stream is cut at
// its next piece (and with it the transfer), and from the moment
// stopProcessing() returns a run calls no progress callback any more and
// reports only the stop, once.
//
// Threads: create, dispatch and destroy on a thread with an event loop (the
// main thread); runs and callbacks happen there. stopProcessing() may be
// called from any thread. A run holds only copies of the callbacks and the
// model, never the summariser, so the summariser may be dropped while a run
// goes on; the run still reports to the callbacks. A run begins on the turn
// of the event loop after its dispatch: one whose summariser is destroyed
// before then never begins, and calls nothing.

#include "storage/summary.h"
#include "summarization/summarization_errors.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kavro {

class LanguageModel;
class LanguageModelFactory;

class ContentSummarizer final {
public:
    using CSError = kavro::CSError;
    using CSErrorCase = kavro::CSErrorCase;

    // A provisional piece: header, content so far, and whether the piece is complete.
    using SummarizationCallback =
        std::function<QCoro::Task<void>(QString header, QString content, bool final)>;
    // The outcome of a run: the pieces and no error, or no pieces and the error.
    using DoneSummarizationCallback = std::function<QCoro::Task<void>(
        std::optional<QList<SummaryContentPiece>> pieces, std::exception_ptr error)>;

    ContentSummarizer(SummarizationCallback summarizationCallback,
                      DoneSummarizationCallback doneSummarizationCallback,
                      std::shared_ptr<const LanguageModelFactory> languageModelFactory);
    ~ContentSummarizer();
    ContentSummarizer(const ContentSummarizer&) = delete;
    ContentSummarizer& operator=(const ContentSummarizer&) = delete;

    // Chooses the model for `content` and starts a run; returns at once. The
    // outcome arrives through the callbacks, never before this returns.
    void dispatchContentSummarization(QString content);

    // The run itself, with the given model: on success the done callback has
    // been awaited with the pieces before this returns; on failure the error
    // is thrown and the done callback is left to the caller.
    [[nodiscard]] QCoro::Task<void> dispatchSummarization(std::shared_ptr<LanguageModel> languageModel,
                                                          QString content);

    // Stops every run of this summariser. Any thread.
    void stopProcessing();

private:
    struct Shared;
    struct RunState;

    // `summarizer` stands for this summariser's lifetime until the run begins.
    static QCoro::Task<void> runDetached(std::shared_ptr<Shared> shared, const QObject* summarizer,
                                         std::shared_ptr<LanguageModel> model, QString content,
                                         std::shared_ptr<RunState> run);
    static QCoro::Task<void> summarize(std::shared_ptr<Shared> shared, std::shared_ptr<LanguageModel> model,
                                       QString content, std::shared_ptr<RunState> run);
    static QCoro::Task<void> handleToken(std::shared_ptr<Shared> shared, std::shared_ptr<RunState> run,
                                         QString token, int chunk);
    [[nodiscard]] std::shared_ptr<RunState> startRun();

    std::shared_ptr<Shared> m_shared;
    // Destroyed with the summariser: the runs not yet begun wait on it.
    std::unique_ptr<QObject> m_lifetime;
};

} // namespace kavro
