#pragma once

// What the views of one stored summary (its card, its search result's card
// and row, its expanded view) say of an entry kept without a summary
// (Summary::isWithoutSummary(): a meeting whose summary could not be made,
// kept with its transcript), and their Retry, which has the summary engine
// summarise it again into the same entry (SummaryEngine::summarizeAgain()).
//
//   const UnsummarizedNotice notice = unsummarizedNotice(entry, &engine);
//   heading->setText(notice.heading);   // "Kavro could not summarize this meeting."
//   detail->setText(notice.detail);     // why, where known
//   retry->setVisible(notice.offersRetry);
//   connect(&engine, &SummaryEngine::summaryProgressChanged, view, &View::refresh);
//   ...
//   retrySummary(entry, &engine);       // the Retry
//
// The notice says what the engine knows now: whether the entry's summary is
// being written (or waits its turn), and why its latest try failed, in the
// words the Iris panel uses for a failed summary (an earlier run's as kept
// then); a cause not known is not guessed at. Without an engine (a view that
// cannot run the Retry) it offers none.
//
// Main thread.

#include <QString>

namespace kavro {

class Summary;
class SummaryEngine;

struct UnsummarizedNotice {
    // Its summary is being written, or waits its turn: no Retry meanwhile.
    bool busy = false;
    // Whether a Retry can be offered now.
    bool offersRetry = false;
    // "Kavro could not summarize this meeting.", or while busy "Summarizing this meeting...".
    QString heading;
    // Why the latest try failed, where known; otherwise what is kept and what to do; empty while busy.
    QString detail;

    friend bool operator==(const UnsummarizedNotice&, const UnsummarizedNotice&) = default;
};

// What to say of `entry`, an entry without a summary; `engine` may be null.
[[nodiscard]] UnsummarizedNotice unsummarizedNotice(const Summary& entry, const SummaryEngine* engine);
// The text a search result shows under a summary's title: its first
// section's, or what an entry without a summary says; empty for neither.
[[nodiscard]] QString previewText(const Summary& summary);
// The Retry: summarises `entry` again into the same entry; nothing without
// an engine, for an entry that has a summary, or while its summary is written.
void retrySummary(const Summary& entry, SummaryEngine* engine);

} // namespace kavro
