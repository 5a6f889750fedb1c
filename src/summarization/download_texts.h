#pragma once

// The fixed texts of the downloaders: the content downloader, the video
// caption service and the temporary summary text. Log lines are written with
// their items joined by single spaces, so a line "followed by" a value is
// stored here without its trailing blank.

namespace kavro::SummarizationTexts {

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

} // namespace kavro::SummarizationTexts
