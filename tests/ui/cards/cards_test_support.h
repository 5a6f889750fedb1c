#pragma once

// Summaries for the card tests.

#include "storage/summary.h"

#include <QDateTime>
#include <QUrl>

namespace kavro::test {

inline Summary cardSummary(SummaryType type = SummaryType::article, QList<SummaryContentPiece> content = {},
                           QString title = QStringLiteral("Harbour news")) {
    Summary summary;
    summary.setTitle(std::move(title));
    summary.setContent(std::move(content));
    summary.setSummaryType(type);
    summary.setUrl(type == SummaryType::pdf ? QUrl::fromLocalFile(QStringLiteral("/tmp/Report.pdf"))
                                            : QUrl(QStringLiteral("https://news.example.com/harbour")));
    summary.setDate(QDateTime(QDate(2024, 1, 5), QTime(12, 0)));
    summary.setOriginalWordLength(2000);
    return summary;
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
