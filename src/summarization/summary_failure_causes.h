#pragma once

// Why the latest summary of each stored entry failed, kept across runs: an
// entry kept without a summary (a meeting whose summary was given up) still
// says why where it is listed after the application started again. The
// summary database's file stays as it is; the causes lie beside it in a file
// of their own, "summary-failures.json" in the application-support folder:
// one JSON object from summary id to the cause as the user read it (empty
// when it was not known).
//
//   SummaryFailureCauses causes(Utilities::applicationSupportURL(
//       QStringLiteral("summary-failures"), QStringLiteral("json")));
//   co_await causes.load();
//   causes.record(id, QStringLiteral("The model server failed (500)."));
//   causes.cause(id);            // that text, also after the next start
//   causes.forget(id);           // its summary is stored at last
//
// The file is read and written on a worker of its own, one step at a time,
// whole and atomically (QSaveFile), readable by the user alone. A file that
// is missing or does not read is taken as empty (the latter logged).
//
// Main thread.

#include <QCoro/QCoroTask>

#include <QHash>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace kavro {

class SummaryFailureCauses final {
public:
    explicit SummaryFailureCauses(QString filePath);
    ~SummaryFailureCauses();
    SummaryFailureCauses(const SummaryFailureCauses&) = delete;
    SummaryFailureCauses& operator=(const SummaryFailureCauses&) = delete;

    // Reads the file; the causes recorded meanwhile win over those read.
    [[nodiscard]] QCoro::Task<void> load();
    [[nodiscard]] bool isLoaded() const { return m_loaded; }

    // The cause recorded for `summaryID`; none when none is.
    [[nodiscard]] std::optional<QString> cause(const QString& summaryID) const;
    [[nodiscard]] QList<QString> summaryIDs() const { return m_causes.keys(); }
    void record(const QString& summaryID, const QString& cause);
    void forget(const QString& summaryID);

    // Waits until every write asked for so far is done.
    void waitForWrites();

private:
    void save();

    QString m_filePath;
    QHash<QString, QString> m_causes;
    // Changed before the file was read: kept over what it holds.
    QHash<QString, std::optional<QString>> m_changedBeforeLoad;
    bool m_loaded = false;
    QThreadPool m_worker;
};

} // namespace kavro
