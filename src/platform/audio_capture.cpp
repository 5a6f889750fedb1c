#include "platform/audio_capture.h"

namespace kavro::platform {

AudioCaptureStream::~AudioCaptureStream() = default;
AudioCapture::~AudioCapture() = default;

} // namespace kavro::platform
