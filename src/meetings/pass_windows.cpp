#include "meetings/pass_windows.h"

#include "meetings/speech_pauses.h"

#include <algorithm>

namespace kavro {

std::size_t PassWindows::nextRead() const {
    if (m_waiting == 0)
        return 0;
    // A live pass leaves less than a window to the next one, rather than
    // pay a window for it now.
    if (!m_final && m_windows > 0 && m_waiting < kWindowSamples)
        return 0;
    return std::min(m_waiting, kWindowSamples);
}

PassWindows::Cut PassWindows::cut(std::span<const qint16> read) const {
    const std::size_t heard = heardOf(read);
    return {heard, SpeechPauses::holdsSpeech(read.first(heard))};
}

std::size_t PassWindows::heardOf(std::span<const qint16> read) const {
    if (m_final && read.size() >= m_waiting)
        return read.size();
    // Quiet is heard whole: the recogniser skips it, whatever its length.
    if (!SpeechPauses::holdsSpeech(read))
        return read.size();
    if (const auto pause = SpeechPauses::lastPause(read); pause && *pause > 0)
        return *pause;
    // Cut short of what waits with no pause inside: rather than at the
    // window's end, in the word it falls in, between two words.
    if (read.size() < m_waiting)
        if (const auto gap = SpeechPauses::longestGap(read, read.size() * 2 / 3); gap && *gap > 0)
            return *gap;
    return read.size();
}

void PassWindows::heard(Cut cut) {
    m_waiting -= std::min(cut.samples, m_waiting);
    // Quiet costs the recogniser nothing: the pass goes on to what follows.
    if (cut.spoken)
        ++m_windows;
}

} // namespace kavro
