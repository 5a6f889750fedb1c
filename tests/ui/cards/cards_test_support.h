#pragma once

// Summaries for the card tests.

#include "storage/summary.h"
#include "support/test_summary.h"

#include <QDateTime>
#include <QUrl>

namespace kavro::test {

inline Summary cardSummary(SummaryType type = SummaryType::article, QList<SummaryContentPiece> content = {},
                           QString title = QStringLiteral("Harbour news")) {
    return makeSummary({.title = std::move(title),
                        .content = std::move(content),
                        .url = type == SummaryType::pdf
                                   ? QUrl::fromLocalFile(QStringLiteral("/tmp/Report.pdf"))
                                   : QUrl(QStringLiteral("https://news.example.com/harbour")),
                        .type = type,
                        .date = QDateTime(QDate(2024, 1, 5), QTime(12, 0)),
                        .words = 2000});
}

inline QList<SummaryContentPiece> manyPieces(int count) {
    QList<SummaryContentPiece> pieces;
    for (int i = 0; i < count; ++i)
        pieces.append(
            {QStringLiteral("Section %1").arg(i),
             QStringLiteral("The ferry leaves at dawn.\nThe harbour master retired after forty years.")});
    return pieces;
}

} // namespace kavro::test
