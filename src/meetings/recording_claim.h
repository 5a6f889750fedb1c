#pragma once

// Lets one Kavro of a user record a meeting, however many the user opened:
// the instance that records a meeting holds a lock file in the user's
// runtime folder while its recording runs, and every other instance that
// sees the same microphone in use finds it held and leaves the meeting to
// it. A lock left by a process that ended without letting go (a crash) is
// taken over.
//
//   RecordingClaim claim(QDir(runtimeFolder).filePath(QStringLiteral("kavro-meeting.lock")));
//   if (!claim.tryTake())
//       return;            // another instance records this meeting
//   ...                    // record it
//   claim.release();       // the recording ended
//
// Main thread.

#include <QString>

#include <memory>

class QLockFile;

namespace kavro {

class RecordingClaim final {
public:
    explicit RecordingClaim(const QString& lockFilePath);
    ~RecordingClaim();
    RecordingClaim(const RecordingClaim&) = delete;
    RecordingClaim& operator=(const RecordingClaim&) = delete;

    // Takes the claim unless another process (or another claim of this one)
    // holds it; true when it is held afterwards, also when it was already.
    [[nodiscard]] bool tryTake();
    // Lets the claim go; nothing when it is not held.
    void release();
    [[nodiscard]] bool isHeld() const { return m_held; }

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_held = false;
};

} // namespace kavro
