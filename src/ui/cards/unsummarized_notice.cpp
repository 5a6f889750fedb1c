#include "ui/cards/unsummarized_notice.h"

#include "storage/summary.h"
#include "summarization/summary_engine.h"
#include "ui/cards/cards_texts.h"
#include "ui/shell/failure_cause.h"

#include <QStringList>

namespace kavro {

UnsummarizedNotice unsummarizedNotice(const Summary& entry, const SummaryEngine* engine) {
    const bool meeting = entry.summaryType() == SummaryType::meeting;
    UnsummarizedNotice notice;
    notice.busy = engine != nullptr && engine->isSummarizing(entry.id());
    if (notice.busy) {
        notice.heading = meeting ? CardsTexts::summarizingMeeting : CardsTexts::summarizingPage;
        return notice;
    }
    notice.offersRetry = engine != nullptr;
    notice.heading = meeting ? CardsTexts::meetingNotSummarized : CardsTexts::pageNotSummarized;
    const std::exception_ptr failure = engine != nullptr ? engine->lastFailure(entry.id()) : nullptr;
    // A failure of an earlier run: its cause as it was told then.
    const std::optional<QString> recorded =
        engine != nullptr ? engine->recordedFailureCause(entry.id()) : std::nullopt;
    if (failure) {
        notice.detail = summaryFailureCause(failure);
        if (notice.detail.isEmpty())
            notice.detail = CardsTexts::summarizingFailed;
    } else if (recorded) {
        notice.detail = recorded->isEmpty() ? QString(CardsTexts::summarizingFailed) : *recorded;
    } else {
        QStringList sentences;
        if (meeting)
            sentences.append(CardsTexts::transcriptKept);
        if (notice.offersRetry)
            sentences.append(CardsTexts::retryToSummarize);
        notice.detail = sentences.join(u' ');
    }
    return notice;
}

QString previewText(const Summary& summary) {
    if (summary.isWithoutSummary())
        return summary.summaryType() == SummaryType::meeting ? CardsTexts::meetingNotSummarized
                                                             : CardsTexts::pageNotSummarized;
    return summary.preview().first().content;
}

void retrySummary(const Summary& entry, SummaryEngine* engine) {
    if (engine == nullptr || !entry.isWithoutSummary())
        return;
    engine->summarizeAgain(entry.id());
}

} // namespace kavro
