#pragma once

// Summaries for tests: only the fields a test names are set, the others are
// a new Summary's (a fresh id among them).
//
//   const Summary summary = makeSummary({.title = QStringLiteral("Tides"), .modified = now.addSecs(-60)});
//
// Header-only: the programs that use it link the store already.

#include "storage/summary.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace kavro::test {

// Each field has an initializer of its own: a test names only the fields it
// needs, and GCC would warn of every other one it leaves out.
struct SummaryFields {
    std::optional<QString> id = {};
    QString title = {};
    QList<SummaryContentPiece> content = {};
    QList<SummarySourcePiece> source = {};
    QUrl url = {};
    std::optional<SummaryType> type = {};
    std::optional<QDateTime> date = {};
    std::optional<QDateTime> modified = {}; // the user's last modification
    std::optional<qint64> theme = {};
    std::optional<qint64> words = {}; // the original's length
    bool hasSavedEmbeddings = false;
};

[[nodiscard]] inline Summary makeSummary(SummaryFields fields) {
    Summary summary;
    if (fields.id)
        summary.setId(std::move(*fields.id));
    summary.setTitle(std::move(fields.title));
    summary.setContent(std::move(fields.content));
    summary.setSource(std::move(fields.source));
    if (!fields.url.isEmpty())
        summary.setUrl(std::move(fields.url));
    if (fields.type)
        summary.setSummaryType(*fields.type);
    if (fields.date)
        summary.setDate(std::move(*fields.date));
    if (fields.modified)
        summary.setUserModificationDate(std::move(*fields.modified));
    if (fields.theme)
        summary.setThemeColor(*fields.theme);
    if (fields.words)
        summary.setOriginalWordLength(*fields.words);
    if (fields.hasSavedEmbeddings)
        summary.setHasSavedEmbeddings(true);
    return summary;
}

} // namespace kavro::test
