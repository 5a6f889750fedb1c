#include "meetings/speech_pauses.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavro::SpeechPauses {

namespace {

// The level of each whole or trailing partial frame.
std::vector<double> frameLevels(std::span<const qint16> samples) {
    std::vector<double> levels;
    levels.reserve(samples.size() / kFrameSamples + 1);
    for (std::size_t first = 0; first < samples.size(); first += kFrameSamples) {
        const std::size_t last = std::min(first + kFrameSamples, samples.size());
        double energy = 0;
        for (std::size_t i = first; i < last; ++i)
            energy += static_cast<double>(samples[i]) * samples[i];
        levels.push_back(std::sqrt(energy / static_cast<double>(last - first)));
    }
    return levels;
}

double silenceLevelOf(const std::vector<double>& levels) {
    if (levels.empty())
        return kSilenceLevel;
    std::vector<double> sorted = levels;
    const auto floorIndex =
        static_cast<std::size_t>(static_cast<double>(sorted.size() - 1) * kNoiseFloorShare);
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(floorIndex), sorted.end());
    return std::clamp(kNoiseFloorFactor * sorted[floorIndex], kSilenceLevel, kLoudestSilence);
}

} // namespace

double silenceLevel(std::span<const qint16> samples) {
    return silenceLevelOf(frameLevels(samples));
}

bool holdsSpeech(std::span<const qint16> samples) {
    const std::vector<double> levels = frameLevels(samples);
    const double silence = silenceLevelOf(levels);
    const auto voiced =
        std::count_if(levels.begin(), levels.end(), [silence](double level) { return level >= silence; });
    return static_cast<std::size_t>(voiced) >= kMinSpeechFrames;
}

std::optional<std::size_t> lastPause(std::span<const qint16> samples) {
    const std::vector<double> levels = frameLevels(samples);
    const double silence = silenceLevelOf(levels);
    // From the end backwards: the first run long enough is the last pause.
    std::size_t runEnd = levels.size(); // one past the run's last frame
    for (std::size_t frame = levels.size(); frame-- > 0;) {
        if (levels[frame] < silence) {
            const std::size_t runStart = frame;
            const bool runEnds = frame == 0 || levels[frame - 1] >= silence;
            // Audio that is all quiet has nothing to keep whole.
            const bool everything = runStart == 0 && runEnd == levels.size();
            if (runEnds && runEnd - runStart >= kMinPauseFrames && !everything) {
                const std::size_t middle = (runStart + runEnd) / 2 * kFrameSamples;
                return std::min(middle, samples.size());
            }
            continue;
        }
        runEnd = frame;
    }
    return std::nullopt;
}

std::optional<std::size_t> longestGap(std::span<const qint16> samples, std::size_t from) {
    const std::vector<double> levels = frameLevels(samples);
    const double silence = silenceLevelOf(levels);
    std::optional<std::pair<std::size_t, std::size_t>> longest; // [first, last) frames
    for (std::size_t frame = from / kFrameSamples; frame < levels.size();) {
        if (levels[frame] >= silence) {
            ++frame;
            continue;
        }
        const std::size_t first = frame;
        while (frame < levels.size() && levels[frame] < silence)
            ++frame;
        if (!longest || frame - first >= longest->second - longest->first)
            longest = std::pair{first, frame};
    }
    if (!longest)
        return std::nullopt;
    return std::min((longest->first + longest->second) / 2 * kFrameSamples, samples.size());
}

} // namespace kavro::SpeechPauses
