#include "ui/cards/summary_deletion_undo.h"

#include "chat/chat_history_file.h"
#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "foundation/view_appropriate_error.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/summary_engine.h"
#include "ui/cards/cards_texts.h"
#include "ui/design/async_button.h"

#include <QFile>

namespace kavro {

namespace {

constexpr double kErrorPillLifetime = 5;

} // namespace

std::shared_ptr<SummaryDeletionUndo> SummaryDeletionUndo::make(Environment environment, Summary snapshot) {
    return std::shared_ptr<SummaryDeletionUndo>(
        new SummaryDeletionUndo(std::move(environment), std::move(snapshot)));
}

SummaryDeletionUndo::SummaryDeletionUndo(Environment environment, Summary snapshot)
    : m_environment(std::move(environment))
    , m_snapshot(std::move(snapshot)) {}

void SummaryDeletionUndo::undo() {
    if (m_state != State::pending)
        return;
    setState(State::restoring);
    startDetached(restore(shared_from_this()));
}

void SummaryDeletionUndo::expire() {
    // The pill also leaves after its Undo: the restore decides then.
    if (m_state != State::pending)
        return;
    setState(State::expiring);
    startDetached(destroyLeftovers(shared_from_this()));
}

void SummaryDeletionUndo::setState(State state) {
    m_state = state;
}

QCoro::Task<void> SummaryDeletionUndo::restore(std::shared_ptr<SummaryDeletionUndo> self) {
    std::exception_ptr failure;
    try {
        if (self->m_environment.database.isNull())
            throw Error(QStringLiteral("The summary database has closed"));
        co_await self->m_environment.database->saveSummaries(QList<Summary>() << self->m_snapshot);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->reportRestoreFailure(failure);
        // Nothing will bring the summary back now: its leftovers go.
        self->setState(State::expiring);
        co_await destroyLeftovers(self);
        co_return;
    }
    if (!self->m_environment.summaryEngine.isNull()) {
        try {
            co_await self->m_environment.summaryEngine->refreshSummarizedURLMap();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            KLOG(LogLevel::kRecoverable, QString(CardsTexts::failedToRestoreSummary), failure);
    }
    self->setState(State::restored);
}

void SummaryDeletionUndo::reportRestoreFailure(std::exception_ptr failure) const {
    KLOG(LogLevel::kFailure, QString(CardsTexts::failedToRestoreSummary), m_snapshot.id(), failure);
    if (m_environment.notifications.isNull())
        return;
    const ViewAppropriateError error(ViewAppropriateError::Kind::saveError, failure);
    m_environment.notifications->dispatchPill(
        NotificationConfig::make(error.errorDescription(), NotificationState::error, kErrorPillLifetime));
}

QCoro::Task<void> SummaryDeletionUndo::destroyLeftovers(std::shared_ptr<SummaryDeletionUndo> self) {
    const QString id = self->m_snapshot.id();
    // A history that is not there, or an id that names no file, is no failure.
    try {
        const QString path = ChatHistoryFile::path(id);
        if (QFile::exists(path) && !QFile::remove(path))
            KLOG(LogLevel::kRecoverable, QString(CardsTexts::failedToRemoveChatHistory), id);
    } catch (...) {
        KLOG(LogLevel::kRecoverable, QString(CardsTexts::failedToRemoveChatHistory), id,
             std::current_exception());
    }
    if (!self->m_environment.vectorDB.isNull()) {
        try {
            co_await self->m_environment.vectorDB->deleteSummary(id);
        } catch (...) {
            // A summary that never had vectors has no collection to remove.
        }
    }
    self->setState(State::expired);
}

} // namespace kavro
