#pragma once

// The code table of every component error. Each component nests its error as
// `using XError = EnumError<XErrorCase, ErrorPrefixes::x>` so the numbers users
// see are defined, and tested, in one place.

#include "foundation/kavro_error.h"

namespace kavro {

namespace ErrorPrefixes {
inline constexpr int notFound = 404; // borne by no enumeration
inline constexpr int youTubeService = 100;
inline constexpr int contentSummarizer = 110;
inline constexpr int domainExtractor = 120;
inline constexpr int workspaceMonitor = 130;
inline constexpr int vectorDB = 140;
inline constexpr int llm = 150;
inline constexpr int serverProcessHandler = 160;
inline constexpr int contentDownloader = 170;
inline constexpr int unused180 = 180; // borne by no enumeration
inline constexpr int todayView = 190;
inline constexpr int unused200 = 200; // borne by no enumeration
inline constexpr int summaryChat = 210;
inline constexpr int authenticationClient = 220;
inline constexpr int whisper = 230;
inline constexpr int openAI = 240;
inline constexpr int llama = 250;
inline constexpr int summary = 260;
inline constexpr int kavroAI = 270;
inline constexpr int scriptRunner = 280;
} // namespace ErrorPrefixes

enum class YSErrorCase {
    invalidURLComponents,
    invalidURLResponse,
    invalidHTML,
    invalidCaptionSplit,
    emptyVideoDetails,
    unableToConvertToData,
    invalidCaptionURL,
    invalidBuiltCaptionURL,
    unableToParseXML,
};
using YSError = EnumError<YSErrorCase, ErrorPrefixes::youTubeService>;

enum class CSErrorCase { rawConversionFailed, processingStopped };
using CSError = EnumError<CSErrorCase, ErrorPrefixes::contentSummarizer>;

enum class DEErrorCase { invalidHost, failedToParseHost, invalidDomain };
using DEError = EnumError<DEErrorCase, ErrorPrefixes::domainExtractor>;

enum class WMErrorCase {
    appleScriptReturnedError,
    unsupportedURLSource,
    invalidAppleScript,
    unknownURL,
    invalidStringValue,
    alreadyRunning,
};
using WMError = EnumError<WMErrorCase, ErrorPrefixes::workspaceMonitor>;

enum class VDBErrorCase { noCollection };
using VDBError = EnumError<VDBErrorCase, ErrorPrefixes::vectorDB>;

// The vector database engine's own failures. They carry no prefix of ours
// (users see them as 600 and the case's position); the engine raises only
// failedToCreateCollection, collectionDoesNotExist and indexNotTrained.
enum class DozaderudAZErrorCase {
    failedToCreateCollection,
    collectionDoesNotExist,
    databaseNotTrained,
    noCellsFound,
    databaseAlreadyTrained,
};
using DozaderudAZError = CaseError<DozaderudAZErrorCase>;

enum class MagnitudeDBErrorCase { couldNotBuildDB, indexNotTrained, labelOutOfRange };
using MagnitudeDBError = CaseError<MagnitudeDBErrorCase>;

// promptExceedsContext: the local server's context cannot hold a prompt and
// its answer (found before sending it, or reported by the server as truncated).
enum class LLMErrorCase { processingStopped, promptExceedsContext };
using LLMError = EnumError<LLMErrorCase, ErrorPrefixes::llm>;

enum class SPHErrorCase {
    unableToFindSystemPrompt,
    unableToTerminateProcess,
    unableToSuspendService,
    unableToResumeProcess,
};
using SPHError = EnumError<SPHErrorCase, ErrorPrefixes::serverProcessHandler>;

// The last three guard what a download may be: only http(s) from the network
// and readable local files, a successful status, and a body a summary can use.
enum class CDErrorCase {
    rawConversionFailed,
    pdfStringExtractionFailed,
    noYouTubeVideoID,
    unsupportedURL,
    unsuccessfulStatus,
    contentTooLarge,
};
using CDError = EnumError<CDErrorCase, ErrorPrefixes::contentDownloader>;

enum class TodayViewErrorCase { invalidURL };
using TodayViewError = EnumError<TodayViewErrorCase, ErrorPrefixes::todayView>;

enum class SCErrorCase { noCollectionSet, noSummary, noSupportDirectory };
using SCError = EnumError<SCErrorCase, ErrorPrefixes::summaryChat>;

// The hosted retrieval service (documents of the connected cloud sources):
// no key of the service, an address that is no http(s) URL, a token the
// service no longer takes (status 401), a reply with another status outside
// 200-299, a reply that does not decode, and a request made after the
// customer signed out. No token or key is ever in the message. Not
// KavroErrors: users see them as 600 and the case's position.
enum class RetrievalServiceErrorCase {
    missingKey,
    invalidAddress,
    unauthorized,
    unsuccessfulStatus,
    undecodableReply,
    signedOut,
};
using RetrievalServiceError = CaseError<RetrievalServiceErrorCase>;

// The files of the chats folder named by a summary id (the chat history and
// the suggested questions): an id that could name a file elsewhere never
// becomes a file name, and a file that does not decode is refused whole. Not
// KavroErrors: users see them as 600 and the case's position.
enum class ChatFileErrorCase { invalidSummaryID, undecodableFile };
using ChatFileError = CaseError<ChatFileErrorCase>;

// The embedding engine was asked to embed before it had the summary database.
enum class EmbeddingEngineErrorCase { noDatabase };
using EmbeddingEngineError = CaseError<EmbeddingEngineErrorCase>;

// The authentication client's cases (AuthenticationClient::ACErrorCase there).
enum class AuthenticationErrorCase {
    invalidCredentials,
    failedToMapToken,
    failedToGetToken,
    failedToGetAccessToken,
    noURL
};
using AuthenticationError = EnumError<AuthenticationErrorCase, ErrorPrefixes::authenticationClient>;

enum class WhisperErrorCase { couldNotInitializeContext, couldNotRunModel };
using WhisperError = EnumError<WhisperErrorCase, ErrorPrefixes::whisper>;

// No speech recogniser in this build (or its model is not installed): distinct
// from a transcription model that fails to load, which is worth replacing.
// `stopped`: a recognition asked to stop (the application quits) ended early.
enum class SpeechRecognizerErrorCase { unavailable, recognitionFailed, stopped };
using SpeechRecognizerError = CaseError<SpeechRecognizerErrorCase>;

// Capture of the microphone or of system audio (the platform's sound server).
enum class AudioCaptureErrorCase { serverUnavailable, sourceUnavailable, streamFailed, stoppedByUser };
using AudioCaptureError = CaseError<AudioCaptureErrorCase>;

// The recording engine's own failures; they carry no numbers of ours.
enum class AudioEngineErrorCase {
    failedToStartWriting,
    failedToFinishWriting,
    alreadyRecording,
    notRecording,
    canNotAddSystemInput,
    canNotAddExternalInput,
};
using AudioEngineError = CaseError<AudioEngineErrorCase>;

enum class OpenAIErrorCase { couldNotBuildOpenAIChat };
using OpenAIError = EnumError<OpenAIErrorCase, ErrorPrefixes::openAI>;

enum class LlamaErrorCase { noModalDownloaded };
using LlamaError = EnumError<LlamaErrorCase, ErrorPrefixes::llama>;

enum class SummaryErrorCase { summaryEmpty };
using SummaryError = EnumError<SummaryErrorCase, ErrorPrefixes::summary>;

enum class KavroAIErrorCase { couldNotBuildOpenAIChat };
using KavroAIError = EnumError<KavroAIErrorCase, ErrorPrefixes::kavroAI>;

enum class ASRErrorCase { unableToConstructScript, appleScriptError, timedOut };
using ASRError = EnumError<ASRErrorCase, ErrorPrefixes::scriptRunner>;

// A model file that did not arrive whole: no prefix of ours (users see 600
// and the case's position).
enum class ModelDownloadErrorCase {
    // The server answered with a status outside 200-299 (an error page is never kept).
    badStatus,
    // The body was shorter or longer than announced or catalogued.
    sizeMismatch,
    // The body's SHA-256 is not the catalogued one.
    checksumMismatch,
    // The connection failed, timed out or was dropped.
    transportFailed,
    // The file could not be written or moved into place.
    fileNotSaved,
    // The address is not an http or https URL.
    invalidURL,
};
using ModelDownloadError = CaseError<ModelDownloadErrorCase>;

// The stored list of downloaded models is not a JSON array of known models.
enum class ModelManagerErrorCase { undecodableModelList };
using ModelManagerError = CaseError<ModelManagerErrorCase>;

// The desktop-corner colour's failures; they carry no numbers of ours.
// noMenu is never raised.
enum class CHErrorCase { invalidDisplays, invalidColor, noMenu, unableToCrop };
using CHError = CaseError<CHErrorCase>;

} // namespace kavro
