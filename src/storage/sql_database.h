#pragma once

// The summary database: every summary of the user in the SQLite file
// "kavro.sqlite" of the Documents product folder (~/Documents/Kavro), and an
// in-memory copy of all of them that the views observe (viewModel). The copy
// is listed (Summary::listed): each summary without its sections and source
// excerpts, which stay in the file until a summary is opened (loadSummary),
// so the memory it takes follows what the lists show, not the library's
// text. Writing a listed summary changes every other column of its row and
// keeps the stored body; an undo brings back the bodies too.
//
// All SQLite work runs on the database's own one-thread pool, so calls are
// served one at a time in the order they were made; callers await them. Each
// save, update or delete is one transaction and one undo step. The copy the
// views see takes in each committed write on the main thread, in the order the
// writes happened, and at the latest when the awaited call returns; a write
// costs the same however many summaries are stored.
//
// Start-up runs on the worker as soon as the object exists: an old
// "kavro.sql" is moved to the new name, the folder is created, the file opened
// (write-ahead log), the table created, older files upgraded, and every row
// loaded; rows that no longer read are repaired where possible and otherwise
// left in the file untouched. Before the whole table, the rows written last
// are read and published on their own (firstPage), so a view can show the
// newest summaries while the rest is decoded; the copy the views see
// (viewModel) stays empty until the whole table is in, so no one ever works
// on part of the library as if it were all of it. If the file cannot be opened, the database says
// so through storageError and refuses every write (DatabaseUnavailableError),
// rather than keeping summaries that would be lost at quit.
//
//   SQLDatabase database;                       // the application keeps one
//   co_await database.saveSummaries({summary});
//   connect(&database, &SQLDatabase::viewModelChanged, view, &View::reload);
//   connect(&database, &SQLDatabase::summariesChanged, index, &Index::update);  // what changed

#include "storage/database.h"

#include "foundation/kavro_error.h"
#include "foundation/worker_call.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace kavro {

class Clock;

struct SQLDatabaseOptions {
    // A private temporary database instead of the file.
    bool inMemory = false;
    // The folder of the file; empty for the Documents product folder.
    QString directory;
    // The time given to repaired rows whose dates were lost; the system clock when null.
    std::shared_ptr<const Clock> clock;
};

// A write refused because the database file could not be opened.
class DatabaseUnavailableError final : public Error {
public:
    DatabaseUnavailableError(QString reason, int sqliteCode);

    [[nodiscard]] QString domain() const override;
    [[nodiscard]] int code() const override { return m_code; }

private:
    int m_code;
};

// What one change of the views' copy touched: the summaries saved, updated
// or deleted, by id, or the whole table (a load).
struct SummaryChanges {
    bool wholeTable = false;
    QStringList ids;
    // The summaries of `ids` that were saved or updated, whole, as now
    // stored (bodies included), by id; for who keeps something made from
    // the bodies, which the views' copy does not hold.
    QHash<QString, Summary> written;
    // The summaries of `ids` that the views' copy held before the change, as
    // it held them (listed), by id; for who placed them by their fields and
    // must find them again.
    QHash<QString, Summary> before;
};

// The text a search goes over of one stored summary.
struct SummaryText {
    QString id;
    QString title;
    // Summary::markdownText().
    QString markdownText;
};

// A page of a walk over every stored summary's text (SQLDatabase::summaryTexts).
struct SummaryTextPage {
    QList<SummaryText> texts;
    // Where the next page starts.
    qint64 lastRowId = 0;
    bool atEnd = true;
};

