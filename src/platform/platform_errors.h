#pragma once

// The platform layer's own failures, raised by its sound-server
// implementations and seen by the recordings above it.

#include "foundation/kavro_error.h"

namespace kavro {

// Capture of the microphone or of system audio (the platform's sound server).
enum class AudioCaptureErrorCase { serverUnavailable, sourceUnavailable, streamFailed, stoppedByUser };
using AudioCaptureError = CaseError<AudioCaptureErrorCase>;

} // namespace kavro
