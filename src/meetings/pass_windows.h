#pragma once

// How one pass of the live transcriber hears the audio waiting in a file.
// whisper.cpp hears audio in 30-second windows and pays a whole window's
// encoder for any audio past one, be it a second of it, so no recognition is
// given more than a window:
//
//   PassWindows pass(waitingSamples, /*final=*/false);
//   while (const std::size_t read = pass.nextRead()) {
//       std::vector<qint16> samples = readNext(read);
//       const PassWindows::Cut cut = pass.cut(samples);
//       samples.resize(cut.samples);                // what the recogniser is given
//       pass.heard(cut);                            // the rest waits
//   }
//
// Each recognition reads at most a window of what waits and hears it up to
// its last pause (SpeechPauses), so that no word is split between two
// recognitions. Where no pause falls inside, it hears the window to its end
// when that is all that waits; when more waits, up to the longest gap between
// two words in the window's last third (to its end if there is none), rather
// than cut the word the 30th second falls in. What follows is heard by the
// next recognition. A live pass hears one window of speech, and another only
// while a whole window still waits (the pass before fell behind): what it
// leaves is less than a window, which the next pass hears first, so a live
// pass never pays a window for the few seconds past a cut. Quiet, which the
// recogniser skips, costs no window: a pass goes on past it.
// The meeting's last pass hears everything, window by window, the last one
// to the end of the file.
//
// Threads: a value; cut() may run on any thread.

#include <QtGlobal>

#include <cstddef>
#include <span>

namespace kavro {

class PassWindows {
public:
    // One window of whisper.cpp: 30 seconds at 16 kHz.
    static constexpr std::size_t kWindowSamples = 30 * 16000;

    // A pass over `waiting` samples; the meeting's last if `final`.
    PassWindows(std::size_t waiting, bool final)
        : m_waiting(waiting)
        , m_final(final) {}

    // What one recognition hears of what it read.
    struct Cut {
        std::size_t samples = 0;
        bool spoken = false; // the samples hold speech (SpeechPauses::holdsSpeech)
    };

    // The samples the next recognition reads, from where the last one
    // ended; 0 once the pass is done.
    [[nodiscard]] std::size_t nextRead() const;
    // What the recognition hears of `read` (the nextRead() samples): their
    // first `samples`.
    [[nodiscard]] Cut cut(std::span<const qint16> read) const;
    // The recognition heard `cut`: the next one reads from its end.
    void heard(Cut cut);

private:
    [[nodiscard]] std::size_t heardOf(std::span<const qint16> read) const;

    std::size_t m_waiting;
    bool m_final;
    int m_windows = 0;
};

} // namespace kavro
