#pragma once

// The fixed texts of the summarization pipeline: the summary prompt, the
// literals the model's answers are parsed by, the downloaders' texts, and the log lines that tests and
// log readers rely on. Behaviour depends on every one of them, so they are
// kept here exactly.

#include <QString>

namespace kavro::SummarizationTexts {

// One of the texts below as a QString.
inline QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The system prompt of every summary run: 22 lines joined by single line
// feeds, 1,170 characters, no line feed at the end.
inline constexpr char kSummaryPrompt[] =
    "As a professional summarizer, create a concise and comprehensive summary of the provided chunk of text, "
    "be it a chunk of an article, post, conversation, or passage, while adhering to these guidelines:\n"
    "\n"
    "1) Craft a summary that is detailed, thorough, in-depth, and complex, while maintaining clarity and "
    "conciseness.\n"
    "\n"
    "2) Create a header / title for the summary that captures the essence of the summary.\n"
    "\n"
    "3) Incorporate main ideas and essential information, eliminating extraneous language and focusing on "
    "critical aspects.\n"
    "\n"
    "4) Rely strictly on the provided text, without including external information.\n"
    "\n"
    "5) Respond in a single sentence encapsulating the above guidelines.\n"
    "\n"
    "6) Please respond with at max three short bullet points.\n"
    "\n"
    "By following this optimized prompt, you will generate an effective summary that encapsulates the "
    "essence of the given text in a clear, concise, and reader-friendly manner.\n"
    "\n"
    "Please give your output in the following format, where {HEADER} is the header you created and {BULLET "
    "ONE}, {BULLET TWO}, {BULLET THREE} are the three bullet points summarizing the chunk of text.\n"
    "Header: {HEADER}\n"
    "Summary:\n"
    "- {BULLET ONE}\n"
    "- {BULLET TWO}\n"
    "- {BULLET THREE}";

// Parsing the model's answers.
// A header line; the capture runs to the end of its line.
inline constexpr char kHeaderPattern[] = "Header:(.*)";
// The bullets; matched with the dot taking line breaks, so the capture runs to the end.
inline constexpr char kSummaryPattern[] = "Summary:(.*)";
// While streaming: the header line is complete once one of these labels follows.
inline constexpr char kHeaderCompletePattern[] = "(Summary|SUMMARY|Title):";
// A bullet marker: "-" or "•", or a " {BULLET TWO}:"-style placeholder, then one white space.
inline constexpr char kBulletMarkerPattern[] = "([-•]| {?BULLET \\w+}?[().:]?)\\s";
// The line-break token some local models write instead of a line feed.
inline constexpr char kLineBreakToken[] = "<0x0A>";
inline constexpr char kBulletPointsLabel[] = "Bullet points:";
// Followed by the answer's position (from 1) when it names no header.
inline constexpr char kDefaultHeaderPrefix[] = "Section ";
inline constexpr char kBulletPrefix[] = "- ";

// The content summariser's log lines.
// Followed by the model's name; the default level.
inline constexpr char kSummarizingUsing[] = "Summarizing using ";
// "Finished generating summary using <model>, found <n> pieces", level 4.
inline constexpr char kFinishedGeneratingSummaryUsing[] = "Finished generating summary using ";
inline constexpr char kFound[] = ", found ";
inline constexpr char kPieces[] = " pieces";
// With the error, level 1.
inline constexpr char kFailedToGenerateOnDeviceSummary[] = "Failed to generate on device summary";
// "Chunk <n> gave no summary piece:" with the answer, level 2: an answer the parse could not use.
inline constexpr char kChunkGaveNoPiece[] = "Chunk ";
inline constexpr char kGaveNoPiece[] = " gave no summary piece:";
// The detail of the error that ends a run none of whose answers could be parsed.
inline constexpr char kNoAnswerParsed[] = "no answer of the model held a summary";

// The summary engine's log lines. Items are joined by single spaces; a line
// "followed by" a value is logged as two items.
inline constexpr char kSummaryEngineID[] = "SummaryEngine";
inline constexpr char kAddingStateToQueue[] = "Adding state to queue"; // + the state
inline constexpr char kNotSummarizing[] = "Not summarizing ";          // + URL + the reason below
inline constexpr char kSummarizedInThePast[] = " because it has been summarized in the past";
inline constexpr char kFailedMomentsAgo[] = " because its summary failed moments ago";
inline constexpr char kStartingForegroundProcessing[] = "Starting Foreground Processing"; // + URL
inline constexpr char kStartingBackgroundProcessing[] = "Starting Background Processing"; // + URL
// Level 3, + URL: "Create Summary" pressed as its offer was withdrawn.
inline constexpr char kStartingWithdrawnOffer[] = "Starting a summary its withdrawn offer was pressed for";
inline constexpr char kCheckingSummaryQueue[] = "Checking Summary Queue...";
inline constexpr char kNoItemsInQueue[] = "No items in queue, exiting";
inline constexpr char kFoundItemInQueue[] = "Found an item in the queue, processing state now.";
inline constexpr char kFailedToProcessQueue[] =
    "Failed to process queue"; // + error, kQueueLeft, queue; level 1
inline constexpr char kQueueLeft[] = "Queue left:";
// Level 2: the oldest waiting state gave way to a newer one.
inline constexpr char kQueueFullDropping[] = "Summary queue full, dropping";                  // + the state
inline constexpr char kFailingBecauseSummaryWasEmpty[] = "Failing because summary was empty"; // level 1
inline constexpr char kUnableToGainTaskLock[] = "Unable to gain task lock";                   // level 2
// Level 2: a finished summary stored while another engine held the panel.
inline constexpr char kSavedWithoutShowing[] = "Saved summary without showing it"; // + id
// Level 3, + the content's URL: it is summarised while the panel keeps showing the finished summary.
inline constexpr char kSummarizingBesideFinished[] = "Summarizing behind the finished summary on screen:";
// Level 3: another engine took the panel the finished summary only held on to.
inline constexpr char kFinishedSummaryGaveWay[] = "The finished summary on screen gave the panel away";
// Level 1, + the error: a meeting waiting its turn could not be listed as waiting.
inline constexpr char kCouldNotListWaiting[] = "Could not list a waiting meeting:";
// Level 3: Restart of the summary on screen waits for the summary being written.
inline constexpr char kRestartWaits[] = "Restart waits for the summary being written";
// Level 3, + the id: Retry of an entry kept without a summary, asked where it is listed.
inline constexpr char kSummarizingEntryAgain[] = "Summarizing again the stored entry";
// Level 3, + the id: its entry was deleted, or has a summary by now.
inline constexpr char kEntryNeedsNoSummary[] = "Not summarizing again: no stored entry lacks a summary under";
// Level 2, + the id: the entry was deleted while its summary was written.
inline constexpr char kEntryGoneDroppingSummary[] = "Dropping a summary whose entry was deleted meanwhile:";
// Level 1, + the error.
inline constexpr char kFailedToSummarizeEntryAgain[] = "Failed to summarize a stored entry again:";
inline constexpr char kFinishedFetchingAndCreating[] =
    "Finished fetching and creating summarization"; // level 4
inline constexpr char kSummaryFailed[] = "Summary Failed";
inline constexpr char kInvalidateSummary[] = "Invalidate Summary"; // + URL
inline constexpr char kWithdrawingOfferOfPrivateWindow[] = "A private window is in front: offer withdrawn";
inline constexpr char kDoneInvalidatingSummary[] = "Done invalidating summary"; // + URL; level 4
inline constexpr char kDismissAvailable[] = "Dismiss Available";
inline constexpr char kDismissFinished[] = "Dismiss Finished";
inline constexpr char kDoneDismissingSummary[] = "Done dismissing summary";  // level 4
inline constexpr char kFailedToDeleteSummary[] = "Failed to delete summary"; // + id, error; level 1
// Level 5: a report from a handler the engine has since replaced.
inline constexpr char kIgnoringReplacedHandler[] = "Ignoring a report of a replaced summary handler";

// The summary handlers' log lines.
inline constexpr char kStartingSummaryGeneration[] = "Starting Summary Generation..."; // level 5
inline constexpr char kSummaryCancelled[] = "Summary Cancelled";
inline constexpr char kSummarizationFailed[] = "Summarization failed"; // + error; level 1
inline constexpr char kEndingSummaryGeneration[] = "Ending summary generation";
inline constexpr char kRestartingSummary[] = "Restarting summary";
inline constexpr char kCancellingSummary[] = "Cancelling summary";
// Level 2, + what is missing: no language model could write the summary.
inline constexpr char kSummaryCannotStart[] = "A summary cannot start: no language model can write it:";
inline constexpr char kDownloadFailed[] =
    "Failed to download the content to summarize"; // + URL, error; level 1

// The embedding engine.
inline constexpr char kEmbeddingEngineID[] = "EmbeddingEngine";
// The system prompt of the suggested questions: six lines joined by single
// line feeds, 545 characters, no line feed at the end.
inline constexpr char kSuggestionPrompt[] =
    "As a professional assistant, your job is to generate three short suggested questions for a user to ask "
    "you in the future. These suggested chats will be questions about a document that a user would ask. Your "
    "document context will be provided by the user. Do NOT answer the questions and only provide the "
    "questions in the format described below. The questions you provide need to be answerable from the "
    "contents of the document.\n"
    "\n"
    "Please respond using the following format:\n"
    "Question: {YOUR CONTENT}\n"
    "Question: {YOUR CONTENT}\n"
    "Question: {YOUR CONTENT}";
// One suggested question; the capture runs to the end of its line.
inline constexpr char kQuestionPattern[] = "Question:(.*)";
// The suggested-questions file: the summary id with this extension, in the chats folder.
inline constexpr char kSuggestionsFileExtension[] = ".json";
inline constexpr char kAlreadyEmbedding[] = "Already embedding "; // + id + kNotEmbedding; level 2
inline constexpr char kNotEmbedding[] = " not embedding";
inline constexpr char kRunningEmbeddingTask[] =
    "Running background task to embed summary "; // + title, id; level 5
inline constexpr char kStartingSuggestionGeneration[] = "Starting chat suggestion generation"; // level 5
inline constexpr char kGeneratedSuggestions[] = "Generated chat suggestions";                  // level 4
// "Embedding summaries an earlier run stored and did not embed:" + count; level 3.
inline constexpr char kEmbeddingMissedSummaries[] =
    "Embedding summaries an earlier run stored and did not embed:";
// The model cannot be had now: the rest wait for the next start; level 2.
inline constexpr char kMissedSummariesWait[] = "The other summaries not embedded wait for the next start:";
inline constexpr char kFinishedSavingEmbeddings[] =
    "Finished saving embeddings for "; // + id + " " + title; level 4
// "Failed to save embeddings for <title>:" (or "<title>, <server reply>:"), then the error; level 1.
inline constexpr char kFailedToSaveEmbeddings[] = "Failed to save embeddings for ";
// Stands for a local server reply that is not UTF-8.
inline constexpr char kInvalidJSON[] = "Invalid JSON";
// The downloaders: the content downloader, the video caption service and the
// temporary summary text. Log lines are written with their items joined by
// single spaces, so a line "followed by" a value is stored here without its
// trailing blank.

// Content downloader (each followed by the URL where the call passes one).
inline constexpr char kStartingDownloadAndClean[] = "Starting download and clean of";
inline constexpr char kDownloadingYouTubeVideo[] = "Downloading YouTube Video";
inline constexpr char kDownloadingWebsite[] = "Downloading Website";

// The folder in application support whose plain texts are typed `txt`.
inline constexpr char kMeetingsFolderName[] = "meetings";
// Model tokens that leak into transcripts and PDF text.
inline constexpr char kEndOfSequenceToken[] = "<EOS>";
inline constexpr char kPaddingToken[] = "<pad>";

// Video caption service.
inline constexpr char kVideoServiceOrigin[] = "https://www.youtube.com";
inline constexpr char kWatchPath[] = "/watch";
inline constexpr char kWatchVideoQueryItem[] = "v";
inline constexpr char kCaptionsMarker[] = "\"captions\":";
inline constexpr char kVideoDetailsMarker[] = ",\"videoDetails\":";
inline constexpr char kPlayerConfigMarker[] = ",\"playerConfig";
inline constexpr char kUnnamedVideoTitle[] = "Unnamed Youtube Video";

inline constexpr char kRequestingVideoMetadata[] = "Requesting Video Metadata for video"; // + identifier
inline constexpr char kGotVideoMetadata[] = "Got video metadata for";                     // + identifier
inline constexpr char kGettingVideoMetadata[] = "Getting video metadata";                 // + identifier
inline constexpr char kRequestingCaptionsData[] = "Requesting captions data from";        // + address
inline constexpr char kRetrievedCaptionsData[] = "Retrieved captions data";
inline constexpr char kParsingCaptionsXML[] = "Parsing captions XML data";
inline constexpr char kFinishedParsingXML[] = "Finished parsing XML data";
inline constexpr char kFinishedGettingVideoMetadata[] = "Finished getting video metadata"; // + identifier

// Temporary summary text.
inline constexpr char kTemporaryTextExtension[] = ".txt";
inline constexpr char kSavedSummaryContent[] = "Saved summary content too";                  // + file URL
inline constexpr char kDeletedTmpSummaryContent[] = "Deleted tmp summary content with url:"; // + URL
inline constexpr char kDidNotDeleteSummary[] = "Did not delete summary with url:";           // + URL, error
// Level 3, + how many: the page texts of runs that were killed or crashed went.
inline constexpr char kSweptEndedRuns[] = "Removed the page texts of ended runs:";
// Level 2, + the folder or the error.
inline constexpr char kCouldNotSweepRuns[] = "Could not remove the page texts of an ended run:";

// Link previews.
inline constexpr char kOpenGraphUserAgent[] = "facebookexternalhit/1.1";
inline constexpr char kFailedToLoadOpenGraph[] = "Failed to load OpenGraph";           // + error
inline constexpr char kUnableToLoadOpenGraphCache[] = "Unable to load OpenGraphCache"; // + error
inline constexpr char kUnableToSaveOpenGraphCache[] = "Unable to save OpenGraphCache"; // + error

} // namespace kavro::SummarizationTexts
