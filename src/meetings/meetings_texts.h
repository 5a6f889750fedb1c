#pragma once

// The exact texts of the meetings module: log lines and file names that
// support reads and stored meetings rely on.

namespace kavro::MeetingsTexts {

// Recording folder and files.
inline constexpr char kMeetingFolderPrefix[] = "meetings-";
inline constexpr char kSystemFileName[] = "system.wav";
inline constexpr char kExternalFileName[] = "external.wav";

// Audio recording engine.
inline constexpr char kInitializingDirectory[] = "Initializing realtime whisper w/ directory ";
inline constexpr char kPreparingForRecording[] = "Preparing For Recording";
inline constexpr char kAlreadyRecordingSystem[] = "Already Recording - System Writer Status:";
inline constexpr char kMicrophoneWriterStatus[] = "Microphone Writer Status:";
inline constexpr char kInitializingSystemCapture[] = "Initializing Screen Capture Kit";
inline constexpr char kFinishedInitializingSystemCapture[] = "Finished Initializing Screen Capture Kit";
inline constexpr char kInitializingMicrophone[] = "Initializing Core Audio";
inline constexpr char kFinishedInitializingMicrophone[] = "Finished Initializing Core Audio";
inline constexpr char kStartingRecording[] = "Starting Recording w/ directory ";
inline constexpr char kFailedToStartSystemWriter[] = "Failed to start writing system writer";
inline constexpr char kFailedToStartMicrophoneWriter[] = "Failed to start writing microphone writer";
inline constexpr char kNoError[] = "No Error";
inline constexpr char kFailedToWriteBuffer[] = "Failed to write buffer ";
inline constexpr char kNotRecordingSystem[] = "Not Recording - System Writer Status:";
inline constexpr char kStoppingRecording[] = "Stopping recording capture w/ directory: ";
inline constexpr char kUnableToStopStream[] = "Unable to stop stream capture";
inline constexpr char kFailedToStopRecording[] = "Failed to stop recording w/ directory ";
inline constexpr char kInvalidating[] = "Invalidating Recording Engine";
inline constexpr char kDoneInvalidating[] = "Done invalidating recording engine";
inline constexpr char kDeInitMicrophone[] = "De-init core audio";
inline constexpr char kDeInitSystemCapture[] = "De-init screen capture kit";
inline constexpr char kRemovingScreenOutput[] = "Removing Screen Output";
inline constexpr char kRemovedScreenOutput[] = "Removed Screen Output";
inline constexpr char kRemovingAudioOutput[] = "Removing Audio Output";
inline constexpr char kRemovedAudioOutput[] = "Removed Audio Output";
// Level 1, + the reason: a capture ended on its own while recording.
inline constexpr char kCaptureEnded[] = "Audio capture ended:";

// Realtime transcription.
inline constexpr char kRealtimeStarting[] = "Realtime Whisper Starting";
inline constexpr char kProcessingRealtime[] = "Processing Realtime Audio";
inline constexpr char kFailedToProcessRealtime[] = "Failed to process realtime";
// Level 3: the meeting ended while a live pass ran; the last pass hears its audio.
inline constexpr char kLivePassLeftToLastPass[] =
    "The meeting ended during a live pass: its audio goes to the last pass";
// Level 3: a live pass in the background did not end within an interval; the next one hears its audio.
inline constexpr char kLivePassFellBehind[] =
    "A live pass fell behind: the next one hears its audio at the window's priority";
// Level 3: the recogniser was starved in the background; the meeting's live passes run at the window's
// priority.
inline constexpr char kBackgroundStarved[] =
    "The recogniser is starved in the background: live passes run at the window's priority";
// Level 5: a background load or recognition ended: the milliseconds it ran, and those it waited for a
// processor.
inline constexpr char kBackgroundWork[] = "Background recognition work: ran and waited (ms)";
inline constexpr char kProcessingSystemAudio[] = "Processing system Audio";
inline constexpr char kProcessingExternalAudio[] = "Processing external Audio";
inline constexpr char kProcessed[] = "Processed ";
inline constexpr char kBlobsOfSystemAudio[] = " blobs of system audio";
inline constexpr char kBlobsOfExternalAudio[] = " blobs of external audio";
inline constexpr char kRealtimeStopping[] = "Realtime Whisper Stopping w/ ";
inline constexpr char kTranscriptions[] = " transcriptions";

// Speech recognisers.
inline constexpr char kWhisperModelFileName[] = "whisper.bin";
inline constexpr char kTranscriptionModelName[] = "ggml-base.en";
inline constexpr char kTranscriptionModelFileName[] = "ggml-base.en.bin";
inline constexpr char kPocketSphinxModelDirectory[] = "/usr/share/pocketsphinx/model/en-us";
inline constexpr char kNoRecognizer[] = "No speech recogniser is available: whisper.cpp has no model and "
                                        "the PocketSphinx English model is not installed";
// Why whisper.cpp cannot run here (whisperUnavailableReason()).
inline constexpr char kNoWhisperInBuild[] = "this build has no whisper.cpp";
inline constexpr char kProcessorLacksWhisperFeatures[] =
    "this computer's processor lacks AVX2, FMA or F16C, which this build's whisper.cpp needs";
// Level 5 (level 2 for its errors): a message of whisper.cpp or ggml, + the message.
inline constexpr char kWhisperSays[] = "whisper.cpp:";
inline constexpr char kUsingRecognizer[] = "Speech recogniser:";
// Level 5: a live pass made way for one someone waits for; it is heard again after it.
inline constexpr char kRecognitionYielded[] = "A background recognition yielded to a waiting one";
// Level 3, + the name of the one let go: the choice changed (a model arrived), the next meeting loads anew.
inline constexpr char kRecognizerChanged[] =
    "The speech recogniser changes from the next meeting on; letting go of";
// Level 3: the recogniser was not used for a while; its memory goes back.
inline constexpr char kReleasedRecognizer[] = "Released the speech recogniser, unused for a while";

// Microphone watcher (the sound server's recording streams) and the media
// daemon's session lines it learns owners from where a system log has them.
inline constexpr char kMediaSessionManager[] = "MXSessionManager";
inline constexpr char kBundleIDPattern[] = R"(BundleID\s=\s(.*?),)";
inline constexpr char kRecordingPattern[] = R"(Recording\s=\s(.*?)>)";
inline constexpr char kRecordingYes[] = "YES";
inline constexpr char kSpeechServiceBundleID[] = "com.apple.CoreSpeech";
inline constexpr char kSettingOwner[] = "Setting owner ";
inline constexpr char kMicrophoneDisconnected[] = "Microphone Disconnected";
inline constexpr char kMicrophoneActive[] = "Microphone active:";
inline constexpr char kMicrophoneWatchFailed[] = "Unable to watch the microphone:";
// Level 2, + the reason: the sound server went away; the watcher connects again.
inline constexpr char kSoundServerLost[] = "Lost the connection to the sound server:";
// Level 3: the watcher follows the sound server again.
inline constexpr char kSoundServerReconnected[] = "Reconnected to the sound server";

// Meeting transcript and title.
inline constexpr char kYouLabel[] = "You";
inline constexpr char kParticipantLabel[] = "Particpant"; // spelled so: stored summaries carry it
inline constexpr char kDroppedTranscription[] = "you";
inline constexpr char kCleaningPattern[] = R"([\ {\[\(].*?[\}\]\)])";
inline constexpr char kSpeakerMarker[] = ">> ";
inline constexpr char kTitlePattern[] = "Title:(.*)";
inline constexpr char kDefaultTitlePrefix[] = "Meeting ";
inline constexpr char kTranscriptsFolder[] = "transcripts";
inline constexpr char kTranscriptExtension[] = "txt";
inline constexpr char kMeetingTitlePrompt[] =
    "As a professional assistant, your job is to generate a short meeting title. This meeting title should "
    "capture the gist of a meeting note snippet that will be provided to you. The meeting notes that you "
    "will "
    "be creating a title from will be given by the user.\n"
    "        \n"
    "Please respond using the following format:\n"
    "Title: {YOUR TITLE}";
inline constexpr int kTitleFallbackCharacters = 1000;
inline constexpr char kAnalyzingRecording[] = "Analyzing Recording with ";
inline constexpr char kBlobs[] = " blobs";
inline constexpr char kFinishedAnalyzingAudio[] = "Finished Analyzing Audio";
inline constexpr char kMeetingIsEmpty[] = "Not summarizing because the meeting is empty, ";
inline constexpr char kDoneCreatingTranscript[] = "Done creating transcript at ";
inline constexpr char kNoMediatorForTranscript[] = "No mediator to summarize the transcript at ";

// Meetings engine.
inline constexpr char kMeetingsEngineID[] = "MeetingsEngine";
inline constexpr char kMicrophoneNotActiveFirst[] = "Microphone's not active, skipping first initialization";
inline constexpr char kMicrophoneAlreadyActive[] = "Microphone's already active!";
inline constexpr char kInitializingRecordingEngine[] = "Initializing recording engine.";
inline constexpr char kFailedToStartRecording[] = "Failed to start recording";
inline constexpr char kMicrophoneActivated[] = "Micropohone activated, starting recording"; // spelled so
inline constexpr char kStartRecording[] = "Start recording";
inline constexpr char kNotInitializingWhileRecording[] =
    "Not initializing because we are currently recording";
inline constexpr char kFailedToStartRecordingColon[] = "Failed to start recording: ";
inline constexpr char kUnableToGainTaskLock[] = "Unable to gain task lock";
inline constexpr char kSkippingUserPrompt[] = "Skipping user prompt and confirming recording";
inline constexpr char kAskingUser[] = "Asking user for recording permissions";
inline constexpr char kWhisperNotDownloaded[] = "Whisper not downloaded";
inline constexpr char kFailedToActivateMicrophone[] = "Failed to activate microphone";
inline constexpr char kConfirmRecording[] = "Confirm recording";
inline constexpr char kDeactivateSent[] = "Deactivate Sent";
inline constexpr char kMicrophoneDeactivated[] = "Micropohone deactivated, stopping recording"; // spelled so
inline constexpr char kFailedToStopMeeting[] = "Failed to stop recording";
inline constexpr char kStopRecordingCalled[] = "Stop Recording Called";
inline constexpr char kFailedToStopAfterUserForcedStop[] = "Failed to stop recording after user forced stop";
inline constexpr char kFailedToStopAfterStreamFailed[] = "Failed to stop recording after stream failed";
// Level 3: a meeting nobody agreed to keep is deleted unheard.
inline constexpr char kDiscardingRecording[] = "Discarding unconfirmed recording w/ directory ";
// Level 2: the task lock was refused and recordings are not automatic: the
// meeting is recorded and asked about once the panel frees.
inline constexpr char kAskingWhenPanelFrees[] =
    "Recording; the user is asked once the task in the panel ends";
// Level 3: the lock freed (or was yielded) while a meeting waited to be asked about.
inline constexpr char kOfferingWaitingMeeting[] = "The task lock is free: offering the waiting meeting";
// Level 3, + the folder: the meeting ended before the user answered; it waits for the answer.
inline constexpr char kKeepingUnansweredMeeting[] = "Keeping the unanswered meeting w/ directory ";
// Level 3: another Kavro of this user records the meeting.
inline constexpr char kAnotherInstanceRecords[] = "Another instance records this meeting; not recording";
// Level 1, + the error: the kept mark could not be written.
inline constexpr char kCouldNotMarkKept[] = "Could not mark the meeting as kept:";
// Level 3, + the folder: the application quits mid-meeting.
inline constexpr char kLeavingMeetingForNextStart[] =
    "Quitting mid-meeting; leaving its recording w/ directory ";
// Level 3, + the folder: a kept meeting an earlier run did not finish.
inline constexpr char kFoundInterruptedMeeting[] = "Found interrupted meeting w/ directory ";
inline constexpr char kRecoveringMeeting[] = "Recovering interrupted meeting w/ directory ";
// Level 1, + the folder and the error: the recording stays for the next start.
inline constexpr char kFailedToRecoverMeeting[] = "Failed to recover interrupted meeting";
// Level 3, + the transcript: an earlier run ended before the meeting's summary was stored.
inline constexpr char kHandingTranscriptOverAgain[] = "Summarizing the meeting transcript again: ";
// Level 3, + the folder: an earlier run stored the meeting's summary, then ended before the folder went.
inline constexpr char kMeetingSummaryAlreadyStored[] =
    "Meeting summary already stored; removing w/ directory ";
// Level 1, + the transcript: its model was asked kMaxSummaryAttempts times, or
// it failed in a way trying again would not mend.
inline constexpr char kGivingUpMeetingSummary[] = "Giving up on summarizing the meeting transcript ";
// Level 2, + the error: the meeting's record could not count an attempt.
inline constexpr char kCouldNotCountAttempt[] = "Could not count a meeting summary's attempt:";
// Level 3, + the transcript: stored without a summary, where the summaries are listed.
inline constexpr char kKeptWithoutSummary[] = "Meeting kept without a summary: ";
// Level 1, + the error: the meeting could not be kept without a summary; its folder waits for the next start.
inline constexpr char kCouldNotKeepWithoutSummary[] = "Could not keep the meeting without a summary:";
// Level 2, + seconds, + the transcript: the model failed in a way that may pass.
inline constexpr char kTryingSummaryAgainIn[] = "Meeting summary failed for now; trying again in ";
inline constexpr char kSecondsFor[] = " s: ";
// Level 3, + the folder: the meeting's summary is stored.
inline constexpr char kMeetingSummaryStored[] = "Meeting summary stored; removing w/ directory ";
// Level 2, + the error: the meeting's recordings or folder could not be deleted.
inline constexpr char kCouldNotRemoveMeetingFiles[] = "Could not delete a finished meeting's files:";

} // namespace kavro::MeetingsTexts
