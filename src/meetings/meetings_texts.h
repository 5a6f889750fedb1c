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
inline constexpr char kNoRecognizer[] = "No speech recogniser is available: this build has no whisper.cpp "
                                        "and the PocketSphinx English model is not installed";
inline constexpr char kUsingRecognizer[] = "Speech recogniser:";

} // namespace kavro::MeetingsTexts
