// Saves batches of summaries into the database in the folder given as its
// argument, forever, printing "committed <n>" after each batch is committed.
// The kill-during-save test kills it with SIGKILL while it writes.

#include "storage/sql_database.h"

#include <QCoreApplication>
#include <QTimeZone>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int batchSize = std::atoi(argv[2]);
    kavro::SQLDatabase database(kavro::SQLDatabaseOptions{false, folder, nullptr});
    (void)QCoro::waitFor(database.appData());
    const QString body =
        QStringLiteral("A sentence of a realistic summary that goes on for a while. ").repeated(20);
    for (int batch = 0;; ++batch) {
        QList<kavro::Summary> summaries;
        for (int i = 0; i < batchSize; ++i) {
            summaries.append(kavro::Summary(
                QStringLiteral("B%1-%2").arg(batch).arg(i), QStringLiteral("Batch %1").arg(batch),
                {{QStringLiteral("Section"), body}}, {},
                QUrl(QStringLiteral("https://example.com/%1").arg(i)), kavro::SummaryType::article,
                QDateTime::currentDateTimeUtc(), 0, 1000, QDateTime::currentDateTimeUtc(), false));
        }
        QCoro::waitFor(database.saveSummaries(std::move(summaries)));
        std::printf("committed %d\n", batch);
        std::fflush(stdout);
    }
}
