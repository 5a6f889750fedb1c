#include "platform/microphone_use.h"

namespace kavro::platform {

MicrophoneUseWatch::~MicrophoneUseWatch() = default;
MicrophoneUse::~MicrophoneUse() = default;

} // namespace kavro::platform