class SQLDatabase final : public QObject, public Database {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SQLDatabase)
    Q_PROPERTY(kavro::LocalAppData viewModel READ viewModel NOTIFY viewModelChanged)
    Q_PROPERTY(QString storageError READ storageError NOTIFY statusChanged)
    Q_PROPERTY(bool writable READ isWritable NOTIFY statusChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    static constexpr char kFileName[] = "kavro.sqlite";
    // Where an older version kept the same database.
    static constexpr char kOldFileName[] = "kavro.sql";
    // Rows read ahead of the whole table at start-up: more cards than a
    // dashboard shows at once.
    static constexpr int kFirstPageRows = 64;

    explicit SQLDatabase(SQLDatabaseOptions options = {}, QObject* parent = nullptr);
    // Waits for the worker to finish what it was asked to do.
    ~SQLDatabase() override;

    // The copy the views show, listed; main thread only.
    [[nodiscard]] const LocalAppData& viewModel() const { return m_viewModel; }
    // Why the database is not working normally; empty while it is.
    [[nodiscard]] const QString& storageError() const { return m_storageError; }
    // False when the file could not be opened: writes are then refused.
    [[nodiscard]] bool isWritable() const { return m_writable; }
    // True from construction until the first whole table is published
    // (viewModel is empty until then); main thread only.
    [[nodiscard]] bool isLoading() const { return m_loading; }
    // While loading, once read: the summaries written last, newest write
    // first (at most kFirstPageRows); empty otherwise. Main thread only.
    [[nodiscard]] const QList<Summary>& firstPage() const { return m_firstPage; }

    // Listed: every summary as the lists show it, without its body (Summary::listed).
    [[nodiscard]] QCoro::Task<LocalAppData> appData() override;
    // The summary stored under `id`, whole (its body read from the file);
    // none when no summary has that id. What opens a summary, or reads its
    // sections, its source or its markdown text, takes it from here.
    [[nodiscard]] QCoro::Task<std::optional<Summary>> loadSummary(QString id) override;
    // At most `count` summaries' texts, those after row `afterRowId` (0 for
    // the first page); from any thread, queued behind the calls before it,
    // so writes come between the pages of a long walk.
    [[nodiscard]] QFuture<Outcome<SummaryTextPage>> summaryTexts(qint64 afterRowId, int count);
    // The texts of the summaries of `ids` that are stored, in that order; from any thread.
    [[nodiscard]] QFuture<Outcome<QList<SummaryText>>> summaryTextsOf(QStringList ids);
    // Summaries read whole by loadSummary() so far, for tests that count work.
    [[nodiscard]] QCoro::Task<qint64> bodiesLoaded();
    // Statements the database's connection has compiled so far, for tests that count work.
    [[nodiscard]] QCoro::Task<qint64> statementsPrepared();
    [[nodiscard]] QCoro::Task<void> saveSummaries(QList<Summary> summaries) override;
    [[nodiscard]] QCoro::Task<void> updateSummaries(QList<Summary> summaries) override;
    [[nodiscard]] QCoro::Task<void> deleteSummaries(QStringList ids) override;

    // Takes back, or does again, the latest save, update or delete: exactly
    // what it changed, in one transaction. Nothing to do is no error; a failed
    // write throws and leaves the step in place.
    [[nodiscard]] QCoro::Task<void> undo();
    [[nodiscard]] QCoro::Task<void> redo();
    // Forgets every undo and redo step: after a wipe of the user's data,
    // nothing deleted may be brought back.
    [[nodiscard]] QCoro::Task<void> removeAllUndoSteps();

    // Reads the file again, repairing rows that no longer read. True when the
    // table could not be read or a row had to be left out.
    [[nodiscard]] QCoro::Task<bool> reloadFromDisk();

signals:
    void viewModelChanged();
    // Right after viewModelChanged: which summaries that change touched, so
    // a view can follow a large table without going over all of it.
    void summariesChanged(const kavro::SummaryChanges& changes);
    void statusChanged();
    // The first page was read, ahead of the whole table.
    void firstPageChanged();
    // Start-up loading ended: viewModel holds the whole table (sent after
    // the viewModelChanged and summariesChanged of that table, during which
    // isLoading() is already false).
    void loadingChanged(bool loading);

private:
    class Store;
    // The state one summary id is to have: stored as `after`, or absent.
    struct Change {
        QString id;
        std::optional<Summary> after;
    };
    // What the views' copy must take in, in write order: the whole table after
    // a load, the changed summaries after a write.
    struct Publication {
        quint64 version = 0;
        std::optional<LocalAppData> wholeTable;
        QList<Change> changes;
        // The rows read ahead of the whole table at start-up.
        std::optional<QList<Summary>> firstPage;
        // The summaries written, whole (SummaryChanges::written).
        QHash<QString, Summary> written;
    };

    void publish(Publication publication);
    // Delivers the publications still queued for `database`, so whoever
    // awaited a write sees it at once.
    static void flushPublications(const QPointer<SQLDatabase>& database);
    void reportStatus(QString error, bool writable);

    QThreadPool m_pool;
    std::shared_ptr<Store> m_store;
    LocalAppData m_viewModel;
    quint64 m_viewModelVersion = 0;
    QString m_storageError;
    bool m_writable = true;
    bool m_loading = true;
    QList<Summary> m_firstPage;
};

} // namespace kavro
