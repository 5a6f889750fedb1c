#pragma once

// SummaryDeletionUndo: what stays of a summary the user deleted from the
// expanded view while its "Summary Deleted" pill is showing.
//
// The stored row is gone, but the summary's chat history and its vectors are
// kept until the pill has left: Undo saves the snapshot taken before the
// deletion again (exactly that summary, whatever was stored since), so the
// restored summary still has its chat and can be chatted about. Once the pill
// has gone without an undo, or the undo could not be saved, the chat-history
// file and the vector-store collection are destroyed. Each happens at most
// once; an undo after the end changes nothing.
//
//   auto undo = SummaryDeletionUndo::make(environment, snapshot);
//   config.action = [undo] { undo->undo(); };
//   config.dismissed = [undo] { undo->expire(); };
//
// The pill's closures keep it alive; it holds its collaborators through guarded
// pointers and does nothing with one that is gone.
//
// Threads: the main thread.

#include "storage/summary.h"

#include <QCoro/QCoroTask>

#include <QPointer>

#include <exception>
#include <functional>
#include <memory>

namespace kavro {

class AppNotifications;
class SQLDatabase;
class SummaryEngine;
class VectorDB;

class SummaryDeletionUndo final : public std::enable_shared_from_this<SummaryDeletionUndo> {
public:
    enum class State {
        pending,   // the pill shows
        restoring, // Undo pressed, the snapshot is being saved
        restored,  // the summary is back, with its chat and vectors
        expiring,  // the leftovers are being destroyed
        expired,   // the summary is gone for good
    };

    struct Environment {
        QPointer<SQLDatabase> database;
        QPointer<SummaryEngine> summaryEngine;
        QPointer<VectorDB> vectorDB;
        QPointer<AppNotifications> notifications;
    };

    [[nodiscard]] static std::shared_ptr<SummaryDeletionUndo> make(Environment environment, Summary snapshot);

    [[nodiscard]] const Summary& snapshot() const { return m_snapshot; }
    [[nodiscard]] State state() const { return m_state; }

    // The pill's Undo: saves the snapshot again and refreshes the engine's
    // map of summarised pages. Returns at once.
    void undo();
    // The pill has gone: unless undone, destroys the chat history and the
    // vectors. Returns at once.
    void expire();

private:
    SummaryDeletionUndo(Environment environment, Summary snapshot);

    static QCoro::Task<void> restore(std::shared_ptr<SummaryDeletionUndo> self);
    static QCoro::Task<void> destroyLeftovers(std::shared_ptr<SummaryDeletionUndo> self);
    void setState(State state);
    void reportRestoreFailure(std::exception_ptr failure) const;

    Environment m_environment;
    Summary m_snapshot;
    State m_state = State::pending;
};

} // namespace kavro
