#include "chat/sample_summary.h"

#include "storage/summary.h"

#include <QDateTime>

namespace kavro {

namespace {

Summary makeSampleSummary() {
    const QDateTime made = QDateTime::currentDateTimeUtc();
    const QList<SummaryContentPiece> content{
        {QStringLiteral("Philosophy"),
         QStringLiteral("1. Keep what you make in files you control, in formats that outlast the programs "
                        "that wrote them.\n"
                        "2. Programs come and go; the files are the work, and they should stay readable "
                        "long after.")},
        {QStringLiteral("Artifacts"),
         QStringLiteral("1. Plain text and open formats can be opened by many programs, today and later.\n"
                        "2. A folder of files can be copied, searched and backed up without asking any "
                        "service.\n"
                        "3. Notes written this way become a lasting record instead of a program's "
                        "private database.")},
    };
    const QList<SummarySourcePiece> source{
        {0, QStringLiteral("You"), QStringLiteral("Hello World!")},
        {60, QStringLiteral("Participant"), QStringLiteral("Hello World!")},
        {120, QStringLiteral("You"), QStringLiteral("Hello World!")},
    };
    return Summary(newSummaryIdentifier(), QStringLiteral("File Over App"), content, source,
                   QUrl(QStringLiteral("https://example.com/file-over-app")), SummaryType::article, made, 0,
                   1024, QDateTime::currentDateTimeUtc(), false);
}

} // namespace

const Summary& sampleSummary() {
    // Made on first use and never changed afterwards.
    static const Summary sample = makeSampleSummary();
    return sample;
}

} // namespace kavro
