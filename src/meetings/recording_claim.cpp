#include "meetings/recording_claim.h"

#include <QLockFile>

namespace kavro {

RecordingClaim::RecordingClaim(const QString& lockFilePath)
    : m_lock(std::make_unique<QLockFile>(lockFilePath)) {
    // A meeting may run for hours; only a holder that is gone makes the lock stale.
    m_lock->setStaleLockTime(0);
}

RecordingClaim::~RecordingClaim() {
    release();
}

bool RecordingClaim::tryTake() {
    if (!m_held)
        m_held = m_lock->tryLock(0);
    return m_held;
}

void RecordingClaim::release() {
    if (!m_held)
        return;
    m_lock->unlock();
    m_held = false;
}

} // namespace kavro
