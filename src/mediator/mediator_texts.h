#pragma once

// The exact log lines of the mediator module. Log readers and tests depend on them.

#include "foundation/log.h"

#include <QLatin1String>

namespace kavro::MediatorTexts {

// Followed by the engine's managed identifier, a blank and the mediator's type name.
inline constexpr QLatin1String setMediator{"Set mediator "};
// Followed by the managed identifier of the engine that gained or released the lock.
inline constexpr QLatin1String taskLockGained{"Task lock Gained by "};
inline constexpr QLatin1String taskLockReleased{"Task lock Released by "};
// Followed by the managed identifier of the engine whose yielded lock another gained.
inline constexpr QLatin1String taskLockTakenOver{"Task lock taken over from "};
// Preceded by the failing engine's managed identifier; the error is the next item.
inline constexpr QLatin1String failedToRespond{" Failed to respond to mediator state change"};

inline constexpr int kDefaultLevel = LogLevel::kLifecycle;
inline constexpr int kEngineFailureLevel = LogLevel::kRecoverable;

} // namespace kavro::MediatorTexts
