#pragma once

// The model manager's and model downloads' own texts: file and link names,
// download addresses, the display-sleep reason and the log lines that tests
// and log readers rely on.

#include <QLatin1String>

namespace kavro::ModelsTexts {

// Links in the application-support folder to the selected model of each kind.
inline constexpr QLatin1String languageModelLinkName{"model.gguf"};
inline constexpr QLatin1String transcriptionModelLinkName{"whisper.bin"};
// A language model's local file is its case name with this extension.
inline constexpr QLatin1String languageModelExtension{".gguf"};
// The transcription model on the public hub: <publisher>/<repository>/resolve/main/<file>,
// whisper.cpp's own repository of its converted models, kept here as "ggml-base.en.bin" too.
inline constexpr char transcriptionPublisher[] = "ggerganov";
inline constexpr char transcriptionRepository[] = "whisper.cpp";
inline constexpr QLatin1String transcriptionRemoteFileName{"ggml-base.en.bin"};
// What the published file measures: bytes and SHA-256.
inline constexpr qint64 kTranscriptionModelSize = 147'964'211;
inline constexpr char transcriptionModelSha256[] =
    "a03779c86df3323075f5e796cb2ce5029f00ec8869eee3fdfb897afe36c6d002";

// The public model hub, unless "modelHubBaseURL" names another (a mirror,
// or a loopback server in the tests). The storage the hub's missing model
// came from was the original maker's, which this build does not run: it has
// no default, and "modelStorageBaseURL" names it.
inline constexpr QLatin1String defaultModelHubBaseURL{"https://huggingface.co"};
// Hub path: <publisher>/<repository>/resolve/main/<file>.
inline constexpr QLatin1String hubResolvePath{"resolve/main"};
// Bucket path: kavro-models/<file>.
inline constexpr QLatin1String storageBucketPath{"kavro-models"};

// A download in progress is written beside its final place under this suffix.
inline constexpr QLatin1String partialFileSuffix{".download"};

// The reason the desktop shows for keeping the display awake (both kinds).
inline constexpr QLatin1String displaySleepReason{"Kavro is downloading a Large Language Model"};

// Log lines of the manager.
inline constexpr char installingFirstModel[] = "Installing the user's first model";
// Level 3, once per manager: "Not downloading Llama 3: " and why the default is held back.
inline constexpr char notDownloading[] = "Not downloading ";
inline constexpr char needsMoreMemory[] =
    "local language models need 10 GB of memory; the hosted model answers";
// After "Not downloading ggml-base.en: " and why whisper.cpp cannot run here
// (whisperUnavailableReason(), or whisperCannotRun where it does not say).
inline constexpr char noTranscriber[] = "; PocketSphinx transcribes meetings";
inline constexpr char whisperCannotRun[] = "whisper.cpp cannot run here";
inline constexpr char noLocalServer[] =
    "no llama-runner or llama-server is installed to run it; the hosted model answers";
inline constexpr char noDownloadAddress[] = "no storage that holds it is set up (\"modelStorageBaseURL\")";
// "<name> is already downloading. Not starting a new download task."
inline constexpr char alreadyDownloading[] = " is already downloading. Not starting a new download task.";
// "Started download of llama3 from <url>"
inline constexpr char startedDownloadOf[] = "Started download of ";
inline constexpr char from[] = " from ";
inline constexpr char doneDownloading[] = "Done Downloading";
// With the error as a second item, level 1. The spelling is the one log readers search for.
inline constexpr char failedToSymlink[] = "Failde to symlink model";
// With the error as a second item, level 1: a download that could not begin
// (no folder for its file). One that began and failed is logged by its task.
inline constexpr char downloadFailedOf[] = "Download failed:";
// Followed by the case name, level 3.
inline constexpr char downloadCancelledOf[] = "Download cancelled: ";
// "Select Model llama3 at <path>"
inline constexpr char selectModel[] = "Select Model ";
inline constexpr char at[] = " at ";
// "Deleted model Llama 3", with the file's path as a second item, level 3.
inline constexpr char deletedModel[] = "Deleted model ";
// Level 3: the hosted or on-device mode changed; what depends on it is reloaded.
inline constexpr char applyingProcessingMode[] = "Applying the processing mode";
// Level 5, before the link is replaced.
inline constexpr char replacingCurrentSymlink[] = "Replacing Current Symlink";
// With the target and the link as further items.
inline constexpr char symlinkedSelectedModel[] = "Symlinked selected model";
// With the error as a second item, level 1: the selection stands, the server did not come back.
inline constexpr char serverRestartFailed[] = "The local model server did not restart:";
// With the address as a second item, level 2: a setting that is no http(s) address.
inline constexpr char ignoringModelHost[] = "Ignoring a model download address that is not http or https:";

// The pills of a download: "Downloading ggml-base.en", then "Downloading
// ggml-base.en (40 %)"; "Couldn't download ggml-base.en: " and the cause.
inline constexpr char downloadingPill[] = "Downloading ";
inline constexpr char downloadFailedPill[] = "Couldn't download ";
// After the model's name and ": ", for a model no storage is set up for.
inline constexpr char noDownloadAddressCause[] =
    "no storage that holds it is set up (the setting \"modelStorageBaseURL\", see man kavro).";
// Why a download failed, after the model's name and ": " (the pill) or in
// the settings; most are followed by the error's own words in brackets.
inline constexpr char serverAnsweredWith[] = "the server answered with ";
inline constexpr char notTheExpectedFile[] = "the server's file is not the expected one";
inline constexpr char arrivedDamaged[] = "the file arrived damaged";
inline constexpr char couldNotBeSaved[] = "it could not be saved";
inline constexpr char notAWebAddress[] = "its address is not a web address";
inline constexpr char unknownError[] = "unknown error";
// The duplicate id of a download's waiting pill: + the link name and the model's raw value.
inline constexpr char downloadPillID[] = "model-download-";
// Seconds an error pill of a download stays.
inline constexpr double kDownloadFailedPillLifetime = 10.0;

// Log lines of one download.
inline constexpr char creatingDownloadTask[] = "Creating Download Task";
inline constexpr char createdTask[] = "Created task";
inline constexpr char startedDownloadTask[] = "Started Download Task";
// Followed by the location.
inline constexpr char finishedDownloadingTo[] = "Finished downloading to ";
// Level 5, when a model file is replaced by the new one.
inline constexpr char deletingOldModelVersion[] = "Deleting Old Model Version";
// With the final path as a second item.
inline constexpr char savedModelFileTo[] = "Saved model file to";
// With the error as a second item, level 1.
inline constexpr char unableToMoveModel[] = "Unable to move model folder";
// With the error as a second item, level 1: the file could not be written
// or moved into place.
inline constexpr char failedToWriteFile[] = "Failed to write file";
// With the error as a second item, level 1: the download itself failed (no
// answer, a refusal, a cut connection, a file other than catalogued).
inline constexpr char failedToDownloadFile[] = "Failed to download the model file:";
// Why a download was refused at its headers. %1: the length the server
// announced; %2: the catalogued size, both in bytes.
inline constexpr char otherLengthAnnounced[] = "the server announced %1 bytes, not the expected %2";
// Level 3.
inline constexpr char downloadCancelled[] = "Download cancelled";
// Level 3, with the byte it continues from.
inline constexpr char resumingDownloadAt[] = "Continuing the download from byte";
// Level 3: a range was asked for and the server sent the whole file.
inline constexpr char restartingDownload[] = "The server sent the whole file again; starting over";
// Level 2, with the error: the connection was cut after more bytes arrived, and is tried again.
inline constexpr char continuingCutDownload[] = "The download was cut off; continuing it:";

} // namespace kavro::ModelsTexts
