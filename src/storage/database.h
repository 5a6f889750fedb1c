#pragma once

// The storage interface of summaries. Every operation is asynchronous and runs
// on the database's own worker, one at a time, in the order they were asked for.

#include "storage/summary.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <optional>

namespace kavro {

class Database {
public:
    virtual ~Database() = default;

    // A copy of every stored summary, as the lists show them: listed, without
    // their bodies (Summary::listed).
    [[nodiscard]] virtual QCoro::Task<LocalAppData> appData() = 0;
    // The summary stored under `id`, whole, body included; none when no
    // summary has that id.
    [[nodiscard]] virtual QCoro::Task<std::optional<Summary>> loadSummary(QString id) = 0;
    // Inserts or replaces each summary; a listed one changes what is stored
    // and keeps the stored body, and is skipped when none is stored. All or nothing: on failure the error of
    // the first row not written is thrown and nothing changed.
    [[nodiscard]] virtual QCoro::Task<void> saveSummaries(QList<Summary> summaries) = 0;
    // Replaces each summary that is stored (a listed one keeps the stored
    // body); the others are skipped. All or nothing.
    [[nodiscard]] virtual QCoro::Task<void> updateSummaries(QList<Summary> summaries) = 0;
    // Deletes each stored summary by id; unknown ids are skipped. All or nothing.
    [[nodiscard]] virtual QCoro::Task<void> deleteSummaries(QStringList ids) = 0;
};

} // namespace kavro
