#pragma once

// One offer to summarise the page the user reads and, once the user accepts,
// that page's summary, shown in the Iris panel while it is written.
//
// Made by the summary engine for a "reading" page, it withdraws its offer
// after "createSummaryTimeout" seconds (the engine puts the page to sleep).
// Accepting takes the mediator's task lock, shows the progress view,
// downloads and cleans the page, keeps its text in the temporary summary
// file and runs its own content summariser; provisional pieces become partial
// summaries in the panel, and the finished pieces go to the engine, which
// stores and shows the summary. A failed download, a failed or empty summary
// and a cancellation end the handler and free the task lock; a failure the
// panel shows leaves the handler with the engine for Retry, which runs it
// again from the download on.
//
// Lives on the engine's thread; held by the engine as its current handler.

#include "storage/summary.h"
#include "summarization/summary_content_source.h"
#include "summarization/summary_handler.h"

#include <QCoro/QCoroTask>

#include <QList>

#include <exception>
#include <memory>
#include <optional>

namespace kavro {

class ContentSummarizer;
class IntervalTimer;
class SummaryEngine;

class ForegroundSummaryHandler final : public SummaryHandler {
public:
    // Makes the offer for `url` and starts its timer.
    [[nodiscard]] static std::shared_ptr<ForegroundSummaryHandler> create(QUrl url, SummaryEngine& parent,
                                                                          quint64 generation);
    ~ForegroundSummaryHandler() override;

    QCoro::Task<void> dispatchSummarization() override;
    QCoro::Task<void> restartSummarization() override;
    QCoro::Task<void> cancelSummarization() override;
    void invalidate() override;

private:
    ForegroundSummaryHandler(QUrl url, SummaryEngine& parent, quint64 generation);

    // A summariser whose provisional pieces become partial summaries in the panel.
    [[nodiscard]] static std::shared_ptr<ContentSummarizer>
    makeProgressSummarizer(const std::weak_ptr<ForegroundSummaryHandler>& weak, SummaryEngine& parent);
    static QCoro::Task<void> expire(std::weak_ptr<ForegroundSummaryHandler> weak);
    static QCoro::Task<void> onProgress(std::weak_ptr<ForegroundSummaryHandler> weak, QString header,
                                        QString content, bool final);

    // The panel shows the progress view: a failed download is shown there.
    [[nodiscard]] bool showsDownloadFailure() const override { return true; }
    // An empty summary empties the panel; any other failure is shown as an
    // error, and the handler is kept for its Retry.
    QCoro::Task<void> showFailure(std::exception_ptr error) override;

    QList<SummaryContentPiece> m_previousParts;
    std::optional<SummaryContentPiece> m_currentSummaryPart;
    std::unique_ptr<IntervalTimer> m_timeoutTimer;
};

} // namespace kavro
