#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <utility>

namespace kavro {

// Runs `function` over `sequence` on `pool` and waits for it: also from one of
// `pool`'s own threads. The waiting thread lends its place in the pool to the
// work it waits for; without that, a pool of one thread (a two-core machine)
// waits for ever on work that can never start.
template <typename Sequence, typename Function>
void blockingMapOnPool(QThreadPool& pool, Sequence& sequence, Function&& function) {
    class Loan {
    public:
        explicit Loan(QThreadPool& pool)
            : m_pool(pool) {
            m_pool.releaseThread();
        }
        ~Loan() { m_pool.reserveThread(); }
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;

    private:
        QThreadPool& m_pool;
    };
    const Loan loan(pool);
    QtConcurrent::blockingMap(&pool, sequence, std::forward<Function>(function));
}

} // namespace kavro
