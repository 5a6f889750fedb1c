#pragma once

// The stored summaries as the search popup searches them, kept between
// openings of the popup: each summary with its title in lower case
// (SearchRanking::Entry), latest modification first, and the words of every
// summary's lower-case title and markdown text, counted and in order
// (WordIndex), so a typed query is scored from the words that hold it, never
// by reading every text again. The texts themselves are not kept.
//
// Nothing is prepared until the index is first asked for (the first opening
// of the popup), nor while the database is still reading the library (the
// build then waits for the whole table); then it is built once, on the index's threads, from the
// database's published copy (listed, without bodies) and the texts read from
// the database page by page (writes come between the pages), and from there on follows the database one
// summary at a time: each summary saved, updated or deleted is prepared again
// or dropped, and put in its place; its words go into a small list of changed
// summaries beside the word index, which is built again in the background
// once that list grows long (the snapshots meanwhile keep the index as it
// is, with the list). A snapshot handed out never changes, so
// the popup can score its query on it off the main thread while the index
// moves on; handing one out costs one copy of the list of pointers, and
// nothing when nothing changed since the last.
//
//   SummarySearchIndex index(database);             // the dashboard keeps one
//   index.prepare();                                 // the popup opens
//   if (auto snapshot = index.snapshot()) ...        // else wait for ready()
//
// The work runs on the index's own threads, never on Qt's global pool: the
// raster paint engine splits large image draws over that pool and waits for
// them, so a long build there would hold up painting.
//
// Main thread only; the database must outlive the index.

#include "chat/search_ranking.h"
#include "chat/word_index.h"
#include "foundation/worker_call.h"
#include "storage/sql_database.h"
#include "storage/summary.h"

#include <QCoro/QCoroTask>

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace kavro {

class SQLDatabase;
struct SummaryChanges;

class SummarySearchIndex final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummarySearchIndex)

public:
    // Changed summaries kept beside the word index before it is built again.
    static constexpr qsizetype kChangesBeforeRebuild = 256;

    // The index at one moment; never changed.
    struct Contents {
        // In the index's order.
        SearchRanking::Entries entries;
        // The words of every entry except those in `changed`; null before
        // the first build.
        std::shared_ptr<const WordIndex> words;
        // Summaries saved, updated or deleted since the word index was built:
        // each one's words now, as an index of that summary alone, or null
        // when deleted.
        QHash<QString, std::shared_ptr<const WordIndex>> changed;
        // Each document of `words` by its entry's place (WordIndex::kNoPlace
        // for a summary changed or deleted since), so a query counts its
        // occurrences straight into the scores; a build numbers the
        // documents in the entries' order, so the counting goes through the
        // scores in order too.
        std::vector<quint32> places;
        // The entries counted from `changed`, by place.
        std::vector<std::pair<size_t, std::shared_ptr<const WordIndex>>> changedPlaces;

        // Contents with their places found (`places`, `changedPlaces`).
        [[nodiscard]] static Contents of(SearchRanking::Entries entries,
                                         std::shared_ptr<const WordIndex> words,
                                         QHash<QString, std::shared_ptr<const WordIndex>> changed);

        [[nodiscard]] size_t size() const { return entries.size(); }
        [[nodiscard]] const std::shared_ptr<const SearchRanking::Entry>& operator[](size_t i) const {
            return entries[i];
        }
        // Every summary's words, counted: what a fresh build would hold (for tests).
        [[nodiscard]] WordCounts wordsOf(const QString& id) const;
    };
    using Snapshot = std::shared_ptr<const Contents>;

    // The scores and results of `query` over `contents`, counted from the
    // words (WordIndex::countOccurrences, on `pool`), never from the texts.
    // The scores share the snapshot's entries. Any thread.
    [[nodiscard]] static SearchRanking::Ranking rank(const QString& query, const Snapshot& contents,
                                                     QThreadPool* pool);
    // The same over contents not held by a snapshot: the scores copy its entries.
    [[nodiscard]] static SearchRanking::Ranking rank(const QString& query, const Contents& contents,
                                                     QThreadPool* pool);

    explicit SummarySearchIndex(SQLDatabase& database, QObject* parent = nullptr);
    ~SummarySearchIndex() override;

    // Starts building the index unless it is built or being built.
    void prepare();
    [[nodiscard]] bool isReady() const { return m_ready; }
    // The index as it stands; null until it is built.
    [[nodiscard]] Snapshot snapshot();

    // The `count` most recently modified stored summaries, latest first,
    // from the database's copy: what the popup shows before the index is built.
    [[nodiscard]] QList<Summary> mostRecent(int count) const;

    // Summaries prepared since the index was built (the build included), for
    // tests and benchmarks that count work.
    [[nodiscard]] qint64 preparedCount() const { return m_prepared; }

    // The threads the index's work runs on; scoring a snapshot runs there too.
    [[nodiscard]] QThreadPool& pool() { return m_pool; }

signals:
    // The index was built; snapshot() gives it from now on.
    void ready();

private:
public:
    // What a build hands back (internal).
    struct Built;

private:
    static QCoro::Task<void> finishBuild(QPointer<SummarySearchIndex> self, quint64 number,
                                         QFuture<Outcome<std::shared_ptr<Built>>> building);
    void follow(const SummaryChanges& changes);
    void apply(const QStringList& ids, const QHash<QString, Summary>& written);
    void rebuild();

    QThreadPool m_pool;
    QPointer<SQLDatabase> m_database;
    // The results' order backwards: a summary just written, which comes
    // first, joins at the end, so a write moves no other entry.
    SearchRanking::Entries m_entries;
    std::shared_ptr<const WordIndex> m_words;
    QHash<QString, std::shared_ptr<const WordIndex>> m_changed;
    // Each entry by its summary's id, to find its place again.
    QHash<QString, std::shared_ptr<const SearchRanking::Entry>> m_byID;
    Snapshot m_snapshot;
    bool m_ready = false;
    bool m_building = false;
    // Asked for while the database was loading: built once the whole table is in.
    bool m_wanted = false;
    // Changes that came while the index was being built; applied after it.
    QStringList m_changedMeanwhile;
    // The summaries of m_changedMeanwhile as written, whole.
    QHash<QString, Summary> m_writtenMeanwhile;
    bool m_reloadedMeanwhile = false;
    qint64 m_prepared = 0;
    // Tells a finished build whether it is still the one wanted.
    quint64 m_buildNumber = 0;
};

} // namespace kavro
