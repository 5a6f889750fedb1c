#pragma once

// Log lines of the language models that tests and log readers rely on.

namespace kavro::LLMLogLines {

// "Processing Chunk 0/2", level 5.
inline constexpr char kProcessingChunk[] = "Processing Chunk ";
// "Failed to process chunk 1:" with the error as a second item, level 1.
inline constexpr char kFailedToProcessChunk[] = "Failed to process chunk ";
// "Finished Processing chunk 0, <answer>", level 4.
inline constexpr char kFinishedProcessingChunk[] = "Finished Processing chunk ";

} // namespace kavro::LLMLogLines
