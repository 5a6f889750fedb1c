#pragma once

// How urgently a recognition is wanted (RecognizerWorker).
//
//   co_await transcriber.transcribe(bytes, false, Speaker::user, RecognitionPriority::normal);

namespace kavro {

enum class RecognitionPriority {
    // Below the window's priority, yielding to a normal one: live passes,
    // which hear speech well ahead of when anyone needs it.
    background,
    // The window's own priority: what someone waits for (a meeting's last
    // pass, a recording heard again after a restart).
    normal,
};

} // namespace kavro
