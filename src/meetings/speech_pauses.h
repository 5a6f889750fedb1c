#pragma once

// Where a stretch of speech may be cut without cutting a word: the pauses
// between words and sentences, found by the energy of 10 ms frames.
//
//   if (const auto cut = SpeechPauses::lastPause(samples))
//       transcribe(samples.first(*cut));        // the rest waits for the next pass
//
// A frame is quiet when its level (root mean square of its samples) is below
// the silence level: kSilenceLevel, or three times the audio's own noise floor
// (the level of its quieter frames) when the room is noisy, never above
// kLoudestSilence. A pause is a run of at least kMinPauseFrames quiet frames:
// longer than the closures inside words (a "t" or a "d" is silent for less
// than a tenth of a second), shorter than the breath between phrases.
//
// Threads: pure functions, callable from any thread.

#include <QtGlobal>

#include <cstddef>
#include <optional>
#include <span>

namespace kavro::SpeechPauses {

// 10 ms at 16 kHz.
inline constexpr std::size_t kFrameSamples = 160;
// 200 ms of quiet frames make a pause.
inline constexpr std::size_t kMinPauseFrames = 20;
// Frame levels (RMS of 16-bit samples): about -54 dBFS, and about -35 dBFS.
inline constexpr double kSilenceLevel = 64;
inline constexpr double kLoudestSilence = 600;
// The share of the quietest frames that tells the noise floor.
inline constexpr double kNoiseFloorShare = 0.1;
inline constexpr double kNoiseFloorFactor = 3;

// Voiced frames that make a stretch worth hearing: 100 ms, more than a click.
inline constexpr std::size_t kMinSpeechFrames = 10;

// The silence level of `samples` (16 kHz mono).
[[nodiscard]] double silenceLevel(std::span<const qint16> samples);

// The sample at which to end `samples` so that no word is cut: the middle of
// their last pause; none when they hold no pause, or nothing but quiet.
[[nodiscard]] std::optional<std::size_t> lastPause(std::span<const qint16> samples);

// Where to end `samples` that hold no pause but must be cut somewhere: the
// middle of the longest run of quiet frames (a gap between two words, too
// short for a pause) that begins at or after sample `from`, the latest of
// equal runs; none when no frame from there on is quiet.
[[nodiscard]] std::optional<std::size_t> longestGap(std::span<const qint16> samples, std::size_t from);

// Whether `samples` hold speech: at least kMinSpeechFrames frames at or above
// their silence level. Digital silence and a steady background hold none.
[[nodiscard]] bool holdsSpeech(std::span<const qint16> samples);

} // namespace kavro::SpeechPauses
