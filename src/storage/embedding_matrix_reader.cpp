#include "storage/embedding_matrix_reader.h"

#include "storage/json_characters.h"
#include "storage/sqlite_connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace kavro {

namespace {

// Below this many rows the texts are parsed on the calling thread: starting
// parser threads would cost more than it saves.
constexpr size_t kRowsWorthThreads = 512;
constexpr size_t kMaxParserThreads = 4;
constexpr size_t kRowsPerBatch = 64;

// Parses a flat JSON array of numbers, handing each to `take`, which returns
// false to give up. No "nan", "inf" or "+": only what a JSON number starts
// with; a number out of float's range fails too.
template <typename Take>
bool parseNumberArray(QByteArrayView text, Take&& take) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto skipSpace = [&] {
        while (p != end && json_characters::isSpace(*p))
            ++p;
    };
    skipSpace();
    if (p == end || *p != '[')
        return false;
    ++p;
    skipSpace();
    if (p != end && *p == ']') {
        ++p;
    } else {
        for (;;) {
            skipSpace();
            if (p == end || !(json_characters::isDigit(*p) ||
                              (*p == '-' && p + 1 != end && json_characters::isDigit(p[1]))))
                return false;
            float value = 0;
            const auto [next, error] = std::from_chars(p, end, value);
            if (error != std::errc() || !take(value))
                return false;
            p = next;
            skipSpace();
            if (p == end)
                return false;
            if (*p == ']') {
                ++p;
                break;
            }
            if (*p != ',')
                return false;
            ++p;
        }
    }
    skipSpace();
    return p == end;
}

// Texts of consecutive rows, copied out of SQLite for a parser thread.
struct Batch {
    size_t firstRow = 0;
    std::vector<char> bytes;
    std::vector<size_t> ends; // end offset of each row's text in `bytes`
};

// The rows read so far: ids in statement order, the matrix they are parsed
// into, and whether each row's text parsed.
class Destination {
public:
    Destination(size_t width, size_t capacity)
        : m_width(width)
        , m_capacity(std::max<size_t>(capacity, 1))
        , m_vectors(std::make_unique_for_overwrite<float[]>(m_capacity * width))
        , m_parsed(std::make_unique<char[]>(m_capacity)) {}

    [[nodiscard]] bool full() const { return m_ids.size() == m_capacity; }
    // Only while no parser writes into the matrix.
    void grow() {
        const size_t capacity = m_capacity * 2;
        auto vectors = std::make_unique_for_overwrite<float[]>(capacity * m_width);
        std::memcpy(vectors.get(), m_vectors.get(), m_ids.size() * m_width * sizeof(float));
        auto parsed = std::make_unique<char[]>(capacity);
        std::memcpy(parsed.get(), m_parsed.get(), m_ids.size());
        m_vectors = std::move(vectors);
        m_parsed = std::move(parsed);
        m_capacity = capacity;
    }
    size_t append(qint64 id) {
        // Only the reading thread grows the ids; the flags and the matrix
        // have their full size up front, so parsers never see them move.
        m_ids.push_back(id);
        return m_ids.size() - 1;
    }
    // Distinct rows are written by distinct threads.
    void parse(size_t row, QByteArrayView text) {
        m_parsed[row] =
            EmbeddingMatrixReader::parseRow(text, m_vectors.get() + row * m_width, m_width) ? 1 : 0;
    }

    // The parsed rows, moved together in order.
    EmbeddingMatrix finish(qint64& leftOut, std::vector<qint64>& leftOutIDs) {
        size_t kept = 0;
        for (size_t row = 0; row < m_ids.size(); ++row) {
            if (m_parsed[row] == 0) {
                leftOutIDs.push_back(m_ids[row]);
                continue;
            }
            if (kept != row) {
                std::memmove(m_vectors.get() + kept * m_width, m_vectors.get() + row * m_width,
                             m_width * sizeof(float));
                m_ids[kept] = m_ids[row];
            }
            ++kept;
        }
        leftOut += static_cast<qint64>(m_ids.size() - kept);
        m_ids.resize(kept);
        return EmbeddingMatrix{std::move(m_ids), std::move(m_vectors), m_width};
    }

private:
    size_t m_width;
    size_t m_capacity;
    std::unique_ptr<float[]> m_vectors;
    // Whether each row's text parsed; each written by the one parser of its row.
    std::unique_ptr<char[]> m_parsed;
    std::vector<qint64> m_ids;
};

