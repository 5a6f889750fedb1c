#pragma once

// Log lines of the language models that tests and log readers rely on.

#include "foundation/log.h"

namespace kavro::LLMTexts {

// The items of a line joined with nothing between them, as these lines are written.
inline const LogOptions kJoined{.separator = QString()};

// "Processing Chunk 0/2", level 5.
inline constexpr char kProcessingChunk[] = "Processing Chunk ";
// "Failed to process chunk 1:" with the error as a second item, level 1.
inline constexpr char kFailedToProcessChunk[] = "Failed to process chunk ";
// "Finished Processing chunk 0, <answer>", level 4.
inline constexpr char kFinishedProcessingChunk[] = "Finished Processing chunk ";

// With the error as a second item, level 2.
inline constexpr char kCompletionHandlerFailed[] = "The completion handler of a streamed response failed:";
// "Answer of Zephyr cut off at the length limit", level 3: the server stopped
// at its token limit, so the answer stops short.
inline constexpr char kAnswerOf[] = "Answer of ";
inline constexpr char kCutOffAtLengthLimit[] = " cut off at the length limit";
// "Answer of OpenAI went on past the 1024 tokens asked for: ended with the
// text so far", level 3: a hosted server ignored "max_tokens" or never stopped.
inline constexpr char kWentOnPastTheBound[] =
    " went on past the %1 tokens asked for: ended with the text so far";

// "A window of 3740 characters has 11220 tokens, more than the 3048 a chunk may
// have; cut in 5", level 5: the model's own count found a window too long
// for one prompt (a denser script or code), so it is laid again in parts.
inline constexpr char kWindowTooLong[] =
    "A window of %1 characters has %2 tokens, more than the %3 a chunk may have; cut in %4";

// Characters per token in every estimate of a text's tokens.
inline constexpr int kCharactersPerToken = 4;
// "The prompt for Zephyr 7b q5 does not fit the server's context: 3200 tokens
// (12000 characters) and an answer of 1024 in 4096", or "... was truncated by
// the server: ..." with its sizes; level 1, and the detail of the LLMError.
inline constexpr char kPromptFor[] = "The prompt for ";
// "Chunks for Zephyr 7b q5: context 4096, prompt 120, answer 1024 tokens,
// 3.80 characters per token: 2590 tokens of four characters", level 5.
inline constexpr char kChunksFor[] = "Chunks for ";

// With the error as a second item, level 1: a chat stream ended by the service's error.
inline constexpr char kStreamFailed[] = "The chat-completion stream failed:";

// Embeddings, local and hosted alike.
// "Creating embeddings for 3 chunks...", level 5.
inline constexpr char kCreatingEmbeddingsFor[] = "Creating embeddings for ";
inline constexpr char kChunksEllipsis[] = " chunks...";
// "Embedding chunk 1/3...", level 5.
inline constexpr char kEmbeddingChunk[] = "Embedding chunk ";
inline constexpr char kEllipsis[] = "...";
// "Done Embedding chunk 1/3", level 4.
inline constexpr char kDoneEmbeddingChunk[] = "Done Embedding chunk ";
// "Failed to embed chunk 2/3, no embeddings present in data", level 1 (hosted only).
inline constexpr char kFailedToEmbedChunk[] = "Failed to embed chunk ";
inline constexpr char kNoEmbeddingsPresent[] = ", no embeddings present in data";
// Level 4.
inline constexpr char kFinishedCreatingEmbeddings[] = "Finished creating embeddings";
// "The server refused a chunk of 512 characters as too long; embedding it in
// two parts", level 2 (local and hosted alike).
inline constexpr char kChunkRefused[] = "The server refused a chunk of ";
inline constexpr char kEmbeddingInParts[] = " characters as too long; embedding it in two parts";
// How servers word an input too long to embed in one pass, one row a
// wording: where in the message it stands (its start, or anywhere, in any
// case) and who says it.
struct TooLongWording {
    const char* words;
    bool anywhere; // false: the message starts with it, as written
};
inline constexpr TooLongWording kTooLongWordings[] = {
    // The local server: longer than its micro-batch, or than its whole context.
    {"input is too large to process", false},
    {"input is larger than the max context size", false},
    // The hosted service: "This model's maximum context length is 8192
    // tokens, however you requested 9000 tokens (...)"; Ollama until 2024:
    // "input length exceeds maximum context length".
    {"maximum context length", true},
    // Ollama since: "the input length exceeds the context length", HTTP 400.
    {"input length exceeds the context length", true},
};

// Followed by the keys, comma-separated, level 4: echoed settings of a shape
// this version does not know, left out of the decoded record.
inline constexpr char kUnreadGenerationSettings[] =
    "Left out generation settings the local server echoed in an unknown shape:";

// Log lines of the local server process handler.

// Level 0, when neither llama-runner beside the application's executable nor
// llama-server on PATH is found.
inline constexpr char kUnableToFindRunner[] = "Unable to find llama-runner in the executable.";
// Level 2.
inline constexpr char kUnderSpec[] = "Not running Llama server because under spec";
// Level 2.
inline constexpr char kOpenAIModeEnabled[] = "Not running Llama server because open AI Mode enabled";
// Level 1.
inline constexpr char kAlreadyRunning[] = "Not starting because process is already running";
// Followed by the stored integer, level 1.
inline constexpr char kModelNotFound[] = "Not starting because the selected model could not be found, ";
// Level 5.
inline constexpr char kAttemptingToStart[] = "Attempting to start llama-runner process";
// "There is no model downloaded at <path>. A download is required", level 1.
inline constexpr char kNoModelDownloadedAt[] = "There is no model downloaded at ";
inline constexpr char kDownloadRequired[] = ". A download is required";
// The first of three items (then the reason and the exit status), default level.
inline constexpr char kProcessClosed[] = "Process Closed";
// Level 4.
inline constexpr char kFinishedStarting[] = "Finished starting process";
// "The port 24445 already answers; using port 40123", level 2: a stale server
// or another program holds the preferred port.
inline constexpr char kPortTaken[] = "The port ";
inline constexpr char kUsingPort[] = " already answers; using port ";
// Level 2: the server refused "--pooling" and is started again with "--embedding".
inline constexpr char kStartingWithoutPooling[] =
    "llama-runner does not know --pooling; starting it the older way, with --embedding";
// "Waiting for llama-runner to load its model, 10 s", level 5, every few seconds of a start.
inline constexpr char kWaitingForServer[] = "Waiting for llama-runner to load its model, ";
// "llama-runner answers on port 24445", level 3.
inline constexpr char kServerReady[] = "llama-runner answers on port ";
// The start of a failed start's error: "llama-runner exited while starting (status 1):" and its last lines.
inline constexpr char kExitedWhileStarting[] = "llama-runner exited while starting (status ";
// Followed by the limit in seconds.
inline constexpr char kNotReadyInTime[] = "llama-runner did not answer within ";
// "llama-runner stopped as asked; it ended by signal 6", level 5, after the
// normal-stop line for a server that ends oddly on our terminate signal.
inline constexpr char kStoppedAsAsked[] = "llama-runner stopped as asked; it ended by ";
// Level 1: a server that ignored the terminate signal for the whole grace time.
inline constexpr char kKillingUnresponsive[] =
    "llama-runner did not exit after the terminate signal; killing it";

// Texts of the local server's HTTP client.

// The end of a streamed reply: level 5 when it went well...
inline constexpr char kTaskComplete[] = "task complete";
// ...or "Error: " and the error, level 1.
inline constexpr char kErrorPrefix[] = "Error: ";
// The description of a reply with a status the call does not accept:
// "The local model server answered with an error (501): <its message>".
inline constexpr char kServerAnsweredStatus[] = "The local model server answered with an error";
// The description of an error reported inside a stream:
// "The local model server reported an error (400): <its message>".
inline constexpr char kServerReported[] = "The local model server reported an error";

// What is missing when no model can take a summary, and where to set it.
inline constexpr char kHostedKeyMissing[] =
    "No key is set for the hosted model service. Enter it in Settings, under Language Model.";
inline constexpr char kLocalServerMissing[] =
    "No local model server is installed, so this computer cannot make summaries. Install llama.cpp's "
    "llama-server (\"man kavro\" says how), or choose the hosted service in Settings, under Language Model.";
inline constexpr char kLocalMemoryTooSmall[] =
    "This computer has less than 10 GB of memory, too little for a model of its own. Choose the hosted "
    "service in Settings, under Language Model, and enter its key.";
inline constexpr char kLocalModelMissing[] =
    "No local model is on this computer yet (it may still be downloading). Wait for it, or choose the "
    "hosted service in Settings, under Language Model.";

} // namespace kavro::LLMTexts