// A few threads parsing batches into the destination; at most a few batches
// wait at any time, so the reader never gets far ahead of them.
class ParserPool {
public:
    ParserPool(Destination& destination, size_t threads)
        : m_destination(destination)
        , m_maxQueued(threads * 2) {
        m_threads.reserve(threads);
        for (size_t i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ~ParserPool() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    ParserPool(const ParserPool&) = delete;
    ParserPool& operator=(const ParserPool&) = delete;

    void submit(Batch batch) {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_queue.size() < m_maxQueued; });
        m_queue.push_back(std::move(batch));
        ++m_pending;
        lock.unlock();
        m_wake.notify_one();
    }

    // Returns once every submitted batch is parsed.
    void drain() {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_pending == 0; });
    }

private:
    void run() {
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_room.notify_one();
            size_t begin = 0;
            for (size_t i = 0; i < batch.ends.size(); ++i) {
                m_destination.parse(batch.firstRow + i,
                                    QByteArrayView(batch.bytes.data() + begin,
                                                   static_cast<qsizetype>(batch.ends[i] - begin)));
                begin = batch.ends[i];
            }
            bool idle = false;
            {
                const std::lock_guard lock(m_mutex);
                idle = --m_pending == 0;
            }
            if (idle)
                m_idle.notify_all();
        }
    }

    Destination& m_destination;
    size_t m_maxQueued;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_room;
    std::condition_variable m_idle;
    std::deque<Batch> m_queue;
    size_t m_pending = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace

EmbeddingMatrixReader::EmbeddingMatrixReader(size_t width)
    : m_width(width) {}

std::optional<size_t> EmbeddingMatrixReader::append(QByteArrayView text, std::vector<float>& into) {
    const size_t start = into.size();
    if (parseNumberArray(text, [&](float value) {
            into.push_back(value);
            return true;
        }))
        return into.size() - start;
    into.resize(start);
    return std::nullopt;
}

bool EmbeddingMatrixReader::parseRow(QByteArrayView text, float* row, size_t width) {
    size_t count = 0;
    return parseNumberArray(text,
                            [&](float value) {
                                if (count == width)
                                    return false;
                                row[count++] = value;
                                return true;
                            }) &&
           count == width;
}

EmbeddingMatrix EmbeddingMatrixReader::read(SqliteStatement& statement, size_t expectedRows) {
    bool finished = false;
    return readRows(statement, expectedRows, std::nullopt, finished);
}

EmbeddingMatrix EmbeddingMatrixReader::readSome(SqliteStatement& statement, size_t maxRows, bool& finished) {
    return readRows(statement, maxRows, maxRows, finished);
}

EmbeddingMatrix EmbeddingMatrixReader::readRows(SqliteStatement& statement, size_t expectedRows,
                                                std::optional<size_t> maxRows, bool& finished) {
    finished = false;
    size_t stepped = 0;
    // Steps the statement unless `maxRows` rows are read; notes when it ends.
    const auto next = [&] {
        if (maxRows && stepped == *maxRows)
            return false;
        if (!statement.step()) {
            finished = true;
            return false;
        }
        ++stepped;
        return true;
    };
    Destination destination(m_width, expectedRows);
    const size_t threads =
        expectedRows < kRowsWorthThreads
            ? 0
            : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMaxParserThreads);

    if (threads == 0) {
        while (next()) {
            if (destination.full())
                destination.grow();
            const size_t row = destination.append(statement.columnInt64(0));
            if (statement.columnType(1) == SQLITE_TEXT)
                destination.parse(row, statement.columnText(1));
        }
        return destination.finish(m_leftOut, m_leftOutIDs);
    }

    ParserPool pool(destination, threads);
    Batch batch;
    const auto send = [&] {
        if (!batch.ends.empty())
            pool.submit(std::exchange(batch, Batch{}));
    };
    while (next()) {
        if (destination.full()) {
            // More rows than counted: the matrix moves, so no parser may be writing.
            send();
            pool.drain();
            destination.grow();
        }
        const size_t row = destination.append(statement.columnInt64(0));
        if (statement.columnType(1) != SQLITE_TEXT) {
            // Not text: left out. A batch holds consecutive rows, so it ends here.
            send();
            continue;
        }
        if (batch.ends.empty())
            batch.firstRow = row;
        const QByteArrayView text = statement.columnText(1);
        batch.bytes.insert(batch.bytes.end(), text.data(), text.data() + text.size());
        batch.ends.push_back(batch.bytes.size());
        if (batch.ends.size() == kRowsPerBatch)
            send();
    }
    send();
    pool.drain();
    return destination.finish(m_leftOut, m_leftOutIDs);
}

} // namespace kavro
